// What "terravex projdir" finds for each EPSG code, shared by its steps:
// reading PROJ's database (ProjDirDescribe.cpp), writing the directory
// (ProjDirGenerator.cpp) and checking it through the library
// (ProjDirCheck.cpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "ProjChoice.h"
#include "ProjDirGenerator.h"
#include "ProjHandles.h"

namespace tool {

enum class AxisOrder : std::uint8_t { none, eastNorth, northEast };

// Why a code is not written; skipReasons holds the texts, in this order.
enum class Skip : std::uint8_t { none, unreadable, noProjString, notExpressible, badCode };

inline const char* const skipReasons[] = {
    nullptr,
    "not readable from the database",
    "without PROJ string",
    "not expressible in the init file",
    "code not a 32-bit number",
};

// How a definition carries PROJ's choice of operation from WGS 84: as a
// Helmert, a grid, the null Helmert "+towgs84=0,0,0" (a transformation
// without change, which PROJ must see to keep the other CRS's shift in a
// pair) or no shift (the datum already is WGS 84's, or PROJ has only a
// ballpark); or not at all, because the choice has no init-file form or
// PROJ's database gives none.
enum class Written : std::uint8_t {
    helmert,
    grid,
    nullShift,
    withoutShift,
    inexpressible,
    unchosen
};

// One EPSG code and what was found for it.
struct Entry {
    unsigned int code = 0;
    std::string codeText;
    std::string name;
    std::string definition; // empty when the code is skipped
    Skip skip = Skip::none;
    AxisOrder axisOrder = AxisOrder::none;
    Written written = Written::unchosen;
    std::string reason;                    // inexpressible or unchosen: why
    std::vector<std::string> grids;        // grid: the installed files
    std::vector<std::string> missingGrids; // preferred by PROJ, not installed
    bool ballpark = false;                 // withoutShift: PROJ's choice is a ballpark
    bool centreDiffers = false;            // PROJ uses another operation at the centre
    // PROJ's choice at the centre of the area of use, where there is one,
    // and at the points of the grid over the area where PROJ transforms.
    bool measured = false;
    double longitude = 0.0;
    double latitude = 0.0;
    double point[3] = {};
    std::vector<ProjChoice::GridPoint> grid;
    CrsShape shape;
};

// The EPSG CRS codes of the database of context as entries in numeric
// order; a code that is no 32-bit number is marked skipped. Throws
// ProjDirError when the database lists none.
std::vector<Entry> listCodes(PJ_CONTEXT* context);

// Fills entry (code and code text set) from PROJ's database: the CRS's own
// PROJ string with the datum shift of the operation PROJ uses from WGS 84
// (wgs84) at the most points of its area of use, the null one included,
// and PROJ's per-point results at the area's centre and grid for the
// check; or why it is skipped.
void describe(PJ_CONTEXT* context, const PJ* wgs84, Entry& entry);

// The check of a written directory: every measured entry through the
// library with the directory, against PROJ's own choice at the centre and at
// the grid points, in jobs worker processes. Throws ProjDirError when the library cannot set the
// directory up, WorkerError when a worker fails.
ProjDirCheck checkDirectory(const std::string& directory, const std::vector<Entry>& entries,
                            unsigned int jobs, const ProgressFunction& progress);

// Calls progress at most ten times a second, and always for the last code.
class Throttle {
public:
    Throttle(const ProgressFunction& progress, const char* stage)
        : progress(progress), stage(stage) {}
    void report(std::size_t done, std::size_t total) {
        const auto now = std::chrono::steady_clock::now();
        if (progress && total != 0 &&
            (done == total || now - reported > std::chrono::milliseconds(100))) {
            progress(stage, done, total);
            reported = now;
        }
    }

private:
    const ProgressFunction& progress;
    const char* stage;
    std::chrono::steady_clock::time_point reported{};
};

} // namespace tool
