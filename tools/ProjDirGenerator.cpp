#include "ProjDirGenerator.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <proj.h>
#include <proj_experimental.h>

namespace tool {

namespace {

namespace fs = std::filesystem;

// PROJ reports through its logger; the generator reports through its own
// summary and errors only.
void silence(void*, int, const char*) {}

struct ContextDeleter {
    void operator()(PJ_CONTEXT* context) const { proj_context_destroy(context); }
};
using Context = std::unique_ptr<PJ_CONTEXT, ContextDeleter>;

struct ObjectDeleter {
    void operator()(PJ* object) const { proj_destroy(object); }
};
using Object = std::unique_ptr<PJ, ObjectDeleter>;

Context makeContext() {
    Context context(proj_context_create());
    if (!context) {
        throw ProjDirError("cannot create a PROJ context");
    }
    proj_log_func(context.get(), nullptr, silence);
    proj_log_level(context.get(), PJ_LOG_NONE);
    proj_context_set_enable_network(context.get(), 0);
    return context;
}

enum class AxisOrder { none, eastNorth, northEast };

// Why a code is not written; skipReasons holds the texts, in this order.
enum class Skip : std::uint8_t { none, unreadable, noProjString, notExpressible, badCode };

const char* const skipReasons[] = {
    nullptr,
    "not readable from the database",
    "without PROJ string",
    "not expressible in the init file",
    "code not a 32-bit number",
};

// One EPSG code and what was found for it.
struct Entry {
    unsigned int code = 0;
    std::string codeText;
    std::string name;
    std::string definition; // empty when the code is skipped
    Skip skip = Skip::none;
    AxisOrder axisOrder = AxisOrder::none;
};

bool isNorthSouth(const std::string& direction) {
    return direction == "north" || direction == "south";
}

bool isEastWest(const std::string& direction) {
    return direction == "east" || direction == "west";
}

bool startsWith(const std::string& text, const char* start) {
    return text.compare(0, std::strlen(start), start) == 0;
}

// The coordinate system that gives a CRS its horizontal axis order: its own,
// the source CRS's for a bound CRS, the first component's for a compound CRS.
Object coordinateSystemOf(PJ_CONTEXT* context, const PJ* crs, int depth = 0) {
    if (depth > 4) {
        return nullptr;
    }
    switch (proj_get_type(crs)) {
    case PJ_TYPE_BOUND_CRS: {
        Object source(proj_get_source_crs(context, crs));
        return source ? coordinateSystemOf(context, source.get(), depth + 1) : nullptr;
    }
    case PJ_TYPE_COMPOUND_CRS: {
        Object horizontal(proj_crs_get_sub_crs(context, crs, 0));
        return horizontal ? coordinateSystemOf(context, horizontal.get(), depth + 1) : nullptr;
    }
    default:
        return Object(proj_crs_get_coordinate_system(context, crs));
    }
}

std::string axisField(PJ_CONTEXT* context, const PJ* cs, int index, bool name) {
    const char* value = nullptr;
    const char* direction = nullptr;
    if (!proj_cs_get_axis_info(context, cs, index, name ? &value : nullptr, nullptr, &direction,
                               nullptr, nullptr, nullptr, nullptr)) {
        return {};
    }
    const char* field = name ? value : direction;
    return field ? field : "";
}

// EPSG's axis order of crs: north-east when the first axis points north or
// south, east-north when it points east or west. Polar systems, whose two
// axes both point north or south (along different meridians), are told apart
// by the first axis's name.
AxisOrder axisOrderOf(PJ_CONTEXT* context, const PJ* crs) {
    const Object cs = coordinateSystemOf(context, crs);
    if (!cs || proj_cs_get_axis_count(context, cs.get()) < 1) {
        return AxisOrder::none;
    }
    const std::string first = axisField(context, cs.get(), 0, false);
    if (isEastWest(first)) {
        return AxisOrder::eastNorth;
    }
    if (!isNorthSouth(first)) {
        return AxisOrder::none;
    }
    if (proj_cs_get_axis_count(context, cs.get()) < 2 ||
        !isNorthSouth(axisField(context, cs.get(), 1, false))) {
        return AxisOrder::northEast;
    }
    const std::string name = axisField(context, cs.get(), 0, true);
    if (startsWith(name, "Easting") || startsWith(name, "Westing")) {
        return AxisOrder::eastNorth;
    }
    if (startsWith(name, "Northing") || startsWith(name, "Southing")) {
        return AxisOrder::northEast;
    }
    return AxisOrder::none;
}

// Whether text can stand in an init file entry: one line, and none of the
// characters that the init-file reader gives a meaning ('#' comment, '<' '>'
// entry brackets).
bool fitsInitFile(const std::string& text) {
    return !text.empty() && text.find_first_of("\n\r#<>") == std::string::npos;
}

std::string oneLine(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return text;
}

// Fills entry from PROJ's database. The definition is the one PROJ writes for
// the CRS bound to WGS 84 where the database holds a direct transformation
// that fits "+towgs84", so that datum shifts survive in the init file. That is
// what `projinfo -o PROJ` prints, except that no transformation through an
// intermediate CRS is looked for (ten times the run time for a few codes).
void describe(PJ_CONTEXT* context, Entry& entry) {
    const Object crs(proj_create_from_database(context, "EPSG", entry.codeText.c_str(),
                                               PJ_CATEGORY_CRS, 0, nullptr));
    if (!crs) {
        entry.skip = Skip::unreadable;
        return;
    }
    if (const char* name = proj_get_name(crs.get())) {
        entry.name = oneLine(name);
    }
    // A vertical CRS stays unbound: PROJ reads a vertical CRS bound to a geoid
    // grid back from an init file without its grid.
    const bool vertical = proj_get_type(crs.get()) == PJ_TYPE_VERTICAL_CRS;
    const Object bound(vertical ? nullptr
                                : proj_crs_create_bound_crs_to_WGS84(context, crs.get(), nullptr));
    const char* text = nullptr;
    if (bound) {
        text = proj_as_proj_string(context, bound.get(), PJ_PROJ_4, nullptr);
    }
    if (text == nullptr) {
        text = proj_as_proj_string(context, crs.get(), PJ_PROJ_4, nullptr);
    }
    if (text == nullptr) {
        entry.skip = Skip::noProjString;
        return;
    }
    std::string definition = text;
    if (!fitsInitFile(definition)) {
        entry.skip = Skip::notExpressible;
        return;
    }
    entry.definition = std::move(definition);
    entry.axisOrder = axisOrderOf(context, crs.get());
}

std::string systemError(int error) {
    return std::strerror(error);
}

// A file written under a temporary name in its directory and renamed to its
// final name by commit(); removed again when not committed.
class AtomicFile {
public:
    AtomicFile(const fs::path& target)
        : target(target), temporary(target.parent_path() / ("." + target.filename().string() +
                                                            ".tmp." + std::to_string(getpid()))) {
        file = std::fopen(temporary.c_str(), "wb");
        if (file == nullptr) {
            throw ProjDirError("cannot write " + target.string() + ": " + systemError(errno));
        }
    }
    ~AtomicFile() {
        if (file != nullptr) {
            std::fclose(file);
        }
        if (!committed) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
        }
    }
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    void write(const std::string& text) {
        if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
            fail();
        }
    }
    // Flushes the content to disk and closes the file.
    void close() {
        if (std::fflush(file) != 0 || fsync(fileno(file)) != 0) {
            fail();
        }
        FILE* closing = file;
        file = nullptr;
        if (std::fclose(closing) != 0) {
            fail();
        }
    }
    void commit() {
        if (std::rename(temporary.c_str(), target.c_str()) != 0) {
            throw ProjDirError("cannot rename " + temporary.string() + " to " + target.string() +
                               ": " + systemError(errno));
        }
        committed = true;
    }

private:
    [[noreturn]] void fail() {
        throw ProjDirError("cannot write " + target.string() + ": " + systemError(errno));
    }

