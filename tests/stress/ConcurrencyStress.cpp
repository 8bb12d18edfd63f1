// Eight threads do at once, for a bounded time, everything a serving feature
// server does with one initialised configuration: name-cache lookups of every
// configured form, unconfigured identifiers (codes already defined, codes
// nobody asked for before, codes PROJ does not know, texts of no syntax), the
// text form, transformations, output writing and report texts. Every result
// must equal the one a single thread gets. The PROJ directory is the fixture's
// plus a stock of codes that repeat its definitions under new numbers, so that
// CRSs are created from codes not yet cached throughout the run, two threads
// asking for each at about the same time. Built also into the ThreadSanitizer
// tree. TERRAVEX_STRESS_SECONDS sets the time (default 3).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <terravex/config/CrsConfig.h>
#include <terravex/crs/Crs.h>
#include <terravex/crs/CrsCreator.h>
#include <terravex/platform/parla.h>

#include "ServingSupport.h"
#include "support/TempDir.h"
#include "support/TestSupport.h"

using namespace Terravex;

namespace {

constexpr int threadCount = 8;

struct Operation {
    std::string name;
    std::function<std::string()> run;
    // First done by the threads: its single-threaded result is taken after them.
    bool fresh;
    // Keeps its results itself and is compared by its owner after the run.
    bool selfChecked = false;
};

double stressSeconds() {
    const char* text = std::getenv("TERRAVEX_STRESS_SECONDS");
    const double seconds = text ? std::atof(text) : 0.0;
    return seconds > 0.0 ? seconds : 3.0;
}

class Server {
public:
    explicit Server(const CrsConfig& config) : config(config), creator(config.getCreator()) {}

    std::string resolve(const std::string& name, bool onlyConfigured) const {
        try {
            const Crs crs = creator.createFromName(name, true, onlyConfigured);
            return (crs.isHoldingConst() ? "borrowed " : "owned ") + test::describe(crs);
        } catch (...) {
            return test::describeCurrentException();
        }
    }

    std::string textForm(const std::string& text) const {
        try {
            const std::unique_ptr<AbstractCrs> crs(creator.createFromSpecialTextFormat(text));
            return test::describe(crs.get());
        } catch (...) {
            return test::describeCurrentException();
        }
    }

    std::string codeCache(const std::string& code) const {
        try {
            return test::describe(config.getFromCodeCache(code, true)) +
                   (config.isCrsConfigured(code) ? " named" : " unnamed");
        } catch (...) {
            return test::describeCurrentException();
        }
    }

    std::string transform(const std::string& from, const std::string& to, double x, double y,
                          std::optional<double> z) const {
        try {
            const Crs source = creator.createFromName(from, true, false);
            const Crs target = creator.createFromName(to, true, false);
            if (z) {
                source->transformTo(target, x, y, *z);
            } else {
                source->transformTo(target, x, y);
            }
            return test::describePoint(x, y, z ? &*z : nullptr);
        } catch (...) {
            return test::describeCurrentException();
        }
    }

