// The PROJ directory's two files rewritten while the process runs: a code new
// in them is served with its definition and its axis order from the same
// reading, a pair of which either file is incomplete is not taken (the last
// good pair stays), and a later complete pair is.
#include <atomic>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <terravex/config/CrsConfig.h>
#include <terravex/config/CrsConfigData.h>
#include <terravex/crs/AbstractCrs.h>
#include <terravex/crs/CrsCreator.h>
#include <terravex/errors/TransformationException.h>
#include <terravex/projenv/AxisOrder.h>

#include "crs/ProjAdapter.h"
#include "projenv/ProjDirectory.h"
#include "support/TempDir.h"
#include "support/TestSupport.h"

namespace Terravex {
namespace {

// An "epsg" file with the fixture's entries for codes, in that order.
std::string epsgOf(std::initializer_list<unsigned int> codes) {
    std::string text;
    for (const unsigned int code : codes) {
        text += "# EPSG:" + std::to_string(code) + "\n<" + std::to_string(code) + "> " +
                test::fixtureProjString(code) + " <>\n";
    }
    return text;
}

// An axis-order file listing each code with its axis word.
std::string axisOrdersOf(std::initializer_list<std::pair<unsigned int, const char*>> rows) {
    std::string text;
    for (const auto& row : rows) {
        text += std::to_string(row.first) + ";" + row.second + "\n";
    }
    return text;
}

// Writes name in dir (or removes it, for a null content) and gives it a
// modification time of its own, so that two writings within one tick of the
// file system's clock still differ.
void rewrite(const test::TempDir& dir, const std::string& name, const char* content) {
    static std::time_t stamp = 1000000000;
    if (content == nullptr) {
        std::remove((dir / name).c_str());
        return;
    }
    dir.write(name, content);
    boost::filesystem::last_write_time(dir / name, ++stamp);
}

const std::string goodEpsg = epsgOf({4326, 25832, 31467});
const std::string goodAxisOrders = axisOrdersOf({{4326, "ne"}, {25832, "en"}, {31467, "ne"}});
// The good pair and 3035 (north-east).
const std::string nextEpsg = epsgOf({4326, 3035, 25832, 31467});
const std::string nextAxisOrders =
    axisOrdersOf({{4326, "ne"}, {3035, "ne"}, {25832, "en"}, {31467, "ne"}});

// Under a running configuration, as a host sees it.
TEST(DirectoryChange, ARunningConfigurationTakesOnlyCompletePairs) {
    const test::TempDir dir;
    rewrite(dir, "epsg", epsgOf({4326, 25832}).c_str());
    rewrite(dir, "epsg-axisorder.csv", axisOrdersOf({{4326, "ne"}, {25832, "en"}}).c_str());
    std::unique_ptr<CrsConfig> config(CrsConfig::createConfigFromId("proj4"));
    config->setConfigProperty("Proj4ConfigDir", dir.str());
    config->addCrsConfigData(CrsConfigData("EPSG:4326", ""));
    config->init();
    // The axis order of a new CRS of code, or empty when none can be made.
    const auto eastNorth = [&](unsigned int code) -> std::optional<bool> {
        try {
            const std::unique_ptr<AbstractCrs> crs(
                config->getCreator().createFromCode(code, 0, true));
            return crs->isAxisOrderEastNorthOrLonLat();
        } catch (const Misconfigured&) {
            return std::nullopt;
        }
    };

    // A new code listed "ne" is served north-east.
    rewrite(dir, "epsg", goodEpsg.c_str());
    rewrite(dir, "epsg-axisorder.csv", goodAxisOrders.c_str());
    EXPECT_EQ(eastNorth(31467), std::optional<bool>(false));

    // An "epsg" file cut short in place, in the entry of 25832: 25832, never
    // created so far, still comes from the last good pair, and 3035 is not
    // taken from the cut file.
    rewrite(dir, "epsg-axisorder.csv", nextAxisOrders.c_str());
    rewrite(dir, "epsg", nextEpsg.substr(0, nextEpsg.find("<25832>") + 12).c_str());
    EXPECT_EQ(eastNorth(3035), std::nullopt);
    EXPECT_EQ(eastNorth(25832), std::optional<bool>(true));

    // Written whole, the pair is taken.
    rewrite(dir, "epsg", nextEpsg.c_str());
    EXPECT_EQ(eastNorth(3035), std::optional<bool>(false));
    EXPECT_EQ(eastNorth(25832), std::optional<bool>(true));
    EXPECT_EQ(eastNorth(4326), std::optional<bool>(false));
}

// Each way a pair can be incomplete, from the good pair: the code new in it
// (3035) is not taken, the codes of the good pair still are, with their axis
// orders, and the complete pair written afterwards is taken.
TEST(DirectoryChange, AnIncompletePairLeavesTheLastGoodOneInUse) {
    const std::string cutIn31467 = nextEpsg.substr(0, nextEpsg.find("<31467>") + 12);
    const std::string openLastEntry = epsgOf({4326, 3035, 25832}) + "<31467> +proj=tmerc\n";
    const std::string withoutLastBreak = nextEpsg.substr(0, nextEpsg.size() - 1);
    const std::string cutAxisRow = nextAxisOrders.substr(0, nextAxisOrders.size() - 2);
    static const struct {
        const char* label;
        const char* epsg;       // null: removed
        const char* axisOrders; // null: removed
    } cases[] = {
        {"epsg cut inside an entry", cutIn31467.c_str(), nextAxisOrders.c_str()},
        {"epsg ending in an unclosed entry", openLastEntry.c_str(), nextAxisOrders.c_str()},
        {"epsg without its final line break", withoutLastBreak.c_str(), nextAxisOrders.c_str()},
        {"epsg emptied", "", nextAxisOrders.c_str()},
        {"epsg removed", nullptr, nextAxisOrders.c_str()},
        {"axis-order file cut inside a row", nextEpsg.c_str(), cutAxisRow.c_str()},
        {"axis-order file emptied", nextEpsg.c_str(), ""},
        {"axis-order file removed", nextEpsg.c_str(), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const test::TempDir dir;
        rewrite(dir, "epsg", goodEpsg.c_str());
        rewrite(dir, "epsg-axisorder.csv", goodAxisOrders.c_str());
        ASSERT_EQ(projadapter::setSearchPath(dir.str()), 0);
        test::setAxisOrders(readAxisOrders(dir / "epsg-axisorder.csv"));

        rewrite(dir, "epsg", c.epsg);
        rewrite(dir, "epsg-axisorder.csv", c.axisOrders);
        EXPECT_EQ(projadapter::createDefinition(3035), nullptr);
        EXPECT_NE(projadapter::createDefinition(31467), nullptr);
        EXPECT_EQ(findEpsgAxisOrder(31467), std::optional<bool>(false));
        EXPECT_EQ(findEpsgAxisOrder(3035), std::nullopt);

        rewrite(dir, "epsg", nextEpsg.c_str());
        rewrite(dir, "epsg-axisorder.csv", nextAxisOrders.c_str());
        EXPECT_NE(projadapter::createDefinition(3035), nullptr);
        EXPECT_EQ(findEpsgAxisOrder(3035), std::optional<bool>(false));
        EXPECT_EQ(findEpsgAxisOrder(25832), std::optional<bool>(true));
    }
}

// Threads that all meet the new code at once take the new pair once between
// them, and each finds the code's definition and its axis order.
TEST(DirectoryChangeConcurrency, ThreadsMeetingANewCodeAtOnceAllGetTheNewPair) {
    const test::TempDir dir;
    rewrite(dir, "epsg", goodEpsg.c_str());
    rewrite(dir, "epsg-axisorder.csv", goodAxisOrders.c_str());
    ASSERT_EQ(projadapter::setSearchPath(dir.str()), 0);
    test::setAxisOrders(readAxisOrders(dir / "epsg-axisorder.csv"));
    rewrite(dir, "epsg-axisorder.csv", nextAxisOrders.c_str());
    rewrite(dir, "epsg", nextEpsg.c_str());

    constexpr int threadCount = 16;
    std::vector<int> found(threadCount, 0);
    std::atomic<int> waiting{threadCount};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) {
                std::this_thread::yield();
            }
            const unsigned int code = t % 2 == 0 ? 3035 : 31467;
            found[t] = projadapter::createDefinition(code) != nullptr &&
                       findEpsgAxisOrder(code) == std::optional<bool>(false);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < threadCount; ++t) {
        EXPECT_TRUE(found[t]) << "thread " << t;
    }
}

} // namespace
} // namespace Terravex
