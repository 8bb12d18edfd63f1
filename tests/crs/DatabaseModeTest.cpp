// Database transformation: a pair of EPSG CRSs goes through PROJ's own
// operation for the two codes, as cs2cs makes it. Each point, single, in a
// batch, shared or in parallel mode, with the frame's axis orders and scale
// factors, is what proj_trans gives on that operation in EPSG's axis order;
// heights of compound CRSs go through PROJ's geoid grids; a pair PROJ cannot
// join fails with PROJ's reason and is created once; a code PROJ's database
// lacks uses its definition.
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <proj.h>

#include <gtest/gtest.h>

#include "CrsTestSupport.h"
#include "crs/ProjAdapter.h"
#include "support/TempDir.h"

namespace Terravex {
namespace test {
namespace {

bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void silence(void*, int, const char*) {}

// PROJ as cs2cs runs it: a default context (PROJ's own database and grids),
// no network, the operation proj_create_crs_to_crs makes for two texts.
class ProjReference {
public:
    ProjReference() : context(proj_context_create()) {
        proj_log_func(context, nullptr, silence);
        proj_context_set_enable_network(context, 0);
    }
    ~ProjReference() { proj_context_destroy(context); }
    ProjReference(const ProjReference&) = delete;
    ProjReference& operator=(const ProjReference&) = delete;

    // The point (EPSG's axis order) through PROJ's operation from a to b;
    // false when PROJ gives no finite result.
    bool transform(const std::string& a, const std::string& b, double& x, double& y,
                   double* z = nullptr, std::string* used = nullptr) {
        PJ* operation = proj_create_crs_to_crs(context, a.c_str(), b.c_str(), nullptr);
        EXPECT_NE(nullptr, operation) << a << " -> " << b;
        if (operation == nullptr) {
            return false;
        }
        const PJ_COORD out =
            proj_trans(operation, PJ_FWD, proj_coord(x, y, z != nullptr ? *z : 0.0, HUGE_VAL));
        if (used != nullptr) {
            PJ* last = proj_trans_get_last_used_operation(operation);
            *used = last != nullptr && proj_get_name(last) != nullptr ? proj_get_name(last) : "";
            proj_destroy(last);
        }
        proj_destroy(operation);
        if (!std::isfinite(out.xyzt.x) || !std::isfinite(out.xyzt.y) ||
            (z != nullptr && !std::isfinite(out.xyzt.z))) {
            return false;
        }
        x = out.xyzt.x;
        y = out.xyzt.y;
        if (z != nullptr) {
            *z = out.xyzt.z;
        }
        return true;
    }

private:
    PJ_CONTEXT* context;
};

std::string epsg(unsigned int code, unsigned int vertical = 0) {
    return "EPSG:" + std::to_string(code) + (vertical != 0 ? "+" + std::to_string(vertical) : "");
}

class DatabaseModeTest : public ProjCrsTest {
protected:
    void SetUp() override {
        ProjCrsTest::SetUp();
        Proj4Transformer::setDatabaseTransformation(true);
    }
    void TearDown() override {
        Proj4Transformer::setDatabaseTransformation(false);
        Proj4Transformer::setParallelTransformation(false);
    }
    // A CRS of code in EPSG's axis order, as PROJ's database gives it.
    std::unique_ptr<Proj4Crs> inEpsgOrder(unsigned int code) {
        std::unique_ptr<Proj4Crs> crs = make(code, 0, true);
        crs->setAxisOrderEastNorthOrLonLat(projadapter::takesEastFirst(crs->getDatabaseDef(false)));
        return crs;
    }

