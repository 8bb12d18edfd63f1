// An independent reading of the numeric text grammar, written as a check on
// ObHelpers::convertTextToNumeric: the text is cut into its pieces (blanks,
// sign, digits with one decimal separator, exponent, blanks) and the value is
// taken from the C library's correctly rounded decimal reader.
#pragma once

#include <optional>
#include <string>

namespace Terravex {
namespace fuzz {

// The value of text as a double, or empty when the grammar rejects it or the
// value is infinite.
std::optional<double> referenceReadDouble(const std::string& text);

// The value of text as an unsigned 32-bit code, or empty when the grammar
// rejects it (a minus sign, a separator, an exponent) or the value exceeds
// 4294967295.
std::optional<unsigned int> referenceReadUnsigned(const std::string& text);

} // namespace fuzz
} // namespace Terravex
