// PROJ's own answer for an EPSG CRS, the yardstick of a generated PROJ
// directory: the operation that PROJ's database picks from WGS 84 to the CRS
// for the CRS's area of use (installed grids only, no network), chosen by
// where PROJ uses it over the area, and points of that area transformed
// with PROJ's own per-point choice.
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

// The operations a CRS's choice is made among are those PROJ uses at the
// centres of the cells of a choiceGridSize x choiceGridSize grid over the
// CRS's area of use; with an odd size the middle cell's centre is the area's.
constexpr int choiceGridSize = 5;

struct ProjChoice {
    // One point of the grid that PROJ transformed.
    struct GridPoint {
        double longitude = 0.0; // degrees
        double latitude = 0.0;
        double point[3] = {};  // transformed, as point below
        bool ballpark = false; // PROJ used a ballpark there
    };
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
    // The operation PROJ uses at the most points of the grid, the centre's
    // among those used equally often (else the first in the grid's order);
    // a ballpark only where PROJ uses nothing else at any of them. Null when
    // PROJ transforms none of the points; set also where it fails at the
    // centre.
    Object operation;
    bool ballpark = false;       // operation is (or holds) a ballpark transformation
    bool centreDiffers = false;  // PROJ uses another operation at the centre
    std::vector<GridPoint> grid; // the grid points PROJ transformed, west to east, south to north
};

// The kind of coordinates of crs, and the factor that turns its first
// axis's unit into degrees (angles) or 1 (lengths); false when it has no
// coordinate system PROJ describes.
bool crsShapeOf(PJ_CONTEXT* context, const PJ* crs, CrsShape& shape, double& toDegrees);

// PROJ's choice for crs, as proj_create_crs_to_crs gives it for EPSG:4326 and
// the CRS over the CRS's area of use, at the grid points (height 0, no
// epoch). wgs84 is EPSG:4326 and crs an EPSG CRS, both from the database of
// context. Throws std::bad_alloc only.
ProjChoice projChoice(PJ_CONTEXT* context, const PJ* wgs84, const PJ* crs);

// The grids (by PROJ's names) that PROJ's preferred operation from WGS 84 to
// crs over the CRS's area of use needs and that are not installed: the
// first operation PROJ's database lists when grid availability is ignored.
// Empty when it needs none or all are installed. Throws std::bad_alloc only.
std::vector<std::string> missingPreferredGrids(PJ_CONTEXT* context, const PJ* wgs84, const PJ* crs);

} // namespace tool
