// A PROJ directory written by "terravex projdir" in use: a server's request
// served end to end with it and checked against cs2cs, the datum shifts it
// carries (against cs2cs and pinned by transformed points), the axis orders
// it gives against PROJ's own answer, and the generator's progress bar and
// summary on a terminal.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <proj.h>

#include <terravex/terravex.h>

#include "ToolRunner.h"

extern char** environ;

namespace {

// The directory the fixture test "tools_projdir_generate" wrote.
std::string generatedDirectory() {
    const char* directory = std::getenv("TERRAVEX_GENERATED_PROJ_DIR");
    return directory != nullptr ? directory : "";
}

bool haveCs2cs() {
    return std::string(CS2CS_PROGRAM).find("NOTFOUND") == std::string::npos;
}

std::vector<double> numbersOf(const std::string& line) {
    std::istringstream in(line);
    std::vector<double> numbers;
    double value = 0;
    while (in >> value) {
        numbers.push_back(value);
    }
    return numbers;
}

class GeneratedDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        directory = generatedDirectory();
        if (directory.empty()) {
            GTEST_SKIP() << "TERRAVEX_GENERATED_PROJ_DIR is not set";
        }
        unsetenv("ORBELIN_PROJ4_CONF_DIR");
        unsetenv("USE_TERRAVEX_SUBSYSTEM");
    }

    std::string directory;
};

// The road of one request: a server configured with EPSG:4326 and EPSG:25832
// is asked for points given in urn:ogc:def:crs:EPSG::4326 (latitude first)
// and delivers them in EPSG:25832. cs2cs answers the same question from
// PROJ's database, without the generated file.
TEST_F(GeneratedDirectory, ServesTheRoadOfOneRequestAsCs2csDoes) {
    if (!haveCs2cs()) {
        GTEST_SKIP() << "cs2cs is not installed";
    }
    std::unique_ptr<Terravex::CrsConfig> config(
        Terravex::CrsConfig::createDefaultConfigOrFromEnvVar());
    std::istringstream document("<SRSList><EPSGCode>4326</EPSGCode>"
                                "<EPSGCode>25832</EPSGCode></SRSList>");
    config->configure(document);
    config->setConfigProperty("Proj4ConfigDir", directory);
    config->init();

    const Terravex::CrsCreator& creator = config->getCreator();
    const Terravex::Crs source = creator.createFromName("urn:ogc:def:crs:EPSG::4326", true, true);
    const Terravex::Crs target = creator.createFromName("EPSG:25832", true, true);
    // Both come from the name cache the configuration filled.
    EXPECT_TRUE(source.isHoldingConst());
    EXPECT_TRUE(target.isHoldingConst());

    // Latitude, longitude.
    static const char* const points[] = {"50.0 8.0",     "47.3 5.9",      "54.9 15.0",
                                         "52.52 13.405", "48.137 11.575", "51 9"};
    std::string input;
    for (const char* point : points) {
        input += std::string(point) + "\n";
    }
    const clitest::RunResult theirs = clitest::runProgram(
        CS2CS_PROGRAM, {"-f", "%.6f", "EPSG:4326", "EPSG:25832"}, input, {"PROJ_NETWORK=OFF"});
    ASSERT_EQ(theirs.status, 0) << theirs.err;
    const std::vector<std::string> expected = clitest::lines(theirs.out);
    ASSERT_EQ(expected.size(), std::size(points)) << theirs.out;

    for (std::size_t i = 0; i < std::size(points); ++i) {
        SCOPED_TRACE(expected[i]);
        const std::vector<double> latLon = numbersOf(points[i]);
        double x = latLon[0];
        double y = latLon[1];
        source->transformTo(target, x, y);
        const std::vector<double> eastingNorthing = numbersOf(expected[i]);
        ASSERT_GE(eastingNorthing.size(), 2u);
        EXPECT_NEAR(x, eastingNorthing[0], 1e-5);
        EXPECT_NEAR(y, eastingNorthing[1], 1e-5);
    }
}

