// The OGC HTTP URI forms of an EPSG CRS, shared by the parser, the writer and
// the name cache:
//   simple    "http://www.opengis.net/def/crs/EPSG/" version "/" code
//   compound  "http://www.opengis.net/def/crs-compound?1=" simple "&2=" simple
// each also with "https://". The version "0" stands for no version (the empty
// URN version); any other version is a non-empty run of the unreserved URI
// characters (letters, digits, "-", ".", "_", "~"), so that it can neither
// leave its path segment nor need percent-encoding.
#pragma once

#include <string>

namespace Terravex {

class AbstractCrs;

namespace identifiers {

// The pieces of the two forms; each follows "http://" or "https://".
inline const std::string OGC_HTTP_URI_SIMPLE_PATH = "www.opengis.net/def/crs/EPSG/";
inline const std::string OGC_HTTP_URI_COMPOUND_PATH = "www.opengis.net/def/crs-compound?1=";
inline const std::string OGC_HTTP_URI_SECOND_MEMBER = "&2=";
// The version segment that stands for no version.
inline const std::string OGC_HTTP_URI_NO_VERSION = "0";

inline bool isOgcHttpUriVersionChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Whether version may stand as the version segment of an HTTP URI.
inline bool isOgcHttpUriVersion(const std::string& version) {
    if (version.empty()) {
        return false;
    }
    for (const char c : version) {
        if (!isOgcHttpUriVersionChar(c)) {
            return false;
        }
    }
    return true;
}

// The HTTP URI of crs with the given scheme ("http" unless https) and
// version; a version that is empty or cannot stand in a URI gives "0". The
// compound form for a compound CRS of dimension 3, the simple form of the
// primary code otherwise; empty for the default and the unknown CRS.
std::string writeOgcHttpUri(const AbstractCrs& crs, bool https, const std::string& version);

} // namespace identifiers
} // namespace Terravex
