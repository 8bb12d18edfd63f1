// Database transformation on the full PROJ directory (FullProjDir.h):
//  1. the first transformation of a pair not made before (PROJ's database
//     CRSs looked up, PROJ's operation created), against
//     proj_create_crs_to_crs on the same codes and one proj_trans, in a
//     context of its own kept warm as the library's are: the national pairs
//     both ways and WGS 84 to codes spread over the file, median and p99;
//  2. per point, the library's single-point transformTo and a batch of the
//     same points against proj_trans on PROJ's own operation for the pair,
//     over the 25 cell centres of the pair's area, for each national pair;
//  3. the heap a made pair holds.
// A first creation happens once per pair, so its figures are over pairs,
// not repetitions; medians are the figures to go by on a shared machine.
//   bench_pairs [--codes=N] [--points=N]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <malloc.h>

#include <proj.h>

#include <terravex/config/CrsConfig.h>
#include <terravex/crs/CoordTransformer.h>
#include <terravex/crs/CrsCreator.h>
#include <terravex/crs/Proj4Crs.h>

#include "../tests/support/NationalPairs.h"
#include "BenchSupport.h"
#include "FullProjDir.h"
#include "crs/EpsgFile.h"
#include "crs/ProjAdapter.h"

using namespace Terravex;
using Clock = std::chrono::steady_clock;

namespace {

// Handed to PROJ as the logger of the reference context, so that messages about codes it refuses
// do not mix with the printed figures.
void silence(void*, int, const char*) {}

double seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string epsg(unsigned int code) {
    return "EPSG:" + std::to_string(code);
}

// Takes its own copy because it sorts, so the caller's vector keeps its order. The index is q
// times the size, rounded down and capped at the last one: of 10 values, q 0.5 gives index 5 (the
// upper of the middle two), 0.99 gives 9, and 1.0 gives 10, capped to 9, the maximum. There must
// be at least one value.
double quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    const std::size_t at = std::min(
        values.size() - 1, static_cast<std::size_t>(q * static_cast<double>(values.size())));
    return values[at];
}

// One direction of a transformation; the reverse is a Pair of its own. points stays empty when no
// point of the area could be expressed in the source, and both measuring loops then pass the pair
// over.
struct Pair {
    unsigned int source, target;
    std::string label;
    std::vector<PJ_COORD> points; // in the source's EPSG axis order
};

// Holds what both sides of the comparison need: the creator behind the library's CRSs and the one
// context in which PROJ's side runs. The constructor sets the search path and turns on database
// transformation before any CRS is made, so a Bench has to exist before the first call to crsOf.
class Bench {
public:
    explicit Bench(const std::string& directory)
        : creator(config), reference(proj_context_create()) {
        projadapter::setSearchPath(directory);
        proj_log_func(reference, nullptr, silence);
        // Otherwise the user's PROJ settings could let it fetch grids over the network inside a
        // timed call.
        proj_context_set_enable_network(reference, 0);
        Proj4Transformer::setDatabaseTransformation(true);
    }
    ~Bench() { proj_context_destroy(reference); }

    // A CRS of code in EPSG's axis order; null when the library refuses it.
    std::unique_ptr<Proj4Crs> crsOf(unsigned int code) {
        // A code that cannot be built is reported as null instead of ending the run; the caller
        // leaves out the pair.
        try {
            auto crs =
                std::make_unique<Proj4Crs>(creator, Proj4Transformer::instance(), code, 0, true);
            // The axis order comes from the database definition, so that one and the same point
            // can go unchanged to transformTo and to proj_trans, which expects the order the
            // authority defines.
            crs->setAxisOrderEastNorthOrLonLat(
                projadapter::takesEastFirst(crs->getDatabaseDef(false)));
            return crs;
        } catch (...) {
            return nullptr;
        }
    }

    // The caller owns the result and must destroy it before the Bench goes, as it lives in the
    // reference context. Null when PROJ finds no operation. The axes are not normalised, so
    // EPSG:4326 takes latitude first.
    PJ* operation(unsigned int a, unsigned int b) {
        return proj_create_crs_to_crs(reference, epsg(a).c_str(), epsg(b).c_str(), nullptr);
    }

