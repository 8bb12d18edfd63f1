// Writing a CRS as text: its identifier, an OGC URN, an OGC HTTP URI, a URL
// built from the caller's pieces, the text form with axis order and scale
// factors, or its alias. Codes are written in unsigned decimal, scale factors in the short
// decimal form; every text written here is read back by the parsers.
#include <memory>
#include <string>

#include <terravex/crs/AbstractCrs.h>
#include <terravex/identifiers/CRSindicationFormatInfo.h>
#include <terravex/obhelpers/Conversion.h>
#include <terravex/obhelpers/Exception.h>

#include "identifiers/OgcHttpUri.h"

namespace Terravex {

namespace {

// Template bytes standing for the primary and the secondary code.
constexpr char primaryCodeByte = 1;
constexpr char secondaryCodeByte = 2;

std::string scaleFactorText(double factor) {
    return ObHelpers::convertNumericToText(factor, -1, false);
}

} // namespace

std::string AbstractCrs::getAliasOrIdentifier(bool useAlias) const {
    if (useAlias && !alias.empty()) {
        return alias;
    }
    return identifier;
}

std::string AbstractCrs::getAliasOrAsOgcURN(const std::string& version, bool useAlias) const {
    if (useAlias && !alias.empty()) {
        return alias;
    }
    if (primaryCode == 0) {
        return std::string();
    }
    const std::string member = "crs:EPSG:" + (version.empty() ? urnVersion : version) + ":";
    const std::string primary = ObHelpers::convertNumericToText(primaryCode);
    if (secCompoundCode == 0 || primaryDim + secCompoundDim < 3) {
        return "urn:ogc:def:" + member + primary;
    }
    return "urn:ogc:def:crs," + member + primary + "," + member +
           ObHelpers::convertNumericToText(secCompoundCode);
}

namespace {

// Whether crs is written in the simple URI form: it has a code and is not a
// compound CRS of dimension 3.
bool isWrittenSimple(const AbstractCrs& crs) {
    return crs.getPrimaryCode() != 0 && (crs.getSecCompoundCode() == 0 || crs.getDim() < 3);
}

} // namespace

identifiers::Crs84Form identifiers::crs84FormOf(const AbstractCrs& crs) {
    // The EPSG URIs of 4326 and 4979 name latitude first; OGC's CRS84 URIs
    // name the same CRSs longitude first.
    if (!crs.isAxisOrderEastNorthOrLonLat() || !isWrittenSimple(crs)) {
        return Crs84Form::None;
    }
    switch (crs.getPrimaryCode()) {
    case 4326:
        return Crs84Form::Crs84;
    case 4979:
        return Crs84Form::Crs84h;
    default:
        return Crs84Form::None;
    }
}

namespace {

// Whether crs has the axis order EPSG defines for its primary code. Asked of
// a copy, so that the concrete class decides, as it does when it creates a
// CRS with the EPSG defaults (which is how every reader creates one).
bool hasEpsgAxisOrder(const AbstractCrs& crs) {
    const std::unique_ptr<AbstractCrs> epsg(crs.copy());
    epsg->setEpsgStandardAxisOrder();
    return epsg->isAxisOrderEastNorthOrLonLat() == crs.isAxisOrderEastNorthOrLonLat();
}

} // namespace

bool identifiers::isAxisOrderNamed(const AbstractCrs& crs) {
    if (crs.getPrimaryCode() == 0) {
        return false;
    }
    return crs84FormOf(crs) != Crs84Form::None || hasEpsgAxisOrder(crs);
}

std::string identifiers::epsgHttpUri(bool https, const std::string& version, unsigned int primary,
                                     unsigned int secondary) {
    const std::string scheme = https ? "https://" : "http://";
    const std::string member = scheme + OGC_HTTP_URI_SIMPLE_PATH + version + "/";
    const std::string simple = member + ObHelpers::convertNumericToText(primary);
    if (secondary == 0) {
        return simple;
    }
    return scheme + OGC_HTTP_URI_COMPOUND_PATH + simple + OGC_HTTP_URI_SECOND_MEMBER + member +
           ObHelpers::convertNumericToText(secondary);
}

std::string identifiers::writeOgcHttpUri(const AbstractCrs& crs, bool https,
                                         const std::string& version) {
    if (!isAxisOrderNamed(crs)) {
        return std::string();
    }
    const std::string scheme = https ? "https://" : "http://";
    switch (crs84FormOf(crs)) {
    case Crs84Form::Crs84:
        return scheme + OGC_HTTP_URI_CRS84_PATH;
    case Crs84Form::Crs84h:
        return scheme + OGC_HTTP_URI_CRS84H_PATH;
    case Crs84Form::None:
        break;
    }
    return epsgHttpUri(https, isOgcHttpUriVersion(version) ? version : OGC_HTTP_URI_NO_VERSION,
                       crs.getPrimaryCode(), isWrittenSimple(crs) ? 0 : crs.getSecCompoundCode());
}

std::string identifiers::writeOgcCurie(const AbstractCrs& crs) {
    switch (crs84FormOf(crs)) {
    case Crs84Form::Crs84:
        return OGC_CURIE_CRS84;
    case Crs84Form::Crs84h:
        return OGC_CURIE_CRS84H;
    case Crs84Form::None:
        break;
    }
    if (!isWrittenSimple(crs) || !isAxisOrderNamed(crs)) {
        return std::string();
    }
    return OGC_CURIE_EPSG_PREFIX + ObHelpers::convertNumericToText(crs.getPrimaryCode()) + "]";
}

std::string AbstractCrs::getAsOgcHttpUri() const {
    return identifiers::writeOgcHttpUri(*this, false, urnVersion);
}

std::string AbstractCrs::getAsOgcUrnNamingAxisOrder() const {
    switch (identifiers::crs84FormOf(*this)) {
    case identifiers::Crs84Form::Crs84:
        return identifiers::OGC_URN_CRS84;
    case identifiers::Crs84Form::Crs84h:
        return identifiers::OGC_URN_CRS84H;
    case identifiers::Crs84Form::None:
        break;
    }
    if (!identifiers::isAxisOrderNamed(*this)) {
        return std::string();
    }
    return getAliasOrAsOgcURN(std::string(), false);
}

std::string AbstractCrs::getAsSafeCurie() const {
    return identifiers::writeOgcCurie(*this);
}

std::string AbstractCrs::getAsURL(const std::string& urlBase, const std::string& urlTemplate,
                                  const std::string& urlCompoundTemplate) const {
    if (primaryCode == 0) {
        throw ObHelpers::UnexpectedException(
            "URL representation for unknown or default SRS requested.");
    }
    const std::string& fragment = secCompoundCode == 0 ? urlTemplate : urlCompoundTemplate;
    const std::string primary = ObHelpers::convertNumericToText(primaryCode);
    const std::string secondary = ObHelpers::convertNumericToText(secCompoundCode);
    std::string url = urlBase + "#";
    for (const char c : fragment) {
        if (c == primaryCodeByte) {
            url += primary;
        } else if (c == secondaryCodeByte) {
            url += secondary;
        } else {
            url += c;
        }
    }
    return url;
}

std::string AbstractCrs::getAliasOrAsFormat(const CRSindicationFormatInfo& info,
                                            bool useAlias) const {
    if (useAlias && !alias.empty()) {
        return alias;
    }
    switch (info.format) {
    case OgcUrn:
        return getAliasOrAsOgcURN(info.urnVersion, false);
    case Url:
        return getAsURL(info.urlBase, info.urlTemplate, info.urlCompoundTemplate);
    case Identifier:
        return getAliasOrIdentifier(false);
    default:
        return std::string();
    }
}

std::string AbstractCrs::getAsText() const {
    if (primaryCode == 0) {
        throw ObHelpers::UnexpectedException(
            "Text representation of an unknown or the default SRS requested.");
    }
    std::string text = identifier + ";" + (axisOrderEastNorthOrLonLat ? "EN" : "NE") + ";" +
                       scaleFactorText(primaryScaleFactor);
    if (secCompoundCode != 0) {
        text += ";" + scaleFactorText(getCompoundScaleFactor());
    }
    return text;
}

} // namespace Terravex
