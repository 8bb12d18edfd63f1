/*
 * Builds configurations through CrsConfig and turns results into strings that two calls can be
 * compared by. Both factories go through makeConfiguration and differ only in whether a document
 * is read before init. In describe, a refusal by the text or URL form is written out by
 * describeCurrentException and becomes part of the digest instead of ending it.
 */
#include "ServingSupport.h"

#include <cstdio>
#include <sstream>
#include <typeinfo>

#include <terravex/errors/TransformationException.h>
#include <terravex/obhelpers/Exception.h>

#include "support/ServingDocument.h"

namespace Terravex {
namespace test {

namespace {

std::unique_ptr<CrsConfig> makeConfiguration(const char* document, const std::string& projDir) {
    std::unique_ptr<CrsConfig> config(CrsConfig::createConfigFromId("proj4"));
    if (document != nullptr) {
        std::istringstream in(document);
        config->configure(in);
    }
    // Has to precede init, which works against this directory.
    config->setConfigProperty("Proj4ConfigDir", projDir);
    config->init();
    return config;
}

// Seventeen significant digits tell any two finite doubles apart: 0.1 becomes 0.10000000000000001.
// The longest result has 24 characters, so the buffer never truncates.
std::string number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

} // namespace

std::unique_ptr<CrsConfig> makeServingConfiguration(const std::string& projDir) {
    return makeConfiguration(servingConfigurationDocument, projDir);
}

std::unique_ptr<CrsConfig> makeEmptyConfiguration(const std::string& projDir) {
    return makeConfiguration(nullptr, projDir);
}

std::string describe(const AbstractCrs* crs) {
    if (crs == nullptr) {
        return "no CRS";
    }
    std::string text =
        std::to_string(crs->getPrimaryCode()) + "*" + std::to_string(crs->getSecCompoundCode()) +
        " dim " + std::to_string(crs->getPrimaryDim()) + "+" +
        std::to_string(crs->getSecCompoundDim()) +
        (crs->isAxisOrderEastNorthOrLonLat() ? " EN" : " NE") + " scale " +
        number(crs->getPrimaryScaleFactor()) + " " + number(crs->getSecCompoundScaleFactor()) +
        (crs->isGeographic() ? " geo" : "") + " | " + crs->getAliasOrIdentifier(true) + " | " +
        crs->getAliasOrIdentifier(false) + " | " + crs->getAliasOrAsOgcURN("", false) + " | " +
        crs->getAliasOrAsOgcURN("6.12", true);
    // If getAsText throws, the exception's digest stands for both forms; if only getAsURL throws,
    // the text form stays and the digest follows it. An exception of another family leaves
    // describe.
    try {
        text += " | " + crs->getAsText();
        text +=
            " | " + crs->getAsURL("http://www.opengis.net/gml/srs/epsg.xml", "\x01", "\x01*\x02");
    } catch (...) {
        text += " | " + describeCurrentException();
    }
    CRSindicationFormatInfo format;
    format.format = Url;
    format.urlBase = "http://www.opengis.net/gml/srs/epsg.xml";
    format.urlTemplate = "\x01";
    format.urlCompoundTemplate = "\x01,\x02";
    text += " | " + crs->getAliasOrAsFormat(format, true);
    return text;
}

// The bare throw recovers the exception in flight; with none, it ends the program. The references
// keep the dynamic type, so typeid names the derived class, in a spelling that depends on the
// compiler.
std::string describeCurrentException() {
    try {
        throw;
    } catch (const TransformationException& e) {
        return std::string(typeid(e).name()) + " " + e.getServiceExceptionCode() + " " + e.what() +
               " / " + e.getReportText();
    } catch (const ObHelpers::Exception& e) {
        return std::string(typeid(e).name()) + " " + e.getServiceExceptionCode() + " " + e.what() +
               " / " + e.getReportText();
    }
}

// A null z leaves the third number out.
std::string describePoint(double x, double y, const double* z) {
    return number(x) + " " + number(y) + (z ? " " + number(*z) : std::string());
}

} // namespace test
} // namespace Terravex
