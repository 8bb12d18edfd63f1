// Several threads at once: the PROJ lock runs one task at a time, and CRSs
// created and used on many threads give the results of one thread.
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <terravex/crs/Proj4Crs.h>

#include "CrsTestSupport.h"
#include "crs/ProjLock.h"
#include "process/ProcessState.h"
#include "support/TestSupport.h"

namespace Terravex {
namespace test {
namespace {

constexpr int threadCount = 8;

struct LockedWork {
    std::atomic<bool> inside{false};
    std::atomic<int> overlaps{0};
    long counter = 0; // written only under the lock
};

// The job given to the lock: it travels by copy, so the shared state is
// reached through a pointer and the result comes back in the job.
struct CountJob {
    LockedWork* work;
    long seen;
};

void countUnderLock(void* argument) {
    CountJob& job = *static_cast<CountJob*>(argument);
    if (job.work->inside.exchange(true)) {
        job.work->overlaps.fetch_add(1);
    }
    job.seen = ++job.work->counter;
    job.work->inside.store(false);
}

void throwUnderLock(void* argument) {
    countUnderLock(argument);
    throw std::runtime_error(std::to_string(static_cast<CountJob*>(argument)->seen));
}

TEST(CrsConcurrency, ProjLockRunsOneJobAtATimeAndHandsEachCallerItsResult) {
    ProjLock lock;
    LockedWork work;
    constexpr int runsPerThread = 20000;
    constexpr int plainRuns = 2000;
    constexpr long total = threadCount * runsPerThread + plainRuns;
    StartLine start(threadCount + 1);
    // Every count is handed out exactly once, to the caller whose job made it.
    std::vector<std::atomic<int>> seen(total + 1);
    std::atomic<int> thrown{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            start.arriveAndWait();
            for (int i = 0; i < runsPerThread; ++i) {
                CountJob job{&work, 0};
                if ((i + t) % 1000 == 0) {
                    try {
                        lock.run(throwUnderLock, &job, sizeof job);
                        ADD_FAILURE() << "the job's exception was lost";
                    } catch (const std::runtime_error& e) {
                        thrown.fetch_add(1);
                        seen[std::stol(e.what())].fetch_add(1);
                    }
                } else {
                    // Short and long jobs give their results back at
                    // different times; both must reach their callers.
                    lock.run(countUnderLock, &job, sizeof job,
                             i % 3 == 0 ? ProjLock::Length::longJob : ProjLock::Length::shortJob);
                    seen[job.seen].fetch_add(1);
                }
            }
        });
    }
    // One more thread takes the lock the plain way now and then.
    threads.emplace_back([&] {
        start.arriveAndWait();
        for (int i = 0; i < plainRuns; ++i) {
            std::lock_guard<ProjLock> guard(lock);
            CountJob job{&work, 0};
            countUnderLock(&job);
            seen[job.seen].fetch_add(1);
        }
    });
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(0, work.overlaps.load());
    EXPECT_EQ(total, work.counter);
    EXPECT_EQ(threadCount * runsPerThread / 1000, thrown.load());
    for (long count = 1; count <= total; ++count) {
        ASSERT_EQ(1, seen[count].load()) << "count " << count;
    }
}

// What one thread does: create CRSs of every code and transform points from
// geographic coordinates to each code and back.
struct Results {
    std::vector<double> values;
    std::map<unsigned int, const void*> definitions;
};

const unsigned int projectedCodes[] = {25832, 31467, 3857, 2056, 27700, 28992, 3035};

Results work(const CrsCreator& creator, int rotation) {
    Results results;
    const std::unique_ptr<AbstractCrs> wgs(creator.createFromCode(4326, 0, false));
    results.definitions[4326] = static_cast<const Proj4Crs&>(*wgs).getProjDef();
    const int count = sizeof projectedCodes / sizeof projectedCodes[0];
    for (int k = 0; k < count; ++k) {
        // Each thread starts at another code, so that different codes are
        // initialised side by side as well as the same code.
        const unsigned int code = projectedCodes[(k + rotation) % count];
        const std::unique_ptr<AbstractCrs> projected(creator.createFromCode(code, 0, false));
        results.definitions[code] = static_cast<const Proj4Crs&>(*projected).getProjDef();
        for (double lon = 4.0; lon <= 12.0; lon += 2.0) {
            for (double lat = 47.0; lat <= 53.0; lat += 2.0) {
                double x = lon, y = lat;
                wgs->transformTo(projected.get(), x, y);
                results.values.push_back(x);
                results.values.push_back(y);
                projected->transformTo(wgs.get(), x, y);
                results.values.push_back(x);
                results.values.push_back(y);
            }
        }
    }
    return results;
}

TEST(CrsConcurrency, ThreadsCreatingAndTransformingAtOnceGetOneThreadsResults) {
    useProjFixture();
    CreatorFixture fixture;
    std::vector<Results> results(threadCount);
    StartLine start(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            start.arriveAndWait();
            // Half of the threads share their starting code.
            results[t] = work(fixture.creator, t % 2 == 0 ? 0 : t);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }

    // One initialisation per code, seen by every thread.
    const std::size_t codes = 1 + sizeof projectedCodes / sizeof projectedCodes[0];
    EXPECT_EQ(codes, process::projAdapterState->definitions.size());
    EXPECT_EQ(codes + 1, process::projDefCache.definitions.size());

    for (int t = 0; t < threadCount; ++t) {
        SCOPED_TRACE(t);
        const Results alone = work(fixture.creator, t % 2 == 0 ? 0 : t);
        EXPECT_EQ(alone.definitions, results[t].definitions);
        ASSERT_EQ(alone.values.size(), results[t].values.size());
        for (std::size_t i = 0; i < alone.values.size(); ++i) {
            ASSERT_EQ(alone.values[i], results[t].values[i]) << "value " << i;
        }
    }
}

// A code being initialised holds up neither the creation of other codes nor
// anything but the threads asking for that same code, which then share the
// one definition made.
TEST(CrsConcurrency, ACodeBeingInitialisedHoldsUpOnlyThatCode) {
    useProjFixture();
    CreatorFixture fixture;
    const unsigned int slowCode = 25832;
    {
        // Stands for a thread inside PROJ with slowCode.
        std::lock_guard<std::mutex> guard(process::projDefCache.mutex);
        process::projDefCache.pending.insert(slowCode);
    }
    std::thread other([&] { delete fixture.creator.createFromCode(31467, 0, false); });
    other.join();

    std::atomic<bool> created{false};
    const void* waiterDefinition = nullptr;
    std::thread waiter([&] {
        const std::unique_ptr<AbstractCrs> crs(fixture.creator.createFromCode(slowCode, 0, false));
        waiterDefinition = static_cast<const Proj4Crs&>(*crs).getProjDef();
        created = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(created.load()) << "a pending code was initialised a second time";
    {
        std::lock_guard<std::mutex> guard(process::projDefCache.mutex);
        process::projDefCache.pending.erase(slowCode);
    }
    // The pending initialisation failed (nothing was stored): the waiter asks
    // PROJ itself.
    process::projDefCache.settled.notify_all();
    waiter.join();
    EXPECT_TRUE(created.load());
    const std::unique_ptr<AbstractCrs> again(fixture.creator.createFromCode(slowCode, 0, false));
    EXPECT_EQ(waiterDefinition, static_cast<const Proj4Crs&>(*again).getProjDef());
}

} // namespace
} // namespace test
} // namespace Terravex
