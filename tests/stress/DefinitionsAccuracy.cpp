// Transformations between two CRSs of a generated PROJ directory against
// cs2cs (PROJ on the two EPSG codes, choosing per point among its
// operations: proj_create_crs_to_crs with the default context, PROJ's own
// database, installed grids, network off, no epoch), at the centres of the
// cells of a 5 x 5 grid over where both CRSs are used, in EPSG's axis order
// (the library's CRSs take theirs from the directory's axis-order file).
// Only points where cs2cs uses a transformation rather than a ballpark tell
// anything: there a definition carrying its datum's shift to WGS 84 must
// keep it when paired with another definition.
//   - The named national pairs, both ways: of their points where cs2cs uses
//     a transformation, at least 70% within 1 cm of it, none 100 m or more
//     off. The per-pair table goes to stdout ("DefinitionsAccuracy:" lines).
//   - A fixed random sample of pairs whose areas of use overlap: the share
//     of points 100 m or more off is reported; at a point where both
//     definitions carry the shift PROJ itself uses from WGS 84 there (each
//     lands within 1 m of PROJ's own choice from WGS 84, which is no
//     ballpark) and cs2cs uses a transformation, the library is less than
//     100 m from cs2cs: farther is a shift lost between the two.
// TERRAVEX_EVERY_CODE_DIR names the directory (CTest generates it first);
// TERRAVEX_RANDOM_PAIRS sets the sample's size (500; the sanitizer builds
// take fewer, the same first ones).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <proj.h>

#include <terravex/config/CrsConfig.h>
#include <terravex/crs/Crs.h>
#include <terravex/crs/CrsCreator.h>

#include "ProjChoice.h"
#include "ServingSupport.h"
#include "support/NationalPairs.h"

using namespace Terravex;

namespace {

void silence(void*, int, const char*) {}

std::string generatedDirectory() {
    const char* directory = std::getenv("TERRAVEX_EVERY_CODE_DIR");
    return directory != nullptr ? directory : "";
}

// Degrees of WGS 84; east may run past 180 for a box across the
// antimeridian, as an area of use with west > east is read.
struct Box {
    double west = 0.0, south = 0.0, east = 0.0, north = 0.0;
    bool empty() const { return !(east > west) || !(north > south); }
};

Box unwrapped(Box box) {
    if (box.west > box.east) {
        box.east += 360.0;
    }
    return box;
}

// Where both boxes lie, also where one or both cross the antimeridian.
Box intersection(const Box& one, const Box& other) {
    const Box a = unwrapped(one);
    Box best{0, 0, 0, 0};
    for (double turn : {-360.0, 0.0, 360.0}) {
        const Box b = unwrapped(other);
        const Box common{std::max(a.west, b.west + turn), std::max(a.south, b.south),
                         std::min(a.east, b.east + turn), std::min(a.north, b.north)};
        if (!common.empty() &&
            (best.empty() || common.east - common.west > best.east - best.west)) {
            best = common;
        }
    }
    return best;
}

// One EPSG CRS as PROJ's database knows it.
struct Known {
    bool usable = false; // geographic 2D or projected, with an area of use
    Box area;
    tool::CrsShape shape;
    double toDegrees = 1.0;         // geographic: PROJ's unit to degrees
    tool::Object fromWgs84;         // cs2cs from EPSG:4326
    tool::Object fromWgs84OverArea; // the generator's yardstick: over the area of use
};

// PROJ on EPSG codes, as cs2cs asks it.
class Cs2cs {
public:
    Cs2cs() : context(proj_context_create()) {
        proj_log_func(context.get(), nullptr, silence);
        proj_context_set_enable_network(context.get(), 0);
        wgs84.reset(
            proj_create_from_database(context.get(), "EPSG", "4326", PJ_CATEGORY_CRS, 0, nullptr));
    }

