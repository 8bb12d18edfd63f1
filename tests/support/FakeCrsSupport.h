// Pieces shared by the CRS fakes of the test programs that run without PROJ.
#pragma once

#include <string>

#include <terravex/crs/AbstractCrs.h>
#include <terravex/crs/CoordTransformer.h>

namespace Terravex {
namespace test {

// A transformer that leaves every point as it is.
class NullTransformer : public CoordTransformer {
protected:
    void transform(const AbstractCrs* const, const AbstractCrs* const, double&, double&,
                   double*) const override {}
};

inline const NullTransformer& nullTransformer() {
    static const NullTransformer transformer;
    return transformer;
}

// "EPSG:P" or "EPSG:P*EPSG:S" (for a secondary code other than 0); empty for
// primary code 0.
inline std::string epsgIdentifier(unsigned int primary, unsigned int secondary) {
    std::string text;
    if (primary != 0) {
        text = "EPSG:" + std::to_string(primary);
        if (secondary != 0) {
            text += "*EPSG:" + std::to_string(secondary);
        }
    }
    return text;
}

// A CRS base whose custom properties set the codes through setCode (without
// EPSG defaults), then axis order and scale factors as given.
class CustomPropertiesBySetCode : public AbstractCrs {
public:
    using AbstractCrs::AbstractCrs;

    void setCustomProperties(unsigned int primary, unsigned int secondary, bool eastNorth,
                             double primaryFactor, double secondaryFactor) override {
        setCode(primary, secondary, false);
        axisOrderEastNorthOrLonLat = eastNorth;
        primaryScaleFactor = primaryFactor;
        secCompoundScaleFactor = secondaryFactor;
    }
};

} // namespace test
} // namespace Terravex
