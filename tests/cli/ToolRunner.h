// Running the terravex program (and other programs) the way a user does:
// arguments, standard input, and the exit status with both outputs.
#pragma once

#include <string>
#include <vector>

namespace clitest {

struct RunResult {
    int status;      // exit status, or 128 + signal number when killed
    std::string out; // standard output
    std::string err; // standard error
};

// A directory of its own for one test, removed with everything in it.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // Writes content to the file name in the directory and returns its path.
    std::string write(const std::string& name, const std::string& content) const;
    const std::string& path() const { return dir; }

private:
    std::string dir;
};

// Runs program with args; input goes to its standard input. environment
// ("NAME=value" entries) is added to this process's environment.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& input = "",
                     const std::vector<std::string>& environment = {});
// Runs the built terravex program.
RunResult runTool(const std::vector<std::string>& args, const std::string& input = "",
                  const std::vector<std::string>& environment = {});

// A server's configuration: EPSG:4326; CRS:84; EPSG:25832 with 2 decimal
// places; GK3, an alias of EPSG:31467 easting first with 1 decimal place and
// duplicate suppression; EPSG:3857.
extern const char* const SERVER_CONFIG;

// The PROJ fixture directory.
std::string projDir();
// The lines of text, without their line feeds.
std::vector<std::string> lines(const std::string& text);

// Runs "terravex resolve --json" with SERVER_CONFIG and the PROJ fixture
// directory; options go before the identifiers.
RunResult runResolveJson(const std::vector<std::string>& identifiers,
                         const std::vector<std::string>& options = {});

// Each line of text parsed as a JSON document of type Json (an nlohmann
// json type).
template <class Json> std::vector<Json> parseJsonLines(const std::string& text) {
    std::vector<Json> items;
    for (const std::string& line : lines(text)) {
        items.push_back(Json::parse(line));
    }
    return items;
}

} // namespace clitest
