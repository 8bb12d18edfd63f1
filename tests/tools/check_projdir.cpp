// Checks a PROJ directory written by "terravex projdir": the library accepts
// it (directory and file checks, axis-order file), the axis orders agree with
// EPSG for well-known codes, PROJ reads back from its "epsg" file the
// definitions written there, and the directory holds exactly the grid files
// those definitions name.
//   check_projdir DIR
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <proj.h>

#include <terravex/config/CrsConfig.h>
#include <terravex/crs/CrsCreator.h>
#include <terravex/projenv/AxisOrder.h>

#include "process/ProcessState.h"

namespace {

int failures = 0;

void fail(const std::string& text) {
    std::fprintf(stderr, "check_projdir: %s\n", text.c_str());
    ++failures;
}

void silence(void*, int, const char*) {}

PJ_CONTEXT* makeContext(const std::string* searchPath) {
    PJ_CONTEXT* context = proj_context_create();
    proj_log_func(context, nullptr, silence);
    if (searchPath != nullptr) {
        const char* paths[] = {searchPath->c_str()};
        proj_context_set_search_paths(context, 1, paths);
        proj_context_use_proj4_init_rules(context, 1);
    }
    return context;
}

std::string projString(PJ_CONTEXT* context, const PJ* crs) {
    const char* text = crs ? proj_as_proj_string(context, crs, PJ_PROJ_4, nullptr) : nullptr;
    return text ? text : "";
}

// The definition PROJ builds from "+init=epsg:<code>" with the directory as
// its only search path.
std::string fromInitFile(PJ_CONTEXT* context, unsigned int code) {
    PJ* crs = proj_create(context, ("+init=epsg:" + std::to_string(code)).c_str());
    const std::string text = projString(context, crs);
    proj_destroy(crs);
    return text;
}

// The definitions of the "epsg" file by code, and the grid files their
// "+nadgrids=" name.
std::map<unsigned int, std::string> readEpsgFile(const std::string& path,
                                                 std::set<std::string>& grids) {
    std::map<unsigned int, std::string> definitions;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 2 || line[0] != '<' || line[1] < '0' || line[1] > '9') {
            continue;
        }
        const std::size_t close = line.find("> ");
        const std::size_t end = line.rfind(" <>");
        if (close == std::string::npos || end == std::string::npos || end < close) {
            continue;
        }
        const std::string definition = line.substr(close + 2, end - close - 2);
        definitions[static_cast<unsigned int>(std::stoul(line.substr(1)))] = definition;
        const std::size_t at = definition.find("+nadgrids=");
        if (at != std::string::npos) {
            std::istringstream list(definition.substr(at + 10, definition.find(' ', at) - at - 10));
            std::string grid;
            while (std::getline(list, grid, ',')) {
                if (!grid.empty() && grid[0] != '@') { // "@": optional, such as PROJ's "@null"
                    grids.insert(grid);
                }
            }
        }
    }
    return definitions;
}

