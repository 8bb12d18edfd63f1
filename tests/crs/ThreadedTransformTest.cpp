// Threads transforming single points and batches at once: under the PROJ
// lock (where a batch lets waiting single points in between its points) and
// in parallel mode, where threads with their own copies of the operations
// get the locked results, do not need the lock to transform and keep a
// bounded number of copies.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <terravex/crs/CoordTransformer.h>
#include <terravex/crs/Proj4Crs.h>

#include "CrsTestSupport.h"
#include "crs/ProjAdapter.h"
#include "process/ProcessState.h"
#include "support/TestSupport.h"

namespace Terravex {
namespace test {
namespace {

constexpr int threadCount = 8;

struct CrsPair {
    std::unique_ptr<AbstractCrs> source, target;
    double east, north, step; // source area, easting or longitude first
};

std::vector<CrsPair> makePairs(const CrsCreator& creator) {
    static const struct {
        unsigned int from, to;
        bool threeD;
        double east, north, step;
    } specs[] = {
        {4326, 25832, false, 6.0, 47.5, 0.2}, {25832, 4326, false, 350000, 5300000, 20000},
        {4326, 31467, true, 6.0, 47.5, 0.2},  {31467, 25832, true, 3350000, 5300000, 20000},
        {4326, 3857, false, 6.0, 47.5, 0.2},  {4326, 28992, false, 4.0, 51.0, 0.05},
    };
    std::vector<CrsPair> pairs;
    for (const auto& spec : specs) {
        const unsigned int vertical = spec.threeD ? 5783 : 0;
        pairs.push_back(
            {std::unique_ptr<AbstractCrs>(creator.createFromCode(spec.from, vertical, false)),
             std::unique_ptr<AbstractCrs>(creator.createFromCode(spec.to, vertical, false)),
             spec.east, spec.north, spec.step});
    }
    return pairs;
}

// The bits of every result of single-point and batch transformations over
// all pairs.
std::vector<std::uint64_t> transformAll(const std::vector<CrsPair>& pairs) {
    std::vector<std::uint64_t> bits;
    auto keep = [&bits](double value) {
        std::uint64_t b;
        std::memcpy(&b, &value, sizeof b);
        bits.push_back(b);
    };
    const std::size_t count = projadapter::maxArrayCount + 44;
    for (const CrsPair& pair : pairs) {
        const bool threeD = pair.source->getDim() == 3;
        std::vector<double> x(count), y(count), z(count);
        for (std::size_t i = 0; i < count; ++i) {
            x[i] = pair.east + pair.step * static_cast<double>(i % 17);
            y[i] = pair.north + pair.step * static_cast<double>(i / 17);
            z[i] = 50.0 + static_cast<double>(i);
        }
        for (std::size_t i = 0; i < count; i += 7) {
            double px = x[i], py = y[i], pz = z[i];
            if (threeD) {
                pair.source->transformTo(pair.target.get(), px, py, pz);
            } else {
                pair.source->transformTo(pair.target.get(), px, py);
            }
            keep(px);
            keep(py);
            keep(pz);
        }
        std::vector<int> results(count);
        if (threeD) {
            pair.source->transformTo(pair.target.get(), count, x.data(), y.data(), z.data(), 1,
                                     results.data());
        } else {
            pair.source->transformTo(pair.target.get(), count, x.data(), y.data(), 1,
                                     results.data());
        }
        for (std::size_t i = 0; i < count; ++i) {
            keep(x[i]);
            keep(y[i]);
            keep(z[i]);
            keep(results[i]);
        }
    }
    return bits;
}

TEST(TransformThreadsConcurrency, LockedBatchesOnEightThreadsGetOneThreadsResults) {
    useProjFixture();
    CreatorFixture fixture;
    const std::vector<CrsPair> pairs = makePairs(fixture.creator);
    const std::vector<std::uint64_t> alone = transformAll(pairs);
    // Rounds whose results differ from those of one thread alone.
    std::vector<int> differing(threadCount, 0);
    StartLine start(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            start.arriveAndWait();
            for (int round = 0; round < 3; ++round) {
                if (transformAll(pairs) != alone) {
                    ++differing[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < threadCount; ++t) {
        EXPECT_EQ(0, differing[t]) << "thread " << t;
    }
}

TEST(TransformThreadsConcurrency, ParallelModeGetsTheLockedResultsWithoutTheLock) {
    useProjFixture();
    CreatorFixture fixture;
    const std::vector<CrsPair> pairs = makePairs(fixture.creator);
    EXPECT_FALSE(Proj4Transformer::isParallelTransformation());
    const std::vector<std::uint64_t> locked = transformAll(pairs);

    Proj4Transformer::setParallelTransformation(true);
    EXPECT_TRUE(Proj4Transformer::isParallelTransformation());
    std::vector<std::vector<std::uint64_t>> first(threadCount), second(threadCount);
    std::atomic<int> warmedUp{0};
    std::atomic<bool> lockHeld{false};
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            // The first round makes the thread's copies (under the lock).
            first[t] = transformAll(pairs);
            warmedUp.fetch_add(1);
            while (!lockHeld.load()) {
                std::this_thread::yield();
            }
            // The second round runs while another thread holds the lock.
            second[t] = transformAll(pairs);
            finished.fetch_add(1);
        });
    }
    while (warmedUp.load() < threadCount) {
        std::this_thread::yield();
    }
    {
        std::lock_guard<process::ProjLock> guard(process::projLock);
        lockHeld.store(true);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (finished.load() < threadCount && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(threadCount, finished.load()) << "transformations waited for the PROJ lock";
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < threadCount; ++t) {
        SCOPED_TRACE(t);
        EXPECT_TRUE(first[t] == locked);
        EXPECT_TRUE(second[t] == locked);
    }

    // Switched off, the shared operations serve again.
    Proj4Transformer::setParallelTransformation(false);
    EXPECT_TRUE(transformAll(pairs) == locked);
}

TEST(ParallelTransform, EachThreadKeepsABoundedNumberOfCopies) {
    useProjFixture();
    CreatorFixture fixture;
    const std::vector<CrsPair> pairs = makePairs(fixture.creator);
    const std::vector<std::uint64_t> locked = transformAll(pairs);

    process::projAdapterState->threadOperationCapacity = 2;
    Proj4Transformer::setParallelTransformation(true);
    const process::ThreadOperations& mine = process::threadOperations;
    std::thread([&] {
        // The thread keeps the first two pairs; the others run on the shared
        // operations, with the same results.
        EXPECT_TRUE(transformAll(pairs) == locked);
        EXPECT_EQ(2u, process::threadOperations.operations.size());
        EXPECT_EQ(2u, process::threadOperations.recency.size());
        EXPECT_TRUE(transformAll(pairs) == locked);
    }).join();
    // This thread keeps none of its own (its context served to create the
    // shared operations).
    EXPECT_EQ(0u, mine.operations.size());
}

// A thread going round more pairs than it keeps runs the others on the
// shared operation (the same bits), keeping its own set, and copies a
// missed pair only every copyEveryNthMissWhenFull-th miss.
TEST(ParallelTransform, AtItsBoundRunsMissedPairsOnTheSharedOperation) {
    useProjFixture();
    CreatorFixture fixture;
    const std::vector<CrsPair> pairs = makePairs(fixture.creator);
    const std::vector<std::uint64_t> locked = transformAll(pairs);
    const auto keyOf = [](const CrsPair& pair) {
        return process::OperationKey{
            projadapter::handleOf(static_cast<const Proj4Crs&>(*pair.source).getProjDef()),
            projadapter::handleOf(static_cast<const Proj4Crs&>(*pair.target).getProjDef()), false};
    };
    const CrsPair& first = pairs[0];
    const CrsPair& second = pairs[1];
    const CrsPair& third = pairs[4]; // 2D, as the first two

    const auto transform = [](const CrsPair& pair) {
        double x = pair.east, y = pair.north;
        pair.source->transformTo(pair.target.get(), x, y);
        return x;
    };
    const double expected = transform(third);

    process::projAdapterState->threadOperationCapacity = 2;
    Proj4Transformer::setParallelTransformation(true);
    std::thread([&] {
        const process::ThreadOperations& mine = process::threadOperations;
        transform(first);
        transform(second);
        for (std::size_t i = 1; i < process::copyEveryNthMissWhenFull; ++i) {
            EXPECT_EQ(expected, transform(third));
        }
        EXPECT_EQ(1u, mine.operations.count(keyOf(first)));
        EXPECT_EQ(1u, mine.operations.count(keyOf(second)));
        EXPECT_EQ(0u, mine.operations.count(keyOf(third)));
        EXPECT_EQ(expected, transform(third));
        EXPECT_EQ(1u, mine.operations.count(keyOf(third)));
        EXPECT_EQ(0u, mine.operations.count(keyOf(first))) << "the least recently used stays";
        EXPECT_EQ(2u, mine.operations.size());
        EXPECT_TRUE(transformAll(pairs) == locked);
    }).join();
}

} // namespace
} // namespace test
} // namespace Terravex
