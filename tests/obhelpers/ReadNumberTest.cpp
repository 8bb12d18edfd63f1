// Reading numbers from text: the accepted syntax per target type, the
// rejection message, range limits and very long texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <terravex/obhelpers/Conversion.h>
#include <terravex/obhelpers/Exception.h>

using ObHelpers::ConversionError;
using ObHelpers::convertTextToNumeric;

namespace {

// Reads the whole stored message of an exception, bytes after a NUL included.
struct MessageOf : ObHelpers::Exception {
    static const std::string& get(const ObHelpers::Exception& e) {
        // Naming the member through the derived class gives access to it, yet the pointer still
        // has the base class's type and so can be applied to any Exception. The returned reference
        // points into e, so use it only while the exception is alive, that is, inside the catch
        // block.
        return (e.*(&MessageOf::getMessageText))();
    }
};

// A short, printable form of a text for failure traces.
std::string printable(const std::string& text) {
    std::string shown;
    for (std::size_t i = 0; i < text.size() && i < 40; ++i) {
        // Where char is signed, a byte such as 0xe9 is negative. Without this cast it would pass
        // the wrong range test and print as a sign-extended number.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 32 && c < 127) {
            shown += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            shown += escaped;
        }
    }
    // The size given is that of the whole text, so "1" followed by 100000 zeros shows 40
    // characters and then "(100001 characters)".
    if (text.size() > 40) {
        shown += "... (" + std::to_string(text.size()) + " characters)";
    }
    return "text [" + shown + "]";
}

// The text as a message quotes it: control bytes but tabs as "\x" and two
// hexadecimal digits, so that nothing after a NUL or a line break is lost.
std::string quoted(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // Bytes from 128 upwards and tabs are copied unchanged. The two-byte text "1" plus NUL
        // becomes the five characters 1\x00.
        if ((byte < 32 && byte != '\t') || byte == 127) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

// Checks that reading as T throws and that the message quotes the text in full. An exception of
// another type is not caught here and fails the test through GoogleTest.
template <typename T> void expectRejected(const std::string& text) {
    try {
        const T value = convertTextToNumeric<T>(text);
        ADD_FAILURE() << "accepted as " << value;
    } catch (const ConversionError& e) {
        const std::string expected = "convertTextToNumeric: Value '" + quoted(text) + "'";
        // The stored string is compared as well as what(), because a C string would end at a raw
        // NUL and hide anything after it. The two agree only if the message contains the escaped
        // form.
        EXPECT_TRUE(MessageOf::get(e) == expected) << "message differs";
        EXPECT_EQ(std::string(e.what()), expected);
    }
}

std::string repeated(char c, std::size_t count) {
    return std::string(count, c);
}

} // namespace

TEST(ReadDouble, AcceptsPlainDecimalNumbers) {
    // Blanks may stand at both ends and between sign and digits, and a comma counts as a decimal
    // point. Digits may be missing on one side of the point but not on both. 1e-400 underflows to
    // 0, and a zero mantissa stays 0 under any exponent, as in 0e400.
    static const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"4326", 4326.0}, {" +4326 ", 4326.0}, {" - 12", -12.0}, {"-  12  ", -12.0},
        {"1,5", 1.5},     {"1.5", 1.5},        {".5", 0.5},      {"5.", 5.0},
        {"1,", 1.0},      {"1e3", 1000.0},     {"2.5E-1", 0.25}, {"1e+2", 100.0},
        {"1.5e1", 15.0},  {"12e1 ", 120.0},    {"007", 7.0},     {"0.1", 0.1},
        {"1e-400", 0.0},  {"1e308", 1e308},    {"0e400", 0.0},   {"4294967296", 4294967296.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(convertTextToNumeric<double>(c.text), c.expected);
    }
}

TEST(ReadDouble, MinusZeroIsNegativeZero) {
    const double value = convertTextToNumeric<double>("-0");
    EXPECT_EQ(value, 0.0);
    // EXPECT_EQ cannot tell -0.0 from 0.0 because they compare equal, so the sign bit has to be
    // checked separately.
    EXPECT_TRUE(std::signbit(value));
    EXPECT_TRUE(std::signbit(convertTextToNumeric<double>("-0e999")));
    EXPECT_FALSE(std::signbit(convertTextToNumeric<double>("0")));
}

TEST(ReadDouble, RejectsEverythingElseQuotingTheWholeText) {
    // The entries are std::string so that embedded NULs count. The literal with the "2" is split
    // because \02 in one piece would be a single octal escape. The last entry shows that the text
    // written for positive infinity is not readable as a number.
    static const std::string cases[] = {
        "",
        "   ",
        "+",
        "-",
        ".",
        " - ",
        "e5",
        ".e5",
        "1e",
        "1e+",
        "1e ",
        "+-1",
        "--1",
        "- -1",
        "1 2",
        "1 e2",
        "1e 2",
        "1e2-",
        "1e--2",
        "1e+-2",
        "1e2.5",
        "12abc",
        "1.2.3",
        "1.2,3",
        "1e400",
        "-1e400",
        "\t1",
        "1\t",
        "1\r\n",
        "0x10",
        "inf",
        "nan",
        "1_000",
        std::string("1\0", 2),
        std::string("1\0"
                    "2",
                    3),
        "1\xe9",
        "\xff",
        ObHelpers::infinityText(),
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(printable(text));
        expectRejected<double>(text);
    }
}

