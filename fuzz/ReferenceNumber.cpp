/*
 * Scans a text once into sign, digits and exponent, and lets the two public readers judge the same
 * pieces by their own rules. The double reader rebuilds a plain spelling from them and leaves the
 * rounding to strtod_l. The unsigned reader compares the digits as text with the 32-bit limit
 * before it converts them.
 */
#include "ReferenceNumber.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace Terravex {
namespace fuzz {

namespace {

// The position of the first character at or after pos that is not a digit
// (the length of the text when there is none).
std::size_t skipDigits(const std::string& text, std::size_t pos) {
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        ++pos;
    }
    return pos;
}

// Only the space counts as a blank; a tab or line break stops the scan.
std::size_t skipBlanks(const std::string& text, std::size_t pos) {
    while (pos < text.size() && text[pos] == ' ') {
        ++pos;
    }
    return pos;
}

// The pieces of an accepted text.
struct Pieces {
    bool negative = false;
    std::string integerDigits;
    std::string fractionDigits;
    bool hasSeparator = false;
    bool hasExponent = false;
    std::string exponent; // sign (if any) and digits
};

// After each step pos stands on the first unread character. "- 1,5e3 " gives negative, integer
// digits "1", fraction digits "5" and exponent "3".
std::optional<Pieces> cut(const std::string& text) {
    Pieces pieces;
    std::size_t pos = skipBlanks(text, 0);
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        pieces.negative = text[pos] == '-';
        pos = skipBlanks(text, pos + 1);
    }
    std::size_t end = skipDigits(text, pos);
    pieces.integerDigits = text.substr(pos, end - pos);
    pos = end;
    if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
        pieces.hasSeparator = true;
        end = skipDigits(text, pos + 1);
        pieces.fractionDigits = text.substr(pos + 1, end - pos - 1);
        pos = end;
    }
    // One side of the separator may be empty: ".5" and "5." pass, "." alone does not.
    if (pieces.integerDigits.empty() && pieces.fractionDigits.empty()) {
        return std::nullopt; // no digit at all
    }
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        pieces.hasExponent = true;
        std::size_t start = pos + 1;
        if (start < text.size() && (text[start] == '+' || text[start] == '-')) {
            ++start;
        }
        end = skipDigits(text, start);
        if (end == start) {
            return std::nullopt; // an exponent without digits
        }
        pieces.exponent = text.substr(pos + 1, end - pos - 1);
        pos = end;
    }
    // Only blanks may follow the number, so "1 2" is rejected.
    if (skipBlanks(text, pos) != text.size()) {
        return std::nullopt;
    }
    return pieces;
}

// strtod in the "C" locale, whatever the process locale is.
double readInCLocale(const std::string& text) {
    // Created once and kept for the life of the process.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    return strtod_l(text.c_str(), nullptr, cLocale);
}

} // namespace

DoubleReading referenceReadDouble(const std::string& text) {
    DoubleReading reading;
    const std::optional<Pieces> pieces = cut(text);
    if (!pieces) {
        return reading;
    }
    // All digits without the separator: "1.5" gives 15. "0." followed by 400 ones has a value near
    // 0.11, but its mantissa is infinite, so it is not accepted.
    const double mantissa = readInCLocale(pieces->integerDigits + pieces->fractionDigits);
    std::string normalised = pieces->negative ? "-" : "";
    normalised += pieces->integerDigits.empty() ? "0" : pieces->integerDigits;
    // The added zeros put a digit on both sides of the point without changing the value: ",5"
    // becomes "0.50" and "5" becomes "5.0".
    normalised += "." + pieces->fractionDigits + "0";
    if (pieces->hasExponent) {
        normalised += "e" + pieces->exponent;
    }
    reading.value = readInCLocale(normalised);
    reading.accepted = std::isfinite(mantissa) && std::isfinite(reading.value);
    const double edge = DBL_MAX * (1.0 - 1e-12);
    reading.certain = !(mantissa >= edge) && !(std::fabs(reading.value) >= edge);
    if (!reading.certain) {
        reading.accepted = false;
    }
    return reading;
}

std::optional<unsigned int> referenceReadUnsigned(const std::string& text) {
    const std::optional<Pieces> pieces = cut(text);
    // The sign counts even for zero, so "-0" is refused, as are "1.0" and "1e2".
    if (!pieces || pieces->negative || pieces->hasSeparator || pieces->hasExponent) {
        return std::nullopt;
    }
    // The "+" is the only sign left; the grammar allows one before the digits.
    const std::string& number = pieces->integerDigits;
    // Leading zeros must go before the length is compared: "000000000042" has twelve digits but is
    // the code 42. A text of zeros alone is 0.
    const std::size_t first = number.find_first_not_of('0');
    if (first == std::string::npos) {
        return 0u;
    }
    const std::string significant = number.substr(first);
    // Texts of equal length order as their numbers do, so "4294967295" passes and "4294967296" is
    // refused. What remains always fits stoul.
    if (significant.size() > 10 || (significant.size() == 10 && significant > "4294967295")) {
        return std::nullopt;
    }
    return static_cast<unsigned int>(std::stoul(significant));
}

} // namespace fuzz
} // namespace Terravex
