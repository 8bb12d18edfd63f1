/// @file
/// The configuration: the configured-CRS records, named properties and the
/// injected CRS factory. Initialisation turns every record into CRS objects
/// and enters them into the name and code caches, from which the factory
/// answers configured identifiers without parsing them.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <terravex/config/CrsConfigData.h>
#include <terravex/crs/CrsCreator.h>
#include <terravex/export.h>

namespace Terravex {

class AbstractCrs;

namespace config {
class NameTable;
}

/// The configuration a host sets up: created by createDefaultConfigOrFromEnvVar
/// or createConfigFromId, fed documents (configure) and properties
/// (setConfigProperty), then initialised (init).
///
/// Set up (configure, setConfigProperty, init, reinit, merge) by one thread
/// while nothing else uses it; afterwards the queries and cache lookups may
/// run on several threads at once. Owns its records, its factory and every
/// cached CRS, and must outlive every CRS a host keeps from its factory.
class TERRAVEX_API CrsConfig : public CrsPool {
public:
    /// An empty configuration without factory; createConfigFromId gives one
    /// with its factory injected.
    CrsConfig();
    CrsConfig(const CrsConfig&) = delete;
    CrsConfig& operator=(const CrsConfig&) = delete;

    /// The object entered under name (any name form of a configured CRS:
    /// identifier, OGC URN, text form, code, alias, ...), or null; it
    /// belongs to the configuration. With "AcceptOgcHttpUri" (see init), an
    /// EPSG HTTP URI that is no key but whose version (not "0") the readers
    /// take gives the object entered under that URI with "http://" and
    /// version "0": URIs of every version lead to the same codes and axis
    /// order. A hit costs one hash lookup and allocates nothing.
    /// Read-only: callable on several threads at once, not during init.
    /// @throws CrsNotConfigured on a miss with throwIfMissing.
    const AbstractCrs* getFromNameCache(const std::string& name,
                                        bool throwIfMissing) const override;
    /// The object entered under code ("4326", or "P*S" for a compound CRS),
    /// or null; it belongs to the configuration.
    /// @throws CrsNotConfigured on a miss with throwIfMissing.
    const AbstractCrs* getFromCodeCache(const std::string& code,
                                        bool throwIfMissing) const override;
    /// Destroys the cached CRSs, then the records and the factory.
    virtual ~CrsConfig();
    /// Initialises the factory, then resolves every record and fills the sets
    /// and caches. With the property "AcceptOgcHttpUri" set to "true", the name
    /// cache also holds each configured CRS under its OGC HTTP URIs
    /// (AbstractCrs::getAsOgcHttpUri, with "http://" and "https://", with its
    /// own URN version and with "0"; likewise the objects made from its
    /// versioned URNs), so that createFromName answers every URI a cached CRS
    /// writes, and under its safe CURIE ("[EPSG:4326]") and the URN of
    /// AbstractCrs::getAsOgcUrnNamingAxisOrder. Only names of the CRS's own
    /// axis order are entered: an alias with an overridden axis order adds
    /// none, and its code's names lead to EPSG's axis order. An EPSG URI
    /// with any other version the URN reader takes (letters, digits, "-",
    /// ".", "_", "~", in one member or both, either scheme) is answered by
    /// the object of the same URI with version "0"; no key is entered for
    /// it (see getFromNameCache). A configured CRS:84
    /// (or any alias of 4326 easting first) also answers OGC's CRS84 URIs and
    /// "[OGC:CRS84]", and makes CRS84h (".../OGC/0/CRS84h", "[OGC:CRS84h]")
    /// answer 4979 easting first where PROJ knows 4979. With the property
    /// "AcceptClientVariants" set to "true", the factory also reads the
    /// lenient client forms (CrsCreator::setAcceptClientVariants), the
    /// records' identifiers included. The property "ParallelTransformation",
    /// "true" or "false", switches Proj4Transformer::setParallelTransformation
    /// for the whole process (unset: left as it is); the property
    /// "TransformationSource", "definitions" or "database", switches
    /// Proj4Transformer::setDatabaseTransformation likewise.
    /// @throws Misconfigured ("No CrsCreator injected", another value of
    ///         "ParallelTransformation" or "TransformationSource" (the message
    ///         names the property), a record identifier that gives no
    ///         EPSG CRS) and whatever the factory throws; then the entries of
    ///         the records before the failing one stay.
    virtual void init();

    /// A configuration for the subsystem named by the environment variable
    /// "USE_TERRAVEX_SUBSYSTEM" (default "proj4"), with its factory injected;
    /// owned by the caller.
    /// @throws Misconfigured for a subsystem other than "proj4".
    static CrsConfig* createDefaultConfigOrFromEnvVar();
    /// A configuration for subsystem id with its factory (a Proj4CrsCreator)
    /// injected; owned by the caller.
    /// @throws Misconfigured for any id but "proj4".
    static CrsConfig* createConfigFromId(const std::string& id);

