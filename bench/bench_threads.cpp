// Transformation on several threads at once, 4326 -> 25832 on the full
// generated PROJ directory (FullProjDir.h). Every figure comes from a fixed
// wall-clock window: each thread makes its objects, waits at one start
// barrier with the others, and counts only the calls it completed before
// the window closed (a call still running then is not counted). A
// throughput is the total of all threads over the wall time, so a thread an
// unfair lock starves lowers it. In the same run, against a plain
// std::mutex around proj_trans on the operation the library prepares for
// the pair (the same shortened pipeline it runs):
// - single points under the PROJ lock on 1, 2, 3, 4, 8 and 15 threads:
//   throughput, CPU time per point, fairness (the fewest calls of a thread
//   over the most), and in windows of their own in which every call is
//   timed, the latency (p50, p99, max); beside them the plain mutex around
//   PROJ's own unshortened operation, and the stripped copy of
//   StrippedCopy.h (the frame and a plain mutex, nothing else), what a
//   design keeping the frame's checks reaches at best;
// - single-point latency while 7 threads transform batches of 10,000
//   points, and the batches' throughput meanwhile, for one thread of
//   paced single points and for 4 threads of them back to back;
// - parallel mode against each thread running its own copy of the prepared
//   operation, without any lock, on the same thread counts;
// - parallel mode against the shared mode with threads going round more
//   pairs of CRSs than a thread keeps (4326 to and from every UTM zone, 2D
//   and 3D: 480 pairs), and the memory a thread's own operations take.
// Each figure is printed beside its goal. Of a few rounds, each figure is
// the best (a throughput the highest, with the CPU time and fairness of
// that window; a latency the lowest p99); the library and its comparison
// are measured alternately.
//   bench_threads [--seconds=S] [--rounds=N]
#include <proj.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <terravex/config/CrsConfig.h>
#include <terravex/crs/CoordTransformer.h>
#include <terravex/crs/CrsCreator.h>
#include <terravex/crs/Proj4Crs.h>

#include "BenchSupport.h"
#include "FullProjDir.h"
#include "StrippedCopy.h"
#include "crs/ProjAdapter.h"

