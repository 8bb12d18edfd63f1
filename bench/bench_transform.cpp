// Point transformation on one thread, on the full generated PROJ directory
// (FullProjDir.h), whose definitions are the ones a server runs (31467 with
// the BETA2007 grid): transformTo through PROJ against raw proj_trans on the
// operation PROJ makes for the same definitions (the one the library
// prepares its own from), for a projection (25832), a grid shift (31467)
// and a pair PROJ joins without a step (4258); the shortcut path, copying a
// borrowing handle, and batches of 10,000 points against raw
// proj_trans_generic. Checks that the library's results are PROJ's to the
// bit, and prints the ratios after the runs beside their goals. Threads:
// bench_threads.
#include <benchmark/benchmark.h>

#include <proj.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include <terravex/config/CrsConfig.h>
#include <terravex/crs/CoordTransformer.h>
#include <terravex/crs/Crs.h>
#include <terravex/crs/CrsCreator.h>
#include <terravex/crs/Proj4Crs.h>

#include "BenchSupport.h"
#include "FullProjDir.h"
#include "StrippedCopy.h"
#include "crs/ProjAdapter.h"

namespace {

using namespace Terravex;
using benchsupport::minimum;

// A point off the central meridian of both projections (9 degrees east),
// where the projection formulas take no shortcut.
constexpr double lon = 9.7;
constexpr double lat = 50.3;

// The full PROJ directory, found (or written) before the benchmarks run.
std::string projDirectory;

// The CRSs, created once PROJ reads the full directory.
struct Setup {
    Setup() {
        projadapter::setSearchPath(projDirectory);
        wgs.reset(creator.createFromCode(4326, 0, false));
        wgsLatFirst.reset(creator.createFromCode(4326, 0, false));
        wgsLatFirst->setAxisOrderEastNorthOrLonLat(false);
        utm.reset(creator.createFromCode(25832, 0, false));
        gk.reset(creator.createFromCode(31467, 0, false));
        etrs.reset(creator.createFromCode(4258, 0, false));
    }

    // The operation transformTo uses for the pair (made on first use).
    PJ* operation(const AbstractCrs& source, const AbstractCrs& target) {
        return static_cast<PJ*>(benchsupport::operationFor(source, target));
    }

