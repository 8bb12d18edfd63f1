/*
 * Turns a resolved CRS into an ordered JSON object, and such an object into a text block.
 * describeCrs asks the CRS for its properties and written forms, and the configuration for the
 * record that governs its output settings. renderDescription works from the JSON alone, so both
 * kinds of output rest on the same values; it also takes failure items, of which it reads only the
 * input, ok and the error. A form that can't be written is null in the object, and the text then
 * says (none), gives a reason or leaves the line out.
 */
#include "ResolveDescription.h"

#include <functional>
#include <memory>

#include "CommandSupport.h"

namespace tool {

namespace {

// The GML URL form: the base every WFS client knows, the primary code as the
// fragment, "primary,secondary" for a compound CRS.
const std::string GML_URL_BASE = "http://www.opengis.net/gml/srs/epsg.xml";
// The transform command spells out the same base and templates again in its srsName, so a change
// here has to be made there too if both commands are to write the same URL.
const std::string GML_URL_TEMPLATE = "\x01";
const std::string GML_URL_COMPOUND_TEMPLATE = "\x01,\x02";

// A form the CRS writes, or null when it writes none: an empty text, or an
// exception from the library (the forms it refuses to write for a CRS
// without code).
Json form(const std::function<std::string()>& write) {
    try {
        // An empty result counts as no form, so callers need no test of their own. Exceptions of
        // types other than the two below pass through and end the description.
        std::string text = write();
        return text.empty() ? Json() : Json(std::move(text));
    } catch (const Terravex::TransformationException&) {
        return Json();
    } catch (const ObHelpers::Exception&) {
        return Json();
    }
}

// Null is the only value replaced. An empty string stays empty, so a field that uses "" for
// absent, such as alias, is tested by the caller first.
std::string text(const Json& value) {
    return value.is_null() ? std::string("(none)")
                           : printable(value.get<std::string>(), 1000, false);
}

} // namespace

// The list follows the order in which describeCrs inserts its fields, which ordered_json keeps
// when printing. Nothing checks the two against each other, so a field added there needs its entry
// here.
const char* const RESOLVE_JSON_FIELDS = R"(With --json, one JSON object per identifier per line:
  input               the identifier as given
  ok                  true when it resolved
  error               (ok false only) {"code": service-exception code or null,
                      "message": the library's message}
  primaryCode         EPSG code of the (horizontal) CRS
  secondaryCode       EPSG code of the vertical CRS of a compound CRS, else 0
  dimension           2 or 3
  axisOrder           "EN" (easting/longitude first) or "NE"
  geographic          true for longitude/latitude coordinates (degrees)
  alias               the CRS's alias ("" when none)
  urnVersion          the version the identifier carried ("" when none)
  cached              answered from the configuration's name cache
  configured          the primary code is offered by the configuration
  identifier          "EPSG:P" or "EPSG:P*EPSG:S"
  urn                 OGC URN without version
  urnVersioned        OGC URN with urnVersion, null when there is none
  ogcHttpUri          OGC HTTP URI (http://www.opengis.net/def/crs/EPSG/V/P,
                      V the URN version or 0; the crs-compound form for a
                      compound CRS; OGC's CRS84 URI for WGS 84 longitude
                      first); null when no URI names the CRS's axis order
                      (an overridden one, such as GK3's easting first)
  contentCrs          the header value Content-Crs of an OGC API response in
                      this CRS: the ogcHttpUri between "<" and ">"; null
                      when ogcHttpUri is
  url                 GML URL (http://www.opengis.net/gml/srs/epsg.xml#P)
  text                the library's text form: identifier;axis;scale[;scale]
  decimalPlaces       decimal places transform writes for this CRS as TARGET
  suppressDuplicates  transform drops repeated points in this CRS as TARGET
  record              the configured record that governs the output settings,
                      {"identifier": ..., "alias": ...}, or null
A form the CRS has none of is null (a CRS without EPSG code has no
identifier, URN, URI, URL or text form).)";

Json describeCrs(const Terravex::CrsConfig& config, const std::string& input,
                 const Terravex::Crs& crs) {
    const Terravex::AbstractCrs& c = *crs.get();
    // The version is cleared on a copy, because crs belongs to the caller and may be shared with
    // the name cache. The copy serves only the plain URN; urnVersioned is still written from the
    // original.
    std::unique_ptr<Terravex::AbstractCrs> withoutVersion(c.copy());
    withoutVersion->setUrnVersion("");
    // The input goes into the lookup as well as the CRS, since an alias given as input can select
    // its own record ahead of one found by code. The result may be null, which the last three
    // fields allow for.
    const Terravex::CrsConfigData* record = findConfiguredRecord(config, input, c);

    Json item;
    item["input"] = input;
    item["ok"] = true;
    item["primaryCode"] = c.getPrimaryCode();
    item["secondaryCode"] = c.getSecCompoundCode();
    item["dimension"] = c.getDim();
    item["axisOrder"] = c.isAxisOrderEastNorthOrLonLat() ? "EN" : "NE";
    item["geographic"] = c.isGeographic();
    item["alias"] = c.getAlias();
    item["urnVersion"] = c.getUrnVersion();
    // Read off the handle, not the CRS: a handle that holds a const object is taken for an answer
    // from the cache.
    item["cached"] = crs.isHoldingConst();
    item["configured"] = config.isCrsConfigured(c.getPrimaryCode());
    item["identifier"] = form([&] { return c.getAliasOrIdentifier(false); });
    item["urn"] = form([&] { return withoutVersion->getAliasOrAsOgcURN("", false); });
    item["urnVersioned"] =
        c.getUrnVersion().empty() ? Json() : form([&] { return c.getAliasOrAsOgcURN("", false); });
    item["ogcHttpUri"] = form([&] { return c.getAsOgcHttpUri(); });
    // Derived from the field set just above, so the order matters: read before it was set, that
    // field would be null and this one with it.
    item["contentCrs"] = item["ogcHttpUri"].is_null()
                             ? Json()
                             : Json("<" + item["ogcHttpUri"].get<std::string>() + ">");
    item["url"] =
        form([&] { return c.getAsURL(GML_URL_BASE, GML_URL_TEMPLATE, GML_URL_COMPOUND_TEMPLATE); });
    item["text"] = form([&] { return c.getAsText(); });
    // The transform command calls the same helper with a record found the same way, so this is the
    // number it uses when --precision isn't given.
    item["decimalPlaces"] = defaultDecimalPlaces(record, c);
    item["suppressDuplicates"] = record != nullptr && record->getPreventDoubleCoordinateOutput();
    // The nested braces give an object with two keys, not an array: a list of pairs that each
    // start with a string is read as members.
    item["record"] = record == nullptr ? Json()
                                       : Json{{"identifier", record->getIdentifier()},
                                              {"alias", record->getAlias()}};
    return item;
}

std::string renderDescription(const Json& item) {
    std::string out = text(item["input"]) + "\n";
    // Pads the label to 18 characters, so that the values line up: "alias:" gets 12 blanks, "OGC
    // URN, version:" gets one. A label must not be longer than 18, or the unsigned subtraction
    // wraps to a huge count.
    auto line = [&out](const char* label, const std::string& value) {
        out += "  ";
        out += label;
        out.append(18 - std::char_traits<char>::length(label), ' ');
        out += value;
        out += '\n';
    };
    // Has to come before the other fields are read: a failure item need not have them, and
    // operator[] on a const object requires the key to exist.
    if (!item["ok"].get<bool>()) {
        const Json& error = item["error"];
        ErrorReport report{error["code"].is_null() ? "" : error["code"].get<std::string>(),
                           error["message"].get<std::string>()};
        line("error:", oneLine(report));
        return out;
    }
    const bool en = item["axisOrder"] == "EN";
    const bool geographic = item["geographic"].get<bool>();
    line("primary code:", std::to_string(item["primaryCode"].get<unsigned>()));
    line("secondary code:", std::to_string(item["secondaryCode"].get<unsigned>()));
    line("dimension:", std::to_string(item["dimension"].get<unsigned>()));
    line("axis order:", std::string(en ? "EN" : "NE") +
                            (geographic ? (en ? " (longitude, latitude)" : " (latitude, longitude)")
                                        : (en ? " (easting, northing)" : " (northing, easting)")));
    line("kind:", geographic ? "geographic" : "projected");
    line("alias:", item["alias"].get<std::string>().empty() ? "(none)" : text(item["alias"]));
    line("configured:", std::string(item["configured"].get<bool>() ? "yes" : "no") +
                            (item["cached"].get<bool>() ? ", answered from the name cache" : ""));
    line("identifier:", text(item["identifier"]));
    line("OGC URN:", text(item["urn"]));
    if (!item["urnVersioned"].is_null()) {
        line("OGC URN, version:", text(item["urnVersioned"]));
    }
    // A CRS with a code lacks a URI only when its axis order is not the one
    // any URI names.
    const std::string noUri = item["identifier"].is_null()
                                  ? std::string("(none)")
                                  : std::string("(none: the axis order was overridden)");
    line("OGC HTTP URI:", item["ogcHttpUri"].is_null() ? noUri : text(item["ogcHttpUri"]));
    line("Content-Crs:", item["contentCrs"].is_null() ? noUri : text(item["contentCrs"]));
    line("GML URL:", text(item["url"]));
    line("text form:", text(item["text"]));
    std::string output =
        std::to_string(item["decimalPlaces"].get<int>()) + " decimal places, " +
        (item["suppressDuplicates"].get<bool>() ? "duplicates dropped" : "duplicates kept");
    // The settings line ends with where the values come from: the record's identifier and, unless
    // empty, its alias, or a note that there is no record.
    const Json& record = item["record"];
    if (record.is_null()) {
        output += " (no configured record)";
    } else {
        output += " (record " + text(record["identifier"]);
        if (!record["alias"].get<std::string>().empty()) {
            output += " alias " + text(record["alias"]);
        }
        output += ")";
    }
    line("output settings:", output);
    return out;
}

} // namespace tool
