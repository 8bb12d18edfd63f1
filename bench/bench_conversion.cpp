// Reading numbers: convertTextToNumeric against the standard library on the
// same texts (EPSG codes and scale factors as they occur in identifiers).
// Prints the time ratios after the runs.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <terravex/obhelpers/Conversion.h>

namespace {

const std::vector<std::string> doubleTexts = {
    "1",    "1.0",    "0.9996",    "2.5",           "123.456",
    "1e3",  "0.25",   "6378137.0", "298.257223563", "0.0174532925199433",
    "4326", "-12.75",
};

const std::vector<std::string> codeTexts = {
    "4326", "25832", "31467", "3857", "4979", "900913", "2056", "27700", "5683", "3035",
};

void readDoubleTerravex(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& text : doubleTexts) {
            benchmark::DoNotOptimize(ObHelpers::convertTextToNumeric<double>(text));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(doubleTexts.size()));
}

void readDoubleStrtod(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& text : doubleTexts) {
            char* end = nullptr;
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
            const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
            benchmark::DoNotOptimize(value);
            benchmark::DoNotOptimize(result.ptr);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(codeTexts.size()));
}

// Keeps the console output and remembers each benchmark's time per iteration.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    RecordingReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (!run.error_occurred) {
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> times;
};

void printRatio(const RecordingReporter& reporter, const char* label, const char* ours,
                const char* theirs) {
    const auto a = reporter.times.find(ours);
    const auto b = reporter.times.find(theirs);
    if (a != reporter.times.end() && b != reporter.times.end() && b->second > 0) {
        std::printf("ratio %s = %.2f\n", label, a->second / b->second);
    }
}

} // namespace

BENCHMARK(readDoubleTerravex)->MinTime(0.2);
BENCHMARK(readDoubleStrtod)->MinTime(0.2);
BENCHMARK(readCodeTerravex)->MinTime(0.2);
BENCHMARK(readCodeFromChars)->MinTime(0.2);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::fflush(stdout);
    printRatio(reporter, "double/strtod", "readDoubleTerravex", "readDoubleStrtod");
    printRatio(reporter, "unsigned/from_chars", "readCodeTerravex", "readCodeFromChars");
    return 0;
}
