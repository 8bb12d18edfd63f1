/// @file
/// The frame through which CRS objects are obtained: the pool of ready CRSs
/// (looked up by name and code), the creator that also makes CRSs from codes
/// and identifier texts, and the PROJ-backed creator bound to a configuration.
#pragma once

#include <cstdint>
#include <string>

#include <terravex/crs/Crs.h>
#include <terravex/export.h>

namespace Terravex {

class AbstractCrs;
class CoordTransformer;
class CrsConfig;

/// Lookup of ready-made CRSs. The results belong to the pool (borrowed, null
/// when the pool has none).
class TERRAVEX_API CrsPool {
public:
    /// A pool; the frame has no state.
    CrsPool() = default;
    /// A pool; the frame has no state.
    CrsPool(const CrsPool&) = default;
    /// Copies nothing and returns this pool.
    CrsPool& operator=(const CrsPool&) { return *this; }
    /// The CRS entered under name, or null.
    /// @throws CrsNotConfigured on a miss with throwIfMissing.
    virtual const AbstractCrs* getFromNameCache(const std::string& name,
                                                bool throwIfMissing) const = 0;
    /// The CRS entered under code ("4326", "P*S" for a compound CRS), or null.
    /// @throws CrsNotConfigured on a miss with throwIfMissing.
    virtual const AbstractCrs* getFromCodeCache(const std::string& code,
                                                bool throwIfMissing) const = 0;

protected:
    /// Not deleted through a pool pointer.
    ~CrsPool() = default;
};

/// A pool that also creates CRSs, from EPSG codes (left to a derived class)
/// and from identifier texts in every accepted syntax (its own parsers). Every
/// create... result is a new heap object owned by the caller; parsers return
/// null for a text not of their syntax. The parsers create through
/// createFromCode, so Misconfigured from it (a code PROJ cannot initialise)
/// passes through them.
class TERRAVEX_API CrsCreator : public CrsPool {
public:
    /// A creator; the frame has no state.
    CrsCreator() = default;
    /// A creator; the frame has no state.
    CrsCreator(const CrsCreator&) = default;
    /// Copies nothing and returns this creator.
    CrsCreator& operator=(const CrsCreator&) { return *this; }
    virtual ~CrsCreator();

    /// Resolves any accepted identifier: first the name cache (a borrowing
    /// handle), then the URN, GML, EPSG and WFS 1.1 parsers (an owning handle).
    /// Unresolved: CrsUnknownSyntaxOrAlias with throwIfUnavailable, else an
    /// empty handle. With onlyConfigured, a CRS the configuration does not
    /// offer gives CrsNotConfigured (or an empty handle). Code 0 is no EPSG
    /// code: every parser gives null for a text whose primary code is 0. A
    /// primary code whose definition has no horizontal part (a vertical CRS)
    /// gives Misconfigured with throwIfUnavailable, else an empty handle.
    /// @throws CrsUnknownSyntaxOrAlias, CrsNotConfigured with
    ///         throwIfUnavailable, as above.
    /// @throws ObHelpers::ConversionError from an OGC URN whose code is not a
    ///         number.
    /// @throws Misconfigured from PROJ.
    virtual Crs createFromName(const std::string& name, bool throwIfUnavailable,
                               bool onlyConfigured) const;
    /// A new CRS for the codes; epsgDefaults applies the EPSG axis order and
    /// the dimensions implied by the codes.
    /// @throws Misconfigured when PROJ cannot initialise the primary code.
    virtual AbstractCrs* createFromCode(unsigned int primary, unsigned int secondary,
                                        bool epsgDefaults) const = 0;
    /// Prepares the factory's environment.
    /// @throws Misconfigured when it cannot be prepared.
    virtual void init() = 0;
    /// A new default CRS (primary code 0, secondary non-zero, no PROJ
    /// definition), owned by the caller.
    virtual AbstractCrs* createDefault() const = 0;
    /// A new unknown CRS (both codes 0, no PROJ definition), owned by the
    /// caller.
    virtual AbstractCrs* createUnknown() const = 0;
    /// "EPSG:" code, "EPSG:" code "*EPSG:" code, or bare codes (at most 13
    /// characters). A bad number gives null.
    /// @throws Misconfigured from createFromCode.
    virtual AbstractCrs* createFromEPSG(const std::string& name, bool epsgDefaults) const;
    /// name ";" axis ";" scale [";" compound scale], name configured; the
    /// scale factors multiply the CRS's own units (see AbstractCrs). Fewer
    /// than three fields give null.
    /// @throws CrsNotConfigured for a name the configuration does not offer.
    /// @throws ObHelpers::ConversionError for a scale factor that is not a
    ///         number, or not one from 2^-511 to 2^511 (about 1.5e-154 to
    ///         6.7e153: zero, negative and non-finite factors are none; in
    ///         that range a factor's reciprocal and the ratio of two factors
    ///         are finite normal doubles).
    /// @throws FatalSubsystemError ("114").
    virtual AbstractCrs* createFromSpecialTextFormat(const std::string& text) const;
    /// OGC URN body from startPos on ("def:crs:EPSG:version:code", compound
    /// forms).
    /// @throws ObHelpers::ConversionError for a code that is not a number.
    /// @throws Misconfigured from createFromCode.
    virtual AbstractCrs* createFromOgcUrn(const std::string& name, std::uint64_t startPos) const;
    /// "urn:ogc:..." or "urn:x-ogc:..." URNs.
    /// @throws ObHelpers::ConversionError for a code that is not a number.
    /// @throws Misconfigured from createFromCode.
    virtual AbstractCrs* createFromURN(const std::string& name) const;
    /// OGC HTTP URIs: "http://www.opengis.net/def/crs/EPSG/" version "/" code,
    /// or "http://www.opengis.net/def/crs-compound?1=" URI "&2=" URI for a
    /// compound CRS; "https://" for "http://" everywhere. Created with the EPSG
    /// defaults; the version ("0" meaning none, else letters, digits, "-", ".",
    /// "_", "~"; the first member's in a compound URI) becomes the URN version.
    /// Exact and strict: codes are 1 to 4294967295 without sign, blank or
    /// leading zero; anything else, trailing "/", query, fragment or
    /// percent-encoding included, gives null, as does a ConversionError from
    /// createFromCode. Not tried by createFromName.
    /// Also OGC API's names of WGS 84 longitude first,
    /// "http://www.opengis.net/def/crs/OGC/1.3/CRS84" (4326) and
    /// "http://www.opengis.net/def/crs/OGC/0/CRS84h" (4979), both easting
    /// first, and the safe CURIEs "[EPSG:" code "]", "[OGC:CRS84]" and
    /// "[OGC:CRS84h]", read like the URIs.
    /// @throws Misconfigured from createFromCode.
    AbstractCrs* createFromOgcHttpUri(const std::string& uri) const;