    fs::path target;
    fs::path temporary;
    FILE* file = nullptr;
    bool committed = false;
};

void prepareDirectory(const fs::path& directory) {
    std::error_code error;
    fs::create_directories(directory, error);
    if (error) {
        throw ProjDirError("cannot create directory " + directory.string() + ": " +
                           error.message());
    }
    if (!fs::is_directory(directory, error)) {
        throw ProjDirError("cannot create directory " + directory.string() +
                           ": it exists and is not a directory");
    }
}

// The EPSG CRS codes of the database as entries in numeric order; a code that
// is no 32-bit number is marked skipped.
std::vector<Entry> listCodes(PJ_CONTEXT* context) {
    PROJ_STRING_LIST codes = proj_get_codes_from_database(context, "EPSG", PJ_TYPE_CRS, 1);
    if (codes == nullptr) {
        throw ProjDirError("PROJ's database lists no EPSG CRS (is proj.db installed?)");
    }
    std::vector<Entry> entries;
    for (PROJ_STRING_LIST code = codes; *code != nullptr; ++code) {
        Entry entry;
        entry.codeText = *code;
        // Digits only, not empty, at most 4294967295.
        std::uint32_t value = 0;
        const char* const end = entry.codeText.data() + entry.codeText.size();
        const auto read = std::from_chars(entry.codeText.data(), end, value);
        if (read.ec != std::errc() || read.ptr != end) {
            entry.skip = Skip::badCode;
        } else {
            entry.code = value;
        }
        entries.push_back(std::move(entry));
    }
    proj_string_list_destroy(codes);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.code < b.code; });
    return entries;
}

