// WFS 2.0 with KVP requests at /wfs: GetCapabilities, DescribeFeatureType and
// GetFeature as GML 3.2, every srsName a URN that names the axis order of
// the coordinates written.
#include <algorithm>
#include <cctype>
#include <ctime>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "GeometryTransform.h"
#include "Service.h"

namespace featureserver {

namespace {

// The schema and the feature collection both write this namespace with kPrefix. They must agree,
// or a client could not match the features to their schema.
const char* const kNamespace = "http://www.example.org/terravex";
const char* const kPrefix = "tvx";
// Media type of the GetFeature answer; the other responses set their own.
const char* const kXml = "text/xml; subtype=gml/3.2";

// A WFS request that cannot be answered: the exception code and locator of
// the ExceptionReport.
struct WfsError {
    // HTTP status that sendException puts on the response.
    int status;
    // Goes into the XML without escaping, so it must hold no markup characters.
    std::string code;
    // Name of the parameter at fault; when empty, the locator attribute is left out.
    std::string locator;
    std::string text;
};

// Used to compare parameter names and keywords without regard to case. The cast to unsigned char
// is needed because toupper is undefined for negative char values.
std::string upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// Serves both element text and attribute values. Apostrophes stay as they are, so an attribute
// that takes this text must be delimited by double quotes.
std::string escapeXml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Whether name is an XML name without a colon that a property may bear.
bool isNcName(const std::string& name) {
    // The first character follows a stricter rule than the rest: "_a1" passes, "1a" and "-a" do
    // not.
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
    });
}

// An id made an NCName by replacing what an NCName may not hold.
std::string gmlId(const std::string& collection, const std::string& fid) {
    // Works byte by byte: collection "roads" with fid "7/a" gives "roads.7_a", and a character of
    // two UTF-8 bytes becomes two underscores in the default C locale.
    std::string id = collection + "." + fid;
    for (char& c : id) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) {
            c = '_';
        }
    }
    return id;
}

// The properties of a collection that WFS serves and their XML Schema types:
// the valid names, in the order first seen.
std::vector<std::pair<std::string, std::string>> propertiesOf(const Collection& c) {
    // A vector searched linearly, not a map, because the order matters: describeFeatureType
    // declares the properties in this order inside an xsd:sequence and getFeature writes them in
    // the same order.
    std::vector<std::pair<std::string, std::string>> result;
    for (const Feature& f : c.features) {
        for (auto it = f.properties.begin(); it != f.properties.end(); ++it) {
            // The name "geometry" is taken by the element that holds the feature's geometry. A
            // null says nothing about the type, so a property that is null in every feature is not
            // listed at all.
            if (!isNcName(it.key()) || it.key() == "geometry" || it.value().is_null()) {
                continue;
            }
            // The integer test must come before is_number, which is true for integers too. Arrays
            // and objects fall through to xsd:string and are written as JSON text by propertyText.
            const std::string type = it.value().is_boolean()          ? "xsd:boolean"
                                     : it.value().is_number_integer() ? "xsd:long"
                                     : it.value().is_number()         ? "xsd:double"
                                                                      : "xsd:string";
            auto known = std::find_if(result.begin(), result.end(),
                                      [&it](const auto& p) { return p.first == it.key(); });
            if (known == result.end()) {
                result.emplace_back(it.key(), type);
            } else if (known->second != type) {
                // Widens the type until it covers all values seen: 3 and then 2.5 gives
                // xsd:double, 3 and then true gives xsd:string. Once a property is a string it
                // stays one, whatever follows.
                known->second = (known->second == "xsd:long" && type == "xsd:double") ||
                                        (known->second == "xsd:double" && type == "xsd:long")
                                    ? "xsd:double"
                                    : "xsd:string";
            }
        }
    }
    return result;
}

