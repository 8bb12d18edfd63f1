// Whole-process speed of "terravex transform" against PROJ's cs2cs: one
// million points EPSG:4326 (latitude first) to EPSG:25832 with 3 decimals,
// both programs on the same input and the same PROJ strings: terravex reads
// them from the full generated PROJ directory (FullProjDir.h, every EPSG
// code, written by "terravex projdir" on first use), cs2cs is given them
// from the same "epsg" file. Both must agree on a sample first. Prints the
// ratio terravex / cs2cs of the median times (goal: at most 1.0).
//   bench_cli [--points=N] [benchmark options]
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "FullProjDir.h"

extern char** environ;

namespace {

struct Inputs {
    std::string projDir;
    std::string points; // the whole input file
    std::string sample; // its first lines, for the agreement check
    std::vector<std::string> terravex;
    std::vector<std::string> cs2cs;
};

Inputs inputs;

// The PROJ string of code in the "epsg" file of directory, split into words.
std::vector<std::string> definitionWords(const std::string& directory, unsigned int code) {
    std::ifstream in(directory + "/epsg");
    const std::string start = "<" + std::to_string(code) + ">";
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, start.size(), start) == 0) {
            std::istringstream words(line.substr(start.size()));
            std::vector<std::string> result;
            std::string word;
            while (words >> word && word != "<>") {
                result.push_back(word);
            }
            return result;
        }
    }
    return {};
}

// Runs program with args, standard input from the file input and standard
// output to the file output; returns the exit status (-1 when it did not run).
int run(const std::vector<std::string>& args, const std::string& input, const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// cs2cs's lines cut to their first two numbers, as terravex writes them.
std::string firstTwoNumbers(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    std::string result;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string x;
        std::string y;
        words >> x >> y;
        result += x + " " + y + "\n";
    }
    return result;
}

void wholeProcess(benchmark::State& state, const std::vector<std::string>* args) {
    for (auto _ : state) {
        if (run(*args, inputs.points, "/dev/null") != 0) {
            state.SkipWithError("the program failed");
            break;
        }
    }
}

// Keeps the real time of every repetition by benchmark name.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                times[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double median(const std::string& name) {
        std::vector<double>& values = times[name];
        if (values.empty()) {
            return 0;
        }
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

private:
    std::map<std::string, std::vector<double>> times;
};

} // namespace

int main(int argc, char** argv) {
    long points = 1000000;
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--points=", 9) == 0) {
            points = std::atol(argv[i] + 9);
        } else {
            arguments.push_back(argv[i]);
        }
    }
    char repetitions[] = "--benchmark_repetitions=5";
    arguments.insert(arguments.begin() + 1, repetitions);
    argc = static_cast<int>(arguments.size());
    argv = arguments.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }

    inputs.projDir = benchsupport::fullProjDir();
    if (inputs.projDir.empty()) {
        return 1;
    }
    char directory[] = "/tmp/terravex-bench-cli-XXXXXX";
    if (mkdtemp(directory) == nullptr) {
        std::fprintf(stderr, "bench_cli: cannot create a scratch directory\n");
        return 1;
    }
    const std::string scratch = directory;
    inputs.points = scratch + "/points.txt";
    inputs.sample = scratch + "/sample.txt";
    {
        // Reproducible points over Germany, latitude first.
        std::mt19937 random(1);
        std::uniform_real_distribution<double> lat(47.0, 55.0);
        std::uniform_real_distribution<double> lon(5.0, 15.0);
        FILE* all = std::fopen(inputs.points.c_str(), "w");
        FILE* sample = std::fopen(inputs.sample.c_str(), "w");
        for (long i = 0; i < points && all != nullptr && sample != nullptr; ++i) {
            const double a = lat(random);
            const double b = lon(random);
            std::fprintf(all, "%.9f %.9f\n", a, b);
            if (i < 1000) {
                std::fprintf(sample, "%.9f %.9f\n", a, b);
            }
        }
        if (all == nullptr || sample == nullptr || std::fclose(all) != 0 ||
            std::fclose(sample) != 0) {
            std::fprintf(stderr, "bench_cli: cannot write the points\n");
            return 1;
        }
    }

    inputs.terravex = {TERRAVEX_TOOL,  "transform", "--proj-dir",
                       inputs.projDir, "EPSG:4326", "EPSG:25832"};
    // -r: input latitude first, as EPSG:4326 has it; UTM output is easting first.
    inputs.cs2cs = {CS2CS_PROGRAM, "-r", "-f", "%.3f"};
    for (const std::string& word : definitionWords(inputs.projDir, 4326)) {
        inputs.cs2cs.push_back(word);
    }
    inputs.cs2cs.push_back("+to");
    for (const std::string& word : definitionWords(inputs.projDir, 25832)) {
        inputs.cs2cs.push_back(word);
    }

    // Both must give the same numbers before their times mean anything.
    const std::string ours = scratch + "/ours.txt";
    const std::string theirs = scratch + "/theirs.txt";
    if (run(inputs.terravex, inputs.sample, ours) != 0 ||
        run(inputs.cs2cs, inputs.sample, theirs) != 0) {
        std::fprintf(stderr, "bench_cli: terravex or cs2cs (%s) did not run\n", CS2CS_PROGRAM);
        return 1;
    }
    if (readFile(ours) != firstTwoNumbers(readFile(theirs))) {
        std::fprintf(stderr, "bench_cli: terravex and cs2cs disagree on the sample\n");
        return 1;
    }

    benchmark::RegisterBenchmark("terravexTransform", wholeProcess, &inputs.terravex)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("cs2cs", wholeProcess, &inputs.cs2cs)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::remove(inputs.points.c_str());
    std::remove(inputs.sample.c_str());
    std::remove(ours.c_str());
    std::remove(theirs.c_str());
    rmdir(scratch.c_str());

    const double a = reporter.median("terravexTransform");
    const double b = reporter.median("cs2cs");
    std::printf("points: %ld, EPSG:4326 -> EPSG:25832, PROJ directory %s, median of the "
                "repetitions\n",
                points, inputs.projDir.c_str());
    std::printf("terravex transform: %.0f ms (%.0f ns/point)\n", a, a * 1e6 / points);
    std::printf("cs2cs:              %.0f ms (%.0f ns/point)\n", b, b * 1e6 / points);
    std::printf("terravex transform / cs2cs: %.2f (goal <= 1.0: %s)\n", a / b,
                a <= b ? "met" : "missed");
    return 0;
}
