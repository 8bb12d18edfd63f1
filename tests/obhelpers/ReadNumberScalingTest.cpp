// Reading numbers whose power of ten alone lies below the double range while
// the value does not: many mantissa digits scaled down by a large negative
// exponent must keep their value instead of collapsing to zero.
#include <gtest/gtest.h>

#include <string>

#include <terravex/obhelpers/Conversion.h>

using ObHelpers::convertTextToNumeric;

TEST(ReadDouble, LongMantissaScaledBelowThePowerRange) {
    static const struct {
        std::string text;
        double expected;
    } cases[] = {
        {"1" + std::string(300, '0') + "e-400", 1e-100},
        {"-1" + std::string(300, '0') + "e-400", -1e-100},
        {"123" + std::string(305, '0') + "e-600", 1.23e-293},
        {"4326" + std::string(304, '0') + "e-308", 0.4326},
        {"0." + std::string(10, '0') + "25" + std::string(300, '0') + "e-10", 2.5e-21},
        {"1" + std::string(200, '0') + "e-520", 1e-320}, // still a subnormal value
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 12) + "..." + c.text.substr(c.text.size() - 6));
        EXPECT_NEAR(convertTextToNumeric<double>(c.text), c.expected, 1e-13 * std::abs(c.expected));
    }
}
