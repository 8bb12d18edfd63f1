// A client flood of distinct requests leaves the memory of the server flat:
// identifiers that all differ as texts (versions, URL hosts, blanks, bad
// numbers, texts of no syntax, codes PROJ does not know) but name known codes
// or none, and transformations among many pairs of the fixture's CRSs. The
// PROJ definitions are bounded by the codes of the "epsg" file and the
// transformation operations by the adapter's cap, so after a warm-up the
// resident size must stay within a few MiB.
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

// CRSs to transform between, with a point of each in its own axis order.
struct Endpoint {
    const char* name;
    double x, y;
};
const Endpoint endpoints[] = {
    {"EPSG:4326", 50.0, 8.0},
    {"CRS:84", 8.0, 50.0},
    {"EPSG:4258", 52.0, 5.0},
    {"EPSG:4979", 50.0, 8.0},
    {"EPSG:3857", 890555.9, 6446276.0},
    {"EPSG:25832", 448000.0, 5540000.0},
    {"EPSG:31467", 5550000.0, 3500000.0},
    {"GK3", 3500000.0, 5550000.0},
    {"EPSG:2056", 2600000.0, 1200000.0},
    {"EPSG:27700", 400000.0, 300000.0},
    {"EPSG:28992", 155000.0, 463000.0},
    {"EPSG:3035", 3210000.0, 4321000.0},
    {"EPSG:31467*EPSG:5783", 5550000.0, 3500000.0},
};
constexpr std::size_t endpointCount = sizeof endpoints / sizeof endpoints[0];

class Flood {
public:
    explicit Flood(const CrsConfig& config) : creator(config.getCreator()) {
        for (const Endpoint& endpoint : endpoints) {
            crss.push_back(creator.createFromName(endpoint.name, true, false));
        }
    }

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
                transform(i);
                break;
            }
        } catch (const TransformationException&) {
        } catch (const ObHelpers::Exception&) {
        }
    }

private:
    void resolve(const std::string& name) {
        const Crs crs = creator.createFromName(name, true, false);
        crs->getAliasOrAsOgcURN("", true);
    }

    void transform(long i) {
        const std::size_t pair = static_cast<std::size_t>(i / 12) % (endpointCount * endpointCount);
        const std::size_t from = pair / endpointCount, to = pair % endpointCount;
        double x = endpoints[from].x + (i % 1000) * 1e-3;
        double y = endpoints[from].y;
        double z = 10.0;
        if (crss[from]->getDim() == 3) {
            crss[from]->transformTo(crss[to], x, y, z);
        } else {
            crss[from]->transformTo(crss[to], x, y);
        }
    }

    const CrsCreator& creator;
    std::vector<Crs> crss;
};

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

    // Code 0 and the codes of the fixture's "epsg" file, nothing else.
    EXPECT_LE(process::projDefCache.definitions.size(), 12u);
    ASSERT_GT(before, 0);
    if (sanitized) {
        std::printf("ResourceLimits: sanitizer build, resident size not judged\n");
        return;
    }
    EXPECT_LT(growthMiB, 4.0);
}
