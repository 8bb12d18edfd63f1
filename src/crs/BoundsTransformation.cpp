// Bounding boxes from one CRS to another, built on the batch point
// transformation: the box's edges are densified into a ring of points, the
// ring is transformed in one call and the smallest box around the points
// that came through is taken, with the antimeridian and the poles of a
// geographic target handled as PROJ's own box transformation handles them.
#include <terravex/crs/AbstractCrs.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <terravex/errors/TransformationException.h>
#include <terravex/obhelpers/Exception.h>

namespace Terravex {

namespace {

// Beyond this the ring of points would only cost memory.
constexpr int maxDensifyPoints = 10000;

// Two neighbouring longitudes further apart than this lie on either side of
// the antimeridian (in degrees).
constexpr double antimeridianJump = 200.0;

constexpr double infinity = std::numeric_limits<double>::infinity();

[[noreturn]] void badBox(const std::string& why) {
    throw ObHelpers::UnexpectedException("Bounding box transformation: " + why);
}

// The points of the ring that came through, in ring order.
struct Ring {
    std::vector<double> east;
    std::vector<double> north;
};

// The index of the point before i in the ring (which wraps around).
std::size_t previous(std::size_t i, std::size_t size) {
    return i == 0 ? size - 1 : i - 1;
}

// The smallest longitude of a ring that may cross the antimeridian: where
// it crosses twice, the smallest longitude east of the crossing (the box's
// western edge, above its eastern one); where it crosses four times, the
// box goes round the globe.
double antimeridianMin(const std::vector<double>& longitudes) {
    double eastSideMin = infinity;
    double min = infinity;
    int crossings = 0;
    bool eastSide = false;
    for (std::size_t i = 0; i < longitudes.size(); ++i) {
        const double delta = longitudes[previous(i, longitudes.size())] - longitudes[i];
        if (delta >= antimeridianJump) {
            // From near 180 to near -180.
            if (crossings == 0) {
                eastSideMin = min;
            }
            ++crossings;
            eastSide = false;
        } else if (delta <= -antimeridianJump) {
            // From near -180 to near 180.
            if (crossings == 0) {
                eastSideMin = longitudes[i];
            }
            ++crossings;
            eastSide = true;
        }
        if (eastSide) {
            eastSideMin = std::min(eastSideMin, longitudes[i]);
        }
        min = std::min(min, longitudes[i]);
    }
    if (crossings == 2) {
        return eastSideMin;
    }
    return crossings == 4 ? -180.0 : min;
}

// The largest longitude, the mirror of antimeridianMin.
double antimeridianMax(const std::vector<double>& longitudes) {
    double westSideMax = -infinity;
    double max = -infinity;
    int crossings = 0;
    bool westSide = false;
    for (std::size_t i = 0; i < longitudes.size(); ++i) {
        const double delta = longitudes[previous(i, longitudes.size())] - longitudes[i];
        if (delta >= antimeridianJump) {
            if (crossings == 0) {
                westSideMax = longitudes[i];
            }
            ++crossings;
            westSide = true;
        } else if (delta <= -antimeridianJump) {
            if (crossings == 0) {
                westSideMax = max;
            }
            ++crossings;
            westSide = false;
        }
        if (westSide) {
            westSideMax = std::max(westSideMax, longitudes[i]);
        }
        max = std::max(max, longitudes[i]);
    }
    if (crossings == 2) {
        return westSideMax;
    }
    return crossings == 4 ? 180.0 : max;
}

// Within this many degrees of a pole a geographic point is on the pole,
// whatever its longitude: far below a millimetre, far above the rounding of
// a datum shift that keeps the pole where it is.
constexpr double poleTolerance = 1e-9;

// The value in a geographic CRS's units (scale factor factor) nearest to
// the pole at latitude (90 or -90) that is still within 90 degrees once the
// factor is divided out again, as the point transformation checks it.
double poleValue(double latitude, double factor) {
    double value = latitude * factor;
    while (std::fabs(value / factor) > 90.0) {
        value = std::nextafter(value, 0.0);
    }
    return value;
}

// Where a pole of the target lies in the source box.
enum class PoleInBox {
    outside,
    edge,  // on the box's boundary: the box reaches the pole
    inside // strictly inside: the box's ring goes round the pole
};

// Where the pole at latitude (90 or -90) of geographic, an east-first copy
// of the target without scale factors, lies in the source box (west, south,
// east, north: easting or longitude first, in source's units); outside
// where the pole does not transform. For a geographic source, a pole that
// goes to one of its own poles lies on the box's edge when the box reaches
// that pole (at any longitude: the pole is one point).
PoleInBox poleInBox(const AbstractCrs& geographic, const AbstractCrs& source, double latitude,
                    double west, double south, double east, double north) {
    double x = 0.0;
    double y = latitude;
    try {
        geographic.transformTo(&source, x, y);
    } catch (const TransExecException&) {
        return PoleInBox::outside;
    }
    const bool eastFirst = source.isAxisOrderEastNorthOrLonLat();
    const double e = eastFirst ? x : y;
    const double n = eastFirst ? y : x;
    if (source.isGeographic()) {
        const double factor = source.getPrimaryScaleFactor();
        const double degrees = n / factor;
        if (std::fabs(degrees) >= 90.0 - poleTolerance) {
            const double reach = degrees > 0.0 ? std::max(south / factor, north / factor)
                                               : -std::min(south / factor, north / factor);
            return reach >= 90.0 - poleTolerance ? PoleInBox::edge : PoleInBox::outside;
        }
    }
    const bool acrossAntimeridian = west > east;
    const bool eastInside = acrossAntimeridian ? (e > west || e < east) : (west < e && e < east);
    const bool eastClosed =
        acrossAntimeridian ? (e >= west || e <= east) : (west <= e && e <= east);
    if (eastInside && south < n && n < north) {
        return PoleInBox::inside;
    }
    return eastClosed && south <= n && n <= north ? PoleInBox::edge : PoleInBox::outside;
}

// min and max of values.
std::pair<double, double> span(const std::vector<double>& values) {
    const auto range = std::minmax_element(values.begin(), values.end());
    return {*range.first, *range.second};
}

} // namespace

void AbstractCrs::transformBoundsTo(const AbstractCrs* target, double& minX, double& minY,
                                    double& maxX, double& maxY, int densifyPoints) const {
    // A null target fails as it fails every transformation.
    double none = 0.0;
    transformTo(target, 0, &none, &none);

    if (densifyPoints < 0 || densifyPoints > maxDensifyPoints) {
        badBox("densifyPoints " + std::to_string(densifyPoints) + " is outside 0 to " +
               std::to_string(maxDensifyPoints));
    }
    if (!std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) ||
        !std::isfinite(maxY)) {
        badBox("a bound is not a finite number");
    }
    // The box with easting or longitude first.
    const bool eastFirst = axisOrderEastNorthOrLonLat;
    const double west = eastFirst ? minX : minY;
    const double east = eastFirst ? maxX : maxY;
    const double south = eastFirst ? minY : minX;
    const double north = eastFirst ? maxY : maxX;
    const bool acrossAntimeridian = west > east;
    if (south > north || (acrossAntimeridian && !isGeographic())) {
        badBox("a minimum lies above its maximum");
    }

