#include "ResolveCommand.h"

#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "CommandSupport.h"

namespace tool {

namespace {

using Json = nlohmann::ordered_json;

// The GML URL form: the base every WFS client knows, the primary code as the
// fragment, "primary,secondary" for a compound CRS.
const std::string GML_URL_BASE = "http://www.opengis.net/gml/srs/epsg.xml";
const std::string GML_URL_TEMPLATE = "\x01";
const std::string GML_URL_COMPOUND_TEMPLATE = "\x01,\x02";

const char* const JSON_FIELDS = R"(With --json, one JSON object per identifier per line:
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
                      compound CRS)
  url                 GML URL (http://www.opengis.net/gml/srs/epsg.xml#P)
  text                the library's text form: identifier;axis;scale[;scale]
  decimalPlaces       decimal places transform writes for this CRS as TARGET
  suppressDuplicates  transform drops repeated points in this CRS as TARGET
  record              the configured record that governs the output settings,
                      {"identifier": ..., "alias": ...}, or null)";

struct ResolveOptions {
    ConfigOptions config;
    bool json = false;
    std::vector<std::string> identifiers;
};

Json describe(const Terravex::CrsConfig& config, const std::string& name, bool onlyConfigured) {
    Json out;
    out["input"] = name;
    try {
        Terravex::Crs crs = config.getCreator().createFromName(name, true, onlyConfigured);
        if (!crs) {
            throw std::runtime_error("no CRS for " + name);
        }
        const Terravex::AbstractCrs& c = *crs.get();
        std::unique_ptr<Terravex::AbstractCrs> withoutVersion(c.copy());
        withoutVersion->setUrnVersion("");
        const Terravex::CrsConfigData* record = findConfiguredRecord(config, name, c);

        Json item;
        item["input"] = name;
        item["ok"] = true;
        item["primaryCode"] = c.getPrimaryCode();
        item["secondaryCode"] = c.getSecCompoundCode();
        item["dimension"] = c.getDim();
        item["axisOrder"] = c.isAxisOrderEastNorthOrLonLat() ? "EN" : "NE";
        item["geographic"] = c.isGeographic();
        item["alias"] = c.getAlias();
        item["urnVersion"] = c.getUrnVersion();
        item["cached"] = crs.isHoldingConst();
        item["configured"] = config.isCrsConfigured(c.getPrimaryCode());
        item["identifier"] = c.getAliasOrIdentifier(false);
        item["urn"] = withoutVersion->getAliasOrAsOgcURN("", false);
        item["urnVersioned"] =
            c.getUrnVersion().empty() ? Json() : Json(c.getAliasOrAsOgcURN("", false));
        item["ogcHttpUri"] = c.getAsOgcHttpUri();
        item["url"] = c.getAsURL(GML_URL_BASE, GML_URL_TEMPLATE, GML_URL_COMPOUND_TEMPLATE);
        item["text"] = c.getAsText();
        item["decimalPlaces"] = defaultDecimalPlaces(record, c);
        item["suppressDuplicates"] =
            record != nullptr && record->getPreventDoubleCoordinateOutput();
        item["record"] = record == nullptr ? Json()
                                           : Json{{"identifier", record->getIdentifier()},
                                                  {"alias", record->getAlias()}};
        return item;
    } catch (...) {
        const ErrorReport report = describeCurrentException();
        out["ok"] = false;
        out["error"] = {{"code", report.code.empty() ? Json() : Json(report.code)},
                        {"message", report.message}};
        return out;
    }
}

std::string text(const Json& value) {
    return printable(value.get<std::string>(), 1000, false);
}

// The human-readable form of one description, a block of "label: value" lines.
std::string render(const Json& item) {
    std::string out = text(item["input"]) + "\n";
    auto line = [&out](const char* label, const std::string& value) {
        out += "  ";
        out += label;
        out.append(18 - std::char_traits<char>::length(label), ' ');
        out += value;
        out += '\n';
    };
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
    line("OGC HTTP URI:", text(item["ogcHttpUri"]));
    line("GML URL:", text(item["url"]));
    line("text form:", text(item["text"]));
    std::string output =
        std::to_string(item["decimalPlaces"].get<int>()) + " decimal places, " +
        (item["suppressDuplicates"].get<bool>() ? "duplicates dropped" : "duplicates kept");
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

int run(const ResolveOptions& options) {
    std::unique_ptr<Terravex::CrsConfig> config = openConfig(options.config);
    OutputBuffer out(STDOUT_FILENO);
    bool failed = false;
    bool first = true;
    for (const std::string& name : options.identifiers) {
        const Json item = describe(*config, name, options.config.onlyConfigured);
        failed = failed || !item["ok"].get<bool>();
        if (options.json) {
            out.append(item.dump(-1, ' ', false, Json::error_handler_t::replace));
            out.endLine();
        } else {
            if (!first) {
                out.endLine();
            }
            out.append(render(item));
            out.flush();
        }
        first = false;
    }
    out.flush();
    return failed ? EXIT_SOME_FAILED : EXIT_ALL_DONE;
}

} // namespace

void addResolveCommand(CLI::App& app) {
    auto options = std::make_shared<ResolveOptions>();
    CLI::App* command = app.add_subcommand(
        "resolve", "Show what the library makes of CRS identifiers: codes, dimension, axis "
                   "order, kind, alias and every output form, or the error");
    addConfigOptions(*command, options->config);
    command->add_flag("--json", options->json, "One JSON object per identifier per line");
    command
        ->add_option("ID", options->identifiers,
                     "CRS identifiers: EPSG:4326, 4326, urn:ogc:def:crs:EPSG::4326, "
                     "urn:ogc:def:crs:EPSG:6.12:4326, urn:x-ogc:def:crs:EPSG::4326, "
                     "urn:ogc:def:crs,crs:EPSG::31467,crs:EPSG::5783, "
                     "http://www.opengis.net/gml/srs/epsg.xml#4326, "
                     "urn:EPSG:geographicCRS:4326, a configured alias")
        ->required();
    command->footer(std::string(JSON_FIELDS) +
                    "\n\nExit status: 0 all resolved, 1 some failed, 2 bad arguments or set-up.");
    command->callback([options]() { finishWith(run(*options)); });
}

} // namespace tool
