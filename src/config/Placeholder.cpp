// Placeholder definitions; replaced by the configuration.
#include <terravex/config/CrsConfig.h>
#include <terravex/config/CrsConfigData.h>
namespace Terravex {
// Keeps the identifier exactly as given and drops the second string, so "4326" stays "4326" and
// the alias keeps its default.
CrsConfigData::CrsConfigData(const std::string& i, std::string) : identifier(i) {}
CrsConfigData::CrsConfigData(boost::property_tree::ptree::value_type) {}
bool CrsConfigData::sameIdentifierOrAliases(const CrsConfigData&) const { return false; }
std::string CrsConfigData::withEpsgPrefix(std::string t) { return t; }
// The list is allocated at once, though empty, while the creator stays null until injectCreator
// supplies one.
CrsConfig::CrsConfig() : configuredCrs(new std::list<CrsConfigData>()), creator(nullptr), initialized(false) {}
// Answers null for every name, whatever the flag says, so a caller has to test the pointer even
// when it passes true.
const AbstractCrs* CrsConfig::getFromNameCache(const std::string&, bool) const { return nullptr; }
const AbstractCrs* CrsConfig::getFromCodeCache(const std::string&, bool) const { return nullptr; }
CrsConfig::~CrsConfig() = default;
void CrsConfig::init() {}
CrsConfig* CrsConfig::createDefaultConfigOrFromEnvVar() { return nullptr; }
CrsConfig* CrsConfig::createConfigFromId(const std::string&) { return nullptr; }
void CrsConfig::configure(std::istringstream&) {}
void CrsConfig::setConfigProperty(const std::string&, const std::string&) {}
std::string CrsConfig::getConfigProperty(const std::string&) const { return {}; }
void CrsConfig::merge(CrsConfig&) {}
bool CrsConfig::addCrsConfigData(const CrsConfigData&) { return false; }
bool CrsConfig::isCrsConfigured(unsigned int) const { return false; }
bool CrsConfig::isCrsConfigured(const std::string&) const { return false; }
// The first non-null creator stays. A later one is neither stored nor deleted, so it remains with
// its caller.
void CrsConfig::injectCreator(CrsCreator* c) { if (!creator) creator = c; }
void CrsConfig::reinit() {}
void CrsConfig::cacheLongNameAndCode(AbstractCrs*) {}
void CrsConfig::cleanCodeAndIdentifierCache() {}
// The false result means that no key was taken and the object was not kept.
bool CrsConfig::enter(std::map<std::string, const AbstractCrs*>&, const std::string&, const AbstractCrs*) { return false; }
void CrsConfig::adopt(std::unique_ptr<AbstractCrs>, bool) {}
} // namespace Terravex