// Where a datum has several transformations to WGS 84, the definition
// carries the one PROJ's database chooses for the CRS's area of use; these
// points lie where cs2cs (PROJ on EPSG codes, per point) chooses the same.
// Each kind of shift the generator writes: Helmerts given in either
// direction and convention, a grid (BETA2007, installed with proj-data), a
// datum PROJ names with grids that are missing (NAD27), a numeric prime
// meridian (MGI (Ferro)), axes that count southwards and westwards, a
// geocentric CRS.
const struct ShiftCase {
    unsigned int code;
    const char* point; // in EPSG:4326's order: latitude, longitude[, height]
    double tolerance;  // 1 cm in the CRS's unit
    const char* shift; // what the case is about
} shiftCases[] = {
    {27700, "51.5 -0.12", 0.01, "OSGB36: a Helmert among several candidates"},
    {28992, "52.37 4.9", 0.01, "Amersfoort: a Helmert among several candidates"},
    {5514, "50.08 14.42", 0.01, "S-JTSK: coordinate-frame Helmert"},
    {5513, "50.08 14.42", 0.01, "S-JTSK: southing, westing"},
    {31467, "50.11 8.68", 0.01, "DHDN: the BETA2007 grid"},
    {2056, "46.95 7.45", 0.01, "CH1903+"},
    {30169, "35.68 139.77", 0.01, "Tokyo"},
    {3371, "52 178", 0.01, "NAD27, whose +datum names missing grids"},
    {26717, "50 -79", 0.01, "NAD27 in Quebec, with the shift of most of its area"},
    {6991, "31.77 35.21", 0.01, "an inverse Helmert chained with another"},
    {4805, "43.86 18.41", 1e-7, "MGI (Ferro): its prime meridian as the transformation turns it"},
    {8045, "48.2 16.37", 0.01, "St. Stephen Grid: southing, westing PROJ does not write"},
    {4473, "-12.8 45.15 0", 0.01, "Cadastre 1997, geocentric"},
};

TEST_F(GeneratedDirectory, TransformsAsCs2csDoesForEachKindOfDatumShift) {
    if (!haveCs2cs()) {
        GTEST_SKIP() << "cs2cs is not installed";
    }
    for (const ShiftCase& c : shiftCases) {
        SCOPED_TRACE(std::to_string(c.code) + " (" + c.shift + ") at " + c.point);
        const std::string target = "EPSG:" + std::to_string(c.code);
        const clitest::RunResult ours = clitest::runTool(
            {"transform", "--proj-dir", directory, "--precision", "10", "EPSG:4326", target},
            std::string(c.point) + "\n");
        ASSERT_EQ(ours.status, 0) << ours.err;
        const clitest::RunResult theirs =
            clitest::runProgram(CS2CS_PROGRAM, {"-f", "%.10f", "EPSG:4326", target},
                                std::string(c.point) + "\n", {"PROJ_NETWORK=OFF"});
        ASSERT_EQ(theirs.status, 0) << theirs.err;
        const std::vector<double> got = numbersOf(ours.out);
        const std::vector<double> expected = numbersOf(theirs.out);
        const std::size_t dimension = numbersOf(c.point).size();
        ASSERT_EQ(got.size(), dimension) << ours.out;
        ASSERT_GE(expected.size(), dimension) << theirs.out;
        for (std::size_t i = 0; i < dimension; ++i) {
            EXPECT_NEAR(got[i], expected[i], c.tolerance) << ours.out << " | " << theirs.out;
        }
    }
}

// The definitions pinned by where they put a point, with the datum shift
// PROJ 9.1's database (EPSG 10.076) chooses and proj-data's grids: each was
// tens to hundreds of metres off before the definitions carried PROJ's own
// choice. In EPSG's axis order, within 1 cm (1e-7 degrees).
TEST_F(GeneratedDirectory, DefinitionsPutPointsWherePinned) {
    static const struct {
        unsigned int code;
        double latitude, longitude;
        double x, y;
        double tolerance;
    } cases[] = {
        {27700, 51.5, -0.12, 530591.1664, 179571.0654, 0.01},
        {28992, 52.37, 4.9, 121819.3652, 487013.7615, 0.01},
        {31467, 50.11, 8.68, 5552691.4042, 3477184.6877, 0.01},
        {4277, 54.0, -2.5, 53.99981663, -2.49857107, 1e-7},
        {3371, 52.0, 178.0, 568853.5553, 5761465.3785, 0.01},
        {30169, 35.68, 139.77, -35856.3142, -5439.5810, 0.01},
        {6991, 31.77, 35.21, 219982.9496, 630814.6128, 0.01},
        {4805, 43.86, 18.41, 43.85992267, 36.07785890, 1e-7},
        {31252, 47.07, 15.44, 216698.7680, 160067.5396, 0.01},
    };
    std::unique_ptr<Terravex::CrsConfig> config(
        Terravex::CrsConfig::createDefaultConfigOrFromEnvVar());
    config->setConfigProperty("Proj4ConfigDir", directory);
    config->init();
    const Terravex::CrsCreator& creator = config->getCreator();
    const Terravex::Crs wgs84 = creator.createFromName("EPSG:4326", true, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const Terravex::Crs crs =
            creator.createFromName("EPSG:" + std::to_string(c.code), true, false);
        double x = c.latitude;
        double y = c.longitude;
        wgs84->transformTo(crs, x, y);
        EXPECT_NEAR(x, c.x, c.tolerance);
        EXPECT_NEAR(y, c.y, c.tolerance);
    }
}