    Crs crs(const std::string& name) const { return creator.createFromName(name, true, false); }

private:
    const CrsConfig& config;
    const CrsCreator& creator;
};

std::vector<Operation> servingOperations(const Server& server) {
    std::vector<Operation> operations;
    auto add = [&](const std::string& name, std::function<std::string()> run, bool fresh) {
        operations.push_back({name, std::move(run), fresh});
    };
    // Every form the configuration enters for its CRSs.
    static const char* const configuredForms[] = {
        "EPSG:4326",
        "CRS:84",
        "WGS84-EN",
        "4326",
        "urn:ogc:def:crs:EPSG::4326",
        "urn:ogc:def:crs:EPSG:6.12:4326",
        "urn:x-ogc:def:crs:EPSG:6.12:4326",
        "urn:ogc:def:crs,crs:EPSG::4326",
        "urn:EPSG:geographicCRS:4326",
        "EPSG:4326;NE;1",
        "EPSG:4979",
        "urn:ogc:def:crs:EPSG::4979",
        "EPSG:3857",
        "urn:ogc:def:crs:EPSG:6.12:3857",
        "EPSG:25832",
        "urn:ogc:def:crs:EPSG::25832",
        "urn:x-ogc:def:crs:EPSG:6.12:25832",
        "EPSG:31467",
        "GK3",
        "31467",
        "EPSG:31467*EPSG:5783",
        "31467*5783",
        "urn:ogc:def:crs:EPSG::31467,crs:EPSG::5783",
        "urn:ogc:def:crs,crs:EPSG::31467,crs:EPSG::5783",
        "urn:ogc:def:crs:EPSG:6.12:31467,crs:EPSG:6.12:5783",
        "urn:EPSG:geographicCRS:31467*5783",
    };
    for (const char* name : configuredForms) {
        add(
            std::string("lookup ") + name, [&server, name] { return server.resolve(name, true); },
            false);
    }
    // Identifiers the configuration does not know: codes defined before the
    // threads start, codes the threads define first, codes PROJ does not
    // know (asked again every time), texts of no syntax and bad numbers.
    static const struct {
        const char* name;
        bool onlyConfigured;
        bool fresh;
    } unconfigured[] = {
        {"EPSG:2056", false, false},
        {"EPSG:2056", true, false},
        {"urn:ogc:def:crs:EPSG::27700", false, false},
        {"urn:x-ogc:def:crs:EPSG:9.0:4258", false, false},
        {"http://www.opengis.net/gml/srs/epsg.xml#2056", false, false},
        {"urn:EPSG:geographicCRS:4258", false, false},
        {" 27700 ", false, false},
        {"EPSG:4258*EPSG:5783", false, false},
        {"urn:ogc:def:crs:EPSG:7.0:3857", false, false},
        {"EPSG:28992", false, true},
        {"urn:ogc:def:crs:EPSG::3035", false, true},
        {"EPSG:9999", false, false},
        {"EPSG:abc", false, false},
        {"urn:ogc:def:crs:EPSG::43x6", false, false},
        {"epsg:4326", false, false},
    };
    for (const auto& u : unconfigured) {
        add(
            std::string("resolve ") + u.name,
            [&server, u] { return server.resolve(u.name, u.onlyConfigured); }, u.fresh);
    }
    for (const char* text : {"GK3;NE;2", "EPSG:31467*EPSG:5783;EN;1;0.01", "EPSG:4326;EN;x",
                             "EPSG:2056;EN;1", "CRS:84;EN"}) {
        add(
            std::string("text form ") + text, [&server, text] { return server.textForm(text); },
            false);
    }
    for (const char* code : {"4326", "31467*5783", "31467", "2056"}) {
        add(
            std::string("code cache ") + code, [&server, code] { return server.codeCache(code); },
            false);
    }
    static const struct {
        const char* from;
        const char* to;
        double x, y;
        std::optional<double> z;
        bool fresh;
    } transformations[] = {
        {"urn:ogc:def:crs:EPSG::4326", "EPSG:25832", 50.0, 8.0, std::nullopt, false},
        {"EPSG:25832", "EPSG:4326", 448000.0, 5540000.0, std::nullopt, false},
        {"EPSG:31467", "EPSG:25832", 5550000.0, 3500000.0, std::nullopt, false},
        {"CRS:84", "EPSG:3857", 8.0, 50.0, std::nullopt, false},
        {"GK3", "WGS84-EN", 3500000.0, 5550000.0, std::nullopt, false},
        {"EPSG:31467*EPSG:5783", "EPSG:4979", 5550000.0, 3500000.0, 100.0, false},
        {"EPSG:4326", "EPSG:4979", 50.0, 8.0, 250.0, false},
        {"EPSG:2056", "EPSG:4326", 2600000.0, 1200000.0, std::nullopt, false},
        {"EPSG:27700", "EPSG:4258", 400000.0, 300000.0, std::nullopt, false},
        {"EPSG:31467;NE;1", "EPSG:25832", 5550000.0, 3500000.0, std::nullopt, false},
        {"EPSG:28992", "EPSG:4326", 155000.0, 463000.0, std::nullopt, true},
        {"EPSG:3035", "EPSG:25832", 4321000.0, 3210000.0, std::nullopt, true},
        {"EPSG:4326", "EPSG:3857", 100.0, 8.0, std::nullopt, false},
    };
    for (const auto& t : transformations) {
        add(
            std::string("transform ") + t.from + " -> " + t.to,
            [&server, t] { return server.transform(t.from, t.to, t.x, t.y, t.z); }, t.fresh);
    }
    return operations;
}

// Codes the fixture does not have: each repeats one of the fixture's
// definitions under a new number, every third with north-east axis order.
constexpr unsigned int firstFreshCode = 910000;
constexpr unsigned int freshCodeCount = 1024;

struct FreshTemplate {
    unsigned int code;
    double east, north; // a point of it, easting or longitude first
};
const FreshTemplate freshTemplates[] = {
    {25832, 448000.0, 5540000.0}, {31467, 3500000.0, 5550000.0},
    {2056, 2600000.0, 1200000.0}, {27700, 400000.0, 300000.0},
    {28992, 155000.0, 463000.0},  {3035, 4321000.0, 3210000.0},
    {3857, 890555.9, 6446276.0},  {4258, 5.0, 52.0},
};
constexpr std::size_t freshTemplateCount = sizeof freshTemplates / sizeof freshTemplates[0];

bool freshIsEastNorth(unsigned int index) {
    return index % 3 != 0;
}

// A PROJ directory with the fixture's files and the fresh codes, removed at
// the end.
class StressProjDirectory {
public:
    StressProjDirectory() {
        std::string epsg = readFile(test::projFixtureDir() + "/epsg");
        std::string axisOrders = readFile(test::projFixtureDir() + "/epsg-axisorder.csv");
        for (unsigned int index = 0; index < freshCodeCount; ++index) {
            const unsigned int code = firstFreshCode + index;
            const FreshTemplate& from = freshTemplates[index % freshTemplateCount];
            epsg +=
                "<" + std::to_string(code) + "> " + test::fixtureProjString(from.code) + " <>\n";
            axisOrders += std::to_string(code) + (freshIsEastNorth(index) ? ";en\n" : ";ne\n");
        }
        dir.write("epsg", epsg);
        dir.write("epsg-axisorder.csv", axisOrders);
    }