TEST(ReadDouble, MessageQuotesTheText) {
    try {
        convertTextToNumeric<double>("abc");
        FAIL() << "accepted";
    } catch (const ConversionError& e) {
        EXPECT_STREQ(e.what(), "convertTextToNumeric: Value 'abc'");
    }
}

TEST(ReadUnsigned, AcceptsDigitsAndPlusSign) {
    // 4294967295 is the largest 32-bit value. Leading zeros do not count towards the range, so
    // thirteen digits are accepted when the first three are zeros.
    static const struct {
        const char* text;
        unsigned int expected;
    } cases[] = {
        {"4326", 4326u},
        {" 4326 ", 4326u},
        {"+4326", 4326u},
        {" + 7", 7u},
        {"0", 0u},
        {"+0", 0u},
        {"4294967295", 4294967295u},
        {"0004294967295", 4294967295u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(convertTextToNumeric<unsigned int>(c.text), c.expected);
    }
}

TEST(ReadUnsigned, RejectsSignsPointsExponentsAndValuesOutOfRange) {
    // Several of the large values would look plausible if arithmetic wrapped: 4294967297 becomes 1
    // in 32 bits, and 18446744073709551616 becomes 0 in 64 bits. "-0" is rejected for its sign
    // although its value would fit, and "4326.0" for its point although it is whole.
    static const std::string cases[] = {
        "-4326",
        "-0",
        "4326.0",
        "4326,0",
        "4326.",
        ".5",
        "4e3",
        "4E3",
        "",
        " ",
        "+",
        "1 2",
        "4294967296",
        "4294967297",
        "18446744073709551616",
        "99999999999999999999",
        "1234567890123456789012345678901234567890",
        std::string("4326\0", 5),
        "4326\x80",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(printable(text));
        expectRejected<unsigned int>(text);
    }
}

TEST(ReadNumber, LongTexts) {
    // Digits beyond the range of a double make the mantissa infinite; so do
    // they when an exponent or fraction would scale the value back down.
    const std::string manyDigits = "1" + repeated('0', 100000);
    // The value is only about 0.11, but the 400 ones are collected as one mantissa before the
    // point is applied, and that exceeds the range of a double.
    const std::string manyFractionDigits = "0." + repeated('1', 400);
    // Mathematically this is 1. It is still rejected because the mantissa of 401 digits is already
    // infinite when the exponent is applied, whereas a mantissa that stays finite may be scaled
    // down.
    const std::string scaledBack = "1" + repeated('0', 400) + "e-400";
    for (const auto& text : {manyDigits, manyFractionDigits, scaledBack}) {
        SCOPED_TRACE(printable(text));
        expectRejected<double>(text);
        expectRejected<unsigned int>(text);
    }

    // Leading zeros and blanks of any number are fine.
    const std::string zeros = repeated('0', 100000) + "4326";
    const std::string blanks = repeated(' ', 100000) + "+4326" + repeated(' ', 100000);
    for (const auto& text : {zeros, blanks}) {
        SCOPED_TRACE(printable(text));
        EXPECT_EQ(convertTextToNumeric<double>(text), 4326.0);
        EXPECT_EQ(convertTextToNumeric<unsigned int>(text), 4326u);
    }

    // A tiny value underflows to zero.
    EXPECT_EQ(convertTextToNumeric<double>("0." + repeated('0', 100000) + "1"), 0.0);
    // Fraction digits and exponent balance out.
    EXPECT_EQ(convertTextToNumeric<double>("0." + repeated('0', 999) + "25e1001"), 25.0);
}

TEST(ReadNumber, HugeExponentsSaturate) {
    // These exponents lie at or beyond the limit of a 32-bit int, and twenty nines exceed 64 bits
    // too. If the exponent wrapped it could change its sign, so it has to saturate: a negative one
    // gives 0, and a zero mantissa stays 0.
    static const struct {
        const char* text;
        double expected;
    } accepted[] = {
        {"1e-2147483648", 0.0},
        {"1e-99999999999999999999", 0.0},
        {"0e99999999999999999999", 0.0},
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(convertTextToNumeric<double>(c.text), c.expected);
    }
    // 2147483647 is the largest int and the next entry is one more. Wrapped to a negative number,
    // that exponent would turn an overflow into an accepted 0.
    static const std::string rejected[] = {
        "1e2147483647",
        "1e2147483648",
        "1e99999999999999999999",
        "1e" + repeated('9', 100000),
    };
    for (const auto& text : rejected) {
        SCOPED_TRACE(printable(text));
        expectRejected<double>(text);
    }
}
