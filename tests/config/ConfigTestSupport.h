// Helpers shared by the configuration tests.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <terravex/config/CrsConfig.h>

#include "support/TestSupport.h"

namespace Terravex {
namespace test {

// (identifier, alias) of every record, in list order.
using RecordList = std::vector<std::pair<std::string, std::string>>;

inline RecordList recordsOf(const CrsConfig& config) {
    RecordList records;
    for (const CrsConfigData& record : *config.getConfiguredCrs()) {
        records.emplace_back(record.getIdentifier(), record.getAlias());
    }
    return records;
}

inline void configureWith(CrsConfig& config, const std::string& document) {
    std::istringstream in(document);
    config.configure(in);
}

// A configuration as a host makes it: the PROJ-backed factory, with the PROJ
// directory of the test data.
inline std::unique_ptr<CrsConfig> makeProjConfig() {
    std::unique_ptr<CrsConfig> config(CrsConfig::createConfigFromId("proj4"));
    config->setConfigProperty("Proj4ConfigDir", projFixtureDir());
    return config;
}

} // namespace test
} // namespace Terravex
