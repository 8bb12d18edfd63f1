// Writing numbers as text: the short decimal form and its capacity limits,
// the printf forms, non-finite values and integers.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <terravex/obhelpers/Conversion.h>
#include <terravex/obhelpers/Exception.h>

using ObHelpers::convertDoubleToString;
using ObHelpers::convertNumericToText;
using ObHelpers::UnexpectedException;

namespace {

// The text is compared verbatim with what(), so a change to the message in the converter has to be
// made here too.
const char* const tooSmall = "Internal error converting double to string: buffer too small.";

// Precision -1 without scientific notation selects the short form. Any other pair of arguments
// used in these tests leads to the printf forms.
std::string shortForm(double value) {
    return convertNumericToText(value, -1, false);
}

std::string zeros(std::size_t count) {
    return std::string(count, '0');
}

} // namespace

TEST(ShortForm, WritesUpToFifteenSignificantDigitsWithoutExponent) {
    // Rounding to fifteen digits can carry through the whole number: 99999.99999999999 has sixteen
    // nines and becomes 100000. The sum 0.1 + 0.2 loses its error in the seventeenth digit and
    // gives 0.3. Digits beyond the fifteenth before the point are written as zeros, and negative
    // zero loses its sign.
    static const struct {
        double value;
        std::string expected;
    } cases[] = {
        {1.0, "1"},
        {100.0, "100"},
        {0.5, "0.5"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.3"},
        {123.456, "123.456"},
        {-2.5, "-2.5"},
        {0.00001, "0.00001"},
        {1.0 / 3.0, "0." + std::string(15, '3')},
        {2.0 / 3.0, "0." + std::string(14, '6') + "7"},
        {-1.0 / 3.0, "-0." + std::string(15, '3')},
        {0.0, "0"},
        {-0.0, "0"},
        {0.9999999999999999, "1"},
        {99999.99999999999, "100000"},
        {1e20, "1" + zeros(20)},
        {123456789012345678.0, "123456789012346000"},
        {4294967295.0, "4294967295"},
        {6378137.0, "6378137"},
        {298.257223563, "298.257223563"},
        {0.9996, "0.9996"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(shortForm(c.value), c.expected);
    }
}

TEST(ShortForm, FitsOnlyWithinTheFiftyCharacterBuffer) {
    // These values need exactly 50 or just less. A number below 1 is charged its sign, 16 and the
    // zeros after the point, so 1e-35 takes 16 + 34 = 50. A large one is charged its sign, its
    // digits and 2, so 1e47 takes 48 + 2 = 50.
    static const struct {
        double value;
        std::string expected;
    } fitting[] = {
        {1e-35, "0." + zeros(34) + "1"}, {-1e-34, "-0." + zeros(33) + "1"},
        {1e-34, "0." + zeros(33) + "1"}, {1e47, "1" + zeros(47)},
        {-1e46, "-1" + zeros(46)},
    };
    for (const auto& c : fitting) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(shortForm(c.value), c.expected);
    }

    // The first four entries are one step beyond the limit: 1e-36 would need 16 + 35 = 51, and a
    // minus sign costs one power of ten on either side. The last one is charged only 49, but its
    // text has 2 + 33 + 15 = 50 characters and leaves no room for the NUL.
    static const double throwing[] = {
        1e-36,
        -1e-35,
        1e48,
        -1e47,
        1.5e300,
        std::numeric_limits<double>::max(),
        std::numeric_limits<double>::denorm_min(),
        // Passes the exponent check, but 15 digits after 33 zeros do not fit.
        1.23456789012345e-34,
    };
    for (double value : throwing) {
        SCOPED_TRACE(value);
        try {
            shortForm(value);
            ADD_FAILURE() << "no exception";
        } catch (const UnexpectedException& e) {
            EXPECT_STREQ(e.what(), tooSmall);
        }
    }
}

TEST(ShortForm, ReadsBackAsTheSameFifteenDigitValue) {
    static const double values[] = {1.0 / 3.0, 2.0 / 3.0, 0.9996, 1e-20, -7.25e12, 5e-30};
    for (double value : values) {
        SCOPED_TRACE(value);
        const double back = ObHelpers::convertTextToNumeric<double>(shortForm(value));
        // Rounding to fifteen significant digits changes a value by at most 5e-15 of its size, so
        // a tolerance of 1e-14 passes that and still catches a wrong digit further up.
        EXPECT_NEAR(back, value, std::fabs(value) * 1e-14);
    }
}

// convertDoubleToString into buffers of exact capacities: it must never write
// beyond the capacity, and nothing at all when it throws.
class DoubleToStringCapacity : public ::testing::Test {
protected:
    static constexpr char guard = '#';
    // The converter is told of a capacity that is this much smaller than the real buffer. An
    // overrun of up to sixteen bytes lands in memory the test owns, where it shows up as a changed
    // guard byte.
    static constexpr std::size_t guardBytes = 16;

    // Writes value with the given capacity into text; false when it threw.
    static bool write(double value, unsigned int capacity, std::string& text) {
        std::vector<char> buffer(capacity + guardBytes, guard);
        bool written = true;
        try {
            const int length = convertDoubleToString(value, buffer.data(), capacity);
            EXPECT_GE(length, 0);
            // The returned length leaves out the terminating NUL, which must fit too, so the
            // length has to stay strictly below the capacity.
            EXPECT_LT(static_cast<unsigned int>(length), capacity);
            text.assign(buffer.data(), static_cast<std::size_t>(length));
            EXPECT_EQ(buffer[static_cast<std::size_t>(length)], '\0');
            // The check starts right after the NUL, not at the capacity. The converter may
            // therefore not use the unused rest of the buffer as scratch space.
            for (std::size_t i = static_cast<std::size_t>(length) + 1; i < buffer.size(); ++i) {
                EXPECT_EQ(buffer[i], guard) << "byte " << i << " written";
            }
        } catch (const UnexpectedException& e) {
            EXPECT_STREQ(e.what(), tooSmall);
            // Here the check starts at byte 0, so the converter must find out that the text does
            // not fit before it stores the first character.
            for (std::size_t i = 0; i < buffer.size(); ++i) {
                EXPECT_EQ(buffer[i], guard) << "byte " << i << " written before throwing";
            }
            written = false;
        }
        return written;
    }
};

TEST_F(DoubleToStringCapacity, ChecksExponentLimitsAndTheWholeText) {
    // Two checks decide. The first goes by the exponent: 123 needs 3 + 2 = 5, and -0.001 needs 1 +
    // 16 + 2 = 19 although its text is short. The second counts the real text and its NUL: 1/3
    // passes the first with 16 but has 17 characters and so needs 18. Zero and the non-finite
    // values need only their text and the NUL.
    static const struct {
        double value;
        unsigned int capacity;
        const char* expected; // null: the capacity is too small
    } cases[] = {
        {2.5, 4, "2.5"},
        {2.5, 3, nullptr}, // exponent check passes, the text does not fit
        {123.0, 5, "123"},
        {123.0, 4, nullptr}, // needs sign + digits + 2
        {-123.0, 6, "-123"},
        {-123.0, 5, nullptr},
        {-0.001, 19, "-0.001"},
        {-0.001, 18, nullptr}, // needs sign + 16 + zeros after the point
        {0.5, 16, "0.5"},
        {0.5, 15, nullptr},
        {1.0 / 3.0, 18, "0.333333333333333"},
        {1.0 / 3.0, 17, nullptr},
        {0.0, 2, "0"},
        {0.0, 1, nullptr},
        {-0.0, 2, "0"},
        {7.0, 3, "7"},
        {7.0, 1, nullptr},
        {1e47, 50, "100000000000000000000000000000000000000000000000"},
        {1e300, 302, nullptr},
        {std::nan(""), 4, "nan"},
        {std::nan(""), 3, nullptr},
        {-std::numeric_limits<double>::infinity(), 5, "-inf"},
        {std::numeric_limits<double>::infinity(), 4, "inf"},
        {std::numeric_limits<double>::infinity(), 3, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " capacity " + std::to_string(c.capacity));
        std::string text;
        const bool written = write(c.value, c.capacity, text);
        if (c.expected == nullptr) {
            EXPECT_FALSE(written) << "wrote " << text;
        } else {
            ASSERT_TRUE(written);
            EXPECT_EQ(text, c.expected);
        }
    }
}

TEST_F(DoubleToStringCapacity, LargeValueInLargeBuffer) {
    std::string text;
    // 1e300 has 301 digits and needs 2 more, so 303 is the smallest capacity that works. The table
    // above shows 302 failing.
    ASSERT_TRUE(write(1e300, 303, text));
    EXPECT_EQ(text, "1" + zeros(300));
    // 5e-324 is stored as the smallest subnormal double, about 4.94065645841247e-324, which is why
    // fifteen digits other than a plain 5 follow the 323 zeros.
    ASSERT_TRUE(write(-5e-324, 400, text));
    EXPECT_EQ(text, "-0." + zeros(323) + "494065645841247");
}

TEST(DoubleToString, NullBufferOrZeroCapacityThrows) {
    char buffer[1] = {'#'};
    EXPECT_THROW(convertDoubleToString(1.0, nullptr, 50), UnexpectedException);
    // The buffer is real but its stated capacity is 0, so not even a terminating NUL may be
    // written. The check below confirms that its one byte is untouched.
    EXPECT_THROW(convertDoubleToString(0.0, buffer, 0), UnexpectedException);
    EXPECT_EQ(buffer[0], '#');
}

TEST(NumericToText, NonFiniteValues) {
    const double infinity = std::numeric_limits<double>::infinity();
    // The expected texts are the same for every form, so non-finite values must be handled before
    // precision and notation are looked at.
    static const struct {
        int precision;
        bool scientific;
    } forms[] = {{-1, false}, {-1, true}, {3, false}, {3, true}, {0, false}};
    for (const auto& form : forms) {
        SCOPED_TRACE(std::to_string(form.precision) + (form.scientific ? " scientific" : ""));
        const std::string positive =
            convertNumericToText(infinity, form.precision, form.scientific);
        // Positive infinity has a text of its own, while negative infinity is "-inf" and the sign
        // of a NaN is dropped. convertDoubleToString differs here: it writes "inf".
        EXPECT_EQ(positive, ObHelpers::infinityText());
        EXPECT_EQ(convertNumericToText(-infinity, form.precision, form.scientific), "-inf");
        EXPECT_EQ(convertNumericToText(std::nan(""), form.precision, form.scientific), "nan");
        EXPECT_EQ(convertNumericToText(-std::nan(""), form.precision, form.scientific), "nan");
    }
    // The size is checked first because this text is a single NUL character, which would look
    // empty when treated as a C string.
    ASSERT_EQ(ObHelpers::infinityText().size(), 1u);
    EXPECT_EQ(ObHelpers::infinityText()[0], '\0');
}

TEST(NumericToText, PrintfForms) {
    // With scientific notation a negative precision means printf's default of six decimals,
    // whether it is -1 or -5. 2.5 with no decimals gives "2" because the exact tie goes to the
    // even digit. Unlike the short form, these forms keep the sign of negative zero.
    static const struct {
        double value;
        int precision;
        bool scientific;
        const char* expected;
    } cases[] = {
        {2.5, 3, false, "2.500"},           {2.5, 0, false, "2"},
        {-0.0, 1, false, "-0.0"},           {2.5, 2, true, "2.50e+00"},
        {1234.5, -1, true, "1.234500e+03"}, {1e-300, -1, true, "1.000000e-300"},
        {0.1, -5, true, "1.000000e-01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(convertNumericToText(c.value, c.precision, c.scientific), c.expected);
    }
}

TEST(NumericToText, PrintfFormsLongerThanTheBufferAreWrittenWhole) {
    static const struct {
        double value;
        int precision;
        bool scientific;
    } cases[] = {{1e60, 2, false}, {1.0 / 3.0, 120, false}, {1.0 / 3.0, 80, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.precision);
        // 400 characters are ample for the expected text: the longest case is 1/3 with 120
        // decimals, which takes 122.
        std::vector<char> expected(400);
        std::snprintf(expected.data(), expected.size(), c.scientific ? "%.*e" : "%.*f", c.precision,
                      c.value);
        const std::string text = convertNumericToText(c.value, c.precision, c.scientific);
        // Guards the test itself: 49 characters are the most that fit a fifty-byte buffer with its
        // NUL, so a shorter case would not exercise the long path.
        EXPECT_GT(text.size(), 49u);
        EXPECT_EQ(text, expected.data());
    }
}

TEST(NumericToText, Integers) {
    EXPECT_EQ(convertNumericToText(4326u), "4326");
    EXPECT_EQ(convertNumericToText(0u), "0");
    EXPECT_EQ(convertNumericToText(4294967295u), "4294967295");
    EXPECT_EQ(convertNumericToText(4326), "4326");
    EXPECT_EQ(convertNumericToText(0), "0");
    EXPECT_EQ(convertNumericToText(-5), "-5");
    // INT_MIN has no positive counterpart in int, so an implementation that negates first and then
    // writes the digits would overflow here.
    EXPECT_EQ(convertNumericToText(INT_MIN), "-2147483648");
    EXPECT_EQ(convertNumericToText(INT_MAX), "2147483647");
}
