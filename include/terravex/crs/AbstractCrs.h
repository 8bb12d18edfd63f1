/// @file
/// The library's coordinate reference system object: EPSG primary code,
/// optional secondary (vertical) code of a compound CRS, dimensions, axis
/// order, scale factors, alias and the identifier text it was built under.
#pragma once

#include <cstddef>
#include <string>

#include <terravex/export.h>
#include <terravex/identifiers/CRSindicationFormatInfo.h>

namespace Terravex {

class CrsCreator;
class CoordTransformer;

/// A CRS is the default CRS (primary code 0, secondary code non-zero), the
/// unknown CRS (both codes 0) or an EPSG CRS. Its dimension is
/// primaryDim + secCompoundDim (2 or 3).
///
/// Units: geographic coordinates are in degrees, other coordinates in the
/// units of the EPSG CRS's own definition (metres for most projected CRSs),
/// in the CRS's axis order. The scale factors multiply those units: a
/// coordinate as a caller passes it to this CRS or gets it back is the
/// factor times the coordinate in the CRS's own units. The primary scale
/// factor applies to the first two coordinates, the compound scale factor
/// (getCompoundScaleFactor) to the third. transformTo divides the source's
/// coordinates by the source's factors before PROJ and multiplies PROJ's
/// results by the target's factors; between code-compatible CRSs (no PROJ)
/// it multiplies by target factor / source factor. With the default factors
/// 1.0 nothing is scaled.
///
/// Instances are made on the heap by a factory (CrsCreator) or by copy() and
/// deleted through the virtual destructor; the creator and the transformer
/// must outlive them. A CRS has no lock: queries may run on several threads,
/// changes need the caller's own care.
class TERRAVEX_API AbstractCrs {
public:
    /// The unknown CRS: both codes 0, two-dimensional, easting/longitude
    /// first, both scale factors 1.0, empty identifier, alias and URN
    /// version. creator and transformer are referred to, not owned.
    AbstractCrs(const CrsCreator& creator, const CoordTransformer& transformer);
    /// Copies every field, identifier, creator and transformer included.
    /// @throws std::bad_alloc
    AbstractCrs(const AbstractCrs& other);

    /// A new heap copy of the same concrete class, owned by the caller.
    /// @throws std::bad_alloc
    virtual AbstractCrs* copy() const = 0;
    /// Releases the CRS's texts.
    virtual ~AbstractCrs();
    /// Metres per coordinate unit of the primary CRS (per degree for a
    /// geographic CRS).
    virtual double getUnitEquivalentInM() const = 0;
    /// Whether the primary CRS has Cartesian (not angular) coordinates.
    virtual bool isCartesian() const = 0;
    /// True when the primary CRS has longitude/latitude coordinates (degrees).
    virtual bool isGeographic() const = 0;
    /// Copies codes, identifier, URN version, alias, dimensions, axis order and
    /// scale factors; creator and transformer stay. Through this operator a
    /// Proj4Crs keeps its own PROJ definition; Proj4Crs::operator= also
    /// assigns that.
    /// @throws std::bad_alloc
    virtual AbstractCrs& operator=(const AbstractCrs& other);
    /// Derives the dimensions from the codes.
    virtual void setDimFromCodes() = 0;
    /// Sets both codes, the identifier and what the concrete class derives from
    /// them; with init true also the EPSG axis order and dimensions.
    /// @throws Misconfigured in Proj4Crs when PROJ cannot initialise the
    ///         primary code.
    virtual void setCode(unsigned int primary, unsigned int secondary, bool init) = 0;
    /// Sets the axis order EPSG defines for the primary code.
    virtual void setEpsgStandardAxisOrder() = 0;
    /// Codes (as setCode without init), axis order and scale factors in one
    /// call; dimensions stay. The factors multiply the CRS's own units (see
    /// the class description).
    /// @throws Misconfigured in Proj4Crs when PROJ cannot initialise the
    ///         primary code.
    virtual void setCustomProperties(unsigned int primary, unsigned int secondary,
                                     bool axisOrderEastNorthOrLonLat, double primaryScaleFactor,
                                     double secCompoundScaleFactor) = 0;
    /// Makes the CRS two-dimensional; codes and identifier stay.
    virtual void forceDim2D();
    /// Sets the axis order in which callers pass and get coordinates: true
    /// easting/longitude first, false northing/latitude first.
    virtual void setAxisOrderEastNorthOrLonLat(bool eastNorthOrLonLat);
    /// 4979 to 2 gives 4326; 4326 to 3 gives 4979; 2 drops the secondary code;
    /// any other change does nothing. Only the codes and dimensions change:
    /// the identifier text and, in a Proj4Crs, the PROJ definition stay those
    /// of the earlier code (setCode rebuilds both).
    virtual void setDim(unsigned int dim);

