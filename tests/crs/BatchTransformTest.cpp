// Batch transformation: every point gets exactly the single-point result,
// whatever the path, axis orders, scale factors and stride; failed points are
// put back and reported, or the whole batch is put back and thrown.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <terravex/crs/Proj4Crs.h>
#include <terravex/errors/TransformationException.h>
#include <terravex/obhelpers/Exception.h>

#include "CrsTestSupport.h"
#include "crs/ProjAdapter.h"
#include "support/TestSupport.h"

namespace Terravex {
namespace test {
namespace {

// Comparing bits is stricter than ==: it tells 0.0 from -0.0, and it lets a NaN equal an identical
// NaN. memcpy is the well-defined way to read the representation; a pointer cast would break the
// aliasing rules.
std::uint64_t bitsOf(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Points stored the way a batch call takes them: three arrays of stride
// doubles per point, or one interleaved array (x, y, z, padding...).
struct Points {
    // The interleaved form keeps x, y and z within one stride, so it needs a stride of at least 3.
    // The -1.0 gives the gaps between points a known value, so that a stray write into them can be
    // noticed.
    Points(std::size_t count, std::size_t stride, bool interleaved)
        : count(count), stride(stride), interleaved(interleaved),
          values(interleaved ? count * stride : 3 * count * stride, -1.0) {}

    // With 100 points and stride 5 in separate arrays, y starts at 500 and z at 1000. Interleaved,
    // they start at 1 and 2 whatever the count.
    std::size_t offsetY() const { return interleaved ? 1 : count * stride; }
    std::size_t offsetZ() const { return interleaved ? 2 : 2 * count * stride; }
    // These pointers lead into the vector and hold only until it is resized or the object goes
    // away. A copied Points has a buffer of its own.
    double* x() { return values.data(); }
    double* y() { return values.data() + offsetY(); }
    double* z() { return values.data() + offsetZ(); }
    double& x(std::size_t i) { return values[i * stride]; }
    double& y(std::size_t i) { return values[offsetY() + i * stride]; }
    double& z(std::size_t i) { return values[offsetZ() + i * stride]; }
    // The const forms return values. There is none for z, so a test that holds its input as const
    // works z out from the index.
    double x(std::size_t i) const { return values[i * stride]; }
    double y(std::size_t i) const { return values[offsetY() + i * stride]; }

    std::size_t count, stride;
    bool interleaved;
    std::vector<double> values;
};

class BatchTransformTest : public ProjCrsTest {
protected:
    // count points around (east, north) in the CRS's own axis order and
    // units; more than one chunk of the PROJ step when count is large.
    static void fill(Points& points, const AbstractCrs& crs, double east, double north,
                     double step) {
        // The points form a grid 29 columns wide, filled row by row. With a start of (6.0, 47.5)
        // and step 0.1, point 30 lies in column 1 of row 1, at (6.1, 47.6) before scaling.
        for (std::size_t i = 0; i < points.count; ++i) {
            const double e =
                (east + step * static_cast<double>(i % 29)) * crs.getPrimaryScaleFactor();
            const double n =
                (north + step * static_cast<double>(i / 29)) * crs.getPrimaryScaleFactor();
            // For a north-first CRS the northing or latitude belongs in x, so the two are swapped
            // after they have been computed.
            points.x(i) = crs.isAxisOrderEastNorthOrLonLat() ? e : n;
            points.y(i) = crs.isAxisOrderEastNorthOrLonLat() ? n : e;
            // Heights differ from point to point, so a result written to the wrong point shows in
            // z as well.
            points.z(i) = (100.0 + static_cast<double>(i)) * crs.getCompoundScaleFactor();
        }
    }
};

// The batch call runs on one buffer and the single-point calls on a copy of it, then both are
// compared bit for bit. The single-point call thus serves as the reference, and the table needs no
// expected coordinates, only a source area that is valid for the source CRS.
TEST_F(BatchTransformTest, EveryPointGetsTheSinglePointResultBitForBit) {
    static const struct Case {
        const char* what;
        unsigned int from, fromVertical;
        bool fromEastNorth;
        double fromScale, fromVerticalScale;
        unsigned int to, toVertical;
        bool toEastNorth;
        double toScale, toVerticalScale;
        double east, north, step; // source area, easting or longitude first
    } cases[] = {
        {"4326 -> 25832", 4326, 0, true, 1, 1, 25832, 0, true, 1, 1, 6.0, 47.5, 0.1},
        {"4326 lat first -> 25832", 4326, 0, false, 1, 1, 25832, 0, true, 1, 1, 6.0, 47.5, 0.1},
        {"4326 -> 25832 north first", 4326, 0, true, 1, 1, 25832, 0, false, 1, 1, 6.0, 47.5, 0.1},
        {"25832 -> 4326 lat first, scaled", 25832, 0, true, 100, 1, 4326, 0, false, 3600, 1, 350000,
         5300000, 10000},
        {"4326 -> 31467 3D, scales", 4326, 5783, false, 2, 10, 31467, 5783, true, 0.001, 0.5, 6.0,
         47.5, 0.1},
        {"31467 -> 25832 3D", 31467, 5783, true, 1, 1, 25832, 5783, false, 1, 1, 3350000, 5300000,
         10000},
        {"4326 -> 3857", 4326, 0, true, 1, 1, 3857, 0, true, 1, 1, 6.0, 47.5, 0.1},
        {"shortcut: same CRS", 25832, 0, true, 1, 1, 25832, 0, true, 1, 1, 350000, 5300000, 10000},
        {"shortcut: axis swap and scale", 4326, 0, false, 1, 1, 4326, 0, true, 3600, 1, 6.0, 47.5,
         0.1},
        {"shortcut: 4326 -> 4979 with z", 4326, 5783, true, 2, 4, 4979, 0, false, 1, 7, 6.0, 47.5,
         0.1},
    };
    static const struct Layout {
        std::size_t stride;
        bool interleaved;
    } layouts[] = {{1, false}, {3, true}, {5, false}};

    const std::size_t count = 2 * projadapter::maxArrayCount + 29; // two chunks and a part
    // Each case runs twelve times: three layouts, with and without z, with and without a results
    // array.
    for (const Case& c : cases) {
        const auto source =
            make(c.from, c.fromVertical, c.fromEastNorth, c.fromScale, c.fromVerticalScale);
        const auto target = make(c.to, c.toVertical, c.toEastNorth, c.toScale, c.toVerticalScale);
        for (const Layout& layout : layouts) {
            for (bool threeD : {false, true}) {
                for (bool withResults : {false, true}) {
                    SCOPED_TRACE(::testing::Message()
                                 << c.what << ", stride " << layout.stride
                                 << (threeD ? ", 3D" : ", 2D") << (withResults ? ", results" : ""));
                    Points points(count, layout.stride, layout.interleaved);
                    fill(points, *source, c.east, c.north, c.step);
                    // The copy has to be taken before the batch call, which overwrites points in
                    // place.
                    Points single = points;
                    // -7 is neither the 0 of success nor an error number expected here, so an
                    // entry the call forgot to write stands out.
                    std::vector<int> results(count, -7);
                    // A null array selects the other way of failing: an exception instead of a
                    // number per point.
                    int* const resultArray = withResults ? results.data() : nullptr;
                    if (threeD) {
                        source->transformTo(target.get(), count, points.x(), points.y(), points.z(),
                                            layout.stride, resultArray);
                    } else {
                        source->transformTo(target.get(), count, points.x(), points.y(),
                                            layout.stride, resultArray);
                    }
                    // The single-point calls also work in place, so afterwards the copy holds the
                    // expected results. ASSERT ends the test at the first difference instead of
                    // reporting thousands of them.
                    for (std::size_t i = 0; i < count; ++i) {
                        if (threeD) {
                            source->transformTo(target.get(), single.x(i), single.y(i),
                                                single.z(i));
                        } else {
                            source->transformTo(target.get(), single.x(i), single.y(i));
                        }
                        ASSERT_EQ(bitsOf(single.x(i)), bitsOf(points.x(i))) << "point " << i;
                        ASSERT_EQ(bitsOf(single.y(i)), bitsOf(points.y(i))) << "point " << i;
                        // In the 2D runs neither call is given z, so this checks that the batch
                        // left the heights alone, even where they lie between the x and y values
                        // of an interleaved array.
                        ASSERT_EQ(bitsOf(single.z(i)), bitsOf(points.z(i))) << "point " << i;
                        if (withResults) {
                            ASSERT_EQ(0, results[i]) << "point " << i;
                        }
                    }
                    // Nothing between the points was touched.
                    for (std::size_t k = 0; k < points.values.size(); ++k) {
                        ASSERT_EQ(bitsOf(single.values[k]), bitsOf(points.values[k]))
                            << "value " << k;
                    }
                }
            }
        }
    }
}

// Points of 4326 (longitude first, scale 2) -> 25832 with some that cannot
// be transformed, in the first chunk, across chunks and at the end: those
// outside the domain (non-finite, latitude beyond 90 degrees) are refused
// before PROJ, with PROJ's number for an invalid coordinate.
struct FailingBatch {
    // One full chunk and 100 points of a second one, so that failures can sit on both sides of the
    // chunk boundary.
    static constexpr std::size_t count = projadapter::maxArrayCount + 100;
    // Longitude and latitude are in plain degrees here; the constructor applies the scale factor
    // 2.
    struct Failure {
        std::size_t index;
        double lon, lat;
        int error;
    };
    static constexpr double inf = std::numeric_limits<double>::infinity();
    static constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // The entries must stay in ascending order of index, because the test that checks the results
    // walks them with a single cursor.
    const std::vector<Failure> failures{
        {0, 9.0, 100.0, 2049},                             // latitude out of range
        {137, nan, 50.0, 2049},                            // not a number
        {projadapter::maxArrayCount - 1, inf, 50.0, 2049}, // infinite
        {projadapter::maxArrayCount, 9.0, -95.0, 2049},    // first point of the second chunk
        {count - 1, 9.0, 100.0, 2049},
    };

    // In 3D the points are interleaved with stride 3, in 2D they lie in separate, tightly packed
    // arrays.
    explicit FailingBatch(bool threeD) : points(count, threeD ? 3 : 1, threeD) {
        // Point 0 is 6.0, 47.5 degrees, stored as 12.0 and 95.0. Latitude rises by 0.01 per point
        // and would pass 90 degrees after index 4250, so count has to stay below that for the
        // remaining points to be valid.
        for (std::size_t i = 0; i < count; ++i) {
            points.x(i) = 2.0 * (6.0 + 0.01 * static_cast<double>(i));
            points.y(i) = 2.0 * (47.5 + 0.01 * static_cast<double>(i));
            points.z(i) = static_cast<double>(i);
        }
        // Runs after the loop above because it overwrites valid points. Heights keep their index
        // value, and doubling leaves NaN and infinity what they are.
        for (const Failure& failure : failures) {
            points.x(failure.index) = 2.0 * failure.lon;
            points.y(failure.index) = 2.0 * failure.lat;
        }
    }

    Points points;
};

// With a results array a bad point does not stop the batch: its neighbours are transformed and get
// 0, while it keeps its input and gets the error number. The single-point call again supplies the
// expected coordinates.
TEST_F(BatchTransformTest, FailedPointsAreLeftAsTheyWereAndReported) {
    const auto wgs = make(4326, 5783, true, 2.0);
    const auto utm = make(25832, 5783, false);
    for (bool threeD : {false, true}) {
        SCOPED_TRACE(threeD ? "3D" : "2D");
        FailingBatch batch(threeD);
        // A copy of the input, since the batch call changes batch.points through the reference
        // below.
        const Points input = batch.points;
        Points& points = batch.points;
        std::vector<int> results(FailingBatch::count, -7);
        if (threeD) {
            wgs->transformTo(utm.get(), FailingBatch::count, points.x(), points.y(), points.z(),
                             points.stride, results.data());
        } else {
            wgs->transformTo(utm.get(), FailingBatch::count, points.x(), points.y(), points.stride,
                             results.data());
        }
        std::size_t next = 0;
        for (std::size_t i = 0; i < FailingBatch::count; ++i) {
            // The size check comes first, so that the list is not read past its end once the last
            // failure has been used.
            const bool fails = next < batch.failures.size() && batch.failures[next].index == i;
            double x = input.x(i);
            double y = input.y(i);
            // Repeats the height that FailingBatch stored for this index.
            double z = static_cast<double>(i);
            // Works on the local x, y and z by reference: after a success they hold the expected
            // result, after an exception they must still be the input.
            auto single = [&] {
                if (threeD) {
                    wgs->transformTo(utm.get(), x, y, z);
                } else {
                    wgs->transformTo(utm.get(), x, y);
                }
            };
            if (fails) {
                // The cursor moves on only here, once for each expected failure.
                const FailingBatch::Failure& failure = batch.failures[next++];
                EXPECT_EQ(failure.error, results[i]) << "point " << i;
                // The single-point call fails with the text of that number.
                try {
                    // Has to throw and leave x, y and z unchanged, as the comparison further down
                    // uses them as the expected input values.
                    single();
                    ADD_FAILURE() << "point " << i << " transformed on its own";
                } catch (const TransExecException& e) {
                    EXPECT_EQ(projadapter::errorText(failure.error), e.what()) << "point " << i;
                }
            } else {
                ASSERT_EQ(0, results[i]) << "point " << i;
                single();
            }
            // A failed point is as it was; NaN is compared by its bits.
            ASSERT_EQ(bitsOf(x), bitsOf(points.x(i))) << "point " << i;
            ASSERT_EQ(bitsOf(y), bitsOf(points.y(i))) << "point " << i;
            if (threeD) {
                ASSERT_EQ(bitsOf(z), bitsOf(points.z(i))) << "point " << i;
            }
        }
    }
}

// Without a results array the batch is all or nothing. Points before the failure, even a whole
// chunk of them, must get their input back before the exception reaches the caller.
TEST_F(BatchTransformTest, WithoutResultsTheFirstFailureThrowsAndEveryPointIsPutBack) {
    const auto wgs = make(4326, 5783, true, 2.0);
    const auto utm = make(25832, 5783, false);
    static const struct Case {
        const char* what;
        std::size_t firstFailure; // lower indices are transformed before it
        const char* message;
    } cases[] = {
        {"first point", 0, "Invalid coordinate"},
        {"in the second chunk", projadapter::maxArrayCount + 3, "Invalid coordinate"},
        {"last point", FailingBatch::count - 1, "Invalid coordinate"},
    };
    for (const Case& c : cases) {
        for (bool threeD : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.what << (threeD ? ", 3D" : ", 2D"));
            Points points(FailingBatch::count, threeD ? 3 : 2, threeD);
            for (std::size_t i = 0; i < FailingBatch::count; ++i) {
                points.x(i) = 2.0 * (6.0 + 0.01 * static_cast<double>(i));
                // A valid point stores 100.0, which is 50 degrees at scale 2; the failing one
                // stores 200.0, or 100 degrees.
                points.y(i) = 2.0 * (i == c.firstFailure ? 100.0 : 50.0);
                points.z(i) = static_cast<double>(i);
            }
            // A later failure of another kind does not decide the message.
            if (c.firstFailure + 1 < FailingBatch::count) {
                // The condition above keeps this write inside the x values when the failing point
                // is the last one.
                points.x(c.firstFailure + 1) = std::numeric_limits<double>::quiet_NaN();
            }
            // Taken after both bad points are in place, so it is exactly what the call receives.
            const Points input = points;
            try {
                if (threeD) {
                    wgs->transformTo(utm.get(), FailingBatch::count, points.x(), points.y(),
                                     points.z(), points.stride);
                } else {
                    wgs->transformTo(utm.get(), FailingBatch::count, points.x(), points.y(),
                                     points.stride);
                }
                ADD_FAILURE() << "no exception";
            } catch (const TransExecException& e) {
                EXPECT_EQ(std::string(c.message), e.what());
            }
            // Compares the whole buffer, including heights and gaps. It goes by bits because the
            // input may contain a NaN, which would not equal itself.
            for (std::size_t k = 0; k < points.values.size(); ++k) {
                ASSERT_EQ(bitsOf(input.values[k]), bitsOf(points.values[k])) << "value " << k;
            }
        }
    }
}

// On the shortcut too, a point outside the domain fails alone with results,
// and without them the call throws before any point changes.
TEST_F(BatchTransformTest, PointsOutsideTheDomainFailOnTheShortcut) {
    // Both have code 4326 and differ only in axis order, so the transformation comes down to
    // swapping x and y.
    const auto latFirst = make(4326, 0, false);
    const auto lonFirst = make(4326, 0, true);
    // In the source x is the latitude. Point 1 has 95 degrees and point 3 has NaN; points 0 and 2
    // are valid.
    std::vector<double> x{50, 95, 51, std::numeric_limits<double>::quiet_NaN()};
    std::vector<double> y{9, 9, 10, 9};
    const std::vector<double> inputX = x, inputY = y;
    std::vector<int> results(4, -7);
    latFirst->transformTo(lonFirst.get(), 4, x.data(), y.data(), 1, results.data());
    EXPECT_EQ((std::vector<int>{0, 2049, 0, 2049}), results);
    // Points 0 and 2 are swapped, (50, 9) to (9, 50) and (51, 10) to (10, 51), while point 1 stays
    // at (95, 9). Point 3 is left out because NaN never compares equal; it is checked on its own
    // below.
    EXPECT_EQ((std::vector<double>{9, 95, 10}), std::vector<double>(x.begin(), x.begin() + 3));
    EXPECT_EQ((std::vector<double>{50, 9, 51}), std::vector<double>(y.begin(), y.begin() + 3));
    EXPECT_TRUE(std::isnan(x[3]));

    // The first call swapped the valid points in place, so the input has to be restored before the
    // second.
    x = inputX;
    y = inputY;
    EXPECT_THROW(latFirst->transformTo(lonFirst.get(), 4, x.data(), y.data(), 1),
                 TransExecException);
    // Point 0 is valid and comes before the first bad point, so it would show a swap that had not
    // been undone.
    EXPECT_EQ(50.0, x[0]);
    EXPECT_EQ(9.0, y[0]);
}

// Errors of the call itself, such as an unusable target or a stride of 0, throw even when a
// results array is given. They are not reported point by point, and the array stays unwritten.
TEST_F(BatchTransformTest, CallErrorsChangeNoPoint) {
    const std::unique_ptr<AbstractCrs> defaultCrs(fixture.creator.createDefault());
    const auto wgs = make(4326, 0, true);
    const auto broken = make(25832, 0, true);
    // The call throws, yet the object keeps the new code, as the message naming EPSG:99999 in the
    // table shows. That makes it a CRS without definition for the cases below.
    EXPECT_THROW(broken->setCode(99999, 0, false), Misconfigured);

    static const struct Case {
        const char* what;
        int target; // 0 default, 1 without definition, 2 null, 3 wgs
        std::size_t stride;
        const char* message;
    } cases[] = {
        {"default target", 0, 1, "No PROJ4 definition for CRS  found"},
        {"target without definition", 1, 1, "No PROJ4 definition for CRS EPSG:99999 found"},
        {"null target", 2, 1, "No PROJ4 definition for CRS  found"},
        {"stride 0", 3, 0, "Batch transformation with stride 0"},
    };
    // The order has to match the numbers used for target in the table.
    const AbstractCrs* const targets[] = {defaultCrs.get(), broken.get(), nullptr, wgs.get()};
    for (const Case& c : cases) {
        for (bool withResults : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.what << (withResults ? ", results" : ""));
            double x[] = {9.0, 10.0}, y[] = {50.0, 51.0};
            int results[] = {-7, -7};
            // Either exception type is accepted here; the message is what tells the cases apart.
            try {
                wgs->transformTo(targets[c.target], 2, x, y, c.stride,
                                 withResults ? results : nullptr);
                ADD_FAILURE() << "no exception";
            } catch (const Misconfigured& e) {
                EXPECT_EQ(std::string(c.message), e.what());
            } catch (const ObHelpers::UnexpectedException& e) {
                EXPECT_EQ(std::string(c.message), e.what());
            }
            EXPECT_EQ(9.0, x[0]);
            EXPECT_EQ(10.0, x[1]);
            EXPECT_EQ(50.0, y[0]);
            EXPECT_EQ(51.0, y[1]);
            EXPECT_EQ(-7, results[0]);
        }
    }
    // No points: nothing to do, not even for a CRS without definition.
    wgs->transformTo(broken.get(), 0, nullptr, nullptr);
}

// A transformer of its own kind: it moves x by 1000 and fails for x < 0.
class OffsetTransformer : public CoordTransformer {
protected:
    // Throws before it changes anything, so a failing point keeps its values. Both CRS and the
    // height are ignored.
    void transform(const AbstractCrs* const, const AbstractCrs* const, double& x, double& y,
                   double*) const override {
        if (x < 0) {
            throw TransExecException("negative");
        }
        x += 1000.0;
        y += 1.0;
    }
};

// A transformer that overrides only the single-point step still serves batch calls, with the same
// promises about failed points as the PROJ one.
TEST(BatchTransformOtherTransformer, PointsGoOneByOneThroughItsStep) {
    CreatorFixture fixture;
    const OffsetTransformer transformer;
    PlainCrs source(fixture.creator, transformer);
    PlainCrs target(fixture.creator, transformer);
    source.with(1, 0, 2, 0);
    target.with(2, 0, 2, 0);

    double x[] = {1.0, -1.0, 2.0}, y[] = {10.0, 20.0, 30.0};
    int results[3] = {-7, -7, -7};
    source.transformTo(&target, 3, x, y, 1, results);
    // The step adds 1000 to x, so 1.0 becomes 1001.0. Point 1 has a negative x and fails, and
    // point 2 is still transformed after it.
    EXPECT_EQ(1001.0, x[0]);
    EXPECT_EQ(-1.0, x[1]);
    EXPECT_EQ(20.0, y[1]);
    EXPECT_EQ(1002.0, x[2]);
    EXPECT_EQ(0, results[0]);
    // The exception from this step carries only a text, and the point is reported as -1.
    EXPECT_EQ(-1, results[1]);
    EXPECT_EQ(0, results[2]);

    double x2[] = {1.0, -1.0}, y2[] = {10.0, 20.0};
    // On its own, point 0 would become (1001, 11). Because point 1 fails and there is no results
    // array, it has to end up at (1, 10) again.
    EXPECT_THROW(source.transformTo(&target, 2, x2, y2), TransExecException);
    EXPECT_EQ(1.0, x2[0]);
    EXPECT_EQ(10.0, y2[0]);
    EXPECT_EQ(-1.0, x2[1]);
}

} // namespace
} // namespace test
} // namespace Terravex
