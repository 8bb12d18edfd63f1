// Many configurations initialised at once as the process's first set-up: the
// PROJ directory is set up once, every configuration sees the whole
// axis-order table, and a set-up that fails leaves the next one to try.
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <terravex/config/CrsConfig.h>
#include <terravex/config/CrsConfigData.h>
#include <terravex/crs/AbstractCrs.h>
#include <terravex/errors/TransformationException.h>

#include "process/ProcessState.h"
#include "support/TempDir.h"
#include "support/TestSupport.h"

namespace Terravex {
namespace {

constexpr int threadCount = 48;

// What one thread saw: the message of the exception init threw (empty for
// none), and the axis order of each configured code.
struct Outcome {
    std::string failure;
    std::vector<bool> eastNorth;
};

struct Expected {
    const char* identifier;
    bool eastNorth; // as the fixture's axis-order file lists it
};
const Expected configured[] = {
    {"EPSG:4326", false}, {"EPSG:25832", true}, {"EPSG:31467", false}, {"EPSG:3857", true}};

// Runs threadCount threads that each create a configuration with the PROJ
// directory directoryOf(thread) and the configured codes, then call init
// together after a start barrier.
template <typename DirectoryOf> std::vector<Outcome> initAtOnce(DirectoryOf directoryOf) {
    std::vector<Outcome> outcomes(threadCount);
    std::atomic<int> waiting{threadCount};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            std::unique_ptr<CrsConfig> config(CrsConfig::createConfigFromId("proj4"));
            config->setConfigProperty("Proj4ConfigDir", directoryOf(t));
            for (const Expected& e : configured) {
                config->addCrsConfigData(CrsConfigData(e.identifier, ""));
            }
            waiting.fetch_sub(1);
            while (waiting.load() > 0) {
                std::this_thread::yield();
            }
            try {
                config->init();
            } catch (const std::exception& e) {
                outcomes[t].failure = e.what();
                return;
            }
            for (const Expected& e : configured) {
                const AbstractCrs* crs = config->getFromNameCache(e.identifier, false);
                outcomes[t].eastNorth.push_back(crs != nullptr &&
                                                crs->isAxisOrderEastNorthOrLonLat());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    return outcomes;
}

void expectAxisOrders(const Outcome& outcome) {
    ASSERT_EQ(outcome.eastNorth.size(), sizeof configured / sizeof configured[0]);
    for (std::size_t k = 0; k < outcome.eastNorth.size(); ++k) {
        SCOPED_TRACE(configured[k].identifier);
        EXPECT_EQ(outcome.eastNorth[k], configured[k].eastNorth);
    }
}

TEST(ProjDirectoryConcurrency, ConfigurationsInitialisedAtOnceAllGetTheWholeSetUp) {
    const std::string directory = test::projFixtureDir();
    const std::vector<Outcome> outcomes = initAtOnce([&](int) { return directory; });
    for (int t = 0; t < threadCount; ++t) {
        SCOPED_TRACE("thread " + std::to_string(t));
        EXPECT_EQ(outcomes[t].failure, "");
        expectAxisOrders(outcomes[t]);
    }
    EXPECT_TRUE(process::proj4DirectoryReady);
}

// Every other thread names a directory whose axis-order file is faulty. A
// thread of the faulty directory fails only while no set-up has succeeded;
// a thread of the good one always succeeds, whoever tried before it.
TEST(ProjDirectoryConcurrency, AFailedSetUpLeavesTheNextInitToSetUpAgain) {
    const test::TempDir dir;
    dir.write("bad/epsg", "<4326> +proj=longlat +datum=WGS84 +no_defs <>\n");
    const std::string badFile = dir.write("bad/epsg-axisorder.csv", "4326;ne\n3857;east\n");
    const std::string good = test::projFixtureDir();
    const std::string bad = dir / "bad";
    const std::vector<Outcome> outcomes =
        initAtOnce([&](int t) { return t % 2 == 0 ? good : bad; });
    const std::string badMessage = "Error in AxisOrder configuration file \"" + badFile +
                                   "\", line 2: only the values \"en\" or \"ne\" are allowed";
    for (int t = 0; t < threadCount; ++t) {
        SCOPED_TRACE("thread " + std::to_string(t));
        if (t % 2 == 0 || outcomes[t].failure.empty()) {
            EXPECT_EQ(outcomes[t].failure, "");
            expectAxisOrders(outcomes[t]);
        } else {
            EXPECT_EQ(outcomes[t].failure, badMessage);
        }
    }
    EXPECT_TRUE(process::proj4DirectoryReady);
}

} // namespace
} // namespace Terravex