    /// EPSG code of the primary CRS (horizontal, or 3D geographic); 0 for the
    /// default and the unknown CRS.
    unsigned int getPrimaryCode() const { return primaryCode; }
    /// EPSG code of the vertical member of a compound CRS, else 0 (for the
    /// default CRS non-zero, for the unknown CRS 0).
    unsigned int getSecCompoundCode() const { return secCompoundCode; }
    /// Number of dimensions, 2 or 3.
    unsigned int getDim() const { return primaryDim + secCompoundDim; }
    /// The factor of the first two coordinates: coordinate as passed =
    /// factor × coordinate in the CRS's own units (see the class description).
    double getPrimaryScaleFactor() const { return primaryScaleFactor; }
    /// The factor of the third coordinate: 1.0 below dimension 3, else the
    /// secondary factor of a compound CRS or the primary factor of a 3D CRS.
    double getCompoundScaleFactor() const;
    /// Writes the codes, the axis order (true east/north) and both scale
    /// factors into the arguments.
    void get(unsigned int& primary, unsigned int& secondary, bool& axisOrderEastNorthOrLonLat,
             double& primaryScaleFactor, double& secCompoundScaleFactor) const;
    /// Whether this is the default CRS (primary code 0, secondary non-zero).
    bool isDefault() const { return primaryCode == 0 && secCompoundCode != 0; }
    /// Whether this is the unknown CRS (both codes 0).
    bool isUnknown() const { return primaryCode == 0 && secCompoundCode == 0; }
    /// Whether callers pass and get coordinates easting/longitude first.
    bool isAxisOrderEastNorthOrLonLat() const { return axisOrderEastNorthOrLonLat; }
    /// Whether the axis order is WMS's: easting/longitude first.
    bool isWmsAxisOrder() const { return axisOrderEastNorthOrLonLat; }
    /// Equal primary codes, or 4326 and 4979; false for null.
    bool isCodeCompatible(const AbstractCrs* const other) const;
    /// Code-compatible with equal axis order, primary scale factor, dimension
    /// and compound scale factor.
    bool isCompatible(const AbstractCrs* const other) const;
    /// Equal codes, dimensions, axis order and alias; identifier, URN version
    /// and scale factors take no part.
    bool operator==(const AbstractCrs& other) const;
    /// operator== for a pointer; false for null.
    bool isEqual(const AbstractCrs* const other) const;
    /// Not operator==.
    bool operator!=(const AbstractCrs& other) const { return !(*this == other); }
    /// The factory that made this CRS.
    const CrsCreator& getCreator() const { return creator; }