    int cornerResults[2] = {-1, -1};
    double cornerX[2] = {minX, maxX};
    double cornerY[2] = {minY, maxY};
    if (isCodeCompatible(target)) {
        // Only axis order and scale factors differ: the corners say it all,
        // unless one lies outside the domain (beyond a pole); then the edges
        // are followed as between any two CRSs, and the points outside left out.
        transformTo(target, 2, cornerX, cornerY, 1, cornerResults);
    }
    if (cornerResults[0] == 0 && cornerResults[1] == 0) {
        const bool targetEastFirst = target->isAxisOrderEastNorthOrLonLat();
        // A negative scale factor turns an axis round; a box across the
        // antimeridian keeps its longitudes as they are.
        const auto ordered = [acrossAntimeridian](double& low, double& high, bool longitude) {
            if (low > high && !(longitude && acrossAntimeridian)) {
                std::swap(low, high);
            }
        };
        ordered(cornerX[0], cornerX[1], targetEastFirst);
        ordered(cornerY[0], cornerY[1], !targetEastFirst);
        minX = cornerX[0];
        maxX = cornerX[1];
        minY = cornerY[0];
        maxY = cornerY[1];
        return;
    }

    // The ring: down the western edge, along the southern edge, up the
    // eastern edge and back along the northern edge, densifyPoints points
    // between each two corners. Across the antimeridian the southern and
    // northern edges run the long way east, beyond 180 degrees.
    const std::size_t side = static_cast<std::size_t>(densifyPoints) + 1;
    const std::size_t count = 4 * side;
    const double width = east - west + (acrossAntimeridian ? 360.0 * primaryScaleFactor : 0.0);
    const double stepEast = width / static_cast<double>(side);
    const double stepNorth = (north - south) / static_cast<double>(side);
    std::vector<double> ringEast(count);
    std::vector<double> ringNorth(count);
    for (std::size_t i = 0; i < side; ++i) {
        const double along = static_cast<double>(i);
        ringEast[i] = west;
        ringNorth[i] = north - along * stepNorth;
        ringEast[side + i] = west + along * stepEast;
        ringNorth[side + i] = south;
        ringEast[2 * side + i] = east;
        ringNorth[2 * side + i] = south + along * stepNorth;
        ringEast[3 * side + i] = east - along * stepEast;
        ringNorth[3 * side + i] = north;
    }

