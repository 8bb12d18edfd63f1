// The OGC HTTP URI forms of an EPSG CRS, shared by the parser, the writer and
// the name cache:
//   simple    "http://www.opengis.net/def/crs/EPSG/" version "/" code
//   compound  "http://www.opengis.net/def/crs-compound?1=" simple "&2=" simple
// each also with "https://". The version "0" stands for no version (the empty
// URN version); any other version is a non-empty run of the unreserved URI
// characters (letters, digits, "-", ".", "_", "~"), so that it can neither
// leave its path segment nor need percent-encoding.
// OGC API Features also names WGS 84 with longitude first, its default CRS,
// by OGC's own URIs ("http://www.opengis.net/def/crs/OGC/1.3/CRS84", and
// ".../OGC/0/CRS84h" for the 3D CRS), and writes CRSs in query parameters
// as safe CURIEs: "[EPSG:" code "]", "[OGC:CRS84]", "[OGC:CRS84h]"; WFS
// names the same CRSs by OGC's URNs.
// An EPSG URI, URN or CURIE names EPSG's axis order of its code, so a CRS
// whose axis order differs from it has none of these names; the writers
// here give the empty text for it.
#pragma once

#include <string>
#include <string_view>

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

// OGC's URIs of WGS 84 longitude first, 2D (EPSG 4326) and 3D (EPSG 4979),
// after "http://" or "https://", and their safe CURIEs.
inline const std::string OGC_HTTP_URI_CRS84_PATH = "www.opengis.net/def/crs/OGC/1.3/CRS84";
inline const std::string OGC_HTTP_URI_CRS84H_PATH = "www.opengis.net/def/crs/OGC/0/CRS84h";
inline const std::string OGC_CURIE_CRS84 = "[OGC:CRS84]";
inline const std::string OGC_URN_CRS84 = "urn:ogc:def:crs:OGC:1.3:CRS84";
inline const std::string OGC_URN_CRS84H = "urn:ogc:def:crs:OGC::CRS84h";
inline const std::string OGC_CURIE_CRS84H = "[OGC:CRS84h]";
// The safe CURIE of an EPSG code is this, the code and "]".
inline const std::string OGC_CURIE_EPSG_PREFIX = "[EPSG:";

// Whether version may stand as the version segment of an HTTP URI.
inline bool isOgcHttpUriVersion(std::string_view version) {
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

// Whether text is a code as every form writes it: 1 to 4294967295 in
// decimal digits, without leading zero (so at most ten digits).
inline bool isStrictCode(std::string_view text) {
    constexpr std::string_view maxCode = "4294967295";
    if (text.empty() || text.size() > maxCode.size() || text[0] == '0') {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    // Texts of equal length compare as their numbers do.
    return text.size() < maxCode.size() || text <= maxCode;
}

// Which OGC CRS84 form a CRS is: WGS 84 longitude first, written as a
// simple CRS (EPSG 4326 for CRS84, EPSG 4979 for CRS84h), or none.
enum class Crs84Form { None, Crs84, Crs84h };
Crs84Form crs84FormOf(const AbstractCrs& crs);

// Whether an OGC name of crs names its axis order: crs is one of the CRS84
// forms, or its axis order is the one EPSG defines for its primary code (the
// horizontal part of a compound CRS), as the concrete class's
// setEpsgStandardAxisOrder sets it. False for the default and the unknown
// CRS.
bool isAxisOrderNamed(const AbstractCrs& crs);

// The EPSG HTTP URI of the codes with the given scheme ("http" unless https)
// and version, written as given: the simple form for secondary 0, the
// compound form otherwise.
std::string epsgHttpUri(bool https, const std::string& version, unsigned int primary,
                        unsigned int secondary);

// Reads the EPSG HTTP URI, simple or compound, that is the whole of uri
// (each scheme "http" or "https" on its own): its codes (secondary 0 for the
// simple form) and versions ("0" read as the empty version; versions[1]
// empty for the simple form). False for anything else, however close: codes
// are 1 to 4294967295 without sign, blank or leading zero.
bool readEpsgHttpUri(const std::string& uri, unsigned int codes[2], std::string versions[2]);

// The HTTP URI of crs with the given scheme ("http" unless https) and
// version; a version that is empty or cannot stand in a URI gives "0". OGC's
// CRS84 or CRS84h URI for WGS 84 longitude first (crs84FormOf), the compound
// form for a compound CRS of dimension 3, the simple form of the primary code
// otherwise; empty for the default and the unknown CRS and when the URI
// would not name the axis order of crs (isAxisOrderNamed).
std::string writeOgcHttpUri(const AbstractCrs& crs, bool https, const std::string& version);

// The safe CURIE of crs: "[OGC:CRS84]" or "[OGC:CRS84h]" for WGS 84
// longitude first, "[EPSG:" primary code "]" for any other CRS the simple
// URI form names; empty for a compound CRS of dimension 3, the default and
// the unknown CRS, and when the CURIE would not name the axis order of crs.
std::string writeOgcCurie(const AbstractCrs& crs);

} // namespace identifiers
} // namespace Terravex
