// National CRS pairs that feature servers transform between (old national
// datums to ETRS89, GDA, NAD83, JGD2000, NZGD2000 and the like), each with
// the place it is checked at. Shared by the accuracy tests of both ways of
// choosing a transformation.
#pragma once

namespace Terravex {
namespace test {

struct NationalPair {
    unsigned int source; // EPSG code of the source CRS
    unsigned int target; // EPSG code of the target CRS
    const char* label;   // what the pair is and where, for SCOPED_TRACE
    // The box the points are spread over, in degrees of WGS 84 (west, south,
    // east, north); all zero: the intersection of the two areas of use.
    double west, south, east, north;
};

// The pairs, one direction each; the tests run both.
static const NationalPair nationalPairs[] = {
    {27700, 4258, "OSGB36 / British National Grid -> ETRS89", 0, 0, 0, 0},
    {27700, 25830, "OSGB36 / British National Grid -> ETRS89 / UTM 30N", 0, 0, 0, 0},
    {31467, 25832, "DHDN / GK zone 3 -> ETRS89 / UTM 32N", 0, 0, 0, 0},
    {31467, 4258, "DHDN / GK zone 3 -> ETRS89", 0, 0, 0, 0},
    {28992, 4258, "Amersfoort / RD New -> ETRS89", 0, 0, 0, 0},
    {2056, 4258, "CH1903+ / LV95 -> ETRS89", 0, 0, 0, 0},
    {21781, 2056, "CH1903 / LV03 -> CH1903+ / LV95", 0, 0, 0, 0},
    {5514, 3035, "S-JTSK / Krovak East North -> ETRS89 / LAEA Europe", 0, 0, 0, 0},
    {4230, 4258, "ED50 -> ETRS89 in Spain", -9.3, 36.0, 3.3, 43.8},
    {4230, 4258, "ED50 -> ETRS89 in Germany", 6.0, 47.3, 15.0, 55.0},
    {2100, 4258, "GGRS87 / Greek Grid -> ETRS89", 0, 0, 0, 0},
    {4301, 4612, "Tokyo -> JGD2000", 0, 0, 0, 0},
    {4267, 4269, "NAD27 -> NAD83", 0, 0, 0, 0},
    {26715, 26915, "NAD27 / UTM 15N -> NAD83 / UTM 15N", 0, 0, 0, 0},
    {4202, 4283, "AGD66 -> GDA94", 0, 0, 0, 0},
    {4283, 7844, "GDA94 -> GDA2020", 0, 0, 0, 0},
    {27200, 2193, "NZGD49 / NZ Map Grid -> NZGD2000 / NZTM", 0, 0, 0, 0},
    {4277, 4326, "OSGB36 -> WGS 84", 0, 0, 0, 0},
    {3857, 4326, "WGS 84 / Pseudo-Mercator -> WGS 84", 0, 0, 0, 0},
    {32632, 25832, "WGS 84 / UTM 32N -> ETRS89 / UTM 32N", 0, 0, 0, 0},
};

// The centres of the cells of an n x n grid over a box (n*n points, west to
// east within south to north), in degrees.
template <typename F>
void forEachCellCentre(double west, double south, double east, double north, int n, F f) {
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            f(west + (east - west) * (i + 0.5) / n, south + (north - south) * (j + 0.5) / n);
        }
    }
}

} // namespace test
} // namespace Terravex