// The definition PROJ builds from text in context, or "" when it cannot.
std::string reparsed(PJ_CONTEXT* context, const std::string& text) {
    PJ* crs = proj_create(context, text.c_str());
    const std::string definition = projString(context, crs);
    proj_destroy(crs);
    return definition;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: check_projdir DIR\n");
        return 2;
    }
    const std::string directory = argv[1];

    // The library's own set-up of the directory.
    try {
        setenv("ORBELIN_PROJ4_CONF_DIR", directory.c_str(), 1);
        Terravex::CrsConfig config;
        config.setConfigProperty("Proj4ConfigDir", directory);
        Terravex::Proj4CrsCreator creator(config);
        creator.init();
    } catch (const std::exception& e) {
        fail(std::string("the library rejects the directory: ") + e.what());
        return 1;
    }
    if (!Terravex::process::proj4DirectoryReady) {
        fail("the library did not finish setting up the directory");
    }

    // Every row of the axis-order file is a code of its own.
    std::size_t rows = 0;
    {
        std::ifstream in(directory + "/epsg-axisorder.csv");
        std::string line;
        while (std::getline(in, line)) {
            ++rows;
        }
    }
    if (rows == 0 || Terravex::process::axisOrders().size() != rows) {
        fail("axis-order table holds " + std::to_string(Terravex::process::axisOrders().size()) +
             " codes for " + std::to_string(rows) + " rows");
    }

    static const struct {
        unsigned int code;
        bool eastNorth;
    } axisOrders[] = {
        {4326, false}, {4258, false},  {3857, true},  {25832, true}, {31467, false},
        {2056, true},  {27700, true},  {28992, true}, {3035, false}, {4979, false},
        {3031, true},  {32661, false}, {5041, true},  {3413, true},
    };
    for (const auto& expected : axisOrders) {
        const std::optional<bool> found = Terravex::findEpsgAxisOrder(expected.code);
        if (found != expected.eastNorth) {
            fail("axis order of EPSG:" + std::to_string(expected.code) + " is " +
                 (found ? (*found ? "en" : "ne") : "missing") + ", EPSG says " +
                 (expected.eastNorth ? "en" : "ne"));
        }
    }
    for (unsigned int code : {4978u, 5703u}) {
        if (Terravex::findEpsgAxisOrder(code)) {
            fail("EPSG:" + std::to_string(code) + " has no north or east first axis but is listed");
        }
    }

    // PROJ reads the definitions back from the file as they are written
    // there, datum shifts included.
    std::set<std::string> grids;
    const std::map<unsigned int, std::string> written = readEpsgFile(directory + "/epsg", grids);
    PJ_CONTEXT* fileContext = makeContext(&directory);
    const std::vector<unsigned int> codes = {4326, 4258, 3857, 25832, 31467, 2056, 27700, 28992,
                                             3035, 4979, 4978, 3031,  32661, 2065, 5555,  5703};
    for (unsigned int code : codes) {
        const auto line = written.find(code);
        // As written, or as PROJ writes it again after reading that text (the
        // last digit of a number can differ).
        const std::string read = fromInitFile(fileContext, code);
        if (line == written.end() || read.empty() ||
            (read != line->second && read != reparsed(fileContext, line->second))) {
            fail("EPSG:" + std::to_string(code) + " reads back as \"" + read +
                 "\", the file holds \"" +
                 (line != written.end() ? line->second : std::string("nothing")) + "\"");
        }
    }
    // The shifts PROJ's database chooses: OSGB36's Helmert, and for DHDN
    // the BETA2007 grid where it is installed, else a Helmert.
    if (fromInitFile(fileContext, 27700).find("+towgs84=446.448,-125.157,542.06") ==
        std::string::npos) {
        fail("EPSG:27700 lacks the datum shift PROJ chooses");
    }
    const std::string dhdn = fromInitFile(fileContext, 31467);
    if (dhdn.find("+towgs84=") == std::string::npos &&
        dhdn.find("+nadgrids=") == std::string::npos) {
        fail("EPSG:31467 lost its datum shift to WGS 84");
    }
    // Exactly the grids the definitions name, as regular files.
    std::set<std::string> present;
    for (const auto& file : std::filesystem::directory_iterator(directory)) {
        const std::string name = file.path().filename().string();
        if (name != "epsg" && name != "epsg-axisorder.csv") {
            present.insert(name);
            if (!file.is_regular_file()) {
                fail(name + " in the directory is not a regular file");
            }
        }
    }
    if (present != grids) {
        std::string named, held;
        for (const std::string& grid : grids) {
            named += " " + grid;
        }
        for (const std::string& grid : present) {
            held += " " + grid;
        }
        fail("the definitions name the grids" + named + ", the directory holds" + held);
    }
    if (!fromInitFile(fileContext, 4294967295u).empty()) {
        fail("a code missing from the file was found elsewhere");
    }
    proj_context_destroy(fileContext);

    if (failures == 0) {
        std::printf("check_projdir: %zu codes read back, %zu axis orders\n", codes.size(), rows);
    }
    return failures == 0 ? 0 : 1;
}
