// Shared helpers for the unit tests.
#pragma once

#include <map>
#include <string>

#include <gtest/gtest.h>

#include <terravex/errors/TransformationException.h>

namespace Terravex {
namespace test {

// tests/data in the source tree.
std::string dataDir();
// The PROJ directory fixture: tests/data/proj with "epsg" and "epsg-axisorder.csv".
std::string projFixtureDir();

// Makes PROJ read its definition files from the fixture directory, for every
// PROJ context created from now on (CRS definitions are made on first use of
// a code, so call this before creating any CRS).
void useProjFixture();
// Fills the process-wide axis-order table from the fixture's
// epsg-axisorder.csv. The file is read here, not by the library's reader, so
// that tests of other parts do not depend on it.
void loadFixtureAxisOrders();
// Makes orders (code -> east-north) the process-wide axis-order table.
void setAxisOrders(const std::map<unsigned int, bool>& orders);
// The PROJ string the fixture's epsg file holds for code (between "<code>"
// and "<>", trimmed); empty when the code is not listed.
std::string fixtureProjString(unsigned int code);

// The message of the Misconfigured that f throws, which must carry the code
// "zqConfigurationError"; empty when f throws none.
template <typename F> std::string misconfiguredMessage(F f) {
    try {
        f();
    } catch (const Misconfigured& e) {
        EXPECT_EQ("zqConfigurationError", e.getServiceExceptionCode());
        return e.what();
    }
    return std::string();
}

// A test with PROJ pointed at the fixture directory and the fixture's axis
// orders in the axis-order table.
class ProjFixtureTest : public ::testing::Test {
protected:
    void SetUp() override;
};

} // namespace test
} // namespace Terravex
