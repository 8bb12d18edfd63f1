// The lenient client forms: spellings of CRS identifiers that many clients
// send although the strict syntaxes refuse them. Each is rewritten into its
// canonical spelling, which is then resolved as if the client had sent it.
#pragma once

#include <string>

namespace Terravex {
namespace identifiers {

// When text is one of the lenient forms, its canonical spelling (differing
// from text) into canonical and true; otherwise false and canonical
// untouched. The forms, codes always 1 to 4294967295 in digits without sign,
// blank or leading zero, versions letters, digits, ".", "-", "_" or "~":
// - OGC URNs (simple and both compound shapes) without a version segment
//   ("urn:ogc:def:crs:EPSG:4326" gives "urn:ogc:def:crs:EPSG::4326"), and
//   with "urn", "ogc"/"x-ogc", "def", "crs" and "EPSG" in any case;
// - "EPSG:" in any case before a code or "code*EPSG:code", and the
//   compound "EPSG:code+code" ("EPSG:25832+5783" gives
//   "EPSG:25832*EPSG:5783");
// - OGC HTTP URIs, their CRS84 forms and the safe CURIEs with the scheme,
//   host, the words "def", "crs", "crs-compound" and the authority in any
//   case;
// - "urn:ogc:def:crs:OGC:1.3:CRS84", "urn:ogc:def:crs:OGC::CRS84" (also
//   without version segment) and "OGC:CRS84", the fixed words in any case,
//   give "CRS:84".
// Texts longer than 1024 bytes are no lenient form.
bool readClientVariant(const std::string& text, std::string& canonical);

} // namespace identifiers
} // namespace Terravex
