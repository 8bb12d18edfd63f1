// Placeholder; replaced by the numeric conversions.
#include <terravex/obhelpers/Conversion.h>
#include <terravex/obhelpers/Exception.h>
#include <cstdlib>
namespace ObHelpers {
template <typename T> T convertTextToNumeric(const std::string& text) {
    if (text.empty()) throw ConversionError("convertTextToNumeric: Value '" + text + "'");
    return static_cast<T>(std::strtod(text.c_str(), nullptr));
}
template TERRAVEX_API double convertTextToNumeric<double>(const std::string&);
template TERRAVEX_API unsigned int convertTextToNumeric<unsigned int>(const std::string&);
std::string convertNumericToText(double v, int, bool) { return std::to_string(v); }
int convertDoubleToString(double, char*, unsigned int) { return 0; }
std::string convertNumericToText(unsigned int v) { return std::to_string(v); }
std::string convertNumericToText(int v) { return std::to_string(v); }
std::string trimWhitespace(std::string t, int) { return t; }
const std::string& infinityText() { static const std::string s(1, '\0'); return s; }
} // namespace ObHelpers
