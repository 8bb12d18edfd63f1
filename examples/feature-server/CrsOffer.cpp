/*
 * Turns the configured CRS records into a list of offered CRSs and looks up in it the CRS that a
 * request names. The constructor fills the list once, with CRS84 at the front, and throws if there
 * is none. resolve parses a text and matches the result with find; resolveForOgcApi and
 * resolveForWfs add the rules of their protocol on top. The references they return point into the
 * list and last as long as the CrsOffer.
 */
#include "CrsOffer.h"

namespace featureserver {

namespace {

// Axis order is part of the match because code 4326 can be offered twice, latitude first and
// longitude first, and the two must not be mixed up.
bool sameCodesAndAxisOrder(const Terravex::AbstractCrs& a, const Terravex::AbstractCrs& b) {
    return a.getPrimaryCode() == b.getPrimaryCode() &&
           a.getSecCompoundCode() == b.getSecCompoundCode() && a.getDim() == b.getDim() &&
           a.isAxisOrderEastNorthOrLonLat() == b.isAxisOrderEastNorthOrLonLat();
}

bool isCrs84(const Terravex::AbstractCrs& crs) {
    return crs.getPrimaryCode() == 4326 && crs.getSecCompoundCode() == 0 &&
           crs.isAxisOrderEastNorthOrLonLat();
}

// rfind with position 0 tries a match only at the start of text and does not search the rest.
bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

} // namespace

CrsOffer::CrsOffer(const Terravex::CrsConfig& config) : creator(config.getCreator()) {
    const std::list<Terravex::CrsConfigData>* records = config.getConfiguredCrs();
    if (records != nullptr) {
        for (const Terravex::CrsConfigData& record : *records) {
            Terravex::Crs crs = creator.createFromName(record.getAliasOrIdentifier(), true, true);
            // The first record wins: a later one with the same codes and axis order is dropped,
            // along with its label and decimal places.
            if (find(*crs.get()) != nullptr) {
                continue;
            }
            OfferedCrs entry;
            entry.label = record.getAliasOrIdentifier();
            entry.uri = crs->getAsOgcHttpUri();
            entry.urn = crs->getAsOgcUrnNamingAxisOrder();
            entry.curie = crs->getAsSafeCurie();
            entry.decimalPlaces = record.getNumberOfDecimalPlaces().value_or(
                crs->isGeographic() ? Terravex::CrsConfigData::DEFAULT_NUMBER_OF_PLACES_DEGREE
                                    : Terravex::CrsConfigData::DEFAULT_NUMBER_OF_PLACES_METER);
            entry.crs = std::move(crs);
            // storage() returns the front entry, so CRS84 goes there wherever its record stands.
            // The test reads entry.crs because crs has been moved from.
            if (isCrs84(*entry.crs.get())) {
                offered.insert(offered.begin(), std::move(entry));
            } else {
                offered.push_back(std::move(entry));
            }
        }
    }
    if (offered.empty() || !isCrs84(*offered.front().crs.get())) {
        throw std::runtime_error(
            "the configuration offers no CRS84 (EPSG:4326 longitude first, e.g. CRS:84), "
            "in which the features are stored");
    }
}

const OfferedCrs* CrsOffer::find(const Terravex::AbstractCrs& crs) const {
    for (const OfferedCrs& entry : offered) {
        if (sameCodesAndAxisOrder(*entry.crs.get(), crs)) {
            return &entry;
        }
    }
    return nullptr;
}

const OfferedCrs& CrsOffer::resolve(const std::string& text, const std::string& locator) const {
    Terravex::Crs crs{0};
    try {
        crs = creator.createFromName(text, true, true);
    } catch (const std::exception& e) {
        // Every standard exception from the library becomes a BadParameter, which the OGC API
        // handlers answer with 400 instead of 500.
        throw BadParameter(locator, e.what());
    }
    const OfferedCrs* entry = crs ? find(*crs.get()) : nullptr;
    if (entry == nullptr) {
        throw BadParameter(locator, "CRS '" + text + "' is not offered");
    }
    return *entry;
}

const OfferedCrs& CrsOffer::resolveForOgcApi(const std::string& text, const std::string& locator,
                                             bool allowCurie) const {
    // Judges only the form of the text. This is needed because resolve also takes forms that OGC
    // API parameters must not use.
    const bool uri = startsWith(text, "http://") || startsWith(text, "https://");
    const bool curie = allowCurie && startsWith(text, "[");
    if (!uri && !curie) {
        throw BadParameter(locator, allowCurie
                                        ? "CRS '" + text + "' is neither a CRS URI nor a safe CURIE"
                                        : "CRS '" + text + "' is not a CRS URI");
    }
    const OfferedCrs& entry = resolve(text, locator);
    // Can only be checked after resolving, since a text matches an entry by codes and axis order,
    // not by the entry's own URI.
    if (entry.uri.empty()) {
        throw BadParameter(locator, "CRS '" + text +
                                        "' is offered only with its axis order overridden, "
                                        "which no CRS URI names");
    }
    return entry;
}

const OfferedCrs& CrsOffer::resolveForWfs(const std::string& text,
                                          const std::string& locator) const {
    const OfferedCrs& entry = resolve(text, locator);
    if (entry.urn.empty()) {
        throw BadParameter(locator, "CRS '" + text +
                                        "' is offered only with its axis order overridden, "
                                        "which no CRS URN names");
    }
    return entry;
}

} // namespace featureserver
