// The PROJ-backed CRS: binds the primary EPSG code to a PROJ definition
// created from "+init=epsg:<code>" once per code and process and shared by
// every CRS of that code.
#pragma once

#include <terravex/crs/AbstractCrs.h>
#include <terravex/export.h>

namespace Terravex {

class TERRAVEX_API Proj4Crs : public AbstractCrs {
public:
    // Builds the CRS and binds it with setCode(primary, secondary, epsgDefaults).
    // Throws Misconfigured when PROJ cannot initialise the primary code.
    Proj4Crs(const CrsCreator& creator, const CoordTransformer& transformer, unsigned int primary,
             unsigned int secondary, bool epsgDefaults);
    Proj4Crs(const Proj4Crs& other);
    // Assigns what AbstractCrs assigns, then the PROJ definition.
    Proj4Crs& operator=(const Proj4Crs& other);
    using AbstractCrs::operator=;

    AbstractCrs* copy() const override;
    ~Proj4Crs() override;
    // 111319.4907931134 (metres per degree) for a geographic CRS, else 1.0.
    double getUnitEquivalentInM() const override;
    bool isCartesian() const override;
    // PROJ's lat/long answer; false for a CRS without definition.
    bool isGeographic() const override;
    void setDimFromCodes() override;
    // Throws Misconfigured when PROJ cannot initialise the primary code.
    void setCode(unsigned int primary, unsigned int secondary, bool epsgDefaults) override;
    void setEpsgStandardAxisOrder() override;
    void setCustomProperties(unsigned int primary, unsigned int secondary,
                             bool axisOrderEastNorthOrLonLat, double primaryScaleFactor,
                             double secCompoundScaleFactor) override;

    // The PROJ definition of the primary code (owned by the process-wide
    // cache), or null for the default and the unknown CRS.
    void* getProjDef() const { return projDef; }

private:
    void initProj4();

    void* projDef;
};

} // namespace Terravex