namespace {

using namespace Terravex;
using Clock = std::chrono::steady_clock;

constexpr double lon = 9.7;
constexpr double lat = 50.3;
constexpr std::size_t batchSize = 10000;
constexpr int batchThreads = 7;
const int threadCounts[] = {1, 2, 3, 4, 8, 15};

double windowSeconds = 1.0;
int rounds = 3;

// An operation as proj_trans runs it, with the factors from the caller's
// degrees to its input and from its output to the caller's units.
struct Operation {
    PJ* operation = nullptr;
    double in = 1.0;
    double out = 1.0;
};

struct Setup {
    explicit Setup(const std::string& directory) {
        projadapter::setSearchPath(directory);
        wgs.reset(creator.createFromCode(4326, 0, false));
        utm.reset(creator.createFromCode(25832, 0, false));
        proj.operation = static_cast<PJ*>(benchsupport::operationFor(*wgs, *utm));
        double x = lon, y = lat;
        wgs->transformTo(utm.get(), x, y);
        // The entry stays: this program uses no other pair.
        const process::PreparedOperation& entry = benchsupport::preparedOperationFor(*wgs, *utm);
        prepared = {entry.operation, entry.in[0], entry.out[0]};
        stripped = std::make_unique<benchsupport::StrippedCopy>(*wgs, *utm, entry);
    }
    CrsConfig config;
    Proj4CrsCreator creator{config};
    std::unique_ptr<AbstractCrs> wgs, utm;
    Operation proj;     // PROJ's own, on the main thread's context
    Operation prepared; // the library's, shortened, on the adapter's context
    // The library's frame and a plain mutex around the same step, alone.
    std::unique_ptr<benchsupport::StrippedCopy> stripped;
};

Setup* theSetup = nullptr;

Setup& setup() {
    return *theSetup;
}

// One point through op.
double transformPoint(const Operation& op, double x, double y) {
    const PJ_COORD out =
        proj_trans(op.operation, PJ_FWD, proj_coord(x * op.in, y * op.in, 0, HUGE_VAL));
    return out.xyzt.x * op.out;
}

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Makes thread i's unit of work on that thread (its own PROJ objects, say);
// the work returns how many points it transformed.
using MakeWork = std::function<std::function<long()>(int)>;

// What one thread of a window does: its work, whether each call is timed,
// and whether the calls are paced (2 to 20 us apart at moments independent
// of the other threads, waited for busily, as requests to a server come).
struct Role {
    MakeWork make;
    bool timed = false;
    bool paced = false;
};

struct ThreadResult {
    long calls = 0;               // points of the calls completed in the window
    double cpu = 0;               // the thread's CPU time in the window, s
    std::vector<float> latencies; // of timed calls, us
};

struct WindowResult {
    std::vector<ThreadResult> threads;
    double wall = 0; // s
};

// Runs one thread per role for the window, all starting after one barrier.
WindowResult runWindow(const std::vector<Role>& roles) {
    const int count = static_cast<int>(roles.size());
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<bool> stop{false};
    WindowResult result;
    result.threads.resize(roles.size());
    std::vector<std::thread> pool;
    for (int i = 0; i < count; ++i) {
        pool.emplace_back([&, i] {
            const Role& role = roles[static_cast<std::size_t>(i)];
            ThreadResult& mine = result.threads[static_cast<std::size_t>(i)];
            const std::function<long()> work = role.make(i);
            if (role.timed) {
                mine.latencies.reserve(1 << 20);
            }
            unsigned int random = 12345u + static_cast<unsigned int>(i);
            ++ready;
            while (!go.load()) {
                std::this_thread::yield();
            }
            const double cpuStart = threadCpuSeconds();
            long calls = 0;
            for (;;) {
                if (!role.timed) {
                    const long points = work();
                    if (stop.load(std::memory_order_relaxed)) {
                        break;
                    }
                    calls += points;
                    continue;
                }
                const Clock::time_point before = Clock::now();
                const long points = work();
                const Clock::time_point after = Clock::now();
                if (stop.load(std::memory_order_relaxed)) {
                    break;
                }
                calls += points;
                mine.latencies.push_back(
                    std::chrono::duration<float, std::micro>(after - before).count());
                if (role.paced) {
                    random = random * 1103515245u + 12345u;
                    const Clock::time_point next =
                        after + std::chrono::microseconds(2 + (random >> 16) % 19);
                    while (Clock::now() < next) {
                    }
                }
            }
            mine.cpu = threadCpuSeconds() - cpuStart;
            mine.calls = calls;
        });
    }
    while (ready.load() < count) {
        std::this_thread::yield();
    }
    const Clock::time_point start = Clock::now();
    go = true;
    std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(windowSeconds)));
    stop = true;
    result.wall = std::chrono::duration<double>(Clock::now() - start).count();
    for (std::thread& thread : pool) {
        thread.join();
    }
    return result;
}

// threads equal threads, each doing makeWork's work.
std::vector<Role> equalRoles(int threads, const MakeWork& make, bool timed) {
    return std::vector<Role>(static_cast<std::size_t>(threads), Role{make, timed, false});
}

struct Throughput {
    double perSecond = 0;  // points of all threads per wall-clock second
    double cpuPerCall = 0; // CPU time of all threads per point, ns
    double fairness = 0;   // the fewest points of a thread over the most
};

Throughput throughputOf(const WindowResult& result) {
    long total = 0, fewest = -1, most = 0;
    double cpu = 0;
    for (const ThreadResult& thread : result.threads) {
        total += thread.calls;
        fewest = fewest < 0 ? thread.calls : std::min(fewest, thread.calls);
        most = std::max(most, thread.calls);
        cpu += thread.cpu;
    }
    Throughput throughput;
    throughput.perSecond = static_cast<double>(total) / result.wall;
    throughput.cpuPerCall = total > 0 ? 1e9 * cpu / static_cast<double>(total) : 0.0;
    throughput.fairness = most > 0 ? static_cast<double>(fewest) / static_cast<double>(most) : 0.0;
    return throughput;
}

// The better of two throughputs (the less disturbed window).
Throughput best(const Throughput& a, const Throughput& b) {
    return a.perSecond >= b.perSecond ? a : b;
}

// Percentiles of the timed calls' latencies, us.
struct Latency {
    double p50 = 0, p99 = 0, max = 0;
    std::size_t calls = 0;
};

Latency latencyOf(const WindowResult& result) {
    std::vector<float> samples;
    for (const ThreadResult& thread : result.threads) {
        samples.insert(samples.end(), thread.latencies.begin(), thread.latencies.end());
    }
    Latency latency;
    latency.calls = samples.size();
    if (samples.empty()) {
        return latency;
    }
    const auto at = [&](std::size_t rank) {
        std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(rank),
                         samples.end());
        return static_cast<double>(samples[rank]);
    };
    latency.p50 = at(samples.size() / 2);
    latency.p99 = at(samples.size() * 99 / 100);
    latency.max = static_cast<double>(*std::max_element(samples.begin(), samples.end()));
    return latency;
}