// Names a specific GML type only if all features that have a geometry share one type; a mix of
// Point and MultiPoint gives the general type. Features without a geometry do not count.
std::string geometryPropertyType(const Collection& c) {
    std::string common;
    for (const Feature& f : c.features) {
        if (f.geometry.type.empty()) {
            continue;
        }
        if (!common.empty() && common != f.geometry.type) {
            return "gml:GeometryPropertyType";
        }
        common = f.geometry.type;
    }
    static const std::map<std::string, std::string> types = {
        {"Point", "gml:PointPropertyType"},
        {"LineString", "gml:CurvePropertyType"},
        {"Polygon", "gml:SurfacePropertyType"},
        {"MultiPoint", "gml:MultiPointPropertyType"},
        {"MultiLineString", "gml:MultiCurvePropertyType"},
        {"MultiPolygon", "gml:MultiSurfacePropertyType"}};
    // When no feature has a geometry, common is still empty, is not found here and yields the
    // general type.
    const auto t = types.find(common);
    return t == types.end() ? "gml:GeometryPropertyType" : t->second;
}

// Lookup of the key-value parameters without regard to the case of their names. Keys are stored in
// upper case, so callers must pass upper-case names to has and get.
class WfsRequest {
public:
    explicit WfsRequest(const httplib::Request& req) {
        for (const auto& p : req.params) {
            // emplace does not overwrite, so when a name is repeated, or given in two spellings,
            // the one met first in req.params counts.
            params.emplace(upper(p.first), p.second);
        }
    }
    // True also for a parameter given with an empty value, which get alone cannot tell from a
    // missing one.
    bool has(const std::string& name) const { return params.count(name) != 0; }
    std::string get(const std::string& name) const {
        const auto it = params.find(name);
        return it == params.end() ? "" : it->second;
    }

private:
    std::map<std::string, std::string> params;
};

// Sets status and body together. The text and locator can quote what the client sent, so both are
// escaped.
void sendException(httplib::Response& res, const WfsError& e) {
    res.status = e.status;
    res.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<ows:ExceptionReport xmlns:ows=\"http://www.opengis.net/ows/1.1\" "
                    "version=\"2.0.0\">\n"
                    "  <ows:Exception exceptionCode=\"" +
                        e.code + "\"" +
                        (e.locator.empty() ? "" : " locator=\"" + escapeXml(e.locator) + "\"") +
                        ">\n    <ows:ExceptionText>" + escapeXml(e.text) +
                        "</ows:ExceptionText>\n  </ows:Exception>\n</ows:ExceptionReport>\n",
                    "application/xml");
}

// Builds the error but does not throw it; the caller writes the throw, which also shows the
// compiler that the path ends there.
WfsError invalid(const std::string& locator, const std::string& text) {
    return WfsError{400, "InvalidParameterValue", locator, text};
}

// Accepts "tvx:roads" as well as "roads". The reference returned points into service.collections,
// and a name that is not found throws, so callers need no null check.
const Collection& typeOf(const Service& service, const std::string& names) {
    std::string name = names;
    if (name.find(',') != std::string::npos) {
        throw invalid("typeNames", "only one feature type per request is served");
    }
    const std::string prefix = std::string(kPrefix) + ":";
    // Searching backwards from position 0 can match only at the start, so a prefix further along
    // in the name is not removed.
    if (name.rfind(prefix, 0) == 0) {
        name = name.substr(prefix.size());
    }
    const Collection* c = service.findCollection(name);
    if (c == nullptr) {
        throw invalid("typeNames", "no feature type '" + names + "'");
    }
    return *c;
}

// Declares a GET binding only. The href holds the Host header sent by the client, hence the
// escaping.
void operation(std::ostringstream& out, const char* name, const std::string& href) {
    out << "    <ows:Operation name=\"" << name << "\"><ows:DCP><ows:HTTP><ows:Get xlink:href=\""
        << escapeXml(href) << "\"/></ows:HTTP></ows:DCP></ows:Operation>\n";
}

// ns selects the ows or the fes form of the element, since both lists share this shape. The
// arguments are written unescaped and must be plain XML-ready text.
void constraint(std::ostringstream& out, const char* ns, const char* name, const char* value) {
    out << "    <" << ns << ":Constraint name=\"" << name << "\"><ows:NoValues/><ows:DefaultValue>"
        << value << "</ows:DefaultValue></" << ns << ":Constraint>\n";
}

