// Bounding-box transformation: transformBoundsTo against PROJ's own
// proj_trans_bounds on the operation PROJ makes for the library's
// definitions, the same box and 21 points per edge, for a projected and a geographic target (the
// latter with PROJ's and the library's look for the poles), on the full generated PROJ directory
// (FullProjDir.h). Prints the ratios after the runs.
#include <benchmark/benchmark.h>

#include <proj.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include <terravex/config/CrsConfig.h>
#include <terravex/crs/CoordTransformer.h>
#include <terravex/crs/CrsCreator.h>
#include <terravex/crs/Proj4Crs.h>

#include "BenchSupport.h"
#include "FullProjDir.h"
#include "crs/ProjAdapter.h"

namespace {

using namespace Terravex;
using benchsupport::minimum;

constexpr int densify = 21;

// The full PROJ directory, found (or written) before the benchmarks run.
std::string projDirectory;

struct Setup {
    Setup() {
        projadapter::setSearchPath(projDirectory);
        wgs.reset(creator.createFromCode(4326, 0, false)); // longitude first
        utm.reset(creator.createFromCode(25832, 0, false));
    }

    CrsConfig config;
    Proj4CrsCreator creator{config};
    std::unique_ptr<AbstractCrs> wgs, utm;
};

Setup& setup() {
    static Setup instance;
    return instance;
}

// A box around Frankfurt: degrees (longitude first) or UTM 32 metres.
struct Box {
    double minX, minY, maxX, maxY;
};
constexpr Box degrees{7.5, 49.5, 9.5, 50.8};
constexpr Box metres{400000, 5480000, 560000, 5630000};

// The pair by the argument: 0 geographic to projected, 1 the other way.
const AbstractCrs& sourceOf(int direction) {
    return direction == 0 ? *setup().wgs : *setup().utm;
}
const AbstractCrs& targetOf(int direction) {
    return direction == 0 ? *setup().utm : *setup().wgs;
}
const Box& boxOf(int direction) {
    return direction == 0 ? degrees : metres;
}

void rawProjTransBounds(benchmark::State& state) {
    const int direction = static_cast<int>(state.range(0));
    // Made once per direction, kept to the end.
    static PJ* const operations[] = {
        static_cast<PJ*>(benchsupport::operationFor(sourceOf(0), targetOf(0))),
        static_cast<PJ*>(benchsupport::operationFor(sourceOf(1), targetOf(1)))};
    PJ* const operation = operations[direction];
    const Box& in = boxOf(direction);
    for (auto _ : state) {
        Box out;
        proj_trans_bounds(nullptr, operation, PJ_FWD, in.minX, in.minY, in.maxX, in.maxY, &out.minX,
                          &out.minY, &out.maxX, &out.maxY, densify);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(rawProjTransBounds)->ComputeStatistics("min", minimum)->Arg(0)->Arg(1);

void transformBoundsTo(benchmark::State& state) {
    const int direction = static_cast<int>(state.range(0));
    const AbstractCrs& source = sourceOf(direction);
    const AbstractCrs& target = targetOf(direction);
    for (auto _ : state) {
        Box box = boxOf(direction);
        source.transformBoundsTo(&target, box.minX, box.minY, box.maxX, box.maxY, densify);
        benchmark::DoNotOptimize(box);
    }
}
BENCHMARK(transformBoundsTo)->ComputeStatistics("min", minimum)->Arg(0)->Arg(1);

} // namespace

int main(int argc, char** argv) {
    projDirectory = benchsupport::fullProjDir();
    if (projDirectory.empty()) {
        return 1;
    }
    benchsupport::RatioReporter reporter;
    if (!benchsupport::runBenchmarks(argc, argv, reporter, 10)) {
        return 1;
    }
    static const char* const labels[] = {"4326->25832", "25832->4326"};
    for (const char* direction : {"0", "1"}) {
        const double ours = reporter.time("transformBoundsTo", direction);
        const double theirs = reporter.time("rawProjTransBounds", direction);
        std::printf("transformBoundsTo/proj_trans_bounds %s, one box, %d points per edge: %.2f "
                    "(%.1f us against %.1f us) (goal <= 1.10)\n",
                    labels[direction[0] - '0'], densify, ours / theirs, ours / 1000.0,
                    theirs / 1000.0);
    }
    return 0;
}