    /// Sets whether createFromName also reads the lenient client forms that
    /// the strict syntaxes refuse: OGC URNs without a version segment
    /// ("urn:ogc:def:crs:EPSG:4326"); "urn", "ogc", "def", "crs", "EPSG",
    /// "OGC", the HTTP scheme and host in any case ("epsg:4326",
    /// "URN:OGC:DEF:CRS:EPSG::4326"); "urn:ogc:def:crs:OGC:1.3:CRS84",
    /// "urn:ogc:def:crs:OGC::CRS84" and "OGC:CRS84" for "CRS:84"; and
    /// "EPSG:h+v" for "EPSG:h*EPSG:v". Each is rewritten into its canonical
    /// spelling, which is then resolved as if it had been sent (messages
    /// quote the text as sent). Off by default; CrsConfig::init sets it from
    /// the property "AcceptClientVariants". Throws nothing.
    void setAcceptClientVariants(bool accept) { acceptClientVariants = accept; }
    /// Whether createFromName reads the lenient client forms.
    bool isAcceptingClientVariants() const { return acceptClientVariants; }

protected:
    /// Whether the configuration offers crs.
    virtual bool isCrsAllowed(const AbstractCrs* const crs) const = 0;
    /// "urn:EPSG:geographicCRS:" code.
    /// @throws Misconfigured from createFromCode.
    virtual AbstractCrs* createFromCrsURN_WFS_1_1(const std::string& name) const;
    /// Any text containing "epsg.xml#" followed by a code; the text becomes
    /// the CRS's alias.
    /// @throws Misconfigured from createFromCode.
    virtual AbstractCrs* createFromGML(const std::string& name) const;

private:
    bool acceptClientVariants = false;
};

/// The concrete factory: creates Proj4Crs objects bound to the process-wide
/// Proj4Transformer and answers the pool lookups from its configuration, which
/// must outlive it.
class TERRAVEX_API Proj4CrsCreator : public CrsCreator {
public:
    /// A factory bound to config, which must outlive it.
    explicit Proj4CrsCreator(const CrsConfig& config);
    /// A factory bound to other's configuration.
    Proj4CrsCreator(const Proj4CrsCreator& other);

    /// The configuration's CrsConfig::getFromNameCache.
    /// @throws CrsNotConfigured on a miss with throwIfMissing.
    const AbstractCrs* getFromNameCache(const std::string& name,
                                        bool throwIfMissing) const override;
    /// The configuration's CrsConfig::getFromCodeCache.
    /// @throws CrsNotConfigured on a miss with throwIfMissing.
    const AbstractCrs* getFromCodeCache(const std::string& code,
                                        bool throwIfMissing) const override;
    ~Proj4CrsCreator() override;
    /// A new Proj4Crs for the codes, owned by the caller.
    /// @throws Misconfigured when PROJ cannot initialise the primary code.
    AbstractCrs* createFromCode(unsigned int primary, unsigned int secondary,
                                bool epsgDefaults) const override;
    /// Once per process: resolves and checks the PROJ directory (property
    /// "Proj4ConfigDir", environment variable "ORBELIN_PROJ4_CONF_DIR", default
    /// "/opt/orbelin/share/proj4"), reads its axis-order file and hands it to
    /// PROJ.
    /// @throws Misconfigured naming the directory or file that is missing,
    ///         unreadable or faulty.
    void init() override;
    /// A new default Proj4Crs, owned by the caller.
    AbstractCrs* createDefault() const override;
    /// A new unknown Proj4Crs, owned by the caller.
    AbstractCrs* createUnknown() const override;

    /// This factory as a CrsCreator.
    const CrsCreator& getCreator() const { return *this; }

protected:
    /// Whether the primary code is configured.
    bool isCrsAllowed(const AbstractCrs* const crs) const override;

private:
    const CoordTransformer* transformer;
    const CrsConfig& config;
};

} // namespace Terravex
