// A client flood of distinct requests leaves the memory of the server flat:
// identifiers that all differ as texts (versions, URL hosts, blanks, bad
// numbers, texts of no syntax, codes PROJ does not know) but name known codes
// or none, and transformations between pairs of CRSs each named by texts no
// request used before. The PROJ definitions are bounded by the codes of the
// "epsg" file and the transformation operations by the adapter's cap, so after
// a warm-up the resident size must stay within a few MiB; also when the cap
// is reached and every new pair drops the oldest operation.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <terravex/config/CrsConfig.h>
#include <terravex/crs/Crs.h>
#include <terravex/crs/CrsCreator.h>
#include <terravex/errors/TransformationException.h>
#include <terravex/obhelpers/Exception.h>

#include "ServingSupport.h"
#include "process/ProcessState.h"
#include "support/TestSupport.h"

using namespace Terravex;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// Resident set size in bytes.
long residentBytes() {
    long pages = 0, resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) {
        return -1;
    }
    const int read = std::fscanf(statm, "%ld %ld", &pages, &resident);
    std::fclose(statm);
    return read == 2 ? resident * sysconf(_SC_PAGESIZE) : -1;
}

long requestCount() {
    const char* text = std::getenv("TERRAVEX_RESOURCE_REQUESTS");
    const long count = text ? std::atol(text) : 0;
    if (count > 0) {
        return count;
    }
    // Sanitizers keep freed memory in quarantine; the flood then only looks
    // for leaks, and a smaller one does.
    return sanitized ? 200000 : 1000000;
}

const char* const knownCodes[] = {"4326",  "4258", "4979",  "3857",  "25832",
                                  "31467", "2056", "27700", "28992", "3035"};
constexpr std::size_t knownCodeCount = sizeof knownCodes / sizeof knownCodes[0];

// CRSs to transform between, with a point of each in its own axis order:
// EPSG codes (primary, and secondary for a compound) or a configured alias.
struct Endpoint {
    const char* alias;
    const char* primary;
    const char* secondary;
    double x, y;
};
const Endpoint endpoints[] = {
    {nullptr, "4326", nullptr, 50.0, 8.0},
    {"CRS:84", nullptr, nullptr, 8.0, 50.0},
    {nullptr, "4258", nullptr, 52.0, 5.0},
    {nullptr, "4979", nullptr, 50.0, 8.0},
    {nullptr, "3857", nullptr, 890555.9, 6446276.0},
    {nullptr, "25832", nullptr, 448000.0, 5540000.0},
    {nullptr, "31467", nullptr, 5550000.0, 3500000.0},
    {"GK3", nullptr, nullptr, 3500000.0, 5550000.0},
    {nullptr, "2056", nullptr, 2600000.0, 1200000.0},
    {nullptr, "27700", nullptr, 400000.0, 300000.0},
    {nullptr, "28992", nullptr, 155000.0, 463000.0},
    {nullptr, "3035", nullptr, 3210000.0, 4321000.0},
    {nullptr, "31467", "5783", 5550000.0, 3500000.0},
};
constexpr std::size_t endpointCount = sizeof endpoints / sizeof endpoints[0];
constexpr std::size_t pairCount = endpointCount * endpointCount;

// The endpoint named by a text of request n's own (an alias stays as it is).
std::string nameOf(const Endpoint& endpoint, const std::string& n) {
    if (endpoint.alias != nullptr) {
        return endpoint.alias;
    }
    if (endpoint.secondary != nullptr) {
        return "urn:ogc:def:crs,crs:EPSG:" + n + ":" + endpoint.primary + ",crs:EPSG:" + n + ":" +
               endpoint.secondary;
    }
    return "urn:ogc:def:crs:EPSG:" + n + ":" + endpoint.primary;
}

// How the requests ended.
struct Outcomes {
    long resolved = 0;
    long transformed = 0;
    long refused = 0;
};

class Flood {
public:
    explicit Flood(const CrsConfig& config) : creator(config.getCreator()) {}

    // Request number i; each one differs from all others as a text or pair.
    void request(long i) {
        const std::string n = std::to_string(i);
        const std::string code = knownCodes[i % knownCodeCount];
        try {
            switch (i % 12) {
            case 0:
                resolve("urn:ogc:def:crs:EPSG:" + n + ":" + code);
                break;
            case 1:
                resolve("urn:x-ogc:def:crs,crs:EPSG:" + n + ":" + code + ",crs:EPSG:" + n +
                        ":5783");
                break;
            case 2:
                resolve("http://host" + n + ".example/gml/srs/epsg.xml#" + code);
                break;
            case 3:
                // Leading zeros and trailing blanks around a known code.
                resolve("EPSG:" + std::string(i / 12 % 64, '0') + code +
                        std::string(i / 12 / 64 % 4096, ' '));
                break;
            case 4:
                resolve("EPSG:" + code + "x" + n); // not a number: no syntax
                break;
            case 5:
                resolve("urn:ogc:def:crs:EPSG::" + code + "." + n); // ConversionError
                break;
            case 6:
                // A code the "epsg" file does not hold: PROJ is asked every
                // time and nothing is kept. Costly, so one request in a thousand.
                resolve(i % 1000 == 6 ? "EPSG:" + std::to_string(100000 + i) : "urn:EPSG:" + n);
                break;
            default:
                transform(static_cast<std::size_t>(i / 12) % pairCount, n, i % 1000);
                break;
            }
        } catch (const TransformationException&) {
            ++outcomes.refused;
        } catch (const ObHelpers::Exception&) {
            ++outcomes.refused;
        }
    }

