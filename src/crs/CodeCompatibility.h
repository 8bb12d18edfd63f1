// When two primary EPSG codes name the same coordinates: equal codes, and
// WGS 84 in 2D (4326) with WGS 84 in 3D (4979). Points between such CRSs
// only change axis order and scale, without PROJ.
#pragma once

namespace Terravex {

inline bool codesCompatible(unsigned int a, unsigned int b) {
    return a == b || (a == 4326 && b == 4979) || (a == 4979 && b == 4326);
}

} // namespace Terravex
