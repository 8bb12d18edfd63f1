/*
 * Holds the state of a coordinate reference system as a primary code with an optional secondary
 * one, each with its own dimension and scale factor, plus one axis order. The setters change that
 * state in place, and the comparisons read it at three levels of strictness: codes only, what
 * matters for coordinates, and identity. Transformations are not computed here: each overload
 * passes this object as the source to the transformer given at construction.
 */
#include <terravex/crs/AbstractCrs.h>

#include <terravex/crs/CoordTransformer.h>

#include "crs/CodeCompatibility.h"

namespace Terravex {

AbstractCrs::AbstractCrs(const CrsCreator& creator, const CoordTransformer& transformer)
    : primaryCode(0), secCompoundCode(0), primaryDim(2), secCompoundDim(0),
      axisOrderEastNorthOrLonLat(true), primaryScaleFactor(1.0), secCompoundScaleFactor(1.0),
      creator(creator), transformer(transformer) {}

AbstractCrs::AbstractCrs(const AbstractCrs& other) = default;

AbstractCrs::~AbstractCrs() = default;

// Copies the descriptive state only: creator and transformer are not assigned, so the target keeps
// the ones it was constructed with.
AbstractCrs& AbstractCrs::operator=(const AbstractCrs& other) {
    if (&other == this) {
        return *this;
    }
    primaryCode = other.primaryCode;
    secCompoundCode = other.secCompoundCode;
    identifier = other.identifier;
    urnVersion = other.urnVersion;
    alias = other.alias;
    primaryDim = other.primaryDim;
    secCompoundDim = other.secCompoundDim;
    axisOrderEastNorthOrLonLat = other.axisOrderEastNorthOrLonLat;
    primaryScaleFactor = other.primaryScaleFactor;
    secCompoundScaleFactor = other.secCompoundScaleFactor;
    return *this;
}

// Changes the dimensions but leaves both codes alone, unlike setDim(2), which turns 4979 into 4326
// and drops the secondary code.
void AbstractCrs::forceDim2D() {
    primaryDim = 2;
    secCompoundDim = 0;
}

void AbstractCrs::setAxisOrderEastNorthOrLonLat(bool eastNorthOrLonLat) {
    axisOrderEastNorthOrLonLat = eastNorthOrLonLat;
}

// The geographic pair switches code with its dimension: 4979 set to 2 becomes 4326, and 4326 set
// to 3 becomes 4979. For other codes, 2 removes the secondary part and leaves primaryDim as it
// was, while 3 changes nothing. Axis order and scale factors are kept throughout.
void AbstractCrs::setDim(unsigned int dim) {
    if (primaryCode == 4979 && dim == 2) {
        primaryCode = 4326;
        secCompoundCode = 0;
        primaryDim = 2;
        secCompoundDim = 0;
    } else if (primaryCode == 4326 && dim == 3) {
        primaryCode = 4979;
        secCompoundCode = 0;
        primaryDim = 3;
        secCompoundDim = 0;
    } else if (dim == 2) {
        secCompoundCode = 0;
        secCompoundDim = 0;
    }
}

double AbstractCrs::getCompoundScaleFactor() const {
    // Without a third dimension the stored factors must not count, so two 2D objects never differ
    // through this value in isCompatible.
    if (getDim() < 3) {
        return 1.0;
    }
    return secCompoundDim != 0 ? secCompoundScaleFactor : primaryScaleFactor;
}

void AbstractCrs::get(unsigned int& primary, unsigned int& secondary, bool& eastNorthOrLonLat,
                      double& primaryFactor, double& secondaryFactor) const {
    primary = primaryCode;
    secondary = secCompoundCode;
    eastNorthOrLonLat = axisOrderEastNorthOrLonLat;
    primaryFactor = primaryScaleFactor;
    secondaryFactor = secCompoundScaleFactor;
}

bool AbstractCrs::isCodeCompatible(const AbstractCrs* const other) const {
    if (other == nullptr) {
        return false;
    }
    return codesCompatible(primaryCode, other->primaryCode);
}

bool AbstractCrs::isCompatible(const AbstractCrs* const other) const {
    // The code check comes first because it also rejects null, which the later operands
    // dereference. Factors are compared exactly, without a tolerance.
    return isCodeCompatible(other) &&
           axisOrderEastNorthOrLonLat == other->axisOrderEastNorthOrLonLat &&
           primaryScaleFactor == other->primaryScaleFactor && getDim() == other->getDim() &&
           getCompoundScaleFactor() == other->getCompoundScaleFactor();
}

// Scale factors, identifier and URN version are left out, so two equal objects can still fail
// isCompatible.
bool AbstractCrs::operator==(const AbstractCrs& other) const {
    return primaryCode == other.primaryCode && secCompoundCode == other.secCompoundCode &&
           primaryDim == other.primaryDim && secCompoundDim == other.secCompoundDim &&
           axisOrderEastNorthOrLonLat == other.axisOrderEastNorthOrLonLat && alias == other.alias;
}

bool AbstractCrs::isEqual(const AbstractCrs* const other) const {
    return other != nullptr && *this == *other;
}

// Default and unknown share primary code 0; only the secondary code, 1 here and 0 in setUnknown,
// tells them apart.
void AbstractCrs::setDefault() {
    primaryCode = 0;
    secCompoundCode = 1;
}

void AbstractCrs::setUnknown() {
    primaryCode = 0;
    secCompoundCode = 0;
}

void AbstractCrs::setScaleFactors(double primary, double secondary) {
    primaryScaleFactor = primary;
    secCompoundScaleFactor = secondary;
}

void AbstractCrs::transformTo(const AbstractCrs* const target, double& x, double& y) const {
    // The null z pointer marks a point without height; the overload below passes the address of
    // its z instead.
    transformer.transformTo(this, target, x, y, nullptr);
}

void AbstractCrs::transformTo(const AbstractCrs* const target, double& x, double& y,
                              double& z) const {
    transformer.transformTo(this, target, x, y, &z);
}

void AbstractCrs::transformTo(const AbstractCrs* const target, std::size_t count, double* x,
                              double* y, std::size_t stride, int* results) const {
    transformer.transformTo(this, target, count, x, y, nullptr, stride, results);
}

void AbstractCrs::transformTo(const AbstractCrs* const target, std::size_t count, double* x,
                              double* y, double* z, std::size_t stride, int* results) const {
    transformer.transformTo(this, target, count, x, y, z, stride, results);
}

} // namespace Terravex
