// A host program built against the installed package: it reaches the
// library, the helper conversions and exceptions, and the message-library
// stand-in through the umbrella header alone, and catches exceptions thrown
// inside the library by their exported types.
#include <terravex/terravex.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

int main() {
    int failures = 0;
    auto check = [&failures](bool ok, const char* what) {
        if (!ok) {
            std::printf("FAILED: %s\n", what);
            ++failures;
        }
    };

    try {
        ObHelpers::convertTextToNumeric<unsigned int>("43x6");
        check(false, "ConversionError thrown");
    } catch (const ObHelpers::ConversionError& e) {
        check(std::string(e.what()) == "convertTextToNumeric: Value '43x6'", "conversion message");
        check(e.getServiceExceptionCode() == "zqConversionError", "conversion code");
    }
    check(ObHelpers::convertTextToNumeric<double>(" 2.5E-1 ") == 0.25, "double conversion");

    try {
        delete Terravex::CrsConfig::createConfigFromId("gdal");
        check(false, "Misconfigured thrown");
    } catch (const Terravex::Misconfigured& e) {
        check(e.getServiceExceptionCode() == "zqConfigurationError", "misconfigured code");
    }

    // A host registers its own report template and gets its text back.
    parla::MTE entry(1, "en", "Terravex", "Misconfigured", "Configuration problem: [&0]", nullptr,
                     false, false);
    Terravex::Misconfigured problem("bad directory");
    check(std::strcmp(problem.getReportText(), "Configuration problem: bad directory") == 0,
          "report text");

    std::unique_ptr<Terravex::CrsConfig> config(Terravex::CrsConfig::createDefaultConfigOrFromEnvVar());
    Terravex::Crs unknown = config->getCreator().createFromName("no such CRS", false, false);
    check(!unknown, "unknown identifier gives an empty handle");
    try {
        config->getCreator().createFromName("no such CRS", true, false);
        check(false, "CrsUnknownSyntaxOrAlias thrown");
    } catch (const Terravex::TransformationException& e) {
        check(e.getServiceExceptionCode() == "zqCrsUnavailable", "unavailable code");
    }

    if (failures == 0)
        std::printf("consumer ok\n");
    return failures == 0 ? 0 : 1;
}
