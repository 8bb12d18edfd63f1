// First creation of the library's definition of an EPSG code not created
// before (projadapter::createDefinition), over the full generated "epsg"
// file (FullProjDir.h), against PROJ's proj_create on the same text in a
// context with the library's settings, and against the old way,
// "+init=epsg:<code>", which has PROJ read the file from the top. Then the
// memory a definition holds, against a definition in a context of its own.
// A first creation happens once per code, so each figure is over codes
// spread evenly by position over the file, the first, middle and last third
// also apart; medians are the figures to go by on a shared machine.
//   bench_definitions [--codes=N] [--old-codes=N] [--memory-codes=N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include <malloc.h>

#include <proj.h>

#include "BenchSupport.h"
#include "FullProjDir.h"
#include "crs/EpsgFile.h"
#include "crs/ProjAdapter.h"

using Terravex::projadapter::createDefinition;

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void silence(void*, int, const char*) {}

// A context as the library makes its own: silent, PROJ.4 init rules, no
// network, the directory as the only search path.
PJ_CONTEXT* libraryLikeContext(const std::string& directory) {
    PJ_CONTEXT* context = proj_context_create();
    proj_log_func(context, nullptr, silence);
    proj_log_level(context, PJ_LOG_NONE);
    proj_context_use_proj4_init_rules(context, 1);
    proj_context_set_enable_network(context, 0);
    const char* paths[] = {directory.c_str()};
    proj_context_set_search_paths(context, 1, paths);
    return context;
}

// The codes of the file in the order of their entries (the first entry of a
// code is the one read), each with the text the library hands PROJ for it.
struct Code {
    unsigned int code;
    std::size_t position; // index among the file's codes
    std::string text;
    bool initFile; // the text has PROJ read the entry from the file itself
};

std::vector<Code> codesOfFile(const std::string& path) {
    const auto file = Terravex::projadapter::readEpsgFile(path);
    std::vector<Code> codes;
    std::unordered_set<unsigned int> seen;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 2 || line[0] != '<' || line[1] < '0' || line[1] > '9') {
            continue;
        }
        const auto code = static_cast<unsigned int>(std::strtoul(line.c_str() + 1, nullptr, 10));
        const auto found = file.definitions.find(code);
        if (found == file.definitions.end() || !seen.insert(code).second) {
            continue;
        }
        // As the library does: a text it has no PROJ string for PROJ reads
        // from the init file itself.
        const std::string text = Terravex::projadapter::definitionText(found->second);
        const bool initFile = text.empty();
        codes.push_back({code, codes.size(),
                         initFile ? "+init=epsg:" + std::to_string(code) + " +type=crs" : text,
                         initFile});
    }
    return codes;
}

// count positions spread evenly over size, first and last included, each
// moved on to the next one not yet taken (then taken).
std::vector<std::size_t> spread(std::size_t size, std::size_t count, std::set<std::size_t>& taken,
                                double offset = 0.0) {
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < count && taken.size() < size; ++i) {
        const double at = count == 1
                              ? 0.0
                              : (static_cast<double>(i) + offset) * static_cast<double>(size - 1) /
                                    static_cast<double>(count - 1);
        auto position = std::min(size - 1, static_cast<std::size_t>(at + 0.5));
        while (taken.count(position) != 0) {
            position = (position + 1) % size;
        }
        taken.insert(position);
        positions.push_back(position);
    }
    return positions;
}

struct Summary {
    std::size_t count = 0;
    double median = 0, p90 = 0, max = 0;
};

