/*
 * Turns PROJ's database into a directory of init-file definitions, axis orders and grid files,
 * then has the written result checked. The database is read in worker processes: describeAll hands
 * out the codes, putEntry packs each result into a record and takeEntry unpacks it in the parent,
 * which sorts the entries by code. tally then fills the report and names the grids to copy, and
 * has to run before epsgFile, which prints part of that report. Everything is written to temporary
 * files and renamed together at the end, so an error before that point leaves the earlier files in
 * place. summaryLines needs nothing but the finished report and the directory's name.
 */
#include "ProjDirGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include <proj.h>

#include "AtomicFiles.h"
#include "ProjDirEntry.h"
#include "WorkerPool.h"

namespace tool {

namespace {

namespace fs = std::filesystem;

// Uses the error-code forms of the filesystem calls, so that a failure surfaces as a ProjDirError
// naming the path and not as a filesystem_error.
void prepareDirectory(const fs::path& directory) {
    std::error_code error;
    fs::create_directories(directory, error);
    if (error) {
        throw ProjDirError("cannot create directory " + directory.string() + ": " +
                           error.message());
    }
    // A status that cannot be read makes is_directory return false, so that case ends in the same
    // message; error itself is not looked at again.
    if (!fs::is_directory(directory, error)) {
        throw ProjDirError("cannot create directory " + directory.string() +
                           ": it exists and is not a directory");
    }
}

// Writes the number of texts ahead of them, since takeTexts has no other way to know where the
// list ends. An empty list is just the number 0.
void putTexts(RecordWriter& record, const std::vector<std::string>& texts) {
    record.number(static_cast<std::uint32_t>(texts.size()));
    for (const std::string& text : texts) {
        record.text(text);
    }
}

std::vector<std::string> takeTexts(RecordReader& record) {
    std::vector<std::string> texts(record.number());
    for (std::string& text : texts) {
        text = record.text();
    }
    return texts;
}

// The order of the calls is the whole format: the records carry no field names, so takeEntry must
// read the same fields in the same order. A field added to one function and not to the other
// shifts everything behind it. Enumerations and flags travel as plain numbers.
void putEntry(RecordWriter& record, const Entry& entry) {
    record.number(entry.code);
    record.number(static_cast<std::uint32_t>(entry.skip));
    record.number(static_cast<std::uint32_t>(entry.axisOrder));
    record.number(static_cast<std::uint32_t>(entry.written));
    record.text(entry.name);
    record.text(entry.definition);
    record.text(entry.reason);
    putTexts(record, entry.grids);
    putTexts(record, entry.missingGrids);
    record.number(entry.measured);
    record.real(entry.longitude);
    record.real(entry.latitude);
    // No count goes ahead of point, because takeEntry fills exactly as many values as a new Entry
    // holds. The grid below varies in length and therefore has its size written first.
    for (double value : entry.point) {
        record.real(value);
    }
    record.number(static_cast<std::uint32_t>(entry.grid.size()));
    for (const ProjChoice::GridPoint& at : entry.grid) {
        record.real(at.longitude);
        record.real(at.latitude);
        for (double value : at.point) {
            record.real(value);
        }
        record.number(at.ballpark);
    }
    record.number(static_cast<std::uint32_t>(entry.shape.kind));
    record.number(entry.shape.latitudeFirst);
    record.real(entry.shape.metresPerUnit);
    record.number(entry.ballpark);
    record.number(entry.centreDiffers);
}

// The inverse of putEntry. Numbers that become enumerators or a size are checked before they are
// used; a bad one throws WorkerError, which generateProjDirectory turns into a ProjDirError with
// the stage.
Entry takeEntry(RecordReader& record) {
    Entry entry;
    entry.code = record.number();
    const std::uint32_t skip = record.number();
    const std::uint32_t axis = record.number();
    const std::uint32_t written = record.number();
    // skip is held against the size of skipReasons because tally later uses it as an index into
    // that table. The other two bounds are northEast and unchosen, so an enumerator with a larger
    // value would be refused here until its bound is moved.
    if (skip >= std::size(skipReasons) || axis > static_cast<std::uint32_t>(AxisOrder::northEast) ||
        written > static_cast<std::uint32_t>(Written::unchosen)) {
        throw WorkerError("a worker process sent malformed data");
    }
    entry.skip = static_cast<Skip>(skip);
    entry.axisOrder = static_cast<AxisOrder>(axis);
    entry.written = static_cast<Written>(written);
    entry.name = record.text();
    entry.definition = record.text();
    entry.reason = record.text();
    entry.grids = takeTexts(record);
    entry.missingGrids = takeTexts(record);
    entry.measured = record.number() != 0;
    entry.longitude = record.real();
    entry.latitude = record.real();
    for (double& value : entry.point) {
        value = record.real();
    }
    const std::uint32_t points = record.number();
    // Checked ahead of the resize, so that a garbled count cannot ask for a huge allocation. Fewer
    // points than the full grid are accepted, and so are none.
    if (points > choiceGridSize * choiceGridSize) {
        throw WorkerError("a worker process sent malformed data");
    }
    entry.grid.resize(points);
    for (ProjChoice::GridPoint& at : entry.grid) {
        at.longitude = record.real();
        at.latitude = record.real();
        for (double& value : at.point) {
            value = record.real();
        }
        at.ballpark = record.number() != 0;
    }
    const std::uint32_t kind = record.number();
    if (kind > static_cast<std::uint32_t>(CrsShape::Kind::other)) {
        throw WorkerError("a worker process sent malformed data");
    }
    entry.shape.kind = static_cast<CrsShape::Kind>(kind);
    entry.shape.latitudeFirst = record.number() != 0;
    entry.shape.metresPerUnit = record.real();
    entry.ballpark = record.number() != 0;
    entry.centreDiffers = record.number() != 0;
    return entry;
}

// Every EPSG CRS code of the database, described by jobs worker processes,
// in numeric order. Each worker lists the codes itself and describes every
// jobs-th one starting at its index; its first record is a header with the
// number of codes and the database's facts.
std::vector<Entry> describeAll(unsigned int jobs, const ProgressFunction& progress,
                               ProjDirReport& report) {
    // The first number of each record, telling the parent whether a header or an entry follows.
    enum RecordKind : std::uint32_t { header = 'H', entry = 'E' };
    std::vector<Entry> entries;
    std::size_t total = 0;
    bool headersAgree = true;
    Throttle throttle(progress, "reading");
    // The first function runs in the worker processes and captures nothing: what it finds reaches
    // the parent only through send. The second runs in the parent, once per record, and is the one
    // that fills entries, total and report.
    runWorkers(
        jobs,
        [](unsigned int index, unsigned int count, const SendFunction& send) {
            const Context context = makeQuietContext();
            std::vector<Entry> all = listCodes(context.get());
            RecordWriter first;
            first.number(header);
            first.number(static_cast<std::uint32_t>(all.size()));
            const char* version = proj_context_get_database_metadata(context.get(), "EPSG.VERSION");
            const char* database = proj_context_get_database_path(context.get());
            // PROJ may return null for either fact, and a std::string must not be built from null.
            // The empty text is understood further on: epsgFile then leaves out the EPSG version
            // or prints "(unknown path)".
            first.text(version ? version : "");
            first.text(database ? database : "");
            send(first);
            // Looked up once per worker and shared by all the codes it describes.
            const Object wgs84(proj_create_from_database(context.get(), "EPSG", "4326",
                                                         PJ_CATEGORY_CRS, 0, nullptr));
            if (!wgs84) {
                throw ProjDirError("PROJ's database lacks EPSG:4326");
            }
            // With 8 codes and 3 workers, worker 0 takes positions 0, 3 and 6, worker 1 takes 1, 4
            // and 7, and worker 2 takes 2 and 5. Each position falls to exactly one worker as long
            // as all of them list the same codes in the same order.
            for (std::size_t i = index; i < all.size(); i += count) {
                // A skipped code is not described but is still sent: the parent compares the
                // number of entries with the length of the list, and tally counts the skipped ones
                // by reason.
                if (all[i].skip == Skip::none) {
                    describe(context.get(), wgs84.get(), all[i]);
                }
                RecordWriter record;
                record.number(entry);
                putEntry(record, all[i]);
                send(record);
            }
        },
        [&](RecordReader& record) {
            const std::uint32_t kind = record.number();
            if (kind == header) {
                const std::size_t count = record.number();
                // total is 0 until a header has come. With headers of 7000, 7000 and 6990 the
                // third clears headersAgree, and no later header can set it again. The error is
                // raised only after runWorkers has returned.
                headersAgree = headersAgree && (total == 0 || total == count);
                total = count;
                report.epsgVersion = record.text();
                report.database = record.text();
            } else if (kind == entry) {
                entries.push_back(takeEntry(record));
                // A worker sends its header ahead of its entries, so total is already known when
                // the first entry arrives.
                throttle.report(entries.size(), total);
            } else {
                throw WorkerError("a worker process sent malformed data");
            }
        });
    // The second condition also catches a run in which the headers agree but entries are lacking
    // or surplus.
    if (!headersAgree || entries.size() != total) {
        throw ProjDirError("the worker processes read different lists of codes");
    }
    // Entries arrive in whatever order the workers finish them. Sorting by code makes the written
    // files independent of that timing and of the number of jobs.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.code < b.code; });
    return entries;
}

// Comment lines of at most about 100 characters: start, then the items
// separated by ", ".
std::string commentLines(const std::string& start, const std::vector<std::string>& items) {
    std::string text;
    std::string line = "# " + start;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string item = items[i] + (i + 1 < items.size() ? "," : ".");
        // The 1 is the space ahead of the item: a line of 90 characters and an item of 10 with its
        // comma make 101, so the item moves to a new line. The second condition avoids a bare "# "
        // line when start is empty. An item longer than a line is not split, so such a line
        // exceeds the limit.
        if (line.size() + 1 + item.size() > 100 && line.size() > 2) {
            text += line + "\n";
            line = "#  ";
        }
        line += " " + item;
    }
    return text + line + "\n";
}

// Names sorted by their count, the largest first.
std::vector<std::string> byCount(const std::map<std::string, std::size_t>& counts) {
    std::vector<std::pair<std::string, std::size_t>> sorted(counts.begin(), counts.end());
    // The map hands out its names in alphabetical order and the stable sort keeps that order among
    // equal counts: a 2, b 5, c 2 becomes b, a, c.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> names;
    for (const auto& entry : sorted) {
        names.push_back(entry.first);
    }
    return names;
}

// The "epsg" file: how it was made, then every written entry.
std::string epsgFile(const ProjDirReport& report, const std::vector<Entry>& entries) {
    std::string text = "# EPSG coordinate reference systems for \"+init=epsg:<code>\", "
                       "generated by terravex projdir\n# from the database of PROJ " +
                       report.projVersion;
    if (!report.epsgVersion.empty()) {
        text += " (EPSG " + report.epsgVersion + ")";
    }
    text += ", " + (report.database.empty() ? std::string("(unknown path)") : report.database) +
            ".\n# Each datum shift is the one PROJ's database uses from WGS 84 at the most points "
            "of the CRS's\n# area of use, with the grids installed at the time; a null one is "
            "written as +towgs84=0,0,0.\n";
    // report.grids is filled by tally, so before that call this would print "none". These names
    // stay in the map's alphabetical order, while the missing grids below go by their number of
    // codes.
    std::vector<std::string> grids;
    for (const auto& grid : report.grids) {
        grids.push_back(grid.first);
    }
    text += grids.empty() ? std::string("# Grids used: none.\n")
                          : commentLines("Grids used (copied into this directory):", grids);
    if (!report.missingGrids.empty()) {
        text += commentLines("Grids PROJ prefers for some codes that were not installed:",
                             byCount(report.missingGrids));
    }
    // Each entry takes two lines: its name as a comment, then the code in angle brackets, the
    // definition and the closing "<>". Only skipped codes are left out; those marked inexpressible
    // or unchosen are written too.
    for (const Entry& entry : entries) {
        if (entry.skip == Skip::none) {
            text += "# " + entry.name + "\n<" + std::to_string(entry.code) + "> " +
                    entry.definition + " <>\n";
        }
    }
    return text;
}

// Counts what the entries are and carry into report; the grid files to
// copy, by their file names.
std::map<std::string, fs::path> tally(const std::vector<Entry>& entries, ProjDirReport& report) {
    std::map<std::string, fs::path> gridFiles;
    for (const Entry& entry : entries) {
        if (entry.skip != Skip::none) {
            ++report.skipped[skipReasons[static_cast<std::size_t>(entry.skip)]];
            continue;
        }
        ++report.definitions;
        // Has to match the test that writes the axis-order rows in generateProjDirectory, because
        // axisOrders is reported as the number of those rows.
        switch (entry.axisOrder) {
        case AxisOrder::eastNorth:
        case AxisOrder::northEast:
            ++report.axisOrders;
            break;
        case AxisOrder::none:
            ++report.withoutAxisOrder;
            break;
        }
        switch (entry.written) {
        case Written::helmert:
            ++report.helmert;
            break;
        case Written::grid:
            // A definition that names two grids adds one to the count of each.
            for (const std::string& grid : entry.grids) {
                const fs::path path(grid);
                const std::string name = path.filename().string();
                // Grids are copied under their bare file names, so /a/x.gsb and /b/x.gsb would end
                // up as the same file. emplace keeps the first path seen for a name; meeting the
                // same path again is fine, a different one stops the run.
                const auto known = gridFiles.emplace(name, path).first;
                if (known->second != path) {
                    throw ProjDirError("two installed grids have the name " + name + ": " +
                                       known->second.string() + " and " + grid);
                }
                ++report.grids[name];
            }
            break;
        case Written::nullShift:
            ++report.nullShift;
            break;
        case Written::withoutShift:
            ++report.withoutShift;
            // ballpark is a flag and adds 0 or 1, which keeps this count a part of withoutShift.
            report.ballpark += entry.ballpark;
            break;
        case Written::inexpressible:
            ++report.inexpressible[entry.reason];
            break;
        case Written::unchosen:
            ++report.unchosen[entry.reason];
            break;
        }
        report.otherThanCentre += entry.centreDiffers;
        // Missing grids count only where the definition had to do with a Helmert shift or with
        // none. For the other outcomes they are left out of the report, so the missing-grid
        // figures describe fallbacks alone.
        if (!entry.missingGrids.empty() &&
            (entry.written == Written::helmert || entry.written == Written::withoutShift)) {
            ++(entry.written == Written::helmert ? report.helmertForMissingGrid
                                                 : report.noShiftForMissingGrid);
            for (const std::string& grid : entry.missingGrids) {
                ++report.missingGrids[grid];
            }
        }
    }
    return gridFiles;
}

// Infinity marks a point where the library failed, and it prints as "failing", as NaN would. Below
// one metre three decimals are kept, so 0.0123 gives "0.012 m" while 12.34 gives "12.3 m".
std::string metresText(double metres) {
    if (!std::isfinite(metres)) {
        return "failing";
    }
    char text[32];
    std::snprintf(text, sizeof text, metres < 1.0 ? "%.3f m" : "%.1f m", metres);
    return text;
}

// Lists the largest counts first and stops after limit names. With a 3, b 5, c 1 and a limit of 2
// the result is "b 5, a 3, ..."; the dots appear only when a further name exists.
std::string counted(const std::map<std::string, std::size_t>& counts, std::size_t limit) {
    std::string text;
    std::size_t shown = 0;
    for (const std::string& name : byCount(counts)) {
        if (shown == limit) {
            text += ", ...";
            break;
        }
        text += (shown++ == 0 ? "" : ", ") + name + " " + std::to_string(counts.at(name));
    }
    return text;
}

std::size_t sum(const std::map<std::string, std::size_t>& counts) {
    std::size_t total = 0;
    for (const auto& entry : counts) {
        total += entry.second;
    }
    return total;
}

} // namespace

