// Several threads at once: CRSs created and used on many threads give the
// results of one thread, and a code or a pair of CRSs being set up holds up
// only the threads that need that code or pair.
#include <algorithm>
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
#include "crs/ProjAdapter.h"
#include "process/ProcessState.h"
#include "process/ProjLock.h"
#include "support/TestSupport.h"

namespace Terravex {
namespace test {
namespace {

constexpr int threadCount = 8;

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

// Threads that need the same pairs at once, with a cache too small to keep
// them, create and drop operations all the time: each pair is stored once
// (a second copy would leak and leave the recency list naming a pair twice,
// which a later eviction would look up after it is gone).
TEST(CrsConcurrency, PairsMadeAtOnceAreStoredOnce) {
    useProjFixture();
    CreatorFixture fixture;
    process::ProjAdapterState& adapter = *process::projAdapterState;
    adapter.operationCapacity = 2;
    std::vector<std::unique_ptr<AbstractCrs>> crss;
    crss.emplace_back(fixture.creator.createFromCode(4326, 0, false));
    for (const unsigned int code : projectedCodes) {
        crss.emplace_back(fixture.creator.createFromCode(code, 0, false));
    }
    // More threads than cores, so that threads are preempted inside the
    // creation's steps as well as between them.
    const int threadsAtOnce =
        4 * static_cast<int>(std::max(4u, std::thread::hardware_concurrency()));
    constexpr int rounds = 300;
    StartLine start(threadsAtOnce);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadsAtOnce; ++t) {
        threads.emplace_back([&, t] {
            start.arriveAndWait();
            for (int round = 0; round < rounds; ++round) {
                // Threads go round the pairs from different starts, so that
                // some thread is always at the end of some pair's creation.
                const AbstractCrs& target = *crss[1 + (round + t) % (crss.size() - 1)];
                double x = 9, y = 50;
                try {
                    crss[0]->transformTo(&target, x, y);
                } catch (...) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(0, failures.load());
    EXPECT_LE(adapter.operations.size(), adapter.operationCapacity);
    EXPECT_EQ(adapter.operations.size(), adapter.recency.size());
    for (const process::OperationKey& key : adapter.recency) {
        EXPECT_EQ(1, std::count(adapter.recency.begin(), adapter.recency.end(), key));
        EXPECT_EQ(1u, adapter.operations.count(key));
    }
}

// A code being initialised holds up neither the creation of other codes nor
// anything but the threads asking for that same code, which then share the
// one definition made.
TEST(CrsConcurrency, ACodeBeingInitialisedHoldsUpOnlyThatCode) {
    useProjFixture();
    CreatorFixture fixture;
    const unsigned int slowCode = 25832;
    // Stands for a thread inside PROJ with slowCode.
    ASSERT_TRUE(process::projDefCache.creations.tryClaim(slowCode));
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
    // The pending initialisation failed (nothing was stored): the waiter asks
    // PROJ itself.
    process::projDefCache.creations.settle(slowCode);
    waiter.join();
    EXPECT_TRUE(created.load());
    const std::unique_ptr<AbstractCrs> again(fixture.creator.createFromCode(slowCode, 0, false));
    EXPECT_EQ(waiterDefinition, static_cast<const Proj4Crs&>(*again).getProjDef());
}

// A making that throws ends its claim, so the threads waiting for the key
// (and any later caller) make it themselves instead of waiting for ever;
// a making that succeeds is what every waiter gets.
TEST(SingleFlightConcurrency, AThrowingMakingLeavesTheKeyToTheNextAndWaitersGetWhatIsStored) {
    process::SingleFlight<int> flight;
    std::mutex mutex;
    std::map<int, int> stored;
    const auto find = [&]() -> const int* {
        const auto found = stored.find(1);
        return found != stored.end() ? &found->second : nullptr;
    };
    const auto store = [&](int made) -> const int* { return &(stored[1] = made); };
    std::unique_lock<std::mutex> held(mutex);
    EXPECT_THROW(flight.findOrMake(
                     1, held, find, []() -> int { throw std::runtime_error("no memory"); }, store),
                 std::runtime_error);
    EXPECT_FALSE(held.owns_lock());
    EXPECT_TRUE(flight.tryClaim(1)) << "the claim outlived the throw";
    flight.settle(1);

    held.lock();
    std::atomic<int> makings{0};
    std::atomic<bool> waiting{false};
    std::thread waiter;
    const int* made = flight.findOrMake(
        1, held, find,
        [&] {
            ++makings;
            // The waiter starts while the key is being made and must wait.
            waiter = std::thread([&] {
                std::unique_lock<std::mutex> own(mutex);
                waiting = true;
                const int* got = flight.findOrMake(
                    1, own, find, [&] { return ++makings, 0; }, store);
                EXPECT_EQ(42, *got);
            });
            while (!waiting) {
                std::this_thread::yield();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return 42;
        },
        store);
    held.unlock();
    waiter.join();
    EXPECT_EQ(42, *made);
    EXPECT_EQ(1, makings.load());
}

// A thread taking the PROJ lock for one single point.
class WaitingPoint {
public:
    explicit WaitingPoint(process::ProjLock& lock)
        : thread([this, &lock] {
              const std::lock_guard<process::ProjLock> guard(lock);
              hadTheLock = true;
          }) {}
    ~WaitingPoint() { thread.join(); }

    std::atomic<bool> hadTheLock{false};

private:
    std::thread thread;
};

// A batch holding lock going on point after point, letting waiting points
// in between, until point has had the lock or 30 s have passed; whether it
// had. The batch's lock is given up at the end.
bool batchLetsIn(process::ProjLock& lock, const WaitingPoint& point) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!point.hadTheLock && std::chrono::steady_clock::now() < deadline) {
        lock.letWaitingPointIn();
    }
    const bool had = point.hadTheLock;
    lock.unlock();
    return had;
}

// A point that comes while a batch holds the PROJ lock is let in between
// two of the batch's points (a batch holding a plain mutex would keep it
// out to its end).
TEST(ProjLockConcurrency, APointWaitingBehindABatchGetsInBetweenItsPoints) {
    process::ProjLock lock;
    const process::ProjLock::BatchRun running(lock);
    lock.lockForBatch();
    const WaitingPoint point(lock);
    EXPECT_TRUE(batchLetsIn(lock, point)) << "the point waited for the whole batch";
}

// A point that has to wait while a batch runs, here behind another point,
// is not passed by the batch when the lock comes free: a point asleep in
// the mutex unannounced lost the lock to the batches again and again.
TEST(ProjLockConcurrency, APointWaitingWhileABatchRunsIsNotPassedByIt) {
    process::ProjLock lock;
    const process::ProjLock::BatchRun running(lock);
    lock.lock(); // another point's
    const WaitingPoint point(lock);
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the point waits
    lock.unlock();
    lock.lockForBatch(); // the batch's next chunk
    EXPECT_TRUE(batchLetsIn(lock, point)) << "the batch passed the waiting point";
}

// An operation is created without the PROJ lock, once per pair: a pair
// some thread is creating holds up neither transformations of other pairs
// nor the creation of other pairs, only the threads that need that pair.
TEST(CrsConcurrency, APairBeingCreatedHoldsUpOnlyThatPair) {
    useProjFixture();
    CreatorFixture fixture;
    const std::unique_ptr<AbstractCrs> wgs(fixture.creator.createFromCode(4326, 0, true));
    const std::unique_ptr<AbstractCrs> utm(fixture.creator.createFromCode(25832, 0, true));
    const std::unique_ptr<AbstractCrs> gk(fixture.creator.createFromCode(31467, 0, true));
    const projadapter::DefinitionFacts* wgsDefinition =
        projadapter::handleOf(static_cast<const Proj4Crs&>(*wgs).getProjDef());
    const projadapter::DefinitionFacts* utmDefinition =
        projadapter::handleOf(static_cast<const Proj4Crs&>(*utm).getProjDef());
    process::ProjAdapterState& adapter = *process::projAdapterState;
    // Stands for a thread inside PROJ creating 4326 -> 25832.
    ASSERT_TRUE(adapter.creations.tryClaim({wgsDefinition, utmDefinition}));
    std::thread other([&] {
        double x = 9, y = 50;
        wgs->transformTo(gk.get(), x, y);
        utm->transformTo(wgs.get(), x, y);
    });
    other.join();

    std::atomic<bool> transformed{false};
    double x = 9, y = 50;
    std::thread waiter([&] {
        wgs->transformTo(utm.get(), x, y);
        transformed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(transformed.load()) << "a pair being created was created a second time";
    // The other creation failed (nothing was stored): the waiter creates the
    // operation itself.
    adapter.creations.settle({wgsDefinition, utmDefinition});
    waiter.join();
    EXPECT_TRUE(transformed.load());
    EXPECT_NEAR(500000.0, x, 1e-6);
    EXPECT_EQ(1u, adapter.operations.count({wgsDefinition, utmDefinition}));
}

} // namespace
} // namespace test
} // namespace Terravex
