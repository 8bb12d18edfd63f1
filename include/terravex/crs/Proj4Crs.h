/// @file
/// The PROJ-backed CRS: binds the primary EPSG code to a PROJ definition
/// created from `+init=epsg:<code>` once per code and process and shared by
/// every CRS of that code.
#pragma once

#include <atomic>

#include <terravex/crs/AbstractCrs.h>
#include <terravex/export.h>

namespace Terravex {

namespace projadapter {
/// The library's own record of a PROJ CRS; opaque outside the library.
struct DefinitionFacts;
} // namespace projadapter

/// The only concrete CRS: an AbstractCrs bound to the PROJ definition of its
/// primary code, read from the "epsg" file of the PROJ directory. Units and
/// scale factors are those of AbstractCrs.
class TERRAVEX_API Proj4Crs : public AbstractCrs {
public:
    /// Builds the CRS and binds it with setCode(primary, secondary, epsgDefaults).
    /// @throws Misconfigured when PROJ cannot initialise the primary code,
    ///         or when its definition has no horizontal part (a vertical
    ///         CRS is only the second member of a compound CRS).
    Proj4Crs(const CrsCreator& creator, const CoordTransformer& transformer, unsigned int primary,
             unsigned int secondary, bool epsgDefaults);
    /// Copies every field; the copy shares the PROJ definition.
    /// @throws std::bad_alloc
    Proj4Crs(const Proj4Crs& other);
    /// Assigns what AbstractCrs assigns, then the PROJ definition.
    /// @throws std::bad_alloc
    Proj4Crs& operator=(const Proj4Crs& other);
    using AbstractCrs::operator=;

    /// A new heap Proj4Crs equal to this one, owned by the caller.
    /// @throws std::bad_alloc
    AbstractCrs* copy() const override;
    ~Proj4Crs() override;
    /// 111319.4907931134 (metres per degree) for a geographic CRS, else 1.0.
    double getUnitEquivalentInM() const override;
    /// Whether the CRS is not geographic.
    bool isCartesian() const override;
    /// PROJ's lat/long answer; false for a CRS without definition.
    bool isGeographic() const override;
    /// Whether the primary CRS is geocentric (X, Y, Z in metres from the
    /// earth's centre; also when bound to WGS 84 by a datum shift): its points
    /// always have three coordinates. False for a CRS without definition.
    /// Cheap and safe on any thread; throws nothing.
    bool isGeocentric() const;
    /// 4979: three dimensions; a secondary code: two plus one; else two.
    void setDimFromCodes() override;
    /// Sets the codes and the identifier (kept as it was for primary code 0)
    /// and binds the PROJ definition of the primary code, created once per
    /// code and process (none for code 0); with epsgDefaults also the EPSG
    /// axis order and the dimensions.
    /// @throws Misconfigured when PROJ cannot initialise the primary code,
    ///         or when its definition has no horizontal part (a vertical
    ///         CRS is only the second member of a compound CRS).
    void setCode(unsigned int primary, unsigned int secondary, bool epsgDefaults) override;
    /// The axis order of the axis-order file for the primary code;
    /// easting/longitude first for a code it does not list.
    void setEpsgStandardAxisOrder() override;
    /// setCode without EPSG defaults, then the axis order and both scale
    /// factors.
    /// @throws Misconfigured when PROJ cannot initialise the primary code,
    ///         or when its definition has no horizontal part (a vertical
    ///         CRS is only the second member of a compound CRS).
    void setCustomProperties(unsigned int primary, unsigned int secondary,
                             bool axisOrderEastNorthOrLonLat, double primaryScaleFactor,
                             double secCompoundScaleFactor) override;

    /// The PROJ definition of the primary code, or null for the default and
    /// the unknown CRS. An opaque handle for the library's transformer: it
    /// belongs to the process-wide definition cache and lives until the
    /// process ends; a host must not release it, and its type and contents
    /// may change between versions.
    void* getProjDef() const { return projDef; }

    /// PROJ's database CRS for the CRS's current codes, which transformations
    /// use in place of the definition when database transformation is on
    /// (Proj4Transformer::setDatabaseTransformation): "EPSG:<primary>", or
    /// with withHeight and a compound CRS of dimension 3 the compound
    /// "EPSG:<primary>+<secondary>". Null when PROJ's database has no such
    /// CRS (a code of the host's own, or no database installed) and for
    /// primary code 0. An opaque handle for the library's transformer, as
    /// getProjDef's; looked up in PROJ's database on first use (some
    /// milliseconds) and then kept. Safe to call from several threads.
    const projadapter::DefinitionFacts* getDatabaseDef(bool withHeight) const;

private:
    void initProj4();

    void* projDef;
    // getDatabaseDef's handles without and with the height, once looked up.
    mutable std::atomic<const projadapter::DefinitionFacts*> databaseDef2D{nullptr};
    mutable std::atomic<const projadapter::DefinitionFacts*> databaseDef3D{nullptr};
};

} // namespace Terravex
