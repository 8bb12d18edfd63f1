#include "ReferenceNumber.h"

#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace Terravex {
namespace fuzz {

namespace {

const char* const digits = "0123456789";

// The pieces of an accepted text.
struct Pieces {
    bool negative = false;
    std::string integerDigits;
    std::string fractionDigits;
    bool hasSeparator = false;
    bool hasExponent = false;
    std::string exponent; // sign (if any) and digits
};

std::optional<Pieces> cut(const std::string& text) {
    Pieces pieces;
    std::size_t pos = text.find_first_not_of(' ');
    if (pos == std::string::npos) {
        return std::nullopt; // empty or blanks only
    }
    if (text[pos] == '+' || text[pos] == '-') {
        pieces.negative = text[pos] == '-';
        pos = text.find_first_not_of(' ', pos + 1);
        if (pos == std::string::npos) {
            return std::nullopt;
        }
    }
    std::size_t end = text.find_first_not_of(digits, pos);
    pieces.integerDigits = text.substr(pos, end - pos);
    pos = end;
    if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
        pieces.hasSeparator = true;
        end = text.find_first_not_of(digits, pos + 1);
        pieces.fractionDigits = text.substr(pos + 1, end - pos - 1);
        pos = end;
    }
    if (pieces.integerDigits.empty() && pieces.fractionDigits.empty()) {
        return std::nullopt;
    }
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        pieces.hasExponent = true;
        std::size_t start = pos + 1;
        if (start < text.size() && (text[start] == '+' || text[start] == '-')) {
            ++start;
        }
        end = text.find_first_not_of(digits, start);
        if (end == start) {
            return std::nullopt; // exponent without digits
        }
        pieces.exponent = text.substr(pos + 1, end - pos - 1);
        pos = end;
    }
    if (pos != std::string::npos && text.find_first_not_of(' ', pos) != std::string::npos) {
        return std::nullopt;
    }
    return pieces;
}

// strtod in the "C" locale, whatever the process locale is.
double readInCLocale(const std::string& text) {
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    return strtod_l(text.c_str(), nullptr, cLocale);
}

} // namespace

std::optional<double> referenceReadDouble(const std::string& text) {
    const std::optional<Pieces> pieces = cut(text);
    if (!pieces) {
        return std::nullopt;
    }
    std::string normalised = pieces->negative ? "-" : "";
    normalised += pieces->integerDigits.empty() ? "0" : pieces->integerDigits;
    normalised += "." + pieces->fractionDigits + "0";
    if (pieces->hasExponent) {
        normalised += "e" + pieces->exponent;
    }
    const double value = readInCLocale(normalised);
    if (std::isinf(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<unsigned int> referenceReadUnsigned(const std::string& text) {
    const std::optional<Pieces> pieces = cut(text);
    if (!pieces || pieces->negative || pieces->hasSeparator || pieces->hasExponent) {
        return std::nullopt;
    }
    // The "+" is the only sign left; the grammar allows one before the digits.
    const std::string& number = pieces->integerDigits;
    const std::size_t first = number.find_first_not_of('0');
    if (first == std::string::npos) {
        return 0u;
    }
    const std::string significant = number.substr(first);
    if (significant.size() > 10 || (significant.size() == 10 && significant > "4294967295")) {
        return std::nullopt;
    }
    return static_cast<unsigned int>(std::stoul(significant));
}

} // namespace fuzz
} // namespace Terravex
