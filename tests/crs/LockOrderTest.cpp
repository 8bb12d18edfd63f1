// Every path that holds two of the library's locks at once, run together on
// several threads: the search path set again, definitions made (also of a
// code the "epsg" file lacks, which reads the directory's files again),
// shared operations created and run by single points and batches, parallel
// mode's copies of them, PROJ's database CRSs and their operations, and the
// operation PROJ used for a point. Under ThreadSanitizer any two locks taken
// in both orders fail the run (a lock-order inversion, a deadlock waiting to
// happen); in every build the results must be the ones one thread gets.
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <terravex/crs/CoordTransformer.h>
#include <terravex/crs/Proj4Crs.h>
#include <terravex/errors/TransformationException.h>

#include "CrsTestSupport.h"
#include "crs/ProjAdapter.h"
#include "support/TestSupport.h"

namespace Terravex {
namespace test {
namespace {

constexpr int rounds = 20;

// 4326 -> target at (9, 50) as a single point; NaN when it fails.
double eastingOf(const CrsCreator& creator, unsigned int target) {
    const std::unique_ptr<AbstractCrs> wgs(creator.createFromCode(4326, 0, false));
    const std::unique_ptr<AbstractCrs> to(creator.createFromCode(target, 0, false));
    double x = 9.0, y = 50.0;
    wgs->transformTo(to.get(), x, y);
    return x;
}

TEST(LockOrderConcurrency, EveryPathHoldingTwoLocksRunsAtOnce) {
    useProjFixture();
    CreatorFixture fixture;
    const CrsCreator& creator = fixture.creator;
    const unsigned int targets[] = {25832, 31467, 3857, 2056, 27700, 28992, 3035, 4258};
    std::vector<double> expected;
    for (const unsigned int target : targets) {
        expected.push_back(eastingOf(creator, target));
    }
    const std::string directory = projFixtureDir();

    StartLine start(6);
    std::atomic<int> wrong{0};
    const std::vector<std::function<void(int)>> paths = {
        // The search path set again (files reading, then the search path).
        [&](int) { projadapter::setSearchPath(directory); },
        // A code the file lacks: the directory's two files read again.
        [&](int) { EXPECT_THROW(creator.createFromCode(900100, 0, false), Misconfigured); },
        // Single points: shared operations created (PROJ lock, creation
        // claims, the shared context's search path).
        [&](int round) {
            const std::size_t at = static_cast<std::size_t>(round) % std::size(targets);
            wrong += eastingOf(creator, targets[at]) != expected[at];
        },
        // Batches, letting single points in.
        [&](int round) {
            const std::unique_ptr<AbstractCrs> wgs(creator.createFromCode(4326, 0, false));
            const std::size_t at = static_cast<std::size_t>(round) % std::size(targets);
            const std::unique_ptr<AbstractCrs> to(creator.createFromCode(targets[at], 0, false));
            std::vector<double> xs(600, 9.0), ys(600, 50.0);
            wgs->transformTo(to.get(), xs.size(), xs.data(), ys.data());
            wrong += xs[599] != expected[at];
        },
        // PROJ's database CRSs and the operation PROJ used for a point.
        [&](int round) {
            const std::unique_ptr<Proj4Crs> wgs(
                static_cast<Proj4Crs*>(creator.createFromCode(4326, 0, false)));
            const std::unique_ptr<Proj4Crs> to(static_cast<Proj4Crs*>(
                creator.createFromCode(targets[static_cast<std::size_t>(round) % 3], 0, false)));
            wgs->getDatabaseDef(round % 2 == 0);
            to->getDatabaseDef(false);
            Proj4Transformer::describeOperation(wgs.get(), to.get(), 9.0, 50.0, nullptr);
        },
        // Threads of their own in parallel mode: copies of the shared
        // operations (PROJ lock, the thread's context).
        [&](int round) {
            std::thread([&] {
                Proj4Transformer::setParallelTransformation(true);
                const std::size_t at = static_cast<std::size_t>(round) % std::size(targets);
                wrong += eastingOf(creator, targets[at]) != expected[at];
                Proj4Transformer::setParallelTransformation(false);
            }).join();
        },
    };
    std::vector<std::thread> threads;
    for (const auto& path : paths) {
        threads.emplace_back([&] {
            start.arriveAndWait();
            for (int round = 0; round < rounds; ++round) {
                path(round);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    Proj4Transformer::setParallelTransformation(false);
    EXPECT_EQ(0, wrong.load());
}

} // namespace
} // namespace test
} // namespace Terravex