// Everything up to the commit can still be undone: the guards declared first clean up when an
// exception passes through. FileError and WorkerError are rethrown as ProjDirError, so that
// callers have one type to handle.
ProjDirReport generateProjDirectory(const std::string& directory, unsigned int jobs,
                                    const ProgressFunction& progress) {
    const fs::path target(directory);
    // A failed run leaves no directory it created.
    CreatedDirectories created(target);
    // Comes after created is set up, because once the directories exist, those made by this run
    // can no longer be told from those that were there before.
    prepareDirectory(target);
    // Runs before this run opens temporary files of its own, so that only leftovers of earlier
    // runs are there to be found.
    sweepStaleTemporaryFiles(target);
    const TemporaryFilesGuard guard;
    // A request for 0 jobs becomes 1.
    jobs = std::max(1u, jobs);
    ProjDirReport report;
    report.projVersion = proj_info().version;
    std::vector<Entry> entries;
    // Must be called before the commit, since afterwards every target exists. symlink_status does
    // not follow links, so a dangling link counts as a file that gets replaced; a status that
    // cannot be read counts as absent.
    const auto noteReplaced = [&](const fs::path& path) {
        std::error_code error;
        if (fs::exists(fs::symlink_status(path, error))) {
            report.replaced.push_back(path.filename().string());
        }
    };
    try {
        // Opened before the long work, so that an unwritable directory fails at once.
        AtomicFile definitions(target / "epsg");
        AtomicFile axisOrders(target / "epsg-axisorder.csv");
        // Caught apart from FileError so that the message can name the stage in which the worker
        // failed.
        try {
            entries = describeAll(jobs, progress, report);
        } catch (const WorkerError& e) {
            throw ProjDirError(std::string(e.what()) + " while reading PROJ's database");
        }
        report.codes = entries.size();
        noteReplaced(definitions.target());
        noteReplaced(axisOrders.target());
        // The grids are committed with the two files, before them: no
        // definition names a grid the directory lacks, and a failed run
        // leaves no grid behind.
        std::vector<std::unique_ptr<AtomicFile>> grids;
        // Borrowed pointers in the order of the commit, while grids owns the copies. Each copy
        // lives on the heap, so its address stays valid when grids grows. All owners must stay in
        // scope until commitTogether returns.
        std::vector<AtomicFile*> files;
        // tally is evaluated once, before the first pass, and its result lives as long as the
        // loop. The call also fills the counters that epsgFile prints, so this loop has to stay
        // ahead of definitions.write.
        for (const auto& grid : tally(entries, report)) {
            noteReplaced(target / grid.first);
            grids.push_back(copyInto(grid.second, target));
            files.push_back(grids.back().get());
        }
        std::string axisText;
        for (const Entry& entry : entries) {
            // A written code without an axis order gets no row. EPSG:4326, latitude first, gives
            // "4326;ne", and a code with east first gives a row ending in ";en".
            if (entry.skip == Skip::none && entry.axisOrder != AxisOrder::none) {
                axisText += std::to_string(entry.code) +
                            (entry.axisOrder == AxisOrder::eastNorth ? ";en\n" : ";ne\n");
            }
        }
        // An axis-order file without rows would make every code east-north.
        if (axisText.empty()) {
            throw ProjDirError("PROJ's database gives no CRS with an axis order; nothing written");
        }
        definitions.write(epsgFile(report, entries));
        axisOrders.write(axisText);
        definitions.close();
        axisOrders.close();
        // The grids first, then the axis-order file, then the definitions: a
        // running process that reads the pair between the last two renames
        // takes the new axis orders with the old definitions, and a code new
        // in the pair only once its definition is there (the other way round
        // it would keep the old axis order).
        files.push_back(&axisOrders);
        files.push_back(&definitions);
        commitTogether(files);
        // Reached only when the commit has succeeded. With any earlier exception, created still
        // removes the directories this run made.
        created.keep();
    } catch (const FileError& e) {
        throw ProjDirError(e.what());
    }
    try {
        // Runs on the committed files, outside the block above: if the check throws, the caller
        // gets an error but the new directory stays as written.
        report.check = checkDirectory(directory, entries, jobs, progress);
    } catch (const WorkerError& e) {
        throw ProjDirError(std::string(e.what()) + " while checking " + directory);
    }
    return report;
}