    // Fills box with west, south, east, north in degrees. When it returns false, box must not be
    // used.
    bool area(unsigned int code, double box[4]) {
        PJ* crs = proj_create(reference, epsg(code).c_str());
        // The order of the tests matters: box is read only after PROJ has filled it, and PROJ
        // reports unknown bounds as -1000 while still succeeding.
        const bool found =
            crs != nullptr &&
            proj_get_area_of_use(reference, crs, &box[0], &box[1], &box[2], &box[3], nullptr) &&
            box[0] != -1000.0;
        proj_destroy(crs);
        // An area across the antimeridian has its east below its west. West 170 and east -170
        // become 170 to 190, a plain interval that can be cut into cells; pointsIn turns the
        // longitudes back.
        if (found && box[2] < box[0]) {
            box[2] += 360.0;
        }
        return found;
    }

    // The 25 cell centres of box (degrees) in source's EPSG axis order.
    std::vector<PJ_COORD> pointsIn(unsigned int source, const double box[4]) {
        std::vector<PJ_COORD> points;
        PJ* toSource = operation(4326, source);
        if (toSource == nullptr) {
            return points;
        }
        test::forEachCellCentre(box[0], box[1], box[2], box[3], 5, [&](double lon, double lat) {
            // Latitude goes first, as EPSG:4326 has it, and a longitude past 180 is wrapped: 184
            // becomes -176. HUGE_VAL as the time means that none is given.
            const PJ_COORD at = proj_trans(
                toSource, PJ_FWD, proj_coord(lat, lon > 180 ? lon - 360 : lon, 0, HUGE_VAL));
            // A failed point leaves its error on the operation; clearing it keeps it from carrying
            // over to the next point.
            proj_errno_reset(toSource);
            // PROJ returns HUGE_VAL for a point it cannot transform; such points are dropped, so a
            // pair may have fewer than 25.
            if (std::isfinite(at.xyzt.x) && std::isfinite(at.xyzt.y)) {
                points.push_back(at);
            }
        });
        proj_destroy(toSource);
        return points;
    }

