// The frame through which CRS objects are obtained: the pool of ready CRSs
// (looked up by name and code), the creator that also makes CRSs from codes
// and identifier texts, and the PROJ-backed creator bound to a configuration.
#pragma once

#include <cstdint>
#include <string>

#include <terravex/crs/Crs.h>
#include <terravex/export.h>

namespace Terravex {

class AbstractCrs;
class CoordTransformer;
class CrsConfig;

// Lookup of ready-made CRSs. The results belong to the pool (borrowed, null
// when the pool has none).
class TERRAVEX_API CrsPool {
public:
    CrsPool() = default;
    CrsPool(const CrsPool&) = default;
    CrsPool& operator=(const CrsPool&) { return *this; }
    // With throwIfMissing, a miss throws CrsNotConfigured.
    virtual const AbstractCrs* getFromNameCache(const std::string& name,
                                                bool throwIfMissing) const = 0;
    virtual const AbstractCrs* getFromCodeCache(const std::string& code,
                                                bool throwIfMissing) const = 0;

protected:
    ~CrsPool() = default;
};

// A pool that also creates CRSs, from EPSG codes (left to a derived class)
// and from identifier texts in every accepted syntax (its own parsers). Every
// create... result is a new heap object owned by the caller; parsers return
// null for a text not of their syntax.
class TERRAVEX_API CrsCreator : public CrsPool {
public:
    CrsCreator() = default;
    CrsCreator(const CrsCreator&) = default;
    CrsCreator& operator=(const CrsCreator&) { return *this; }
    virtual ~CrsCreator();

    // Resolves any accepted identifier: first the name cache (a borrowing
    // handle), then the URN, GML, EPSG and WFS 1.1 parsers (an owning handle).
    // Unresolved: CrsUnknownSyntaxOrAlias with throwIfUnavailable, else an
    // empty handle. With onlyConfigured, a CRS the configuration does not
    // offer gives CrsNotConfigured (or an empty handle). ConversionError from
    // an OGC URN and Misconfigured from PROJ pass through. Code 0 is no EPSG
    // code: every parser gives null for a text whose primary code is 0.
    virtual Crs createFromName(const std::string& name, bool throwIfUnavailable,
                               bool onlyConfigured) const;
    // A new CRS for the codes; epsgDefaults applies the EPSG axis order and
    // the dimensions implied by the codes. Throws Misconfigured.
    virtual AbstractCrs* createFromCode(unsigned int primary, unsigned int secondary,
                                        bool epsgDefaults) const = 0;
    // Prepares the factory's environment.
    virtual void init() = 0;
    virtual AbstractCrs* createDefault() const = 0;
    virtual AbstractCrs* createUnknown() const = 0;
    // "EPSG:" code, "EPSG:" code "*EPSG:" code, or bare codes (at most 13
    // characters). A bad number gives null.
    virtual AbstractCrs* createFromEPSG(const std::string& name, bool epsgDefaults) const;
    // name ";" axis ";" scale [";" compound scale], name configured. Throws
    // CrsNotConfigured, ConversionError, FatalSubsystemError ("114").
    virtual AbstractCrs* createFromSpecialTextFormat(const std::string& text) const;
    // OGC URN body from startPos on ("def:crs:EPSG:version:code", compound
    // forms). Throws ConversionError for a code that is not a number.
    virtual AbstractCrs* createFromOgcUrn(const std::string& name, std::uint64_t startPos) const;
    // "urn:ogc:..." or "urn:x-ogc:..." URNs.
    virtual AbstractCrs* createFromURN(const std::string& name) const;
    // OGC HTTP URIs: "http://www.opengis.net/def/crs/EPSG/" version "/" code,
    // or "http://www.opengis.net/def/crs-compound?1=" URI "&2=" URI for a
    // compound CRS; "https://" for "http://" everywhere. Created with the EPSG
    // defaults; the version ("0" meaning none, else letters, digits, "-", ".",
    // "_", "~"; the first member's in a compound URI) becomes the URN version.
    // Exact and strict: codes are 1 to 4294967295 without sign, blank or
    // leading zero; anything else, trailing "/", query, fragment or
    // percent-encoding included, gives null, as does a ConversionError from
    // createFromCode. Misconfigured passes through. Not tried by createFromName.
    // Also OGC API's names of WGS 84 longitude first,
    // "http://www.opengis.net/def/crs/OGC/1.3/CRS84" (4326) and
    // "http://www.opengis.net/def/crs/OGC/0/CRS84h" (4979), both easting
    // first, and the safe CURIEs "[EPSG:" code "]", "[OGC:CRS84]" and
    // "[OGC:CRS84h]", read like the URIs.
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
    // Whether the configuration offers crs.
    virtual bool isCrsAllowed(const AbstractCrs* const crs) const = 0;
    // "urn:EPSG:geographicCRS:" code.
    virtual AbstractCrs* createFromCrsURN_WFS_1_1(const std::string& name) const;
    // Any text containing "epsg.xml#" followed by a code; the text becomes
    // the CRS's alias.
    virtual AbstractCrs* createFromGML(const std::string& name) const;

private:
    bool acceptClientVariants = false;
};

// The concrete factory: creates Proj4Crs objects bound to the process-wide
// Proj4Transformer and answers the pool lookups from its configuration, which
// must outlive it.
class TERRAVEX_API Proj4CrsCreator : public CrsCreator {
public:
    explicit Proj4CrsCreator(const CrsConfig& config);
    Proj4CrsCreator(const Proj4CrsCreator& other);

    const AbstractCrs* getFromNameCache(const std::string& name,
                                        bool throwIfMissing) const override;
    const AbstractCrs* getFromCodeCache(const std::string& code,
                                        bool throwIfMissing) const override;
    ~Proj4CrsCreator() override;
    AbstractCrs* createFromCode(unsigned int primary, unsigned int secondary,
                                bool epsgDefaults) const override;
    // Once per process: resolves and checks the PROJ directory (property
    // "Proj4ConfigDir", environment variable "ORBELIN_PROJ4_CONF_DIR", default
    // "/opt/orbelin/share/proj4"), reads its axis-order file and hands it to
    // PROJ. Throws Misconfigured.
    void init() override;
    AbstractCrs* createDefault() const override;
    AbstractCrs* createUnknown() const override;

    const CrsCreator& getCreator() const { return *this; }

protected:
    // Whether the primary code is configured.
    bool isCrsAllowed(const AbstractCrs* const crs) const override;

private:
    const CoordTransformer* transformer;
    const CrsConfig& config;
};

} // namespace Terravex
