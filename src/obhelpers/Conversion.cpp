// Strict conversions between numbers and text.
#include <terravex/obhelpers/Conversion.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>

#include <terravex/obhelpers/Exception.h>

namespace ObHelpers {

namespace {

constexpr double positiveInfinity = std::numeric_limits<double>::infinity();

// Significant digits of the short decimal form.
constexpr int shortFormDigits = 15;
// Size of the text buffer of convertNumericToText, the terminating NUL included.
constexpr unsigned int textBufferCapacity = 50;

const char* const bufferTooSmallText =
    "Internal error converting double to string: buffer too small.";

// The syntax a target type of convertTextToNumeric accepts: an unsigned type
// takes no minus sign, an integral type no decimal point, comma or exponent.
template <typename T> struct NumericSyntax {
    static_assert(std::is_arithmetic<T>::value, "numbers only");
    static constexpr bool acceptsMinus = !std::is_unsigned<T>::value;
    static constexpr bool acceptsFractionAndExponent = !std::is_integral<T>::value;
};

[[noreturn]] void rejectText(const std::string& text) {
    throw ConversionError("convertTextToNumeric: Value '" + text + "'");
}

[[noreturn]] void rejectBuffer() {
    throw UnexpectedException(bufferTooSmallText);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The finite result read from text, as T. Integral targets take only values
// they can represent exactly; anything beyond their range is rejected.
template <typename T> T toTarget(double result, const std::string& text) {
    if constexpr (std::is_integral<T>::value) {
        // One above the largest value: exact in a double (a power of two).
        constexpr double limit = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
        const double lowest = std::is_signed<T>::value ? -limit : 0.0;
        if (!(result < limit) || result < lowest) {
            rejectText(text);
        }
        return static_cast<T>(result);
    } else {
        return static_cast<T>(result);
    }
}

// The short decimal form of a finite value: 15 significant digits, the
// decimal exponent and the sign.
struct ShortForm {
    char digits[shortFormDigits];
    int significant; // digits up to the last non-zero one; 0 for zero
    long exponent;   // |value| = 0.D1D2...D15 x 10^exponent
    bool negative;
};

ShortForm decompose(double value) {
    ShortForm form{};
    form.negative = std::signbit(value);
    // "%.14e" rounds to 15 significant digits, carrying into the exponent
    // where needed. The decimal point depends on the locale, so only the
    // digits before the exponent marker are taken.
    char scientific[48];
    const int length = std::snprintf(scientific, sizeof scientific, "%.14e", std::fabs(value));
    if (length <= 0 || length >= static_cast<int>(sizeof scientific)) {
        throw UnexpectedException("Internal error converting double to string: no decimal form.");
    }
    const char* position = scientific;
    int count = 0;
    while (*position != '\0' && *position != 'e' && *position != 'E') {
        if (isDigit(*position) && count < shortFormDigits) {
            form.digits[count++] = *position;
        }
        ++position;
    }
    if (count != shortFormDigits || *position == '\0') {
        throw UnexpectedException("Internal error converting double to string: no decimal form.");
    }
    ++position;
    bool exponentNegative = false;
    if (*position == '+' || *position == '-') {
        exponentNegative = *position == '-';
        ++position;
    }
    long exponent = 0;
    while (isDigit(*position)) {
        exponent = exponent * 10 + (*position - '0');
        ++position;
    }
    form.exponent = (exponentNegative ? -exponent : exponent) + 1;
    form.significant = 0;
    if (form.digits[0] != '0') {
        for (int i = shortFormDigits; i > 0; --i) {
            if (form.digits[i - 1] != '0') {
                form.significant = i;
                break;
            }
        }
    }
    return form;
}

// Copies text with its NUL into buffer when it fits into capacity.
int writeWhole(const char* text, char* buffer, unsigned int capacity) {
    const std::size_t length = std::strlen(text);
    if (length + 1 > capacity) {
        rejectBuffer();
    }
    std::memcpy(buffer, text, length + 1);
    return static_cast<int>(length);
}

// Formats with snprintf: into the 50-character buffer when the text fits,
// otherwise into a buffer of the exact size.
template <typename Print> std::string printFormatted(Print print) {
    char buffer[textBufferCapacity];
    const int length = print(buffer, sizeof buffer);
    if (length < 0) {
        throw UnexpectedException("Internal error converting double to string: format failed.");
    }
    if (static_cast<unsigned int>(length) < sizeof buffer) {
        return std::string(buffer, static_cast<std::size_t>(length));
    }
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    if (print(&text[0], text.size()) != length) {
        throw UnexpectedException("Internal error converting double to string: format failed.");
    }
    text.resize(static_cast<std::size_t>(length));
    return text;
}

template <typename Integer> std::string decimalDigits(Integer value) {
    char buffer[std::numeric_limits<Integer>::digits10 + 3];
    const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, written.ptr);
}

} // namespace

template <typename T> T convertTextToNumeric(const std::string& text) {
    using Syntax = NumericSyntax<T>;
    if (text.empty()) {
        rejectText(text);
    }
    const char* position = text.data();
    const char* const end = position + text.size();

    // Leading part: blanks and at most one sign.
    int sign = 0;
    while (position != end) {
        const char c = *position;
        if (c == ' ') {
            ++position;
        } else if (c == '+') {
            if (sign != 0) {
                rejectText(text);
            }
            sign = 1;
            ++position;
        } else if (c == '-') {
            if (sign != 0 || !Syntax::acceptsMinus) {
                rejectText(text);
            }
            sign = -1;
            ++position;
        } else {
            break;
        }
    }
    if (sign == 0) {
        sign = 1;
    }

    // Body: all digits, before and after the point, form one mantissa.
    double mantissa = 0.0;
    std::size_t digitCount = 0;
    bool pointSeen = false;
    std::size_t fractionDigitCount = 0;
    bool inExponent = false;
    bool bodyEndedByBlank = false;
    while (position != end && !inExponent) {
        const char c = *position++;
        if (isDigit(c)) {
            mantissa = mantissa * 10.0 + (c - '0');
            ++digitCount;
            if (pointSeen) {
                ++fractionDigitCount;
            }
        } else if (c == '.' || c == ',') {
            if (pointSeen || !Syntax::acceptsFractionAndExponent) {
                rejectText(text);
            }
            pointSeen = true;
        } else if (c == 'e' || c == 'E') {
            if (!Syntax::acceptsFractionAndExponent) {
                rejectText(text);
            }
            inExponent = true;
        } else if (c == ' ') {
            bodyEndedByBlank = true;
            break;
        } else {
            rejectText(text);
        }
    }

    // Exponent: an optional sign, then digits. The value saturates at the
    // largest 32-bit integer; beyond that every result is 0 or infinite.
    int exponentSign = 0;
    std::int32_t exponentValue = 0;
    std::size_t exponentDigitCount = 0;
    if (inExponent && !bodyEndedByBlank) {
        exponentSign = 1;
        if (position != end && (*position == '+' || *position == '-')) {
            exponentSign = *position == '-' ? -1 : 1;
            ++position;
        }
        while (position != end) {
            const char c = *position++;
            if (isDigit(c)) {
                const int digit = c - '0';
                const std::int32_t largest = std::numeric_limits<std::int32_t>::max();
                exponentValue =
                    exponentValue > (largest - digit) / 10 ? largest : exponentValue * 10 + digit;
                ++exponentDigitCount;
            } else if (c == ' ') {
                break;
            } else {
                rejectText(text);
            }
        }
    }

    // Trailing part: blanks only.
    while (position != end) {
        if (*position++ != ' ') {
            rejectText(text);
        }
    }

    if (digitCount == 0 || (inExponent && exponentDigitCount == 0)) {
        rejectText(text);
    }

    const long long power = static_cast<long long>(exponentSign) * exponentValue -
                            static_cast<long long>(fractionDigitCount);
    double result;
    if (mantissa == 0.0) {
        // Zero stays zero (keeping its sign) whatever the exponent, even
        // where 10^power is infinite.
        result = sign * 0.0;
    } else if (power < std::numeric_limits<double>::min_exponent10 && mantissa >= 10.0) {
        // 10^power alone is below the normal range (or 0) while the value
        // may not be: scale the mantissa to one digit before the point first.
        const double shift = std::floor(std::log10(mantissa));
        result = (mantissa / std::pow(10.0, shift)) *
                 (std::pow(10.0, static_cast<double>(power) + shift) * sign);
    } else {
        const double scale = power == 0 ? 1.0 : std::pow(10.0, static_cast<double>(power));
        result = mantissa * (scale * sign);
    }
    // An infinite result, and an overflowing mantissa scaled to 0 (NaN),
    // are not numbers the text stands for.
    if (!std::isfinite(result)) {
        rejectText(text);
    }
    return toTarget<T>(result, text);
}

template TERRAVEX_API double convertTextToNumeric<double>(const std::string& text);
template TERRAVEX_API unsigned int convertTextToNumeric<unsigned int>(const std::string& text);

int convertDoubleToString(double value, char* buffer, unsigned int capacity) {
    if (buffer == nullptr || capacity == 0) {
        rejectBuffer();
    }
    if (std::isnan(value)) {
        return writeWhole("nan", buffer, capacity);
    }
    if (std::isinf(value)) {
        return writeWhole(value > 0 ? "inf" : "-inf", buffer, capacity);
    }

    const ShortForm form = decompose(value);
    if (form.significant == 0) {
        return writeWhole("0", buffer, capacity);
    }

    // Lay out the text first; nothing is written unless all of it fits.
    const long long sign = form.negative ? 1 : 0;
    const long long exponent = form.exponent;
    long long leadingZeros = 0;   // zeros after "0." (exponent <= 0)
    long long integerDigits = 0;  // significant digits before the point
    long long trailingZeros = 0;  // zeros after the 15 digits (exponent > 15)
    long long fractionDigits = 0; // digits after the point (exponent >= 1)
    long long length;
    if (exponent <= 0) {
        if (static_cast<long long>(capacity) < sign + 16 - exponent) {
            rejectBuffer();
        }
        leadingZeros = -exponent;
        length = sign + 2 + leadingZeros + form.significant;
    } else {
        if (static_cast<long long>(capacity) < sign + exponent + 2) {
            rejectBuffer();
        }
        integerDigits = exponent < shortFormDigits ? exponent : shortFormDigits;
        trailingZeros = exponent - integerDigits;
        fractionDigits = form.significant > exponent ? form.significant - exponent : 0;
        length = sign + exponent + (fractionDigits > 0 ? 1 + fractionDigits : 0);
    }
    if (length + 1 > static_cast<long long>(capacity)) {
        rejectBuffer();
    }

    char* out = buffer;
    if (form.negative) {
        *out++ = '-';
    }
    if (exponent <= 0) {
        *out++ = '0';
        *out++ = '.';
        std::memset(out, '0', static_cast<std::size_t>(leadingZeros));
        out += leadingZeros;
        std::memcpy(out, form.digits, static_cast<std::size_t>(form.significant));
        out += form.significant;
    } else {
        std::memcpy(out, form.digits, static_cast<std::size_t>(integerDigits));
        out += integerDigits;
        std::memset(out, '0', static_cast<std::size_t>(trailingZeros));
        out += trailingZeros;
        if (fractionDigits > 0) {
            *out++ = '.';
            std::memcpy(out, form.digits + integerDigits, static_cast<std::size_t>(fractionDigits));
            out += fractionDigits;
        }
    }
    *out = '\0';
    return static_cast<int>(length);
}

std::string convertNumericToText(double value, int precision, bool scientific) {
    if (value == positiveInfinity) {
        return infinityText();
    }
    if (std::isnan(value)) {
        return "nan";
    }
    if (value == -positiveInfinity) {
        return "-inf";
    }
    if (precision >= 0) {
        if (scientific) {
            return printFormatted([&](char* buffer, std::size_t size) {
                return std::snprintf(buffer, size, "%.*e", precision, value);
            });
        }
        return printFormatted([&](char* buffer, std::size_t size) {
            return std::snprintf(buffer, size, "%.*f", precision, value);
        });
    }
    if (scientific) {
        return printFormatted([&](char* buffer, std::size_t size) {
            return std::snprintf(buffer, size, "%e", value);
        });
    }
    char buffer[textBufferCapacity];
    const int length = convertDoubleToString(value, buffer, textBufferCapacity);
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::string convertNumericToText(unsigned int value) {
    return decimalDigits(value);
}

std::string convertNumericToText(int value) {
    return decimalDigits(value);
}

std::string trimWhitespace(std::string text, int side) {
    static const char whiteSpace[] = "\r\n\t ";
    if (side != 1) {
        const std::size_t first = text.find_first_not_of(whiteSpace);
        if (first == std::string::npos) {
            return std::string();
        }
        text.erase(0, first);
    }
    if (side != 0) {
        const std::size_t last = text.find_last_not_of(whiteSpace);
        if (last == std::string::npos) {
            return std::string();
        }
        text.erase(last + 1);
    }
    return text;
}

const std::string& infinityText() {
    static const std::string text(1, '\0');
    return text;
}

} // namespace ObHelpers
