#include <terravex/version.h>

// "MAJOR.MINOR.PATCH" is spelled from the header's macros, so that the
// library's version and the one its headers announce are one.
#define TERRAVEX_TEXT(x) #x
#define TERRAVEX_MACRO_TEXT(x) TERRAVEX_TEXT(x)

namespace Terravex {

const char* versionString() noexcept {
    return TERRAVEX_MACRO_TEXT(TERRAVEX_VERSION_MAJOR) "." TERRAVEX_MACRO_TEXT(
        TERRAVEX_VERSION_MINOR) "." TERRAVEX_MACRO_TEXT(TERRAVEX_VERSION_PATCH);
}

} // namespace Terravex
