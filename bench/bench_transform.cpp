// Point transformation: transformTo through PROJ against raw proj_trans on
// the very operation the library uses, the shortcut path, copying a
// borrowing handle, and the total throughput of several threads transforming
// at once (with a plain mutex around proj_trans for comparison). Prints the
// ratios after the runs.
#include <benchmark/benchmark.h>

#include <proj.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include <terravex/config/CrsConfig.h>
#include <terravex/crs/Crs.h>
#include <terravex/crs/CrsCreator.h>
#include <terravex/crs/Proj4Crs.h>

#include "crs/ProjAdapter.h"
#include "process/ProcessState.h"

namespace {

using namespace Terravex;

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
        double x = 9, y = 50;
        source.transformTo(&target, x, y);
        std::lock_guard<ProjLock> guard(process::projLock);
        return static_cast<PJ*>(
            projadapter::operationFor(static_cast<const Proj4Crs&>(source).getProjDef(),
                                      static_cast<const Proj4Crs&>(target).getProjDef()));
    }

    CrsConfig config;
    Proj4CrsCreator creator{config};
    std::unique_ptr<AbstractCrs> wgs, wgsLatFirst, utm, gk, etrs;
};

// The machine is shared: of repeated runs the fastest is the one least
// disturbed, so every benchmark also reports its minimum.
double minimum(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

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

void transformTo(benchmark::State& state) {
    const AbstractCrs& source = *setup().wgs;
    const AbstractCrs& target = targetFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        double x = lon, y = lat;
        source.transformTo(&target, x, y);
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
    }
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
    const AbstractCrs& source = *setup().wgs;
    const AbstractCrs& target = *setup().utm;
    for (auto _ : state) {
        double x = lon, y = lat;
        source.transformTo(&target, x, y);
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
    }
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

// Keeps the real time per iteration (for threaded runs: wall time over the
// iterations of all threads) of every run, the minimum when there are
// repetitions.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool best = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
            if (run.run_type == Run::RT_Aggregate && !best) {
                continue;
            }
            const auto key = std::make_tuple(run.run_name.function_name, run.run_name.args,
                                             static_cast<int>(run.threads));
            if (best || times.count(key) == 0) {
                times[key] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    double time(const std::string& function, const std::string& args, int threads) const {
        const auto found = times.find(std::make_tuple(function, args, threads));
        return found == times.end() ? std::nan("") : found->second;
    }

private:
    std::map<std::tuple<std::string, std::string, int>, double> times;
};

} // namespace

// Runs every benchmark 10 times unless told otherwise on the command line.
int main(int argc, char** argv) {
    std::vector<char*> arguments(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=10";
    arguments.insert(arguments.begin() + 1, repetitions);
    argc = static_cast<int>(arguments.size());
    argv = arguments.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (const char* code : {"25832", "31467"}) {
        std::printf("transformTo/proj_trans 4326->%s: %.2f\n", code,
                    reporter.time("transformTo", code, 1) / reporter.time("rawProjTrans", code, 1));
    }
    std::printf("shortcut: %.1f ns, borrowed Crs copy: %.1f ns\n", reporter.time("shortcut", "", 1),
                reporter.time("borrowedCopy", "", 1));
    const double one = reporter.time("threadsTransforming", "", 1);
    for (int threads : {2, 4, 8}) {
        std::printf("%d threads / 1 thread total throughput: %.2f\n", threads,
                    one / reporter.time("threadsTransforming", "", threads));
    }
    std::printf("plain mutex around proj_trans, 8 threads / 1 thread total throughput: %.2f\n",
                reporter.time("threadsWithPlainMutex", "", 1) /
                    reporter.time("threadsWithPlainMutex", "", 8));
    return 0;
}