    const Known& known(unsigned int code) {
        const auto found = cache.find(code);
        if (found != cache.end()) {
            return found->second;
        }
        Known& entry = cache[code];
        const tool::Object crs(proj_create_from_database(
            context.get(), "EPSG", std::to_string(code).c_str(), PJ_CATEGORY_CRS, 0, nullptr));
        if (!crs) {
            return entry;
        }
        const PJ_TYPE type = proj_get_type(crs.get());
        Box& area = entry.area;
        entry.usable = (type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_PROJECTED_CRS) &&
                       proj_get_area_of_use(context.get(), crs.get(), &area.west, &area.south,
                                            &area.east, &area.north, nullptr) &&
                       area.west > -1000.0 && !unwrapped(area).empty() &&
                       tool::crsShapeOf(context.get(), crs.get(), entry.shape, entry.toDegrees);
        if (entry.usable) {
            entry.fromWgs84 = pair(4326, code);
            PJ_AREA* box = proj_area_create();
            proj_area_set_bbox(box, area.west, area.south, area.east, area.north);
            entry.fromWgs84OverArea.reset(proj_create_crs_to_crs_from_pj(context.get(), wgs84.get(),
                                                                         crs.get(), box, nullptr));
            proj_area_destroy(box);
            entry.usable = entry.fromWgs84 && entry.fromWgs84OverArea;
        }
        return entry;
    }

    tool::Object pair(unsigned int source, unsigned int target) {
        return tool::Object(
            proj_create_crs_to_crs(context.get(), ("EPSG:" + std::to_string(source)).c_str(),
                                   ("EPSG:" + std::to_string(target)).c_str(), nullptr));
    }

    // op on a point in its source CRS's EPSG axis order; false where PROJ
    // fails. real: the operation PROJ used is no ballpark.
    bool run(PJ* op, const double in[2], double out[2], bool& real) {
        const PJ_COORD result = proj_trans(op, PJ_FWD, proj_coord(in[0], in[1], 0.0, HUGE_VAL));
        proj_errno_reset(op);
        if (!std::isfinite(result.v[0]) || !std::isfinite(result.v[1]) || result.v[0] == HUGE_VAL) {
            return false;
        }
        const tool::Object used(proj_trans_get_last_used_operation(op));
        real = used && !proj_coordoperation_has_ballpark_transformation(context.get(), used.get());
        out[0] = result.v[0];
        out[1] = result.v[1];
        return true;
    }

private:
    struct ContextDeleter {
        void operator()(PJ_CONTEXT* c) const { proj_context_destroy(c); }
    };
    std::unique_ptr<PJ_CONTEXT, ContextDeleter> context;
    tool::Object wgs84;
    std::map<unsigned int, Known> cache;
};

// Degrees for a geographic CRS's coordinates from PROJ (which gives grads
// where the CRS counts in them), the CRS's unit otherwise.
void toLibraryUnits(const Known& crs, double point[2]) {
    if (crs.shape.kind == tool::CrsShape::Kind::geographic) {
        point[0] *= crs.toDegrees;
        point[1] *= crs.toDegrees;
    }
}

// The points of one pair in one direction.
struct PairFigures {
    std::vector<double> real;      // distances (m) where cs2cs uses a transformation
    std::size_t ballpark = 0;      // points where cs2cs only ballparks
    std::size_t carried = 0;       // random pairs: real points both definitions carry
    std::vector<std::string> lost; // random pairs: carried points 100 m or more off

    std::size_t within(double metres) const {
        return static_cast<std::size_t>(
            std::count_if(real.begin(), real.end(), [&](double d) { return d < metres; }));
    }
    double worst() const {
        return real.empty() ? 0.0 : *std::max_element(real.begin(), real.end());
    }
    double median() const {
        if (real.empty()) {
            return 0.0;
        }
        std::vector<double> sorted = real;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        return sorted[sorted.size() / 2];
    }
};

class PairCheck {
public:
    explicit PairCheck(const std::string& directory)
        : config(test::makeEmptyConfiguration(directory)), creator(config->getCreator()),
          wgs84(creator.createFromName("EPSG:4326", true, false)) {}

    Cs2cs cs2cs;

