// Resolving a CRS identifier through the factory: a configured identifier
// (one name-cache search, a borrowing handle) against the same text for a
// configuration that does not know it (URN parsing and creation of a new
// CRS). Prints the ratio and the heap allocations per call of each; a hit
// is to allocate nothing and cost under 100 ns. Name-cache hits with 5, 500
// and 5000 configured CRSs (codes of the full PROJ directory, FullProjDir.h),
// which are to cost the same, under 40 ns: 16 names in turn, and every name
// of every configured CRS in a shuffled order (a fixed seed), so that the
// misses of the CPU caches a server's varied requests cause show. HTTP URIs of a configuration
// answering them: a key, and a version without key. Also reading a configuration
// document of 100,000 distinct records, which is to take under 1 s.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <terravex/config/CrsConfig.h>
#include <terravex/crs/Crs.h>
#include <terravex/crs/CrsCreator.h>

#include "BenchSupport.h"
#include "FullProjDir.h"
#include "crs/EpsgFile.h"

namespace {
std::atomic<long> allocationCount{0};
}

// AddressSanitizer brings replacements of its own; there the count stays 0.
#if !defined(__SANITIZE_ADDRESS__)
// The replacements stay out of line, so that the compiler does not see
// malloc() and free() behind new-expressions and warn of a mismatch.
__attribute__((noinline)) void* operator new(std::size_t size) {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size != 0 ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
__attribute__((noinline)) void* operator new[](std::size_t size) {
    return operator new(size);
}
__attribute__((noinline)) void operator delete(void* p) noexcept {
    std::free(p);
}
__attribute__((noinline)) void operator delete[](void* p) noexcept {
    std::free(p);
}
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
__attribute__((noinline)) void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
#endif

namespace {

const std::string REQUESTED = "urn:ogc:def:crs:EPSG::4326";

// The full PROJ directory, which every configuration of this program reads
// (the directory is set up once per process).
const std::string& projDirectory() {
    static const std::string directory = benchsupport::fullProjDir();
    return directory;
}

// A "proj4" configuration of document, initialised, on the full directory.
std::unique_ptr<Terravex::CrsConfig> makeConfig(const std::string& document) {
    std::unique_ptr<Terravex::CrsConfig> config(Terravex::CrsConfig::createConfigFromId("proj4"));
    config->setConfigProperty("Proj4ConfigDir", projDirectory());
    std::istringstream in(document);
    config->configure(in);
    config->init();
    return config;
}

Terravex::CrsConfig& configured() {
    static const std::unique_ptr<Terravex::CrsConfig> config =
        makeConfig("<CrsConfiguration><CRS>4326</CRS><CRS>25832</CRS><CRS>3857</CRS>"
                   "<CRS mapToEpsgCode=\"31467\">GK3</CRS><CRS>CRS:84</CRS></CrsConfiguration>");
    return *config;
}

// The same CRSs as configured(), answering OGC HTTP URIs.
Terravex::CrsConfig& answeringUris() {
    static const std::unique_ptr<Terravex::CrsConfig> config = [] {
        std::unique_ptr<Terravex::CrsConfig> made(Terravex::CrsConfig::createConfigFromId("proj4"));
        made->setConfigProperty("Proj4ConfigDir", projDirectory());
        made->setConfigProperty("AcceptOgcHttpUri", "true");
        std::istringstream in(
            "<CrsConfiguration><CRS>4326</CRS><CRS>25832</CRS></CrsConfiguration>");
        made->configure(in);
        made->init();
        return made;
    }();
    return *config;
}

Terravex::CrsConfig& unconfigured() {
    static const std::unique_ptr<Terravex::CrsConfig> config = makeConfig("<CrsConfiguration/>");
    return *config;
}

// count codes of the directory's "epsg" file that make a CRS, 4326 first,
// the others in the file's order.
std::vector<unsigned int> usableCodes(std::size_t count) {
    const auto file = Terravex::projadapter::readEpsgFile(projDirectory() + "/epsg");
    std::vector<unsigned int> candidates;
    for (const auto& entry : file.definitions) {
        if (entry.first != 4326 && entry.second.find("+proj=") != std::string::npos) {
            candidates.push_back(entry.first);
        }
    }
    std::sort(candidates.begin(), candidates.end());
    std::vector<unsigned int> codes{4326};
    const Terravex::CrsCreator& probe = unconfigured().getCreator();
    for (unsigned int code : candidates) {
        if (codes.size() >= count) {
            break;
        }
        try {
            std::unique_ptr<Terravex::AbstractCrs> crs(probe.createFromCode(code, 0, false));
            codes.push_back(code);
        } catch (const std::exception&) {
        }
    }
    return codes;
}

// A configuration of count CRSs, kept for the program's run, and names of
// its CRSs to look up: 16 identifiers, URNs and codes, round robin; and
// every one of these three forms of every configured CRS, shuffled.
struct Sized {
    std::unique_ptr<Terravex::CrsConfig> config;
    std::vector<std::string> names;
    std::vector<std::string> shuffled;
};

const Sized& configuredWith(std::size_t count) {
    static std::map<std::size_t, Sized> made;
    Sized& sized = made[count];
    if (!sized.config) {
        const std::vector<unsigned int> codes = usableCodes(count);
        std::string document = "<CrsConfiguration>";
        for (unsigned int code : codes) {
            document += "<CRS>" + std::to_string(code) + "</CRS>";
        }
        sized.config = makeConfig(document + "</CrsConfiguration>");
        for (std::size_t i = 0; sized.names.size() < 16; ++i) {
            const std::string code = std::to_string(codes[(i * 7919) % codes.size()]);
            const std::string forms[] = {"EPSG:" + code, "urn:ogc:def:crs:EPSG::" + code, code};
            sized.names.push_back(forms[i % 3]);
        }
        for (unsigned int code : codes) {
            const std::string text = std::to_string(code);
            sized.shuffled.push_back("EPSG:" + text);
            sized.shuffled.push_back("urn:ogc:def:crs:EPSG::" + text);
            sized.shuffled.push_back(text);
        }
        std::mt19937 random(20270101u);
        std::shuffle(sized.shuffled.begin(), sized.shuffled.end(), random);
    }
    return sized;
}

// Name-cache hits through the factory (a borrowing handle each) with count
// (the argument) configured CRSs.
void BM_NameCacheHit(benchmark::State& state) {
    const Sized& sized = configuredWith(static_cast<std::size_t>(state.range(0)));
    const Terravex::CrsCreator& creator = sized.config->getCreator();
    std::size_t next = 0;
    for (auto _ : state) {
        Terravex::Crs crs = creator.createFromName(sized.names[next], true, false);
        benchmark::DoNotOptimize(crs.get());
        next = (next + 1) % sized.names.size();
    }
}
BENCHMARK(BM_NameCacheHit)
    ->ArgName("crs")
    ->Arg(5)
    ->Arg(500)
    ->Arg(5000)
    ->Unit(benchmark::kNanosecond);

// Name-cache hits on every name of count configured CRSs in shuffled order.
void BM_NameCacheShuffled(benchmark::State& state) {
    const Sized& sized = configuredWith(static_cast<std::size_t>(state.range(0)));
    const Terravex::CrsCreator& creator = sized.config->getCreator();
    const std::size_t count = sized.shuffled.size();
    std::size_t next = 0;
    for (auto _ : state) {
        Terravex::Crs crs = creator.createFromName(sized.shuffled[next], true, false);
        benchmark::DoNotOptimize(crs.get());
        if (++next == count) {
            next = 0;
        }
    }
}
BENCHMARK(BM_NameCacheShuffled)
    ->ArgName("crs")
    ->Arg(5)
    ->Arg(500)
    ->Arg(5000)
    ->Unit(benchmark::kNanosecond);

void resolve(benchmark::State& state, const Terravex::CrsCreator& creator,
             const std::string& requested = REQUESTED) {
    // Warm up: PROJ definitions are made once per code and process.
    benchmark::DoNotOptimize(creator.createFromName(requested, true, false).get());
    const long before = allocationCount.load();
    for (auto _ : state) {
        Terravex::Crs crs = creator.createFromName(requested, true, false);
        benchmark::DoNotOptimize(crs.get());
    }
    state.counters["allocs_per_call"] = static_cast<double>(allocationCount.load() - before) /
                                        static_cast<double>(state.iterations());
}

void BM_ConfiguredNameCacheHit(benchmark::State& state) {
    resolve(state, configured().getCreator());
}
BENCHMARK(BM_ConfiguredNameCacheHit)->Unit(benchmark::kNanosecond);

// An HTTP URI of a configured CRS: its key (version 0), and a version that
// has no key, answered by reading the version and looking up the key of
// version 0.
void BM_HttpUriHit(benchmark::State& state) {
    resolve(state, answeringUris().getCreator(), "http://www.opengis.net/def/crs/EPSG/0/4326");
}
BENCHMARK(BM_HttpUriHit)->Unit(benchmark::kNanosecond);

void BM_VersionedHttpUriAnswer(benchmark::State& state) {
    resolve(state, answeringUris().getCreator(), "http://www.opengis.net/def/crs/EPSG/9.8.15/4326");
}
BENCHMARK(BM_VersionedHttpUriAnswer)->Unit(benchmark::kNanosecond);

void BM_UnconfiguredParseAndCreate(benchmark::State& state) {
    resolve(state, unconfigured().getCreator());
}
BENCHMARK(BM_UnconfiguredParseAndCreate)->Unit(benchmark::kNanosecond);

// A document of count distinct records, each with an alias of its own.
std::string documentOf(int count) {
    std::string document = "<CrsConfiguration>";
    for (int i = 1; i <= count; ++i) {
        document +=
            "<CRS mapToEpsgCode=\"" + std::to_string(i) + "\">alias" + std::to_string(i) + "</CRS>";
    }
    return document + "</CrsConfiguration>";
}

// configure on a new configuration; every record is checked against those
// before it for duplicates.
void BM_ConfigureDistinctRecords(benchmark::State& state) {
    const std::string document = documentOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Terravex::CrsConfig config;
        std::istringstream in(document);
        config.configure(in);
        benchmark::DoNotOptimize(config.getConfiguredCrs()->size());
    }
}
BENCHMARK(BM_ConfigureDistinctRecords)
    ->ArgName("records")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// Keeps the time per call of each benchmark for the summary: the median
// when repetitions are run, else the one run.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string name =
                run.run_name.function_name +
                (run.run_name.args.empty() ? std::string() : "/" + run.run_name.args);
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || (run.run_type == Run::RT_Iteration && medians.count(name) == 0)) {
                nanoseconds[name] = run.GetAdjustedRealTime() /
                                    benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
                const auto allocs = run.counters.find("allocs_per_call");
                allocations[name] = allocs != run.counters.end() ? allocs->second.value : -1;
            }
            if (median) {
                medians.insert(name);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> nanoseconds;
    std::map<std::string, double> allocations;

private:
    std::set<std::string> medians;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto hit = reporter.nanoseconds.find("BM_ConfiguredNameCacheHit");
    const auto parse = reporter.nanoseconds.find("BM_UnconfiguredParseAndCreate");
    if (hit != reporter.nanoseconds.end() && parse != reporter.nanoseconds.end()) {
#if defined(__SANITIZE_ADDRESS__)
        std::printf("(allocations are not counted under AddressSanitizer)\n");
#endif
        std::printf("name-cache hit: %.1f ns, %.2f allocations per call (goal: under 100 ns, 0)\n",
                    hit->second, reporter.allocations[hit->first]);
        std::printf("parse and create: %.1f ns, %.2f allocations per call\n", parse->second,
                    reporter.allocations[parse->first]);
        std::printf("parse and create / hit: %.1f\n", parse->second / hit->second);
    }
    const auto five = reporter.nanoseconds.find("BM_NameCacheHit/crs:5");
    const auto many = reporter.nanoseconds.find("BM_NameCacheHit/crs:500");
    if (five != reporter.nanoseconds.end() && many != reporter.nanoseconds.end()) {
        std::printf("name-cache hit, 5 configured CRSs: %.1f ns; 500: %.1f ns (goal: under 40 ns "
                    "with 500, %s); 500 / 5: %.2f\n",
                    five->second, many->second, many->second <= 40.0 ? "met" : "MISSED",
                    many->second / five->second);
    }
    const auto five000 = reporter.nanoseconds.find("BM_NameCacheHit/crs:5000");
    if (five000 != reporter.nanoseconds.end()) {
        std::printf("name-cache hit, 5000 configured CRSs: %.1f ns (goal: under 40 ns, %s)\n",
                    five000->second, five000->second <= 40.0 ? "met" : "MISSED");
    }
    for (const char* count : {"5", "500", "5000"}) {
        const auto shuffled =
            reporter.nanoseconds.find(std::string("BM_NameCacheShuffled/crs:") + count);
        if (shuffled == reporter.nanoseconds.end()) {
            continue;
        }
        std::printf("name-cache hit, shuffled names of %s configured CRSs: %.1f ns (goal: under "
                    "40 ns, %s)",
                    count, shuffled->second, shuffled->second <= 40.0 ? "met" : "MISSED");
        if (hit != reporter.nanoseconds.end()) {
            std::printf("; %.2f of one name repeated (%.1f ns)", shuffled->second / hit->second,
                        hit->second);
        }
        std::printf("\n");
    }
    const auto configure = reporter.nanoseconds.find("BM_ConfigureDistinctRecords/records:100000");
    if (configure != reporter.nanoseconds.end()) {
        std::printf("configure, 100000 distinct records: %.3f s (goal: under 1 s)\n",
                    configure->second / 1e9);
    }
    return 0;
}
