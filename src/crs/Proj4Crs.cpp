/*
 * Binds a CRS object to the definition the PROJ adapter keeps for its primary EPSG code, and
 * answers questions about the kind of CRS from that definition. Construction and both setters go
 * through setCode, which records the codes and then has initProj4 fetch the definition or throw. A
 * separate path, getDatabaseDef, finds the matching CRS of PROJ's own database on demand and keeps
 * one handle for 2D and one for 3D use. The object holds plain pointers to the adapter's records,
 * so copies share them.
 */
#include <terravex/crs/Proj4Crs.h>

#include <terravex/errors/TransformationException.h>
#include <terravex/obhelpers/Conversion.h>
#include <terravex/projenv/AxisOrder.h>

#include "crs/NoHorizontalPart.h"
#include "crs/ProjAdapter.h"

namespace Terravex {

namespace {

constexpr double metresPerDegree = 111319.4907931134;

} // namespace

Proj4Crs::Proj4Crs(const CrsCreator& creator, const CoordTransformer& transformer,
                   unsigned int primary, unsigned int secondary, bool epsgDefaults)
    : AbstractCrs(creator, transformer), projDef(nullptr) {
    Proj4Crs::setCode(primary, secondary, epsgDefaults);
}

// An atomic cannot be copied, so the two handles are loaded and their values passed on.
Proj4Crs::Proj4Crs(const Proj4Crs& other)
    : AbstractCrs(other), projDef(other.projDef),
      databaseDef2D(other.databaseDef2D.load(std::memory_order_relaxed)),
      databaseDef3D(other.databaseDef3D.load(std::memory_order_relaxed)) {}

Proj4Crs& Proj4Crs::operator=(const Proj4Crs& other) {
    if (&other == this) {
        return *this;
    }
    AbstractCrs::operator=(other);
    projDef = other.projDef;
    databaseDef2D.store(other.databaseDef2D.load(std::memory_order_relaxed),
                        std::memory_order_relaxed);
    databaseDef3D.store(other.databaseDef3D.load(std::memory_order_relaxed),
                        std::memory_order_relaxed);
    return *this;
}

const projadapter::DefinitionFacts* Proj4Crs::getDatabaseDef(bool withHeight) const {
    if (primaryCode == 0) {
        return nullptr;
    }
    // The vertical code counts only for a 3D request on a three-dimensional CRS: codes 25832 and
    // 7837 then give "EPSG:25832+7837", otherwise "EPSG:25832".
    const unsigned int vertical = withHeight && getDim() == 3 ? secCompoundCode : 0;
    std::atomic<const projadapter::DefinitionFacts*>& slot =
        withHeight ? databaseDef3D : databaseDef2D;
    // The handle kept is checked against the codes: they may have changed
    // since (setDim, assignment through AbstractCrs).
    const projadapter::DefinitionFacts* kept = slot.load(std::memory_order_acquire);
    if (projadapter::isDatabaseCrsOf(kept, primaryCode, vertical)) {
        return kept;
    }
    const projadapter::DefinitionFacts* found = projadapter::databaseCrs(primaryCode, vertical);
    if (found != nullptr) {
        // The release pairs with the acquire above, so a thread that sees the handle also sees the
        // finished record behind it. A null is not stored, so the next call asks databaseCrs
        // again.
        slot.store(found, std::memory_order_release);
    }
    return found;
}

AbstractCrs* Proj4Crs::copy() const {
    return new Proj4Crs(*this);
}

Proj4Crs::~Proj4Crs() = default;

double Proj4Crs::getUnitEquivalentInM() const {
    // One factor serves every geographic CRS, whatever its ellipsoid or the latitude, so lengths
    // derived from it are approximate.
    return isGeographic() ? metresPerDegree : 1.0;
}

bool Proj4Crs::isCartesian() const {
    return !isGeographic();
}

bool Proj4Crs::isGeographic() const {
    return projadapter::isLatLong(projadapter::handleOf(projDef));
}

bool Proj4Crs::isGeocentric() const {
    return projadapter::isGeocentric(projadapter::handleOf(projDef));
}

void Proj4Crs::setDimFromCodes() {
    // Tested first because 4979 carries its height in the primary CRS: it gets 3 + 0 dimensions
    // even with a secondary code. Other codes get 2 + 0 alone and 2 + 1 with a secondary.
    if (primaryCode == 4979) {
        primaryDim = 3;
        secCompoundDim = 0;
    } else if (secCompoundCode == 0) {
        primaryDim = 2;
        secCompoundDim = 0;
    } else {
        primaryDim = 2;
        secCompoundDim = 1;
    }
}

void Proj4Crs::setCode(unsigned int primary, unsigned int secondary, bool epsgDefaults) {
    primaryCode = primary;
    secCompoundCode = secondary;
    if (primary != 0) {
        // Codes 25832 and 7837 give "EPSG:25832*EPSG:7837".
        identifier = "EPSG:" + ObHelpers::convertNumericToText(primary);
        if (secondary != 0) {
            identifier += "*EPSG:" + ObHelpers::convertNumericToText(secondary);
        }
    }
    if (epsgDefaults) {
        setDimFromCodes();
    }
    initProj4();
    // Looked up once the definition is bound: a code that is new in the PROJ
    // directory makes the adapter take the directory's two files anew, and
    // its axis order comes from the same reading as its definition.
    if (epsgDefaults) {
        setEpsgStandardAxisOrder();
    }
}

void Proj4Crs::setEpsgStandardAxisOrder() {
    const std::optional<bool> eastNorth = findEpsgAxisOrder(primaryCode);
    // A code without an entry in the axis-order table counts as easting or longitude first.
    axisOrderEastNorthOrLonLat = eastNorth ? *eastNorth : true;
}

void Proj4Crs::setCustomProperties(unsigned int primary, unsigned int secondary,
                                   bool eastNorthOrLonLat, double primaryFactor,
                                   double secondaryFactor) {
    // Runs first because it can throw, which leaves the axis order and factors below untouched.
    // Passing false skips the table's axis order and the derivation of the dimensions from the
    // codes.
    setCode(primary, secondary, false);
    axisOrderEastNorthOrLonLat = eastNorthOrLonLat;
    primaryScaleFactor = primaryFactor;
    secCompoundScaleFactor = secondaryFactor;
}

void Proj4Crs::initProj4() {
    // Cleared before the lookup, so that a throw below cannot leave the previous code's definition
    // bound to the new code.
    projDef = nullptr;
    projadapter::DefinitionFacts* const definition = projadapter::definitionOf(primaryCode);
    // Code 0 is let through without a definition, and projDef then stays null.
    if (definition == nullptr && primaryCode != 0) {
        const int error = projadapter::lastErrorNumber();
        throw Misconfigured("Failed to configure CRS " +
                            ObHelpers::convertNumericToText(primaryCode) +
                            ". Internal proj4 error message: " + projadapter::errorText(error) +
                            " (code " + ObHelpers::convertNumericToText(error) +
                            "). Please ensure that the CRS is defined properly in the proj4 "
                            "configuration for Orbelin.");
    }
    // A height system has no plane coordinates to transform: it serves only
    // as the second member of a compound CRS, which gives PROJ the first.
    // Its definition stays cached, so a refusal costs no PROJ call.
    if (definition != nullptr && !projadapter::hasHorizontalPart(definition)) {
        throw NoHorizontalPart(primaryCode);
    }
    projDef = definition;
}

} // namespace Terravex
