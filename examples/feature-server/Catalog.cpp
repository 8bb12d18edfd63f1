/*
 * Loads GeoJSON files into memory and selects their features by bounding box.
 * readGeoJsonCollection parses a file, has readGeometry bring the supported geometry types into
 * one nesting, and stores the box from boxOf beside each geometry. featuresMeeting later tests
 * only these stored boxes, not the positions. Bad input ends in an exception while reading, so
 * later code can rely on unique feature ids and on geometries that either have no type or hold at
 * least one position.
 */
#include "Catalog.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <stdexcept>

namespace featureserver {

namespace {

using json = nlohmann::ordered_json;

// Elements after the second are ignored, so a height is dropped. The size test has to come before
// the tests of value[0] and value[1].
Position readPosition(const json& value) {
    if (!value.is_array() || value.size() < 2 || !value[0].is_number() || !value[1].is_number()) {
        throw std::runtime_error("a position is not an array of two or three numbers");
    }
    const Position p{value[0].get<double>(), value[1].get<double>()};
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.y) > 90.0) {
        throw std::runtime_error("a position is not a longitude and latitude");
    }
    return p;
}

std::vector<Position> readPositions(const json& value) {
    if (!value.is_array()) {
        throw std::runtime_error("coordinates are not an array of positions");
    }
    std::vector<Position> positions;
    for (const json& p : value) {
        positions.push_back(readPosition(p));
    }
    return positions;
}

std::vector<std::vector<Position>> readRings(const json& value) {
    if (!value.is_array()) {
        throw std::runtime_error("coordinates are not an array of position arrays");
    }
    std::vector<std::vector<Position>> rings;
    for (const json& r : value) {
        rings.push_back(readPositions(r));
    }
    return rings;
}

// Null gives a Geometry with an empty type, the mark other functions test for. The branches add
// the outer levels a type lacks: the Point [8.7, 50.1] becomes one polygon with one ring with that
// position.
Geometry readGeometry(const json& value) {
    Geometry g;
    if (value.is_null()) {
        return g;
    }
    if (!value.is_object() || !value.contains("type") || !value.contains("coordinates")) {
        throw std::runtime_error("a geometry is neither null nor an object with coordinates");
    }
    g.type = value.at("type").get<std::string>();
    const json& c = value.at("coordinates");
    if (g.type == "Point") {
        g.parts = {{{readPosition(c)}}};
    } else if (g.type == "MultiPoint" || g.type == "LineString") {
        g.parts = {{readPositions(c)}};
    } else if (g.type == "Polygon" || g.type == "MultiLineString") {
        g.parts = {readRings(c)};
    } else if (g.type == "MultiPolygon") {
        if (!c.is_array()) {
            throw std::runtime_error("MultiPolygon coordinates are not an array");
        }
        for (const json& polygon : c) {
            g.parts.push_back(readRings(polygon));
        }
    } else {
        throw std::runtime_error("geometry type " + g.type + " is not served");
    }
    // Empty coordinates, such as [] for a LineString or [[]] for a Polygon, get this far. Refusing
    // them keeps boxOf from returning its infinite starting box for a geometry that has a type.
    if (g.positionCount() == 0) {
        throw std::runtime_error("a " + g.type + " has no position");
    }
    return g;
}

Box boxOf(const Geometry& g) {
    // Starts inside out, so that the first position sets all four sides; starting from 0 would
    // stretch the box to the origin.
    Box b{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const auto& polygon : g.parts) {
        for (const auto& ring : polygon) {
            for (const Position& p : ring) {
                b.minX = std::min(b.minX, p.x);
                b.minY = std::min(b.minY, p.y);
                b.maxX = std::max(b.maxX, p.x);
                b.maxY = std::max(b.maxY, p.y);
            }
        }
    }
    return b;
}

std::string stem(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    const std::string suffix = ".geojson";
    // data/roads.geojson gives roads. A bare .geojson is not longer than the suffix and stays
    // whole; the caller then refuses it for its dot.
    if (name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        name.resize(name.size() - suffix.size());
    }
    return name;
}

} // namespace

