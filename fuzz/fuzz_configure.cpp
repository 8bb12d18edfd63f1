// Fuzzes CrsConfig::configure with arbitrary documents, followed by init and
// by lookups of every identifier the configuration then reports, the way an
// administrator's configuration reaches a server. configure runs on a thread
// with a small stack, as a host's worker thread may have: the XML reader
// descends recursively into nested elements, so a document that the check
// before the reader lets through too deep overflows it, and the fuzzer sees
// a crash.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>

#include <boost/property_tree/xml_parser.hpp>

#include <terravex/config/CrsConfig.h>
#include <terravex/crs/Crs.h>
#include <terravex/errors/TransformationException.h>
#include <terravex/obhelpers/Exception.h>

#include <pthread.h>

#include "FuzzSupport.h"

using namespace Terravex;

namespace {

// The reader needs a few kilobytes of stack per level under the sanitizers:
// the 100 levels the check lets through fit into 512 KB (not into 256 KB),
// a bypass that reaches a few hundred does not.
constexpr std::size_t readerStackBytes = 512 * 1024;

struct Reading {
    CrsConfig* config;
    const std::string* document;
    bool malformed = false;
    std::exception_ptr other;
};

void* configureOnThisThread(void* argument) {
    Reading& reading = *static_cast<Reading*>(argument);
    std::istringstream in(*reading.document);
    try {
        reading.config->configure(in);
    } catch (const boost::property_tree::xml_parser_error&) {
        reading.malformed = true;
    } catch (...) {
        reading.other = std::current_exception();
    }
    return nullptr;
}

// configure on a thread of its own with a readerStackBytes stack; true when
// the reader refused the document.
bool configureOnSmallStack(CrsConfig& config, const std::string& document) {
    Reading reading{&config, &document, false, nullptr};
    pthread_attr_t attributes;
    pthread_t thread;
    if (pthread_attr_init(&attributes) != 0 ||
        pthread_attr_setstacksize(&attributes, readerStackBytes) != 0 ||
        pthread_create(&thread, &attributes, configureOnThisThread, &reading) != 0) {
        std::abort();
    }
    pthread_attr_destroy(&attributes);
    pthread_join(thread, nullptr);
    if (reading.other) {
        std::rethrow_exception(reading.other);
    }
    return reading.malformed;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Sets the PROJ directory up for the process.
    fuzz::unconfigured();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string document(reinterpret_cast<const char*>(data), size);
    const std::unique_ptr<CrsConfig> config(CrsConfig::createConfigFromId("proj4"));
    config->setConfigProperty("Proj4ConfigDir", fuzz::projFixtureDir());
    if (configureOnSmallStack(*config, document)) {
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
