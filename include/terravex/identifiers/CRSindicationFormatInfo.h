/// @file
/// The host's choice of the form in which a CRS is written into a response.
#pragma once

#include <cstdint>
#include <string>

namespace Terravex {

/// The forms AbstractCrs::getAliasOrAsFormat writes.
enum CRSindicationFormat : std::int32_t {
    OgcUrn = 0,    ///< OGC URN, AbstractCrs::getAliasOrAsOgcURN
    Url = 1,       ///< URL with a code fragment, AbstractCrs::getAsURL
    Identifier = 2 ///< the identifier text ("EPSG:" code), AbstractCrs::getAliasOrIdentifier
};

/// Filled by the host and passed to AbstractCrs::getAliasOrAsFormat. URL
/// templates are byte strings in which the byte 1 stands for the primary code
/// and the byte 2 for the secondary code.
struct CRSindicationFormatInfo {
    CRSindicationFormat format = OgcUrn; ///< the form to write
    std::string urnVersion;              ///< version for the OGC URN form (may be empty)
    std::string urlBase;                 ///< text before the "#" of the URL form
    std::string urlTemplate;             ///< fragment template for a CRS without secondary code
    std::string urlCompoundTemplate;     ///< fragment template for a CRS with a secondary code
};

} // namespace Terravex
