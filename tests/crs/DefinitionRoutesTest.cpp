// Geocentric CRSs, which take and give three coordinates only, and
// definitions that PROJ 9.1 does not transform as they state when it is
// handed them as they are: axes counted southwards and westwards
// ("+axis=swu", which PROJ keeps in that order), and geocentric CRSs with a
// datum shift (whose "+towgs84" PROJ leaves out). Each case against PROJ's
// own answer on the EPSG codes (cs2cs EPSG:<from> EPSG:<to>, PROJ 9.1), in
// EPSG's axis order.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <terravex/crs/Proj4Crs.h>
#include <terravex/errors/TransformationException.h>

#include "CrsTestSupport.h"
#include "crs/ProjAdapter.h"
#include "process/ProcessState.h"
#include "support/TempDir.h"

namespace Terravex {
namespace test {
namespace {

// The definitions as "terravex projdir" writes them from PROJ's database.
const char* const epsgFile =
    "<4326> +proj=longlat +datum=WGS84 +no_defs +type=crs <>\n"
    "<5513> +proj=krovak +axis=swu +lat_0=49.5 +lon_0=24.8333333333333 "
    "+alpha=30.2881397527778 +k=0.9999 +x_0=0 +y_0=0 +ellps=bessel "
    "+towgs84=572.213,85.334,461.94,4.9732,1.529,5.2484,3.5378 +units=m +no_defs +type=crs <>\n"
    "<4473> +proj=geocent +ellps=intl +towgs84=-381.788,-57.501,-256.673,0,0,0,0 +units=m "
    "+no_defs +type=crs <>\n"
    "<4475> +proj=longlat +ellps=intl +towgs84=-381.788,-57.501,-256.673,0,0,0,0 +no_defs "
    "+type=crs <>\n"
    "<4978> +proj=geocent +datum=WGS84 +units=m +no_defs +type=crs <>\n"
    "<4979> +proj=longlat +datum=WGS84 +no_defs +type=crs <>\n";

class DefinitionRoutesTest : public ::testing::Test {
protected:
    void SetUp() override {
        directory.write("epsg", epsgFile);
        projadapter::setSearchPath(directory.str());
        // EPSG's axis orders: latitude and southing first.
        setAxisOrders({{4326, false}, {5513, false}, {4475, false}});
    }

    std::unique_ptr<Proj4Crs> make(unsigned int code) {
        return std::make_unique<Proj4Crs>(fixture.creator, fixture.transformer, code, 0, true);
    }

    TempDir directory;
    CreatorFixture fixture;
};

TEST_F(DefinitionRoutesTest, TransformAsProjDoesOnTheEpsgCodes) {
    static const struct {
        const char* what;
        unsigned int from, to;
        double in[3];
        double out[3];
        double tolerance; // of the plane coordinates: 1 cm in their unit
        bool withZ;
    } cases[] = {
        {"to southing, westing",
         4326,
         5513,
         {50.08, 14.42, 0},
         {1043823.1814, 743011.7235, 0},
         0.01,
         false},
        {"from southing, westing",
         5513,
         4326,
         {1043823.1814, 743011.7235, 0},
         {50.080000011, 14.420000002, 0},
         1e-7,
         false},
        {"geographic to geocentric",
         4326,
         4473,
         {-12.8, 45.15, 0},
         {4387521.4159, 4410228.4868, -1403581.2870},
         0.01,
         true},
        {"geocentric to geographic",
         4473,
         4326,
         {4387521.4159, 4410228.4868, -1403581.2870},
         {-12.8, 45.15, 0.000027925},
         1e-7,
         true},
        {"geocentric to its own datum's geographic CRS",
         4473,
         4475,
         {4387521.4159, 4410228.4868, -1403581.2870},
         {-12.797472473, 45.147880589, 0.000027925},
         1e-7,
         true},
        {"geocentric to geocentric",
         4473,
         4978,
         {4387521.4159, 4410228.4868, -1403581.2870},
         {4387139.6279, 4410170.9858, -1403837.9600},
         0.01,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto from = make(c.from);
        const auto to = make(c.to);
        double x = c.in[0], y = c.in[1], z = c.in[2];
        if (c.withZ) {
            from->transformTo(to.get(), x, y, z);
            EXPECT_NEAR(z, c.out[2], 0.01);
        } else {
            from->transformTo(to.get(), x, y);
        }
        EXPECT_NEAR(x, c.out[0], c.tolerance);
        EXPECT_NEAR(y, c.out[1], c.tolerance);
    }
}

// A geocentric point has three coordinates: a 2D point to or from a
// geocentric CRS would lose its height going in and its Z coming out, so
// the call is refused, on a single point and a batch (with or without
// results) alike, before any point changes; 3D calls go through.
TEST_F(DefinitionRoutesTest, TwoDimensionalPointsToOrFromGeocentricCrsAreRefused) {
    static const struct {
        unsigned int from, to;
        double x, y;
    } cases[] = {
        {4979, 4978, 8, 50}, // the 3D geographic CRS
        {4978, 4326, 4081678, 573637},
        {4473, 4978, 4387521.4159, 4410228.4868},
        {4326, 4473, -12.8, 45.15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        const auto from = make(c.from);
        const auto to = make(c.to);
        double x = c.x, y = c.y;
        try {
            from->transformTo(to.get(), x, y);
            ADD_FAILURE() << "transformed to " << x << " " << y;
        } catch (const TransExecException& e) {
            EXPECT_NE(std::string(e.what()).find("pass z"), std::string::npos) << e.what();
        }
        EXPECT_EQ(c.x, x);
        EXPECT_EQ(c.y, y);
        double xs[] = {c.x, c.x}, ys[] = {c.y, c.y};
        int results[] = {-7, -7};
        EXPECT_THROW(from->transformTo(to.get(), 2, xs, ys, 1, results), TransExecException);
        EXPECT_THROW(from->transformTo(to.get(), 2, xs, ys, 1), TransExecException);
        EXPECT_EQ(c.x, xs[1]);
        EXPECT_EQ(c.y, ys[1]);
        double z = 0.0;
        from->transformTo(to.get(), x, y, z);
        EXPECT_NE(c.x, x);
    }
}

} // namespace
} // namespace test
} // namespace Terravex
