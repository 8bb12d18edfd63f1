// Cost of resolving an identifier that the configuration does not know:
// createFromName parses the text and creates a new CRS whose PROJ definition
// is already cached (ns per call).
#include <exception>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <terravex/config/CrsConfig.h>
#include <terravex/crs/Crs.h>
#include <terravex/crs/CrsCreator.h>

#include "BenchSupport.h"

namespace {

using Terravex::Crs;
using Terravex::CrsConfig;

// An initialised configuration without records, over the PROJ fixture.
const CrsConfig& config() {
    static const std::unique_ptr<CrsConfig> instance =
        benchsupport::makeFixtureConfig("<CrsConfiguration/>");
    return *instance;
}

void resolve(benchmark::State& state, const std::string& name) {
    try {
        const Terravex::CrsCreator& creator = config().getCreator();
        // The first creation initialises the PROJ definition of the code.
        const Crs warm = creator.createFromName(name, true, false);
        if (!warm || warm->getPrimaryCode() != 4326) {
            state.SkipWithError("identifier not resolved to EPSG:4326");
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

void BM_CreateFromName_EpsgText(benchmark::State& state) {
    resolve(state, "EPSG:4326");
}
void BM_CreateFromName_OgcUrn(benchmark::State& state) {
    resolve(state, "urn:ogc:def:crs:EPSG:6.12:4326");
}
void BM_CreateFromName_GmlUrl(benchmark::State& state) {
    resolve(state, "http://www.opengis.net/gml/srs/epsg.xml#4326");
}

BENCHMARK(BM_CreateFromName_EpsgText)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_CreateFromName_OgcUrn)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_CreateFromName_GmlUrl)->Unit(benchmark::kNanosecond);

} // namespace

BENCHMARK_MAIN();