// Builds the document from the collections and the offered CRSs on each request; req serves only
// to find the host for the links.
void getCapabilities(const Service& service, const httplib::Request& req, httplib::Response& res) {
    // Ends in a question mark so that a client can append its key-value pairs directly.
    const std::string href = baseUrl(req) + "/wfs?";
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<wfs:WFS_Capabilities version=\"2.0.0\" xmlns:wfs=\"http://www.opengis.net/wfs/2.0\" "
           "xmlns:ows=\"http://www.opengis.net/ows/1.1\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "xmlns:fes=\"http://www.opengis.net/fes/2.0\" "
           "xmlns:gml=\"http://www.opengis.net/gml/3.2\" xmlns:"
        << kPrefix << "=\"" << kNamespace
        << "\">\n"
           "  <ows:ServiceIdentification>\n"
           "    <ows:Title>Terravex feature server</ows:Title>\n"
           "    <ows:ServiceType>WFS</ows:ServiceType>\n"
           "    <ows:ServiceTypeVersion>2.0.0</ows:ServiceTypeVersion>\n"
           "  </ows:ServiceIdentification>\n"
           "  <ows:OperationsMetadata>\n";
    operation(out, "GetCapabilities", href);
    operation(out, "DescribeFeatureType", href);
    operation(out, "GetFeature", href);
    constraint(out, "ows", "ImplementsBasicWFS", "TRUE");
    constraint(out, "ows", "ImplementsResultPaging", "TRUE");
    constraint(out, "ows", "KVPEncoding", "TRUE");
    constraint(out, "ows", "XMLEncoding", "FALSE");
    constraint(out, "ows", "SOAPEncoding", "FALSE");
    out << "  </ows:OperationsMetadata>\n  <wfs:FeatureTypeList>\n";
    for (const Collection& c : service.collections) {
        out << "    <wfs:FeatureType>\n      <wfs:Name>" << kPrefix << ":" << c.id
            << "</wfs:Name>\n      <wfs:Title>" << escapeXml(c.title) << "</wfs:Title>\n";
        // Tracks the first CRS written rather than the first in the list, since entries without a
        // URN are skipped. That one becomes DefaultCRS and the rest OtherCRS. getFeature falls
        // back to offer.storage() without SRSNAME, so the storage CRS has to be the first with a
        // URN for the two to agree.
        bool first = true;
        for (const OfferedCrs& entry : service.offer.all()) {
            if (entry.urn.empty()) {
                continue;
            }
            const char* element = first ? "wfs:DefaultCRS" : "wfs:OtherCRS";
            out << "      <" << element << ">" << entry.urn << "</" << element << ">\n";
            first = false;
        }
        // An ows:WGS84BoundingBox is longitude before latitude whatever the CRSs above use, so
        // extent must hold longitude in X and latitude in Y.
        out << "      <ows:WGS84BoundingBox>\n        <ows:LowerCorner>"
            << formatCoordinate(c.extent.minX) << " " << formatCoordinate(c.extent.minY)
            << "</ows:LowerCorner>\n        <ows:UpperCorner>" << formatCoordinate(c.extent.maxX)
            << " " << formatCoordinate(c.extent.maxY)
            << "</ows:UpperCorner>\n      </ows:WGS84BoundingBox>\n    </wfs:FeatureType>\n";
    }
    out << "  </wfs:FeatureTypeList>\n"
           "  <fes:Filter_Capabilities>\n    <fes:Conformance>\n";
    // These statements and the operators below describe what getFeature can filter by, which is
    // the BBOX parameter; a change there needs one here.
    constraint(out, "fes", "ImplementsQuery", "TRUE");
    constraint(out, "fes", "ImplementsAdHocQuery", "FALSE");
    constraint(out, "fes", "ImplementsMinSpatialFilter", "TRUE");
    constraint(out, "fes", "ImplementsResourceId", "FALSE");
    out << "    </fes:Conformance>\n"
           "    <fes:Spatial_Capabilities>\n"
           "      <fes:GeometryOperands><fes:GeometryOperand name=\"gml:Envelope\"/>"
           "</fes:GeometryOperands>\n"
           "      <fes:SpatialOperators><fes:SpatialOperator name=\"BBOX\"/>"
           "</fes:SpatialOperators>\n"
           "    </fes:Spatial_Capabilities>\n"
           "  </fes:Filter_Capabilities>\n"
           "</wfs:WFS_Capabilities>\n";
    res.set_content(out.str(), "application/xml");
}

