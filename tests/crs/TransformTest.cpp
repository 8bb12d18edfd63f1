// Point transformation: the shortcut between code-compatible CRSs, agreement
// with PROJ's command-line tool through PROJ, and failures leaving the point
// as it was.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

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

using Point = std::array<double, 3>;

// Runs each case against the process-wide PROJ state, so a test can tell by that state, and not
// just by the coordinates, which way a point went. The fixture members and make() come from
// ProjCrsTest.
class TransformTest : public ProjCrsTest {
protected:
    // Looks at the table of operations that all CRSs of the process share: it tells that some
    // operation is held, not for which pair. A test that expects the shortcut can therefore make
    // no transformation through PROJ before asking.
    static bool projWasAsked() { return !process::projAdapterState->operations.empty(); }
};

// Checks the arithmetic of the shortcut with values that doubles hold exactly, so the results are
// compared for equality and not within a tolerance. One final check after all rows shows that none
// of them created a PROJ operation.
TEST_F(TransformTest, CodeCompatibleCrsTakeTheShortcut) {
    // Expected points are in the target's axis order and units. The z rows tell the two factors
    // apart: with a vertical CRS z follows the secondary ones, 100 / 10 * 2 = 20; a plain 4979
    // uses the primary one, 100 / 2 * 1 = 50, where its secondary factors of 7 on both sides would
    // have left 100. The same row takes (50, 9) as latitude first: 9 / 2 = 4.5 and 50 / 2 = 25,
    // then swapped for the target.
    static const struct Case {
        const char* what;
        unsigned int sourceCode, sourceSecondary;
        bool sourceEastNorth;
        double sourcePrimary, sourceSecondaryScale;
        unsigned int targetCode, targetSecondary;
        bool targetEastNorth;
        double targetPrimary, targetSecondaryScale;
        bool withZ;
        Point want;
    } cases[] = {
        {"same CRS", 25832, 0, true, 1, 1, 25832, 0, true, 1, 1, true, {500000, 5500000, 100}},
        {"axis swap", 4326, 0, false, 1, 1, 4326, 0, true, 1, 1, false, {9, 50, 0}},
        {"axis swap back", 4326, 0, true, 1, 1, 4326, 0, false, 1, 1, false, {50, 9, 0}},
        {"4326 to 4979, z kept", 4326, 0, true, 1, 1, 4979, 0, true, 1, 1, true, {9, 50, 100}},
        {"4979 to 4326, z scaled", 4979, 0, true, 1, 1, 4326, 5783, true, 1, 4, true, {50, 9, 400}},
        {"scale 1 to 2", 25832, 0, true, 1, 1, 25832, 0, true, 2, 1, false, {1000000, 11000000, 0}},
        {"scale 2 to 1", 25832, 0, true, 2, 1, 25832, 0, true, 1, 1, false, {250000, 2750000, 0}},
        {"compound z ratio",
         25832,
         5783,
         true,
         1,
         10,
         25832,
         5783,
         true,
         1,
         2,
         true,
         {500000, 5500000, 20}},
        {"3D z uses primary factor",
         4979,
         0,
         false,
         2,
         7,
         4979,
         0,
         true,
         1,
         7,
         true,
         {4.5, 25, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto source = make(c.sourceCode, c.sourceSecondary, c.sourceEastNorth,
                                 c.sourcePrimary, c.sourceSecondaryScale);
        const auto target = make(c.targetCode, c.targetSecondary, c.targetEastNorth,
                                 c.targetPrimary, c.targetSecondaryScale);
        // Input: 25832 east first; 4326 as its axis order says; 4979 (50, 9).
        double x = c.sourceCode == 25832 ? 500000 : 50;
        double y = c.sourceCode == 25832 ? 5500000 : 9;
        double z = 100;
        // Keeps the input at longitude 9, latitude 50 for both axis orders of 4326. The 4979 rows
        // are not swapped, so with east first the same numbers mean longitude 50, latitude 9.
        if (c.sourceCode == 4326 && c.sourceEastNorth) {
            std::swap(x, y);
        }
        if (c.withZ) {
            source->transformTo(target.get(), x, y, z);
            EXPECT_EQ(c.want[2], z);
        } else {
            source->transformTo(target.get(), x, y);
        }
        EXPECT_EQ(c.want[0], x);
        EXPECT_EQ(c.want[1], y);
    }
    // Asked once, after the loop: a single row that went through PROJ would leave its operation in
    // the table and fail here, though without naming the row.
    EXPECT_FALSE(projWasAsked());
}

// cs2cs on PATH, or empty.
std::string findCs2cs() {
    // getenv gives null when PATH is unset, and a string stream must not be built from null. The
    // empty text then yields no directory, so the search ends with an empty result and the caller
    // skips its test.
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty entry in PATH, as between two colons, means the current directory.
        const std::string candidate = (dir.empty() ? "." : dir) + "/cs2cs";
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::string();
}

// cs2cs's results for points (easting or longitude first, degrees) from the
// fixture definition of one code to that of another.
std::vector<Point> runCs2cs(const std::string& cs2cs, unsigned int from, unsigned int to,
                            const std::vector<Point>& points) {
    // mkstemp writes the unique name over the X's, so this has to be a writable array and not a
    // pointer to a literal. It also creates the file, which reserves the name until the remove at
    // the end.
    char name[] = "/tmp/terravex-cs2cs-XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_NE(-1, fd);
    // The descriptor served only to create the file; the stream below opens it again by name.
    close(fd);
    {
        // The enclosing block matters: the stream's destructor flushes and closes the file before
        // cs2cs is started on it. Without that, the tool could read a file that is empty or cut
        // short.
        std::ofstream input(name);
        // 17 significant digits bring a double back unchanged when it is read again, so cs2cs
        // works on the same input values as the library.
        input.precision(17);
        for (const Point& p : points) {
            input << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
        }
    }
    // Everything before +to describes the source, everything after it the target. Twelve decimals
    // are finer than the tightest tolerance of the comparison, 1e-9 degrees, so the rounding of
    // the printed text does not decide a result.
    const std::string command = cs2cs + " -f %.12f " + fixtureProjString(from) + " +to " +
                                fixtureProjString(to) + " < " + name + " 2>/dev/null";
    std::vector<Point> results;
    // If the command cannot be started, the list stays empty; if it fails midway, the list is
    // short. The caller finds either by comparing the number of results with the number of points.
    if (FILE* output = popen(command.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, output) != nullptr) {
            // Starts at zero for each line, and a field that is not a number leaves zeros from
            // there on. Such a line still adds a point, so later results keep their index and the
            // bad one shows up as a wrong coordinate.
            Point p{};
            std::istringstream fields(line);
            fields >> p[0] >> p[1] >> p[2];
            results.push_back(p);
        }
        pclose(output);
    }
    std::remove(name);
    return results;
}

// Points for a source code, easting or longitude first and all at height 100, in the unscaled
// units of the definition: 16 for 4326, 16 for 25832 and 9 for anything else. The last branch
// holds eastings around 3500000, which suit 31467, so a further source code needs a branch of its
// own.
std::vector<Point> gridFor(unsigned int code) {
    std::vector<Point> points;
    auto grid = [&](std::initializer_list<double> xs, std::initializer_list<double> ys) {
        for (double x : xs) {
            for (double y : ys) {
                points.push_back({x, y, 100.0});
            }
        }
    };
    if (code == 4326) {
        grid({6.0, 8.5, 11.0, 13.5}, {47.5, 50.0, 52.5, 54.8});
    } else if (code == 25832) {
        grid({350000.0, 500000.0, 650000.0, 800000.0},
             {5300000.0, 5600000.0, 5900000.0, 6100000.0});
    } else {
        grid({3350000.0, 3500000.0, 3650000.0}, {5300000.0, 5600000.0, 5900000.0});
    }
    return points;
}

// Takes cs2cs's unscaled, east-first results as the reference and applies axis order and scale
// factors to them here. The tool thus runs twice per pair, for height 100 and height 0, while the
// library is tried in 16 variants: four axis orders, two sets of factors, 2D and 3D.
TEST_F(TransformTest, ThroughProjAgreesWithCs2cs) {
    const std::string cs2cs = findCs2cs();
    if (cs2cs.empty()) {
        GTEST_SKIP() << "cs2cs (package proj-bin) is not on PATH; cannot compare with PROJ's tool";
    }
    static const struct {
        unsigned int from, to;
    } pairs[] = {{4326, 25832}, {25832, 4326},  {4326, 31467},
                 {31467, 4326}, {31467, 25832}, {4326, 3857}};
    // Scale factors: none, and some on both sides (primary, compound).
    static const struct {
        // The second set gives all four factors different values, so that mixing up source and
        // target, or primary and secondary, changes the result.
        double sourcePrimary, sourceSecondary, targetPrimary, targetSecondary;
    } scales[] = {{1, 1, 1, 1}, {2, 10, 0.001, 0.5}};

    for (const auto& pair : pairs) {
        // The datum shifts depend on the height, and a 2D point is one at
        // height 0.
        const std::vector<Point> points = gridFor(pair.from);
        std::vector<Point> flatPoints = points;
        for (Point& p : flatPoints) {
            p[2] = 0.0;
        }
        const std::vector<Point> expected3D = runCs2cs(cs2cs, pair.from, pair.to, points);
        const std::vector<Point> expected2D = runCs2cs(cs2cs, pair.from, pair.to, flatPoints);
        // These have to be ASSERTs: the loops below index both lists by the position of the point,
        // and a short list would be read past its end.
        ASSERT_EQ(points.size(), expected3D.size()) << pair.from << " -> " << pair.to;
        ASSERT_EQ(points.size(), expected2D.size()) << pair.from << " -> " << pair.to;
        // Counts through both axis orders as two bits, bit 0 for the source and bit 1 for the
        // target: 2 means a north-first source and an east-first target.
        for (int axes = 0; axes < 4; ++axes) {
            for (const auto& scale : scales) {
                for (bool threeD : {false, true}) {
                    const bool sourceEastNorth = (axes & 1) != 0;
                    const bool targetEastNorth = (axes & 2) != 0;
                    SCOPED_TRACE(::testing::Message()
                                 << pair.from << " -> " << pair.to << " source "
                                 << (sourceEastNorth ? "en" : "ne") << " target "
                                 << (targetEastNorth ? "en" : "ne") << " scale "
                                 << scale.sourcePrimary << (threeD ? " 3D" : " 2D"));
                    // The vertical code makes z follow the secondary factors, which is what the 3D
                    // expectations below multiply by. With code 0 there would be no separate
                    // height factor to test.
                    const unsigned int vertical = threeD ? 5783 : 0;
                    const auto source = make(pair.from, vertical, sourceEastNorth,
                                             scale.sourcePrimary, scale.sourceSecondary);
                    const auto target = make(pair.to, vertical, targetEastNorth,
                                             scale.targetPrimary, scale.targetSecondary);
                    // In the target's unscaled unit: 1e-9 degrees is about a tenth of a millimetre
                    // on the ground, 1e-6 is a micrometre for metres.
                    const double tolerance = target->isGeographic() ? 1e-9 : 1e-6;
                    for (std::size_t i = 0; i < points.size(); ++i) {
                        const Point& p = points[i];
                        // A scale factor multiplies on the way out of a CRS, so the input is the
                        // plain value times the source's factor: easting 500000 with factor 2 is
                        // passed as 1000000, and the transformation has to divide it again.
                        double x = (sourceEastNorth ? p[0] : p[1]) * scale.sourcePrimary;
                        double y = (sourceEastNorth ? p[1] : p[0]) * scale.sourcePrimary;
                        double z = p[2] * scale.sourceSecondary;
                        if (threeD) {
                            source->transformTo(target.get(), x, y, z);
                        } else {
                            source->transformTo(target.get(), x, y);
                        }
                        const Point& want = threeD ? expected3D[i] : expected2D[i];
                        const double east = want[0] * scale.targetPrimary;
                        const double north = want[1] * scale.targetPrimary;
                        // The tolerance grows or shrinks with the values it is applied to. With a
                        // target factor of 0.001, a projected result has to agree within 1e-9,
                        // which is still the same distance on the ground.
                        const double scaled = tolerance * scale.targetPrimary;
                        EXPECT_NEAR(targetEastNorth ? east : north, x, scaled) << "point " << i;
                        EXPECT_NEAR(targetEastNorth ? north : east, y, scaled) << "point " << i;
                        if (threeD) {
                            EXPECT_NEAR(want[2] * scale.targetSecondary, z,
                                        1e-6 * scale.targetSecondary);
                        }
                    }
                }
            }
        }
    }
}

// A PROJ-backed CRS of a derived type: the transformer cannot take its direct
// path for it and goes through the frame's virtual steps.
class DerivedProj4Crs : public Proj4Crs {
public:
    using Proj4Crs::Proj4Crs;
    // Returns the derived type, so that a copy is still kept off the direct path.
    AbstractCrs* copy() const override { return new DerivedProj4Crs(*this); }
};

// Sends every point once through plain CRSs and once through derived ones with the same settings.
// The direct path repeats the arithmetic of the virtual steps, so a change to the order of
// operations in one of them has to be made in the other, or the last bits drift apart.
TEST_F(TransformTest, DirectPathAndVirtualStepsGiveTheSameBits) {
    struct Side {
        unsigned int code, vertical;
        bool eastNorth;
        double primary, secondary;
    };
    // Points are given in the source's own axis order and units: 50.3 * 3600 is a latitude in arc
    // seconds, and easting 3549.0005 with factor 0.001 stands for 3549000.5 metres.
    static const struct Case {
        const char* what;
        Side from, to;
        Point point;
    } cases[] = {
        {"geographic to projected", {4326, 0, true, 1, 1}, {25832, 0, true, 1, 1}, {9.7, 50.3, 0}},
        {"lat first, scaled, 3D",
         {4326, 5783, false, 3600, 2},
         {31467, 5783, true, 100, 0.5},
         {50.3 * 3600, 9.7 * 3600, 40}},
        {"projected to geographic",
         {25832, 5783, false, 1, 1},
         {4326, 5783, false, 2, 10},
         {5572000.5, 549000.25, 12}},
        {"projected to projected",
         {31467, 0, true, 0.001, 1},
         {25832, 0, false, 1, 1},
         {3549.0005, 5572.0005, 0}},
        {"shortcut", {4979, 0, false, 1, 1}, {4326, 5783, true, 2, 4}, {50.3, 9.7, 100}},
    };
    // Matches what make() builds from the same values; a setting applied on one side only would
    // show up as a difference between the paths.
    auto derived = [this](const Side& side) {
        auto crs = std::make_unique<DerivedProj4Crs>(fixture.creator, fixture.transformer,
                                                     side.code, side.vertical, true);
        crs->setAxisOrderEastNorthOrLonLat(side.eastNorth);
        crs->setScaleFactors(side.primary, side.secondary);
        return crs;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto directSource =
            make(c.from.code, c.from.vertical, c.from.eastNorth, c.from.primary, c.from.secondary);
        const auto directTarget =
            make(c.to.code, c.to.vertical, c.to.eastNorth, c.to.primary, c.to.secondary);
        const auto source = derived(c.from);
        const auto target = derived(c.to);

        // Both calls are made for every row, whether or not its CRSs have a vertical part. In the
        // 2D call the third element is passed to neither path and so compares equal.
        for (bool threeD : {false, true}) {
            SCOPED_TRACE(threeD ? "3D" : "2D");
            Point direct = c.point;
            Point framed = c.point;
            if (threeD) {
                directSource->transformTo(directTarget.get(), direct[0], direct[1], direct[2]);
                source->transformTo(target.get(), framed[0], framed[1], framed[2]);
            } else {
                directSource->transformTo(directTarget.get(), direct[0], direct[1]);
                source->transformTo(target.get(), framed[0], framed[1]);
            }
            // Guards the comparison below: two paths that both did nothing would also agree bit
            // for bit.
            EXPECT_NE(c.point, direct);
            // Bit for bit, not within a tolerance.
            EXPECT_EQ(0, std::memcmp(direct.data(), framed.data(), sizeof direct));
        }
    }

    // A failure reads the same and leaves the point alone on both paths.
    const Side wgs{4326, 0, true, 1, 1};
    const Side utm{25832, 0, true, 1, 1};
    // Index 0 holds the plain pair and index 1 the derived one, so the source and target picked
    // for a path are of the same kind.
    const std::unique_ptr<Proj4Crs> sources[] = {make(4326, 0, true), derived(wgs)};
    const std::unique_ptr<Proj4Crs> targets[] = {make(25832, 0, true), derived(utm)};
    for (int path = 0; path < 2; ++path) {
        SCOPED_TRACE(path == 0 ? "direct" : "virtual steps");
        double x = 9.0, y = 100.0;
        try {
            sources[path]->transformTo(targets[path].get(), x, y);
            ADD_FAILURE() << "no exception";
        } catch (const TransExecException& e) {
            EXPECT_EQ(std::string("Invalid coordinate"), e.what());
        }
        EXPECT_EQ(9.0, x);
        EXPECT_EQ(100.0, y);
    }
}

// A round trip alone would also pass if a factor or the axis order were ignored both ways, so the
// point in between is checked too.
TEST_F(TransformTest, ThereAndBackReturnsTheStartWhateverTheScaleFactors) {
    const auto wgs = make(4326, 0, false, 3600.0); // arc seconds, latitude first
    const auto gk = make(31467, 0, false, 100.0);  // centimetres
    double x = 50.5 * 3600, y = 8.25 * 3600;
    wgs->transformTo(gk.get(), x, y);
    // Wide on purpose, one kilometre: it settles axis order and unit, not accuracy. An easting
    // here would be near 3.4 million metres, and a value in metres would be a hundred times too
    // small.
    EXPECT_NEAR(5596000.0 * 100, x, 1000.0 * 100); // northing first, in centimetres
    gk->transformTo(wgs.get(), x, y);
    EXPECT_NEAR(50.5 * 3600, x, 1e-8 * 3600);
    EXPECT_NEAR(8.25 * 3600, y, 1e-8 * 3600);
}

TEST_F(TransformTest, TwoDimensionalPointGoesToProjWithHeightZero) {
    // The datum shift to 31467 depends on the height: a 2D point is
    // transformed as one at height 0, and PROJ keeps the height itself.
    const auto wgs = make(4326, 0, true);
    const auto gk = make(31467, 5783, true);
    // The same position three times: without a height, with height 0 and with height 250.
    double x2 = 9.5, y2 = 51.0;
    double x0 = 9.5, y0 = 51.0, z0 = 0.0;
    double x3 = 9.5, y3 = 51.0, z3 = 250.0;
    wgs->transformTo(gk.get(), x2, y2);
    wgs->transformTo(gk.get(), x0, y0, z0);
    wgs->transformTo(gk.get(), x3, y3, z3);
    // Equality without a tolerance: the 2D call has to feed PROJ the very same input as the call
    // with height 0.
    EXPECT_EQ(x0, x2);
    EXPECT_EQ(y0, y2);
    EXPECT_EQ(0.0, z0);
    EXPECT_EQ(250.0, z3);
    // Shows that the height does move the result for this pair. If it did not, the equalities
    // above would hold for a 2D point sent with any height.
    EXPECT_NE(x2, x3);
}

TEST_F(TransformTest, ProjFailureThrowsWithProjsTextAndRestoresThePoint) {
    const auto wgs = make(4326, 5783, true, 2.0, 3.0);
    const auto utm = make(25832, 5783, true);
    // Longitude 18 / 2 = 9 and latitude 200 / 2 = 100. The factors of 2 and 3 also mean that the
    // values handed to PROJ differ from the caller's, so a point that was not put back would be
    // noticed.
    double x = 18.0, y = 200.0, z = 7.0; // latitude 100 degrees after scaling
    try {
        wgs->transformTo(utm.get(), x, y, z);
        FAIL() << "no exception";
    } catch (const TransExecException& e) {
        // The first check ties the message to the adapter's text for PROJ's error number 2049, the
        // second pins the wording itself, which callers may see.
        EXPECT_EQ(projadapter::errorText(2049), e.what());
        EXPECT_EQ("Invalid coordinate", std::string(e.what()));
    }
    EXPECT_EQ(18.0, x);
    EXPECT_EQ(200.0, y);
    EXPECT_EQ(7.0, z);

    // The lock is free again and PROJ's error state cleared.
    x = 18.0;
    // Latitude 100 / 2 = 50 is valid, and longitude 9 is the central meridian of 25832, where the
    // easting equals the false easting of 500000.
    y = 100.0;
    wgs->transformTo(utm.get(), x, y, z);
    EXPECT_NEAR(500000.0, x, 1e-6);
    EXPECT_NEAR(5538630.702744, y, 1e-6);
}

// A geographic latitude beyond 90 degrees (after the axis order and scale
// factor) or a coordinate that is not finite fails on every path, the
// shortcut included, though PROJ would carry some of them on (a null datum
// shift from 4326 to 4258 keeps latitude 95, an inverse projection wraps
// any longitude).
TEST_F(TransformTest, PointsOutsideTheDomainFailAndStayAsTheyWere) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The limit applies to the latitude after scaling and includes its end: 180 / 2 = 90 passes,
    // 182 / 2 = 91 fails. The last row has coordinates far above 90 but a projected source, so no
    // latitude check may apply to it.
    static const struct Case {
        const char* what;
        unsigned int source;
        bool sourceEastNorth;
        double scale;
        unsigned int target;
        double x, y, z;
        bool withZ;
        bool fails;
    } cases[] = {
        {"latitude 95 through a null shift", 4326, false, 1, 4258, 95, 9, 0, false, true},
        {"latitude 1e308", 4326, false, 1, 4258, 1e308, 9, 0, false, true},
        {"latitude -90.5, longitude first", 4326, true, 1, 25832, 9, -90.5, 0, false, true},
        {"latitude 95 on the shortcut", 4326, false, 1, 4326, 95, 9, 0, false, true},
        {"latitude 95 from 4326 to 4979", 4326, false, 1, 4979, 95, 9, 10, true, true},
        {"latitude 180 scaled by 2 is 90", 4326, false, 2, 4258, 180, 18, 0, false, false},
        {"latitude 182 scaled by 2 is 91", 4326, false, 2, 4258, 182, 18, 0, false, true},
        {"latitude exactly 90", 4326, false, 1, 4258, 90, 9, 0, false, false},
        {"not a number", 4326, false, 1, 25832, nan, 9, 0, false, true},
        {"infinite easting", 3857, true, 1, 4326, -inf, 0, 0, false, true},
        {"height not a number", 4326, false, 1, 4979, 50, 9, nan, true, true},
        {"large easting is no latitude", 3857, true, 1, 25832, 1e7, 6e6, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto source = make(c.source, 0, c.sourceEastNorth, c.scale);
        const auto target = make(c.target, 0, true);
        double x = c.x, y = c.y, z = c.z;
        try {
            if (c.withZ) {
                source->transformTo(target.get(), x, y, z);
            } else {
                source->transformTo(target.get(), x, y);
            }
            // Reached only when nothing was thrown, so it catches the rows that should have
            // failed; the handler catches those that should have passed.
            EXPECT_FALSE(c.fails) << "transformed to " << x << " " << y;
        } catch (const TransExecException& e) {
            EXPECT_TRUE(c.fails) << e.what();
            EXPECT_EQ(std::string("Invalid coordinate"), e.what());
            // Compared as bytes because NaN is not equal to itself: with EXPECT_EQ the
            // not-a-number rows would fail even with the point untouched.
            EXPECT_EQ(std::memcmp(&x, &c.x, sizeof x), 0);
            EXPECT_EQ(std::memcmp(&y, &c.y, sizeof y), 0);
            EXPECT_EQ(std::memcmp(&z, &c.z, sizeof z), 0);
        }
    }
}

// A scale factor can carry a finite point beyond the range of doubles: such
// a result fails as a point outside the domain does, on the direct path, the
// virtual steps and the batch alike, and the point stays as it was; a point
// of the same pair whose result is finite still goes through.
TEST_F(TransformTest, ResultsBeyondTheRangeOfDoublesFailOnEveryPath) {
    // Only the second coordinate of a bad point overflows, as doubles end near 1.8e308. On the
    // shortcut 50 * 1e307 = 5e308 is too large, while 10 * 1e307 = 1e308 still fits. Through PROJ,
    // latitude 50 gives a northing of about 5.5e6, and times 1e302 that is too large; latitude 1
    // gives about 1.1e5 and fits. The coordinate that fits has to be put back as well.
    static const struct Case {
        const char* what;
        unsigned int source, target;
        double targetScale;
        double good[2], bad[2]; // longitude, latitude
    } cases[] = {
        {"on the shortcut", 4326, 4326, 1e307, {1, 2}, {10, 50}},
        {"through PROJ", 4326, 25832, 1e302, {9, 1}, {9, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto source = make(c.source, 0, true);
        const auto target = make(c.target, 0, true, c.targetScale);
        // Only the source is of the derived type here; the target is the plain one for both paths.
        const DerivedProj4Crs virtualSource(fixture.creator, fixture.transformer, c.source, 0,
                                            true);
        const AbstractCrs* const sources[] = {source.get(), &virtualSource};
        for (const AbstractCrs* const from : sources) {
            SCOPED_TRACE(from == source.get() ? "direct" : "virtual");
            double x = c.good[0], y = c.good[1];
            from->transformTo(target.get(), x, y);
            EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
            x = c.bad[0];
            y = c.bad[1];
            try {
                from->transformTo(target.get(), x, y);
                ADD_FAILURE() << "transformed to " << x << " " << y;
            } catch (const TransExecException& e) {
                EXPECT_EQ(std::string("Invalid coordinate"), e.what());
            }
            EXPECT_EQ(c.bad[0], x);
            EXPECT_EQ(c.bad[1], y);
        }
        // A batch: the point fails alone with results, and without them the
        // call throws with every point put back.
        std::vector<double> x{c.good[0], c.bad[0], c.good[0]};
        std::vector<double> y{c.good[1], c.bad[1], c.good[1]};
        // Filled with a value that is neither success nor the expected error, so an entry the
        // batch left unwritten would show.
        std::vector<int> results(3, -7);
        source->transformTo(target.get(), 3, x.data(), y.data(), 1, results.data());
        // 0 marks a transformed point. The failing one sits in the middle, so the third entry
        // shows that the batch carried on after it.
        EXPECT_EQ((std::vector<int>{0, projadapter::invalidCoordinate, 0}), results);
        EXPECT_EQ(c.bad[0], x[1]);
        EXPECT_EQ(c.bad[1], y[1]);
        EXPECT_TRUE(std::isfinite(x[2]) && std::isfinite(y[2]));
        // The good point comes first: when the call throws, a point that could be transformed has
        // to be back at its start too, not only the one that failed.
        x = {c.good[0], c.bad[0]};
        y = {c.good[1], c.bad[1]};
        EXPECT_THROW(source->transformTo(target.get(), 2, x.data(), y.data(), 1),
                     TransExecException);
        EXPECT_EQ((std::vector<double>{c.good[0], c.bad[0]}), x);
        EXPECT_EQ((std::vector<double>{c.good[1], c.bad[1]}), y);
    }
}

TEST_F(TransformTest, CrsWithoutDefinitionThrowsMisconfiguredAndRestoresThePoint) {
    const std::unique_ptr<AbstractCrs> defaultCrs(fixture.creator.createDefault());
    const auto wgs = make(4326, 0, false, 2.0);
    const auto broken = make(25832, 0, true);
    // The code is valid at first and then replaced. The call throws, yet the object keeps the new
    // code without a definition, as the messages with EPSG:99999 below show. That is how a CRS
    // with an identifier but nothing to transform with is obtained.
    EXPECT_THROW(broken->setCode(99999, 0, false), Misconfigured);
    // Carries the identifier of a code that PROJ knows, but is not a PROJ-backed type: the
    // identifier alone must not be enough to transform.
    PlainCrs notProj(fixture.creator, fixture.transformer);
    notProj.with(25832, 0, 2, 0).withIdentifier("EPSG:25832");

    // The row with both sides unusable fixes the order of the checks: the message has to name the
    // source's code, although the target has no definition either.
    static const struct Case {
        const char* what;
        int source, target; // 0 default, 1 wgs, 2 broken, 3 null, 4 not PROJ-backed
        const char* message;
    } cases[] = {
        {"default source", 0, 1, "No PROJ4 definition for CRS  found"},
        {"default target", 1, 0, "No PROJ4 definition for CRS  found"},
        {"null target", 1, 3, "No PROJ4 definition for CRS  found"},
        {"source without definition", 2, 1, "No PROJ4 definition for CRS EPSG:99999 found"},
        {"source tested first", 2, 0, "No PROJ4 definition for CRS EPSG:99999 found"},
        {"target without definition", 1, 2, "No PROJ4 definition for CRS EPSG:99999 found"},
        {"not PROJ-backed", 1, 4, "No PROJ4 definition for CRS EPSG:25832 found"},
    };
    // The position in this array is the number used in the table, so the two must be changed
    // together. The null entry may serve as a target only, since the source is the object the call
    // is made on.
    const AbstractCrs* const crss[] = {defaultCrs.get(), wgs.get(), broken.get(), nullptr,
                                       &notProj};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double x = 50.0, y = 9.0, z = 3.0;
        try {
            crss[c.source]->transformTo(crss[c.target], x, y, z);
            ADD_FAILURE() << "no exception";
        } catch (const Misconfigured& e) {
            EXPECT_EQ(std::string(c.message), e.what());
        }
        EXPECT_EQ(50.0, x);
        EXPECT_EQ(9.0, y);
        EXPECT_EQ(3.0, z);
    }
    double x = 1.0, y = 2.0;
    // A null source cannot be tried through a member call on a CRS, so the transformer is called
    // directly.
    EXPECT_THROW(fixture.transformer.transformTo(nullptr, wgs.get(), x, y, nullptr), Misconfigured);
    EXPECT_EQ(1.0, x);
}

} // namespace
} // namespace test
} // namespace Terravex
