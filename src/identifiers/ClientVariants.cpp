// Recognising the lenient client forms and writing their canonical
// spellings. Every reader takes the whole text or nothing: a text is a
// lenient form only when each of its pieces is exactly what the form allows.
#include "identifiers/ClientVariants.h"

#include <cstddef>
#include <string_view>

#include "identifiers/OgcHttpUri.h"

namespace Terravex {
namespace identifiers {

namespace {

constexpr std::size_t maxVariantLength = 1024;

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether text equals word (given in lower case) in any ASCII case.
bool equalsAnyCase(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (lowerAscii(text[i]) != word[i]) {
            return false;
        }
    }
    return true;
}

// Removes word (lower case) from the front of text when text starts with it
// in any case.
bool consumeAnyCase(std::string_view& text, std::string_view word) {
    if (text.size() < word.size() || !equalsAnyCase(text.substr(0, word.size()), word)) {
        return false;
    }
    text.remove_prefix(word.size());
    return true;
}

// Splits text at the first separator: head before it, text after it. False
// (nothing changed) when there is none.
bool splitAt(std::string_view& text, char separator, std::string_view& head) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) {
        return false;
    }
    head = text.substr(0, at);
    text.remove_prefix(at + 1);
    return true;
}

// A version segment: empty, or what an HTTP URI version may be.
bool isVersion(std::string_view text) {
    return text.empty() || isOgcHttpUriVersion(text);
}

// One member of an OGC URN after its type word: "EPSG:" [version ":"] code,
// the authority in any case; the canonical "EPSG:" version ":" code.
bool readUrnEpsgMember(std::string_view member, std::string& canonical) {
    std::string_view authority;
    if (!splitAt(member, ':', authority) || !equalsAnyCase(authority, "epsg")) {
        return false;
    }
    std::string_view version; // stays empty without a version segment
    std::string_view code = member;
    splitAt(code, ':', version);
    if (!isVersion(version) || !isStrictCode(code)) {
        return false;
    }
    canonical.append("EPSG:").append(version).append(":").append(code);
    return true;
}

// "crs:" in any case, then an EPSG member.
bool readUrnCrsMember(std::string_view member, std::string& canonical) {
    if (!consumeAnyCase(member, "crs:")) {
        return false;
    }
    canonical += "crs:";
    return readUrnEpsgMember(member, canonical);
}

// The URN of OGC's CRS84 after "urn:ogc:def:crs:": "OGC:" ["1.3" or
// nothing ":"] "CRS84".
bool isUrnCrs84(std::string_view rest) {
    std::string_view authority;
    if (!splitAt(rest, ':', authority) || !equalsAnyCase(authority, "ogc")) {
        return false;
    }
    std::string_view version;
    if (splitAt(rest, ':', version) && !version.empty() && version != "1.3") {
        return false;
    }
    return rest == "CRS84";
}

bool readUrn(std::string_view text, std::string& canonical) {
    if (!consumeAnyCase(text, "urn:")) {
        return false;
    }
    std::string_view space;
    if (!splitAt(text, ':', space) ||
        !(equalsAnyCase(space, "ogc") || equalsAnyCase(space, "x-ogc"))) {
        return false;
    }
    if (!consumeAnyCase(text, "def:")) {
        return false;
    }
    std::string_view afterType = text;
    if (equalsAnyCase(space, "ogc") && consumeAnyCase(afterType, "crs:") && isUrnCrs84(afterType)) {
        canonical = "CRS:84";
        return true;
    }
    std::string out = "urn:" + std::string(equalsAnyCase(space, "ogc") ? "ogc" : "x-ogc") + ":def:";
    std::string_view first;
    if (!splitAt(text, ',', first)) {
        // A simple URN: "crs:EPSG:" [version ":"] code.
        if (!consumeAnyCase(text, "crs:")) {
            return false;
        }
        out += "crs:";
        if (!readUrnEpsgMember(text, out)) {
            return false;
        }
    } else if (equalsAnyCase(first, "crs")) {
        // "crs,crs:EPSG:...,crs:EPSG:..."
        std::string_view second;
        if (!splitAt(text, ',', second)) {
            return false;
        }
        out += "crs,";
        if (!readUrnCrsMember(second, out)) {
            return false;
        }
        out += ",";
        if (!readUrnCrsMember(text, out)) {
            return false;
        }
    } else {
        // "crs:EPSG:...,crs:EPSG:..."
        if (!readUrnCrsMember(first, out)) {
            return false;
        }
        out += ",";
        if (!readUrnCrsMember(text, out)) {
            return false;
        }
    }
    canonical = std::move(out);
    return true;
}