// Writes one element and one complex type for each requested collection, deriving the types from
// its features by geometryPropertyType and propertiesOf.
void describeFeatureType(const Service& service, const WfsRequest& wfs, httplib::Response& res) {
    // Points at the collections owned by service, which avoids copying their features.
    std::vector<const Collection*> types;
    // TYPENAMES is the WFS 2.0 key and TYPENAME the older one; if both are sent, TYPENAMES wins.
    const std::string names = wfs.has("TYPENAMES") ? wfs.get("TYPENAMES") : wfs.get("TYPENAME");
    // Naming no type asks for the schema of all of them, whereas getFeature treats the same case
    // as an error.
    if (names.empty()) {
        for (const Collection& c : service.collections) {
            types.push_back(&c);
        }
    } else {
        types.push_back(&typeOf(service, names));
    }
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:gml=\"http://www.opengis.net/gml/3.2\" xmlns:"
        << kPrefix << "=\"" << kNamespace << "\" targetNamespace=\"" << kNamespace
        << "\" elementFormDefault=\"qualified\" version=\"1.0\">\n"
           "  <xsd:import namespace=\"http://www.opengis.net/gml/3.2\" "
           "schemaLocation=\"http://schemas.opengis.net/gml/3.2.1/gml.xsd\"/>\n";
    for (const Collection* c : types) {
        // The element and its type are tied by name: "roads" gets the type "tvx:roadsType",
        // declared just below as "roadsType".
        out << "  <xsd:element name=\"" << c->id << "\" type=\"" << kPrefix << ":" << c->id
            << "Type\" substitutionGroup=\"gml:AbstractFeature\"/>\n"
            << "  <xsd:complexType name=\"" << c->id
            << "Type\">\n    <xsd:complexContent>\n"
               "      <xsd:extension base=\"gml:AbstractFeatureType\">\n        <xsd:sequence>\n"
               "          <xsd:element name=\"geometry\" type=\""
            << geometryPropertyType(*c) << "\" minOccurs=\"0\" nillable=\"true\"/>\n";
        // An xsd:sequence fixes the order, so geometry comes first and the properties follow as in
        // getFeature. They are optional because getFeature leaves out missing and null values.
        for (const auto& p : propertiesOf(*c)) {
            out << "          <xsd:element name=\"" << p.first << "\" type=\"" << p.second
                << "\" minOccurs=\"0\" nillable=\"true\"/>\n";
        }
        out << "        </xsd:sequence>\n      </xsd:extension>\n    </xsd:complexContent>\n"
               "  </xsd:complexType>\n";
    }
    out << "</xsd:schema>\n";
    res.set_content(out.str(), "application/gml+xml; version=3.2");
}

// Positions (1, 2) and (3, 4) become "1 2 3 4". Nothing is swapped here: x and y must already be
// in the axis order that the srsName stands for.
void posList(std::ostringstream& out, const std::vector<Position>& positions) {
    for (std::size_t k = 0; k < positions.size(); ++k) {
        out << (k == 0 ? "" : " ") << formatCoordinate(positions[k].x) << " "
            << formatCoordinate(positions[k].y);
    }
}

// Writes one GML 3.2 geometry; ids are id, id.1, id.2, ...
class GmlWriter {
public:
    // Keeps a reference to the stream, which must outlive the writer. The srsName attribute is
    // built once, with its leading space, so that it can be put straight into a start tag.
    GmlWriter(std::ostringstream& out, std::string id, const std::string& srsName)
        : out(out), id(std::move(id)), srs(" srsName=\"" + escapeXml(srsName) + "\"") {}

