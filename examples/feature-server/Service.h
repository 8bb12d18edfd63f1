// What the OGC API and the WFS endpoints share: the offered CRSs, the
// collections and the request helpers.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <httplib.h>

#include "Catalog.h"
#include "CrsOffer.h"

namespace featureserver {

struct Service {
    const CrsOffer& offer;
    std::vector<Collection> collections;

    const Collection* findCollection(const std::string& id) const;
};

// "http://" and the request's Host header: the base of every link.
std::string baseUrl(const httplib::Request& request);

// Percent-encodes a query parameter value.
std::string encodeQueryValue(const std::string& value);

// Reads text as a non-negative integer no larger than max; throws
// BadParameter (locator) otherwise.
std::size_t readCount(const std::string& text, std::size_t max, const std::string& locator);

// Reads "a,b,c,d" (or six numbers, of which the heights are dropped) and
// what follows them; throws BadParameter (locator) for anything else.
// rest gets the fields after the numbers (WFS's CRS), if any.
void readBox(const std::string& text, double (&box)[4], const std::string& locator,
             std::string* rest);

// Registers the OGC API Features routes and the WFS endpoint.
void registerOgcApi(httplib::Server& server, const Service& service);
void registerWfs(httplib::Server& server, const Service& service);

} // namespace featureserver
