// Reading CRS identifier texts: the entry createFromName and the parsers of
// every accepted syntax. Each parser either returns a new CRS made through
// createFromCode (owned by the caller) or null for a text not of its syntax;
// whatever a parser made before failing is deleted. Every parser reads its
// text once from the left, so its cost is linear in the text length.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/range/iterator_range.hpp>

#include <terravex/crs/AbstractCrs.h>
#include <terravex/crs/Crs.h>
#include <terravex/crs/CrsCreator.h>
#include <terravex/errors/TransformationException.h>
#include <terravex/obhelpers/Conversion.h>
#include <terravex/obhelpers/Exception.h>

#include "identifiers/ClientVariants.h"
#include "identifiers/OgcHttpUri.h"

namespace Terravex {

namespace {

using CrsPtr = std::unique_ptr<AbstractCrs>;

const std::string epsgPrefix = "EPSG:";
const std::string wfs11Prefix = "urn:EPSG:geographicCRS:";
const std::string gmlMarker = "epsg.xml#";

// Length of the longest unprefixed code text ("code" or "code1*code2").
constexpr std::string::size_type maxBareCodeLength = 13;

unsigned int readCode(const std::string& text) {
    return ObHelpers::convertTextToNumeric<unsigned int>(text);
}

// The CRS for codes read from a client's text. Code 0 is no EPSG code: as a
// primary code it marks the library's own default and unknown CRSs, which no
// text names, so it gives null.
AbstractCrs* createFromReadCodes(const CrsCreator& creator, unsigned int primary,
                                 unsigned int secondary, bool epsgDefaults) {
    if (primary == 0) {
        return nullptr;
    }
    return creator.createFromCode(primary, secondary, epsgDefaults);
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Whether piece stands in text at pos, within [pos, end).
bool matchesAt(const std::string& text, std::string::size_type pos, std::string::size_type end,
               const std::string& piece) {
    return end - pos >= piece.size() && text.compare(pos, piece.size(), piece) == 0;
}

// The position after "http://" or "https://" at begin, or npos.
std::string::size_type afterHttpScheme(const std::string& text, std::string::size_type begin,
                                       std::string::size_type end) {
    static const std::string schemes[] = {"http://", "https://"};
    for (const std::string& scheme : schemes) {
        if (matchesAt(text, begin, end, scheme)) {
            return begin + scheme.size();
        }
    }
    return std::string::npos;
}

// Reads the code that spans exactly text[begin, end): digits without leading
// zero, 1 to 4294967295 (identifiers::isStrictCode). False for anything else.
bool readStrictCode(const std::string& text, std::string::size_type begin,
                    std::string::size_type end, unsigned int& code) {
    if (begin >= end ||
        !identifiers::isStrictCode(std::string_view(text).substr(begin, end - begin))) {
        return false;
    }
    // Every such text is in the conversion's range.
    code = readCode(text.substr(begin, end - begin));
    return true;
}

// The OGC API forms with fixed codes: OGC's URIs and safe CURIEs of WGS 84
// longitude first. The codes (4326 or 4979) of text, or 0 for any other text;
// path is the position after text's "http://" or "https://" (npos without).
unsigned int readCrs84Form(const std::string& text, std::string::size_type path) {
    if (text == identifiers::OGC_CURIE_CRS84) {
        return 4326;
    }
    if (text == identifiers::OGC_CURIE_CRS84H) {
        return 4979;
    }
    if (path == std::string::npos) {
        return 0;
    }
    if (text.compare(path, std::string::npos, identifiers::OGC_HTTP_URI_CRS84_PATH) == 0) {
        return 4326;
    }
    if (text.compare(path, std::string::npos, identifiers::OGC_HTTP_URI_CRS84H_PATH) == 0) {
        return 4979;
    }
    return 0;
}

// Reads the safe CURIE "[EPSG:" code "]" that is the whole text.
bool readEpsgCurie(const std::string& text, unsigned int& code) {
    const std::string& prefix = identifiers::OGC_CURIE_EPSG_PREFIX;
    return text.size() > prefix.size() + 1 && startsWith(text, prefix) && text.back() == ']' &&
           readStrictCode(text, prefix.size(), text.size() - 1, code);
}

// Reads the simple HTTP URI that spans exactly text[begin, end): its code
// (digits without leading zero, 1 to 4294967295) and its version (empty for
// "0"). False for anything else, however close.
bool readSimpleHttpUri(const std::string& text, std::string::size_type begin,
                       std::string::size_type end, unsigned int& code, std::string& version) {
    std::string::size_type pos = afterHttpScheme(text, begin, end);
    if (pos == std::string::npos ||
        !matchesAt(text, pos, end, identifiers::OGC_HTTP_URI_SIMPLE_PATH)) {
        return false;
    }
    pos += identifiers::OGC_HTTP_URI_SIMPLE_PATH.size();
    const std::string::size_type versionStart = pos;
    while (pos < end && identifiers::isOgcHttpUriVersionChar(text[pos])) {
        ++pos;
    }
    if (pos == versionStart || pos == end || text[pos] != '/') {
        return false;
    }
    const std::string::size_type versionEnd = pos;
    if (!readStrictCode(text, pos + 1, end, code)) {
        return false;
    }
    version.assign(text, versionStart, versionEnd - versionStart);
    if (version == identifiers::OGC_HTTP_URI_NO_VERSION) {
        version.clear();
    }
    return true;
}

} // namespace

bool identifiers::readEpsgHttpUri(const std::string& uri, unsigned int codes[2],
                                  std::string versions[2]) {
    codes[1] = 0;
    versions[1].clear();
    const std::string::size_type pos = afterHttpScheme(uri, 0, uri.size());
    if (pos == std::string::npos) {
        return false;
    }
    if (!matchesAt(uri, pos, uri.size(), OGC_HTTP_URI_COMPOUND_PATH)) {
        return readSimpleHttpUri(uri, 0, uri.size(), codes[0], versions[0]);
    }
    // No member can hold "&", so the first "&2=" ends the first member;
    // anything after the second member, a third one included, spoils it.
    const std::string::size_type first = pos + OGC_HTTP_URI_COMPOUND_PATH.size();
    const std::string::size_type separator = uri.find(OGC_HTTP_URI_SECOND_MEMBER, first);
    return separator != std::string::npos &&
           readSimpleHttpUri(uri, first, separator, codes[0], versions[0]) &&
           readSimpleHttpUri(uri, separator + OGC_HTTP_URI_SECOND_MEMBER.size(), uri.size(),
                             codes[1], versions[1]);
}

Crs CrsCreator::createFromName(const std::string& name, bool throwIfUnavailable,
                               bool onlyConfigured) const {
    if (const AbstractCrs* const configured = getFromNameCache(name, false)) {
        return Crs(configured);
    }
    // A lenient form is resolved as its canonical spelling; the messages
    // still quote the text as sent.
    std::string canonical;
    const std::string* text = &name;
    if (acceptClientVariants && identifiers::readClientVariant(name, canonical)) {
        if (const AbstractCrs* const configured = getFromNameCache(canonical, false)) {
            return Crs(configured);
        }
        text = &canonical;
    }

    CrsPtr crs(createFromURN(*text));
    if (!crs) {
        crs.reset(createFromGML(*text));
    }
    if (!crs) {
        crs.reset(createFromEPSG(*text, true));
    }
    if (!crs) {
        crs.reset(createFromCrsURN_WFS_1_1(*text));
    }
    if (!crs) {
        if (throwIfUnavailable) {
            throw CrsUnknownSyntaxOrAlias(name);
        }
        return Crs(0);
    }

    if (onlyConfigured && !isCrsAllowed(crs.get())) {
        crs.reset();
        if (throwIfUnavailable) {
            throw CrsNotConfigured(name);
        }
        return Crs(0);
    }
    return Crs(crs.release());
}

AbstractCrs* CrsCreator::createFromURN(const std::string& name) const {
    if (name.empty()) {
        return nullptr;
    }
    const std::string::size_type firstColon = name.find(':');
    if (firstColon == std::string::npos || name.compare(0, firstColon, "urn") != 0) {
        return nullptr;
    }
    const std::string::size_type namespaceStart = firstColon + 1;
    const std::string::size_type secondColon = name.find(':', namespaceStart);
    const std::string::size_type namespaceLength =
        secondColon == std::string::npos ? std::string::npos : secondColon - namespaceStart;
    if (name.compare(namespaceStart, namespaceLength, "ogc") != 0 &&
        name.compare(namespaceStart, namespaceLength, "x-ogc") != 0) {
        return nullptr;
    }
    const std::uint64_t startPos = secondColon == std::string::npos ? name.size() : secondColon + 1;
    return createFromOgcUrn(name, startPos);
}

AbstractCrs* CrsCreator::createFromOgcUrn(const std::string& name, std::uint64_t startPos) const {
    // The URN body "def:crs:EPSG:version:code", optionally followed by a
    // second member ",crs:EPSG:version:code". State 1 skips everything up to
    // its last "," (so "crs,crs:" reads as one type segment), state 4 ends a
    // code only at "," or at the end, and a third member is refused.
    if (startPos >= name.size()) {
        return nullptr;
    }
    int state = 0;
    std::string firstSegment;
    std::string typeSegment;
    std::string authoritySegment;
    std::string versions[2];
    std::string codes[2];
    bool readingFirstCode = true;

    for (std::string::size_type pos = static_cast<std::string::size_type>(startPos);
         pos < name.size(); ++pos) {
        const char c = name[pos];
        const int member = readingFirstCode ? 0 : 1;
        switch (state) {
        case 0:
            if (c == ':') {
                if (firstSegment != "def") {
                    return nullptr;
                }
                state = 1;
            } else {
                firstSegment += c;
            }
            break;
        case 1:
            if (c == ':') {
                if (typeSegment != "crs") {
                    return nullptr;
                }
                typeSegment.clear();
                state = 2;
            } else if (c == ',') {
                typeSegment.clear();
            } else {
                typeSegment += c;
            }
            break;
        case 2:
            if (c == ':') {
                if (authoritySegment != "EPSG") {
                    return nullptr;
                }
                authoritySegment.clear();
                state = 3;
            } else {
                authoritySegment += c;
            }
            break;
        case 3:
            if (c == ':') {
                state = 4;
            } else {
                versions[member] += c;
            }
            break;
        default: // 4
            if (c == ',') {
                if (!readingFirstCode) {
                    return nullptr;
                }
                readingFirstCode = false;
                state = 1;
            } else {
                codes[member] += c;
            }
            break;
        }
    }

    if (state != 4 || codes[0].empty()) {
        return nullptr;
    }
    const unsigned int secondary = codes[1].empty() ? 0 : readCode(codes[1]);
    const unsigned int primary = readCode(codes[0]);
    CrsPtr crs(createFromReadCodes(*this, primary, secondary, true));
    if (crs) {
        // The members of a compound URN normally carry the same version; when
        // they differ, the first member's version is kept.
        crs->setUrnVersion(versions[0]);
    }
    return crs.release();
}

AbstractCrs* CrsCreator::createFromOgcHttpUri(const std::string& uri) const {
    unsigned int codes[2] = {0, 0};
    std::string versions[2];
    bool longitudeFirst = false;
    const std::string::size_type pos = afterHttpScheme(uri, 0, uri.size());
    if (const unsigned int crs84Code = readCrs84Form(uri, pos)) {
        codes[0] = crs84Code;
        longitudeFirst = true;
    } else if (!uri.empty() && uri[0] == '[') {
        if (!readEpsgCurie(uri, codes[0])) {
            return nullptr;
        }
    } else if (!identifiers::readEpsgHttpUri(uri, codes, versions)) {
        return nullptr;
    }

    try {
        CrsPtr crs(createFromCode(codes[0], codes[1], true));
        if (crs) {
            // As for a compound URN, the first member's version is kept.
            crs->setUrnVersion(versions[0]);
            if (longitudeFirst) {
                crs->setAxisOrderEastNorthOrLonLat(true);
            }
        }
        return crs.release();
    } catch (const ObHelpers::ConversionError&) {
        return nullptr;
    }
}

AbstractCrs* CrsCreator::createFromEPSG(const std::string& name, bool epsgDefaults) const {
    const bool prefixed = startsWith(name, epsgPrefix);
    if (!prefixed && name.size() > maxBareCodeLength) {
        return nullptr;
    }
    const std::string::size_type start = prefixed ? epsgPrefix.size() : 0;

    std::string primaryText;
    std::string secondaryText;
    const std::string::size_type star = name.find('*');
    if (star != std::string::npos) {
        // In the prefixed form the "EPSG:" after the "*" is skipped unread;
        // a text too short to hold it names no secondary code.
        const std::string::size_type secondaryStart = star + 1 + start;
        if (secondaryStart > name.size()) {
            return nullptr;
        }
        primaryText = name.substr(start, star - start);
        secondaryText = name.substr(secondaryStart);
    } else {
        primaryText = name.substr(start);
    }

    try {
        const unsigned int secondary = star != std::string::npos ? readCode(secondaryText) : 0;
        const unsigned int primary = readCode(primaryText);
        return createFromReadCodes(*this, primary, secondary, epsgDefaults);
    } catch (const ObHelpers::ConversionError&) {
        return nullptr;
    }
}

AbstractCrs* CrsCreator::createFromCrsURN_WFS_1_1(const std::string& name) const {
    if (!startsWith(name, wfs11Prefix)) {
        return nullptr;
    }
    try {
        return createFromReadCodes(*this, readCode(name.substr(wfs11Prefix.size())), 0, true);
    } catch (const ObHelpers::ConversionError&) {
        return nullptr;
    }
}

AbstractCrs* CrsCreator::createFromGML(const std::string& name) const {
    const std::string::size_type marker = name.rfind(gmlMarker);
    if (marker == std::string::npos) {
        return nullptr;
    }
    try {
        CrsPtr crs(
            createFromReadCodes(*this, readCode(name.substr(marker + gmlMarker.size())), 0, true));
        if (crs) {
            // The URL names the CRS wherever the alias is preferred.
            crs->setAlias(name);
        }
        return crs.release();
    } catch (const ObHelpers::ConversionError&) {
        return nullptr;
    }
}

AbstractCrs* CrsCreator::createFromSpecialTextFormat(const std::string& text) const {
    // name ";" axis ";" scale factor [";" compound scale factor]; the fields
    // are taken as they stand and fields after the fourth are ignored.
    using Field = boost::iterator_range<std::string::const_iterator>;
    std::vector<Field> fields;
    boost::algorithm::split(fields, text, boost::is_any_of(";"));
    const auto fieldText = [&fields](std::size_t index) {
        return std::string(fields[index].begin(), fields[index].end());
    };

    const std::string name = fields.empty() ? std::string() : fieldText(0);
    const AbstractCrs* const configured = getFromNameCache(name, true);
    if (!configured) {
        throw CrsNotConfigured(name);
    }
    CrsPtr crs(configured->copy());
    if (fields.size() > 1) {
        crs->setAxisOrderEastNorthOrLonLat(fieldText(1) == "EN");
    }
    if (fields.size() > 2) {
        crs->setPrimaryScaleFactor(ObHelpers::convertTextToNumeric<double>(fieldText(2)));
    }
    if (fields.size() > 3) {
        crs->setSecCompoundScaleFactor(ObHelpers::convertTextToNumeric<double>(fieldText(3)));
    }
    if (fields.size() < 3) {
        crs.reset();
        if (text.empty()) {
            throw FatalSubsystemError("114");
        }
        return nullptr;
    }
    return crs.release();
}

} // namespace Terravex
