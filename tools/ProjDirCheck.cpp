/*
 * Measures how far the library, reading a generated directory, lands from PROJ's own results. The
 * entries that have a PROJ result are dealt out to workers, and each worker transforms the area's
 * centre and the grid points from WGS 84 to the entry's CRS. For each entry it sends back one
 * record with the centre's distance, the worst grid distance and the first error text. The
 * receiving callback sorts these into two sets of figures, one for centres and one for grids,
 * whose lists are put in order once the workers are done.
 */
#include "ProjDirEntry.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <vector>

#include <terravex/terravex.h>

#include "WorkerPool.h"

namespace tool {

// Each worker sets up the library for the directory once.
ProjDirCheck checkDirectory(const std::string& directory, const std::vector<Entry>& entries,
                            unsigned int jobs, const ProgressFunction& progress) {
    // Pointers into entries, which must stay unchanged while the workers run. A position in this
    // list, not the EPSG code, identifies an entry in the records.
    std::vector<const Entry*> measured;
    for (const Entry& entry : entries) {
        if (entry.skip == Skip::none && entry.measured) {
            measured.push_back(&entry);
        }
    }
    constexpr std::uint32_t setUpFailed = 0xffffffffu;
    // Negative, so it can't collide with a real distance, which is zero or more.
    constexpr double notMeasured = -1.0; // the centre, where it is no yardstick
    ProjDirCheck check;
    std::size_t done = 0;
    std::string setUpFailure;
    Throttle throttle(progress, "checking");
    // At least one worker even for zero jobs or an empty list, and no more workers than entries.
    runWorkers(
        std::max(1u, std::min<unsigned int>(jobs, static_cast<unsigned int>(measured.size()))),
        [&](unsigned int index, unsigned int count, const SendFunction& send) {
            std::unique_ptr<Terravex::CrsConfig> config;
            Terravex::Crs wgs84(0);
            try {
                config.reset(Terravex::CrsConfig::createConfigFromId("proj4"));
                config->setConfigProperty("Proj4ConfigDir", directory);
                config->init();
                wgs84 = config->getCreator().createFromName("EPSG:4326", true, false);
            } catch (const std::exception& e) {
                RecordWriter record;
                record.number(setUpFailed);
                record.real(0.0);
                record.text(e.what());
                send(record);
                return;
            }
            const bool eastFirst = wgs84->isAxisOrderEastNorthOrLonLat();
            // Strided split: with 3 workers and 8 entries, worker 1 takes 1, 4 and 7. No index is
            // shared and none is left out.
            for (std::size_t i = index; i < measured.size(); i += count) {
                const Entry& entry = *measured[i];
                // The centre, then the grid points: the distance of each and
                // the library's error at the first that fails.
                std::vector<double> distances;
                std::string failure;
                // Appends exactly one distance per call, whatever happens, so that the centre
                // keeps slot 0. A missing CRS or an exception counts as infinitely far.
                const auto measure = [&](const Terravex::Crs* crs, double longitude,
                                         double latitude, const double expected[3]) {
                    double metres = HUGE_VAL;
                    try {
                        if (crs == nullptr) {
                            distances.push_back(metres);
                            return;
                        }
                        // Input in the axis order the library gives WGS 84, with height 0;
                        // transformTo overwrites it with the result that is then compared.
                        double point[3] = {eastFirst ? longitude : latitude,
                                           eastFirst ? latitude : longitude, 0.0};
                        if (entry.shape.kind == CrsShape::Kind::geocentric) {
                            wgs84->transformTo(*crs, point[0], point[1], point[2]);
                        } else {
                            wgs84->transformTo(*crs, point[0], point[1]);
                        }
                        metres = distanceInMetres(entry.shape, point, expected);
                    } catch (const std::exception& e) {
                        // Later errors don't replace the first one, which may already come from
                        // creating the CRS.
                        if (failure.empty()) {
                            failure = e.what();
                        }
                    }
                    // NaN compares false with everything and would upset max_element below, so it
                    // becomes infinity.
                    distances.push_back(std::isnan(metres) ? HUGE_VAL : metres);
                };
                std::unique_ptr<Terravex::Crs> crs;
                try {
                    crs = std::make_unique<Terravex::Crs>(config->getCreator().createFromName(
                        "EPSG:" + std::to_string(entry.code), true, false));
                } catch (const std::exception& e) {
                    failure = e.what();
                }
                // A ballpark is no yardstick where PROJ has a transformation
                // elsewhere in the area: the definition carries that one.
                const bool transforms =
                    std::any_of(entry.grid.begin(), entry.grid.end(),
                                [](const ProjChoice::GridPoint& at) { return !at.ballpark; });
                const bool centreBallpark = std::any_of(
                    entry.grid.begin(), entry.grid.end(), [&](const ProjChoice::GridPoint& at) {
                        return at.ballpark && at.longitude == entry.longitude &&
                               at.latitude == entry.latitude;
                    });
                if (transforms && centreBallpark) {
                    // Keeps slot 0 filled, so that the grid distances still start at slot 1.
                    distances.push_back(notMeasured);
                } else {
                    measure(crs.get(), entry.longitude, entry.latitude, entry.point);
                }
                for (const ProjChoice::GridPoint& at : entry.grid) {
                    // Ballpark points count only when the whole grid has nothing better.
                    if (!transforms || !at.ballpark) {
                        measure(crs.get(), at.longitude, at.latitude, at.point);
                    }
                }
                RecordWriter record;
                record.number(static_cast<std::uint32_t>(i));
                record.real(distances[0]);
                // The fallback to the centre applies when no grid point was measured. It can't
                // pick up notMeasured, since that is set only when some grid point is not a
                // ballpark and so gets measured.
                record.real(distances.size() > 1
                                ? *std::max_element(distances.begin() + 1, distances.end())
                                : distances[0]);
                record.text(failure);
                send(record);
            }
        },
        [&](RecordReader& record) {
            const std::uint32_t index = record.number();
            const double centre = record.real();
            const double worst = record.real();
            const std::string failure = record.text();
            if (index == setUpFailed) {
                setUpFailure = failure;
                return;
            }
            if (index >= measured.size()) {
                throw WorkerError("a worker process sent malformed data");
            }
            throttle.report(++done, measured.size());
            // The classes don't overlap below a metre: 0.005 counts as within a centimetre only,
            // 0.5 as within a metre only. From a metre on, each result is listed, and 50 also adds
            // to withinHundredMetres while 250 does not.
            const auto count = [&](ProjDirCheck::Figures& figures, double metres) {
                ++figures.measured;
                // The record has one error text for centre and grid together, so it is kept only
                // for the figure that is infinite; a finite centre stays free of a grid point's
                // error.
                const ProjDirCheck::Off off{measured[index]->code, measured[index]->name,
                                            std::isnan(metres) ? HUGE_VAL : metres,
                                            std::isfinite(metres) ? std::string() : failure};
                if (off.metres < 0.01) {
                    ++figures.withinCentimetre;
                } else if (off.metres < 1.0) {
                    ++figures.withinMetre;
                } else {
                    figures.withinHundredMetres += off.metres < 100.0;
                    figures.offByAMetre.push_back(off);
                }
                // Code 0 means no worst yet, so the first result is taken even at distance 0.
                if (figures.worst.code == 0 || off.metres > figures.worst.metres) {
                    figures.worst = off;
                }
            };
            if (centre != notMeasured) {
                count(check.centre, centre);
            }
            count(check.grid, worst);
        });
    if (!setUpFailure.empty()) {
        throw ProjDirError("the library cannot set up " + directory + ": " + setUpFailure);
    }
    // Largest distance first, failures ahead of all as infinity, ties by code. Records may arrive
    // in any order from the workers, and this makes the lists independent of it.
    for (ProjDirCheck::Figures* figures : {&check.centre, &check.grid}) {
        std::stable_sort(figures->offByAMetre.begin(), figures->offByAMetre.end(),
                         [](const ProjDirCheck::Off& a, const ProjDirCheck::Off& b) {
                             return a.metres > b.metres ||
                                    (a.metres == b.metres && a.code < b.code);
                         });
    }
    return check;
}

} // namespace tool