    // Geometries share one nesting, parts[polygon][ring][position]. A Point sits at
    // parts[0][0][0], the positions of a LineString or MultiPoint in parts[0][0], and the lines of
    // a MultiLineString in parts[0]. The indexes are not checked, so parts must be filled to match
    // the type. An unknown type writes nothing.
    void write(const Geometry& g) {
        const auto& parts = g.parts;
        if (g.type == "Point") {
            point(parts[0][0][0], srs);
        } else if (g.type == "LineString") {
            lineString(parts[0][0], srs);
        } else if (g.type == "Polygon") {
            polygon(parts[0], srs);
        } else if (g.type == "MultiPoint") {
            out << "<gml:MultiPoint" << nextId() << srs << ">";
            for (const Position& p : parts[0][0]) {
                out << "<gml:pointMember>";
                // Members get an empty srsName because the enclosing geometry already carries it;
                // the same holds for curve and surface members.
                point(p, "");
                out << "</gml:pointMember>";
            }
            out << "</gml:MultiPoint>";
        } else if (g.type == "MultiLineString") {
            // GML 3.2 holds lines in a MultiCurve and polygons in a MultiSurface, which is also
            // what geometryPropertyType declares.
            out << "<gml:MultiCurve" << nextId() << srs << ">";
            for (const auto& line : parts[0]) {
                out << "<gml:curveMember>";
                lineString(line, "");
                out << "</gml:curveMember>";
            }
            out << "</gml:MultiCurve>";
        } else if (g.type == "MultiPolygon") {
            out << "<gml:MultiSurface" << nextId() << srs << ">";
            for (const auto& rings : parts) {
                out << "<gml:surfaceMember>";
                polygon(rings, "");
                out << "</gml:surfaceMember>";
            }
            out << "</gml:MultiSurface>";
        }
    }

private:
    // Each call uses up a number, so call it once per element and for the outer geometry before
    // its members. With id "roads.7.geom", a MultiPoint of two points gets "roads.7.geom",
    // "roads.7.geom.1" and "roads.7.geom.2".
    std::string nextId() {
        std::string text =
            " gml:id=\"" + id + (count == 0 ? "" : "." + std::to_string(count)) + "\"";
        ++count;
        return text;
    }
    // s is the complete srsName attribute or empty, here and in lineString and polygon.
    void point(const Position& p, const std::string& s) {
        out << "<gml:Point" << nextId() << s << "><gml:pos>" << formatCoordinate(p.x) << " "
            << formatCoordinate(p.y) << "</gml:pos></gml:Point>";
    }
    void lineString(const std::vector<Position>& line, const std::string& s) {
        out << "<gml:LineString" << nextId() << s << "><gml:posList>";
        posList(out, line);
        out << "</gml:posList></gml:LineString>";
    }
    void polygon(const std::vector<std::vector<Position>>& rings, const std::string& s) {
        out << "<gml:Polygon" << nextId() << s << ">";
        for (std::size_t k = 0; k < rings.size(); ++k) {
            // The position in the list decides the role: ring 0 is the outer boundary and later
            // rings are holes.
            const char* element = k == 0 ? "gml:exterior" : "gml:interior";
            out << "<" << element << "><gml:LinearRing><gml:posList>";
            posList(out, rings[k]);
            out << "</gml:posList></gml:LinearRing></" << element << ">";
        }
        out << "</gml:Polygon>";
    }

    std::ostringstream& out;
    std::string id;
    // The whole attribute with its leading space, not the bare CRS name.
    std::string srs;
    // How many ids have been given out; 0 means the next one is the plain id.
    int count = 0;
};

// Strings are taken out directly because dump would add quotes and JSON escapes. Other values use
// their JSON form, such as 12, true or [1,2]. The caller still has to escape the result for XML.
std::string propertyText(const nlohmann::ordered_json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return value.dump();
}

std::string timeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // gmtime_r fills the local struct, where gmtime would share one buffer between the threads
    // that handle requests.
    gmtime_r(&now, &utc);
    // The format yields twenty characters for a four-digit year, plus the terminator.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// Checks the parameters, selects the features, cuts out the page, transforms it and then writes
