// Bounding-box transformation: agreement with PROJ's proj_trans_bounds on
// the very operation the library uses, over boxes between projected and
// geographic CRSs, across the antimeridian, around a pole, with scale
// factors and both axis orders; the exact mapping between code-compatible
// CRSs; and the refusals, which leave the box as it was.
#include <proj.h>

#include <array>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include <terravex/crs/Proj4Crs.h>
#include <terravex/errors/TransformationException.h>
#include <terravex/obhelpers/Exception.h>

#include "CrsTestSupport.h"
#include "crs/ProjAdapter.h"
#include "process/ProcessState.h"
#include "support/TempDir.h"

namespace Terravex {
namespace test {
namespace {

using Box = std::array<double, 4>; // minX, minY, maxX, maxY

// One side of a test case, an aggregate so that the tables can write it as {code, eastFirst,
// scale}. The scale multiplies the CRS's own unit: 0.001 on 25832 gives kilometres, 3600 on 4326
// arc seconds.
struct CrsSpec {
    unsigned int code;
    bool eastFirst;
    double scale;
};

class BoundsTransformTest : public ProjCrsTest {
protected:
    // Hides the base class's make, so the call inside has to name ProjCrsTest: unqualified, it
    // would find only this one-argument version and not compile.
    std::unique_ptr<Proj4Crs> make(const CrsSpec& spec) {
        return ProjCrsTest::make(spec.code, 0, spec.eastFirst, spec.scale);
    }

    // transformBoundsTo overwrites the four numbers in place; here that happens to the parameter's
    // copy, which is then returned. If the call throws, the caller sees nothing of the box, so the
    // tests that check an untouched box call transformBoundsTo themselves.
    static Box transformed(const AbstractCrs& source, const AbstractCrs& target, Box box,
                           int densify = 21) {
        source.transformBoundsTo(&target, box[0], box[1], box[2], box[3], densify);
        return box;
    }

