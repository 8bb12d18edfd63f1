/*
 * Turns command-line settings into an initialised configuration, and failures into short messages.
 * addConfigOptions() ties the parser to a ConfigOptions, which openConfig() reads later; an
 * exception raised in there leaves as a UsageError, its text passed through printable() unless it
 * already was one. Two lookups then pick the configured record for a CRS and the decimal places
 * that follow from it. Output can be collected in an OutputBuffer, which holds bytes until a line
 * end, a lack of room or an explicit flush sends them out.
 */
#include "CommandSupport.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include <boost/property_tree/xml_parser.hpp>

namespace tool {

// The parser keeps references to the fields and fills them while parsing, so options must outlive
// that. transformationSource gets no option here.
void addConfigOptions(CLI::App& command, ConfigOptions& options) {
    command
        .add_option("--config", options.configFile,
                    "Configuration document (CrsConfiguration or SRSList) naming the CRSs "
                    "offered, with aliases, axis orders and output settings")
        ->type_name("FILE");
    command
        .add_option("--proj-dir", options.projDir,
                    "PROJ directory holding \"epsg\" and \"epsg-axisorder.csv\" (default: "
                    "$ORBELIN_PROJ4_CONF_DIR, else /opt/orbelin/share/proj4)")
        ->type_name("DIR");
    command.add_flag("--only-configured", options.onlyConfigured,
                     "Accept only CRSs the configuration offers");
    command.add_flag("--accept-ogc-http-uri", options.acceptOgcHttpUri,
                     "Answer the OGC HTTP URIs of configured CRSs "
                     "(http://www.opengis.net/def/crs/EPSG/0/4326, ...), as the property "
                     "AcceptOgcHttpUri does");
    command.add_flag("--accept-client-variants", options.acceptClientVariants,
                     "Also read the lenient forms many clients send (urn:ogc:def:crs:EPSG:4326, "
                     "epsg:4326, URN:OGC:DEF:CRS:EPSG::4326, OGC:CRS84, EPSG:25832+5783), as the "
                     "property AcceptClientVariants does");
}

namespace {

std::string readWholeFile(const std::string& path) {
    std::error_code ignored;
    // Opening a directory as a stream can succeed on Linux and fail only on reading, so it is
    // ruled out first with a clear message.
    if (std::filesystem::is_directory(path, ignored)) {
        throw UsageError("cannot read configuration file " + path + ": it is a directory");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw UsageError("cannot read configuration file " + path + ": " + std::strerror(errno));
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        throw UsageError("cannot read configuration file " + path);
    }
    return text.str();
}

} // namespace

std::unique_ptr<Terravex::CrsConfig> openConfig(const ConfigOptions& options) {
    std::unique_ptr<Terravex::CrsConfig> config;
    // Names the step in progress for the error messages below.
    std::string stage = "configuration";
    try {
        config.reset(Terravex::CrsConfig::createDefaultConfigOrFromEnvVar());
        if (!config) {
            throw UsageError("configuration: the library created no configuration");
        }
        if (!options.configFile.empty()) {
            std::istringstream document(readWholeFile(options.configFile));
            // Set only after the file was read: readWholeFile() reports its own errors with the
            // path, while errors from here on concern the content.
            stage = "configuration file " + options.configFile;
            config->configure(document);
        }
        if (!options.projDir.empty()) {
            config->setConfigProperty("Proj4ConfigDir", options.projDir);
        }
        // An unset flag leaves the property alone instead of writing "false", so a value from the
        // document stands.
        if (options.acceptOgcHttpUri) {
            config->setConfigProperty("AcceptOgcHttpUri", "true");
        }
        if (options.acceptClientVariants) {
            config->setConfigProperty("AcceptClientVariants", "true");
        }
        if (!options.transformationSource.empty()) {
            config->setConfigProperty("TransformationSource", options.transformationSource);
        }
        stage = "configuration";
        // Comes last, after the document and every property have been handed over.
        config->init();
    } catch (const UsageError&) {
        // Passed on unchanged; the last handler would put the stage in front again, as in
        // "configuration: configuration: ...".
        throw;
    } catch (const boost::property_tree::xml_parser_error& e) {
        throw UsageError(stage + ": " + printable(e.what(), 1000, false));
    } catch (...) {
        throw UsageError(stage + ": " + oneLine(describeCurrentException()));
    }
    return config;
}

ErrorReport describeCurrentException() {
    try {
        // Rethrows the current exception to sort it by type; with none being handled this would
        // end the program. The handlers with a service code come first, and bad_alloc precedes its
        // base class std::exception.
        throw;
    } catch (const Terravex::TransformationException& e) {
        return {e.getServiceExceptionCode(), e.what()};
    } catch (const ObHelpers::Exception& e) {
        return {e.getServiceExceptionCode(), e.what()};
    } catch (const std::bad_alloc&) {
        return {"", "out of memory"};
    } catch (const std::exception& e) {
        return {"", e.what()};
    } catch (...) {
        return {"", "unknown error"};
    }
}

std::string printable(std::string_view text, std::size_t limit, bool asciiOnly) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    const std::size_t n = std::min(text.size(), limit);
    out.reserve(n + 8);
    for (std::size_t i = 0; i < n; ++i) {
        // Without the unsigned type, bytes from 0x80 on could be negative, pass for control
        // characters and index outside hex.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f || (asciiOnly && c >= 0x80)) {
            // A tab, 0x09, becomes "\x09": the high half gives 0 and the low half 9. The limit
            // counts input bytes, so the result can be up to four times as long, plus the dots.
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (text.size() > limit) {
        out += "...";
    }
    return out;
}

std::string oneLine(const ErrorReport& report, std::size_t limit) {
    std::string message = printable(report.message, limit, false);
    return report.code.empty() ? message : report.code + ": " + message;
}

const Terravex::CrsConfigData* findConfiguredRecord(const Terravex::CrsConfig& config,
                                                    const std::string& name,
                                                    const Terravex::AbstractCrs& crs) {
    // The returned record points into this list, so it is usable only as long as the configuration
    // keeps the list.
    const std::list<Terravex::CrsConfigData>* records = config.getConfiguredCrs();
    if (records == nullptr) {
        return nullptr;
    }
    for (const Terravex::CrsConfigData& record : *records) {
        if (record.isMapped() && record.getAlias() == name) {
            return &record;
        }
    }
    // Both codes must agree, so a compound CRS does not match a record that shares only its
    // primary code. A record without a cached object does not match.
    auto sameCodes = [&](const Terravex::CrsConfigData& record) {
        const Terravex::AbstractCrs* own =
            config.getFromNameCache(record.getAliasOrIdentifier(), false);
        return own != nullptr && own->getPrimaryCode() == crs.getPrimaryCode() &&
               own->getSecCompoundCode() == crs.getSecCompoundCode();
    };
    for (const Terravex::CrsConfigData& record : *records) {
        if (!record.isMapped() && sameCodes(record)) {
            return &record;
        }
    }
    for (const Terravex::CrsConfigData& record : *records) {
        if (record.isMapped() && sameCodes(record)) {
            return &record;
        }
    }
    return nullptr;
}

int defaultDecimalPlaces(const Terravex::CrsConfigData* record, const Terravex::AbstractCrs& crs) {
    // Tests whether a number was configured, not its value, so zero places is respected.
    if (record != nullptr && record->getNumberOfDecimalPlaces()) {
        return *record->getNumberOfDecimalPlaces();
    }
    return crs.isGeographic() ? Terravex::CrsConfigData::DEFAULT_NUMBER_OF_PLACES_DEGREE
                              : Terravex::CrsConfigData::DEFAULT_NUMBER_OF_PLACES_METER;
}

OutputBuffer::OutputBuffer(int fd)
    : fd(fd), terminal(::isatty(fd) == 1), data(new char[CAPACITY]), size(CAPACITY) {}

OutputBuffer::~OutputBuffer() {
    // An exception leaving a destructor would end the program.
    try {
        flush();
    } catch (...) {
    }
}

// The position is valid until the next call that may flush or grow the buffer. With 1048000 of
// 1048576 bytes used, a request for 1000 flushes first and returns the start.
char* OutputBuffer::reserve(std::size_t n) {
    if (used + n > size) {
        flush();
        if (n > size) {
            // The flush has emptied the old block, so nothing needs copying.
            data.reset(new char[n]);
            size = n;
        }
    }
    return data.get() + used;
}

void OutputBuffer::append(std::string_view text) {
    char* at = reserve(text.size());
    std::memcpy(at, text.data(), text.size());
    used += text.size();
}

void OutputBuffer::endLine() {
    char* at = reserve(1);
    *at = '\n';
    ++used;
    // The last eighth is kept as room for the next line: the full-size buffer is written out from
    // 917504 bytes on, so that chunks tend to end at a line end.
    if (terminal || used >= size - size / 8) {
        flush();
    }
}

void OutputBuffer::flush() {
    std::size_t done = 0;
    while (done < used) {
        // write() may take only part of the data, so the loop goes on from what was accepted; an
        // interrupted call is repeated.
        const ssize_t n = ::write(fd, data.get() + done, used - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            // Drops the unwritten bytes, so that the destructor does not try them again after the
            // error was reported.
            used = 0;
            throw std::runtime_error(std::string("cannot write output: ") + std::strerror(error));
        }
        done += static_cast<std::size_t>(n);
    }
    used = 0;
}

} // namespace tool
