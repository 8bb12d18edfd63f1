// Transformation on several threads at once, 4326 -> 25832, every figure
// over a fixed wall-clock window: each thread counts its calls until the
// window closes, and a throughput is the total over the wall time (a mean of
// per-thread times would hide a thread an unfair lock starves). Against, in
// the same run, a plain std::mutex around proj_trans on the operation PROJ
// makes for the same definitions, and per-thread PROJ operations without any
// lock:
// - single points under the PROJ lock, 1 and 8 threads, with CPU time per
//   point;
// - single-point latency (p50, p99, max) while 7 threads transform batches
//   of 10,000 points;
// - parallel mode on 8 and 14 threads against each thread running its own
//   copy of PROJ's operation.
// Each figure is the best of a few rounds, the library and its comparison
// measured alternately.
//   bench_threads [--seconds=S] [--rounds=N]
#include <proj.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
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
#include "crs/ProjAdapter.h"

namespace {

using namespace Terravex;
using Clock = std::chrono::steady_clock;

constexpr double lon = 9.7;
constexpr double lat = 50.3;
constexpr std::size_t batchSize = 10000;

double windowSeconds = 1.0;
int rounds = 3;

struct Setup {
    Setup() {
        projadapter::setSearchPath(std::string(TERRAVEX_TEST_DATA_DIR) + "/proj");
        wgs.reset(creator.createFromCode(4326, 0, false));
        utm.reset(creator.createFromCode(25832, 0, false));
        operation = static_cast<PJ*>(benchsupport::operationFor(*wgs, *utm));
        double x = lon, y = lat;
        wgs->transformTo(utm.get(), x, y);
    }
    CrsConfig config;
    Proj4CrsCreator creator{config};
    std::unique_ptr<AbstractCrs> wgs, utm;
    PJ* operation = nullptr; // PROJ's own, on the main thread's context
};

Setup& setup() {
    static Setup instance;
    return instance;
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

struct Throughput {
    double perSecond = 0;  // calls of all threads per wall-clock second
    double cpuPerCall = 0; // CPU time of the process per call, ns
};

// Runs threads threads for the window; each calls work(), which does one unit
// and returns how many calls it made, until the window closes. makeWork(i)
// makes thread i's work on that thread (its own PROJ objects, say).
Throughput window(int threads, const std::function<std::function<long()>(int)>& makeWork) {
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<bool> stop{false};
    std::vector<long> counts(static_cast<std::size_t>(threads), 0);
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) {
        pool.emplace_back([&, i] {
            const std::function<long()> work = makeWork(i);
            ++ready;
            while (!go.load()) {
                std::this_thread::yield();
            }
            long calls = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                calls += work();
            }
            counts[static_cast<std::size_t>(i)] = calls;
        });
    }
    while (ready.load() < threads) {
        std::this_thread::yield();
    }
    const double cpuStart = cpuSeconds();
    const Clock::time_point start = Clock::now();
    go = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(windowSeconds));
    stop = true;
    const Clock::time_point end = Clock::now();
    for (std::thread& thread : pool) {
        thread.join();
    }
    const double cpu = cpuSeconds() - cpuStart;
    long total = 0;
    for (long count : counts) {
        total += count;
    }
    const double wall = std::chrono::duration<double>(end - start).count();
    return {static_cast<double>(total) / wall, total > 0 ? 1e9 * cpu / total : 0.0};
}

// The better of two throughputs (the less disturbed run).
Throughput best(const Throughput& a, const Throughput& b) {
    return a.perSecond >= b.perSecond ? a : b;
}

std::mutex plainMutex;

// Transforms one point first, so that in parallel mode the thread has made
// its operation before the window opens.
std::function<long()> librarySingle(int) {
    double x = lon, y = lat;
    setup().wgs->transformTo(setup().utm.get(), x, y);
    return [] {
        double x = lon, y = lat;
        setup().wgs->transformTo(setup().utm.get(), x, y);
        return 1L;
    };
}

std::function<long()> mutexSingle(int) {
    return [] {
        const std::lock_guard<std::mutex> guard(plainMutex);
        const PJ_COORD out =
            proj_trans(setup().operation, PJ_FWD, proj_coord(lon, lat, 0, HUGE_VAL));
        return out.xyzt.x != 0 ? 1L : 0L;
    };
}

