// Pieces shared by the subcommands of the terravex program: the
// configuration options, the set-up of a configuration, the exit statuses,
// error descriptions and a buffered writer for standard output.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

#include <terravex/terravex.h>

namespace tool {

// Exit statuses of every subcommand.
constexpr int EXIT_ALL_DONE = 0;    // everything asked for was done
constexpr int EXIT_SOME_FAILED = 1; // the command ran, some items (lines, identifiers) failed
constexpr int EXIT_BAD_USAGE = 2;   // the command could not start: arguments or set-up

// The command cannot run as invoked (bad argument, unreadable configuration,
// unusable PROJ directory, a CRS that does not resolve). main prints the
// message with a usage hint and exits with EXIT_BAD_USAGE.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The command ran and some items failed; main exits with EXIT_SOME_FAILED
// without further output (the failures have been reported).
inline void finishWith(int status) {
    if (status != EXIT_ALL_DONE) {
        throw CLI::RuntimeError(status);
    }
}

// Options that decide how identifiers are resolved.
struct ConfigOptions {
    std::string configFile;
    std::string projDir;
    bool onlyConfigured = false;
    bool acceptOgcHttpUri = false;
    bool acceptClientVariants = false;
    // "TransformationSource" when not empty (terravex transform's
    // --transformation-source).
    std::string transformationSource;
};

// Adds --config, --proj-dir, --only-configured, --accept-ogc-http-uri and
// --accept-client-variants to command.
void addConfigOptions(CLI::App& command, ConfigOptions& options);

// A configuration as a server would have it: created for the default
// subsystem, fed the --config document, given --proj-dir as "Proj4ConfigDir"
// (else the library's own precedence applies), --accept-ogc-http-uri as
// "AcceptOgcHttpUri" and --accept-client-variants as "AcceptClientVariants",
// and initialised. Throws UsageError naming the problem.
std::unique_ptr<Terravex::CrsConfig> openConfig(const ConfigOptions& options);

// What an exception says: its service-exception code (empty for exceptions
// outside the library's families) and its message.
struct ErrorReport {
    std::string code;
    std::string message;
};

// The report for the exception being handled; call only inside a catch block.
ErrorReport describeCurrentException();

// "code: message", or the message alone when there is no code, on one line
// and at most limit bytes long.
std::string oneLine(const ErrorReport& report, std::size_t limit = 1000);

// text with control bytes written as \xNN (also bytes from 0x80 on when
// asciiOnly), cut after limit bytes of input with "..." appended.
std::string printable(std::string_view text, std::size_t limit, bool asciiOnly);

// The configured record whose output settings (decimal places, duplicate
// suppression) apply to crs, which was resolved from name; null when no
// record applies:
//  1. the first record whose alias is exactly name;
//  2. else the first record without alias whose CRS has the primary and
//     secondary code of crs;
//  3. else the first record with alias whose CRS has those codes.
// A record's CRS is the configuration's cached object for the record's alias
// or identifier.
const Terravex::CrsConfigData* findConfiguredRecord(const Terravex::CrsConfig& config,
                                                    const std::string& name,
                                                    const Terravex::AbstractCrs& crs);

// The decimal places for coordinates in crs: the record's, else the
// library's default for degrees or metres.
int defaultDecimalPlaces(const Terravex::CrsConfigData* record, const Terravex::AbstractCrs& crs);

// Collects output in a large buffer and writes it to a file descriptor in
// chunks; after every line when the descriptor is a terminal. Throws
// std::runtime_error when writing fails.
class OutputBuffer {
public:
    explicit OutputBuffer(int fd);
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;
    // Writes what is left; errors are ignored here, call flush() to see them.
    ~OutputBuffer();

    // Room for at least n bytes at the returned position; commit() what was used.
    char* reserve(std::size_t n);
    void commit(char* end) { used = static_cast<std::size_t>(end - data.get()); }
    void append(std::string_view text);
    // Ends a line: writes the buffer out when it is full or the output is a terminal.
    void endLine();
    void flush();

private:
    static constexpr std::size_t CAPACITY = std::size_t(1) << 20;
    int fd;
    bool terminal;
    std::unique_ptr<char[]> data;
    std::size_t size;
    std::size_t used = 0;
};

} // namespace tool