std::size_t Geometry::positionCount() const {
    std::size_t n = 0;
    for (const auto& polygon : parts) {
        for (const auto& ring : polygon) {
            n += ring.size();
        }
    }
    return n;
}

Collection readGeoJsonCollection(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    Collection collection;
    collection.id = stem(path);
    // The id goes into link paths without escaping, hence the narrow character set. Testing for an
    // empty id first makes id[0] valid.
    if (collection.id.empty() ||
        collection.id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                        "0123456789_-") != std::string::npos ||
        !std::isalpha(static_cast<unsigned char>(collection.id[0]))) {
        throw std::runtime_error(path + ": the file name must start with a letter and hold only "
                                        "letters, digits, '_' and '-' before .geojson");
    }
    try {
        const json document = json::parse(in);
        if (document.value("type", "") != "FeatureCollection" || !document.contains("features") ||
            !document.at("features").is_array()) {
            throw std::runtime_error("not a GeoJSON FeatureCollection");
        }
        collection.title = document.value("name", collection.id);
        collection.extent = Box{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        std::size_t number = 0;
        for (const json& f : document.at("features")) {
            ++number;
            Feature feature;
            if (f.contains("id") && (f.at("id").is_string() || f.at("id").is_number_integer())) {
                feature.id = f.at("id");
            } else {
                // number counts the features that have an id too, so a third feature without one
                // gets 3 even when the first two bring their own.
                feature.id = number;
            }
            feature.idText =
                feature.id.is_string() ? feature.id.get<std::string>() : feature.id.dump();
            // Uniqueness is judged on the text, because requests name a feature by it: the number
            // 7 and the string "7" collide.
            for (const Feature& other : collection.features) {
                if (other.idText == feature.idText) {
                    throw std::runtime_error("feature id " + feature.idText + " is not unique");
                }
            }
            feature.properties = f.contains("properties") && f.at("properties").is_object()
                                     ? f.at("properties")
                                     : json::object();
            feature.geometry = readGeometry(f.value("geometry", json()));
            if (!feature.geometry.type.empty()) {
                feature.box = boxOf(feature.geometry);
                collection.extent.minX = std::min(collection.extent.minX, feature.box.minX);
                collection.extent.minY = std::min(collection.extent.minY, feature.box.minY);
                collection.extent.maxX = std::max(collection.extent.maxX, feature.box.maxX);
                collection.extent.maxY = std::max(collection.extent.maxY, feature.box.maxY);
            }
            collection.features.push_back(std::move(feature));
        }
        // The extent is still inside out when no feature has a geometry. The whole world then
        // replaces the infinities, which JSON cannot write.
        if (collection.extent.minX > collection.extent.maxX) {
            collection.extent = Box{-180.0, -90.0, 180.0, 90.0};
        }
    } catch (const nlohmann::json::exception& e) {
        // The JSON library's exceptions do not derive from std::runtime_error, so it takes both
        // handlers to put the path before every message.
        throw std::runtime_error(path + ": " + e.what());
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
    return collection;
}

bool boxesMeet(const Box& query, const Box& feature) {
    if (query.minY > feature.maxY || feature.minY > query.maxY) {
        return false;
    }
    // Boxes that only touch count as meeting. With minX above maxX, as in 170 to -170, either arm
    // is enough: a feature from 175 to 178 meets the query since 178 >= 170, while one from -10 to
    // 10 fails both tests.
    if (query.minX <= query.maxX) {
        return query.minX <= feature.maxX && feature.minX <= query.maxX;
    }
    // Across the antimeridian: [minX, 180] and [-180, maxX].
    return feature.maxX >= query.minX || feature.minX <= query.maxX;
}

// The pointers refer into collection.features and hold only while that vector is unchanged. A
// feature without geometry is returned for a null query but for no box.
std::vector<const Feature*> featuresMeeting(const Collection& collection, const Box* query) {
    std::vector<const Feature*> matched;
    for (const Feature& feature : collection.features) {
        if (query == nullptr ||
            (!feature.geometry.type.empty() && boxesMeet(*query, feature.box))) {
            matched.push_back(&feature);
        }
    }
    return matched;
}

} // namespace featureserver