std::vector<std::string> summaryLines(const ProjDirReport& report, const std::string& directory) {
    std::vector<std::string> lines;
    std::string line = "wrote " + std::to_string(report.definitions) + " CRS definitions to " +
                       directory + " (axis orders for " + std::to_string(report.axisOrders);
    if (report.withoutAxisOrder != 0) {
        line += "; " + std::to_string(report.withoutAxisOrder) +
                " without a north/south or east/west first axis";
    }
    line += "); skipped " + std::to_string(sum(report.skipped));
    // The first reason follows a colon and the others a comma, as in "skipped 5: 3 a, 2 b". With
    // no reasons the line ends after "skipped 0".
    const char* separator = ": ";
    for (const auto& reason : report.skipped) {
        line += separator + std::to_string(reason.second) + " " + reason.first;
        separator = ", ";
    }
    lines.push_back(line);
    if (!report.replaced.empty()) {
        line = "replaced the earlier";
        for (std::size_t i = 0; i < report.replaced.size(); ++i) {
            line += (i == 0 ? " " : ", ") + report.replaced[i];
        }
        lines.push_back(line);
    }

    line = "datum shifts as PROJ chooses them: " + std::to_string(report.helmert) + " Helmert, " +
           std::to_string(sum(report.grids)) + " grid";
    if (!report.grids.empty()) {
        line += " (" + counted(report.grids, 5) + ")";
    }
    line += ", " + std::to_string(report.nullShift) + " null (+towgs84=0,0,0), " +
            std::to_string(report.withoutShift) + " none (" + std::to_string(report.ballpark) +
            " where PROJ has only a ballpark)";
    // This part and the next appear only when there is something to count, so an ordinary run
    // gives a shorter line. Each names at most five reasons, the most frequent first.
    if (!report.inexpressible.empty()) {
        line += "; " + std::to_string(sum(report.inexpressible)) +
                " not expressible, written bound to WGS 84 where PROJ can (" +
                counted(report.inexpressible, 5) + ")";
    }
    if (!report.unchosen.empty()) {
        line += "; " + std::to_string(sum(report.unchosen)) + " without PROJ's choice (" +
                counted(report.unchosen, 5) + ")";
    }
    line += "; " + std::to_string(report.otherThanCentre) + " take what PROJ uses at most of " +
            std::to_string(choiceGridSize * choiceGridSize) +
            " points over the area of use rather than at its centre";
    lines.push_back(line);

    if (!report.missingGrids.empty()) {
        lines.push_back("grids PROJ prefers that are not installed: " +
                        std::to_string(report.helmertForMissingGrid) +
                        " codes fell back to a Helmert and " +
                        std::to_string(report.noShiftForMissingGrid) +
                        " to no shift; missing: " + counted(report.missingGrids, 8));
    }

    // Used for both sets of figures, at the centre and over the grid. It adds one line, and a
    // second one when some code is off by a metre or more.
    const auto figures = [&lines](const std::string& where, const ProjDirCheck::Figures& check,
                                  const char* offTitle) {
        // The last figure is derived: offByAMetre holds every code off by a metre or more, so
        // taking away those under 100 m leaves the rest. With 7 codes off and 5 of them under 100
        // m it prints 2. Codes where the library fails have an infinite difference and fall into
        // this last group.
        std::string line =
            "self-check against PROJ's own choice " + where + ": " +
            std::to_string(check.withinCentimetre) + " of " + std::to_string(check.measured) +
            " codes agree within 1 cm (1 cm to 1 m: " + std::to_string(check.withinMetre) +
            ", 1 to 100 m: " + std::to_string(check.withinHundredMetres) + ", 100 m or more: " +
            std::to_string(check.offByAMetre.size() - check.withinHundredMetres) + ")";
        // Code 0 means that no worst code was recorded, and the line then ends with the counts.
        if (check.worst.code != 0) {
            line += "; worst: " + std::to_string(check.worst.code) + " " + check.worst.name + ", " +
                    metresText(check.worst.metres);
        }
        lines.push_back(line);
        if (!check.offByAMetre.empty()) {
            line = offTitle;
            std::size_t shown = 0;
            for (const ProjDirCheck::Off& off : check.offByAMetre) {
                // Ten codes are printed and an eleventh turns into "...". The list has the worst
                // first, so the ten shown are the largest differences. shown has already been
                // raised when the entry is printed, which is why the first one is recognised by 1
                // and not 0.
                if (shown++ == 10) {
                    line += " ...";
                    break;
                }
                line += (shown == 1 ? " " : "; ") + std::to_string(off.code) + " " + off.name +
                        ", " + metresText(off.metres) +
                        (off.failure.empty() ? "" : " (" + off.failure + ")");
            }
            lines.push_back(line);
        }
    };
    figures("at the centre of each area of use (where PROJ transforms there)", report.check.centre,
            "off by 1 m or more:");
    const int n = choiceGridSize;
    figures("at " + std::to_string(n * n) + " points over each area of use (the centres of " +
                std::to_string(n) + " x " + std::to_string(n) +
                " cells; where PROJ has a transformation, the points it uses one at), the worst of "
                "each code",
            report.check.grid, "off by 1 m or more somewhere:");
    return lines;
}

} // namespace tool
