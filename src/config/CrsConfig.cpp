// The configuration's life: creation with its factory, configuration
// documents and properties, initialisation, re-initialisation, merging and
// the queries on the configured CRSs.
#include <terravex/config/CrsConfig.h>

#include <cstdlib>
#include <iterator>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <terravex/crs/AbstractCrs.h>
#include <terravex/crs/CoordTransformer.h>
#include <terravex/crs/Crs.h>
#include <terravex/errors/TransformationException.h>

#include "config/DocumentCheck.h"
#include "config/NameTable.h"

namespace Terravex {

namespace {

// The property that switches the process-wide parallel transformation.
const std::string parallelTransformationProperty = "ParallelTransformation";
// The property that says where transformations come from, for the process:
// the definitions of the PROJ directory or PROJ's database.
const std::string transformationSourceProperty = "TransformationSource";
// The property that has the factory read the lenient client forms.
const std::string acceptClientVariantsProperty = "AcceptClientVariants";
// The property that has the name cache answer OGC HTTP URIs.
const std::string acceptOgcHttpUriProperty = "AcceptOgcHttpUri";

// What tells two records apart (CrsConfigData::sameIdentifierOrAliases).
std::pair<std::string, std::string> keyOf(const CrsConfigData& record) {
    return {record.getIdentifier(), record.getAlias()};
}

// The whole document from the stream's position on, parsed by the XML
// reader. A stream that is not in a good state, a document nested too
// deeply and one the reader rejects all throw xml_parser_error.
void readDocument(std::istringstream& in, boost::property_tree::ptree& tree) {
    if (!in.good()) {
        // The reader refuses such a stream with its own error.
        boost::property_tree::read_xml(in, tree);
        throw boost::property_tree::xml_parser_error("read error", std::string(), 0);
    }
    std::string text{std::istreambuf_iterator<char>(in.rdbuf()), std::istreambuf_iterator<char>()};
    config::checkDocumentStructure(text, config::MAX_ELEMENT_DEPTH);
    std::istringstream document(std::move(text));
    boost::property_tree::read_xml(document, tree);
}

} // namespace

CrsConfig::CrsConfig()
    : configuredCrs(std::make_unique<std::list<CrsConfigData>>()), creator(nullptr),
      codeCache(std::make_unique<CrsCache>()), nameCache(std::make_unique<CrsCache>()),
      initialized(false), acceptOgcHttpUri(false) {}

CrsConfig::~CrsConfig() {
    // Cached CRSs refer to the creator, so they go first.
    cleanCodeAndIdentifierCache();
    configuredCrs.reset();
    delete creator;
}

CrsConfig* CrsConfig::createDefaultConfigOrFromEnvVar() {
    const char* subsystem = std::getenv("USE_TERRAVEX_SUBSYSTEM");
    return createConfigFromId(subsystem != nullptr ? std::string(subsystem) : std::string("proj4"));
}

CrsConfig* CrsConfig::createConfigFromId(const std::string& id) {
    if (id != "proj4") {
        throw Misconfigured("The coordinate transformation subsystem " + id +
                            " is unknown and not available!");
    }
    std::unique_ptr<CrsConfig> config(new CrsConfig());
    config->injectCreator(new Proj4CrsCreator(*config));
    return config.release();
}

void CrsConfig::configure(std::istringstream& in) {
    boost::property_tree::ptree tree;
    readDocument(in, tree);

    // Collected apart first so that the list changes in one step at the end.
    std::list<CrsConfigData> added;
    std::set<std::pair<std::string, std::string>> addedKeys;
    const auto readEntries = [&](const char* rootName, const char* entryName,
                                 const char* otherEntryName) {
        for (const boost::property_tree::ptree::value_type& root : tree) {
            if (root.first != rootName) {
                continue;
            }
            for (const boost::property_tree::ptree::value_type& entry : root.second) {
                if (entry.first != entryName &&
                    (otherEntryName == nullptr || entry.first != otherEntryName)) {
                    continue;
                }
                CrsConfigData record(entry);
                auto key = keyOf(record);
                if (configuredKeys.count(key) == 0 && addedKeys.insert(std::move(key)).second) {
                    added.push_back(std::move(record));
                }
            }
            return; // only the first root of that name
        }
    };
    readEntries("CrsConfiguration", "CRS", nullptr);
    readEntries("SRSList", "SRS", "EPSGCode");
    configuredCrs->splice(configuredCrs->end(), added);
    configuredKeys.merge(addedKeys); // moves the nodes, allocates nothing
}

void CrsConfig::setConfigProperty(const std::string& name, const std::string& value) {
    configProperties.emplace(name, value);
}

std::string CrsConfig::getConfigProperty(const std::string& name) const {
    const auto found = configProperties.find(name);
    return found != configProperties.end() ? found->second : std::string();
}

void CrsConfig::injectCreator(CrsCreator* offered) {
    if (creator == nullptr) {
        creator = offered;
    }
}

bool CrsConfig::addCrsConfigData(const CrsConfigData& record) {
    const auto key = configuredKeys.insert(keyOf(record));
    if (!key.second) {
        return false;
    }
    try {
        configuredCrs->push_back(record);
    } catch (...) {
        configuredKeys.erase(key.first);
        throw;
    }
    return true;
}

bool CrsConfig::isCrsConfigured(unsigned int code) const {
    return configuredCodes.find(code) != configuredCodes.end();
}

bool CrsConfig::isCrsConfigured(const std::string& name) const {
    return getFromNameCache(name, false) != nullptr;
}

void CrsConfig::init() {
    if (creator == nullptr) {
        throw Misconfigured("No CrsCreator injected");
    }
    // Checked first, so that a misspelt value fails before anything is set up.
    const std::string parallel = getConfigProperty(parallelTransformationProperty);
    if (!parallel.empty() && parallel != "true" && parallel != "false") {
        throw Misconfigured("The property " + parallelTransformationProperty +
                            " is \"true\" or \"false\", not \"" + parallel + "\"");
    }
    const std::string source = getConfigProperty(transformationSourceProperty);
    if (!source.empty() && source != "definitions" && source != "database") {
        throw Misconfigured("The property " + transformationSourceProperty +
                            " is \"definitions\" or \"database\", not \"" + source + "\"");
    }
    creator->init();
    if (!parallel.empty()) {
        Proj4Transformer::setParallelTransformation(parallel == "true");
    }
    if (!source.empty()) {
        Proj4Transformer::setDatabaseTransformation(source == "database");
    }
    creator->setAcceptClientVariants(getConfigProperty(acceptClientVariantsProperty) == "true");
    acceptOgcHttpUri = getConfigProperty(acceptOgcHttpUriProperty) == "true";
    for (const CrsConfigData& record : *configuredCrs) {
        Crs crs = creator->createFromName(record.getIdentifier(), false, false);
        // Code 0 (the unknown or the default CRS) names no EPSG CRS either;
        // it has no text form to cache and must not count as configured.
        if (!crs || crs->getPrimaryCode() == 0) {
            throw Misconfigured("The EPSG code \"" + record.getIdentifier() + "\" is unknown");
        }
        const unsigned int code = crs->getPrimaryCode();
        configuredCodes.insert(code);
        configuredCrsIdentifiers.insert(std::to_string(code));
        configuredCrsIdentifiers.insert(crs->getAliasOrIdentifier(false));

        const AbstractCrs* aliasEntry = nullptr;
        if (record.isMapped()) {
            // A private copy carries the alias and the record's axis order;
            // the object the handle holds (perhaps a cached one) stays as it is.
            std::unique_ptr<AbstractCrs> entry(crs->copy());
            entry->setAlias(record.getAlias());
            if (const boost::optional<bool> axisOrder = record.getAxisOrderEastNorthOrLonLat()) {
                entry->setAxisOrderEastNorthOrLonLat(*axisOrder);
            }
            const std::string alias = entry->getAliasOrIdentifier(true);
            configuredCrsIdentifiers.insert(alias);
            const AbstractCrs* const object = entry.get();
            if (enter(*nameCache, alias, object, entry)) {
                aliasEntry = object;
            }
        }

        cacheLongNameAndCode(crs->copy());
        if (aliasEntry != nullptr) {
            // After the plain object's keys, so that the alias takes only the
            // URIs its axis order gives it alone (CRS:84's CRS84 URIs).
            std::unique_ptr<AbstractCrs> owned;
            enterOgcHttpUriForms(*aliasEntry, owned);
        }
    }
    initialized = true;
}

void CrsConfig::reinit() {
    cleanCodeAndIdentifierCache();
    configuredCodes.clear();
    configuredCrsIdentifiers.clear();
    init();
}

void CrsConfig::merge(CrsConfig& other) {
    for (const CrsConfigData& record : *configuredCrs) {
        other.addCrsConfigData(record);
    }
    if (other.initialized) {
        other.reinit();
    }
    for (const CrsConfigData& record : *other.configuredCrs) {
        addCrsConfigData(record);
    }
    if (initialized) {
        reinit();
    }
}

} // namespace Terravex
