// OGC API Features: landing page, OpenAPI document, conformance, collections
// and items as GeoJSON, with the CRS parameters crs and bbox-crs.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "GeometryTransform.h"
#include "Service.h"

namespace featureserver {

namespace {

using json = nlohmann::ordered_json;

const char* const kJson = "application/json";
const char* const kGeoJson = "application/geo+json";
const char* const kOpenApi = "application/vnd.oai.openapi+json;version=3.0";
const std::size_t kDefaultLimit = 10;
// A larger limit is lowered to this value, not refused. The OpenAPI document states both
// constants, so it follows a change here.
const std::size_t kMaxLimit = 1000;

// Leaves the status alone, so a handler that only calls this answers with the server library's
// default of 200.
void sendJson(httplib::Response& res, const json& body, const char* type = kJson) {
    res.set_content(body.dump(2) + "\n", type);
}

// Gives every error the same body, an object with code and description, whether it comes from
// guarded or from a 404 in a handler.
void sendError(httplib::Response& res, int status, const std::string& code,
               const std::string& description) {
    res.status = status;
    sendJson(res, json{{"code", code}, {"description", description}});
}

json link(const std::string& href, const std::string& rel, const std::string& type,
          const std::string& title = "") {
    json l{{"href", href}, {"rel", rel}, {"type", type}};
    if (!title.empty()) {
        l["title"] = title;
    }
    return l;
}

// Refuses a format other than JSON.
void checkFormat(const httplib::Request& req) {
    // The parameter is only tested and does not change the answer: json and geojson give the same
    // output as leaving f out.
    if (req.has_param("f")) {
        const std::string f = req.get_param_value("f");
        if (f != "json" && f != "geojson") {
            throw BadParameter("f", "format '" + f + "' is not served; use f=json");
        }
    }
}

json positionJson(const Position& p) {
    return json::array({p.x, p.y});
}

// Undoes the nesting made by readGeometry, picking as many levels as the type has in GeoJSON. The
// fixed [0] indexes rely on readGeometry having refused geometries without positions. A type added
// there needs a branch here, or it is written like a MultiPolygon.
json geometryJson(const Geometry& g) {
    if (g.type.empty()) {
        // Becomes JSON null, which GeoJSON prescribes for a feature without geometry.
        return nullptr;
    }
    json coordinates;
    if (g.type == "Point") {
        coordinates = positionJson(g.parts[0][0][0]);
    } else {
        auto ring = [](const std::vector<Position>& positions) {
            // Starts as an array so that an empty ring is written as []; a default json value
            // without elements would be written as null.
            json a = json::array();
            for (const Position& p : positions) {
                a.push_back(positionJson(p));
            }
            return a;
        };
        auto rings = [&ring](const std::vector<std::vector<Position>>& polygon) {
            json a = json::array();
            for (const auto& r : polygon) {
                a.push_back(ring(r));
            }
            return a;
        };
        if (g.type == "MultiPoint" || g.type == "LineString") {
            coordinates = ring(g.parts[0][0]);
        } else if (g.type == "Polygon" || g.type == "MultiLineString") {
            coordinates = rings(g.parts[0]);
        } else {
            coordinates = json::array();
            for (const auto& polygon : g.parts) {
                coordinates.push_back(rings(polygon));
            }
        }
    }
    return json{{"type", g.type}, {"coordinates", coordinates}};
}

json featureJson(const Feature& f, const Geometry& g) {
    return json{{"type", "Feature"},
                {"id", f.id},
                {"geometry", geometryJson(g)},
                {"properties", f.properties}};
}

json crsList(const CrsOffer& offer) {
    json list = json::array();
    for (const OfferedCrs& entry : offer.all()) {
        // An entry without a URI cannot be requested through crs or bbox-crs either, as
        // resolveForOgcApi refuses it, so the list shows only what works.
        if (!entry.uri.empty()) {
            list.push_back(entry.uri);
        }
    }
    return list;
}

json collectionJson(const Collection& c, const CrsOffer& offer, const std::string& base) {
    // The id needs no escaping here, since readGeoJsonCollection admits only letters, digits, '_'
    // and '-'.
    const std::string href = base + "/collections/" + c.id;
    // The extent is given in the storage CRS, longitude first, whatever other CRSs are offered.
    // Its bbox is an array of boxes, hence the two nested arrays around the four numbers.
    return json{
        {"id", c.id},
        {"title", c.title},
        {"itemType", "feature"},
        {"links", json::array({link(href + "?f=json", "self", kJson, "this collection"),
                               link(href + "/items?f=json", "items", kGeoJson, "its features")})},
        {"extent",
         {{"spatial",
           {{"bbox", json::array({json::array(
                         {c.extent.minX, c.extent.minY, c.extent.maxX, c.extent.maxY})})},
            {"crs", offer.storage().uri}}}}},
        {"crs", crsList(offer)},
        {"storageCrs", offer.storage().uri}};
}

// The target CRS of a request: its crs parameter, else CRS84.
const OfferedCrs& requestedCrs(const httplib::Request& req, const CrsOffer& offer) {
    // The false at the end of the resolve call means that crs accepts only a URI; a safe CURIE is
    // accepted for bbox-crs alone. The returned reference points into offer.
    if (!req.has_param("crs")) {
        return offer.storage();
    }
    return offer.resolveForOgcApi(req.get_param_value("crs"), "crs", false);
}

// Called after the transformation has succeeded, so that the 500 for a position that cannot be
// transformed carries no Content-Crs. For a crs parameter the URI is not empty, because
// resolveForOgcApi refuses such entries.
void setContentCrs(httplib::Response& res, const OfferedCrs& crs) {
    res.set_header("Content-Crs", "<" + crs.uri + ">");
}

// For an unknown id this has already written the 404 when it returns, so the caller must test
// found and stop without touching res. The empty collection returned then is static only to give
// the reference something that outlives the call.
const Collection& collectionOf(const httplib::Request& req, const Service& service,
                               httplib::Response& res, bool& found) {
    const Collection* c = service.findCollection(req.matches[1]);
    found = c != nullptr;
    if (!found) {
        sendError(res, 404, "NotFound", "no collection '" + std::string(req.matches[1]) + "'");
        static const Collection none{};
        return none;
    }
    return *c;
}

// Runs handler, answering a refused parameter with 400 and the library's
// other failures (a position that cannot be transformed) with 500.
template <typename Handler> httplib::Server::Handler guarded(Handler handler) {
    // The handler is copied into the returned function, so it may be a temporary at the place of
    // registration. What it captures by reference must still outlive the server's use of it.
    return [handler](const httplib::Request& req, httplib::Response& res) {
        try {
            handler(req, res);
        } catch (const BadParameter& e) {
            // This handler has to stand before the one for std::exception, from which BadParameter
            // derives; the other way round a refused parameter would be answered with 500.
            sendError(res, 400, "InvalidParameterValue", e.what());
        } catch (const std::exception& e) {
            sendError(res, 500, "NoApplicableCode", e.what());
        }
    };
}

// Checks the parameters first, then filters the whole collection, cuts out the page and transforms
// only that page. An unknown collection is answered with 404 before any parameter is looked at.
void items(const Service& service, const httplib::Request& req, httplib::Response& res) {
    bool found = false;
    const Collection& c = collectionOf(req, service, res, found);
    if (!found) {
        return;
    }
    checkFormat(req);
    const CrsOffer& offer = service.offer;
    const OfferedCrs& target = requestedCrs(req, offer);
    std::size_t limit = kDefaultLimit;
    if (req.has_param("limit")) {
        // A count of 5000 becomes 1000. Zero is refused below, because such a page would stay
        // empty and its next link would lead back to the same offset.
        limit = std::min(readCount(req.get_param_value("limit"), 999999999, "limit"), kMaxLimit);
        if (limit == 0) {
            throw BadParameter("limit", "limit must be at least 1");
        }
    }
    std::size_t offset = 0;
    if (req.has_param("offset")) {
        offset = readCount(req.get_param_value("offset"), 999999999, "offset");
    }
    // Refused, not ignored, so that a client that misspells or forgets bbox does not take the
    // unfiltered features for a filtered answer.
    if (req.has_param("bbox-crs") && !req.has_param("bbox")) {
        throw BadParameter("bbox-crs", "bbox-crs is given without bbox");
    }
    // Keeps a missing bbox apart from a box of four zeros. Without bbox, featuresMeeting gets null
    // and also returns features without geometry, which a box leaves out.
    bool filtered = false;
    Box query{};
    if (req.has_param("bbox")) {
        double box[4];
        readBox(req.get_param_value("bbox"), box, "bbox", nullptr);
        // The CRS of the box depends on bbox-crs alone. A request with crs but without bbox-crs
        // still has its box read as CRS84.
        const OfferedCrs& boxCrs =
            req.has_param("bbox-crs")
                ? offer.resolveForOgcApi(req.get_param_value("bbox-crs"), "bbox-crs", true)
                : offer.storage();
        // The one query box is brought to the storage CRS, where the features' boxes were
        // computed, so no feature has to be transformed for filtering.
        query = boxToStorage(box, boxCrs, offer.storage(), "bbox");
        filtered = true;
    }

    // The full list of matches is needed even for a small page, since numberMatched and the next
    // link depend on its size.
    const std::vector<const Feature*> matched = featuresMeeting(c, filtered ? &query : nullptr);
    std::vector<const Feature*> page;
    // With 25 matches, limit 10 and offset 20, this takes the matches 20 to 24. An offset past the
    // end gives an empty page and no error.
    for (std::size_t k = offset; k < matched.size() && page.size() < limit; ++k) {
        page.push_back(matched[k]);
    }
    // geometries[k] belongs to page[k]: the result has one entry per feature in the same order,
    // also for a feature without geometry.
    const std::vector<Geometry> geometries = transformGeometries(page, offer.storage(), target);

    json features = json::array();
    for (std::size_t k = 0; k < page.size(); ++k) {
        features.push_back(featureJson(*page[k], geometries[k]));
    }
    // The parameters every page link keeps.
    std::string kept;
    // The values are encoded again because they go back into a URL. offset is left out here, as
    // each link appends its own.
    for (const char* name : {"crs", "bbox", "bbox-crs"}) {
        if (req.has_param(name)) {
            kept += std::string("&") + name + "=" + encodeQueryValue(req.get_param_value(name));
        }
    }
    // Writes the limit in force, not the one requested: limit=5000 is carried on as 1000, and a
    // missing limit as 10.
    kept += "&limit=" + std::to_string(limit);
    const std::string href = baseUrl(req) + "/collections/" + c.id + "/items?f=json" + kept;
    json links = json::array(
        {link(href + "&offset=" + std::to_string(offset), "self", kGeoJson, "this page")});
    // With 25 matches and limit 10, offset 10 gives 10 + 10 < 25 and a link to offset 20; there 20
    // + 5 equals 25 and the link is left out, which tells the client to stop.
    if (offset + page.size() < matched.size()) {
        links.push_back(link(href + "&offset=" + std::to_string(offset + page.size()), "next",
                             kGeoJson, "the next page"));
    }
    links.push_back(link(baseUrl(req) + "/collections/" + c.id + "?f=json", "collection", kJson,
                         "the collection"));
    setContentCrs(res, target);
    sendJson(res,
             json{{"type", "FeatureCollection"},
                  {"numberMatched", matched.size()},
                  {"numberReturned", page.size()},
                  {"features", features},
                  {"links", links}},
             kGeoJson);
}

// The crs parameter is resolved before the feature is looked up, so a refused CRS is answered with
// 400 even when the feature does not exist.
void item(const Service& service, const httplib::Request& req, httplib::Response& res) {
    bool found = false;
    const Collection& c = collectionOf(req, service, res, found);
    if (!found) {
        return;
    }
    checkFormat(req);
    const OfferedCrs& target = requestedCrs(req, service.offer);
    const std::string fid = req.matches[2];
    // Compares the id as text, so a feature with the number 7 is found under items/7. The first
    // hit is the only one, since reading refuses duplicate texts.
    const auto f = std::find_if(c.features.begin(), c.features.end(),
                                [&fid](const Feature& x) { return x.idText == fid; });
    if (f == c.features.end()) {
        sendError(res, 404, "NotFound", "no feature '" + fid + "' in collection '" + c.id + "'");
        return;
    }
    // A batch of one: &*f turns the iterator into the pointer the function expects, and g[0]
    // exists even when the feature has no geometry.
    const std::vector<Geometry> g = transformGeometries({&*f}, service.offer.storage(), target);
    json body = featureJson(*f, g[0]);
    const std::string href = baseUrl(req) + "/collections/" + c.id;
    // Added after featureJson has built the object, because the features inside a page carry no
    // links. The self link repeats crs only when the request gave one.
    body["links"] = json::array(
        {link(href + "/items/" + encodeQueryValue(fid) + "?f=json" +
                  (req.has_param("crs") ? "&crs=" + encodeQueryValue(req.get_param_value("crs"))
                                        : ""),
              "self", kGeoJson, "this feature"),
         link(href + "?f=json", "collection", kJson, "the collection")});
    setContentCrs(res, target);
    sendJson(res, body, kGeoJson);
}

// The defaults suit query parameters. Path parameters have to pass "path" and true, because
// OpenAPI demands that they are required.
json parameter(const std::string& name, const std::string& description, json schema,
               const char* in = "query", bool required = false) {
    return json{{"name", name},
                {"in", in},
                {"description", description},
                {"required", required},
                {"schema", std::move(schema)},
                {"style", "form"},
                {"explode", false}};
}

// Built anew for each request from the service and base, so the listed collections, CRSs and
// server address match what is served. The collectionId and crs parameters are made once and
// copied into each operation that uses them.
json openApi(const Service& service, const std::string& base) {
    json ids = json::array();
    for (const Collection& c : service.collections) {
        ids.push_back(c.id);
    }
    const json crsSchema{{"type", "string"}, {"format", "uri"}, {"enum", crsList(service.offer)}};
    const json collectionId = parameter("collectionId", "the collection",
                                        {{"type", "string"}, {"enum", ids}}, "path", true);
    const json crs = parameter("crs", "the CRS of the coordinates returned", crsSchema);
    // The media type is itself the key in the content object. The empty schema puts no constraint
    // on the body.
    auto response = [](const std::string& description, const char* type) {
        return json{{"description", description},
                    {"content", {{type, {{"schema", json::object()}}}}}};
    };
    auto operation = [&](const std::string& id, const std::string& summary, json parameters,
                         const char* type) {
        return json{{"get",
                     {{"operationId", id},
                      {"summary", summary},
                      {"parameters", std::move(parameters)},
                      {"responses",
                       {{"200", response("the answer", type)},
                        {"400", response("a parameter that is refused", kJson)},
                        {"404", response("no such collection or feature", kJson)}}}}}};
    };
    // The limit's bounds come from the constants that items applies. bbox allows up to 6 numbers,
    // for boxes that include heights.
    const json itemsParameters =
        json::array({collectionId,
                     parameter("limit", "features per page",
                               {{"type", "integer"},
                                {"minimum", 1},
                                {"maximum", kMaxLimit},
                                {"default", kDefaultLimit}}),
                     parameter("offset", "features skipped", {{"type", "integer"}, {"minimum", 0}}),
                     parameter("bbox", "minimum and maximum of both axes, in bbox-crs's axis order",
                               {{"type", "array"},
                                {"minItems", 4},
                                {"maxItems", 6},
                                {"items", {{"type", "number"}}}}),
                     parameter("bbox-crs", "the CRS of bbox (default CRS84)", crsSchema), crs});
    // The paths repeat the routes of registerOgcApi in OpenAPI's notation, with {collectionId}
    // where the route has a capture group. A route added or changed there has to be changed here
    // too.
    return json{
        {"openapi", "3.0.3"},
        {"info",
         {{"title", "Terravex feature server"},
          {"version", "1.0.0"},
          {"description", "OGC API Features with the CRSs of a Terravex configuration"}}},
        {"servers", json::array({{{"url", base}}})},
        {"paths",
         {{"/", operation("getLandingPage", "the landing page", json::array(), kJson)},
          {"/api", operation("getApi", "this document", json::array(), kOpenApi)},
          {"/conformance",
           operation("getConformance", "the conformance classes", json::array(), kJson)},
          {"/collections", operation("getCollections", "the collections", json::array(), kJson)},
          {"/collections/{collectionId}",
           operation("describeCollection", "one collection", json::array({collectionId}), kJson)},
          {"/collections/{collectionId}/items",
           operation("getFeatures", "features of a collection", itemsParameters, kGeoJson)},
          {"/collections/{collectionId}/items/{featureId}",
           operation("getFeature", "one feature",
                     json::array(
                         {collectionId,
                          parameter("featureId", "the feature", {{"type", "string"}}, "path", true),
                          crs}),
                     kGeoJson)}}}};
}

} // namespace

// Handlers keep a reference to service, which must therefore outlive the server's use of them.
// Each is wrapped in guarded, so that exceptions end in a JSON error body.
void registerOgcApi(httplib::Server& server, const Service& service) {
    server.Get(
        "/", guarded([&service](const httplib::Request& req, httplib::Response& res) {
            // The base address is taken from the request each time, so links lead back to the
            // address the client used.
            const std::string base = baseUrl(req);
            sendJson(
                res,
                json{{"title", "Terravex feature server"},
                     {"description", "Features in every CRS of a Terravex "
                                     "configuration, as OGC API Features "
                                     "and WFS 2.0"},
                     {"links",
                      json::array({
                          link(base + "/?f=json", "self", kJson, "this document"),
                          link(base + "/api", "service-desc", kOpenApi, "the API definition"),
                          link(base + "/conformance", "conformance", kJson, "conformance classes"),
                          link(base + "/collections", "data", kJson, "the collections"),
                      })}});
        }));
    server.Get("/api", guarded([&service](const httplib::Request& req, httplib::Response& res) {
                   sendJson(res, openApi(service, baseUrl(req)), kOpenApi);
               }));
    // Needs no service, as the list is fixed. It is a promise to clients: each class named here
    // must remain true when the handlers change.
    server.Get(
        "/conformance", guarded([](const httplib::Request&, httplib::Response& res) {
            sendJson(
                res,
                json{{"conformsTo",
                      json::array({"http://www.opengis.net/spec/ogcapi-features-1/1.0/conf/core",
                                   "http://www.opengis.net/spec/ogcapi-features-1/1.0/conf/"
                                   "geojson",
                                   "http://www.opengis.net/spec/ogcapi-features-1/1.0/conf/"
                                   "oas30",
                                   "http://www.opengis.net/spec/ogcapi-features-2/1.0/conf/"
                                   "crs"})}});
        }));
    server.Get(
        "/collections", guarded([&service](const httplib::Request& req, httplib::Response& res) {
            checkFormat(req);
            const std::string base = baseUrl(req);
            json list = json::array();
            for (const Collection& c : service.collections) {
                list.push_back(collectionJson(c, service.offer, base));
            }
            // The array is spelled out because braces around a single json value may be taken as a
            // copy of it, which would make links an object.
            sendJson(res, json{{"links", json::array({link(base + "/collections?f=json", "self",
                                                           kJson, "the collections")})},
                               {"collections", list}});
        }));
    // [^/]+ matches a single path segment, so this route does not catch the items paths below. The
    // captured segment is what collectionOf reads as matches[1].
    server.Get(R"(/collections/([^/]+))",
               guarded([&service](const httplib::Request& req, httplib::Response& res) {
                   bool found = false;
                   const Collection& c = collectionOf(req, service, res, found);
                   // Tested before checkFormat, so an unknown collection stays a 404; otherwise a
                   // refused f would turn the answer already written into a 400.
                   if (found) {
                       checkFormat(req);
                       sendJson(res, collectionJson(c, service.offer, baseUrl(req)));
                   }
               }));
    server.Get(R"(/collections/([^/]+)/items)",
               guarded([&service](const httplib::Request& req, httplib::Response& res) {
                   items(service, req, res);
               }));
    // The second group is the feature id, which item reads as matches[2] and compares with idText.
    server.Get(R"(/collections/([^/]+)/items/([^/]+))",
               guarded([&service](const httplib::Request& req, httplib::Response& res) {
                   item(service, req, res);
               }));
}

} // namespace featureserver