// The better of two latency windows (lower p99, the less disturbed).
Latency best(const Latency& a, const Latency& b) {
    return b.calls == 0 || (a.calls != 0 && a.p99 <= b.p99) ? a : b;
}

std::mutex plainMutex;

// Transforms one point first, so that in parallel mode the thread has made
// its operation before the window opens.
std::function<long()> librarySingle(int) {
    double x = lon, y = lat;
    setup().wgs->transformTo(setup().utm.get(), x, y);
    return [] {
        double px = lon, py = lat;
        setup().wgs->transformTo(setup().utm.get(), px, py);
        benchmark::DoNotOptimize(px);
        return 1L;
    };
}

// The plain mutex around proj_trans on the library's prepared operation.
std::function<long()> mutexSingle(int) {
    return [] {
        const std::lock_guard<std::mutex> guard(plainMutex);
        benchmark::DoNotOptimize(transformPoint(setup().prepared, lon, lat));
        return 1L;
    };
}

// The stripped copy: the library's frame around the same step under a plain
// mutex of its own, and nothing else (StrippedCopy.h).
std::function<long()> strippedSingle(int) {
    return [] {
        double px = lon, py = lat;
        setup().stripped->transform<true>(px, py);
        benchmark::DoNotOptimize(px);
        return 1L;
    };
}

// The same around PROJ's own operation, as a caller without the library
// would run it.
std::function<long()> projMutexSingle(int) {
    return [] {
        const std::lock_guard<std::mutex> guard(plainMutex);
        benchmark::DoNotOptimize(transformPoint(setup().proj, lon, lat));
        return 1L;
    };
}

// A thread's own copy of the prepared operation in a context of its own,
// without any lock: the ceiling for parallel transformation.
struct OwnOperation {
    OwnOperation() : context(proj_context_create()) {
        // Cloning reads the original, which the adapter's context owns; no
        // transformation runs while threads make their work.
        static std::mutex cloning;
        const std::lock_guard<std::mutex> guard(cloning);
        operation = setup().prepared;
        operation.operation = proj_clone(context, setup().prepared.operation);
        if (operation.operation == nullptr) {
            std::fprintf(stderr, "proj_clone of the prepared operation failed\n");
            std::abort();
        }
    }
    ~OwnOperation() {
        proj_destroy(operation.operation);
        proj_context_destroy(context);
    }
    OwnOperation(const OwnOperation&) = delete;
    OwnOperation& operator=(const OwnOperation&) = delete;
    PJ_CONTEXT* context;
    Operation operation;
};

std::function<long()> ownSingle(int) {
    auto own = std::make_shared<OwnOperation>();
    return [own] {
        benchmark::DoNotOptimize(transformPoint(own->operation, lon, lat));
        return 1L;
    };
}

std::function<long()> libraryBatch(int) {
    auto grid = std::make_shared<benchsupport::Grid>(batchSize, lon, lat);
    auto points = std::make_shared<benchsupport::Grid>(*grid);
    return [grid, points] {
        points->x = grid->x;
        points->y = grid->y;
        setup().wgs->transformTo(setup().utm.get(), batchSize, points->x.data(), points->y.data());
        benchmark::ClobberMemory();
        return static_cast<long>(batchSize);
    };
}

// The same batches with the plain mutex around each proj_trans.
std::function<long()> mutexBatch(int) {
    auto grid = std::make_shared<benchsupport::Grid>(batchSize, lon, lat);
    return [grid] {
        for (std::size_t i = 0; i < batchSize; ++i) {
            const std::lock_guard<std::mutex> guard(plainMutex);
            benchmark::DoNotOptimize(transformPoint(setup().prepared, grid->x[i], grid->y[i]));
        }
        return static_cast<long>(batchSize);
    };
}

const char* verdict(bool met) {
    return met ? "met" : "MISSED";
}

// Threads of single points (paced, or back to back) beside batch threads.
struct BesideBatches {
    Latency latency;
    double singlePoints = 0; // per second, all single-point threads
    double batchPoints = 0;  // per second, all batch threads
};