    // source -> target at the 25 grid points of box (degrees of WGS 84).
    // With carriedToo, also whether both definitions carry PROJ's own shift
    // from WGS 84 at each point.
    PairFigures run(unsigned int source, unsigned int target, const Box& box, bool carriedToo) {
        PairFigures figures;
        const Known& from = cs2cs.known(source);
        const Known& to = cs2cs.known(target);
        const tool::Object op = cs2cs.pair(source, target);
        if (!from.usable || !to.usable || !op) {
            ADD_FAILURE() << source << " -> " << target << ": PROJ has no operation";
            return figures;
        }
        const Crs sourceCrs = creator.createFromName("EPSG:" + std::to_string(source), true, false);
        const Crs targetCrs = creator.createFromName("EPSG:" + std::to_string(target), true, false);
        test::forEachCellCentre(
            box.west, box.south, box.east, box.north, 5, [&](double lon, double lat) {
                // The place in the source CRS, as PROJ puts it there.
                const double geographic[2] = {lat, lon};
                double start[2];
                bool real = false;
                if (!cs2cs.run(from.fromWgs84.get(), geographic, start, real)) {
                    return;
                }
                double expected[2];
                if (!cs2cs.run(op.get(), start, expected, real)) {
                    return;
                }
                if (!real) {
                    ++figures.ballpark;
                    return;
                }
                toLibraryUnits(to, expected);
                double got[2] = {start[0], start[1]};
                toLibraryUnits(from, got);
                double metres = HUGE_VAL;
                try {
                    sourceCrs->transformTo(targetCrs.get(), got[0], got[1]);
                    const double a[3] = {got[0], got[1], 0.0},
                                 b[3] = {expected[0], expected[1], 0.0};
                    metres = tool::distanceInMetres(to.shape, a, b);
                } catch (const std::exception&) {
                }
                figures.real.push_back(std::isnan(metres) ? HUGE_VAL : metres);
                if (carriedToo && carries(sourceCrs, from, lat, lon) &&
                    carries(targetCrs, to, lat, lon)) {
                    ++figures.carried;
                    if (!(metres < 100.0)) {
                        figures.lost.push_back(std::to_string(source) + " -> " +
                                               std::to_string(target) + " at " +
                                               std::to_string(lat) + ", " + std::to_string(lon) +
                                               ": " + std::to_string(metres) + " m");
                    }
                }
            });
        return figures;
    }

private:
    // Whether crs's definition carries, at (lat, lon), the shift PROJ itself
    // uses from WGS 84 there: PROJ's choice over the area of use is no
    // ballpark, and the library lands within 1 m of it.
    bool carries(const Crs& crs, const Known& known, double lat, double lon) {
        const double in[2] = {lat, lon};
        double expected[2];
        bool real = false;
        if (!cs2cs.run(known.fromWgs84OverArea.get(), in, expected, real) || !real) {
            return false;
        }
        toLibraryUnits(known, expected);
        double got[2] = {lat, lon};
        try {
            wgs84->transformTo(crs.get(), got[0], got[1]);
        } catch (const std::exception&) {
            return false;
        }
        const double a[3] = {got[0], got[1], 0.0}, b[3] = {expected[0], expected[1], 0.0};
        return tool::distanceInMetres(known.shape, a, b) < 1.0;
    }