    // proj_trans_bounds on the operation PROJ makes for the two definitions
    // (the one transformTo prepares its own from), the box given and
    // returned in the CRSs' own axis order and scale; false where PROJ fails.
    static bool projBounds(const Proj4Crs& source, const Proj4Crs& target, Box box, int densify,
                           Box& out) {
        double x = 0.0;
        double y = 0.0;
        source.transformTo(&target, 0, &x, &y); // nothing, but the definitions are checked
        if (!source.isAxisOrderEastNorthOrLonLat()) {
            std::swap(box[0], box[1]);
            std::swap(box[2], box[3]);
        }
        for (double& value : box) {
            value /= source.getPrimaryScaleFactor();
        }
        const std::unique_ptr<PJ, PJ* (*)(PJ*)> operation(
            static_cast<PJ*>(
                projadapter::createUnpreparedOperation(projadapter::handleOf(source.getProjDef()),
                                                       projadapter::handleOf(target.getProjDef()))),
            proj_destroy);
        if (operation == nullptr ||
            !proj_trans_bounds(nullptr, operation.get(), PJ_FWD, box[0], box[1], box[2], box[3],
                               &out[0], &out[1], &out[2], &out[3], densify)) {
            return false;
        }
        for (double& value : out) {
            value *= target.getPrimaryScaleFactor();
        }
        if (!target.isAxisOrderEastNorthOrLonLat()) {
            std::swap(out[0], out[1]);
            std::swap(out[2], out[3]);
        }
        return true;
    }
};

// The boxes are in each source's own axis order and scale, so an error in the library's swapping
// or scaling shows as well as one in following the edges.
TEST_F(BoundsTransformTest, EqualsProjTransBoundsOnTheSameOperation) {
    static const struct {
        const char* label;
        CrsSpec source;
        CrsSpec target;
        Box box;
        int densify;
    } cases[] = {
        {"projected to geographic, latitude first",
         {25832, true, 1},
         {4326, false, 1},
         {400000, 5400000, 600000, 5600000},
         21},
        {"geographic latitude first to projected",
         {4326, false, 1},
         {25832, true, 1},
         {49, 6, 51, 12},
         21},
        {"datum shift, northing first to latitude first",
         {31467, false, 1},
         {4326, false, 1},
         {5400000, 3400000, 5600000, 3600000},
         21},
        {"longitude first to a curved projection",
         {4326, true, 1},
         {3035, false, 1},
         {-30, 30, 40, 75},
         21},
        {"Mercator up to the pole", {4326, true, 1}, {3857, true, 1}, {-10, 40, 30, 90}, 21},
        // Points beyond the pole fail and are left out, by both.
        {"Mercator beyond the pole", {4326, true, 1}, {3857, true, 1}, {-10, 40, 30, 95}, 21},
        {"across the antimeridian to projected",
         {4326, true, 1},
         {3857, true, 1},
         {170, -20, -170, 20},
         21},
        {"across the antimeridian, latitude first",
         {4326, false, 1},
         {3857, true, 1},
         {-20, 170, 20, -170},
         21},
        {"across the antimeridian to geographic",
         {4326, true, 1},
         {4258, true, 1},
         {170, -20, -170, 20},
         21},
        {"projected across the antimeridian to geographic",
         {3857, true, 1},
         {4326, true, 1},
         {19000000, -1000000, 21000000, 1000000},
         21},
        {"around the north pole",
         {3035, false, 1},
         {4326, true, 1},
         {6500000, 3300000, 8500000, 5300000},
         21},
        {"around the north pole, latitude first",
         {3035, false, 1},
         {4326, false, 1},
         {6500000, 3300000, 8500000, 5300000},
         21},
        {"around the south pole",
         {3035, false, 1},
         {4326, true, 1},
         {-9000000, 3300000, -7000000, 5300000},
         21},
        {"kilometres to latitude first",
         {25832, true, 0.001},
         {4326, false, 1},
         {400, 5400, 600, 5600},
         21},
        {"arc seconds to kilometres",
         {4326, false, 3600},
         {2056, true, 0.001},
         {46 * 3600.0, 6 * 3600.0, 47.5 * 3600.0, 10 * 3600.0},
         21},
        {"projected to projected",
         {2056, true, 1},
         {25832, true, 1},
         {2500000, 1100000, 2800000, 1300000},
         21},
        {"corners only",
         {2056, true, 1},
         {25832, true, 1},
         {2500000, 1100000, 2800000, 1300000},
         0},
        {"densified more", {4326, true, 1}, {3035, false, 1}, {-30, 30, 40, 75}, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::unique_ptr<Proj4Crs> source = make(c.source);
        const std::unique_ptr<Proj4Crs> target = make(c.target);
        Box expected;
        // An assertion, since expected is uninitialised until projBounds succeeds. A failure ends
        // the whole test, and the cases after it do not run.
        ASSERT_TRUE(projBounds(*source, *target, c.box, c.densify, expected));
        const Box box = transformed(*source, *target, c.box, c.densify);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            // Relative for large values, absolute below 1: a northing of 5400000 may differ by
            // 0.0054, a longitude of 6 by 6e-9, and a value near 0 by 1e-9.
            EXPECT_NEAR(box[i], expected[i], 1e-9 * std::max(1.0, std::fabs(expected[i])));
        }
    }
}

// PROJ leaves longitudes beyond 180 degrees as they come out of some
// operations, and finds a box across the antimeridian only where the ring
// jumps between -180 and 180. The library puts the longitudes of a
// geographic target between -180 and 180 first, so that a box given as
// running on past 180 comes back across the antimeridian like any other.
TEST_F(BoundsTransformTest, LongitudesBeyond180ComeBackAcrossTheAntimeridian) {
    const std::unique_ptr<Proj4Crs> source = make({4326, true, 1});
    const std::unique_ptr<Proj4Crs> target = make({4258, true, 1});
    const Box box{175, 0, 185, 10};
    Box proj;
    ASSERT_TRUE(projBounds(*source, *target, box, 21, proj));
    // Pins down PROJ's own answer, so that the difference from the library's result below is shown
    // and not just assumed.
    EXPECT_NEAR(proj[2], 185.0, 1e-9); // PROJ: the eastern edge as given
    const Box ours = transformed(*source, *target, box);
    // 185 - 360 = -175. A minimum longitude above the maximum is how a box says that it crosses
    // the antimeridian, so the two must not be sorted.
    const Box expected{175, 0, -175, 10};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(ours[i], expected[i], 1e-9);
    }
}

// Only axis order and scale differ here, so the corners alone give the result. After a negative
// factor they have to be put in order again: 400000 and 600000 become -400000 and -600000, and the
// latter is the new minimum. A longitude pair such as 170 and -170 has to keep its order instead.
TEST_F(BoundsTransformTest, CodeCompatibleCrssMapTheCornersExactly) {
    static const struct {
        const char* label;
        CrsSpec source;
        CrsSpec target;
        Box box;
        Box expected;
    } cases[] = {
        {"latitude first to longitude first",
         {4326, false, 1},
         {4326, true, 1},
         {-10, 20, 30, 40},
         {20, -10, 40, 30}},
        {"across the antimeridian, kept",
         {4326, true, 1},
         {4326, false, 1},
         {170, -5, -170, 5},
         {-5, 170, 5, -170}},
        {"4326 to 4979", {4326, true, 1}, {4979, true, 1}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"scale factors",
         {25832, true, 0.001},
         {25832, true, 1},
         {400, 5400, 600, 5600},
         {400000, 5400000, 600000, 5600000}},
        {"a negative scale factor turns the axis round",
         {25832, true, 1},
         {25832, true, -1},
         {400000, 5400000, 600000, 5600000},
         {-600000, -5600000, -400000, -5400000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The CRSs are temporaries that live until the end of this statement, long enough for the
        // call that uses them.
        const Box box = transformed(*make(c.source), *make(c.target), c.box);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            // Allows a few units in the last place, as dividing by a factor like 0.001 need not
            // come out exact.
            EXPECT_DOUBLE_EQ(box[i], c.expected[i]);
        }
    }
    // A corner beyond the pole: the edges are followed and the points beyond
    // left out, as between any two CRSs.
    const Box beyond =
        transformed(*make({4326, false, 1}), *make({4326, true, 1}), {40, 10, 95, 30});
    // The 90 hangs on the default densify: 21 points between the corners cut the edge from 40 to
    // 95 into 22 steps of 2.5, and the twentieth ends on 90 exactly. Other values can end lower.
    const Box expected{10, 40, 30, 90};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(beyond[i], expected[i]);
    }
}

// No case has a longitude minimum above its maximum, because that is a valid box across the
// antimeridian. For latitudes, eastings and northings it is an error, whichever position the axis
// order gives them.
TEST_F(BoundsTransformTest, BadBoxesAreRefusedAndLeftAsTheyWere) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    static const struct {
        const char* label;
        CrsSpec source;
        Box box;
        int densify;
    } cases[] = {
        {"NaN", {25832, true, 1}, {nan, 5400000, 600000, 5600000}, 21},
        {"NaN last", {25832, true, 1}, {400000, 5400000, 600000, nan}, 21},
        {"infinite", {25832, true, 1}, {400000, -inf, 600000, 5600000}, 21},
        {"projected easting minimum above maximum",
         {25832, true, 1},
         {600000, 5400000, 400000, 5600000},
         21},
        {"projected northing minimum above maximum",
         {25832, true, 1},
         {400000, 5600000, 600000, 5400000},
         21},
        {"latitude minimum above maximum", {4326, true, 1}, {0, 50, 10, 40}, 21},
        {"latitude first, latitude minimum above maximum", {4326, false, 1}, {50, 0, 40, 10}, 21},
        {"northing first, easting minimum above maximum",
         {31467, false, 1},
         {5400000, 3600000, 5600000, 3400000},
         21},
        {"negative densify", {25832, true, 1}, {400000, 5400000, 600000, 5600000}, -1},
        {"densify beyond 10000", {25832, true, 1}, {400000, 5400000, 600000, 5600000}, 10001},
    };
    const std::unique_ptr<Proj4Crs> target = make({3857, true, 1});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::unique_ptr<Proj4Crs> source = make(c.source);
        // The call needs numbers it may write to, and c.box has to stay as the reference for the
        // check after the exception.
        Box box = c.box;
        EXPECT_THROW(
            source->transformBoundsTo(target.get(), box[0], box[1], box[2], box[3], c.densify),
            ObHelpers::UnexpectedException);
        for (int i = 0; i < 4; ++i) {
            // NaN is unequal even to itself, so where the case holds NaN only its being NaN can be
            // checked. The other values must be exactly the same.
            EXPECT_TRUE(std::isnan(c.box[i]) ? std::isnan(box[i]) : box[i] == c.box[i]);
        }
    }
    // The bounds of densifyPoints themselves are accepted.
    const std::unique_ptr<Proj4Crs> source = make({25832, true, 1});
    for (const int densify : {0, 1, 10000}) {
        SCOPED_TRACE(densify);
        Box box{400000, 5400000, 600000, 5600000};
        source->transformBoundsTo(target.get(), box[0], box[1], box[2], box[3], densify);
        // Reached only if the call did not throw; the order of the eastings is a rough check that
        // a real box came back.
        EXPECT_LT(box[0], box[2]);
    }
}