BesideBatches besideBatches(const MakeWork& single, const MakeWork& batch, int singleThreads,
                            bool paced) {
    const std::size_t singles = static_cast<std::size_t>(singleThreads);
    std::vector<Role> roles(singles, Role{single, true, paced});
    roles.insert(roles.end(), static_cast<std::size_t>(batchThreads), Role{batch, false, false});
    const WindowResult result = runWindow(roles);
    BesideBatches figures;
    figures.latency = latencyOf(result);
    long points[2] = {0, 0};
    for (std::size_t i = 0; i < result.threads.size(); ++i) {
        points[i < singles ? 0 : 1] += result.threads[i].calls;
    }
    figures.singlePoints = static_cast<double>(points[0]) / result.wall;
    figures.batchPoints = static_cast<double>(points[1]) / result.wall;
    return figures;
}

BesideBatches best(const BesideBatches& a, const BesideBatches& b) {
    return b.latency.calls == 0 || (a.latency.calls != 0 && a.latency.p99 <= b.latency.p99) ? a : b;
}

void printLatency(const char* what, const Latency& latency) {
    std::printf("    %-8s p50 %6.2f us  p99 %7.2f us  max %8.1f us  (%zu calls)\n", what,
                latency.p50, latency.p99, latency.max, latency.calls);
}

// Pairs of CRSs for threads going round more of them than a thread keeps:
// 4326 to and from each UTM zone (326zz north, 327zz south), for 2D and 3D
// points, each with a point of its area.
struct ManyPairs {
    struct Pair {
        const AbstractCrs* source;
        const AbstractCrs* target;
        double x, y;
        bool withZ;
    };
    std::vector<std::unique_ptr<AbstractCrs>> crss;
    std::vector<Pair> pairs;
};

ManyPairs& manyPairs() {
    static ManyPairs made = [] {
        ManyPairs many;
        const AbstractCrs* wgs = setup().wgs.get();
        for (unsigned int zone = 1; zone <= 60; ++zone) {
            const double lon = -177.0 + 6.0 * (zone - 1) + 1.0;
            for (const bool north : {true, false}) {
                many.crss.emplace_back(
                    setup().creator.createFromCode((north ? 32600 : 32700) + zone, 0, false));
                const AbstractCrs* utm = many.crss.back().get();
                for (const bool withZ : {false, true}) {
                    many.pairs.push_back({wgs, utm, lon, north ? 40.0 : -40.0, withZ});
                    many.pairs.push_back(
                        {utm, wgs, 550000.0, north ? 4400000.0 : 5600000.0, withZ});
                }
            }
        }
        return many;
    }();
    return made;
}

// One point of a pair.
void transformPair(const ManyPairs::Pair& pair) {
    double x = pair.x, y = pair.y, z = 0.0;
    if (pair.withZ) {
        pair.source->transformTo(pair.target, x, y, z);
    } else {
        pair.source->transformTo(pair.target, x, y);
    }
    benchmark::DoNotOptimize(x);
}

// Single points going round every pair, each thread from a place of its own.
std::function<long()> roundThePairs(int thread) {
    const std::vector<ManyPairs::Pair>& pairs = manyPairs().pairs;
    std::size_t next = static_cast<std::size_t>(thread) * 37;
    return [&pairs, next]() mutable {
        transformPair(pairs[next++ % pairs.size()]);
        return 1L;
    };
}

// The heap a thread's own operations take in parallel mode: threads that
// have each transformed a point of pairCount pairs, measured while they are
// still alive; per thread.
double heapPerThread(std::size_t pairCount) {
    constexpr int threads = 4;
    const std::vector<ManyPairs::Pair>& pairs = manyPairs().pairs;
    Proj4Transformer::setParallelTransformation(true);
    std::atomic<int> done{0};
    std::atomic<bool> release{false};
    const double before = benchsupport::heapInUse();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            for (std::size_t i = 0; i < pairCount; ++i) {
                transformPair(pairs[i % pairs.size()]);
            }
            ++done;
            while (!release.load()) {
                std::this_thread::yield();
            }
        });
    }
    while (done.load() < threads) {
        std::this_thread::yield();
    }
    const double after = benchsupport::heapInUse();
    release = true;
    for (std::thread& thread : pool) {
        thread.join();
    }
    Proj4Transformer::setParallelTransformation(false);
    return (after - before) / threads;
}

void printLoad() {
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3) {
        std::printf("(load average %.2f %.2f %.2f on %u cores)\n", load[0], load[1], load[2],
                    std::thread::hardware_concurrency());
    }
}