    std::unique_ptr<CrsConfig> config;
    const CrsCreator& creator;
    Crs wgs84;
};

std::string metres(double value) {
    char text[32];
    std::snprintf(text, sizeof text, value < 1.0 ? "%.3f" : "%.1f", value);
    return text;
}

TEST(DefinitionsAccuracy, NationalPairsKeepTheirDatumShiftsBothWays) {
    const std::string directory = generatedDirectory();
    if (directory.empty()) {
        GTEST_SKIP() << "TERRAVEX_EVERY_CODE_DIR names no generated PROJ directory";
    }
    PairCheck check(directory);
    std::size_t real = 0, withinCentimetre = 0;
    std::printf("DefinitionsAccuracy: named pairs, Terravex - cs2cs where cs2cs uses a "
                "transformation (25 points each way):\n");
    std::printf("DefinitionsAccuracy: | pair | points | within 1 cm | worst (median), m | cs2cs "
                "ballparks at |\n");
    for (const test::NationalPair& pair : test::nationalPairs) {
        Box box{pair.west, pair.south, pair.east, pair.north};
        if (box.west == 0 && box.south == 0 && box.east == 0 && box.north == 0) {
            box = intersection(check.cs2cs.known(pair.source).area,
                               check.cs2cs.known(pair.target).area);
        }
        for (int way = 0; way < 2; ++way) {
            const unsigned int source = way == 0 ? pair.source : pair.target;
            const unsigned int target = way == 0 ? pair.target : pair.source;
            SCOPED_TRACE(std::string(pair.label) + (way == 0 ? "" : ", reversed"));
            const PairFigures figures = check.run(source, target, box, false);
            real += figures.real.size();
            withinCentimetre += figures.within(0.01);
            std::printf("DefinitionsAccuracy: | %u -> %u (%s%s) | %zu | %zu | %s (%s) | %zu |\n",
                        source, target, pair.label, way == 0 ? "" : ", reversed",
                        figures.real.size(), figures.within(0.01), metres(figures.worst()).c_str(),
                        metres(figures.median()).c_str(), figures.ballpark);
            EXPECT_EQ(figures.within(100.0), figures.real.size())
                << figures.real.size() - figures.within(100.0)
                << " points 100 m or more from cs2cs; worst " << figures.worst() << " m";
        }
    }
    std::printf("DefinitionsAccuracy: named pairs: %zu of %zu points within 1 cm (%.1f%%)\n",
                withinCentimetre, real, real ? 100.0 * withinCentimetre / real : 0.0);
    ASSERT_GT(real, 0u);
    EXPECT_GE(withinCentimetre, 0.7 * real);
}

TEST(DefinitionsAccuracy, RandomOverlappingPairsLoseNoCarriedShift) {
    const std::string directory = generatedDirectory();
    if (directory.empty()) {
        GTEST_SKIP() << "TERRAVEX_EVERY_CODE_DIR names no generated PROJ directory";
    }
    // The codes with an axis order in the directory's file: their EPSG order
    // is the library's.
    std::vector<unsigned int> codes;
    {
        std::ifstream in(directory + "/epsg-axisorder.csv");
        std::string line;
        while (std::getline(in, line)) {
            codes.push_back(static_cast<unsigned int>(std::stoul(line)));
        }
    }
    ASSERT_GT(codes.size(), 1000u);
    PairCheck check(directory);
    std::mt19937 random(20270101u);
    std::size_t pairs = 0, tries = 0, real = 0, ballpark = 0, within = 0, farOff = 0, carried = 0;
    std::vector<std::string> lost;
    const char* sizeText = std::getenv("TERRAVEX_RANDOM_PAIRS");
    const std::size_t size = sizeText != nullptr && std::atoi(sizeText) > 0
                                 ? static_cast<std::size_t>(std::atoi(sizeText))
                                 : 500u;
    while (pairs < size && tries < 200000) {
        ++tries;
        const unsigned int source = codes[random() % codes.size()];
        const unsigned int target = codes[random() % codes.size()];
        if (source == target) {
            continue;
        }
        const Known& from = check.cs2cs.known(source);
        const Known& to = check.cs2cs.known(target);
        if (!from.usable || !to.usable) {
            continue;
        }
        const Box box = intersection(from.area, to.area);
        if (box.empty()) {
            continue;
        }
        ++pairs;
        SCOPED_TRACE(std::to_string(source) + " -> " + std::to_string(target));
        const PairFigures figures = check.run(source, target, box, true);
        real += figures.real.size();
        ballpark += figures.ballpark;
        within += figures.within(0.01);
        farOff += figures.real.size() - figures.within(100.0);
        carried += figures.carried;
        lost.insert(lost.end(), figures.lost.begin(), figures.lost.end());
    }
    std::printf(
        "DefinitionsAccuracy: %zu random pairs of codes with overlapping areas of use (seed "
        "20270101), %zu points where cs2cs uses a transformation (%zu where it ballparks): "
        "%zu within 1 cm (%.1f%%), %zu 100 m or more off (%.2f%%); %zu points where both "
        "definitions carry PROJ's shift from WGS 84, %zu of them 100 m or more off\n",
        pairs, real, ballpark, within, real ? 100.0 * within / real : 0.0, farOff,
        real ? 100.0 * farOff / real : 0.0, carried, lost.size());
    for (const std::string& point : lost) {
        std::printf("  lost shift: %s\n", point.c_str());
    }
    ASSERT_EQ(pairs, size);
    EXPECT_GT(carried, 0u);
    EXPECT_TRUE(lost.empty()) << lost.size() << " carried points 100 m or more from cs2cs";
}

} // namespace