// the XML. The response is set only at the end, so an exception on the way leaves no partial body.
void getFeature(const Service& service, const WfsRequest& wfs, const httplib::Request& req,
                httplib::Response& res) {
    const std::string names = wfs.has("TYPENAMES") ? wfs.get("TYPENAMES") : wfs.get("TYPENAME");
    if (names.empty()) {
        throw WfsError{400, "MissingParameterValue", "typeNames", "GetFeature needs TYPENAMES"};
    }
    const Collection& c = typeOf(service, names);
    const CrsOffer& offer = service.offer;
    try {
        if (wfs.has("OUTPUTFORMAT")) {
            const std::string format = wfs.get("OUTPUTFORMAT");
            // Refused only if neither substring occurs, so "application/gml+xml; version=3.2"
            // passes. The comparison is case-sensitive.
            if (format.find("gml") == std::string::npos &&
                format.find("3.2") == std::string::npos) {
                throw BadParameter("outputFormat",
                                   "output format '" + format + "' is not served; GML 3.2 is");
            }
        }
        const OfferedCrs& target = wfs.has("SRSNAME")
                                       ? offer.resolveForWfs(wfs.get("SRSNAME"), "srsName")
                                       : offer.storage();
        // The largest size_t value, which stands for no limit. COUNT takes precedence over
        // MAXFEATURES, and a count of 0 gives an empty page that still reports numberMatched.
        std::size_t count = static_cast<std::size_t>(-1);
        if (wfs.has("COUNT") || wfs.has("MAXFEATURES")) {
            count = readCount(wfs.has("COUNT") ? wfs.get("COUNT") : wfs.get("MAXFEATURES"),
                              999999999, "count");
        }
        const std::size_t start =
            wfs.has("STARTINDEX") ? readCount(wfs.get("STARTINDEX"), 999999999, "startIndex") : 0;
        // An absent RESULTTYPE reads as empty and is treated like RESULTS.
        const std::string resultType = upper(wfs.get("RESULTTYPE"));
        if (!resultType.empty() && resultType != "RESULTS" && resultType != "HITS") {
            throw BadParameter("resultType", "resultType must be results or hits");
        }
        // A separate flag is needed because a zeroed Box cannot be told from a box that was really
        // asked for.
        bool filtered = false;
        Box query{};
        if (wfs.has("BBOX")) {
            double box[4];
            std::string boxCrsName;
            readBox(wfs.get("BBOX"), box, "bbox", &boxCrsName);
            // A fifth field, or a seventh after six numbers, names the CRS of the box. Without it
            // the box is read in the storage CRS, even if SRSNAME asks for output in another.
            const OfferedCrs& boxCrs =
                boxCrsName.empty() ? offer.storage() : offer.resolve(boxCrsName, "bbox");
            query = boxToStorage(box, boxCrs, offer.storage(), "bbox");
            filtered = true;
        }

        // A null box selects without a spatial filter. The full match list is kept because its
        // size becomes numberMatched, whatever the paging.
        const std::vector<const Feature*> matched = featuresMeeting(c, filtered ? &query : nullptr);
        std::vector<const Feature*> page;
        if (resultType != "HITS") {
            // With 5 matches, start 3 and count 10, the page holds matches 3 and 4. A start past
            // the end gives an empty page, not an error, and HITS skips the loop altogether.
            for (std::size_t k = start; k < matched.size() && page.size() < count; ++k) {
                page.push_back(matched[k]);
            }
        }
        // Only the page is transformed, not all matches. geometries[k] belongs to page[k], which
        // the loop below relies on.
        const std::vector<Geometry> geometries = transformGeometries(page, offer.storage(), target);
        // Taken from the whole collection rather than the page, so that names and order match the
        // schema from describeFeatureType.
        const std::vector<std::pair<std::string, std::string>> properties = propertiesOf(c);

        std::ostringstream out;
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<wfs:FeatureCollection xmlns:wfs=\"http://www.opengis.net/wfs/2.0\" "
               "xmlns:gml=\"http://www.opengis.net/gml/3.2\" xmlns:"
            << kPrefix << "=\"" << kNamespace
            << "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
               "xsi:schemaLocation=\""
            << kNamespace << " "
            << escapeXml(baseUrl(req) +
                         "/wfs?SERVICE=WFS&VERSION=2.0.0&REQUEST=DescribeFeatureType&TYPENAMES=" +
                         kPrefix + ":" + c.id)
            << " http://www.opengis.net/wfs/2.0 http://schemas.opengis.net/wfs/2.0/wfs.xsd\" "
               "timeStamp=\""
            << timeStamp() << "\" numberMatched=\"" << matched.size() << "\" numberReturned=\""
            << page.size() << "\">\n";
        for (std::size_t k = 0; k < page.size(); ++k) {
            const Feature& f = *page[k];
            const std::string id = gmlId(c.id, f.idText);
            out << "  <wfs:member>\n    <" << kPrefix << ":" << c.id << " gml:id=\"" << id
                << "\">\n";
            // An empty type marks a feature without a geometry; its element is left out, as the
            // schema allows.
            if (!geometries[k].type.empty()) {
                out << "      <" << kPrefix << ":geometry>";
                // The ".geom" suffix keeps the geometry's id distinct from the feature's own, as a
                // gml:id must be unique in the document. A new writer per feature restarts the
                // numbering.
                GmlWriter(out, id + ".geom", target.urn).write(geometries[k]);
                out << "</" << kPrefix << ":geometry>\n";
            }
            for (const auto& p : properties) {
                // contains must come first, since at throws for a missing key.
                if (f.properties.contains(p.first) && !f.properties.at(p.first).is_null()) {
                    out << "      <" << kPrefix << ":" << p.first << ">"
                        << escapeXml(propertyText(f.properties.at(p.first))) << "</" << kPrefix
                        << ":" << p.first << ">\n";
                }
            }
            out << "    </" << kPrefix << ":" << c.id << ">\n  </wfs:member>\n";
        }
        out << "</wfs:FeatureCollection>\n";
        res.set_content(out.str(), kXml);
    } catch (const BadParameter& e) {
        // Gives errors from the parameter helpers the WFS form, with status 400 and their own
        // locator. A WfsError thrown inside the try is not caught here and goes on to registerWfs.
        throw invalid(e.locator, e.what());
    }
}

} // namespace