// Worker processes. PROJ shares one SQLite handle of its database among all
// contexts of a process, so threads would wait on each other; processes each
// open their own. Each worker lists the codes itself, describes every
// count-th one starting at its index and sends one record per code through a
// pipe; the parent only collects.

enum class RecordKind : std::uint8_t { header = 'H', entry = 'E' };

void putNumber(std::string& out, std::uint32_t value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void putText(std::string& out, const std::string& text) {
    putNumber(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

void writeAll(int fd, const std::string& data) {
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ::_exit(3);
        }
        written += static_cast<std::size_t>(n);
    }
}

[[noreturn]] void runWorker(int fd, unsigned int index, unsigned int count) {
    int status = 0;
    try {
        const Context context = makeContext();
        std::vector<Entry> entries = listCodes(context.get());
        std::string record(1, static_cast<char>(RecordKind::header));
        putNumber(record, static_cast<std::uint32_t>(entries.size()));
        const char* version = proj_context_get_database_metadata(context.get(), "EPSG.VERSION");
        putText(record, version ? version : "");
        writeAll(fd, record);
        for (std::size_t i = index; i < entries.size(); i += count) {
            Entry& entry = entries[i];
            if (entry.skip == Skip::none) {
                describe(context.get(), entry);
            }
            record.assign(1, static_cast<char>(RecordKind::entry));
            putNumber(record, entry.code);
            record += static_cast<char>(entry.skip);
            record += static_cast<char>(entry.axisOrder);
            putText(record, entry.name);
            putText(record, entry.definition);
            writeAll(fd, record);
        }
    } catch (...) {
        status = 2;
    }
    ::close(fd);
    // No destructors or exit handlers of the parent's state run in a worker.
    ::_exit(status);
}

// Reads the records of one worker's pipe.
class RecordReader {
public:
    // Appends the records complete so far; false when the data is malformed.
    bool parse(std::vector<Entry>& entries, std::size_t& total, std::string& epsgVersion) {
        std::size_t consumed = 0;
        Outcome outcome;
        while ((outcome = parseOne(consumed, entries, total, epsgVersion)) == Outcome::taken) {
        }
        buffer.erase(0, consumed);
        return outcome != Outcome::malformed;
    }

    std::string buffer;

private:
    enum class Outcome { taken, incomplete, malformed };

    // Reads the record starting at consumed; when it is complete and well
    // formed, takes it and moves consumed past it.
    Outcome parseOne(std::size_t& consumed, std::vector<Entry>& entries, std::size_t& total,
                     std::string& epsgVersion) {
        std::size_t at = consumed;
        if (at == buffer.size()) {
            return Outcome::incomplete;
        }
        const char kind = buffer[at++];
        if (kind == static_cast<char>(RecordKind::header)) {
            std::uint32_t count = 0;
            std::string version;
            if (!number(at, count) || !text(at, version)) {
                return Outcome::incomplete;
            }
            total = count;
            epsgVersion = version;
        } else if (kind == static_cast<char>(RecordKind::entry)) {
            Entry entry;
            std::uint32_t code = 0;
            if (!number(at, code) || buffer.size() < at + 2) {
                return Outcome::incomplete;
            }
            const auto reason = static_cast<std::uint8_t>(buffer[at++]);
            const auto axis = static_cast<std::uint8_t>(buffer[at++]);
            if (!text(at, entry.name) || !text(at, entry.definition)) {
                return Outcome::incomplete;
            }
            if (reason >= sizeof skipReasons / sizeof skipReasons[0] ||
                axis > static_cast<std::uint8_t>(AxisOrder::northEast)) {
                return Outcome::malformed;
            }
            entry.code = code;
            entry.skip = static_cast<Skip>(reason);
            entry.axisOrder = static_cast<AxisOrder>(axis);
            entries.push_back(std::move(entry));
        } else {
            return Outcome::malformed;
        }
        consumed = at;
        return Outcome::taken;
    }

    bool number(std::size_t& at, std::uint32_t& value) const {
        if (buffer.size() < at + sizeof value) {
            return false;
        }
        std::memcpy(&value, buffer.data() + at, sizeof value);
        at += sizeof value;
        return true;
    }
    bool text(std::size_t& at, std::string& value) const {
        std::uint32_t size = 0;
        if (!number(at, size) || buffer.size() < at + size) {
            return false;
        }
        value.assign(buffer, at, size);
        at += size;
        return true;
    }
};

// The running workers; any still running when this goes are stopped.
struct Workers {
    struct Worker {
        pid_t pid = -1;
        int fd = -1;
        RecordReader reader;
        std::size_t total = 0;
    };
    std::vector<Worker> list;

    Workers() = default;
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;
    ~Workers() {
        for (Worker& worker : list) {
            if (worker.fd >= 0) {
                ::close(worker.fd);
            }
            if (worker.pid > 0) {
                ::kill(worker.pid, SIGKILL);
                ::waitpid(worker.pid, nullptr, 0);
            }
        }
    }
};

// Every EPSG CRS code of the database, described by jobs worker processes,
// in numeric order.
std::vector<Entry> describeAll(unsigned int jobs, const ProgressFunction& progress,
                               std::string& epsgVersion) {
    Workers workers;
    std::fflush(nullptr);
    for (unsigned int i = 0; i < jobs; ++i) {
        int fds[2];
        if (::pipe(fds) != 0) {
            throw ProjDirError("cannot start a worker process: " + systemError(errno));
        }
        const pid_t pid = ::fork();
        if (pid < 0) {
            const int error = errno;
            ::close(fds[0]);
            ::close(fds[1]);
            throw ProjDirError("cannot start a worker process: " + systemError(error));
        }
        if (pid == 0) {
            ::close(fds[0]);
            for (const auto& worker : workers.list) {
                ::close(worker.fd);
            }
            runWorker(fds[1], i, jobs);
        }
        ::close(fds[1]);
        workers.list.emplace_back();
        workers.list.back().pid = pid;
        workers.list.back().fd = fds[0];
    }

    std::vector<Entry> entries;
    std::size_t total = 0;
    const auto now = [] { return std::chrono::steady_clock::now(); };
    auto reported = now();
    for (;;) {
        std::vector<pollfd> polled;
        std::vector<Workers::Worker*> owners;
        for (auto& worker : workers.list) {
            if (worker.fd >= 0) {
                polled.push_back({worker.fd, POLLIN, 0});
                owners.push_back(&worker);
            }
        }
        if (polled.empty()) {
            break;
        }
        if (::poll(polled.data(), polled.size(), 200) < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw ProjDirError("cannot read from the worker processes: " + systemError(errno));
        }
        for (std::size_t i = 0; i < polled.size(); ++i) {
            if (polled[i].revents == 0) {
                continue;
            }
            Workers::Worker& worker = *owners[i];
            char chunk[65536];
            const ssize_t n = ::read(worker.fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                ::close(worker.fd);
                worker.fd = -1;
                continue;
            }
            worker.reader.buffer.append(chunk, static_cast<std::size_t>(n));
            if (!worker.reader.parse(entries, worker.total, epsgVersion)) {
                throw ProjDirError("a worker process sent malformed data");
            }
            total = std::max(total, worker.total);
        }
        if (progress && total != 0 && now() - reported > std::chrono::milliseconds(100)) {
            progress(entries.size(), total);
            reported = now();
        }
    }
    bool failed = false;
    for (auto& worker : workers.list) {
        int status = 0;
        while (::waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
        }
        worker.pid = -1;
        failed = failed || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
                 !worker.reader.buffer.empty() || worker.total != total;
    }
    if (failed || entries.size() != total) {
        throw ProjDirError("a worker process failed while reading PROJ's database");
    }
    if (progress) {
        progress(total, total);
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.code < b.code; });
    return entries;
}

} // namespace

