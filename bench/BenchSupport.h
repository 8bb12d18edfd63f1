// Helpers for the benchmark programs: ratios of their figures, a
// configuration on a PROJ directory, the PROJ operation the
// library transforms a pair with, and timed batches of points.
#pragma once

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <terravex/config/CrsConfig.h>
#include <terravex/crs/Proj4Crs.h>

#include "crs/ProjAdapter.h"
#include "process/ProcessState.h"

namespace benchsupport {

// The value of the command-line option "name=N" (the last one given), else
// value.
inline std::size_t option(int argc, char** argv, const char* name, std::size_t value) {
    const std::size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=') {
            value = std::strtoul(argv[i] + length + 1, nullptr, 10);
        }
    }
    return value;
}

// The machine is shared: of repeated runs the fastest is the one least
// disturbed, so every benchmark also reports its minimum.
inline double minimum(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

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

    // NaN when the benchmark did not run (filtered out).
    double time(const std::string& function, const std::string& args = "", int threads = 1) const {
        const auto found = times.find(std::make_tuple(function, args, threads));
        return found == times.end() ? std::nan("") : found->second;
    }

private:
    std::map<std::tuple<std::string, std::string, int>, double> times;
};

// Runs the registered benchmarks with `repetitions` repetitions each,
// interleaved in random order so that a disturbance of the shared machine
// does not fall on one benchmark alone; the command line may override both.
// Returns false for unrecognised arguments.
inline bool runBenchmarks(int argc, char** argv, RatioReporter& reporter, int repetitions) {
    std::vector<char*> arguments(argv, argv + argc);
    std::string repetitionArgument = "--benchmark_repetitions=" + std::to_string(repetitions);
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, &repetitionArgument[0]);
    arguments.insert(arguments.begin() + 2, interleaving);
    argc = static_cast<int>(arguments.size());
    argv = arguments.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return false;
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

// A "proj4" configuration of document, initialised, that reads its
// definitions from the PROJ directory (for a printed figure, the full one
// of FullProjDir.h).
inline std::unique_ptr<Terravex::CrsConfig> makeConfigOn(const std::string& directory,
                                                         const char* document) {
    std::unique_ptr<Terravex::CrsConfig> config(Terravex::CrsConfig::createConfigFromId("proj4"));
    config->setConfigProperty("Proj4ConfigDir", directory);
    std::istringstream in(document);
    config->configure(in);
    config->init();
    return config;
}

// The library's definition of crs, a PROJ-backed CRS.
inline const Terravex::projadapter::DefinitionFacts*
definitionOf(const Terravex::AbstractCrs& crs) {
    return Terravex::projadapter::handleOf(
        static_cast<const Terravex::Proj4Crs&>(crs).getProjDef());
}

// The PROJ operation (a PJ*) PROJ makes for the library's definitions of
// source and target, both PROJ-backed CRSs: the one transformTo prepares its
// own from, taking degrees as the caller gives them. Made in the calling
// thread's context and kept (on the main thread) until the program ends.
inline void* operationFor(const Terravex::AbstractCrs& source,
                          const Terravex::AbstractCrs& target) {
    return Terravex::projadapter::createUnpreparedOperation(definitionOf(source),
                                                            definitionOf(target));
}

// The operation the library prepared for 2D points from source to target
// (PROJ-backed CRSs), in the adapter's shared cache: the pair must have been
// transformed once in the shared mode, and the entry stays while the program
// uses fewer pairs than the cache holds.
inline const Terravex::process::PreparedOperation&
preparedOperationFor(const Terravex::AbstractCrs& source, const Terravex::AbstractCrs& target) {
    return Terravex::process::projAdapterState->operations
        .at({definitionOf(source), definitionOf(target), false})
        .prepared;
}

// count points in rows of 100, 0.001 degrees apart, from (lon, lat) in
// degrees: longitude in x and latitude in y, or the other way with latFirst.
struct Grid {
    Grid(std::size_t count, double lon, double lat, bool latFirst = false) : x(count), y(count) {
        for (std::size_t i = 0; i < count; ++i) {
            const double pointLon = lon + 0.001 * static_cast<double>(i % 100);
            const double pointLat = lat + 0.001 * static_cast<double>(i / 100);
            x[i] = latFirst ? pointLat : pointLon;
            y[i] = latFirst ? pointLon : pointLat;
        }
    }
    std::vector<double> x, y;
};

// Times transform(x, y), which transforms all of input's points in place, on
// a fresh copy of them on every iteration; the copying is timed with it.
template <class Transform>
void timeBatches(benchmark::State& state, const Grid& input, Transform transform) {
    Grid points = input;
    for (auto _ : state) {
        points.x = input.x;
        points.y = input.y;
        transform(points.x.data(), points.y.data());
        benchmark::ClobberMemory();
    }
}

// The bytes of heap the process has in use (mallinfo2's allocated blocks,
// small and mapped).
inline double heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

} // namespace benchsupport