    /// Makes this the default CRS: primary code 0, secondary code 1. Only the
    /// codes change: the identifier text and, in a Proj4Crs, the PROJ
    /// definition stay those of the earlier code.
    void setDefault();
    /// Makes this the unknown CRS: both codes 0. Only the codes change: the
    /// identifier text and, in a Proj4Crs, the PROJ definition stay those of
    /// the earlier code.
    void setUnknown();
    /// Makes the axis order easting/longitude first.
    void forceWmsAxisOrder() { axisOrderEastNorthOrLonLat = true; }
    /// Sets the primary and the secondary (compound) scale factor, each
    /// multiplying the CRS's own units (see the class description).
    void setScaleFactors(double primary, double secondary);
    /// Sets the factor of the first two coordinates.
    void setPrimaryScaleFactor(double factor) { primaryScaleFactor = factor; }
    /// Sets the factor of the third coordinate of a compound CRS.
    void setSecCompoundScaleFactor(double factor) { secCompoundScaleFactor = factor; }
    /// Sets the alias (empty: none). @throws std::bad_alloc
    void setAlias(const std::string& text) { alias = text; }

    /// Transforms a point in place from this CRS to target (axis order and scale
    /// of this CRS on the way in, of target on the way out; degrees for
    /// geographic CRSs).
    /// @throws Misconfigured for a CRS without PROJ definition.
    /// @throws TransExecException when PROJ fails or the point lies outside
    ///         this CRS's domain (a coordinate not finite, a geographic
    ///         latitude beyond 90 degrees); the point is then left as it was.
    void transformTo(const AbstractCrs* const target, double& x, double& y) const;
    /// The same for a three-dimensional point; z is scaled by the compound
    /// scale factors and must be finite.
    /// @throws Misconfigured for a CRS without PROJ definition.
    /// @throws TransExecException when PROJ fails or the point lies outside
    ///         this CRS's domain; the point is then left as it was.
    void transformTo(const AbstractCrs* const target, double& x, double& y, double& z) const;

    /// Batch transformation: count points in place from this CRS to target,
    /// each with exactly the result of the single-point transformTo. Point i is
    /// x[i * stride], y[i * stride] (and z[i * stride]); stride counts doubles
    /// and is at least 1, so interleaved coordinates work too (x = xy,
    /// y = xy + 1, stride 2). With results (an array of count ints, one per
    /// point), results[i] becomes 0 for a transformed point and PROJ's non-zero
    /// error number for a point PROJ cannot transform, which is left as it
    /// was.
    /// @throws TransExecException without results, for the first point that
    ///         fails, after every point has been put back as it was.
    /// @throws Misconfigured, with no point changed, for a CRS without PROJ
    ///         definition.
    /// @throws ObHelpers::UnexpectedException for stride 0.
    void transformTo(const AbstractCrs* const target, std::size_t count, double* x, double* y,
                     std::size_t stride = 1, int* results = nullptr) const;
    /// The batch transformation of three-dimensional points; as the one
    /// above, with z[i * stride] the third coordinate of point i.
    /// @throws TransExecException without results, for the first point that
    ///         fails, after every point has been put back as it was.
    /// @throws Misconfigured, with no point changed, for a CRS without PROJ
    ///         definition.
    /// @throws ObHelpers::UnexpectedException for stride 0.
    void transformTo(const AbstractCrs* const target, std::size_t count, double* x, double* y,
                     double* z, std::size_t stride = 1, int* results = nullptr) const;

    /// Transforms a bounding box in place from this CRS to target, as a WFS
    /// BBOX filter or OGC API's bbox with bbox-crs needs it: minX, minY,
    /// maxX and maxY are in this CRS's axis order, units and scale factors
    /// on the way in and in target's on the way out. The result is the
    /// smallest box in target that holds the box's corners and densifyPoints
    /// points between the corners of each edge (so that curved edges are
    /// covered), transformed with the batch transformTo; points that fail
    /// are skipped. For a geographic source a longitude minimum above the
    /// maximum is a box across the antimeridian. For a geographic target a
    /// box across the antimeridian comes back with its longitude minimum
    /// above its maximum, and a box around a pole reaches latitude 90 (-90)
    /// with longitudes -180 to 180. Code-compatible CRSs map the two corners
    /// exactly, unless one lies beyond a pole. The box is left as it was on
    /// every exception.
    /// @param target the CRS to transform the box to.
    /// @param minX, minY, maxX, maxY the box, in this CRS's axis order and
    ///        units (degrees for a geographic CRS) on the way in, in target's
    ///        on the way out.
    /// @param densifyPoints points added between the corners of each edge,
    ///        0 to 10000.
    /// @throws ObHelpers::UnexpectedException for a value that is not finite,
    ///         a minimum above its maximum (but a geographic source's
    ///         longitude) and densifyPoints outside 0 to 10000.
    /// @throws Misconfigured for a CRS without PROJ definition.
    /// @throws TransExecException when no point can be transformed.
    void transformBoundsTo(const AbstractCrs* target, double& minX, double& minY, double& maxX,
                           double& maxY, int densifyPoints = 21) const;

