// Time to write a full PROJ directory from PROJ's database with the
// generator of "terravex projdir", self-check included, by number of worker
// processes.
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "ProjDirGenerator.h"

namespace {

void writeProjDirectory(benchmark::State& state) {
    const std::filesystem::path directory = std::filesystem::temp_directory_path() /
                                            ("terravex-bench-projdir-" + std::to_string(getpid()));
    const auto jobs = static_cast<unsigned int>(state.range(0));
    tool::ProjDirReport report;
    for (auto _ : state) {
        report = tool::generateProjDirectory(directory.string(), jobs);
    }
    state.counters["definitions"] = static_cast<double>(report.definitions);
    state.counters["axis_orders"] = static_cast<double>(report.axisOrders);
    state.counters["within_1cm"] = static_cast<double>(report.check.centre.withinCentimetre);
    state.counters["measured"] = static_cast<double>(report.check.centre.measured);
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

// The work runs in worker processes, so only wall-clock time means anything.
BENCHMARK(writeProjDirectory)
    ->ArgName("jobs")
    ->Arg(4)
    ->Arg(8)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