// A thread's own copy of PROJ's operation in a context of its own, without
// any lock: the ceiling for parallel transformation.
struct OwnOperation {
    OwnOperation() : context(proj_context_create()) {
        // Cloning reads the original, which the main thread's context owns.
        static std::mutex cloning;
        const std::lock_guard<std::mutex> guard(cloning);
        operation = proj_clone(context, setup().operation);
    }
    ~OwnOperation() {
        proj_destroy(operation);
        proj_context_destroy(context);
    }
    PJ_CONTEXT* context;
    PJ* operation = nullptr;
};

std::function<long()> ownSingle(int) {
    auto own = std::make_shared<OwnOperation>();
    return [own] {
        const PJ_COORD out = proj_trans(own->operation, PJ_FWD, proj_coord(lon, lat, 0, HUGE_VAL));
        return out.xyzt.x != 0 ? 1L : 0L;
    };
}

// Percentiles of latencies in microseconds, and the batch threads' points
// per second meanwhile.
struct Latency {
    double p50 = 0, p99 = 0, max = 0;
    std::size_t calls = 0;
    double batchPoints = 0;
};

// Single-point calls on this thread (call) while 7 threads run batches
// (makeBatch), for the window; the latency of each call. The calls come at
// moments independent of the batches, 2 to 20 us apart (waited for busily,
// so that waking up is not part of it), as requests to a server would.
Latency latencyUnderBatches(const std::function<void()>& call,
                            const std::function<std::function<long()>(int)>& makeBatch) {
    std::vector<double> samples;
    samples.reserve(1 << 20);
    std::atomic<bool> stop{false};
    std::atomic<int> ready{0};
    std::atomic<long> batchPoints{0};
    std::vector<std::thread> pool;
    for (int i = 0; i < 7; ++i) {
        pool.emplace_back([&, i] {
            const std::function<long()> work = makeBatch(i);
            ++ready;
            long points = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                points += work();
            }
            batchPoints += points;
        });
    }
    while (ready.load() < 7) {
        std::this_thread::yield();
    }
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(windowSeconds));
    unsigned int random = 12345;
    for (Clock::time_point now = start; now < end;) {
        call();
        const Clock::time_point after = Clock::now();
        samples.push_back(std::chrono::duration<double, std::micro>(after - now).count());
        random = random * 1103515245u + 12345u;
        const Clock::time_point next = after + std::chrono::microseconds(2 + (random >> 16) % 19);
        while ((now = Clock::now()) < next) {
        }
    }
    stop = true;
    for (std::thread& thread : pool) {
        thread.join();
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    std::sort(samples.begin(), samples.end());
    Latency latency;
    latency.calls = samples.size();
    latency.batchPoints = static_cast<double>(batchPoints.load()) / wall;
    if (!samples.empty()) {
        latency.p50 = samples[samples.size() / 2];
        latency.p99 = samples[samples.size() * 99 / 100];
        latency.max = samples.back();
    }
    return latency;
}

// The better of two latency runs (lower p99, the less disturbed).
Latency best(const Latency& a, const Latency& b) {
    return b.calls == 0 || (a.calls != 0 && a.p99 <= b.p99) ? a : b;
}

std::function<long()> libraryBatch(int) {
    auto grid = std::make_shared<benchsupport::Grid>(batchSize, lon, lat);
    auto points = std::make_shared<benchsupport::Grid>(*grid);
    return [grid, points] {
        points->x = grid->x;
        points->y = grid->y;
        setup().wgs->transformTo(setup().utm.get(), batchSize, points->x.data(), points->y.data());
        return static_cast<long>(batchSize);
    };
}

// The same batches with the plain mutex around each proj_trans.
std::function<long()> mutexBatch(int) {
    auto grid = std::make_shared<benchsupport::Grid>(batchSize, lon, lat);
    return [grid] {
        for (std::size_t i = 0; i < batchSize; ++i) {
            const std::lock_guard<std::mutex> guard(plainMutex);
            const PJ_COORD out = proj_trans(setup().operation, PJ_FWD,
                                            proj_coord(grid->x[i], grid->y[i], 0, HUGE_VAL));
            benchmark::DoNotOptimize(out);
        }
        return static_cast<long>(batchSize);
    };
}

