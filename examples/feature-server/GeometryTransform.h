// Geometries and boxes between the storage CRS (CRS84) and a served CRS,
// through the library's batch and box transformations.
#pragma once

#include <string>
#include <vector>

#include "Catalog.h"
#include "CrsOffer.h"

namespace featureserver {

// The geometries of features in target's axis order, rounded to target's
// decimal places; all positions in one batch. A feature without geometry
// gets an empty one. Throws the library's exception when a position cannot
// be transformed.
std::vector<Geometry> transformGeometries(const std::vector<const Feature*>& features,
                                          const OfferedCrs& storage, const OfferedCrs& target);

// The box minX, minY, maxX, maxY, given in from's axis order, as the CRS84
// box that holds it. Throws BadParameter (locator as given) with the
// library's message when it cannot be transformed.
Box boxToStorage(const double (&box)[4], const OfferedCrs& from, const OfferedCrs& storage,
                 const std::string& locator);

// value at places decimals: the double nearest to its decimal text.
double roundTo(double value, int places);

// The shortest text that reads back as value ("50.11", "5550000.0").
std::string formatCoordinate(double value);

} // namespace featureserver
