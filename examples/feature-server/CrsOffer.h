// The CRSs the server offers, built from the configuration's records, and
// the matching of a request's CRS against them.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include <terravex/terravex.h>

namespace featureserver {

// One offered CRS: the CRS object of a configuration record and the names
// the server writes for it. A name is empty when no name of that kind says
// the CRS's axis order (a configured axis override).
struct OfferedCrs {
    Terravex::Crs crs{0};
    std::string uri;   // OGC HTTP URI, for OGC API
    std::string urn;   // OGC URN, for WFS
    std::string curie; // safe CURIE, for bbox-crs
    std::string label; // the record's alias or identifier
    int decimalPlaces;
};

// A request parameter the server refuses; what() is the description sent.
class BadParameter : public std::runtime_error {
public:
    BadParameter(std::string locatorName, const std::string& description)
        : std::runtime_error(description), locator(std::move(locatorName)) {}
    std::string locator;
};

class CrsOffer {
public:
    // One entry per configured record, CRS84 (EPSG:4326 longitude first)
    // first, records naming the same codes and axis order once. Throws
    // std::runtime_error when the configuration offers no CRS84.
    explicit CrsOffer(const Terravex::CrsConfig& config);

    const std::vector<OfferedCrs>& all() const { return offered; }
    // CRS84, the CRS the features are stored in.
    const OfferedCrs& storage() const { return offered.front(); }

    // The offered CRS that text names, as the library reads it (every form
    // it accepts); matched by codes and axis order. Throws BadParameter with
    // locator and the library's message for a text it refuses, or a CRS not
    // offered.
    const OfferedCrs& resolve(const std::string& text, const std::string& locator) const;
    // resolve, for OGC API's crs and bbox-crs: only an OGC HTTP URI of the
    // list, or with allowCurie also its safe CURIE.
    const OfferedCrs& resolveForOgcApi(const std::string& text, const std::string& locator,
                                       bool allowCurie) const;
    // resolve, for WFS's SRSNAME: only a CRS whose URN names its axis order.
    const OfferedCrs& resolveForWfs(const std::string& text, const std::string& locator) const;

private:
    const OfferedCrs* find(const Terravex::AbstractCrs& crs) const;

    const Terravex::CrsCreator& creator;
    std::vector<OfferedCrs> offered;
};

} // namespace featureserver