    /// The identifier ("EPSG:P", "EPSG:P*EPSG:S"); empty for the default and
    /// the unknown CRS. With useAlias a non-empty alias is the whole result.
    std::string getAliasOrIdentifier(bool useAlias) const;
    /// "urn:ogc:def:crs:EPSG:V:P" or the compound form; version falls back to the
    /// CRS's own URN version. Empty for the default and the unknown CRS. With
    /// useAlias a non-empty alias is the whole result.
    std::string getAliasOrAsOgcURN(const std::string& version, bool useAlias) const;
    /// urlBase + "#" + urlTemplate (urlCompoundTemplate for a CRS with a
    /// secondary code), in which the byte 1 is replaced by the primary and
    /// the byte 2 by the secondary code.
    /// @throws ObHelpers::UnexpectedException for the default and the unknown
    ///         CRS.
    std::string getAsURL(const std::string& urlBase, const std::string& urlTemplate,
                         const std::string& urlCompoundTemplate) const;
    /// The form info selects: OGC URN with info's version, URL with info's
    /// base and templates, or identifier; empty text for an unknown format.
    /// With useAlias a non-empty alias is the whole result.
    /// @throws ObHelpers::UnexpectedException for the URL form of the default
    ///         and the unknown CRS.
    std::string getAliasOrAsFormat(const CRSindicationFormatInfo& info, bool useAlias) const;
    /// The text form: identifier ";" EN|NE ";" primary scale factor
    /// [";" compound scale factor for a compound CRS], which
    /// CrsCreator::createFromSpecialTextFormat reads back.
    /// @throws ObHelpers::UnexpectedException for the default and the unknown
    ///         CRS.
    std::string getAsText() const;
    /// The OGC HTTP URI: "http://www.opengis.net/def/crs/EPSG/" V "/" P, or for a
    /// compound CRS of dimension 3 "http://www.opengis.net/def/crs-compound?1="
    /// and that URI of P, "&2=" and that of S. V is the URN version, "0" when it
    /// is empty or cannot stand in a URI. WGS 84 longitude first (4326, or
    /// 4979, easting first and not compound) is written as OGC's
    /// "http://www.opengis.net/def/crs/OGC/1.3/CRS84" (".../OGC/0/CRS84h"),
    /// since the EPSG URIs name latitude first. The alias is not used.
    ///
    /// A URI names an axis order: the EPSG URI the one EPSG defines for P (the
    /// order setEpsgStandardAxisOrder sets). A CRS with another axis order
    /// (an overridden one, such as 31467 easting first, or a longitude-first
    /// compound CRS of 4326) has no URI: the result is the empty text, as it
    /// is for the default and the unknown CRS. For a configuration with the
    /// property "AcceptOgcHttpUri", createFromName reads every URI written
    /// for one of its CRSs back into the same codes and axis order;
    /// CrsCreator::createFromOgcHttpUri reads it back too.
    /// Only reads the CRS: callable on several threads at once.
    /// @throws std::bad_alloc
    std::string getAsOgcHttpUri() const;
    /// The OGC URN that names this CRS's axis order, as WFS writes srsName and
    /// the capabilities' CRS lists: "urn:ogc:def:crs:OGC:1.3:CRS84" for WGS 84
    /// longitude first (4326 easting first, not compound),
    /// "urn:ogc:def:crs:OGC::CRS84h" for 4979 easting first, otherwise
    /// getAliasOrAsOgcURN("", false) ("urn:ogc:def:crs:EPSG::25832", with the
    /// CRS's own URN version when it has one) when the axis order is the one
    /// EPSG defines for the primary code (the horizontal part of a compound
    /// CRS). The empty text for any other axis order (see getAsOgcHttpUri)
    /// and for the default and the unknown CRS. The alias is not used.
    /// For a configuration with the property "AcceptOgcHttpUri",
    /// createFromName reads every URN written for one of its CRSs back into
    /// the same codes and axis order (the CRS84 URNs included).
    /// Only reads the CRS: callable on several threads at once.
    /// @throws std::bad_alloc
    std::string getAsOgcUrnNamingAxisOrder() const;
    /// The safe CURIE OGC API uses in query parameters such as bbox-crs:
    /// "[EPSG:" P "]", "[OGC:CRS84]" for WGS 84 longitude first (4326 easting
    /// first), "[OGC:CRS84h]" for 4979 easting first. Under the rule of
    /// getAsOgcHttpUri: the empty text when no URI names the CRS's axis order,
    /// and also for a compound CRS of dimension 3 (no CURIE names one) and
    /// the default and the unknown CRS. For a configuration with the property
    /// "AcceptOgcHttpUri", createFromName reads every CURIE written for one of
    /// its CRSs back into the same codes and axis order.
    /// Only reads the CRS: callable on several threads at once.
    /// @throws std::bad_alloc
    std::string getAsSafeCurie() const;

