// The PROJ-backed CRS: binding codes to PROJ definitions once per code, EPSG
// axis orders and dimensions, and the failures of PROJ initialisation.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <terravex/crs/Proj4Crs.h>
#include <terravex/errors/TransformationException.h>

#include "CrsTestSupport.h"
#include "crs/ProjAdapter.h"
#include "process/ProcessState.h"
#include "support/TempDir.h"
#include "support/TestSupport.h"

namespace Terravex {
namespace test {
namespace {

// How many definitions PROJ has been asked to create in this process.
std::size_t definitionsCreated() {
    // The map is read under its own mutex, as definitions may be made on other threads. A code
    // PROJ could not create adds nothing to it: after a failed make the count is still 0.
    std::lock_guard<std::mutex> guard(process::projAdapterState->definitionsMutex);
    return process::projAdapterState->definitions.size();
}

// The counts in these tests start from zero, so they hold only if no definition made earlier in
// the process is still kept when a test begins.
class Proj4CrsTest : public ProjFixtureTest {
protected:
    // With epsgDefaults left true, a CRS takes its axis order and dimensions from its code, so
    // make(4326) has latitude first. An unknown code throws Misconfigured from here.
    std::unique_ptr<Proj4Crs> make(unsigned int primary, unsigned int secondary = 0,
                                   bool epsgDefaults = true) {
        return std::make_unique<Proj4Crs>(fixture.creator, fixture.transformer, primary, secondary,
                                          epsgDefaults);
    }

