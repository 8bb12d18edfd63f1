// Fuzzes ObHelpers::convertTextToNumeric for both target types against the
// independent reference reading: both must accept and reject the same texts,
// and agree on the value of an accepted one.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>

#include <terravex/obhelpers/Conversion.h>
#include <terravex/obhelpers/Exception.h>

#include "FuzzSupport.h"
#include "ReferenceNumber.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& text) {
    Terravex::fuzz::fail(
        std::string("convertTextToNumeric disagrees with the reference (") + what + ")", text);
}

// The rejection must be a ConversionError that quotes the whole text, its
// control bytes written visibly.
void checkRejection(const ObHelpers::ConversionError& error, const std::string& text) {
    const std::string message =
        "convertTextToNumeric: Value '" + Terravex::fuzz::quotedInMessage(text) + "'";
    if (error.what() != message) {
        fail("message", text);
    }
    if (error.getServiceExceptionCode() != "zqConversionError") {
        fail("service-exception code", text);
    }
}

// Values agree to a few units in the last place of a long digit string; below
// the normal range only in being tiny too (the mantissa times a power of ten
// keeps few bits there).
bool closeEnough(double value, double expected) {
    if (value == expected) {
        return std::signbit(value) == std::signbit(expected);
    }
    if (std::isnan(value)) {
        return false;
    }
    if (std::fabs(expected) < DBL_MIN) {
        return std::fabs(value) < DBL_MIN;
    }
    return std::fabs(value - expected) <= 1e-12 * std::fabs(expected);
}

void checkDouble(const std::string& text) {
    const Terravex::fuzz::DoubleReading expected = Terravex::fuzz::referenceReadDouble(text);
    double value = 0.0;
    try {
        value = ObHelpers::convertTextToNumeric<double>(text);
    } catch (const ObHelpers::ConversionError& error) {
        if (expected.accepted) {
            fail("double rejected", text);
        }
        checkRejection(error, text);
        return;
    }
    if (!expected.certain) {
        return;
    }
    if (!expected.accepted) {
        fail("double accepted", text);
    }
    if (!closeEnough(value, expected.value)) {
        fail("double value", text);
    }
}

void checkUnsigned(const std::string& text) {
    const std::optional<unsigned int> expected = Terravex::fuzz::referenceReadUnsigned(text);
    unsigned int value = 0;
    try {
        value = ObHelpers::convertTextToNumeric<unsigned int>(text);
    } catch (const ObHelpers::ConversionError& error) {
        if (expected) {
            fail("unsigned rejected", text);
        }
        checkRejection(error, text);
        return;
    }
    if (!expected) {
        fail("unsigned accepted", text);
    }
    if (value != *expected) {
        fail("unsigned value", text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    checkDouble(text);
    checkUnsigned(text);
    return 0;
}
