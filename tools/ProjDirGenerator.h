// Writes a PROJ directory for the library from the PROJ database of the
// machine: the init file "epsg" with one PROJ.4 definition per EPSG CRS, each
// carrying the datum shift that PROJ's database itself chooses from WGS 84
// for the CRS's area of use, "epsg-axisorder.csv" with the EPSG axis order of
// each of them, and the installed grid files those shifts need. Then checks
// the written directory through the library against PROJ's own choices.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace tool {

// How the written directory agrees with PROJ: for every code that PROJ's
// database gives an operation from WGS 84 for, points of the CRS's area of
// use transformed by the library with the written definition, against the
// same points transformed by PROJ's own choice (per point, as PROJ makes it):
// at the area's centre, and at the grid of points over it, where a code
// counts by its worst point. Where PROJ has a transformation at some grid
// point, the points where it only ballparks (the sea around a datum's land,
// in a box of an area) are left out, the centre too.
struct ProjDirCheck {
    // A code that is off, and by how much.
    struct Off {
        unsigned int code = 0;
        std::string name;
        double metres = 0.0; // infinity where the library fails
        std::string failure; // the library's error, where it fails
    };
    struct Figures {
        std::size_t measured = 0;            // codes compared
        std::size_t withinCentimetre = 0;    // of those, within 0.01 m
        std::size_t withinMetre = 0;         // 0.01 m to 1 m
        std::size_t withinHundredMetres = 0; // 1 m to 100 m
        std::vector<Off> offByAMetre;        // off by 1 m or more, or failing; the worst first
        Off worst;                           // the largest difference (code 0: none)
    };
    Figures centre;
    Figures grid;
};

// What a generation found and wrote.
struct ProjDirReport {
    std::string projVersion;          // of the linked PROJ, e.g. "9.1.1"
    std::string epsgVersion;          // of the EPSG data in PROJ's database (may be empty)
    std::string database;             // the path of PROJ's database
    std::size_t codes = 0;            // EPSG CRS codes listed by the database
    std::size_t definitions = 0;      // entries written to "epsg"
    std::size_t axisOrders = 0;       // rows written to "epsg-axisorder.csv"
    std::size_t withoutAxisOrder = 0; // written codes whose first axis is not N/S or E/W
    std::map<std::string, std::size_t> skipped; // codes not written, by reason
    std::vector<std::string> replaced;          // files of the directory written over

    // How the written definitions carry PROJ's choice of operation from
    // WGS 84.
    std::size_t helmert = 0;                  // "+towgs84"
    std::map<std::string, std::size_t> grids; // "+nadgrids": codes per grid file written
    std::size_t nullShift = 0;                // "+towgs84=0,0,0": a null transformation
    std::size_t withoutShift = 0;             // no datum shift written
    std::size_t ballpark = 0;                 // of those, PROJ has only a ballpark
    // Codes whose operation is the one PROJ uses at the most points of the
    // area of use and not the one it uses at the centre.
    std::size_t otherThanCentre = 0;
    // PROJ's choice has no init-file form: codes per reason; these are
    // written as PROJ writes the CRS bound to WGS 84 (if it can).
    std::map<std::string, std::size_t> inexpressible;
    // PROJ's database gives no choice (vertical CRSs, no area of use, no
    // operation): codes per reason, written as above.
    std::map<std::string, std::size_t> unchosen;
    // Codes whose definition has a Helmert shift or none because the grid
    // PROJ prefers is not installed, and those grids with their number of
    // codes.
    std::size_t helmertForMissingGrid = 0;
    std::size_t noShiftForMissingGrid = 0;
    std::map<std::string, std::size_t> missingGrids;

    ProjDirCheck check;
};

// A directory or file that cannot be written, PROJ's database that cannot
// be read, or a written directory the library cannot set up; what() is one
// line naming the path or the stage and the cause.
class ProjDirError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Called now and then with the stage ("reading", "checking"), the
// number of codes done and their total.
using ProgressFunction =
    std::function<void(const char* stage, std::size_t done, std::size_t total)>;

// Creates directory (and its parents) when missing and writes the files,
// each under a temporary name first; the grid files and the two files
// replace their earlier versions together, once all are complete, the grids
// first, so that no definition names a grid the directory lacks. A failed
// run leaves the directory as it found it (a directory it created is
// removed again), an interrupted one leaves none of its files. Temporary
// files that earlier runs left behind are removed. jobs is the number of worker processes (at
// least 1). Throws ProjDirError.
ProjDirReport generateProjDirectory(const std::string& directory, unsigned int jobs,
                                    const ProgressFunction& progress = {});

// The summary of a generation into directory, one line per item: what was
// written, the datum shifts, the grids missing, the self-check.
std::vector<std::string> summaryLines(const ProjDirReport& report, const std::string& directory);

} // namespace tool
