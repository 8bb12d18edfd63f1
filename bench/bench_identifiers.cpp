// Cost of resolving identifiers through createFromName (ns per call): a
// configured identifier answered by the name cache, with the properties
// AcceptOgcHttpUri and AcceptClientVariants off and both on (the hit is to
// stay under 100 ns either way); an HTTP URI and a lenient client form of a
// configured CRS with both on; and identifiers the configuration does not
// know, which are parsed into a new CRS whose PROJ definition is already
// cached. On the full generated PROJ directory (FullProjDir.h). Prints the
// figures after the runs.
#include <cstdio>
#include <exception>
#include <memory>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include <terravex/config/CrsConfig.h>
#include <terravex/crs/Crs.h>
#include <terravex/crs/CrsCreator.h>

#include "BenchSupport.h"
#include "FullProjDir.h"

namespace {

using benchsupport::minimum;
using Terravex::Crs;
using Terravex::CrsConfig;

const char* const SERVER = "<CrsConfiguration><CRS>4326</CRS><CRS>25832</CRS><CRS>3857</CRS>"
                           "<CRS mapToEpsgCode=\"31467\">GK3</CRS><CRS>CRS:84</CRS>"
                           "</CrsConfiguration>";

// The full PROJ directory, found (or written) before the benchmarks run.
std::string projDirectory;

// An initialised configuration of document over that directory, with both
// properties on when lenient.
std::unique_ptr<CrsConfig> makeConfig(const char* document, bool lenient) {
    std::unique_ptr<CrsConfig> config(CrsConfig::createConfigFromId("proj4"));
    config->setConfigProperty("Proj4ConfigDir", projDirectory);
    if (lenient) {
        config->setConfigProperty("AcceptOgcHttpUri", "true");
        config->setConfigProperty("AcceptClientVariants", "true");
    }
    std::istringstream in(document);
    config->configure(in);
    config->init();
    return config;
}

const CrsConfig& server(bool lenient) {
    static const std::unique_ptr<CrsConfig> strict = makeConfig(SERVER, false);
    static const std::unique_ptr<CrsConfig> both = makeConfig(SERVER, true);
    return lenient ? *both : *strict;
}

// An initialised configuration without records.
const CrsConfig& empty() {
    static const std::unique_ptr<CrsConfig> instance = makeConfig("<CrsConfiguration/>", false);
    return *instance;
}

void resolve(benchmark::State& state, const CrsConfig& config, const std::string& name,
             bool cached) {
    try {
        const Terravex::CrsCreator& creator = config.getCreator();
        // The first creation initialises the PROJ definition of the code.
        const Crs warm = creator.createFromName(name, true, false);
        if (!warm || warm->getPrimaryCode() != 4326 || warm.isHoldingConst() != cached) {
            state.SkipWithError("identifier not resolved to EPSG:4326 as expected");
            return;
        }
        for (auto _ : state) {
            Crs crs = creator.createFromName(name, true, false);
            benchmark::DoNotOptimize(crs.get());
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// Argument 0: both properties off, 1: both on.
void NameCacheHit(benchmark::State& state) {
    resolve(state, server(state.range(0) != 0), "urn:ogc:def:crs:EPSG::4326", true);
}
BENCHMARK(NameCacheHit)->ComputeStatistics("min", minimum)->Arg(0)->Arg(1);

void NameCacheHitHttpUri(benchmark::State& state) {
    resolve(state, server(true), "http://www.opengis.net/def/crs/EPSG/0/4326", true);
}
BENCHMARK(NameCacheHitHttpUri)->ComputeStatistics("min", minimum);

// A miss, the rewriting into the canonical spelling, and a hit.
void ClientVariantHit(benchmark::State& state) {
    resolve(state, server(true), "URN:OGC:DEF:CRS:EPSG:4326", true);
}
BENCHMARK(ClientVariantHit)->ComputeStatistics("min", minimum);

void ParseEpsgText(benchmark::State& state) {
    resolve(state, empty(), "EPSG:4326", false);
}
BENCHMARK(ParseEpsgText)->ComputeStatistics("min", minimum);

void ParseOgcUrn(benchmark::State& state) {
    resolve(state, empty(), "urn:ogc:def:crs:EPSG:6.12:4326", false);
}
BENCHMARK(ParseOgcUrn)->ComputeStatistics("min", minimum);

void ParseGmlUrl(benchmark::State& state) {
    resolve(state, empty(), "http://www.opengis.net/gml/srs/epsg.xml#4326", false);
}
BENCHMARK(ParseGmlUrl)->ComputeStatistics("min", minimum);

} // namespace

int main(int argc, char** argv) {
    projDirectory = benchsupport::fullProjDir();
    if (projDirectory.empty()) {
        return 1;
    }
    benchsupport::RatioReporter reporter;
    if (!benchsupport::runBenchmarks(argc, argv, reporter, 5)) {
        return 1;
    }
    std::printf("name-cache hit: %.1f ns with AcceptOgcHttpUri and AcceptClientVariants off, "
                "%.1f ns with both on (goal: under 100 ns)\n",
                reporter.time("NameCacheHit", "0"), reporter.time("NameCacheHit", "1"));
    std::printf("with both on: HTTP URI hit %.1f ns, lenient form rewritten then hit %.1f ns\n",
                reporter.time("NameCacheHitHttpUri"), reporter.time("ClientVariantHit"));
    std::printf("parse and create: EPSG text %.1f ns, OGC URN %.1f ns, GML URL %.1f ns\n",
                reporter.time("ParseEpsgText"), reporter.time("ParseOgcUrn"),
                reporter.time("ParseGmlUrl"));
    return 0;
}