    /// The alias under which the configuration offers this CRS; empty if none.
    const std::string& getAlias() const { return alias; }
    /// The version segment of the OGC URN the CRS was read from; empty if none.
    const std::string& getUrnVersion() const { return urnVersion; }
    /// Sets the URN version written by getAliasOrAsOgcURN and getAsOgcHttpUri.
    /// @throws std::bad_alloc
    void setUrnVersion(const std::string& version) { urnVersion = version; }
    /// The factor of the third coordinate of a compound CRS as stored (see
    /// getCompoundScaleFactor for the one applied).
    double getSecCompoundScaleFactor() const { return secCompoundScaleFactor; }
    /// Dimensions of the primary CRS: 2, or 3 for a 3D CRS.
    unsigned int getPrimaryDim() const { return primaryDim; }
    /// Dimensions of the vertical member: 1 for a compound CRS, else 0.
    unsigned int getSecCompoundDim() const { return secCompoundDim; }
    /// The transformer transformTo uses.
    const CoordTransformer& getTransformer() const { return transformer; }

protected:
    unsigned int primaryCode;            ///< EPSG code of the primary CRS; 0: default or unknown
    unsigned int secCompoundCode;        ///< EPSG code of the vertical member; 0: not compound
    std::string identifier;              ///< "EPSG:P" or "EPSG:P*EPSG:S", written by setCode
    unsigned int primaryDim;             ///< dimensions of the primary CRS, 2 or 3
    unsigned int secCompoundDim;         ///< dimensions of the vertical member, 0 or 1
    bool axisOrderEastNorthOrLonLat;     ///< true: easting/longitude first
    std::string alias;                   ///< the configured alias; empty if none
    std::string urnVersion;              ///< version of the URN read; empty if none
    double primaryScaleFactor;           ///< factor of the first two coordinates
    double secCompoundScaleFactor;       ///< factor of the third coordinate of a compound CRS
    const CrsCreator& creator;           ///< the factory that made the CRS; not owned
    const CoordTransformer& transformer; ///< the transformer transformTo uses; not owned
};

} // namespace Terravex
