/*
 * Measures how far the library, set up on a generated PROJ directory, lands from the expected
 * point of each entry. The workers share out the entries by index, transform each centre from
 * EPSG:4326 and send back index, distance and failure text. The receiving callback sorts these
 * into accuracy classes and keeps the worst. A set-up failure travels as a record with a reserved
 * index and becomes a ProjDirError once runWorkers has returned.
 */
#include "ProjDirEntry.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include <terravex/terravex.h>

#include "WorkerPool.h"

namespace tool {

// Each worker sets up the library for the directory once.
ProjDirCheck checkDirectory(const std::string& directory, const std::vector<Entry>& entries,
                            unsigned int jobs, const ProgressFunction& progress) {
    // Pointers into entries, whose positions serve as the record numbers; the list must not change
    // while workers run.
    std::vector<const Entry*> measured;
    for (const Entry& entry : entries) {
        if (entry.skip == Skip::none && entry.measured) {
            measured.push_back(&entry);
        }
    }
    constexpr std::uint32_t setUpFailed = 0xffffffffu;
    ProjDirCheck check;
    std::string setUpFailure;
    Throttle throttle(progress, "checking");
    // At least one worker runs even with nothing to measure, so a directory that cannot be set up
    // is still noticed. Eight jobs for three entries start three workers.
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
                // The same three fields in the same order as a normal record, because the receiver
                // reads them before it looks at the index.
                record.number(setUpFailed);
                record.real(0.0);
                record.text(e.what());
                send(record);
                return;
            }
            const bool eastFirst = wgs84->isAxisOrderEastNorthOrLonLat();
            // Strides keep the shares disjoint: of three workers, number 1 takes entries 1, 4, 7
            // and so on.
            for (std::size_t i = index; i < measured.size(); i += count) {
                const Entry& entry = *measured[i];
                // Stays infinite when the library throws, so a failed entry ranks as farther off
                // than any measured one.
                double metres = HUGE_VAL;
                std::string failure;
                try {
                    const Terravex::Crs crs = config->getCreator().createFromName(
                        "EPSG:" + std::to_string(entry.code), true, false);
                    double point[3] = {eastFirst ? entry.longitude : entry.latitude,
                                       eastFirst ? entry.latitude : entry.longitude, 0.0};
                    // Only geocentric distances use the third coordinate; the others are compared
                    // horizontally.
                    if (entry.shape.kind == CrsShape::Kind::geocentric) {
                        wgs84->transformTo(crs, point[0], point[1], point[2]);
                    } else {
                        wgs84->transformTo(crs, point[0], point[1]);
                    }
                    metres = distanceInMetres(entry.shape, point, entry.point);
                } catch (const std::exception& e) {
                    failure = e.what();
                }
                RecordWriter record;
                record.number(static_cast<std::uint32_t>(i));
                record.real(metres);
                record.text(failure);
                send(record);
            }
        },
        [&](RecordReader& record) {
            const std::uint32_t index = record.number();
            const double metres = record.real();
            const std::string failure = record.text();
            // Has to come before the range check, which would reject the reserved index as
            // malformed.
            if (index == setUpFailed) {
                setUpFailure = failure;
                return;
            }
            if (index >= measured.size()) {
                throw WorkerError("a worker process sent malformed data");
            }
            ++check.measured;
            throttle.report(check.measured, measured.size());
            // A NaN would fail each comparison below and break the ordering that the sort relies
            // on, so it is treated as infinitely far.
            const ProjDirCheck::Off off{measured[index]->code, measured[index]->name,
                                        std::isnan(metres) ? HUGE_VAL : metres, failure};
            if (off.metres < 0.01) {
                ++check.withinCentimetre;
            } else if (off.metres < 1.0) {
                ++check.withinMetre;
            } else {
                // An entry 40 m off is counted here and listed too; one 500 m off or failed is
                // only listed.
                check.withinHundredMetres += off.metres < 100.0;
                check.offByAMetre.push_back(off);
            }
            // Code 0 marks that no entry has been recorded yet, so the first one is taken even at
            // distance 0.
            if (check.worst.code == 0 || off.metres > check.worst.metres) {
                check.worst = off;
            }
        });
    if (!setUpFailure.empty()) {
        throw ProjDirError("the library cannot set up " + directory + ": " + setUpFailure);
    }
    // Largest distance first. Equal distances, such as several failures, go by code, as records
    // may arrive in varying order.
    std::stable_sort(check.offByAMetre.begin(), check.offByAMetre.end(),
                     [](const ProjDirCheck::Off& a, const ProjDirCheck::Off& b) {
                         return a.metres > b.metres || (a.metres == b.metres && a.code < b.code);
                     });
    return check;
}

} // namespace tool
