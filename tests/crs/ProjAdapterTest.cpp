// The PROJ adapter: error texts, silence, and the bounded operation cache.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <terravex/crs/Proj4Crs.h>
#include <terravex/errors/TransformationException.h>

#include "CrsTestSupport.h"
#include "crs/ProjAdapter.h"
#include "process/ProcessState.h"
#include "support/TestSupport.h"

namespace Terravex {
namespace test {
namespace {

// Numbers below 1024 are the system's and get its text; PROJ's own start there, one power of two
// for each kind of error: 1027 = 1024 + 3, 2049 = 2048 + 1, 4097 = 4096 + 1.
TEST(ProjAdapterTest, ErrorTexts) {
    static const struct {
        int number;
        const char* text;
    } cases[] = {
        {0, ""},
        {2, "No such file or directory"}, // a system error number
        {13, "Permission denied"},
        {1027, "Invalid value for an argument"},
        {2049, "Invalid coordinate"},
        {4097, "API misuse"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(c.text, projadapter::errorText(c.number));
    }
}

TEST(ProjAdapterTest, FailedDefinitionSetsTheLastErrorNumberOfThisThread) {
    useProjFixture();
    // Cleared first, so that the number checked below can only come from the failed definition.
    projadapter::clearErrorNumber();
    EXPECT_EQ(nullptr, projadapter::createDefinition(99999));
    EXPECT_EQ(1027, projadapter::lastErrorNumber());
    projadapter::clearErrorNumber();
    EXPECT_EQ(0, projadapter::lastErrorNumber());
    // A missing directory still gives 0 here. Only the definition asked for next fails, and 4326
    // is not served from the fixture's file read before.
    EXPECT_EQ(0, projadapter::setSearchPath("/nonexistent"));
    EXPECT_EQ(nullptr, projadapter::createDefinition(4326));
    EXPECT_EQ(2, projadapter::lastErrorNumber());
}

TEST(ProjAdapterTest, NothingIsWrittenToStdoutOrStderr) {
    // Without proj.db in the search path PROJ would log "Cannot find proj.db",
    // and an invalid point "Invalid latitude".
    useProjFixture();
    CreatorFixture fixture;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    {
        // The CRSs live in this inner block, so anything written while they are destroyed is
        // captured too.
        const std::unique_ptr<AbstractCrs> wgs(fixture.creator.createFromCode(4326, 0, false));
        const std::unique_ptr<AbstractCrs> utm(fixture.creator.createFromCode(25832, 0, false));
        double x = 9, y = 50;
        wgs->transformTo(utm.get(), x, y);
        // The first call overwrote x and y with the projected point, so both are set again.
        // Latitude 100 lies beyond 90, which PROJ rejects.
        x = 9;
        y = 100;
        EXPECT_THROW(wgs->transformTo(utm.get(), x, y), TransExecException);
        EXPECT_THROW(fixture.creator.createFromCode(99999, 0, false), Misconfigured);
        // 3857 has not been used in this test, so its definition has to be looked for in the
        // missing directory.
        projadapter::setSearchPath("/nonexistent");
        EXPECT_THROW(fixture.creator.createFromCode(3857, 0, false), Misconfigured);
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ("", out);
    EXPECT_EQ("", err);
}

TEST(ProjAdapterTest, OperationCacheIsBoundedAndDropsTheLeastRecentlyUsed) {
    useProjFixture();
    process::ProjAdapterState& adapter = *process::projAdapterState;
    // Set before any operation exists, so the fourth distinct pair is the first to push one out.
    adapter.operationCapacity = 3;
    const projadapter::DefinitionFacts* wgs = projadapter::createDefinition(4326);
    const projadapter::DefinitionFacts* utm = projadapter::createDefinition(25832);
    const projadapter::DefinitionFacts* gk = projadapter::createDefinition(31467);
    ASSERT_TRUE(wgs && utm && gk);

    // The coordinates are passed by value, so the transformation writes to copies and lon and lat
    // can be used again.
    auto transform = [](const projadapter::DefinitionFacts* from,
                        const projadapter::DefinitionFacts* to, double x, double y) {
        int error = 0;
        // Angles go in as radians, hence the conversion of lon and lat below. The null z makes
        // these 2D runs.
        projadapter::transformPoints(frame::PointFrame(), from, to, projadapter::Angles::radians, 1,
                                     &x, &y, nullptr, 1, &error);
        EXPECT_EQ(0, error);
        return x;
    };
    const double lon = 9 * 0.017453292519943295, lat = 50 * 0.017453292519943295;
    const double first = transform(wgs, utm, lon, lat);
    // Longitude 9 is the central meridian of UTM zone 32, where the easting is exactly the false
    // easting of 500000.
    EXPECT_NEAR(500000.0, first, 1e-6);
    transform(wgs, gk, lon, lat);
    transform(utm, gk, 500000, 5538630.702744);
    EXPECT_EQ(3u, adapter.operations.size());
    // Used again, 4326 -> 25832 is now the most recently used: the next new
    // pair drops 4326 -> 31467, the least recently used.
    transform(wgs, utm, lon, lat);
    transform(gk, utm, 3500000, 5540000);
    EXPECT_EQ(3u, adapter.operations.size());
    // The key is ordered, so gk to utm and utm to gk are separate entries. Looking in the map does
    // not count as a use.
    EXPECT_EQ(1u, adapter.operations.count({wgs, utm}));
    EXPECT_EQ(0u, adapter.operations.count({wgs, gk}));
    EXPECT_EQ(1u, adapter.operations.count({gk, utm}));

    // The dropped pair is made again on its next use, with the same result.
    const double again = transform(wgs, gk, lon, lat);
    // A coarse check: the datum shift alone moves the easting some 75 m off 3500000.
    EXPECT_NEAR(3500000.0, again, 1e5);
    EXPECT_EQ(3u, adapter.operations.size());
    // The recency list and the map must shrink together, or a dropped pair would linger in one of
    // them.
    EXPECT_EQ(3u, adapter.recency.size());
    // By now utm to gk was the pair unused for longest, so remaking wgs to gk dropped it.
    EXPECT_EQ(0u, adapter.operations.count({utm, gk}));
    EXPECT_EQ(first, transform(wgs, utm, lon, lat));
}

} // namespace
} // namespace test
} // namespace Terravex