    // Has to stay ahead of creator, which is constructed from it: members are initialised in the
    // order of declaration.
    CrsConfig config;
    Proj4CrsCreator creator;
    PJ_CONTEXT* reference;
};

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--codes=", 8) != 0 &&
            std::strncmp(argv[i], "--points=", 9) != 0) {
            std::fprintf(stderr, "usage: %s [--codes=N] [--points=N]\n", argv[0]);
            return 2;
        }
    }
    const std::size_t codeCount = benchsupport::option(argc, argv, "--codes", 300);
    // At least 25, so that a round reaches each cell centre of a pair at least once.
    const std::size_t pointCount =
        std::max<std::size_t>(25, benchsupport::option(argc, argv, "--points", 200000));
    const std::string directory = benchsupport::fullProjDir();
    if (directory.empty()) {
        return 1;
    }
    Bench bench(directory);

    std::vector<Pair> pairs;
    for (const test::NationalPair& named : test::nationalPairs) {
        for (const bool forward : {true, false}) {
            Pair pair{forward ? named.source : named.target,
                      forward ? named.target : named.source,
                      std::string(named.label) + (forward ? "" : " (reverse)"),
                      {}};
            double box[4] = {named.west, named.south, named.east, named.north};
            // A box of four zeros stands for no area given. The overlap of the two CRSs' areas is
            // used then: longitudes 5 to 15 and 10 to 20 leave 10 to 15. If either area is
            // unknown, this direction is left out.
            if (box[0] == 0 && box[1] == 0 && box[2] == 0 && box[3] == 0) {
                double a[4], b[4];
                if (!bench.area(pair.source, a) || !bench.area(pair.target, b)) {
                    continue;
                }
                box[0] = std::max(a[0], b[0]);
                box[1] = std::max(a[1], b[1]);
                box[2] = std::min(a[2], b[2]);
                box[3] = std::min(a[3], b[3]);
            }
            pair.points = bench.pointsIn(pair.source, box);
            pairs.push_back(pair);
        }
    }
    // The national pairs are the first named entries of pairs; the per-point part relies on this,
    // so nothing may be inserted before them.
    const std::size_t named = pairs.size();
    const std::vector<unsigned int> codes = projadapter::readEpsgFile(directory + "/epsg").codes();
    for (std::size_t i = 0; i < codeCount && !codes.empty(); ++i) {
        // Even steps through the list: with 1000 codes and 300 wanted, i = 1 takes index 3 and i =
        // 299 index 996. A count of 0 never gets here, since the loop does not run.
        const unsigned int code = codes[(i * codes.size()) / codeCount];
        double box[4];
        // WGS 84 to itself, or to its three-dimensional form 4979, is not a pair of interest.
        // These and codes without a known area are skipped, not replaced, so fewer than codeCount
        // pairs may be added.
        if (code == 4326 || code == 4979 || !bench.area(code, box)) {
            continue;
        }
        Pair pair{4326, code, epsg(code), {}};
        const double centre[4] = {box[0], box[1], box[2], box[3]};
        pair.points = bench.pointsIn(4326, centre);
        pairs.push_back(pair);
    }

    // 1 and 3: first transformation of each pair, library and PROJ
    // alternating which goes first; the heap the library's pairs hold.
    std::vector<double> library, proj, ratios;
    std::vector<double> heaps;
    std::size_t made = 0;
    // Owns the CRSs of the measured pairs until main returns, so none is destroyed between two
    // measurements.
    std::vector<std::unique_ptr<Proj4Crs>> keep;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const Pair& pair = pairs[i];
        if (pair.points.empty()) {
            continue;
        }
        // The CRS objects (definitions and database entries) are made
        // first: what is timed and weighed is the pair.
        std::unique_ptr<Proj4Crs> source = bench.crsOf(pair.source);
        std::unique_ptr<Proj4Crs> target = bench.crsOf(pair.target);
        if (!source || !target || source->getDatabaseDef(false) == nullptr ||
            target->getDatabaseDef(false) == nullptr) {
            continue;
        }
        const PJ_COORD point = pair.points.front();
        // The heap is read before the clock starts and again after the time is taken, so neither
        // reading is timed. An exception is swallowed, and the attempt still counts with its time
        // and heap.
        const auto runLibrary = [&] {
            double x = point.xyzt.x, y = point.xyzt.y;
            const double heap = benchsupport::heapInUse();
            const Clock::time_point start = Clock::now();
            try {
                source->transformTo(target.get(), x, y);
            } catch (...) {
            }
            const double time = seconds(start);
            heaps.push_back(benchsupport::heapInUse() - heap);
            return time;
        };
        const auto runProj = [&] {
            const Clock::time_point start = Clock::now();
            PJ* operation = bench.operation(pair.source, pair.target);
            if (operation != nullptr) {
                proj_trans(operation, PJ_FWD, point);
            }
            // Taken before proj_destroy, so freeing the operation is not part of PROJ's figure.
            const double time = seconds(start);
            proj_destroy(operation);
            return time;
        };
        double l = 0, p = 0;
        // Whoever goes first may warm caches for the other, in the system or the process; changing
        // places by index spreads that advantage.
        if (i % 2 == 0) {
            l = runLibrary();
            p = runProj();
        } else {
            p = runProj();
            l = runLibrary();
        }
        library.push_back(l);
        proj.push_back(p);
        // Kept per pair, as the median of ratios is not the ratio of medians: 1, 4, 9 against 2,
        // 1, 9 gives ratios 0.5, 4, 1 with median 1, while the medians are 4 and 2.
        ratios.push_back(l / p);
        ++made;
        keep.push_back(std::move(source));
        keep.push_back(std::move(target));
    }
    std::printf("first transformation of a pair (%zu pairs: %zu national both ways, WGS 84 -> N "
                "for codes spread over the file)\n",
                made, named);
    std::printf("  library    median %.2f ms  p99 %.2f ms  max %.2f ms\n",
                1e3 * quantile(library, 0.5), 1e3 * quantile(library, 0.99),
                1e3 * quantile(library, 1.0));
    std::printf("  PROJ       median %.2f ms  p99 %.2f ms  max %.2f ms\n",
                1e3 * quantile(proj, 0.5), 1e3 * quantile(proj, 0.99), 1e3 * quantile(proj, 1.0));
    std::printf("  library / PROJ per pair: median %.2f  p99 %.2f\n", quantile(ratios, 0.5),
                quantile(ratios, 0.99));
    std::printf("heap a made pair holds (operation, cache entry, PROJ's context caches): "
                "median %.1f KiB  p99 %.1f KiB  max %.1f KiB\n",
                quantile(heaps, 0.5) / 1024.0, quantile(heaps, 0.99) / 1024.0,
                quantile(heaps, 1.0) / 1024.0);

    // 2: per point on the national pairs, best of 5 rounds each.
    std::printf("per point, national pairs (%zu points a round, best of 5 rounds)\n", pointCount);
    std::printf("  %-62s %9s %9s %9s %7s %7s\n", "pair", "PROJ ns", "single", "batch", "single/",
                "batch/");
    std::vector<double> singleRatios, batchRatios;
    for (std::size_t i = 0; i < named; ++i) {
        const Pair& pair = pairs[i];
        if (pair.points.empty()) {
            continue;
        }
        std::unique_ptr<Proj4Crs> source = bench.crsOf(pair.source);
        std::unique_ptr<Proj4Crs> target = bench.crsOf(pair.target);
        PJ* operation = bench.operation(pair.source, pair.target);
        if (!source || !target || operation == nullptr) {
            proj_destroy(operation);
            continue;
        }
        const std::size_t n = pair.points.size();
        std::vector<double> xs(pointCount), ys(pointCount);
        // Starting at infinity lets the first round set each best. Taking the minimum also
        // discards set-up cost that falls into the first round only.
        double bestProj = HUGE_VAL, bestSingle = HUGE_VAL, bestBatch = HUGE_VAL;
        // Gathers results of all three loops and is read in the printf below, so the compiler
        // cannot drop the work as unused.
        double sink = 0;
        for (int round = 0; round < 5; ++round) {
            Clock::time_point start = Clock::now();
            for (std::size_t k = 0; k < pointCount; ++k) {
                const PJ_COORD out = proj_trans(operation, PJ_FWD, pair.points[k % n]);
                sink += out.xyzt.x;
            }
            bestProj = std::min(bestProj, seconds(start));
            start = Clock::now();
            for (std::size_t k = 0; k < pointCount; ++k) {
                // Fresh copies for each call, because transformTo writes its result over them. The
                // try is inside the loop so that one failing point does not cut the round short.
                double x = pair.points[k % n].xyzt.x, y = pair.points[k % n].xyzt.y;
                try {
                    source->transformTo(target.get(), x, y);
                } catch (...) {
                }
                sink += x;
            }
            bestSingle = std::min(bestSingle, seconds(start));
            // The batch overwrites its input, so the arrays are refilled each round, outside the
            // timing; otherwise the second round would transform already transformed coordinates.
            for (std::size_t k = 0; k < pointCount; ++k) {
                xs[k] = pair.points[k % n].xyzt.x;
                ys[k] = pair.points[k % n].xyzt.y;
            }
            // Allocated before the clock starts, to keep it out of the batch time.
            std::vector<int> results(pointCount);
            start = Clock::now();
            source->transformTo(target.get(), pointCount, xs.data(), ys.data(), 1, results.data());
            bestBatch = std::min(bestBatch, seconds(start));
            sink += xs[0];
        }
        proj_destroy(operation);
        // Turns the seconds of a round into nanoseconds per point: 0.02 s for 200000 points is
        // 0.02 * 5000 = 100 ns.
        const double perPoint = 1e9 / static_cast<double>(pointCount);
        singleRatios.push_back(bestSingle / bestProj);
        batchRatios.push_back(bestBatch / bestProj);
        std::printf("  %-62s %9.0f %9.0f %9.0f %7.2f %7.2f%s\n", pair.label.c_str(),
                    bestProj * perPoint, bestSingle * perPoint, bestBatch * perPoint,
                    bestSingle / bestProj, bestBatch / bestProj, sink == 0.12345 ? " " : "");
    }
    std::printf("  library / proj_trans per point: single median %.2f (worst %.2f), batch median "
                "%.2f (worst %.2f); goal <= 1.0\n",
                quantile(singleRatios, 0.5), quantile(singleRatios, 1.0),
                quantile(batchRatios, 0.5), quantile(batchRatios, 1.0));
    return 0;
}
