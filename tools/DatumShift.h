// The datum shift of an operation from WGS 84 to a CRS, read off the
// operation's PROJ pipeline, and the classic init-file definition of the CRS
// that carries it: "+towgs84" for Helmert-like steps (any direction,
// convention or chain of them), "+nadgrids" for one installed horizontal
// grid, and a numeric "+pm" where the operation turns longitudes by another
// angle than the CRS's prime meridian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ProjHandles.h"

namespace tool {

struct DatumShift {
    enum class Kind : std::uint8_t {
        none,         // no datum step: the same datum, or a ballpark operation
        helmert,      // towgs84 holds the shift
        grid,         // grids holds the shift
        inexpressible // the steps have no init-file form; reason says why
    };
    Kind kind = Kind::none;
    // Helmert: to WGS 84 in the position-vector convention, as "+towgs84"
    // reads it: translations in metres, rotations in arc-seconds, scale in
    // parts per million; already rounded as written.
    double towgs84[7] = {};
    // Grid: the installed grid files (full paths), applied from the CRS to
    // WGS 84 as "+nadgrids" applies them.
    std::vector<std::string> grids;
    // True when the CRS needs "+pm=" with primeMeridian (degrees east of
    // Greenwich) instead of the prime meridian of its own PROJ string.
    bool numericPrimeMeridian = false;
    double primeMeridian = 0.0;
    // The ellipsoid parameters (e.g. "+ellps=intl") with which the operation
    // last converts to geocentric coordinates; empty when it does not. A
    // geocentric CRS is written with them: they decide the height at which
    // its points are reached.
    std::string geocentricEllipsoid;
    std::string reason;
};

// The datum shift that operation (from WGS 84, as PROJ's database chose it)
// applies on the way to crs (from the database of context). Throws
// std::bad_alloc only.
DatumShift readDatumShift(PJ_CONTEXT* context, const PJ* crs, const PJ* operation);

// The init-file definition of crs with shift: base is the CRS's own PROJ
// string without a shift. "+datum=" is replaced by the datum's ellipsoid
// where a shift is added; a grid is named by its file name, under which the
// PROJ directory must hold it. Empty when shift is inexpressible or the
// ellipsoid cannot be read. Throws std::bad_alloc only.
std::string definitionWithShift(PJ_CONTEXT* context, const PJ* crs, const std::string& base,
                                const DatumShift& shift);

// The linear part of an affine map y = a x + b on geocentric coordinates
// (metres), row by row.
using Matrix = double[3][3];

// The affine map y = a x + b that pipeline (a PROJ text of Helmert-like
// steps on geocentric coordinates, run forward) makes; false when PROJ
// cannot make or run it.
bool affineMapOf(PJ_CONTEXT* context, const std::string& pipeline, Matrix& a, double b[3]);

// The "+towgs84" (as DatumShift::towgs84, rounded as written) whose inverse,
// the way from WGS 84 as PROJ runs a definition's shift, is the map
// y = a x + b. False when a cannot be a Helmert's (no positive scale). The
// result fits only as well as helmertDeviation says.
bool helmertOf(const Matrix& a, const double b[3], double towgs84[7]);

// How far (metres) the inverse of the Helmert towgs84 strays from the map
// y = a x + b at points on the Earth's surface; infinity when PROJ cannot
// run it.
double helmertDeviation(PJ_CONTEXT* context, const double towgs84[7], const Matrix& a,
                        const double b[3]);

} // namespace tool
