// An independent reading of the numeric text grammar, written as a check on
// ObHelpers::convertTextToNumeric: the text is cut into its pieces (blanks,
// sign, digits with one decimal separator, exponent, blanks) and the value is
// taken from the C library's correctly rounded decimal reader.
#pragma once

#include <optional>
#include <string>

namespace Terravex {
namespace fuzz {

// What the reading of a text as a double must give.
struct DoubleReading {
    // The grammar accepts the text, and neither the value nor the integer
    // formed by all its digits (the reader's mantissa) exceeds the double
    // range.
    bool accepted = false;
    // False at the edge of the range, where rounding decides either way.
    bool certain = true;
    double value = 0.0;
};

DoubleReading referenceReadDouble(const std::string& text);

// The value of text as an unsigned 32-bit code, or empty when the grammar
// rejects it (a minus sign, a separator, an exponent) or the value exceeds
// 4294967295.
std::optional<unsigned int> referenceReadUnsigned(const std::string& text);

} // namespace fuzz
} // namespace Terravex