    std::string path() const { return dir.str(); }

private:
    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            throw std::runtime_error("cannot read " + path);
        }
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    test::TempDir dir;
};

// Creation of CRSs from codes not yet cached, while everything else goes on.
// Each claim takes the next fresh code, two claims per code, so that two
// threads usually create it at about the same time; the code is named in one
// of four forms (a quarter of them compound), and a point is transformed from
// it. Once every code is taken, claims look up taken ones again.
class FreshCodes {
public:
    explicit FreshCodes(const Server& server) : server(server), results(freshCodeCount) {}

    Operation operation() {
        return {"create from codes not yet cached", [this] { return claim(); }, false, true};
    }

    // Compares every result recorded by the threads with what one thread gets
    // now; returns the number of mismatches and describes the first.
    long compare(std::string& firstMismatch) const {
        long mismatches = 0;
        const unsigned int taken = std::min(claims.load(), 2 * freshCodeCount);
        for (unsigned int index = 0; index < (taken + 1) / 2; ++index) {
            const std::string alone = request(index);
            for (const std::string& seen : results[index]) {
                if (!seen.empty() && seen != alone) {
                    ++mismatches;
                    if (firstMismatch.empty()) {
                        firstMismatch = name(index) + ": threads got [" + seen +
                                        "], one thread gets [" + alone + "]";
                    }
                }
            }
        }
        return mismatches;
    }

