// PROJ's own answer for an EPSG CRS, the yardstick of a generated PROJ
// directory: the operation that PROJ's database picks from WGS 84 to the CRS
// for the CRS's area of use (installed grids only, no network), and the
// centre of that area transformed with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ProjHandles.h"

namespace tool {

// The kind of coordinates a CRS has, for telling how far apart two of its
// points are.
struct CrsShape {
    enum class Kind : std::uint8_t { geographic, geocentric, other };
    Kind kind = Kind::other;
    bool latitudeFirst = false; // geographic: the first axis is the latitude
    double metresPerUnit = 1.0; // geocentric and other: metres per unit of the first axis
};

// The distance in metres between two points of a CRS of the given shape,
// each in the CRS's axis order (EPSG's), degrees for a geographic CRS and the
// CRS's unit otherwise: horizontal for geographic and other CRSs, in space
// for geocentric ones.
double distanceInMetres(const CrsShape& shape, const double a[3], const double b[3]);

struct ProjChoice {
    // False when the CRS has no area of use, PROJ finds no operation, or the
    // operation fails at the centre; failure then says which.
    bool found = false;
    std::string failure;
    double longitude = 0.0; // the centre of the area of use, degrees
    double latitude = 0.0;
    // The centre transformed, in the CRS's axis order: degrees for angles
    // (also where the CRS counts in grads), the CRS's own unit otherwise.
    double point[3] = {};
    CrsShape shape;
    Object operation; // the operation PROJ used at the centre
};

// PROJ's choice for crs, as proj_create_crs_to_crs gives it for EPSG:4326 and
// the CRS over the CRS's area of use, at the area's centre (height 0, no
// epoch). wgs84 is EPSG:4326 and crs an EPSG CRS, both from the database of
// context. Throws std::bad_alloc only.
ProjChoice projChoice(PJ_CONTEXT* context, const PJ* wgs84, const PJ* crs);

// The grids (by PROJ's names) that PROJ's preferred operation from WGS 84 to
// crs over the CRS's area of use needs and that are not installed: the
// first operation PROJ's database lists when grid availability is ignored.
// Empty when it needs none or all are installed. Throws std::bad_alloc only.
std::vector<std::string> missingPreferredGrids(PJ_CONTEXT* context, const PJ* wgs84, const PJ* crs);

} // namespace tool
