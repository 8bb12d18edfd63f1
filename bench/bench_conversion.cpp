// Reading numbers: convertTextToNumeric against the standard library on the
// same texts (EPSG codes and scale factors as they occur in identifiers).
// Prints the time ratios after the runs, of the median times over the
// repetitions when run with --benchmark_repetitions=N.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <terravex/obhelpers/Conversion.h>

namespace {

// The two double benchmarks both walk this whole list once per iteration, so their times per
// iteration can be divided directly; changing the list changes the work of both sides alike.
const std::vector<std::string> doubleTexts = {
    "1",    "1.0",    "0.9996",    "2.5",           "123.456",
    "1e3",  "0.25",   "6378137.0", "298.257223563", "0.0174532925199433",
    "4326", "-12.75",
};

// Bare digits that fit an unsigned int: std::from_chars skips no leading whitespace and takes no
// plus sign.
const std::vector<std::string> codeTexts = {
    "4326", "25832", "31467", "3857", "4979", "900913", "2056", "27700", "5683", "3035",
};

void readDoubleTerravex(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& text : doubleTexts) {
            benchmark::DoNotOptimize(ObHelpers::convertTextToNumeric<double>(text));
        }
    }
    // Twelve texts per iteration, so 1000 iterations count as 12000 items. This feeds only the
    // items-per-second column; the printed ratios use time per iteration.
    state.SetItemsProcessed(state.iterations() * static_cast<long>(doubleTexts.size()));
}

void readDoubleStrtod(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& text : doubleTexts) {
            char* end = nullptr;
            // strtod needs the terminating null that c_str() gives. Its result and end pointer
            // both go to DoNotOptimize, so the compiler cannot drop the parsing as unused.
            benchmark::DoNotOptimize(std::strtod(text.c_str(), &end));
            benchmark::DoNotOptimize(end);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(doubleTexts.size()));
}

void readCodeTerravex(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& text : codeTexts) {
            benchmark::DoNotOptimize(ObHelpers::convertTextToNumeric<unsigned int>(text));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(codeTexts.size()));
}

void readCodeFromChars(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& text : codeTexts) {
            unsigned int value = 0;
            // Works on a pointer range and needs no terminator; value keeps its 0 when nothing can
            // be parsed.
            const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
            benchmark::DoNotOptimize(value);
            benchmark::DoNotOptimize(result.ptr);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(codeTexts.size()));
}

// Keeps the console output and remembers each benchmark's time per
// iteration of every repetition (aggregate rows left out), and the median
// row for when only aggregates are reported.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    // OO_Tabular alone leaves out the colour that the default options include.
    RecordingReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            if (run.run_type == Run::RT_Iteration) {
                // Keyed by the bare function name, without the minimum-time suffix of the printed
                // name, so main can look times up by function name.
                times[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
            } else if (run.aggregate_name == "median") {
                // Other aggregates, such as mean and stddev, are passed over here but still
                // printed by the base class.
                reportedMedians[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The median time per iteration over the repetitions of name and their
    // number (0 when it did not run).
    std::pair<double, std::size_t> median(const std::string& name) const {
        const auto found = times.find(name);
        if (found == times.end()) {
            const auto reported = reportedMedians.find(name);
            // The count is 0 here even with a reported median, since the number of runs behind it
            // is not recorded; printRatio then omits the run counts.
            return reported == reportedMedians.end()
                       ? std::make_pair(0.0, std::size_t{0})
                       : std::make_pair(reported->second, std::size_t{0});
        }
        // Sorted as a copy, because the method is const and the recorded order stays as it was.
        std::vector<double> values = found->second;
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        // An entry exists only once a time was pushed, so n is at least 1. Times 3, 1, 2, 10 sort
        // to 1, 2, 3, 10 and give (2 + 3) / 2 = 2.5 with n = 4.
        return {n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2, n};
    }

private:
    std::map<std::string, std::vector<double>> times;
    std::map<std::string, double> reportedMedians;
};

void printRatio(const RecordingReporter& reporter, const char* label, const char* ours,
                const char* theirs) {
    const auto a = reporter.median(ours);
    const auto b = reporter.median(theirs);
    // A benchmark that was filtered out or failed has median 0; the line is then skipped, which
    // also avoids dividing by zero. Otherwise 150 ns against 100 ns prints 1.50, so above 1 means
    // ours is slower.
    if (a.first > 0 && b.first > 0) {
        std::printf("ratio %s = %.2f (of the median times over the repetitions", label,
                    a.first / b.first);
        if (a.second > 0) {
            std::printf(", %zu and %zu runs", a.second, b.second);
        }
        std::printf(")\n");
    }
}

} // namespace

BENCHMARK(readDoubleTerravex)->MinTime(0.2);
BENCHMARK(readDoubleStrtod)->MinTime(0.2);
BENCHMARK(readCodeTerravex)->MinTime(0.2);
BENCHMARK(readCodeFromChars)->MinTime(0.2);

int main(int argc, char** argv) {
    // Initialize removes the flags it knows from argv; whatever remains is reported as
    // unrecognised.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::fflush(stdout);
    // The names must match the registered functions exactly, or the ratio is silently left out.
    printRatio(reporter, "double/strtod", "readDoubleTerravex", "readDoubleStrtod");
    printRatio(reporter, "unsigned/from_chars", "readCodeTerravex", "readCodeFromChars");
    return 0;
}