    CrsConfig config;
    Proj4CrsCreator creator{config};
    std::unique_ptr<AbstractCrs> wgs, wgsLatFirst, utm, gk, etrs;
};

Setup& setup() {
    static Setup instance;
    return instance;
}

const AbstractCrs& targetFor(int code) {
    return code == 25832 ? *setup().utm : code == 4258 ? *setup().etrs : *setup().gk;
}

void rawProjTrans(benchmark::State& state) {
    PJ* operation = setup().operation(*setup().wgs, targetFor(static_cast<int>(state.range(0))));
    const PJ_COORD in = proj_coord(lon, lat, 0.0, HUGE_VAL);
    for (auto _ : state) {
        PJ_COORD out = proj_trans(operation, PJ_FWD, in);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(rawProjTrans)->ComputeStatistics("min", minimum)->Arg(25832)->Arg(31467)->Arg(4258);

// Transforms (lon, lat) from 4326 to target on every iteration.
void transformOnePoint(benchmark::State& state, const AbstractCrs& target) {
    const AbstractCrs& source = *setup().wgs;
    for (auto _ : state) {
        double x = lon, y = lat;
        source.transformTo(&target, x, y);
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
    }
}

void transformTo(benchmark::State& state) {
    transformOnePoint(state, targetFor(static_cast<int>(state.range(0))));
}

// Whether transformTo, single and batch, gives the bits proj_trans gives on
// the caller's degrees for count points around (lon, lat), 4326 -> target.
bool sameBitsAsProj(const AbstractCrs& target, std::size_t count) {
    const AbstractCrs& source = *setup().wgs;
    PJ* operation = setup().operation(source, target);
    const benchsupport::Grid input(count, lon, lat);
    benchsupport::Grid batch = input;
    source.transformTo(&target, count, batch.x.data(), batch.y.data());
    for (std::size_t i = 0; i < count; ++i) {
        double x = input.x[i], y = input.y[i];
        source.transformTo(&target, x, y);
        const PJ_COORD raw =
            proj_trans(operation, PJ_FWD, proj_coord(input.x[i], input.y[i], 0.0, HUGE_VAL));
        if (std::memcmp(&x, &raw.xyzt.x, sizeof x) != 0 ||
            std::memcmp(&y, &raw.xyzt.y, sizeof y) != 0 ||
            std::memcmp(&batch.x[i], &raw.xyzt.x, sizeof x) != 0 ||
            std::memcmp(&batch.y[i], &raw.xyzt.y, sizeof y) != 0) {
            return false;
        }
    }
    return true;
}
BENCHMARK(transformTo)->ComputeStatistics("min", minimum)->Arg(25832)->Arg(31467)->Arg(4258);

void shortcut(benchmark::State& state) {
    const AbstractCrs& source = *setup().wgsLatFirst;
    const AbstractCrs& target = *setup().wgs;
    for (auto _ : state) {
        double x = 50.0, y = 9.0;
        source.transformTo(&target, x, y);
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
    }
}
BENCHMARK(shortcut)->ComputeStatistics("min", minimum);

void borrowedCopy(benchmark::State& state) {
    const Crs borrowing(static_cast<const AbstractCrs*>(setup().utm.get()));
    for (auto _ : state) {
        Crs copy(borrowing);
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(borrowedCopy)->ComputeStatistics("min", minimum);

constexpr std::size_t batchSize = 10000;

void rawProjTransGeneric(benchmark::State& state) {
    PJ* operation = setup().operation(*setup().wgs, targetFor(static_cast<int>(state.range(0))));
    benchsupport::timeBatches(
        state, benchsupport::Grid(batchSize, lon, lat), [&](double* x, double* y) {
            proj_trans_generic(operation, PJ_FWD, x, sizeof(double), batchSize, y, sizeof(double),
                               batchSize, nullptr, 0, 0, nullptr, 0, 0);
        });
}
BENCHMARK(rawProjTransGeneric)
    ->ComputeStatistics("min", minimum)
    ->Arg(25832)
    ->Arg(31467)
    ->Arg(4258);

// Transforms a batch of count points 4326 -> target on every iteration.
void transformBatches(benchmark::State& state, const AbstractCrs& target, std::size_t count) {
    const AbstractCrs& source = *setup().wgs;
    benchsupport::timeBatches(
        state, benchsupport::Grid(count, lon, lat),
        [&](double* x, double* y) { source.transformTo(&target, count, x, y); });
}

void batch(benchmark::State& state) {
    transformBatches(state, targetFor(static_cast<int>(state.range(0))), batchSize);
}
BENCHMARK(batch)->ComputeStatistics("min", minimum)->Arg(25832)->Arg(31467)->Arg(4258);

// The goal of transformTo over raw PROJ, single point and batch, for a
// target: a projection is to cost less than PROJ's own pipeline, a grid
// shift or a pair without a step never more.
double singleGoal(const std::string& code) {
    return code == "25832" ? 0.90 : 1.00;
}
double batchGoal(const std::string& code) {
    return code == "25832" ? 0.85 : 1.00;
}

// The fastest per-point times of transformTo (4326 to target, under the PROJ
// lock as in the transformTo benchmark) and of raw proj_trans on the same
// operation, in ns, over batches run in alternation: the two are measured a
// few milliseconds apart, so that a change of the shared machine's load
// falls on both instead of on one benchmark's repetitions. Beside them, what
// bounds transformTo from below: the prepared operation alone and under a
// plain mutex, transformTo in parallel mode, which takes no lock, and the
// stripped copy (StrippedCopy.h) alone and under a plain mutex.
struct PairedTimes {
    double transformTo;
    double raw;
    double prepared;       // the library's prepared operation alone, on its own units
    double preparedLocked; // the same, each point under a plain std::mutex
    double parallel;       // transformTo in parallel mode (no PROJ lock)
    double stripped;       // StrippedCopy, without a lock
    double strippedLocked; // StrippedCopy, each step under a plain std::mutex
    bool strippedSameBits; // whether StrippedCopy gives transformTo's bits
};

PairedTimes pairedTimes(const AbstractCrs& target) {
    using Clock = std::chrono::steady_clock;
    constexpr int batches = 50;
    constexpr int points = 10000;
    const AbstractCrs& source = *setup().wgs;
    PJ* operation = setup().operation(source, target);
    const PJ_COORD in = proj_coord(lon, lat, 0.0, HUGE_VAL);
    double x = lon, y = lat;
    source.transformTo(&target, x, y);
    const process::PreparedOperation& prepared = benchsupport::preparedOperationFor(source, target);
    const PJ_COORD preparedIn =
        proj_coord(lon * prepared.in[0], lat * prepared.in[0], 0.0, HUGE_VAL);
    PairedTimes best{HUGE_VAL, HUGE_VAL, HUGE_VAL, HUGE_VAL, HUGE_VAL, HUGE_VAL, HUGE_VAL, false};
    benchsupport::StrippedCopy stripped(source, target, prepared);
    double sx = lon, sy = lat;
    best.strippedSameBits = stripped.transform<false>(sx, sy) == 0 &&
                            std::memcmp(&sx, &x, sizeof x) == 0 &&
                            std::memcmp(&sy, &y, sizeof y) == 0;
    std::mutex plainMutex;
    // The thread's own operation for parallel mode, made before the timing.
    Proj4Transformer::setParallelTransformation(true);
    x = lon, y = lat;
    source.transformTo(&target, x, y);
    Proj4Transformer::setParallelTransformation(false);
    // The per-point time of transform (a callable taking x and y) over the
    // batch's points.
    const auto timeOf = [](auto&& transform) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < points; ++i) {
            double px = lon, py = lat;
            transform(px, py);
            benchmark::DoNotOptimize(px);
            benchmark::DoNotOptimize(py);
        }
        return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / points;
    };
    const auto viaLibrary = [&](double& px, double& py) { source.transformTo(&target, px, py); };
    for (int batch = 0; batch < batches; ++batch) {
        best.transformTo = std::min(best.transformTo, timeOf(viaLibrary));
        best.raw = std::min(best.raw, timeOf([&](double&, double&) {
                                PJ_COORD out = proj_trans(operation, PJ_FWD, in);
                                benchmark::DoNotOptimize(out);
                            }));
        best.prepared = std::min(best.prepared, timeOf([&](double&, double&) {
                                     PJ_COORD out =
                                         proj_trans(prepared.operation, PJ_FWD, preparedIn);
                                     benchmark::DoNotOptimize(out);
                                 }));
        best.preparedLocked = std::min(best.preparedLocked, timeOf([&](double&, double&) {
                                           const std::lock_guard<std::mutex> guard(plainMutex);
                                           PJ_COORD out =
                                               proj_trans(prepared.operation, PJ_FWD, preparedIn);
                                           benchmark::DoNotOptimize(out);
                                       }));
        Proj4Transformer::setParallelTransformation(true);
        best.parallel = std::min(best.parallel, timeOf(viaLibrary));
        Proj4Transformer::setParallelTransformation(false);
        best.stripped =
            std::min(best.stripped,
                     timeOf([&](double& px, double& py) { stripped.transform<false>(px, py); }));
        best.strippedLocked =
            std::min(best.strippedLocked,
                     timeOf([&](double& px, double& py) { stripped.transform<true>(px, py); }));
    }
    return best;
}

} // namespace

// Runs every benchmark 10 times, in random order, unless told otherwise on
// the command line.
int main(int argc, char** argv) {
    projDirectory = benchsupport::fullProjDir();
    if (projDirectory.empty()) {
        return 1;
    }
    benchsupport::RatioReporter reporter;
    if (!benchsupport::runBenchmarks(argc, argv, reporter, 10)) {
        return 1;
    }

    for (const char* code : {"25832", "31467", "4258"}) {
        std::printf("4326->%s, 100,000 points, single and batch: %s\n", code,
                    sameBitsAsProj(targetFor(std::atoi(code)), 100000)
                        ? "bit-identical to proj_trans"
                        : "NOT bit-identical to proj_trans");
    }
    for (const char* code : {"25832", "31467", "4258"}) {
        const double separate =
            reporter.time("transformTo", code) / reporter.time("rawProjTrans", code);
        if (std::isnan(separate)) {
            continue;
        }
        const PairedTimes paired = pairedTimes(targetFor(std::atoi(code)));
        const double ratio = paired.transformTo / paired.raw;
        std::printf("transformTo/proj_trans 4326->%s: %.2f in the runs above; %.2f in alternating "
                    "batches (%.1f ns against %.1f ns) (goal <= %.2f, %s); the prepared operation "
                    "alone %.2f (%.1f ns), the rest %.1f ns\n",
                    code, separate, ratio, paired.transformTo, paired.raw, singleGoal(code),
                    ratio <= singleGoal(code) ? "met" : "MISSED", paired.prepared / paired.raw,
                    paired.prepared, paired.transformTo - paired.prepared);
        std::printf("  bounds: the prepared operation under a plain std::mutex %.2f (%.1f ns); "
                    "transformTo in parallel mode (no PROJ lock) %.2f (%.1f ns)\n",
                    paired.preparedLocked / paired.raw, paired.preparedLocked,
                    paired.parallel / paired.raw, paired.parallel);
        // A no-op pair runs no step in the library, so the copy is no bound.
        if (std::strcmp(code, "4258") != 0) {
            std::printf(
                "  stripped copy (the frame around the prepared operation, nothing else%s): "
                "alone %.2f (%.1f ns), each step under a plain std::mutex %.2f (%.1f "
                "ns); the library's own layers %.1f ns on top\n",
                paired.strippedSameBits ? "" : "; NOT transformTo's bits",
                paired.stripped / paired.raw, paired.stripped, paired.strippedLocked / paired.raw,
                paired.strippedLocked, paired.transformTo - paired.strippedLocked);
        }
    }
    if (!std::isnan(reporter.time("shortcut"))) {
        std::printf("shortcut: %.1f ns, borrowed Crs copy: %.1f ns\n", reporter.time("shortcut"),
                    reporter.time("borrowedCopy"));
    }
    const double perPoint = static_cast<double>(batchSize);
    for (const char* code : {"25832", "31467", "4258"}) {
        const double batchRatio =
            reporter.time("batch", code) / reporter.time("rawProjTransGeneric", code);
        if (std::isnan(batchRatio)) {
            continue;
        }
        std::printf("batch of %zu, per point: %.1f ns, proj_trans_generic: %.1f ns; "
                    "batch/proj_trans_generic 4326->%s: %.3f (goal <= %.2f, %s)\n",
                    batchSize, reporter.time("batch", code) / perPoint,
                    reporter.time("rawProjTransGeneric", code) / perPoint, code, batchRatio,
                    batchGoal(code), batchRatio <= batchGoal(code) ? "met" : "MISSED");
    }
    return 0;
}
