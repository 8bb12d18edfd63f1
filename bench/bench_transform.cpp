// Point transformation: transformTo through PROJ against raw proj_trans on
// the very operation the library uses, the shortcut path, copying a
// borrowing handle, batches of 10,000 points against raw proj_trans_generic,
// and the total throughput of several threads transforming at once: single
// points and batches under the PROJ lock (with a plain mutex around
// proj_trans for comparison) and in parallel mode. Prints the ratios after
// the runs.
#include <benchmark/benchmark.h>

#include <proj.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include <terravex/config/CrsConfig.h>
#include <terravex/crs/CoordTransformer.h>
#include <terravex/crs/Crs.h>
#include <terravex/crs/CrsCreator.h>
#include <terravex/crs/Proj4Crs.h>

#include "BenchSupport.h"
#include "crs/ProjAdapter.h"

namespace {

using namespace Terravex;
using benchsupport::minimum;

// A point off the central meridian of both projections (9 degrees east),
// where the projection formulas take no shortcut.
constexpr double lon = 9.7;
constexpr double lat = 50.3;

// The CRSs, created once PROJ reads the test fixture directory.
struct Setup {
    Setup() {
        projadapter::setSearchPath(std::string(TERRAVEX_TEST_DATA_DIR) + "/proj");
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

// Transforms (lon, lat) from 4326 to target on every iteration, in parallel
// mode or under the PROJ lock.
void transformOnePoint(benchmark::State& state, const AbstractCrs& target, bool parallel) {
    Proj4Transformer::setParallelTransformation(parallel);
    const AbstractCrs& source = *setup().wgs;
    for (auto _ : state) {
        double x = lon, y = lat;
        source.transformTo(&target, x, y);
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
    }
}

void transformTo(benchmark::State& state) {
    transformOnePoint(state, targetFor(static_cast<int>(state.range(0))), false);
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

void threadsTransforming(benchmark::State& state) {
    transformOnePoint(state, *setup().utm, false);
}
BENCHMARK(threadsTransforming)
    ->ComputeStatistics("min", minimum)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->Threads(8)
    ->UseRealTime();

std::mutex plainMutex;

void threadsWithPlainMutex(benchmark::State& state) {
    static PJ* operation = setup().operation(*setup().wgs, *setup().utm);
    const PJ_COORD in = proj_coord(lon, lat, 0.0, HUGE_VAL);
    for (auto _ : state) {
        std::lock_guard<std::mutex> guard(plainMutex);
        PJ_COORD out = proj_trans(operation, PJ_FWD, in);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(threadsWithPlainMutex)
    ->ComputeStatistics("min", minimum)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime();

constexpr std::size_t batchSize = 10000;

void rawProjTransGeneric(benchmark::State& state) {
    PJ* operation = setup().operation(*setup().wgs, *setup().utm);
    benchsupport::timeBatches(
        state, benchsupport::Grid(batchSize, lon, lat), [&](double* x, double* y) {
            proj_trans_generic(operation, PJ_FWD, x, sizeof(double), batchSize, y, sizeof(double),
                               batchSize, nullptr, 0, 0, nullptr, 0, 0);
        });
}
BENCHMARK(rawProjTransGeneric)->ComputeStatistics("min", minimum);

// Transforms a batch of count points 4326 -> 25832 on every iteration, in
// parallel mode or under the PROJ lock.
void transformBatches(benchmark::State& state, std::size_t count, bool parallel) {
    Proj4Transformer::setParallelTransformation(parallel);
    const AbstractCrs& source = *setup().wgs;
    const AbstractCrs& target = *setup().utm;
    benchsupport::timeBatches(
        state, benchsupport::Grid(count, lon, lat),
        [&](double* x, double* y) { source.transformTo(&target, count, x, y); });
}

void batch(benchmark::State& state) {
    transformBatches(state, batchSize, false);
}
BENCHMARK(batch)->ComputeStatistics("min", minimum);

// Each thread transforms batches of its own; in parallel mode when the
// argument is 1.
void threadsBatch(benchmark::State& state) {
    transformBatches(state, 1000, state.range(0) == 1);
}
BENCHMARK(threadsBatch)
    ->ComputeStatistics("min", minimum)
    ->Arg(0)
    ->Arg(1)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime();

void threadsTransformingParallel(benchmark::State& state) {
    transformOnePoint(state, *setup().utm, true);
}
BENCHMARK(threadsTransformingParallel)
    ->ComputeStatistics("min", minimum)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime();

// The fastest per-point times of transformTo (4326 to target, under the PROJ
// lock as in the transformTo benchmark) and of raw proj_trans on the same
// operation, in ns, over batches run in alternation: the two are measured a
// few milliseconds apart, so that a change of the shared machine's load
// falls on both instead of on one benchmark's repetitions.
struct PairedTimes {
    double transformTo;
    double raw;
};

PairedTimes pairedTimes(const AbstractCrs& target) {
    using Clock = std::chrono::steady_clock;
    // The benchmarks run in random order; the last may have left parallel
    // mode on.
    Proj4Transformer::setParallelTransformation(false);
    constexpr int batches = 50;
    constexpr int points = 10000;
    const AbstractCrs& source = *setup().wgs;
    PJ* operation = setup().operation(source, target);
    const PJ_COORD in = proj_coord(lon, lat, 0.0, HUGE_VAL);
    PairedTimes best{HUGE_VAL, HUGE_VAL};
    for (int batch = 0; batch < batches; ++batch) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < points; ++i) {
            double x = lon, y = lat;
            source.transformTo(&target, x, y);
            benchmark::DoNotOptimize(x);
            benchmark::DoNotOptimize(y);
        }
        const Clock::time_point middle = Clock::now();
        for (int i = 0; i < points; ++i) {
            PJ_COORD out = proj_trans(operation, PJ_FWD, in);
            benchmark::DoNotOptimize(out);
        }
        const Clock::time_point end = Clock::now();
        best.transformTo = std::min(
            best.transformTo, std::chrono::duration<double, std::nano>(middle - start).count());
        best.raw =
            std::min(best.raw, std::chrono::duration<double, std::nano>(end - middle).count());
    }
    return {best.transformTo / points, best.raw / points};
}

} // namespace

// Runs every benchmark 10 times, in random order, unless told otherwise on
// the command line.
int main(int argc, char** argv) {
    benchsupport::RatioReporter reporter;
    if (!benchsupport::runBenchmarks(argc, argv, reporter, 10)) {
        return 1;
    }

    for (const char* code : {"25832", "31467"}) {
        const double separate =
            reporter.time("transformTo", code) / reporter.time("rawProjTrans", code);
        if (std::isnan(separate)) {
            continue;
        }
        const PairedTimes paired = pairedTimes(targetFor(std::atoi(code)));
        std::printf("transformTo/proj_trans 4326->%s: %.2f in the runs above; %.2f in alternating "
                    "batches (%.1f ns against %.1f ns) (goal <= 1.10)\n",
                    code, separate, paired.transformTo / paired.raw, paired.transformTo,
                    paired.raw);
    }
    std::printf("shortcut: %.1f ns, borrowed Crs copy: %.1f ns\n", reporter.time("shortcut"),
                reporter.time("borrowedCopy"));
    const double perPoint = static_cast<double>(batchSize);
    std::printf("batch of %zu, per point: %.1f ns, proj_trans_generic: %.1f ns; "
                "batch/proj_trans_generic 4326->25832: %.3f (goal <= 1.05)\n",
                batchSize, reporter.time("batch") / perPoint,
                reporter.time("rawProjTransGeneric") / perPoint,
                reporter.time("batch") / reporter.time("rawProjTransGeneric"));
    const double one = reporter.time("threadsTransforming");
    for (int threads : {2, 4, 8}) {
        std::printf("single points, locked, %d threads / 1 thread total throughput: %.2f\n",
                    threads, one / reporter.time("threadsTransforming", "", threads));
    }
    std::printf("plain mutex around proj_trans, 8 threads / 1 thread total throughput: %.2f\n",
                reporter.time("threadsWithPlainMutex") /
                    reporter.time("threadsWithPlainMutex", "", 8));
    std::printf("batches, locked, 8 threads / 1 thread total throughput: %.2f (goal >= 0.9)\n",
                reporter.time("threadsBatch", "0") / reporter.time("threadsBatch", "0", 8));
    std::printf("batches, parallel mode, 8 threads / 1 thread total throughput: %.2f "
                "(goal >= 6)\n",
                reporter.time("threadsBatch", "1") / reporter.time("threadsBatch", "1", 8));
    std::printf("single points, parallel mode, 8 threads / 1 thread total throughput: %.2f\n",
                reporter.time("threadsTransformingParallel") /
                    reporter.time("threadsTransformingParallel", "", 8));
    std::printf("parallel / locked, one thread: single point %.2f, batch %.2f\n",
                reporter.time("threadsTransformingParallel") / one,
                reporter.time("threadsBatch", "1") / reporter.time("threadsBatch", "0"));
    return 0;
}
