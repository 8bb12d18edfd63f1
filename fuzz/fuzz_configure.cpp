// Fuzzes CrsConfig::configure with arbitrary documents, followed by init and
// by lookups of every identifier the configuration then reports, the way an
// administrator's configuration reaches a server.
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>

#include <boost/property_tree/xml_parser.hpp>

#include <terravex/config/CrsConfig.h>
#include <terravex/crs/Crs.h>
#include <terravex/errors/TransformationException.h>
#include <terravex/obhelpers/Exception.h>

#include "FuzzSupport.h"

using namespace Terravex;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Sets the PROJ directory up for the process.
    fuzz::unconfigured();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string document(reinterpret_cast<const char*>(data), size);
    const std::unique_ptr<CrsConfig> config(CrsConfig::createConfigFromId("proj4"));
    config->setConfigProperty("Proj4ConfigDir", fuzz::projFixtureDir());
    std::istringstream in(document);
    try {
        config->configure(in);
    } catch (const boost::property_tree::xml_parser_error&) {
        if (!config->getConfiguredCrs()->empty()) {
            fuzz::fail("a malformed document adds records", document);
        }
        return 0;
    }
    try {
        config->init();
    } catch (const Misconfigured&) {
        // A record that names no CRS of the PROJ directory.
        fuzz::checkLibraryException();
        return 0;
    } catch (const ObHelpers::ConversionError&) {
        // An OGC URN record whose code is not a number.
        fuzz::checkLibraryException();
        return 0;
    } catch (const std::exception& e) {
        fuzz::fail(std::string("init throws ") + typeid(e).name(), document);
    }
    if (!config->isInitialized()) {
        fuzz::fail("init returns without initialising", document);
    }
    // Every identifier the configuration reports resolves to a configured CRS.
    const CrsCreator& creator = config->getCreator();
    for (const std::string& name : config->getConfiguredCrsIdentifiers()) {
        try {
            const Crs crs = creator.createFromName(name, true, true);
            crs->getAliasOrIdentifier(true);
            crs->getAliasOrAsOgcURN("", true);
        } catch (const std::exception& e) {
            fuzz::fail("the configured identifier '" + name + "' does not resolve: " + e.what(),
                       document);
        }
    }
    return 0;
}
