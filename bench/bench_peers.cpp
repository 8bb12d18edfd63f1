// Terravex against its peers, same machine and run. (a) Resolving
// "urn:ogc:def:crs:EPSG::4326" and "EPSG:25832": configured in Terravex (a
// name-cache hit), unconfigured in Terravex (parsing and creation), GDAL's
// OGRSpatialReference::SetFromUserInput, and PROJ's proj_create. (b) One point
// and 10,000 points 4326 -> 25832: Terravex's single-point and batch
// transformTo, GDAL's OGRCoordinateTransformation::Transform, and raw PROJ
// proj_trans / proj_trans_generic on the operation Terravex uses. Prints each
// figure with its ratios to raw PROJ and to GDAL.
//
// Terravex reads its definitions from the full generated PROJ directory
// (FullProjDir.h: init-file definitions); GDAL and the raw proj_create use PROJ's database,
// so their operation for the pair is PROJ's choice from the database. The
// largest difference between GDAL's and Terravex's results is printed with
// the figures.
#include <benchmark/benchmark.h>

#include <cpl_error.h>
#include <ogr_spatialref.h>
#include <proj.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include <terravex/config/CrsConfig.h>
#include <terravex/crs/Crs.h>
#include <terravex/crs/CrsCreator.h>

#include "BenchSupport.h"
#include "FullProjDir.h"

namespace {

using benchsupport::minimum;

const char* const identifiers[] = {"urn:ogc:def:crs:EPSG::4326", "EPSG:25832"};

constexpr double lon = 9.7;
constexpr double lat = 50.3;
constexpr std::size_t manyPoints = 10000;

// The full PROJ directory, found (or written) before the benchmarks run.
std::string projDirectory;

// Both sides, set up once: Terravex's configurations and CRSs, the operation
// it uses, GDAL's CRSs and transformation.
struct Setup {
    Setup()
        : configured(benchsupport::makeConfigOn(projDirectory,
                                                "<CrsConfiguration><CRS>4326</CRS>"
                                                "<CRS>25832</CRS></CrsConfiguration>")),
          unconfigured(benchsupport::makeConfigOn(projDirectory, "<CrsConfiguration/>")),
          source(configured->getCreator().createFromName(identifiers[0], true, false)),
          target(configured->getCreator().createFromName(identifiers[1], true, false)) {
        CPLSetErrorHandler(CPLQuietErrorHandler);
        operation = static_cast<PJ*>(benchsupport::operationFor(*source.get(), *target.get()));
        gdalSource.SetFromUserInput(identifiers[0]);
        gdalTarget.SetFromUserInput(identifiers[1]);
        gdalTransformation.reset(OGRCreateCoordinateTransformation(&gdalSource, &gdalTarget));
        projContext = proj_context_create();
    }