    unsigned int created() const { return std::min(claims.load(), 2 * freshCodeCount) / 2; }

private:
    std::string claim() {
        const unsigned int ticket = claims++;
        if (ticket >= 2 * freshCodeCount) {
            request(ticket % freshCodeCount);
            return std::string();
        }
        // Each slot is written by the one thread holding its ticket and read
        // only after the threads are joined.
        results[ticket / 2][ticket % 2] = request(ticket / 2);
        return std::string();
    }

    static std::string name(unsigned int index) {
        const std::string code = std::to_string(firstFreshCode + index);
        switch (index % 4) {
        case 0:
            return "EPSG:" + code;
        case 1:
            return "urn:ogc:def:crs:EPSG::" + code;
        case 2:
            return "http://www.opengis.net/gml/srs/epsg.xml#" + code;
        default:
            return "urn:x-ogc:def:crs,crs:EPSG:6.12:" + code + ",crs:EPSG:6.12:5783";
        }
    }

    std::string request(unsigned int index) const {
        const FreshTemplate& from = freshTemplates[index % freshTemplateCount];
        const bool eastNorth = freshIsEastNorth(index);
        const std::string crs = name(index);
        return server.resolve(crs, false) + " || " +
               server.transform(crs, "EPSG:4326", eastNorth ? from.east : from.north,
                                eastNorth ? from.north : from.east,
                                index % 4 == 3 ? std::optional<double>(100.0) : std::nullopt);
    }

    const Server& server;
    std::atomic<unsigned int> claims{0};
    std::vector<std::array<std::string, 2>> results;
};

// Batch transformations: each an operation whose result is the whole array
// written out (and the per-point results where asked for), compared with the
// single-threaded result like every other operation. The batches are longer
// than one locked chunk, and some hold points PROJ cannot transform.
std::string batchTransform(const Server& server, const std::string& from, const std::string& to,
                           double x0, double y0, double step, bool withZ, bool withResults,
                           bool withBadPoint) {
    constexpr std::size_t count = 600;
    // Interleaved x and y; z has the same stride.
    std::vector<double> xy(2 * count), z(2 * count);
    std::vector<int> results(count, -7);
    for (std::size_t i = 0; i < count; ++i) {
        xy[2 * i] = x0 + step * static_cast<double>(i % 40);
        xy[2 * i + 1] = y0 + step * static_cast<double>(i / 40);
        z[2 * i] = static_cast<double>(i);
    }
    if (withBadPoint) {
        xy[2 * 301] = std::numeric_limits<double>::infinity();
    }
    std::string written;
    try {
        const Crs source = server.crs(from);
        const Crs target = server.crs(to);
        source->transformTo(target, count, xy.data(), xy.data() + 1, withZ ? z.data() : nullptr, 2,
                            withResults ? results.data() : nullptr);
    } catch (...) {
        written = test::describeCurrentException() + "\n";
    }
    for (std::size_t i = 0; i < count; ++i) {
        written += test::describePoint(xy[2 * i], xy[2 * i + 1], withZ ? &z[2 * i] : nullptr);
        if (withResults) {
            written += " " + std::to_string(results[i]);
        }
        written += "\n";
    }
    return written;
}

void addBatchTransformations(std::vector<Operation>& operations, const Server& server) {
    static const struct {
        const char* from;
        const char* to;
        double x0, y0, step;
        bool withZ, withResults, withBadPoint;
    } batches[] = {
        {"urn:ogc:def:crs:EPSG::4326", "EPSG:25832", 47.0, 6.0, 0.1, false, false, false},
        {"EPSG:25832", "GK3", 400000.0, 5300000.0, 1000.0, false, true, false},
        {"EPSG:4979", "EPSG:4326", 47.0, 6.0, 0.1, true, false, false},
        {"CRS:84", "EPSG:3857", 6.0, 47.0, 0.1, false, true, true},
        {"EPSG:4326", "EPSG:31467", 47.0, 6.0, 0.1, false, false, true},
        {"EPSG:4326", "WGS84-EN", 47.0, 6.0, 0.1, false, false, false},
    };
    for (const auto& b : batches) {
        operations.push_back({std::string("batch ") + b.from + " -> " + b.to,
                              [&server, b] {
                                  return batchTransform(server, b.from, b.to, b.x0, b.y0, b.step,
                                                        b.withZ, b.withResults, b.withBadPoint);
                              },
                              false});
    }
}

