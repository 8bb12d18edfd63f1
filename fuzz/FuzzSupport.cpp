#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <sstream>

#include <terravex/errors/TransformationException.h>
#include <terravex/obhelpers/Exception.h>

#include "support/ServingDocument.h"

namespace Terravex {
namespace fuzz {

namespace {

const char* const names[] = {"EPSG:4326",
                             "CRS:84",
                             "WGS84-EN",
                             "urn:ogc:def:crs:EPSG::4326",
                             "urn:ogc:def:crs:EPSG:6.12:4326",
                             "urn:x-ogc:def:crs:EPSG:6.12:4326",
                             "urn:ogc:def:crs,crs:EPSG::4326",
                             "urn:EPSG:geographicCRS:4326",
                             "4326",
                             "EPSG:4979",
                             "EPSG:3857",
                             "EPSG:25832",
                             "urn:ogc:def:crs:EPSG::25832",
                             "EPSG:31467",
                             "GK3",
                             "EPSG:31467*EPSG:5783",
                             "urn:ogc:def:crs,crs:EPSG::31467,crs:EPSG::5783",
                             "http://www.opengis.net/def/crs/EPSG/0/4326",
                             "https://www.opengis.net/def/crs/EPSG/0/25832",
                             "http://www.opengis.net/def/crs-compound?1=http://www.opengis.net/"
                             "def/crs/EPSG/0/31467&2=http://www.opengis.net/def/crs/EPSG/0/5783",
                             nullptr};

[[noreturn]] void setupFailed(const std::string& what) {
    std::fprintf(stderr, "fuzz set-up failed: %s\n", what.c_str());
    std::abort();
}

std::unique_ptr<CrsConfig> makeConfiguration(const char* document) {
    try {
        std::unique_ptr<CrsConfig> config(CrsConfig::createConfigFromId("proj4"));
        if (!config) {
            setupFailed("no configuration created");
        }
        if (document) {
            std::istringstream in(document);
            config->configure(in);
        }
        config->setConfigProperty("Proj4ConfigDir", projFixtureDir());
        if (document) {
            config->setConfigProperty("AcceptOgcHttpUri", "true");
        }
        config->init();
        return config;
    } catch (const std::exception& e) {
        setupFailed(e.what());
    }
}

} // namespace

std::string projFixtureDir() {
    return TERRAVEX_FUZZ_PROJ_DIR;
}

const CrsConfig& configured() {
    static const std::unique_ptr<CrsConfig> config =
        makeConfiguration(test::servingConfigurationDocument);
    return *config;
}

const CrsConfig& unconfigured() {
    static const std::unique_ptr<CrsConfig> config = makeConfiguration(nullptr);
    return *config;
}

const char* const* configuredNames() {
    return names;
}

void checkLibraryException() {
    static const char* const codes[] = {"zqConfigurationError", "zqCrsUnavailable",
                                        "zqUnexpectedException", "zqConversionError",
                                        "zqFileNotFound"};
    std::string code;
    const structured_exception* exception = nullptr;
    try {
        throw;
    } catch (const TransformationException& e) {
        code = e.getServiceExceptionCode();
        exception = &e;
    } catch (const ObHelpers::Exception& e) {
        code = e.getServiceExceptionCode();
        exception = &e;
    }
    // Anything else leaves through the rethrow and ends the run as a finding.
    bool known = false;
    for (const char* c : codes) {
        known = known || code == c;
    }
    if (!known) {
        fail("service-exception code " + code, exception->what());
    }
    if (exception->what() == nullptr || exception->getReportText() == nullptr) {
        fail("exception without text", code);
    }
}

void fail(const std::string& what, const std::string& input) {
    std::fprintf(stderr, "finding: %s; input (%zu bytes): '", what.c_str(), input.size());
    std::fwrite(input.data(), 1, input.size(), stderr);
    std::fprintf(stderr, "'\n");
    std::abort();
}

} // namespace fuzz
} // namespace Terravex