    std::unique_ptr<Terravex::CrsConfig> configured, unconfigured;
    Terravex::Crs source, target;
    PJ* operation = nullptr;
    OGRSpatialReference gdalSource, gdalTarget;
    std::unique_ptr<OGRCoordinateTransformation> gdalTransformation;
    PJ_CONTEXT* projContext = nullptr;
};

Setup& setup() {
    static Setup instance;
    return instance;
}

// (a) Resolving.

// Resolves the identifier the argument names through config's creator.
void resolveTerravex(benchmark::State& state, const Terravex::CrsConfig& config) {
    const Terravex::CrsCreator& creator = config.getCreator();
    const std::string text = identifiers[state.range(0)];
    for (auto _ : state) {
        Terravex::Crs crs = creator.createFromName(text, true, false);
        benchmark::DoNotOptimize(crs.get());
    }
}

void resolveConfigured(benchmark::State& state) {
    resolveTerravex(state, *setup().configured);
}
BENCHMARK(resolveConfigured)->ComputeStatistics("min", minimum)->Arg(0)->Arg(1);

void resolveUnconfigured(benchmark::State& state) {
    resolveTerravex(state, *setup().unconfigured);
}
BENCHMARK(resolveUnconfigured)->ComputeStatistics("min", minimum)->Arg(0)->Arg(1);

void resolveGdal(benchmark::State& state) {
    setup();
    const char* text = identifiers[state.range(0)];
    for (auto _ : state) {
        OGRSpatialReference crs;
        benchmark::DoNotOptimize(crs.SetFromUserInput(text));
    }
}
BENCHMARK(resolveGdal)->ComputeStatistics("min", minimum)->Arg(0)->Arg(1);

void resolveProj(benchmark::State& state) {
    PJ_CONTEXT* context = setup().projContext;
    const char* text = identifiers[state.range(0)];
    for (auto _ : state) {
        PJ* crs = proj_create(context, text);
        benchmark::DoNotOptimize(crs);
        proj_destroy(crs);
    }
}
BENCHMARK(resolveProj)->ComputeStatistics("min", minimum)->Arg(0)->Arg(1);

// (b) Transforming. Terravex and GDAL take EPSG:4326 latitude first, raw
// PROJ's normalised operation longitude first.

void onePointTerravex(benchmark::State& state) {
    const Terravex::AbstractCrs* source = setup().source.get();
    const Terravex::AbstractCrs* target = setup().target.get();
    for (auto _ : state) {
        double x = lat, y = lon;
        source->transformTo(target, x, y);
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
    }
}
BENCHMARK(onePointTerravex)->ComputeStatistics("min", minimum);

void onePointGdal(benchmark::State& state) {
    OGRCoordinateTransformation& transformation = *setup().gdalTransformation;
    for (auto _ : state) {
        double x = lat, y = lon;
        transformation.Transform(1, &x, &y);
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
    }
}
BENCHMARK(onePointGdal)->ComputeStatistics("min", minimum);

void onePointProj(benchmark::State& state) {
    PJ* operation = setup().operation;
    const PJ_COORD in = proj_coord(lon, lat, 0.0, HUGE_VAL);
    for (auto _ : state) {
        PJ_COORD out = proj_trans(operation, PJ_FWD, in);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(onePointProj)->ComputeStatistics("min", minimum);

// manyPoints points around (lon, lat), latitude first or longitude first.
benchsupport::Grid manyPointsGrid(bool latFirst) {
    return benchsupport::Grid(manyPoints, lon, lat, latFirst);
}

// Raw PROJ on the manyPoints points of x and y, longitude first.
void projTransGeneric(PJ* operation, double* x, double* y) {
    proj_trans_generic(operation, PJ_FWD, x, sizeof(double), manyPoints, y, sizeof(double),
                       manyPoints, nullptr, 0, 0, nullptr, 0, 0);
}

void manyPointsTerravexBatch(benchmark::State& state) {
    const Terravex::AbstractCrs* source = setup().source.get();
    const Terravex::AbstractCrs* target = setup().target.get();
    benchsupport::timeBatches(state, manyPointsGrid(true), [&](double* x, double* y) {
        source->transformTo(target, manyPoints, x, y);
    });
}
BENCHMARK(manyPointsTerravexBatch)->ComputeStatistics("min", minimum);

void manyPointsTerravexSingle(benchmark::State& state) {
    const Terravex::AbstractCrs* source = setup().source.get();
    const Terravex::AbstractCrs* target = setup().target.get();
    benchsupport::timeBatches(state, manyPointsGrid(true), [&](double* x, double* y) {
        for (std::size_t i = 0; i < manyPoints; ++i) {
            source->transformTo(target, x[i], y[i]);
        }
    });
}
BENCHMARK(manyPointsTerravexSingle)->ComputeStatistics("min", minimum);

void manyPointsGdal(benchmark::State& state) {
    OGRCoordinateTransformation& transformation = *setup().gdalTransformation;
    benchsupport::timeBatches(state, manyPointsGrid(true), [&](double* x, double* y) {
        transformation.Transform(static_cast<int>(manyPoints), x, y);
    });
}
BENCHMARK(manyPointsGdal)->ComputeStatistics("min", minimum);

void manyPointsProj(benchmark::State& state) {
    PJ* operation = setup().operation;
    benchsupport::timeBatches(state, manyPointsGrid(false),
                              [&](double* x, double* y) { projTransGeneric(operation, x, y); });
}
BENCHMARK(manyPointsProj)->ComputeStatistics("min", minimum);

// The largest distance in metres between Terravex's and GDAL's results for
// the manyPoints points, and between Terravex's and raw PROJ's.
void compareResults(double& toGdal, double& toProj) {
    benchsupport::Grid terravex = manyPointsGrid(true), gdal = manyPointsGrid(true),
                       proj = manyPointsGrid(false);
    setup().source->transformTo(setup().target.get(), manyPoints, terravex.x.data(),
                                terravex.y.data());
    setup().gdalTransformation->Transform(static_cast<int>(manyPoints), gdal.x.data(),
                                          gdal.y.data());
    projTransGeneric(setup().operation, proj.x.data(), proj.y.data());
    toGdal = 0.0;
    toProj = 0.0;
    for (std::size_t i = 0; i < manyPoints; ++i) {
        toGdal = std::max(toGdal, std::hypot(terravex.x[i] - gdal.x[i], terravex.y[i] - gdal.y[i]));
        toProj = std::max(toProj, std::hypot(terravex.x[i] - proj.x[i], terravex.y[i] - proj.y[i]));
    }
}

void printFigure(const char* what, double nanoseconds, double proj, double gdal) {
    std::printf("  %-44s %12.1f ns   /raw PROJ %7.2f   /GDAL %7.3f\n", what, nanoseconds,
                nanoseconds / proj, nanoseconds / gdal);
}

} // namespace

// Runs every benchmark 10 times, in random order, unless told otherwise on
// the command line.
int main(int argc, char** argv) {
    projDirectory = benchsupport::fullProjDir();
    if (projDirectory.empty()) {
        return 1;
    }
    benchsupport::RatioReporter reporter;
    if (!benchsupport::runBenchmarks(argc, argv, reporter, 10)) {
        return 1;
    }

    std::printf("\nResolving (raw PROJ: proj_create from PROJ's database)\n");
    for (int i = 0; i < 2; ++i) {
        const std::string arg = std::to_string(i);
        const double proj = reporter.time("resolveProj", arg);
        const double gdal = reporter.time("resolveGdal", arg);
        std::printf(" %s\n", identifiers[i]);
        printFigure("Terravex configured (name-cache hit)", reporter.time("resolveConfigured", arg),
                    proj, gdal);
        printFigure("Terravex unconfigured (parse and create)",
                    reporter.time("resolveUnconfigured", arg), proj, gdal);
        printFigure("GDAL SetFromUserInput", gdal, proj, gdal);
        printFigure("PROJ proj_create", proj, proj, gdal);
        std::printf("  GDAL SetFromUserInput / name-cache hit: %.0f (goal >= 100)\n",
                    gdal / reporter.time("resolveConfigured", arg));
    }

    std::printf("\nTransforming 4326 -> 25832, one point (raw PROJ: proj_trans)\n");
    {
        const double proj = reporter.time("onePointProj");
        const double gdal = reporter.time("onePointGdal");
        printFigure("Terravex transformTo", reporter.time("onePointTerravex"), proj, gdal);
        printFigure("GDAL Transform", gdal, proj, gdal);
        printFigure("PROJ proj_trans", proj, proj, gdal);
        std::printf("  Terravex transformTo / GDAL Transform: %.2f (goal < 1)\n",
                    reporter.time("onePointTerravex") / gdal);
    }
    std::printf("\nTransforming 4326 -> 25832, %zu points, per point (raw PROJ: "
                "proj_trans_generic)\n",
                manyPoints);
    {
        const double n = static_cast<double>(manyPoints);
        const double proj = reporter.time("manyPointsProj") / n;
        const double gdal = reporter.time("manyPointsGdal") / n;
        printFigure("Terravex batch transformTo", reporter.time("manyPointsTerravexBatch") / n,
                    proj, gdal);
        printFigure("Terravex single-point transformTo, a loop",
                    reporter.time("manyPointsTerravexSingle") / n, proj, gdal);
        printFigure("GDAL Transform", gdal, proj, gdal);
        printFigure("PROJ proj_trans_generic", proj, proj, gdal);
    }
    double toGdal = 0.0, toProj = 0.0;
    compareResults(toGdal, toProj);
    std::printf("\nlargest distance between the results: Terravex-GDAL %.3g m, "
                "Terravex-raw PROJ %.3g m\n",
                toGdal, toProj);
    return 0;
}