// The handler captures service by reference, so service must outlive the server's use of the
// route. Errors thrown by the operations end up here and become an ExceptionReport.
void registerWfs(httplib::Server& server, const Service& service) {
    server.Get("/wfs", [&service](const httplib::Request& req, httplib::Response& res) {
        try {
            const WfsRequest wfs(req);
            // SERVICE may be left out; only a wrong value is refused.
            if (wfs.has("SERVICE") && upper(wfs.get("SERVICE")) != "WFS") {
                throw invalid("service", "service must be WFS");
            }
            if (!wfs.has("REQUEST")) {
                throw WfsError{400, "MissingParameterValue", "request", "REQUEST is missing"};
            }
            // Upper-cased for the comparisons only; the error below quotes the value as the client
            // sent it.
            const std::string request = upper(wfs.get("REQUEST"));
            if (request == "GETCAPABILITIES") {
                getCapabilities(service, req, res);
            } else if (request == "DESCRIBEFEATURETYPE") {
                describeFeatureType(service, wfs, res);
            } else if (request == "GETFEATURE") {
                getFeature(service, wfs, req, res);
            } else {
                throw WfsError{400, "OperationNotSupported", "request",
                               "request " + wfs.get("REQUEST") + " is not served"};
            }
        } catch (const WfsError& e) {
            // WfsError does not derive from std::exception, so it needs this handler of its own.
            sendException(res, e);
        } catch (const std::exception& e) {
            // Whatever else derives from std::exception counts as a server fault: status 500 and
            // no locator, because no parameter is known to be the cause.
            sendException(res, WfsError{500, "NoApplicableCode", "", e.what()});
        }
    });
}

} // namespace featureserver