TEST_F(BoundsTransformTest, NoPointTransformedThrowsAndLeavesTheBox) {
    const std::unique_ptr<Proj4Crs> source = make({4326, true, 1});
    const std::unique_ptr<Proj4Crs> target = make({25832, true, 1});
    // Unlike the Mercator box from 40 to 95, this one has no valid point on its edges, so nothing
    // is left to make bounds from.
    Box box{0, 91, 10, 95}; // beyond the pole: every point fails
    const Box before = box;
    try {
        source->transformBoundsTo(target.get(), box[0], box[1], box[2], box[3]);
        // Reports a call that returned normally without ending the test. The try block stands in
        // for EXPECT_THROW because the message is checked too.
        ADD_FAILURE() << "no exception";
    } catch (const TransExecException& e) {
        EXPECT_EQ(std::string(e.what()), projadapter::errorText(projadapter::invalidCoordinate));
    }
    EXPECT_EQ(box, before);
    // A CRS without definition fails as in every transformation.
    const std::unique_ptr<AbstractCrs> unknown(fixture.creator.createUnknown());
    // The box still lies beyond the pole, yet the exception is Misconfigured: a target without
    // definition is reported ahead of any failing point.
    EXPECT_THROW(source->transformBoundsTo(unknown.get(), box[0], box[1], box[2], box[3]),
                 Misconfigured);
    EXPECT_THROW(source->transformBoundsTo(nullptr, box[0], box[1], box[2], box[3]), Misconfigured);
    EXPECT_EQ(box, before);
}

