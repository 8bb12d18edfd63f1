/*
 * Converts feature geometries from the storage CRS to a target CRS, and request boxes back to the
 * storage CRS. transformGeometries flattens the positions into one array, transforms it in a
 * single call and writes the rounded results into copies, so the stored features stay unchanged.
 */
#include "GeometryTransform.h"

#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

namespace featureserver {

// Rounds by way of text. With 3 places, -0.0001 prints as -0.000 and reads back as -0.0, which the
// comparison turns into 0.0.
double roundTo(double value, int places) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", places, value);
    const double rounded = std::strtod(text, nullptr);
    return rounded == 0.0 ? 0.0 : rounded; // no "-0.0"
}

std::string formatCoordinate(double value) {
    return nlohmann::json(value).dump();
}

std::vector<Geometry> transformGeometries(const std::vector<const Feature*>& features,
                                          const OfferedCrs& storage, const OfferedCrs& target) {
    std::vector<Geometry> result;
    result.reserve(features.size());
    std::vector<double> xy;
    for (const Feature* f : features) {
        result.push_back(f->geometry);
        for (const auto& polygon : f->geometry.parts) {
            for (const auto& ring : polygon) {
                for (const Position& p : ring) {
                    xy.push_back(p.x);
                    xy.push_back(p.y);
                }
            }
        }
    }
    // A request without a crs parameter passes the same entry twice; its coordinates are rounded
    // but not transformed.
    const bool sameCrs = storage.crs.get() == target.crs.get();
    if (!xy.empty() && !sameCrs) {
        storage.crs->transformTo(target.crs, xy.size() / 2, xy.data(), xy.data() + 1, 2);
    }
    // This walk must follow the order of the loops that filled xy, because only k ties a value to
    // its position.
    std::size_t k = 0;
    for (Geometry& g : result) {
        for (auto& polygon : g.parts) {
            for (auto& ring : polygon) {
                for (Position& p : ring) {
                    p.x = roundTo(xy[k], target.decimalPlaces);
                    p.y = roundTo(xy[k + 1], target.decimalPlaces);
                    k += 2;
                }
            }
        }
    }
    return result;
}

// A result with minX above maxX is usable: boxesMeet reads it as a box across the antimeridian.
Box boxToStorage(const double (&box)[4], const OfferedCrs& from, const OfferedCrs& storage,
                 const std::string& locator) {
    Box b{box[0], box[1], box[2], box[3]};
    try {
        from.crs->transformBoundsTo(storage.crs, b.minX, b.minY, b.maxX, b.maxY);
    } catch (const std::exception& e) {
        throw BadParameter(locator, e.what());
    }
    return b;
}

} // namespace featureserver