void printLatency(const char* what, const Latency& latency) {
    std::printf("  %-40s p50 %6.2f us  p99 %7.2f us  max %7.0f us  (%zu calls; batches %.2f M "
                "points/s)\n",
                what, latency.p50, latency.p99, latency.max, latency.calls,
                latency.batchPoints / 1e6);
}

const char* verdict(bool met) {
    return met ? "met" : "MISSED";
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
    setup();
    std::printf("windows of %.1f s, best of %d rounds\n", windowSeconds, rounds);

    // Single points under the lock.
    Throughput library1, library8, mutex1, mutex8;
    Proj4Transformer::setParallelTransformation(false);
    for (int round = 0; round < rounds; ++round) {
        library1 = best(library1, window(1, librarySingle));
        mutex1 = best(mutex1, window(1, mutexSingle));
        library8 = best(library8, window(8, librarySingle));
        mutex8 = best(mutex8, window(8, mutexSingle));
    }
    const double libraryScaling = library8.perSecond / library1.perSecond;
    const double mutexScaling = mutex8.perSecond / mutex1.perSecond;
    const double cpuRatio = library8.cpuPerCall / mutex8.cpuPerCall;
    std::printf("single points, locked: 1 thread %.2f M/s, 8 threads %.2f M/s (%.0f ns CPU per "
                "point)\n",
                library1.perSecond / 1e6, library8.perSecond / 1e6, library8.cpuPerCall);
    std::printf("plain mutex around proj_trans: 1 thread %.2f M/s, 8 threads %.2f M/s (%.0f ns "
                "CPU per point)\n",
                mutex1.perSecond / 1e6, mutex8.perSecond / 1e6, mutex8.cpuPerCall);
    std::printf("8 threads / 1 thread: library %.2f, plain mutex %.2f (goal: library >= mutex, "
                "%s)\n",
                libraryScaling, mutexScaling, verdict(libraryScaling >= mutexScaling));
    std::printf("CPU per point, 8 threads, library / plain mutex: %.2f (goal <= 1.2, %s)\n",
                cpuRatio, verdict(cpuRatio <= 1.2));

    // Latency of single points while 7 threads run batches.
    Latency libraryLatency, mutexLatency;
    for (int round = 0; round < rounds; ++round) {
        libraryLatency =
            best(libraryLatency, latencyUnderBatches(
                                     [] {
                                         double x = lon, y = lat;
                                         setup().wgs->transformTo(setup().utm.get(), x, y);
                                         benchmark::DoNotOptimize(x);
                                     },
                                     libraryBatch));
        mutexLatency =
            best(mutexLatency, latencyUnderBatches(
                                   [] {
                                       const std::lock_guard<std::mutex> guard(plainMutex);
                                       const PJ_COORD out =
                                           proj_trans(setup().operation, PJ_FWD,
                                                      proj_coord(lon, lat, 0, HUGE_VAL));
                                       benchmark::DoNotOptimize(out);
                                   },
                                   mutexBatch));
    }
    std::printf("single-point latency while 7 threads transform batches of %zu points:\n",
                batchSize);
    printLatency("library (transformTo, batches locked)", libraryLatency);
    printLatency("plain mutex around proj_trans", mutexLatency);
    std::printf("  goal: library p50 and p99 <= the mutex's: p50 %s, p99 %s\n",
                verdict(libraryLatency.p50 <= mutexLatency.p50),
                verdict(libraryLatency.p99 <= mutexLatency.p99));

    // Parallel mode against each thread's own copy of PROJ's operation.
    for (int threads : {8, 14}) {
        Throughput parallel, own;
        for (int round = 0; round < rounds; ++round) {
            Proj4Transformer::setParallelTransformation(true);
            parallel = best(parallel, window(threads, librarySingle));
            Proj4Transformer::setParallelTransformation(false);
            own = best(own, window(threads, ownSingle));
        }
        const double ratio = parallel.perSecond / own.perSecond;
        std::printf("parallel mode, %d threads: %.2f M/s; own PROJ operation per thread %.2f M/s; "
                    "ratio %.2f (goal >= 0.95, %s)\n",
                    threads, parallel.perSecond / 1e6, own.perSecond / 1e6, ratio,
                    verdict(ratio >= 0.95));
    }
    return 0;
}