// "ne" when PROJ's coordinate system of the code has its first axis pointing
// north or south, "en" for east or west.
std::string projAxisOrder(unsigned int code) {
    PJ_CONTEXT* context = proj_context_create();
    PJ* crs = proj_create_from_database(context, "EPSG", std::to_string(code).c_str(),
                                        PJ_CATEGORY_CRS, 0, nullptr);
    PJ* cs = crs != nullptr ? proj_crs_get_coordinate_system(context, crs) : nullptr;
    const char* direction = nullptr;
    std::string order = "?";
    if (cs != nullptr && proj_cs_get_axis_info(context, cs, 0, nullptr, nullptr, &direction,
                                               nullptr, nullptr, nullptr, nullptr)) {
        const std::string first = direction != nullptr ? direction : "";
        order = first == "north" || first == "south" ? "ne"
                : first == "east" || first == "west" ? "en"
                                                     : "?";
    }
    proj_destroy(cs);
    proj_destroy(crs);
    proj_context_destroy(context);
    return order;
}

TEST_F(GeneratedDirectory, AxisOrdersAgreeWithProjAcrossKindsOfCrs) {
    static const struct {
        unsigned int code;
        const char* order;
    } cases[] = {
        {4326, "ne"}, {4258, "ne"},  {3857, "en"},  {25832, "en"}, {31467, "ne"},
        {2056, "en"}, {27700, "en"}, {28992, "en"}, {3035, "ne"},
    };
    std::unique_ptr<Terravex::CrsConfig> config(
        Terravex::CrsConfig::createDefaultConfigOrFromEnvVar());
    config->setConfigProperty("Proj4ConfigDir", directory);
    config->init();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(projAxisOrder(c.code), c.order);
        const std::optional<bool> listed = Terravex::findEpsgAxisOrder(c.code);
        ASSERT_TRUE(listed.has_value());
        EXPECT_EQ(*listed ? "en" : "ne", std::string(c.order));
        // A CRS created with EPSG defaults takes that order.
        const Terravex::Crs crs =
            config->getCreator().createFromName("EPSG:" + std::to_string(c.code), true, false);
        EXPECT_EQ(crs->isAxisOrderEastNorthOrLonLat(), std::string(c.order) == "en");
    }
}

// Runs terravex with standard error on a terminal and standard output into a
// file; returns what reached the terminal.
struct TerminalRun {
    int status = -1;
    std::string terminal;
    std::string out;
};

