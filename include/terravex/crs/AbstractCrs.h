// The library's coordinate reference system object: EPSG primary code,
// optional secondary (vertical) code of a compound CRS, dimensions, axis
// order, scale factors, alias and the identifier text it was built under.
#pragma once

#include <cstddef>
#include <string>

#include <terravex/export.h>
#include <terravex/identifiers/CRSindicationFormatInfo.h>

namespace Terravex {

class CrsCreator;
class CoordTransformer;

// A CRS is the default CRS (primary code 0, secondary code non-zero), the
// unknown CRS (both codes 0) or an EPSG CRS. Its dimension is
// primaryDim + secCompoundDim (2 or 3). Geographic coordinates are in degrees.
// Instances are made on the heap by a factory (CrsCreator) or by copy() and
// deleted through the virtual destructor; the creator and the transformer
// must outlive them.
class TERRAVEX_API AbstractCrs {
public:
    AbstractCrs(const CrsCreator& creator, const CoordTransformer& transformer);
    AbstractCrs(const AbstractCrs& other);

    // A new heap copy of the same concrete class, owned by the caller.
    virtual AbstractCrs* copy() const = 0;
    virtual ~AbstractCrs();
    // Metres per coordinate unit of the primary CRS.
    virtual double getUnitEquivalentInM() const = 0;
    virtual bool isCartesian() const = 0;
    // True when the primary CRS has longitude/latitude coordinates.
    virtual bool isGeographic() const = 0;
    // Copies codes, identifier, URN version, alias, dimensions, axis order and
    // scale factors; creator and transformer stay.
    virtual AbstractCrs& operator=(const AbstractCrs& other);
    // Derives the dimensions from the codes.
    virtual void setDimFromCodes() = 0;
    // Sets both codes, the identifier and what the concrete class derives from
    // them; with init true also the EPSG axis order and dimensions.
    virtual void setCode(unsigned int primary, unsigned int secondary, bool init) = 0;
    // Sets the axis order EPSG defines for the primary code.
    virtual void setEpsgStandardAxisOrder() = 0;
    // Codes, axis order and scale factors in one call; dimensions stay.
    virtual void setCustomProperties(unsigned int primary, unsigned int secondary,
                                     bool axisOrderEastNorthOrLonLat, double primaryScaleFactor,
                                     double secCompoundScaleFactor) = 0;
    // Makes the CRS two-dimensional; codes and identifier stay.
    virtual void forceDim2D();
    virtual void setAxisOrderEastNorthOrLonLat(bool eastNorthOrLonLat);
    // 4979 to 2 gives 4326; 4326 to 3 gives 4979; 2 drops the secondary code.
    virtual void setDim(unsigned int dim);

    unsigned int getPrimaryCode() const { return primaryCode; }
    unsigned int getSecCompoundCode() const { return secCompoundCode; }
    unsigned int getDim() const { return primaryDim + secCompoundDim; }
    double getPrimaryScaleFactor() const { return primaryScaleFactor; }
    // The factor of the third coordinate: 1.0 below dimension 3, else the
    // secondary factor of a compound CRS or the primary factor of a 3D CRS.
    double getCompoundScaleFactor() const;
    void get(unsigned int& primary, unsigned int& secondary, bool& axisOrderEastNorthOrLonLat,
             double& primaryScaleFactor, double& secCompoundScaleFactor) const;
    bool isDefault() const { return primaryCode == 0 && secCompoundCode != 0; }
    bool isUnknown() const { return primaryCode == 0 && secCompoundCode == 0; }
    bool isAxisOrderEastNorthOrLonLat() const { return axisOrderEastNorthOrLonLat; }
    // WMS axis order is easting/longitude first.
    bool isWmsAxisOrder() const { return axisOrderEastNorthOrLonLat; }
    // Equal primary codes, or 4326 and 4979.
    bool isCodeCompatible(const AbstractCrs* const other) const;
    // Code-compatible with equal axis order, primary scale factor, dimension
    // and compound scale factor.
    bool isCompatible(const AbstractCrs* const other) const;
    // Equal codes, dimensions, axis order and alias.
    bool operator==(const AbstractCrs& other) const;
    bool isEqual(const AbstractCrs* const other) const;
    bool operator!=(const AbstractCrs& other) const { return !(*this == other); }
    const CrsCreator& getCreator() const { return creator; }

    void setDefault();
    void setUnknown();
    void forceWmsAxisOrder() { axisOrderEastNorthOrLonLat = true; }
    void setScaleFactors(double primary, double secondary);
    void setPrimaryScaleFactor(double factor) { primaryScaleFactor = factor; }
    void setSecCompoundScaleFactor(double factor) { secCompoundScaleFactor = factor; }
    void setAlias(const std::string& text) { alias = text; }

