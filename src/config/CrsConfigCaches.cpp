// The name and code caches: every code and name form a configured CRS
// answers to, the lookups, and the ownership of the cached objects.
#include <terravex/config/CrsConfig.h>

#include <terravex/crs/AbstractCrs.h>
#include <terravex/errors/TransformationException.h>

#include "config/NameTable.h"
#include "identifiers/OgcHttpUri.h"

namespace Terravex {

const AbstractCrs* CrsConfig::getFromNameCache(const std::string& name, bool throwIfMissing) const {
    if (const AbstractCrs* const found = nameCache->find(name)) {
        return found;
    }
    if (acceptOgcHttpUri) {
        if (const AbstractCrs* const versioned = findVersionedHttpUri(name)) {
            return versioned;
        }
    }
    if (throwIfMissing) {
        throw CrsNotConfigured(name);
    }
    return nullptr;
}

const AbstractCrs* CrsConfig::findVersionedHttpUri(const std::string& name) const {
    // Any version the URN reader accepts leads to the same CRS there, so it
    // does here; rather than a key per version, the version is read and the
    // key of version "0" looked up. Every object entered under an EPSG URI
    // has EPSG's axis order, which is what the URI names in any version.
    if (name.compare(0, 4, "http") != 0) {
        return nullptr; // the common miss stays a single comparison
    }
    unsigned int codes[2];
    std::string versions[2];
    if (!identifiers::readEpsgHttpUri(name, codes, versions)) {
        return nullptr;
    }
    const std::string key =
        identifiers::epsgHttpUri(false, identifiers::OGC_HTTP_URI_NO_VERSION, codes[0], codes[1]);
    if (key == name) {
        return nullptr; // looked up already
    }
    return nameCache->find(key);
}

const AbstractCrs* CrsConfig::getFromCodeCache(const std::string& code, bool throwIfMissing) const {
    if (const AbstractCrs* const found = codeCache->find(code)) {
        return found;
    }
    if (throwIfMissing) {
        throw CrsNotConfigured(code);
    }
    return nullptr;
}

bool CrsConfig::enter(CrsCache& cache, const std::string& key, const AbstractCrs* object,
                      std::unique_ptr<AbstractCrs>& pending) {
    // Room for pending first, so that no key can lead to an object the
    // configuration does not own: nothing after the entry can throw.
    if (pending && ownedCrs.size() == ownedCrs.capacity()) {
        ownedCrs.reserve(ownedCrs.size() * 2 + 16);
    }
    if (!cache.insert(key, object)) {
        return false; // the first object entered under a key keeps it
    }
    if (pending) {
        ownedCrs.push_back(std::move(pending));
    }
    return true;
}

void CrsConfig::cacheLongNameAndCode(AbstractCrs* crs) {
    std::unique_ptr<AbstractCrs> pending(crs);
    if (crs == nullptr) {
        return;
    }
    if (creator == nullptr) {
        throw Misconfigured("No CrsCreator injected");
    }
    const unsigned int secondary = crs->getSecCompoundCode();
    const std::string suffix = secondary != 0 ? "*" + std::to_string(secondary) : std::string();
    const std::string code = std::to_string(crs->getPrimaryCode()) + suffix;

    enter(*codeCache, code, crs, pending);
    enter(*nameCache, crs->getAliasOrIdentifier(false), crs, pending);
    enter(*nameCache, crs->getAliasOrAsOgcURN(std::string(), false), crs, pending);
    enter(*nameCache, crs->getAsText(), crs, pending);
    enter(*nameCache, code, crs, pending);
    enter(*nameCache, "urn:EPSG:geographicCRS:" + code, crs, pending);
    enterOgcHttpUriForms(*crs, pending);
    // crs stays alive below: either the configuration owns it now, or
    // pending still does until this function ends.
    enterUrnForms(*crs, "6.12", "urn:x-ogc:def:");
    enterUrnForms(*crs, std::string(), "urn:ogc:def:crs,");
}

void CrsConfig::enterUrnForms(const AbstractCrs& crs, const std::string& version,
                              const char* otherPrefix) {
    const std::string member = "crs:EPSG:" + version + ":";
    const unsigned int secondary = crs.getSecCompoundCode();
    const std::string compoundTail =
        secondary != 0 ? "," + member + std::to_string(secondary) : std::string();
    std::unique_ptr<AbstractCrs> made(creator->createFromURN(
        "urn:ogc:def:" + member + std::to_string(crs.getPrimaryCode()) + compoundTail));
    if (!made) {
        return; // no object, no keys for it
    }
    const AbstractCrs* object = made.get();
    const std::string tail = member + std::to_string(object->getPrimaryCode()) + compoundTail;
    enter(*nameCache, "urn:ogc:def:" + tail, object, made);
    enter(*nameCache, otherPrefix + tail, object, made);
    // The object writes its own version into its HTTP URI, so that URI must
    // lead back to it (or to an object with the same codes and axis order).
    enterOgcHttpUriForms(*object, made);
}

void CrsConfig::enterOgcHttpUriForms(const AbstractCrs& crs,
                                     std::unique_ptr<AbstractCrs>& pending) {
    if (!acceptOgcHttpUri) {
        return;
    }
    // Clients mostly send version "0"; a CRS configured with a URN version
    // answers its own versioned URI as well. Both keys lead to crs itself. A
    // URN version that is empty, "0" or cannot stand in a URI is written as
    // "0" too, so it adds no key of its own.
    const std::string& urnVersion = crs.getUrnVersion();
    const bool ownVersion = urnVersion != identifiers::OGC_HTTP_URI_NO_VERSION &&
                            identifiers::isOgcHttpUriVersion(urnVersion);
    const auto enterUri = [&](bool https, const std::string& version) {
        const std::string key = identifiers::writeOgcHttpUri(crs, https, version);
        if (!key.empty()) {
            enter(*nameCache, key, &crs, pending);
        }
    };
    for (const bool https : {false, true}) {
        if (ownVersion) {
            enterUri(https, urnVersion);
        }
        enterUri(https, identifiers::OGC_HTTP_URI_NO_VERSION);
    }
    // OGC API sends the same CRSs as safe CURIEs in its query parameters, and
    // WFS clients send back the URN the capabilities name a CRS by (for
    // WGS 84 longitude first OGC's CRS84 URN, which the strict parsers refuse).
    for (const std::string& key :
         {identifiers::writeOgcCurie(crs), crs.getAsOgcUrnNamingAxisOrder()}) {
        if (!key.empty()) {
            enter(*nameCache, key, &crs, pending);
        }
    }
    if (identifiers::crs84FormOf(crs) == identifiers::Crs84Form::Crs84) {
        enterCrs84hForms();
    }
}

void CrsConfig::enterCrs84hForms() {
    const std::string uri = "http://" + identifiers::OGC_HTTP_URI_CRS84H_PATH;
    if (nameCache->find(uri) != nullptr) {
        return;
    }
    std::unique_ptr<AbstractCrs> made;
    try {
        made.reset(creator->createFromOgcHttpUri(uri));
    } catch (const Misconfigured&) {
        return; // PROJ has no 4979: the 2D CRS is served all the same
    }
    if (made) {
        const AbstractCrs& object = *made;
        enterOgcHttpUriForms(object, made);
    }
}

void CrsConfig::cleanCodeAndIdentifierCache() {
    codeCache->clear();
    nameCache->clear();
    ownedCrs.clear();
}

} // namespace Terravex
