/*
 * Builds the library configurations the fuzz targets share and turns every broken expectation into
 * an abort that stops the run. Each accessor holds its configuration in a function-local static,
 * so the first call builds it and later calls return the same object. A set-up failure and a
 * finding both end in abort, but they print different prefixes.
 */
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

[[noreturn]] void setupFailed(const std::string& what) {
    std::fprintf(stderr, "fuzz set-up failed: %s\n", what.c_str());
    std::abort();
}

std::unique_ptr<CrsConfig> makeConfiguration(const char* document, bool lenient = false) {
    try {
        std::unique_ptr<CrsConfig> config(CrsConfig::createConfigFromId("proj4"));
        if (!config) {
            setupFailed("no configuration created");
        }
        // Without a document configure is never called, so the configuration gets no records and
        // AcceptOgcHttpUri is not set on it.
        if (document) {
            std::istringstream in(document);
            config->configure(in);
        }
        config->setConfigProperty("Proj4ConfigDir", projFixtureDir());
        if (document) {
            config->setConfigProperty("AcceptOgcHttpUri", "true");
        }
        if (lenient) {
            config->setConfigProperty("AcceptClientVariants", "true");
        }
        config->init();
        return config;
    } catch (const std::exception& e) {
        // If the exception left here, the accessor's static would stay uninitialised and the next
        // call would build it again.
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

const CrsConfig& configuredLenient() {
    static const std::unique_ptr<CrsConfig> config =
        makeConfiguration(test::servingConfigurationDocument, true);
    return *config;
}

const CrsConfig& unconfiguredLenient() {
    static const std::unique_ptr<CrsConfig> config = makeConfiguration(nullptr, true);
    return *config;
}

void checkLibraryException() {
    static const char* const codes[] = {"zqConfigurationError", "zqCrsUnavailable",
                                        "zqUnexpectedException", "zqConversionError",
                                        "zqFileNotFound"};
    std::string code;
    const structured_exception* exception = nullptr;
    try {
        // Needs an exception in flight, so callers must be inside a catch block; otherwise a bare
        // throw ends in std::terminate.
        throw;
    } catch (const TransformationException& e) {
        code = e.getServiceExceptionCode();
        // The pointer stays valid after this handler ends, because the caller's own handler still
        // keeps the exception alive.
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
    // Written by length, since the input may hold zero bytes that would cut a %s short.
    std::fwrite(input.data(), 1, input.size(), stderr);
    std::fprintf(stderr, "'\n");
    std::abort();
}

std::string quotedInMessage(const std::string& text) {
    std::string quoted;
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test below
        // 0x20. As unsigned values they are copied unchanged, while a line feed becomes \x0a.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted;
}

} // namespace fuzz
} // namespace Terravex