    ProjReference proj;
};

// Pairs of the fixture's codes whose definitions and PROJ's choice differ
// (the definitions drop or simplify the datum shift), at points in EPSG's
// axis order.
const struct PairCase {
    unsigned int source, target;
    double x, y;
} pairCases[] = {
    {31467, 25832, 5551000.0, 3475000.0}, // DHDN: northing first in EPSG
    {27700, 4258, 180000.0, 420000.0},    // OSGB36 grid to ETRS89 lat/lon
    {28992, 4258, 155000.0, 463000.0},    // Amersfoort / RD New
    {2056, 4258, 2600000.0, 1200000.0},   // CH1903+ / LV95
    {4258, 3035, 52.0, 10.0},             // ETRS89 to LAEA
    {3857, 31467, 1000000.0, 6600000.0},  // Pseudo-Mercator to DHDN
    {4326, 27700, 52.5, -1.5},            // WGS 84 to OSGB36
};

// Every point equals PROJ's, on each path: single points and a batch, with
// the EPSG axis order and with the axis order exchanged and scaled (the
// frame's work: a factor of 4 is exact), shared and in parallel mode.
TEST_F(DatabaseModeTest, GivesProjsOwnBitsOnEveryPath) {
    for (const PairCase& c : pairCases) {
        SCOPED_TRACE(epsg(c.source) + " -> " + epsg(c.target));
        std::vector<double> xs, ys, ex, ey;
        for (int i = 0; i < 6; ++i) {
            double x = c.x + (c.x > 1000 ? 137.25 : 0.0137) * i;
            double y = c.y + (c.y > 1000 ? 91.5 : 0.0091) * i;
            xs.push_back(x);
            ys.push_back(y);
            ASSERT_TRUE(proj.transform(epsg(c.source), epsg(c.target), x, y));
            ex.push_back(x);
            ey.push_back(y);
        }
        for (const bool parallel : {false, true}) {
            Proj4Transformer::setParallelTransformation(parallel);
            SCOPED_TRACE(parallel ? "parallel" : "shared");
            // EPSG's own axis orders, factors 1.
            const std::unique_ptr<Proj4Crs> from = inEpsgOrder(c.source);
            const std::unique_ptr<Proj4Crs> to = inEpsgOrder(c.target);
            // The other axis order and a factor of 4 on both sides.
            const std::unique_ptr<Proj4Crs> fromSwapped =
                make(c.source, 0, !from->isAxisOrderEastNorthOrLonLat(), 4.0);
            const std::unique_ptr<Proj4Crs> toSwapped =
                make(c.target, 0, !to->isAxisOrderEastNorthOrLonLat(), 4.0);
            std::vector<double> bx = xs, by = ys, sx, sy;
            for (std::size_t i = 0; i < xs.size(); ++i) {
                double x = xs[i];
                double y = ys[i];
                from->transformTo(to.get(), x, y);
                EXPECT_TRUE(sameBits(ex[i], x) && sameBits(ey[i], y))
                    << x << " " << y << " PROJ " << ex[i] << " " << ey[i];
                sx.push_back(4.0 * ys[i]);
                sy.push_back(4.0 * xs[i]);
            }
            from->transformTo(to.get(), bx.size(), bx.data(), by.data(), 1, nullptr);
            fromSwapped->transformTo(toSwapped.get(), sx.size(), sx.data(), sy.data(), 1, nullptr);
            for (std::size_t i = 0; i < xs.size(); ++i) {
                EXPECT_TRUE(sameBits(ex[i], bx[i]) && sameBits(ey[i], by[i])) << "batch " << i;
                EXPECT_TRUE(sameBits(4.0 * ey[i], sx[i]) && sameBits(4.0 * ex[i], sy[i]))
                    << "exchanged and scaled " << i;
            }
        }
    }
}

// Threads that make and use the same pairs at once, shared and in parallel
// mode (each thread then copies the shared operation), get the bits one
// thread gets.
TEST_F(DatabaseModeTest, ConcurrencyOfThreadsOnTheSamePairsKeepsTheBits) {
    static const PairCase pairs[] = {pairCases[0], pairCases[1], pairCases[4]};
    std::vector<std::unique_ptr<Proj4Crs>> crss;
    std::vector<double> expected;
    for (const PairCase& c : pairs) {
        crss.push_back(inEpsgOrder(c.source));
        crss.push_back(inEpsgOrder(c.target));
        double x = c.x, y = c.y;
        ASSERT_TRUE(proj.transform(epsg(c.source), epsg(c.target), x, y));
        expected.push_back(x);
        expected.push_back(y);
    }
    for (const bool parallel : {false, true}) {
        SCOPED_TRACE(parallel ? "parallel" : "shared");
        Proj4Transformer::setParallelTransformation(parallel);
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                for (int round = 0; round < 50; ++round) {
                    const std::size_t k = static_cast<std::size_t>(t + round) % 3;
                    double x = pairs[k].x, y = pairs[k].y;
                    try {
                        crss[2 * k]->transformTo(crss[2 * k + 1].get(), x, y);
                    } catch (...) {
                        ++wrong;
                        continue;
                    }
                    if (!sameBits(expected[2 * k], x) || !sameBits(expected[2 * k + 1], y)) {
                        ++wrong;
                    }
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(0, wrong.load());
    }
}

// A box goes the way of its points: its bounds hold PROJ's corners, and
// closely (the edges of a small box stay nearly straight).
TEST_F(DatabaseModeTest, TransformsBoundsThroughProjsOperation) {
    const std::unique_ptr<Proj4Crs> from = make(31467, 0, true);
    const std::unique_ptr<Proj4Crs> to = make(25832, 0, true);
    ASSERT_FALSE(projadapter::takesEastFirst(from->getDatabaseDef(false)));
    double minX = 3470000, minY = 5545000, maxX = 3480000, maxY = 5555000;
    double cornerMinX = HUGE_VAL, cornerMinY = HUGE_VAL, cornerMaxX = -HUGE_VAL,
           cornerMaxY = -HUGE_VAL;
    for (const double e : {minX, maxX}) {
        for (const double n : {minY, maxY}) {
            double x = n; // EPSG: northing first
            double y = e;
            ASSERT_TRUE(proj.transform("EPSG:31467", "EPSG:25832", x, y));
            cornerMinX = std::min(cornerMinX, x);
            cornerMaxX = std::max(cornerMaxX, x);
            cornerMinY = std::min(cornerMinY, y);
            cornerMaxY = std::max(cornerMaxY, y);
        }
    }
    from->transformBoundsTo(to.get(), minX, minY, maxX, maxY);
    EXPECT_LE(minX, cornerMinX);
    EXPECT_LE(minY, cornerMinY);
    EXPECT_GE(maxX, cornerMaxX);
    EXPECT_GE(maxY, cornerMaxY);
    EXPECT_NEAR(cornerMinX, minX, 0.5);
    EXPECT_NEAR(cornerMinY, minY, 0.5);
    EXPECT_NEAR(cornerMaxX, maxX, 0.5);
    EXPECT_NEAR(cornerMaxY, maxY, 0.5);
}

// Heights of compound CRSs go through PROJ with the compound CRS, so that
// EGM96 (the geoid model proj-data ships) applies; equal vertical parts take
// the code-compatible shortcut, and definitions mode only scales heights.
TEST_F(DatabaseModeTest, CarriesHeightsThroughTheGeoid) {
    static const struct {
        unsigned int source, sourceVertical, target, targetVertical;
        double lat, lon, height;
        double expectedHeight; // cs2cs's, to 1 mm; NAN: the height unchanged
    } cases[] = {
        {4326, 5773, 4979, 0, 50.0, 8.0, 100.0, 148.497},
        {4979, 0, 4326, 5773, 50.0, 8.0, 148.497, 100.0},
        {4326, 5773, 4979, 0, -30.0, 120.0, 0.0, NAN},
        {4258, 5773, 4979, 0, 52.0, 5.0, 10.0, NAN},
        {4326, 5773, 4326, 5773, 50.0, 8.0, 100.0, 100.0},
        {4326, 0, 4979, 0, 50.0, 8.0, 100.0, 100.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(epsg(c.source, c.sourceVertical) + " -> " + epsg(c.target, c.targetVertical) +
                     " at " + std::to_string(c.lat) + " " + std::to_string(c.lon));
        const std::unique_ptr<Proj4Crs> from = make(c.source, c.sourceVertical, false);
        const std::unique_ptr<Proj4Crs> to = make(c.target, c.targetVertical, false);
        ASSERT_EQ(c.sourceVertical != 0 || c.source == 4979 ? 3u : 2u, from->getDim());
        double x = c.lat, y = c.lon, z = c.height;
        from->transformTo(to.get(), x, y, z);
        if (!std::isnan(c.expectedHeight)) {
            EXPECT_NEAR(c.expectedHeight, z, 1e-3);
        }
        const bool shortcut = c.source == c.target || (c.sourceVertical == c.targetVertical &&
                                                       c.source + c.target == 4326 + 4979);
        double px = c.lat, py = c.lon, pz = c.height;
        if (!shortcut) {
            ASSERT_TRUE(proj.transform(epsg(c.source, c.sourceVertical),
                                       epsg(c.target, c.targetVertical), px, py, &pz));
        }
        EXPECT_TRUE(sameBits(px, x) && sameBits(py, y) && sameBits(pz, z))
            << x << " " << y << " " << z << " PROJ " << px << " " << py << " " << pz;
        EXPECT_NE(shortcut,
                  Proj4Transformer::describeOperation(from.get(), to.get(), c.lat, c.lon, &c.height)
                      .viaProj);
    }
    Proj4Transformer::setDatabaseTransformation(false);
    const std::unique_ptr<Proj4Crs> from = make(4326, 5773, false);
    const std::unique_ptr<Proj4Crs> to = make(4979, 0, false);
    double x = 50.0, y = 8.0, z = 100.0;
    from->transformTo(to.get(), x, y, z);
    EXPECT_EQ(100.0, z);
}

// The operation PROJ chose for a point, as PROJ names it.
TEST_F(DatabaseModeTest, NamesTheOperationProjUsed) {
    const std::unique_ptr<Proj4Crs> from = make(31467, 0, true);
    const std::unique_ptr<Proj4Crs> to = make(25832, 0, true);
    double x = 5551000.0, y = 3475000.0;
    std::string projName;
    ASSERT_TRUE(proj.transform("EPSG:31467", "EPSG:25832", x, y, nullptr, &projName));
    const Proj4Transformer::OperationUsed used =
        Proj4Transformer::describeOperation(from.get(), to.get(), 3475000.0, 5551000.0, nullptr);
    EXPECT_TRUE(used.viaProj);
    EXPECT_EQ(projName, used.name);
    EXPECT_EQ("Inverse of 3-degree Gauss-Kruger zone 3 + DHDN to ETRS89 (8) + UTM zone 32N",
              used.name);
    EXPECT_DOUBLE_EQ(0.9, used.accuracy);
}

// Far outside every candidate's area PROJ falls back to its ballpark or
// fails; the library gives what PROJ gives, or TransExecException where
// PROJ gives nothing.
TEST_F(DatabaseModeTest, FollowsProjOutsideEveryCandidatesArea) {
    static const PairCase cases[] = {
        {31467, 25832, 1000000.0, 3500000.0},
        {27700, 4258, -900000.0, 3000000.0},
        {4326, 28992, -40.0, 150.0},
        {2056, 3035, 9000000.0, 100000.0},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(epsg(c.source) + " -> " + epsg(c.target));
        const std::unique_ptr<Proj4Crs> from = inEpsgOrder(c.source);
        const std::unique_ptr<Proj4Crs> to = inEpsgOrder(c.target);
        double px = c.x, py = c.y;
        const bool projDone = proj.transform(epsg(c.source), epsg(c.target), px, py);
        double x = c.x, y = c.y;
        if (projDone) {
            from->transformTo(to.get(), x, y);
            EXPECT_TRUE(sameBits(px, x) && sameBits(py, y));
        } else {
            EXPECT_THROW(from->transformTo(to.get(), x, y), TransExecException);
        }
    }
}

// A directory of its own: a code PROJ's database lacks (900001, a plain
// definition), one PROJ's database holds as a vertical CRS (5783, here with
// a horizontal definition so that only PROJ's database refuses the pair) and
// the two ends the pairs go to.
class DatabaseModeOwnDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        directory.write("epsg", "<4326> +proj=longlat +datum=WGS84 +no_defs <>\n"
                                "<4978> +proj=geocent +datum=WGS84 +units=m +no_defs <>\n"
                                "<25832> +proj=utm +zone=32 +ellps=GRS80 +towgs84=0,0,0 "
                                "+units=m +no_defs <>\n"
                                "<900001> +proj=tmerc +lon_0=9 +k=0.9996 +x_0=500000 "
                                "+ellps=GRS80 +towgs84=0,0,0 +units=m +no_defs <>\n"
                                "<900002> +proj=longlat +a=1737400 +b=1737400 +no_defs <>\n"
                                "<5783> +proj=longlat +ellps=GRS80 +no_defs <>\n");
        projadapter::setSearchPath(directory.str());
        Proj4Transformer::setDatabaseTransformation(true);
    }
    void TearDown() override {
        Proj4Transformer::setDatabaseTransformation(false);
        Proj4Transformer::setParallelTransformation(false);
    }
    std::unique_ptr<Proj4Crs> make(unsigned int code) {
        auto crs = std::make_unique<Proj4Crs>(fixture.creator, fixture.transformer, code, 0, true);
        crs->setAxisOrderEastNorthOrLonLat(true);
        return crs;
    }

    TempDir directory;
    CreatorFixture fixture;
};

// A code PROJ's database lacks goes through the definitions, as in
// definitions mode, also when the other end is in the database.
TEST_F(DatabaseModeOwnDirectoryTest, UsesTheDefinitionsForACodeTheDatabaseLacks) {
    const std::unique_ptr<Proj4Crs> own = make(900001);
    const std::unique_ptr<Proj4Crs> wgs84 = make(4326);
    EXPECT_EQ(nullptr, own->getDatabaseDef(false));
    double x = 520000.0, y = 5500000.0;
    own->transformTo(wgs84.get(), x, y);
    Proj4Transformer::setDatabaseTransformation(false);
    double dx = 520000.0, dy = 5500000.0;
    own->transformTo(wgs84.get(), dx, dy);
    EXPECT_TRUE(sameBits(dx, x) && sameBits(dy, y));
}

// A pair PROJ cannot join fails with PROJ's reason, not a system error, and
// is remembered: single points and batches do not create it again.
TEST_F(DatabaseModeOwnDirectoryTest, RemembersAPairProjCannotJoin) {
    static const struct {
        unsigned int source, target;
        bool database;
        bool parallel;
        // Creations tried: in parallel mode a thread copies the shared
        // entry, which remembers the failure.
        std::size_t creations;
    } cases[] = {
        {5783, 4978, true, false, 1}, // refused by PROJ's database
        {5783, 4978, true, true, 0},
        // A sphere of the moon's: refused by PROJ on the definitions.
        {900002, 4978, false, false, 1},
        {900002, 4978, false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.source) + (c.database ? " database" : " definitions") +
                     (c.parallel ? " parallel" : " shared"));
        Proj4Transformer::setDatabaseTransformation(c.database);
        Proj4Transformer::setParallelTransformation(c.parallel);
        const std::unique_ptr<Proj4Crs> from = make(c.source);
        const std::unique_ptr<Proj4Crs> to = make(c.target);
        const std::size_t before = projadapter::operationCreations();
        std::string first;
        // Points with a height: the target is geocentric, which a 2D point
        // cannot reach at all.
        for (int round = 0; round < 3; ++round) {
            double x = 8.0, y = 50.0, z = 0.0;
            try {
                from->transformTo(to.get(), x, y, z);
                ADD_FAILURE() << "transformed";
            } catch (const TransExecException& e) {
                if (round == 0) {
                    first = e.what();
                }
                EXPECT_EQ(first, e.what());
            }
            std::vector<double> xs(300, 8.0), ys(300, 50.0), zs(300, 0.0);
            std::vector<int> results(300, 0);
            from->transformTo(to.get(), xs.size(), xs.data(), ys.data(), zs.data(), 1,
                              results.data());
            for (const int result : results) {
                EXPECT_NE(0, result);
            }
            EXPECT_THROW(
                from->transformTo(to.get(), xs.size(), xs.data(), ys.data(), zs.data(), 1, nullptr),
                TransExecException);
        }
        EXPECT_EQ(c.creations, projadapter::operationCreations() - before);
        EXPECT_NE(std::string::npos, first.find("No operation")) << first;
        EXPECT_EQ(std::string::npos, first.find("No such file")) << first;
    }
}

} // namespace
} // namespace test
} // namespace Terravex
