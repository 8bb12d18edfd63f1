// The features the server serves: one collection per GeoJSON file, every
// geometry kept in CRS84 (longitude, latitude) as it was read.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace featureserver {

// A position in CRS84 or, after transformation, in a served CRS's axis order.
struct Position {
    double x;
    double y;
};

// A box in CRS84: minimum and maximum longitude and latitude.
struct Box {
    double minX;
    double minY;
    double maxX;
    double maxY;
};

// A GeoJSON geometry of one of the six simple types, its positions nested
// the same way for every type: polygons of rings of positions. A Point is
// one polygon of one ring of one position, a LineString or MultiPoint one
// ring, a Polygon or MultiLineString one polygon of several rings.
struct Geometry {
    std::string type; // empty: the feature has no geometry
    std::vector<std::vector<std::vector<Position>>> parts;

    std::size_t positionCount() const;
};

struct Feature {
    nlohmann::ordered_json id; // a string or a number, as written in the file
    std::string idText;
    nlohmann::ordered_json properties;
    Geometry geometry;
    Box box; // of the geometry; meaningless without one
};

struct Collection {
    std::string id;
    std::string title;
    std::vector<Feature> features;
    Box extent;
};

// Reads a GeoJSON FeatureCollection in CRS84; the collection's id is the file
// name without ".geojson". Features without "id" are numbered 1, 2, ...
// Throws std::runtime_error with the file name for anything unreadable.
Collection readGeoJsonCollection(const std::string& path);

// Whether two CRS84 boxes share a point. query may cross the antimeridian
// (its minimum longitude above its maximum).
bool boxesMeet(const Box& query, const Box& feature);

// The features of collection, in order, whose geometry's box meets query;
// every feature when query is null.
std::vector<const Feature*> featuresMeeting(const Collection& collection, const Box* query);

} // namespace featureserver