Summary summarise(std::vector<double> values) {
    Summary summary;
    summary.count = values.size();
    if (values.empty()) {
        return summary;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    summary.median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    summary.p90 = values[(9 * n + 9) / 10 - 1]; // nearest rank
    summary.max = values.back();
    return summary;
}

void printSummary(const char* what, const Summary& s) {
    std::printf("%s (%zu codes): median %.3f ms, p90 %.3f ms, max %.3f ms\n", what, s.count,
                s.median, s.p90, s.max);
}

const char* verdict(bool met) {
    return met ? "met" : "missed";
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--codes=", 8) != 0 &&
            std::strncmp(argv[i], "--old-codes=", 12) != 0 &&
            std::strncmp(argv[i], "--memory-codes=", 15) != 0) {
            std::fprintf(stderr, "usage: %s [--codes=N] [--old-codes=N] [--memory-codes=N]\n",
                         argv[0]);
            return 2;
        }
    }
    const std::size_t timedCount =
        std::max<std::size_t>(3, benchsupport::option(argc, argv, "--codes", 200));
    const std::size_t oldCount =
        std::max<std::size_t>(1, benchsupport::option(argc, argv, "--old-codes", 30));
    const std::size_t memoryCount =
        std::max<std::size_t>(1, benchsupport::option(argc, argv, "--memory-codes", 500));

    const std::string directory = benchsupport::fullProjDir();
    if (directory.empty()) {
        return 1;
    }
    const std::string path = directory + "/epsg";
    const std::vector<Code> codes = codesOfFile(path);
    const std::size_t total = codes.size();
    if (total < timedCount + oldCount + memoryCount + 1) {
        std::fprintf(stderr, "%s has %zu codes, too few for the counts asked\n", path.c_str(),
                     total);
        return 1;
    }
    std::size_t initFileCodes = 0;
    for (const Code& code : codes) {
        initFileCodes += code.initFile ? 1 : 0;
    }
    std::ifstream sized(path, std::ios::binary | std::ios::ate);
    std::printf("epsg file: %s, %zu codes (%zu read by PROJ from the file itself), %.2f MB\n",
                path.c_str(), total, initFileCodes, static_cast<double>(sized.tellg()) / 1e6);

    // Which codes each measurement takes; none is created twice.
    std::set<std::size_t> taken;
    const std::size_t warmUp = 1;
    taken.insert(warmUp);
    const std::vector<std::size_t> timed = spread(total, timedCount, taken);
    const std::vector<std::size_t> old = spread(total, oldCount, taken, 0.5);
    const std::vector<std::size_t> memory = spread(total, memoryCount, taken, 0.5);

    auto start = Clock::now();
    Terravex::projadapter::setSearchPath(directory);
    std::printf("setSearchPath (reads the epsg file once): %.1f ms\n", millisecondsSince(start));

    PJ_CONTEXT* context = libraryLikeContext(directory);

    // The first of each also makes its context and PROJ's process-wide
    // tables: timed apart, on a code no other figure uses.
    start = Clock::now();
    const void* first = createDefinition(codes[warmUp].code);
    const double firstLibrary = millisecondsSince(start);
    start = Clock::now();
    PJ* firstProj = proj_create(context, codes[warmUp].text.c_str());
    const double firstProjTime = millisecondsSince(start);
    if (first == nullptr || firstProj == nullptr) {
        std::fprintf(stderr, "EPSG:%u cannot be created\n", codes[warmUp].code);
        return 1;
    }
    proj_destroy(firstProj);
    std::printf("first createDefinition in the process (its context made too): %.3f ms; first "
                "proj_create in a new context: %.3f ms\n",
                firstLibrary, firstProjTime);

    // Library and PROJ take turns at going first, so that a disturbance of
    // the machine falls on both alike. A "+init" text is read from the file
    // only by the first to create it (PROJ keeps what it read for the
    // process), so codes with one are timed for the library alone and left
    // out of the ratios.
    std::vector<double> library[4]; // all, then by third of the file
    std::vector<double> proj[4];    // codes given as PROJ strings
    std::vector<double> libraryOfString;
    std::vector<double> libraryOfInit;
    const Code* slowest = nullptr; // of all, and of the PROJ strings
    double slowestTime = -1;
    const Code* slowestString = nullptr;
    double slowestStringTime = -1;
    double slowestStringProj = 0; // proj_create on that string
    std::size_t failures = 0;
    for (std::size_t i = 0; i < timed.size(); ++i) {
        const Code& code = codes[timed[i]];
        double libraryTime = 0;
        double projTime = 0;
        const void* definition = nullptr;
        PJ* crs = nullptr;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == (i % 2 == 0)) {
                start = Clock::now();
                definition = createDefinition(code.code);
                libraryTime = millisecondsSince(start);
            } else if (!code.initFile) {
                start = Clock::now();
                crs = proj_create(context, code.text.c_str());
                projTime = millisecondsSince(start);
            }
        }
        const bool made = definition != nullptr && (code.initFile || proj_is_crs(crs));
        proj_destroy(crs);
        if (!made) {
            std::fprintf(stderr, "EPSG:%u failed (%s)\n", code.code,
                         definition == nullptr ? "createDefinition" : "proj_create");
            ++failures;
            continue;
        }
        const std::size_t third = 1 + std::min<std::size_t>(2, 3 * code.position / total);
        for (const std::size_t at : {std::size_t{0}, third}) {
            library[at].push_back(libraryTime);
            if (!code.initFile) {
                proj[at].push_back(projTime);
            }
        }
        (code.initFile ? libraryOfInit : libraryOfString).push_back(libraryTime);
        if (libraryTime > slowestTime) {
            slowest = &code;
            slowestTime = libraryTime;
        }
        if (!code.initFile && libraryTime > slowestStringTime) {
            slowestString = &code;
            slowestStringTime = libraryTime;
            slowestStringProj = projTime;
        }
    }
    const char* const thirds[] = {"", "first third", "middle third", "last third"};
    const Summary libraryAll = summarise(library[0]);
    printSummary("createDefinition, first use, codes over the whole file", libraryAll);
    for (int t = 1; t <= 3; ++t) {
        printSummary(("createDefinition, " + std::string(thirds[t])).c_str(),
                     summarise(library[t]));
    }
    if (slowest != nullptr) {
        std::printf("createDefinition, slowest first use: %.3f ms, EPSG:%u at entry %zu of %zu%s "
                    "(goal <= 0.3 ms anywhere in the file: %s)\n",
                    slowestTime, slowest->code, slowest->position + 1, total,
                    slowest->initFile ? ", read by PROJ from the file" : "",
                    verdict(libraryAll.max <= 0.3));
    }
    const Summary libraryInit = summarise(libraryOfInit);
    printSummary("createDefinition, codes PROJ reads from the file itself (\"+init\")",
                 libraryInit);
    const Summary libraryString = summarise(libraryOfString);
    if (slowestString != nullptr) {
        std::printf("createDefinition, slowest first use of a PROJ string: %.3f ms, EPSG:%u at "
                    "entry %zu of %zu (proj_create on it: %.3f ms)\n",
                    slowestStringTime, slowestString->code, slowestString->position + 1, total,
                    slowestStringProj);
    }
    const Summary projAll = summarise(proj[0]);
    printSummary("createDefinition, codes given as PROJ strings", libraryString);
    printSummary("proj_create on the same PROJ strings", projAll);
    for (int t = 1; t <= 3; ++t) {
        printSummary(("proj_create, " + std::string(thirds[t])).c_str(), summarise(proj[t]));
    }
    const double medianRatio = libraryString.median / projAll.median;
    const double maxRatio = libraryString.max / projAll.max;
    std::printf("createDefinition / proj_create on the same strings, medians: %.2f (goal <= 2: "
                "%s)\n",
                medianRatio, verdict(medianRatio <= 2));
    std::printf("createDefinition / proj_create on the same strings, maxima: %.2f (goal <= 2: "
                "%s)\n",
                maxRatio, verdict(maxRatio <= 2));
    if (failures != 0) {
        std::printf("codes that failed (left out above): %zu\n", failures);
    }

    // The old way: every definition has PROJ find its entry in the file.
    std::vector<double> oldTimes[4]; // all, then by third of the file
    for (const std::size_t at : old) {
        PJ_CONTEXT* own = libraryLikeContext(directory);
        const std::string text = "+init=epsg:" + std::to_string(codes[at].code) + " +type=crs";
        start = Clock::now();
        PJ* crs = proj_create(own, text.c_str());
        const double time = millisecondsSince(start);
        if (crs != nullptr) {
            oldTimes[0].push_back(time);
            oldTimes[1 + std::min<std::size_t>(2, 3 * at / total)].push_back(time);
        }
        proj_destroy(crs);
        proj_context_destroy(own);
    }
    const Summary oldAll = summarise(oldTimes[0]);
    printSummary("old way, proj_create(\"+init=epsg:<code> +type=crs\") in a new context", oldAll);
    for (int t = 1; t <= 3; ++t) {
        printSummary(("old way, " + std::string(thirds[t])).c_str(), summarise(oldTimes[t]));
    }
    std::printf("old way / createDefinition, medians: %.1f\n", oldAll.median / libraryAll.median);

    // Memory: what the heap holds more after creating the definitions, per
    // definition. The library's are never released. PROJ's objects alone,
    // in one context, for reference: most of a definition is PROJ's.
    double before = benchsupport::heapInUse();
    std::size_t created = 0;
    for (const std::size_t at : memory) {
        created += createDefinition(codes[at].code) != nullptr ? 1 : 0;
    }
    const double libraryBytes = (benchsupport::heapInUse() - before) / static_cast<double>(created);
    std::vector<PJ_CONTEXT*> contexts;
    std::vector<PJ*> objects;
    before = benchsupport::heapInUse();
    for (const std::size_t at : memory) {
        contexts.push_back(libraryLikeContext(directory));
        objects.push_back(proj_create(contexts.back(), codes[at].text.c_str()));
    }
    const double ownBytes =
        (benchsupport::heapInUse() - before) / static_cast<double>(memory.size());
    before = benchsupport::heapInUse();
    std::vector<PJ*> shared;
    for (const std::size_t at : memory) {
        shared.push_back(proj_create(context, codes[at].text.c_str()));
    }
    const double sharedBytes =
        (benchsupport::heapInUse() - before) / static_cast<double>(memory.size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
        proj_destroy(shared[i]);
        proj_destroy(objects[i]);
        proj_context_destroy(contexts[i]);
    }
    std::printf("memory per definition, library (%zu codes): %.0f bytes\n", created, libraryBytes);
    std::printf("memory per definition, each in a context of its own (%zu codes): %.0f bytes\n",
                memory.size(), ownBytes);
    std::printf("memory library / own context: %.2f (goal <= 0.5: %s)\n", libraryBytes / ownBytes,
                verdict(libraryBytes <= 0.5 * ownBytes));
    std::printf("memory per proj_create object in one shared context: %.0f bytes\n", sharedBytes);
    proj_context_destroy(context);
    return 0;
}
