// Writes a PROJ directory for the library from the PROJ database of the
// machine: the init file "epsg" with one PROJ.4 definition per EPSG CRS, and
// "epsg-axisorder.csv" with the EPSG axis order of each of them.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

namespace tool {

// What a generation found and wrote.
struct ProjDirReport {
    std::string projVersion;          // of the linked PROJ, e.g. "9.1.1"
    std::string epsgVersion;          // of the EPSG data in PROJ's database (may be empty)
    std::size_t codes = 0;            // EPSG CRS codes listed by the database
    std::size_t definitions = 0;      // entries written to "epsg"
    std::size_t axisOrders = 0;       // rows written to "epsg-axisorder.csv"
    std::size_t withoutAxisOrder = 0; // written codes whose first axis is not N/S or E/W
    std::map<std::string, std::size_t> skipped; // codes not written, by reason
};

// A directory or file that cannot be written, or PROJ's database that cannot
// be read; what() is one line naming the path and the cause.
class ProjDirError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Called now and then with the number of codes done and their total.
using ProgressFunction = std::function<void(std::size_t done, std::size_t total)>;

// Creates directory (and its parents) when missing and writes both files,
// each under a temporary name first and renamed when complete, so a failed
// run leaves no partial file. jobs is the number of worker threads (at least
// 1). Throws ProjDirError.
ProjDirReport generateProjDirectory(const std::string& directory, unsigned int jobs,
                                    const ProgressFunction& progress = {});

// The one-line summary of a generation into directory.
std::string summaryLine(const ProjDirReport& report, const std::string& directory);

} // namespace tool
