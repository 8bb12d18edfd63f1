// Placeholder definitions; replaced by identifier parsing and output.
#include <terravex/crs/AbstractCrs.h>
#include <terravex/crs/CrsCreator.h>
namespace Terravex {
// Returns by value, so unlike the pointer-returning creators below it has no null result: any
// name, even an empty one, gives Crs(0).
Crs CrsCreator::createFromName(const std::string&, bool, bool) const { return Crs(0); }
// Null for any input, as for the creators down to createFromGML, so callers must test the pointer
// before dereferencing it.
AbstractCrs* CrsCreator::createFromEPSG(const std::string&, bool) const { return nullptr; }
AbstractCrs* CrsCreator::createFromSpecialTextFormat(const std::string&) const { return nullptr; }
AbstractCrs* CrsCreator::createFromOgcUrn(const std::string&, std::uint64_t) const { return nullptr; }
AbstractCrs* CrsCreator::createFromURN(const std::string&) const { return nullptr; }
AbstractCrs* CrsCreator::createFromCrsURN_WFS_1_1(const std::string&) const { return nullptr; }
AbstractCrs* CrsCreator::createFromGML(const std::string&) const { return nullptr; }
// Ignores the flag: true and false both give the stored identifier.
std::string AbstractCrs::getAliasOrIdentifier(bool) const { return identifier; }
// Empty whatever the CRS or arguments, like the getters below.
std::string AbstractCrs::getAliasOrAsOgcURN(const std::string&, bool) const { return {}; }
std::string AbstractCrs::getAsURL(const std::string&, const std::string&, const std::string&) const { return {}; }
std::string AbstractCrs::getAliasOrAsFormat(const CRSindicationFormatInfo&, bool) const { return {}; }
std::string AbstractCrs::getAsText() const { return {}; }
} // namespace Terravex