    CreatorFixture fixture;
};

// The definition hangs on the primary code alone: a vertical code, other EPSG defaults, copy() and
// the copy constructor all lead to the same pointer, and the count stays at 1.
TEST_F(Proj4CrsTest, OneDefinitionPerCodeSharedByEveryCrsAndCopy) {
    const auto first = make(25832);
    ASSERT_NE(nullptr, first->getProjDef());
    EXPECT_EQ(1u, definitionsCreated());
    const auto second = make(25832, 5783, false);
    const std::unique_ptr<AbstractCrs> copy(first->copy());
    const Proj4Crs copied(*first);
    EXPECT_EQ(first->getProjDef(), second->getProjDef());
    EXPECT_EQ(first->getProjDef(), static_cast<const Proj4Crs&>(*copy).getProjDef());
    EXPECT_EQ(first->getProjDef(), copied.getProjDef());
    EXPECT_EQ(1u, definitionsCreated());

    const auto other = make(4326);
    EXPECT_NE(first->getProjDef(), other->getProjDef());
    EXPECT_EQ(2u, definitionsCreated());
    // This cache holds one entry more than PROJ created definitions, so its size is no measure of
    // how often PROJ was asked.
    EXPECT_EQ(3u, process::projDefCache.definitions.size());
}

// With primary code 0 the secondary code tells the two apart: 1 means default, 0 means unknown.
// Having no definition, both answer as Cartesian with a unit of one metre.
TEST_F(Proj4CrsTest, DefaultAndUnknownHaveNoDefinitionAndNeverAskProj) {
    const auto defaultCrs = make(0, 1, false);
    const auto unknown = make(0, 0, false);
    EXPECT_TRUE(defaultCrs->isDefault());
    EXPECT_TRUE(unknown->isUnknown());
    for (const Proj4Crs* crs : {defaultCrs.get(), unknown.get()}) {
        EXPECT_EQ(nullptr, crs->getProjDef());
        EXPECT_FALSE(crs->isGeographic());
        EXPECT_TRUE(crs->isCartesian());
        EXPECT_EQ(1.0, crs->getUnitEquivalentInM());
        EXPECT_EQ("", crs->getAliasOrIdentifier(false));
    }
    EXPECT_EQ(0u, definitionsCreated());
}

TEST_F(Proj4CrsTest, GeographicAnswersAndUnits) {
    static const struct {
        unsigned int code;
        bool geographic;
    } cases[] = {
        {4326, true},  {4258, true}, // 4258 carries "+towgs84": a bound CRS to PROJ
        {4979, true},  {3857, false},  {25832, false}, {31467, false},
        {2056, false}, {27700, false}, {28992, false}, {3035, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const auto crs = make(c.code);
        EXPECT_EQ(c.geographic, crs->isGeographic());
        EXPECT_EQ(!c.geographic, crs->isCartesian());
        // One factor, metres per degree, serves all three geographic codes, and 1.0 the projected
        // ones. The comparison is exact, so even a change in rounding shows.
        EXPECT_EQ(c.geographic ? 111319.4907931134 : 1.0, crs->getUnitEquivalentInM());
    }
}

TEST_F(Proj4CrsTest, EpsgDefaultsGiveAxisOrderDimensionsAndIdentifier) {
    // Starts from the table already in place, so the codes not touched here keep the order it
    // lists for them.
    process::AxisOrderMap orders = process::axisOrders();
    orders.erase(3857);
    orders[2056] = false; // listed as "ne" for this test
    // This has to come before the loop, whose CRSs take their axis order from the table.
    setAxisOrders(orders);
    static const struct {
        unsigned int primary, secondary;
        // A secondary code adds one dimension of its own: 25832 with 5783 gives 2 and 1, while
        // 4979 has its 3 in the primary part and 0 in the second.
        unsigned int primaryDim, secDim;
        bool eastNorth;
        const char* identifier;
    } cases[] = {
        {4326, 0, 2, 0, false, "EPSG:4326"},
        {4979, 0, 3, 0, false, "EPSG:4979"},
        {25832, 0, 2, 0, true, "EPSG:25832"},
        {25832, 5783, 2, 1, true, "EPSG:25832*EPSG:5783"},
        {31467, 5783, 2, 1, false, "EPSG:31467*EPSG:5783"},
        {3857, 0, 2, 0, true, "EPSG:3857"}, // not listed: east first
        {2056, 0, 2, 0, false, "EPSG:2056"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        const auto crs = make(c.primary, c.secondary, true);
        EXPECT_EQ(c.primary, crs->getPrimaryCode());
        EXPECT_EQ(c.secondary, crs->getSecCompoundCode());
        EXPECT_EQ(c.primaryDim, crs->getPrimaryDim());
        EXPECT_EQ(c.secDim, crs->getSecCompoundDim());
        EXPECT_EQ(c.eastNorth, crs->isAxisOrderEastNorthOrLonLat());
        EXPECT_EQ(c.identifier, crs->getAliasOrIdentifier(false));
    }
}

TEST_F(Proj4CrsTest, WithoutEpsgDefaultsAxisOrderAndDimensionsStay) {
    const auto crs = make(4979, 0, false);
    // With EPSG defaults 4979 would have 3 dimensions; without them the CRS keeps 2.
    EXPECT_EQ(2u, crs->getDim());
    EXPECT_TRUE(crs->isAxisOrderEastNorthOrLonLat());

    crs->setAxisOrderEastNorthOrLonLat(false);
    crs->setCode(25832, 5783, false);
    // Still 2: without EPSG defaults the vertical code 5783 adds no dimension, though it does
    // appear in the identifier below.
    EXPECT_EQ(2u, crs->getDim());
    EXPECT_FALSE(crs->isAxisOrderEastNorthOrLonLat());
    EXPECT_EQ("EPSG:25832*EPSG:5783", crs->getAliasOrIdentifier(false));
    EXPECT_FALSE(crs->isGeographic());

    // Code 0 leaves the identifier as it was and drops the definition.
    crs->setCode(0, 1, false);
    EXPECT_TRUE(crs->isDefault());
    EXPECT_EQ("EPSG:25832*EPSG:5783", crs->getAliasOrIdentifier(false));
    EXPECT_EQ(nullptr, crs->getProjDef());
}

TEST_F(Proj4CrsTest, SetCustomPropertiesKeepsDimensionsAndIgnoresTheAxisOrderTable) {
    const auto crs = make(25832, 0, true);
    // The new code binds a new definition, so the CRS turns geographic, but the dimensions remain
    // those of 25832: 2, not the 3 that EPSG defaults give 4979.
    crs->setCustomProperties(4979, 0, true, 2.0, 3.0);
    EXPECT_EQ(4979u, crs->getPrimaryCode());
    EXPECT_EQ(2u, crs->getPrimaryDim());
    EXPECT_EQ(0u, crs->getSecCompoundDim());
    EXPECT_TRUE(crs->isAxisOrderEastNorthOrLonLat()); // the table says "ne" for 4979
    EXPECT_EQ(2.0, crs->getPrimaryScaleFactor());
    EXPECT_EQ(3.0, crs->getSecCompoundScaleFactor());
    EXPECT_TRUE(crs->isGeographic());
    EXPECT_EQ("EPSG:4979", crs->getAliasOrIdentifier(false));
}

TEST_F(Proj4CrsTest, AssignmentThroughTheBaseLeavesTheDefinition) {
    const auto utm = make(25832);
    const auto wgs = make(4326);
    auto target = make(31467);
    // Kept to show that the assignment through the base leaves this pointer, the definition of
    // 31467, in place.
    void* before = target->getProjDef();

    AbstractCrs& base = *target;
    // The static type picks the assignment operator, so only the base part is copied: the code
    // becomes 4326 while the definition is still that of 31467. Assigning one Proj4Crs to another,
    // as below, carries both over.
    base = *wgs;
    EXPECT_EQ(4326u, target->getPrimaryCode());
    EXPECT_EQ(before, target->getProjDef());

    *target = *utm;
    EXPECT_EQ(25832u, target->getPrimaryCode());
    EXPECT_EQ(utm->getProjDef(), target->getProjDef());
    EXPECT_EQ("EPSG:25832", target->getAliasOrIdentifier(false));
}

TEST_F(Proj4CrsTest, UnknownCodeThrowsMisconfiguredWithProjsText) {
    try {
        make(99999);
        FAIL() << "no exception";
    } catch (const Misconfigured& e) {
        // The number is the last one set on this thread, so no other PROJ call may come between
        // the failed make and this line.
        const int error = projadapter::lastErrorNumber();
        EXPECT_NE(0, error);
        EXPECT_EQ("Failed to configure CRS 99999. Internal proj4 error message: " +
                      projadapter::errorText(error) + " (code " + std::to_string(error) +
                      "). Please ensure that the CRS is defined properly in the proj4 "
                      "configuration for Orbelin.",
                  e.what());
        EXPECT_EQ("zqConfigurationError", e.getServiceExceptionCode());
    }
    // A failed code leaves no entry behind, not even an empty one, so a later CRS with the same
    // code asks PROJ again.
    EXPECT_EQ(0u, process::projDefCache.definitions.count(99999));
}

// setCode stores the codes, dimensions and identifier even when the definition cannot be made.
// After the throw the object describes 99999 but holds no definition, so it no longer answers from
// 25832.
TEST_F(Proj4CrsTest, FailedSetCodeKeepsNewCodesAndDropsTheDefinition) {
    const auto crs = make(25832);
    EXPECT_THROW(crs->setCode(99999, 5783, true), Misconfigured);
    EXPECT_EQ(99999u, crs->getPrimaryCode());
    EXPECT_EQ(5783u, crs->getSecCompoundCode());
    // 2 for the primary code and 1 for the vertical one, as EPSG defaults are on; PROJ need not
    // know the code for that.
    EXPECT_EQ(3u, crs->getDim());
    EXPECT_EQ("EPSG:99999*EPSG:5783", crs->getAliasOrIdentifier(false));
    EXPECT_EQ(nullptr, crs->getProjDef());
    EXPECT_FALSE(crs->isGeographic());
}

TEST_F(Proj4CrsTest, FailedCodeIsNotRememberedTheNextCrsAsksProjAgain) {
    const TempDir dir; // a PROJ directory of the test's own
    dir.write("epsg", "# test\n<4326> " + fixtureProjString(4326) + " <>\n");
    projadapter::setSearchPath(dir.str());
    EXPECT_THROW(make(25832), Misconfigured);
    EXPECT_EQ(0u, definitionsCreated());

    // The search path is not set again: a code missing from the file as first read is looked up in
    // the file as it is now, so the next make finds 25832.
    dir.write("epsg", "# test\n<25832> " + fixtureProjString(25832) + " <>\n");
    const auto crs = make(25832);
    EXPECT_NE(nullptr, crs->getProjDef());
    EXPECT_EQ(1u, definitionsCreated());
}

TEST_F(Proj4CrsTest, ClassicInitFileWithoutCrsTypeStillGivesCrsDefinitions) {
    // Older "epsg" files do not end their entries with "+type=crs".
    const TempDir dir; // a PROJ directory of the test's own
    std::string text;
    for (unsigned int code : {4326u, 31467u}) {
        std::string definition = fixtureProjString(code);
        // Cuts from the type to the end of the text. If a fixture string had no such ending, find
        // would give npos and erase would throw, so the test cannot pass on unchanged definitions.
        definition.erase(definition.find(" +type=crs"));
        text += "<" + std::to_string(code) + "> " + definition + " <>\n";
    }
    dir.write("epsg", text);
    projadapter::setSearchPath(dir.str());
    const auto wgs = make(4326);
    const auto gk = make(31467);
    // With north first on both sides, x takes latitude 50 in and brings the northing
    // 5540407.107230 out, while y takes longitude 9 in and brings the easting 3500074.525406 out.
    wgs->setAxisOrderEastNorthOrLonLat(false);
    gk->setAxisOrderEastNorthOrLonLat(false);
    EXPECT_TRUE(wgs->isGeographic());
    EXPECT_FALSE(gk->isGeographic());
    double x = 50, y = 9;
    wgs->transformTo(gk.get(), x, y);
    EXPECT_NEAR(5540407.107230, x, 1e-6); // cs2cs, height 0
    EXPECT_NEAR(3500074.525406, y, 1e-6);
}

TEST_F(Proj4CrsTest, MissingDirectoryGivesTheSystemsText) {
    // Setting a missing directory raises nothing by itself; the failure comes with the first
    // definition asked for, as system error 2.
    projadapter::setSearchPath("/nonexistent/terravex");
    try {
        make(4326);
        FAIL() << "no exception";
    } catch (const Misconfigured& e) {
        EXPECT_EQ("Failed to configure CRS 4326. Internal proj4 error message: No such file or "
                  "directory (code 2). Please ensure that the CRS is defined properly in the "
                  "proj4 configuration for Orbelin.",
                  std::string(e.what()));
    }
}

} // namespace
} // namespace test
} // namespace Terravex