// "EPSG:code", "EPSG:code*EPSG:code", "EPSG:code+code" and "OGC:CRS84".
bool readPrefixed(std::string_view text, std::string& canonical) {
    std::string_view authority;
    if (!splitAt(text, ':', authority)) {
        return false;
    }
    if (equalsAnyCase(authority, "ogc")) {
        if (text != "CRS84") {
            return false;
        }
        canonical = "CRS:84";
        return true;
    }
    if (!equalsAnyCase(authority, "epsg")) {
        return false;
    }
    // The codes end at the first "*" (then "EPSG:" and the vertical code
    // follow) or "+" (then the vertical code alone).
    const std::size_t end = text.find_first_of("*+");
    const std::string_view primary = text.substr(0, end);
    if (!isStrictCode(primary)) {
        return false;
    }
    canonical = "EPSG:" + std::string(primary);
    if (end == std::string_view::npos) {
        return true;
    }
    std::string_view secondary = text.substr(end + 1);
    std::string_view secondAuthority;
    if (text[end] == '*' &&
        (!splitAt(secondary, ':', secondAuthority) || !equalsAnyCase(secondAuthority, "epsg"))) {
        return false;
    }
    if (!isStrictCode(secondary)) {
        return false;
    }
    canonical += "*EPSG:" + std::string(secondary);
    return true;
}

// "http://" or "https://" and the host, in any case; the canonical scheme
// into out (the path writers add the host with their path).
bool readHttpHost(std::string_view& text, std::string& out) {
    if (consumeAnyCase(text, "http://")) {
        out += "http://";
    } else if (consumeAnyCase(text, "https://")) {
        out += "https://";
    } else {
        return false;
    }
    return consumeAnyCase(text, "www.opengis.net/");
}

// A simple HTTP URI (after scheme and host): "def/crs/EPSG/" version "/" code
// or OGC's CRS84 forms, the words in any case; the canonical host and path
// into out.
bool readHttpSimplePath(std::string_view text, std::string& out) {
    if (!consumeAnyCase(text, "def/crs/")) {
        return false;
    }
    std::string_view authority;
    if (!splitAt(text, '/', authority)) {
        return false;
    }
    if (equalsAnyCase(authority, "ogc")) {
        if (text == "1.3/CRS84") {
            out += OGC_HTTP_URI_CRS84_PATH;
            return true;
        }
        if (text == "0/CRS84h") {
            out += OGC_HTTP_URI_CRS84H_PATH;
            return true;
        }
        return false;
    }
    std::string_view version;
    if (!equalsAnyCase(authority, "epsg") || !splitAt(text, '/', version) || version.empty() ||
        !isVersion(version) || !isStrictCode(text)) {
        return false;
    }
    out.append(OGC_HTTP_URI_SIMPLE_PATH).append(version).append("/").append(text);
    return true;
}

bool readHttpUri(std::string_view text, std::string& canonical) {
    std::string out;
    if (!readHttpHost(text, out)) {
        return false;
    }
    if (!consumeAnyCase(text, "def/crs-compound?1=")) {
        if (!readHttpSimplePath(text, out)) {
            return false;
        }
        canonical = std::move(out);
        return true;
    }
    out += OGC_HTTP_URI_COMPOUND_PATH;
    const std::size_t separator = text.find("&2=");
    if (separator == std::string_view::npos) {
        return false;
    }
    std::string_view first = text.substr(0, separator);
    std::string_view second = text.substr(separator + 3);
    std::string members[2];
    if (!readHttpHost(first, members[0]) || !readHttpSimplePath(first, members[0]) ||
        !readHttpHost(second, members[1]) || !readHttpSimplePath(second, members[1]) ||
        members[0].find("/OGC/") != std::string::npos ||
        members[1].find("/OGC/") != std::string::npos) {
        return false;
    }
    canonical = out + members[0] + OGC_HTTP_URI_SECOND_MEMBER + members[1];
    return true;
}

// "[EPSG:code]", "[OGC:CRS84]" and "[OGC:CRS84h]", the authority in any case.
bool readCurie(std::string_view text, std::string& canonical) {
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') {
        return false;
    }
    text = text.substr(1, text.size() - 2);
    std::string_view authority;
    if (!splitAt(text, ':', authority)) {
        return false;
    }
    if (equalsAnyCase(authority, "ogc") && (text == "CRS84" || text == "CRS84h")) {
        canonical = text == "CRS84" ? OGC_CURIE_CRS84 : OGC_CURIE_CRS84H;
        return true;
    }
    if (equalsAnyCase(authority, "epsg") && isStrictCode(text)) {
        canonical = OGC_CURIE_EPSG_PREFIX + std::string(text) + "]";
        return true;
    }
    return false;
}

} // namespace

bool readClientVariant(const std::string& text, std::string& canonical) {
    if (text.empty() || text.size() > maxVariantLength) {
        return false;
    }
    std::string result;
    const bool read = readUrn(text, result) || readHttpUri(text, result) ||
                      readCurie(text, result) || readPrefixed(text, result);
    if (!read || result == text) {
        return false;
    }
    canonical = std::move(result);
    return true;
}

} // namespace identifiers
} // namespace Terravex