// A geographic box that reaches past a pole keeps the band up to the pole
// (the ring's points beyond it fail, and with 21 points per edge a box to
// latitude 91 would end at 82.73), a box that holds a pole gives it back
// exactly, and where the source's ring goes round the pole, all longitudes.
// proj_trans_bounds hands latitudes past a pole back as given (91 from 4326
// to 4258), so the geographic cases are checked against their own answers;
// it agrees on the polar stereographic ones.
class BoundsAtPolesTest : public BoundsTransformTest {
protected:
    void SetUp() override {
        BoundsTransformTest::SetUp();
        std::ifstream fixtureFile(projFixtureDir() + "/epsg");
        std::stringstream text;
        text << fixtureFile.rdbuf()
             << "<3995> +proj=stere +lat_0=90 +lat_ts=71 +lon_0=0 +x_0=0 +y_0=0 +datum=WGS84 "
                "+units=m +no_defs +type=crs <>\n"
             << "<3031> +proj=stere +lat_0=-90 +lat_ts=-71 +lon_0=0 +x_0=0 +y_0=0 +datum=WGS84 "
                "+units=m +no_defs +type=crs <>\n";
        directory.write("epsg", text.str());
        projadapter::setSearchPath(directory.str());
    }

    TempDir directory;
};

TEST_F(BoundsAtPolesTest, BoxesReachingOrHoldingAPoleKeepIt) {
    static const struct {
        const char* label;
        CrsSpec source;
        CrsSpec target;
        Box box;
        Box expected;
        double tolerance;
    } cases[] = {
        {"past both poles, to another datum",
         {4326, false, 1},
         {4258, false, 1},
         {-91, 0, 91, 10},
         {-90, 0, 90, 10},
         1e-9},
        {"past both poles, on the shortcut",
         {4326, false, 1},
         {4326, true, 1},
         {-91, 0, 91, 10},
         {0, -90, 10, 90},
         1e-9},
        {"just past the north pole",
         {4326, false, 1},
         {4258, false, 1},
         {85, 0, 90.000001, 10},
         {85, 0, 90, 10},
         1e-9},
        {"past the north pole around longitude 0",
         {4326, true, 1},
         {4258, true, 1},
         {-5, 80, 5, 95},
         {-5, 80, 5, 90},
         1e-9},
        {"past the south pole in arc seconds",
         {4326, false, 3600},
         {4258, true, 1},
         {-95 * 3600.0, 0, -80 * 3600.0, 36000},
         {0, -90, 10, -80},
         1e-9},
        {"polar stereographic around the north pole",
         {3995, true, 1},
         {4326, true, 1},
         {-2e6, -2e6, 2e6, 2e6},
         {-180, 64.386, 180, 90},
         0.001},
        {"polar stereographic around the south pole",
         {3031, true, 1},
         {4326, false, 1},
         {-2e6, -2e6, 2e6, 2e6},
         {-90, -180, -64.386, 180},
         0.001},
        {"polar stereographic, the pole on the western edge",
         {3995, true, 1},
         {4326, true, 1},
         {0, -2e6, 2e6, 2e6},
         {0, 64.386, 180, 90},
         0.001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Box box = transformed(*make(c.source), *make(c.target), c.box);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(box[i], c.expected[i], c.tolerance);
        }
        // A pole comes back exactly.
        for (const int i : {0, 1, 2, 3}) {
            if (std::fabs(c.expected[i]) == 90.0) {
                EXPECT_EQ(box[i], c.expected[i]) << i;
            }
        }
    }
    // On the polar stereographic boxes PROJ agrees.
    const std::unique_ptr<Proj4Crs> wgs84 = make({4326, true, 1});
    for (const auto& polar : {std::make_pair(3995u, Box{-2e6, -2e6, 2e6, 2e6}),
                              std::make_pair(3031u, Box{-2e6, -2e6, 2e6, 2e6}),
                              std::make_pair(3995u, Box{0, -2e6, 2e6, 2e6})}) {
        const std::unique_ptr<Proj4Crs> source = make({polar.first, true, 1});
        Box proj;
        ASSERT_TRUE(projBounds(*source, *wgs84, polar.second, 21, proj));
        const Box ours = transformed(*source, *wgs84, polar.second);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(ours[i], proj[i], 1e-9 * std::max(1.0, std::fabs(proj[i])));
        }
    }
}

TEST_F(BoundsTransformTest, BoundsBeyondTheRangeOfDoublesFailAndLeaveTheBox) {
    const std::unique_ptr<Proj4Crs> source = make({25832, true, 1});
    const std::unique_ptr<Proj4Crs> target = make({4326, true, 1e307});
    Box box{400000, 5400000, 600000, 5600000};
    const Box before = box;
    EXPECT_THROW(source->transformBoundsTo(target.get(), box[0], box[1], box[2], box[3]),
                 TransExecException);
    EXPECT_EQ(box, before);
    // On the shortcut too.
    const std::unique_ptr<Proj4Crs> wgs84 = make({4326, true, 1});
    box = {0, 40, 10, 50};
    EXPECT_THROW(wgs84->transformBoundsTo(target.get(), box[0], box[1], box[2], box[3]),
                 TransExecException);
    EXPECT_EQ(box, (Box{0, 40, 10, 50}));
}

} // namespace
} // namespace test
} // namespace Terravex