// Prints the figures of singleThreads threads of single points (paced or
// back to back) beside the batch threads, the library against the mutex,
// best of the rounds.
void besideBatchesFigures(const char* singles, int singleThreads, bool paced) {
    BesideBatches library, mutex;
    for (int round = 0; round < rounds; ++round) {
        library = best(library, besideBatches(librarySingle, libraryBatch, singleThreads, paced));
        mutex = best(mutex, besideBatches(mutexSingle, mutexBatch, singleThreads, paced));
    }
    const double singleRatio = library.singlePoints / mutex.singlePoints;
    const double p99 = library.latency.p99 / mutex.latency.p99;
    const double batchRatio = library.batchPoints / mutex.batchPoints;
    std::printf("\n%s beside %d threads transforming batches of %zu points:\n", singles,
                batchThreads, batchSize);
    std::printf("    single-point p99 %.2f of the mutex's (goal <= 1.00, %s); single points "
                "%.3f M/s against %.3f M: %.2f (goal >= 1.00, %s); batches %.2f M points/s "
                "against %.2f M: %.2f (goal >= 1.00, %s)\n",
                p99, verdict(p99 <= 1.0), library.singlePoints / 1e6, mutex.singlePoints / 1e6,
                singleRatio, verdict(singleRatio >= 1.0), library.batchPoints / 1e6,
                mutex.batchPoints / 1e6, batchRatio, verdict(batchRatio >= 1.0));
    printLatency("library", library.latency);
    printLatency("mutex", mutex.latency);
    printLoad();
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--seconds=", 10) == 0) {
            windowSeconds = std::atof(argv[i] + 10);
        } else if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
            rounds = std::max(1, std::atoi(argv[i] + 9));
        } else {
            std::fprintf(stderr, "usage: bench_threads [--seconds=S] [--rounds=N]\n");
            return 1;
        }
    }
    const std::string directory = benchsupport::fullProjDir();
    if (directory.empty()) {
        return 1;
    }
    Setup instance(directory);
    theSetup = &instance;
    std::printf("windows of %.1f s after a start barrier, best of %d rounds; 4326->25832\n",
                windowSeconds, rounds);
    printLoad();

    // Single points under the lock, against the plain mutex.
    const std::size_t counts = std::size(threadCounts);
    std::vector<Throughput> library(counts), mutex(counts), projMutex(counts), stripped(counts);
    std::vector<Latency> libraryLatency(counts), mutexLatency(counts);
    Proj4Transformer::setParallelTransformation(false);
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t c = 0; c < counts; ++c) {
            const int threads = threadCounts[c];
            library[c] = best(library[c],
                              throughputOf(runWindow(equalRoles(threads, librarySingle, false))));
            mutex[c] =
                best(mutex[c], throughputOf(runWindow(equalRoles(threads, mutexSingle, false))));
            projMutex[c] = best(
                projMutex[c], throughputOf(runWindow(equalRoles(threads, projMutexSingle, false))));
            stripped[c] = best(stripped[c],
                               throughputOf(runWindow(equalRoles(threads, strippedSingle, false))));
            libraryLatency[c] = best(
                libraryLatency[c], latencyOf(runWindow(equalRoles(threads, librarySingle, true))));
            mutexLatency[c] =
                best(mutexLatency[c], latencyOf(runWindow(equalRoles(threads, mutexSingle, true))));
        }
    }
    std::printf("\nsingle points under the PROJ lock (library) against a plain std::mutex around "
                "proj_trans on the same prepared operation (mutex):\n");
    for (std::size_t c = 0; c < counts; ++c) {
        const Throughput& l = library[c];
        const Throughput& m = mutex[c];
        const double throughputRatio = l.perSecond / m.perSecond;
        const double cpuRatio = l.cpuPerCall / m.cpuPerCall;
        const double fairnessRatio = l.fairness / m.fairness;
        std::printf("  %2d thread%s:\n", threadCounts[c], threadCounts[c] == 1 ? "" : "s");
        std::printf("    throughput   %6.2f M/s against %6.2f M/s: %.2f (goal >= 1.00, %s); "
                    "mutex around PROJ's own operation %.2f M/s\n",
                    l.perSecond / 1e6, m.perSecond / 1e6, throughputRatio,
                    verdict(throughputRatio >= 1.0), projMutex[c].perSecond / 1e6);
        std::printf("    CPU per point %5.0f ns against %5.0f ns: %.2f (goal <= 1.20, %s)\n",
                    l.cpuPerCall, m.cpuPerCall, cpuRatio, verdict(cpuRatio <= 1.2));
        if (threadCounts[c] > 1) {
            std::printf("    fairness     %6.2f against %6.2f: %.2f (goal >= 0.90, %s)\n",
                        l.fairness, m.fairness, fairnessRatio, verdict(fairnessRatio >= 0.9));
        }
        const double p99Ratio = libraryLatency[c].p99 / mutexLatency[c].p99;
        std::printf("    latency, every call timed: p99 %.2f (goal <= 1.00, %s)\n", p99Ratio,
                    verdict(p99Ratio <= 1.0));
        printLatency("library", libraryLatency[c]);
        printLatency("mutex", mutexLatency[c]);
        const Throughput& s = stripped[c];
        std::printf("    bound: the stripped copy (the frame and a plain std::mutex, nothing "
                    "else) %.2f M/s, %.2f of the mutex's; CPU per point %.2f",
                    s.perSecond / 1e6, s.perSecond / m.perSecond, s.cpuPerCall / m.cpuPerCall);
        if (threadCounts[c] > 1) {
            std::printf("; fairness %.2f", s.fairness / m.fairness);
        }
        std::printf("\n");
    }
    printLoad();

    // Single points beside batch threads: one thread of paced points, and
    // as many threads of points back to back as keep the lock always
    // wanted (how the lock shares itself out).
    besideBatchesFigures("one thread of single points (2 to 20 us apart)", 1, true);
    besideBatchesFigures("4 threads of single points back to back", 4, false);

    // Parallel mode against each thread's own copy of the prepared operation.
    std::printf("\nparallel mode against each thread's own copy of the prepared operation (no "
                "lock):\n");
    std::vector<Throughput> parallel(counts), own(counts);
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t c = 0; c < counts; ++c) {
            const int threads = threadCounts[c];
            Proj4Transformer::setParallelTransformation(true);
            parallel[c] = best(parallel[c],
                               throughputOf(runWindow(equalRoles(threads, librarySingle, false))));
            Proj4Transformer::setParallelTransformation(false);
            own[c] = best(own[c], throughputOf(runWindow(equalRoles(threads, ownSingle, false))));
        }
    }
    for (std::size_t c = 0; c < counts; ++c) {
        const double ratio = parallel[c].perSecond / own[c].perSecond;
        std::printf("  %2d thread%s: %6.2f M/s against %6.2f M/s: %.2f (goal >= 0.95, %s)\n",
                    threadCounts[c], threadCounts[c] == 1 ? " " : "s", parallel[c].perSecond / 1e6,
                    own[c].perSecond / 1e6, ratio, verdict(ratio >= 0.95));
    }
    printLoad();

    // More pairs than a thread keeps: parallel mode against the shared mode.
    for (const ManyPairs::Pair& pair : manyPairs().pairs) {
        transformPair(pair); // the shared operations, made before the windows
    }
    std::printf("\nsingle points going round %zu pairs (a thread keeps %zu), parallel mode against "
                "the shared mode:\n",
                manyPairs().pairs.size(), process::projAdapterState->threadOperationCapacity);
    const int roundThreads[] = {1, 4, 8, 15};
    for (const int threads : roundThreads) {
        Throughput parallelRound, sharedRound;
        for (int round = 0; round < rounds; ++round) {
            Proj4Transformer::setParallelTransformation(true);
            parallelRound = best(
                parallelRound, throughputOf(runWindow(equalRoles(threads, roundThePairs, false))));
            Proj4Transformer::setParallelTransformation(false);
            sharedRound = best(sharedRound,
                               throughputOf(runWindow(equalRoles(threads, roundThePairs, false))));
        }
        const double ratio = parallelRound.perSecond / sharedRound.perSecond;
        std::printf("  %2d thread%s: %6.2f M/s against %6.2f M/s: %.2f (goal >= 1.00, %s)\n",
                    threads, threads == 1 ? " " : "s", parallelRound.perSecond / 1e6,
                    sharedRound.perSecond / 1e6, ratio, verdict(ratio >= 1.0));
    }
    const double onePair = heapPerThread(1);
    const double kept = heapPerThread(process::projAdapterState->threadOperationCapacity);
    std::printf("memory of a thread's own operations in parallel mode: %.0f KiB with 1 pair, "
                "%.0f KiB with %zu pairs (%.1f KiB per pair)\n",
                onePair / 1024, kept / 1024, process::projAdapterState->threadOperationCapacity,
                (kept - onePair) / 1024 /
                    static_cast<double>(process::projAdapterState->threadOperationCapacity - 1));
    printLoad();
    return 0;
}