    /// Reads an XML document from the stream's position (root CrsConfiguration
    /// with CRS entries, or SRSList with SRS and EPSGCode entries) and appends
    /// its records, dropping duplicates. Entity declarations are not acted on
    /// and nothing outside the document is read.
    /// @throws boost::property_tree::xml_parser_error, adding nothing, for a
    ///         stream not in a good state, a malformed document, an end tag
    ///         naming another element, a NUL character and elements nested
    ///         more than 100 deep.
    void configure(std::istringstream& in);
    /// Stores a property unless the name is stored already; read at init.
    void setConfigProperty(const std::string& name, const std::string& value);
    /// The stored value, or the empty text.
    std::string getConfigProperty(const std::string& name) const;

    /// Both configurations end with the union of their records; an
    /// initialised one is initialised again.
    /// Throws what init throws.
    void merge(CrsConfig& other);
    /// Appends record unless one with the same identifier and alias is
    /// present; true when appended. Takes effect at the next init.
    bool addCrsConfigData(const CrsConfigData& record);
    /// Whether initialisation created a CRS with this primary code.
    bool isCrsConfigured(unsigned int code) const;
    /// Whether getFromNameCache answers name (a key of the name cache, or an
    /// HTTP URI answered through its version-"0" key).
    bool isCrsConfigured(const std::string& name) const;
    /// The records in the order they were added; never null.
    const std::list<CrsConfigData>* getConfiguredCrs() const { return configuredCrs.get(); }
    /// A copy of the codes (as text), identifiers and aliases of the
    /// initialised records.
    const std::set<std::string> getConfiguredCrsIdentifiers() const {
        return configuredCrsIdentifiers;
    }
    /// Takes ownership of creator unless one is held already (then nothing
    /// changes and the caller keeps the argument).
    void injectCreator(CrsCreator* creator);
    /// The injected factory; one must have been injected.
    const CrsCreator& getCreator() const { return *creator; }
    /// Whether init has run to its end.
    bool isInitialized() const { return initialized; }

protected:
    /// Empties the caches and the sets of configured codes and identifiers,
    /// then runs init again.
    /// Throws what init throws.
    void reinit();
    /// Takes ownership of crs and enters it under all its code and name forms.
    /// @throws Misconfigured ("No CrsCreator injected").
    void cacheLongNameAndCode(AbstractCrs* crs);
    /// Destroys every cached object exactly once and empties both caches.
    void cleanCodeAndIdentifierCache();

private:
    // Hashed: a hit costs the same with 5 or 5000 configured CRSs, but for
    // the misses of the CPU caches that varied names bring.
    using CrsCache = config::NameTable;

    // Enters object under key in cache unless the key is present; true if
    // entered. While pending holds object (not yet owned by the
    // configuration), the first entry moves it into ownedCrs; whatever is
    // still pending when the caller ends is destroyed with pending.
    bool enter(CrsCache& cache, const std::string& key, const AbstractCrs* object,
               std::unique_ptr<AbstractCrs>& pending);
    // Has the creator make a CRS from the OGC URN of crs with version and
    // enters it under that URN's "urn:ogc:def:" and otherPrefix forms; a URN
    // the creator yields no CRS for adds nothing.
    void enterUrnForms(const AbstractCrs& crs, const std::string& version, const char* otherPrefix);
    // Enters crs (held by pending while not yet owned) under its OGC HTTP URI
    // forms and its safe CURIE when the property "AcceptOgcHttpUri" is
    // "true"; for CRS84 also a new 4979 easting-first CRS under CRS84h's.
    void enterOgcHttpUriForms(const AbstractCrs& crs, std::unique_ptr<AbstractCrs>& pending);
    // Enters a new CRS84h CRS (4979, easting first) under its OGC API forms
    // unless they are taken; nothing when PROJ cannot make 4979.
    void enterCrs84hForms();
    // With acceptOgcHttpUri, the object of an EPSG HTTP URI whose version is
    // not "0" (in one member or both): the object entered under the same URI
    // with "http://" and version "0", or null.
    const AbstractCrs* findVersionedHttpUri(const std::string& name) const;

    std::unique_ptr<std::list<CrsConfigData>> configuredCrs;
    // The identifier and alias of every record of configuredCrs, the pair
    // that tells a duplicate record.
    std::set<std::pair<std::string, std::string>> configuredKeys;
    CrsCreator* creator;
    std::map<std::string, std::string> configProperties;
    std::set<unsigned int> configuredCodes;
    std::set<std::string> configuredCrsIdentifiers;
    std::unique_ptr<CrsCache> codeCache;
    std::unique_ptr<CrsCache> nameCache;
    bool initialized;
    // The property "AcceptOgcHttpUri" as init found it.
    bool acceptOgcHttpUri;
    // Every object the two caches lead to, each once.
    std::vector<std::unique_ptr<AbstractCrs>> ownedCrs;
};

} // namespace Terravex
