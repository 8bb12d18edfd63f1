#include "ResolveCommand.h"

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "CommandSupport.h"
#include "ResolveDescription.h"

namespace tool {

namespace {

struct ResolveOptions {
    ConfigOptions config;
    bool json = false;
    std::vector<std::string> identifiers;
    std::vector<std::string> unused; // "ID" takes no value itself
};

// The description of what name resolves to, or the failure.
Json describe(const Terravex::CrsConfig& config, const std::string& name, bool onlyConfigured) {
    try {
        Terravex::Crs crs = config.getCreator().createFromName(name, true, onlyConfigured);
        // Throwing for an empty CRS sends it down the same path as the library's own exceptions
        // and keeps it from describeCrs, which dereferences it.
        if (!crs) {
            throw std::runtime_error("no CRS for " + name);
        }
        return describeCrs(config, name, crs);
    } catch (...) {
        const ErrorReport report = describeCurrentException();
        Json out;
        out["input"] = name;
        out["ok"] = false;
        // An empty code becomes null here; renderDescription turns it back into an empty string.
        out["error"] = {{"code", report.code.empty() ? Json() : Json(report.code)},
                        {"message", report.message}};
        return out;
    }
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
            // Indent -1 keeps the object on one line, and the replace handler substitutes invalid
            // UTF-8, which dump would otherwise answer with an exception.
            out.append(item.dump(-1, ' ', false, Json::error_handler_t::replace));
            out.endLine();
        } else {
            if (!first) {
                out.endLine();
            }
            out.append(renderDescription(item));
            // Each text block is flushed as soon as it is complete, while JSON lines may wait for
            // the flush after the loop.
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
    // The identifiers are read from the arguments CLI11 leaves over, in
    // order, for two reasons: CLI11 reads an argument "[EPSG:4326]" (a safe
    // CURIE) given to a positional option that takes several as a bracketed
    // list of values, and it ends the options at "--" only while some
    // positional option still waits for a value. So "ID" only names them in
    // the help: its check refuses every value, and it always waits.
    command
        ->add_option("ID", options->unused,
                     "CRS identifiers: EPSG:4326, 4326, urn:ogc:def:crs:EPSG::4326, "
                     "urn:ogc:def:crs:EPSG:6.12:4326, urn:x-ogc:def:crs:EPSG::4326, "
                     "urn:ogc:def:crs,crs:EPSG::31467,crs:EPSG::5783, "
                     "http://www.opengis.net/gml/srs/epsg.xml#4326, "
                     "urn:EPSG:geographicCRS:4326, a configured alias; with "
                     "--accept-ogc-http-uri also http://www.opengis.net/def/crs/EPSG/0/4326, "
                     "http://www.opengis.net/def/crs/OGC/1.3/CRS84, [EPSG:4326], [OGC:CRS84]; "
                     "after \"--\" also those starting with \"-\"")
        ->check(CLI::Validator([](const std::string&) { return std::string("left over"); }, ""))
        ->allow_extra_args(false);
    command->validate_positionals();
    command->allow_extras();
    command->footer(std::string(RESOLVE_JSON_FIELDS) +
                    "\n\nExit status: 0 all resolved, 1 some failed, 2 bad arguments or set-up.");
    command->callback([options, command]() {
        bool optionsEnded = false;
        for (const std::string& extra : command->remaining()) {
            if (!optionsEnded && extra == "--") {
                optionsEnded = true;
                continue;
            }
            // Before "--", what CLI11 reads as an option ("-x", "--x") is
            // one it does not know; "-" and "-4326" are identifiers.
            if (!optionsEnded && extra.size() > 1 && extra[0] == '-' &&
                !std::isdigit(static_cast<unsigned char>(extra[1]))) {
                throw UsageError("resolve: unknown option " + printable(extra, 200, false));
            }
            options->identifiers.push_back(extra);
        }
        if (options->identifiers.empty()) {
            throw UsageError("resolve: ID is required");
        }
        finishWith(run(*options));
    });
}

} // namespace tool