TerminalRun runWithTerminalStderr(const std::vector<std::string>& args,
                                  const clitest::ScratchDir& scratch) {
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    const std::string outPath = scratch.path() + "/stdout";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, slave, 2);
    posix_spawn_file_actions_addclose(&actions, master);
    std::vector<char*> argv{const_cast<char*>(TERRAVEX_TOOL)};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, TERRAVEX_TOOL, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(slave);
    if (spawned != 0) {
        ::close(master);
        throw std::runtime_error("cannot run terravex");
    }
    TerminalRun run;
    // Read until the last holder of the terminal's other end has closed it.
    for (;;) {
        char chunk[4096];
        const ssize_t n = ::read(master, chunk, sizeof chunk);
        if (n > 0) {
            run.terminal.append(chunk, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    ::close(master);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream out(outPath, std::ios::binary);
    std::ostringstream text;
    text << out.rdbuf();
    run.out = text.str();
    return run;
}

std::size_t countLines(const std::string& path, char first) {
    std::ifstream in(path);
    std::string line;
    std::size_t count = 0;
    while (std::getline(in, line)) {
        count += !line.empty() && (first == '\0' || line[0] == first);
    }
    return count;
}

// A process id that no process has now: that of a child that has ended.
pid_t endedProcessId() {
    const pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    waitpid(child, nullptr, 0);
    return child;
}

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// Into a directory that holds an earlier generation and a temporary file a
// run that died left behind: the summary says what it replaced, and the
// stale file is gone.
TEST(ProjDirOnATerminal, DrawsAProgressBarClearsItAndPrintsTheSummary) {
    const clitest::ScratchDir scratch;
    const std::string target = scratch.path() + "/proj";
    ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
    scratch.write("proj/epsg", "<4326> +proj=longlat +datum=WGS84 +no_defs <>\n");
    scratch.write("proj/epsg-axisorder.csv", "4326;ne\n");
    const std::string stale =
        scratch.write("proj/.epsg.tmp." + std::to_string(endedProcessId()), "partial");
    const std::string alive = scratch.write("proj/.epsg.tmp." + std::to_string(getpid()), "x");
    const TerminalRun run = runWithTerminalStderr({"projdir", target}, scratch);
    ASSERT_EQ(run.status, 0) << run.terminal;
    EXPECT_FALSE(exists(stale));
    EXPECT_TRUE(exists(alive)) << "a running process's temporary file was removed";
    EXPECT_NE(run.out.find("\nreplaced the earlier epsg, epsg-axisorder.csv\n"), std::string::npos)
        << run.out;

    // Redrawn in place: each drawing starts with a carriage return and shows
    // the bar, the percentage, the count and the stage (reading the
    // database, then checking the result); the last one 100%, and the line
    // is blanked before the summary.
    EXPECT_EQ(run.terminal.rfind("\r[", 0), 0u) << run.terminal;
    EXPECT_NE(run.terminal.find("] 100% "), std::string::npos) << run.terminal;
    EXPECT_NE(run.terminal.find(" CRS reading \r["), std::string::npos) << run.terminal;
    EXPECT_NE(run.terminal.find(" CRS checking\r["), std::string::npos) << run.terminal;
    EXPECT_EQ(run.terminal.find('\n'), std::string::npos) << "the bar spans lines";
    const std::size_t blank = run.terminal.rfind('\r', run.terminal.size() - 2);
    ASSERT_NE(blank, std::string::npos);
    EXPECT_EQ(run.terminal.substr(blank),
              "\r" + std::string(run.terminal.size() - blank - 2, ' ') + "\r");

    // The summary goes to standard output alone; its first line's counts
    // are the files':
    // "wrote D CRS definitions to DIR (axis orders for A[; W without ...]); skipped ..."
    const std::string& out = run.out;
    std::size_t at = 0;
    const auto expect = [&out, &at](const std::string& text) {
        const bool found = out.compare(at, text.size(), text) == 0;
        at += found ? text.size() : 0;
        return found;
    };
    const auto number = [&out, &at]() {
        std::size_t used = 0;
        const std::size_t value = std::stoul(out.substr(at), &used);
        at += used;
        return value;
    };
    ASSERT_TRUE(expect("wrote ")) << out;
    const std::size_t definitions = number();
    ASSERT_TRUE(expect(" CRS definitions to " + target + " (axis orders for ")) << out;
    const std::size_t axisOrders = number();
    std::size_t without = 0;
    if (expect("; ")) {
        without = number();
        ASSERT_TRUE(expect(" without a north/south or east/west first axis")) << out;
    }
    ASSERT_TRUE(expect("); skipped ")) << out;
    // Then the datum shifts and the self-check, a line each.
    EXPECT_NE(out.find("\ndatum shifts as PROJ chooses them: "), std::string::npos) << out;
    EXPECT_NE(out.find("\nself-check against PROJ's own choice"), std::string::npos) << out;
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(countLines(target + "/epsg", '<'), definitions);
    EXPECT_EQ(countLines(target + "/epsg-axisorder.csv", '\0'), axisOrders);
    EXPECT_EQ(axisOrders + without, definitions);
    EXPECT_GT(axisOrders, 1000u);
}

// Interrupted, the run removes its temporary files and ends by the signal.
TEST(ProjDir, AnInterruptedRunLeavesNoTemporaryFile) {
    const clitest::ScratchDir scratch;
    const std::string target = scratch.path() + "/proj";
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        std::vector<char*> argv{const_cast<char*>(TERRAVEX_TOOL),
                                const_cast<char*>("projdir"),
                                const_cast<char*>(target.c_str()),
                                const_cast<char*>("-j"),
                                const_cast<char*>("2"),
                                nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, TERRAVEX_TOOL, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        const std::string temporary = target + "/.epsg.tmp." + std::to_string(pid);
        for (int wait = 0; wait < 1000 && !exists(temporary); ++wait) {
            usleep(10000);
        }
        ASSERT_TRUE(exists(temporary));
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        DIR* listing = opendir(target.c_str());
        ASSERT_NE(listing, nullptr);
        std::vector<std::string> left;
        while (const dirent* entry = readdir(listing)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                left.push_back(name);
            }
        }
        closedir(listing);
        EXPECT_TRUE(left.empty()) << left.front();
    }
}

TEST(ProjDirOnATerminal, AFailureLeavesNoBarBehind) {
    const clitest::ScratchDir scratch;
    const std::string file = scratch.write("file", "x");
    const TerminalRun run = runWithTerminalStderr({"projdir", file + "/proj"}, scratch);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // One line; the terminal turns its line feed into CR LF.
    EXPECT_EQ(
        run.terminal.rfind("terravex projdir: cannot create directory " + file + "/proj: ", 0), 0u)
        << run.terminal;
    EXPECT_EQ(run.terminal.find('['), std::string::npos) << run.terminal;
}

} // namespace