    // A transformation between the endpoints of pair, both named by texts of
    // n's own, from a point moved by shift thousandths of a unit.
    void transform(std::size_t pair, const std::string& n, long shift) {
        const Endpoint& from = endpoints[pair / endpointCount];
        const Endpoint& to = endpoints[pair % endpointCount];
        const Crs source = creator.createFromName(nameOf(from, n), true, false);
        const Crs target = creator.createFromName(nameOf(to, n), true, false);
        double x = from.x + shift * 1e-3;
        double y = from.y;
        double z = 10.0;
        if (source->getDim() == 3) {
            source->transformTo(target, x, y, z);
        } else {
            source->transformTo(target, x, y);
        }
        ++outcomes.transformed;
    }

    Outcomes outcomes;

private:
    void resolve(const std::string& name) {
        const Crs crs = creator.createFromName(name, true, false);
        crs->getAliasOrAsOgcURN("", true);
        ++outcomes.resolved;
    }

    const CrsCreator& creator;
};

void printOutcomes(const char* what, const Outcomes& outcomes) {
    std::printf("ResourceLimits: %s: %ld CRSs resolved, %ld points transformed, %ld refused\n",
                what, outcomes.resolved, outcomes.transformed, outcomes.refused);
}

} // namespace

TEST(ResourceLimits, MemoryStaysFlatUnderDistinctRequests) {
    const std::unique_ptr<CrsConfig> config =
        test::makeServingConfiguration(test::projFixtureDir());
    Flood flood(*config);
    const long total = requestCount();
    const long warmUp = total / 10;
    for (long i = 0; i < warmUp; ++i) {
        flood.request(i);
    }
    const long before = residentBytes();
    for (long i = warmUp; i < total; ++i) {
        flood.request(i);
    }
    const long after = residentBytes();
    const double growthMiB = (after - before) / (1024.0 * 1024.0);
    std::printf("ResourceLimits: %ld requests; resident %.1f MiB after %ld, %.1f MiB after all: "
                "%+.2f MiB\n",
                total, before / (1024.0 * 1024.0), warmUp, after / (1024.0 * 1024.0), growthMiB);
    printOutcomes("distinct requests", flood.outcomes);
    std::printf("ResourceLimits: %zu PROJ definitions, %zu transformation operations kept\n",
                process::projDefCache.definitions.size(),
                process::projAdapterState->operations.size());
    // Every kind of request did its work, not only its refusal.
    EXPECT_GT(flood.outcomes.resolved, total / 3);
    EXPECT_GT(flood.outcomes.transformed, total / 3);

    // Code 0 and the codes of the fixture's "epsg" file, nothing else.
    EXPECT_LE(process::projDefCache.definitions.size(), 12u);
    ASSERT_GT(before, 0);
    if (sanitized) {
        std::printf("ResourceLimits: sanitizer build, resident size not judged\n");
        return;
    }
    EXPECT_LT(growthMiB, 4.0);
}

TEST(ResourceLimits, MemoryStaysFlatWithTheOperationCacheFull) {
    const std::unique_ptr<CrsConfig> config =
        test::makeServingConfiguration(test::projFixtureDir());
    // Fewer operations than the pairs asked for: from the second round on,
    // every request creates an operation and drops the oldest one.
    process::ProjAdapterState& adapter = *process::projAdapterState;
    adapter.operationCapacity = 16;
    Flood flood(*config);
    const long rounds = sanitized ? 6 : 100;
    const long warmUp = sanitized ? 2 : 5;
    long before = 0;
    for (long round = 0; round < rounds; ++round) {
        if (round == warmUp) {
            before = residentBytes();
        }
        for (std::size_t pair = 0; pair < pairCount; ++pair) {
            const long i = round * static_cast<long>(pairCount) + static_cast<long>(pair);
            try {
                flood.transform(pair, std::to_string(i), i % 1000);
            } catch (const TransformationException&) {
                ++flood.outcomes.refused;
            }
        }
    }
    const long after = residentBytes();
    const double growthMiB = (after - before) / (1024.0 * 1024.0);
    std::printf("ResourceLimits: %ld rounds over %zu pairs with room for %zu operations; resident "
                "%.1f MiB after %ld rounds, %.1f MiB after all: %+.2f MiB\n",
                rounds, pairCount, adapter.operationCapacity, before / (1024.0 * 1024.0), warmUp,
                after / (1024.0 * 1024.0), growthMiB);
    printOutcomes("operation cache full", flood.outcomes);

    EXPECT_LE(adapter.operations.size(), adapter.operationCapacity);
    EXPECT_EQ(adapter.recency.size(), adapter.operations.size());
    EXPECT_GT(flood.outcomes.transformed, rounds * static_cast<long>(pairCount) / 2);
    ASSERT_GT(before, 0);
    if (sanitized) {
        std::printf("ResourceLimits: sanitizer build, resident size not judged\n");
        return;
    }
    EXPECT_LT(growthMiB, 4.0);
}