// Report templates as a host registers them for the library's exceptions.
struct HostMessages {
    parla::MTE unknown{1,       "en",  "Terravex", "CrsUnknownSyntaxOrAlias", "CRS [&0] refused",
                       nullptr, false, false};
    parla::MTE misconfigured{2,       "en",  "Terravex", "Misconfigured", "configuration: [&0]",
                             nullptr, false, false};
    parla::MTE transExec{3,       "en",  "Terravex", "TransExecException", "PROJ: [&0]",
                         nullptr, false, false};
    parla::MTE conversion{4,       "en",  "ObHelpers", "ConversionError", "number: [&0]",
                          nullptr, false, false};
};

} // namespace

TEST(ConcurrencyStress, ServingThreadsAgreeWithOneThread) {
    const HostMessages messages;
    const StressProjDirectory projDirectory;
    const std::unique_ptr<CrsConfig> config = test::makeServingConfiguration(projDirectory.path());
    const Server server(*config);
    FreshCodes freshCodes(server);
    std::vector<Operation> operations = servingOperations(server);
    operations.push_back(freshCodes.operation());
    addBatchTransformations(operations, server);

    std::vector<std::string> expected(operations.size());
    for (std::size_t i = 0; i < operations.size(); ++i) {
        if (!operations[i].fresh && !operations[i].selfChecked) {
            expected[i] = operations[i].run();
        }
    }

    std::atomic<bool> stop{false};
    std::atomic<long> performed{0};
    std::atomic<long> mismatches{0};
    std::mutex reportMutex;
    std::string firstMismatch;
    // Per thread, the first result of each fresh operation.
    std::vector<std::vector<std::optional<std::string>>> freshResults(
        threadCount, std::vector<std::optional<std::string>>(operations.size()));

    auto serve = [&](int index) {
        long done = 0;
        for (std::size_t step = static_cast<std::size_t>(index) * 7; !stop.load(); ++step) {
            const std::size_t i = step % operations.size();
            const std::string result = operations[i].run();
            ++done;
            if (operations[i].selfChecked) {
                continue;
            }
            std::optional<std::string>& seen = freshResults[index][i];
            const std::string& wanted = operations[i].fresh ? (seen ? *seen : result) : expected[i];
            if (operations[i].fresh && !seen) {
                seen = result;
            }
            if (result != wanted) {
                ++mismatches;
                const std::lock_guard<std::mutex> lock(reportMutex);
                if (firstMismatch.empty()) {
                    firstMismatch =
                        operations[i].name + ": got [" + result + "], expected [" + wanted + "]";
                }
            }
        }
        performed += done;
    };

    const double seconds = stressSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back(serve, t);
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    for (std::size_t i = 0; i < operations.size(); ++i) {
        if (!operations[i].fresh) {
            continue;
        }
        const std::string alone = operations[i].run();
        for (int t = 0; t < threadCount; ++t) {
            const std::optional<std::string>& seen = freshResults[t][i];
            if (seen && *seen != alone) {
                ++mismatches;
                if (firstMismatch.empty()) {
                    firstMismatch = operations[i].name + ": threads got [" + *seen +
                                    "], one thread gets [" + alone + "]";
                }
            }
        }
    }

    mismatches += freshCodes.compare(firstMismatch);

    std::printf("ConcurrencyStress: %ld operations (%zu kinds, %u CRSs created from new codes) in "
                "%.1f s by %d threads: %.0f operations per second\n",
                performed.load(), operations.size(), freshCodes.created(), elapsed, threadCount,
                performed.load() / elapsed);
    EXPECT_EQ(mismatches.load(), 0) << firstMismatch;
    EXPECT_GT(performed.load(), static_cast<long>(operations.size()));
}