    // Transforms a point in place from this CRS to target (axis order and scale
    // of this CRS on the way in, of target on the way out). Throws
    // Misconfigured for a CRS without PROJ definition and TransExecException
    // when PROJ fails; the point is then left as it was.
    void transformTo(const AbstractCrs* const target, double& x, double& y) const;
    void transformTo(const AbstractCrs* const target, double& x, double& y, double& z) const;

    // Batch transformation: count points in place from this CRS to target,
    // each with exactly the result of the single-point transformTo. Point i is
    // x[i * stride], y[i * stride] (and z[i * stride]); stride counts doubles
    // and is at least 1, so interleaved coordinates work too (x = xy,
    // y = xy + 1, stride 2). With results (an array of count ints, one per
    // point), results[i] becomes 0 for a transformed point and PROJ's non-zero
    // error number for a point PROJ cannot transform, which is left as it
    // was. Without results the first such point throws TransExecException
    // after every point has been put back as it was. Throws Misconfigured,
    // with no point changed, for a CRS without PROJ definition, and
    // ObHelpers::UnexpectedException for stride 0.
    void transformTo(const AbstractCrs* const target, std::size_t count, double* x, double* y,
                     std::size_t stride = 1, int* results = nullptr) const;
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
    /// exactly, unless one lies beyond a pole. Throws
    /// ObHelpers::UnexpectedException for a value that is not finite, a
    /// minimum above its maximum (but a geographic source's longitude) and
    /// densifyPoints outside 0 to 10000; Misconfigured for a CRS without PROJ
    /// definition; TransExecException when no point can be transformed. The
    /// box is left as it was on every exception.
    void transformBoundsTo(const AbstractCrs* target, double& minX, double& minY, double& maxX,
                           double& maxY, int densifyPoints = 21) const;

    // Output forms. useAlias prefers a non-empty alias as the whole result.
    // The identifier ("EPSG:P", "EPSG:P*EPSG:S"); empty for default/unknown.
    std::string getAliasOrIdentifier(bool useAlias) const;
    // "urn:ogc:def:crs:EPSG:V:P" or the compound form; version falls back to the
    // CRS's own URN version. Empty for the default and the unknown CRS.
    std::string getAliasOrAsOgcURN(const std::string& version, bool useAlias) const;
    // urlBase "#" template with the bytes 1 and 2 replaced by the codes.
    // Throws ObHelpers::UnexpectedException for the default and unknown CRS.
    std::string getAsURL(const std::string& urlBase, const std::string& urlTemplate,
                         const std::string& urlCompoundTemplate) const;
    // The form info selects (empty text for an unknown format).
    std::string getAliasOrAsFormat(const CRSindicationFormatInfo& info, bool useAlias) const;
    // identifier ";" EN|NE ";" primary scale [";" compound scale]. Throws
    // ObHelpers::UnexpectedException for the default and unknown CRS.
    std::string getAsText() const;
    // The OGC HTTP URI: "http://www.opengis.net/def/crs/EPSG/" V "/" P, or for a
    // compound CRS of dimension 3 "http://www.opengis.net/def/crs-compound?1="
    // and that URI of P, "&2=" and that of S. V is the URN version, "0" when it
    // is empty or cannot stand in a URI. WGS 84 longitude first (4326, or
    // 4979, easting first and not compound) is written as OGC's
    // "http://www.opengis.net/def/crs/OGC/1.3/CRS84" (".../OGC/0/CRS84h"),
    // since the EPSG URIs name latitude first. The alias is not used. Empty
    // for the default and the unknown CRS; createFromOgcHttpUri reads it back.
    std::string getAsOgcHttpUri() const;

    const std::string& getAlias() const { return alias; }
    const std::string& getUrnVersion() const { return urnVersion; }
    void setUrnVersion(const std::string& version) { urnVersion = version; }
    double getSecCompoundScaleFactor() const { return secCompoundScaleFactor; }
    unsigned int getPrimaryDim() const { return primaryDim; }
    unsigned int getSecCompoundDim() const { return secCompoundDim; }
    const CoordTransformer& getTransformer() const { return transformer; }

protected:
    unsigned int primaryCode;
    unsigned int secCompoundCode;
    std::string identifier;
    unsigned int primaryDim;
    unsigned int secCompoundDim;
    bool axisOrderEastNorthOrLonLat;
    std::string alias;
    std::string urnVersion;
    double primaryScaleFactor;
    double secCompoundScaleFactor;
    const CrsCreator& creator;
    const CoordTransformer& transformer;
};

} // namespace Terravex