    // A geographic box that reaches past a pole: the ring's points beyond it
    // are put on it (the ring keeps its spacing), so that the band up to the
    // pole is not lost with them. A box wholly beyond a pole has no point.
    if (isGeographic()) {
        const double low = std::min(south / primaryScaleFactor, north / primaryScaleFactor);
        const double high = std::max(south / primaryScaleFactor, north / primaryScaleFactor);
        if (low <= 90.0 && high >= -90.0) {
            const double northPole = poleValue(90.0, primaryScaleFactor);
            const double southPole = poleValue(-90.0, primaryScaleFactor);
            for (double& value : ringNorth) {
                const double degrees = value / primaryScaleFactor;
                if (degrees > 90.0) {
                    value = northPole;
                } else if (degrees < -90.0) {
                    value = southPole;
                }
            }
        }
    }

    // Transformed into the target with easting or longitude first and
    // without scale factors: the form in which the antimeridian and the
    // poles are recognised; the target's own form is applied to the result.
    std::unique_ptr<AbstractCrs> plain(target->copy());
    plain->setAxisOrderEastNorthOrLonLat(true);
    plain->setScaleFactors(1.0, 1.0);
    std::vector<int> results(count);
    double* const x = eastFirst ? ringEast.data() : ringNorth.data();
    double* const y = eastFirst ? ringNorth.data() : ringEast.data();
    transformTo(plain.get(), count, x, y, 1, results.data());
    // Now x holds easting or longitude and y northing or latitude.

    Ring ring;
    ring.east.reserve(count);
    ring.north.reserve(count);
    const bool geographic = plain->isGeographic();
    for (std::size_t i = 0; i < count; ++i) {
        if (results[i] != 0 || !std::isfinite(x[i]) || !std::isfinite(y[i])) {
            continue;
        }
        // PROJ gives longitudes beyond 180 degrees back as they are on some
        // operations; the antimeridian is recognised between -180 and 180.
        ring.east.push_back(geographic ? std::remainder(x[i], 360.0) : x[i]);
        ring.north.push_back(y[i]);
    }
    if (ring.east.empty()) {
        // The failure of the first point (left as it was, in this CRS's axis
        // order), as the point transformation reports it.
        double px = x[0];
        double py = y[0];
        transformTo(plain.get(), px, py);
        throw TransExecException("No point of the bounding box could be transformed");
    }

    double outWest;
    double outEast;
    double outSouth;
    double outNorth;
    std::tie(outSouth, outNorth) = span(ring.north);
    if (!geographic) {
        std::tie(outWest, outEast) = span(ring.east);
    } else {
        outWest = antimeridianMin(ring.east);
        outEast = antimeridianMax(ring.east);
        // A pole the box holds is in the result; where the ring goes round
        // it, so are all longitudes.
        for (const double pole : {90.0, -90.0}) {
            const PoleInBox where = poleInBox(*plain, *this, pole, west, south, east, north);
            if (where == PoleInBox::outside) {
                continue;
            }
            (pole > 0.0 ? outNorth : outSouth) = pole;
            if (where == PoleInBox::inside) {
                outWest = -180.0;
                outEast = 180.0;
            }
        }
    }

    // Into the target's scale and axis order; a negative scale factor turns
    // an axis round.
    const double factor = target->getPrimaryScaleFactor();
    double low[2] = {outWest * factor, outSouth * factor};
    double high[2] = {outEast * factor, outNorth * factor};
    if (factor < 0.0) {
        std::swap(low[0], high[0]);
        std::swap(low[1], high[1]);
    }
    // The target's factor can carry a bound beyond the range of doubles; the
    // box then fails as a point there does.
    if (!std::isfinite(low[0]) || !std::isfinite(low[1]) || !std::isfinite(high[0]) ||
        !std::isfinite(high[1])) {
        throw TransExecException(
            "A bound of the transformed bounding box is beyond the range of numbers");
    }
    const bool targetEastFirst = target->isAxisOrderEastNorthOrLonLat();
    minX = targetEastFirst ? low[0] : low[1];
    minY = targetEastFirst ? low[1] : low[0];
    maxX = targetEastFirst ? high[0] : high[1];
    maxY = targetEastFirst ? high[1] : high[0];
}

} // namespace Terravex