ProjDirReport generateProjDirectory(const std::string& directory, unsigned int jobs,
                                    const ProgressFunction& progress) {
    const fs::path target(directory);
    prepareDirectory(target);
    // Opened before the long work, so that an unwritable directory fails at once.
    AtomicFile definitions(target / "epsg");
    AtomicFile axisOrders(target / "epsg-axisorder.csv");

    ProjDirReport report;
    report.projVersion = proj_info().version;
    std::vector<Entry> entries = describeAll(std::max(1u, jobs), progress, report.epsgVersion);
    report.codes = entries.size();

    std::string epsgText = "# EPSG coordinate reference systems for \"+init=epsg:<code>\", "
                           "generated by terravex projdir\n# from the database of PROJ " +
                           report.projVersion;
    if (!report.epsgVersion.empty()) {
        epsgText += " (EPSG " + report.epsgVersion + ")";
    }
    epsgText += ".\n";
    std::string axisText;
    for (const Entry& entry : entries) {
        if (entry.skip != Skip::none) {
            ++report.skipped[skipReasons[static_cast<std::size_t>(entry.skip)]];
            continue;
        }
        const std::string code = std::to_string(entry.code);
        epsgText += "# " + entry.name + "\n<" + code + "> " + entry.definition + " <>\n";
        ++report.definitions;
        switch (entry.axisOrder) {
        case AxisOrder::eastNorth:
            axisText += code + ";en\n";
            ++report.axisOrders;
            break;
        case AxisOrder::northEast:
            axisText += code + ";ne\n";
            ++report.axisOrders;
            break;
        case AxisOrder::none:
            ++report.withoutAxisOrder;
            break;
        }
    }
    definitions.write(epsgText);
    axisOrders.write(axisText);
    definitions.close();
    axisOrders.close();
    definitions.commit();
    axisOrders.commit();
    return report;
}

std::string summaryLine(const ProjDirReport& report, const std::string& directory) {
    std::string line = "wrote " + std::to_string(report.definitions) + " CRS definitions to " +
                       directory + " (axis orders for " + std::to_string(report.axisOrders);
    if (report.withoutAxisOrder != 0) {
        line += "; " + std::to_string(report.withoutAxisOrder) +
                " without a north/south or east/west first axis";
    }
    line += "); skipped ";
    std::size_t skipped = 0;
    for (const auto& reason : report.skipped) {
        skipped += reason.second;
    }
    line += std::to_string(skipped);
    const char* separator = ": ";
    for (const auto& reason : report.skipped) {
        line += separator + std::to_string(reason.second) + " " + reason.first;
        separator = ", ";
    }
    return line;
}

} // namespace tool
