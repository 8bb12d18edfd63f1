// Set-up of the PROJ directory by Proj4CrsCreator::init: where the directory
// comes from, the checks of it and its files, the messages, the once-per-process
// state and the hand-over to PROJ.
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <terravex/config/CrsConfig.h>
#include <terravex/crs/CrsCreator.h>
#include <terravex/errors/TransformationException.h>
#include <terravex/obhelpers/Exception.h>
#include <terravex/projenv/AxisOrder.h>

#include "crs/ProjAdapter.h"
#include "process/ProcessState.h"
#include "projenv/ProjDirectory.h"
#include "support/TempDir.h"
#include "support/TestSupport.h"

namespace Terravex {
namespace {

namespace fs = boost::filesystem;

// Each test starts with this variable unset, since the fixture clears it before and after; a value
// in the shell that runs the tests therefore cannot decide a result.
const char* const variable = "ORBELIN_PROJ4_CONF_DIR";
const char* const defaultDirectory = "/opt/orbelin/share/proj4";
// Defines 4326 only, whereas axisContent below also lists 3857. The tests use that difference:
// 3857 has an axis order here but no definition.
const char* const epsgContent =
    "# WGS 84\n<4326> +proj=longlat +datum=WGS84 +no_defs +type=crs <>\n";
// One row of each kind: "ne" reads back from findEpsgAxisOrder as false and "en" as true, so a
// table that gave every code the same answer would fail.
const char* const axisContent = "4326;ne\n3857;en\n";

// Fills dir/name with the two files of a usable PROJ directory.
std::string makeProjDir(const test::TempDir& dir, const std::string& name) {
    dir.write(name + "/epsg", epsgContent);
    dir.write(name + "/epsg-axisorder.csv", axisContent);
    return dir / name;
}

std::string notFound(const std::string& directory) {
    return "Configured Proj4 directory \"" + directory + "\" not found!";
}

// The tests compare messages whole, so the space before the exclamation mark counts. For "epsg"
// and "/tmp/p" the text is: "epsg" not found in directory "/tmp/p" !
std::string fileNotFound(const std::string& file, const std::string& directory) {
    return "\"" + file + "\" not found in directory \"" + directory + "\" !";
}

// The message of the Misconfigured that init (f) throws for a user whom file
// permissions bind: the super-user runs f in a child process that has taken
// the identity of "nobody" first.
template <typename F> std::string misconfiguredWithoutPrivileges(F f) {
    if (geteuid() != 0) {
        return test::misconfiguredMessage(f);
    }
    // The child works on a copy of the memory, so neither a string nor an exception set there
    // reaches the parent; the text has to travel through a pipe.
    int fds[2];
    if (pipe(fds) != 0) {
        return "no pipe";
    }
    // Whatever f changes in the process-wide state stays in the child, and the parent's state
    // remains as it was before the call.
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        std::string message = "could not drop privileges";
        // The group goes first: once the user id is no longer 0, the process may not change its
        // group any more.
        if (setgid(65534) == 0 && setuid(65534) == 0) {
            try {
                f();
                // An empty message stands for "f threw nothing", which differs from any message a
                // caller expects and so fails the comparison.
                message.clear();
            } catch (const Misconfigured& e) {
                message = e.what();
            } catch (const std::exception& e) {
                message = std::string("another exception: ") + e.what();
            }
        }
        const ssize_t written = write(fds[1], message.data(), message.size());
        // Leaves at once, without the exit handlers and without flushing the output buffers copied
        // from the parent, which would otherwise print pending test output twice.
        _exit(written == static_cast<ssize_t>(message.size()) ? 0 : 1);
    }
    // The parent must give up its own write end before reading. While it is open, read never
    // reports the end of the data and the loop below would wait forever.
    close(fds[1]);
    std::string message;
    char chunk[512];
    ssize_t n = 0;
    // Reads until the child's end is closed, so the length of the message is not bounded by the
    // chunk: 600 bytes simply take two or more rounds.
    while ((n = read(fds[0], chunk, sizeof chunk)) > 0) {
        message.append(chunk, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    // Collects the child only after the pipe is drained; waiting first could block both sides if
    // the child were still writing to a full pipe.
    waitpid(child, &status, 0);
    return message;
}

// Gives each test its own temporary directory and a cleared environment variable. The readiness
// flag and the axis-order table belong to the process and are not reset here, yet the tests count
// on starting without a completed set-up.
class ProjDirectory : public ::testing::Test {
protected:
    void SetUp() override { unsetenv(variable); }
    void TearDown() override { unsetenv(variable); }

    // Runs init of a new creator on a new configuration, with the
    // environment variable set to directory.
    static void initFromVariable(const std::string& directory) {
        // The last argument allows overwriting, which matters to the tests that call this twice
        // with different directories.
        setenv(variable, directory.c_str(), 1);
        // Configuration and creator are gone when this function returns, so what a test looks at
        // afterwards is state kept by the process, not by either object.
        CrsConfig config;
        Proj4CrsCreator creator(config);
        creator.init();
    }

    // Leaves the environment variable as the test set it, so that the two sources can be played
    // off against each other.
    static void initFromProperty(const std::string& directory) {
        CrsConfig config;
        config.setConfigProperty("Proj4ConfigDir", directory);
        Proj4CrsCreator creator(config);
        creator.init();
    }

    test::TempDir dir;
};

TEST_F(ProjDirectory, TheVariableNamesAUsableDirectory) {
    initFromVariable(makeProjDir(dir, "proj"));
    EXPECT_TRUE(process::proj4DirectoryReady);
    EXPECT_EQ(findEpsgAxisOrder(4326), std::optional<bool>(false));
    EXPECT_EQ(findEpsgAxisOrder(3857), std::optional<bool>(true));
}

// Two levels of links: "link" leads to "linked", whose two entries are themselves links into
// "real". The set-up has to resolve both the directory and the files.
TEST_F(ProjDirectory, LinksToTheDirectoryAndItsFilesAreFollowed) {
    const std::string real = makeProjDir(dir, "real");
    const std::string linked = dir.makeDir("linked");
    fs::create_symlink(real + "/epsg", linked + "/epsg");
    fs::create_symlink(real + "/epsg-axisorder.csv", linked + "/epsg-axisorder.csv");
    fs::create_directory_symlink(linked, dir / "link");
    initFromVariable(dir / "link");
    EXPECT_TRUE(process::proj4DirectoryReady);
    EXPECT_EQ(findEpsgAxisOrder(3857), std::optional<bool>(true));
}

TEST_F(ProjDirectory, AMissingOrFaultyPieceFailsNamingIt) {
    static const struct {
        const char* label;
        // Builds the faulty layout in a fresh directory and returns the path to configure. Being
        // plain function pointers, these members accept only lambdas without captures.
        std::string (*prepare)(const test::TempDir&);
        // Receives the path exactly as prepare returned it. In the trailing-separator case that is
        // "/tmp/p/", while the expected message names "/tmp/p", hence the substr there.
        std::string (*message)(const std::string& directory);
    } cases[] = {
        {"directory missing", [](const test::TempDir& d) { return d / "absent"; }, notFound},
        {"directory is a file", [](const test::TempDir& d) { return d.write("file", "x"); },
         notFound},
        {"directory is a dangling link",
         [](const test::TempDir& d) {
             // The link itself exists and only its target does not, so a check that looked at the
             // link alone would wrongly accept it.
             fs::create_symlink(d / "absent", d / "dangling");
             return d / "dangling";
         },
         notFound},
        {"epsg missing",
         [](const test::TempDir& d) {
             d.write("p/epsg-axisorder.csv", axisContent);
             return d / "p";
         },
         [](const std::string& p) { return fileNotFound("epsg", p); }},
        {"epsg is a directory",
         [](const test::TempDir& d) {
             d.makeDir("p/epsg");
             d.write("p/epsg-axisorder.csv", axisContent);
             return d / "p";
         },
         [](const std::string& p) { return fileNotFound("epsg", p); }},
        {"epsg is a dangling link",
         [](const test::TempDir& d) {
             d.write("p/epsg-axisorder.csv", axisContent);
             fs::create_symlink(d / "absent", d / "p/epsg");
             return d / "p";
         },
         [](const std::string& p) { return fileNotFound("epsg", p); }},
        {"both files missing", [](const test::TempDir& d) { return d.makeDir("p"); },
         [](const std::string& p) { return fileNotFound("epsg", p); }},
        {"axis-order file missing",
         [](const test::TempDir& d) {
             d.write("p/epsg", epsgContent);
             return d / "p";
         },
         [](const std::string& p) { return fileNotFound("epsg-axisorder.csv", p); }},
        {"axis-order file is a directory",
         [](const test::TempDir& d) {
             d.write("p/epsg", epsgContent);
             d.makeDir("p/epsg-axisorder.csv");
             return d / "p";
         },
         [](const std::string& p) { return fileNotFound("epsg-axisorder.csv", p); }},
        {"trailing separator", [](const test::TempDir& d) { return d.makeDir("p") + "/"; },
         [](const std::string& p) { return fileNotFound("epsg", p.substr(0, p.size() - 1)); }},
        {"faulty axis-order line",
         [](const test::TempDir& d) {
             d.write("p/epsg", epsgContent);
             // The first row is valid and the second is not, which pins down that the line number
             // in the message counts from 1.
             d.write("p/epsg-axisorder.csv", "4326;ne\n4258;xx\n");
             return d / "p";
         },
         [](const std::string& p) {
             return "Error in AxisOrder configuration file \"" + p +
                    "/epsg-axisorder.csv\", line 2: only the values \"en\" or \"ne\" are allowed";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Several cases build a directory called "p", so each needs a scratch directory of its
        // own.
        const test::TempDir scratch;
        const std::string directory = c.prepare(scratch);
        EXPECT_EQ(test::misconfiguredMessage([&] { initFromVariable(directory); }),
                  c.message(directory));
        // The cases share one process: were the flag set after a failure, the next case's init
        // would skip the checks and throw nothing.
        EXPECT_FALSE(process::proj4DirectoryReady);
        test::setAxisOrders({});
    }
}

TEST_F(ProjDirectory, EnsureFileInDirectoryAcceptsOnlyRegularFiles) {
    const std::string file = dir.write("epsg", epsgContent);
    EXPECT_NO_THROW(ensureFileInDirectory(file));
    // An existing path is not enough: a directory is refused with the same exception as a missing
    // file.
    EXPECT_THROW(ensureFileInDirectory(dir.str()), ObHelpers::FileNotFoundException);
    try {
        ensureFileInDirectory(dir / "missing.csv");
        FAIL() << "no exception";
    } catch (const ObHelpers::FileNotFoundException& e) {
        // The exception splits the path it was given into file name and directory for its text.
        EXPECT_EQ(e.what(), fileNotFound("missing.csv", dir.str()));
    }
}

TEST_F(ProjDirectory, AStatusErrorOtherThanNotFoundPropagates) {
    // A link to itself cannot be resolved (ELOOP), which is not "not found".
    const std::string looped = dir.makeDir("looped");
    // Here the directory is sound and the failure arises when the "epsg" file is looked at; the
    // loop further down fails already at the directory itself.
    fs::create_symlink(looped + "/epsg", looped + "/epsg");
    dir.write("looped/epsg-axisorder.csv", axisContent);
    EXPECT_THROW(initFromVariable(looped), fs::filesystem_error);

    fs::create_symlink(dir / "loop", dir / "loop");
    EXPECT_THROW(initFromVariable(dir / "loop"), fs::filesystem_error);
    EXPECT_FALSE(process::proj4DirectoryReady);
}

TEST_F(ProjDirectory, ADirectoryWithoutSearchPermissionPropagates) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind the super-user";
    }
    const std::string locked = makeProjDir(dir, "locked");
    // Without search permission the status of the files inside cannot be determined, which is a
    // different error from their being absent and must not be reported as "not found".
    chmod(locked.c_str(), 0);
    EXPECT_THROW(initFromVariable(locked), fs::filesystem_error);
    // Gives the owner access again so that the directory can be emptied and removed. EXPECT_THROW
    // above does not leave the test on failure, so this line is reached either way.
    chmod(locked.c_str(), S_IRWXU);
}

TEST_F(ProjDirectory, AnUnreadableAxisOrderFileFailsAsTheReaderSays) {
    const std::string directory = makeProjDir(dir, "proj");
    const std::string file = directory + "/epsg-axisorder.csv";
    // The file still exists and is a regular file, so a look at its status finds nothing amiss;
    // only opening it fails.
    chmod(file.c_str(), 0);
    EXPECT_EQ(misconfiguredWithoutPrivileges([&] { initFromVariable(directory); }),
              "Unable to open AxisOrder file \"" + file + "\"");
    EXPECT_FALSE(process::proj4DirectoryReady);
}

// Else PROJ would report it for the first CRS, as a code not found.
TEST_F(ProjDirectory, AnUnreadableDefinitionFileFailsNamingIt) {
    const std::string directory = makeProjDir(dir, "proj");
    const std::string file = directory + "/epsg";
    chmod(file.c_str(), 0);
    EXPECT_EQ(misconfiguredWithoutPrivileges([&] { initFromVariable(directory); }),
              "Unable to open PROJ definition file \"" + file + "\"");
    EXPECT_FALSE(process::proj4DirectoryReady);
}

TEST_F(ProjDirectory, WithoutPropertyAndVariableTheDefaultIsUsed) {
    if (fs::exists(defaultDirectory)) {
        GTEST_SKIP() << defaultDirectory << " exists on this machine";
    }
    // Built by hand because both helpers would set one of the two sources, and this test needs
    // neither.
    CrsConfig config;
    Proj4CrsCreator creator(config);
    try {
        creator.init();
        FAIL() << "no exception";
    } catch (const Misconfigured& e) {
        EXPECT_EQ(e.what(), notFound(defaultDirectory));
    }
}

// A variable set to "" is present in the environment, unlike an unset one, so this is a separate
// path to the same default.
TEST_F(ProjDirectory, AVariableSetToTheEmptyTextMeansTheDefault) {
    if (fs::exists(defaultDirectory)) {
        GTEST_SKIP() << defaultDirectory << " exists on this machine";
    }
    EXPECT_EQ(test::misconfiguredMessage([&] { initFromVariable(""); }),
              notFound(defaultDirectory));
}

TEST_F(ProjDirectory, ThePropertyWinsOverTheVariable) {
    // The variable names a missing directory, so init can succeed only by taking the property.
    setenv(variable, (dir / "absent").c_str(), 1);
    initFromProperty(makeProjDir(dir, "proj"));
    EXPECT_TRUE(process::proj4DirectoryReady);
}

TEST_F(ProjDirectory, ANonEmptyPropertyIsUsedEvenWhenTheVariableIsUsable) {
    setenv(variable, makeProjDir(dir, "proj").c_str(), 1);
    // A property that names a bad directory is an error in itself; the usable variable is not
    // tried as a substitute.
    EXPECT_EQ(test::misconfiguredMessage([&] { initFromProperty(dir / "absent"); }),
              notFound(dir / "absent"));
}

TEST_F(ProjDirectory, AnEmptyPropertyFallsBackToTheVariable) {
    setenv(variable, makeProjDir(dir, "proj").c_str(), 1);
    initFromProperty("");
    EXPECT_TRUE(process::proj4DirectoryReady);
}

TEST_F(ProjDirectory, AfterOneSuccessLaterInitsTouchNothing) {
    const std::string first = makeProjDir(dir, "first");
    initFromVariable(first);
    // With the directory gone, any renewed check or reading would throw; the axis order checked
    // below can only come from memory.
    fs::remove_all(first);
    EXPECT_NO_THROW(initFromVariable(dir / "absent"));
    EXPECT_NO_THROW(initFromProperty(dir / "also-absent"));
    EXPECT_EQ(findEpsgAxisOrder(3857), std::optional<bool>(true));
    EXPECT_TRUE(process::proj4DirectoryReady);
}

TEST_F(ProjDirectory, PROJKeepsTheFirstDirectoryWhenALaterConfigurationNamesAnother) {
    initFromVariable(makeProjDir(dir, "first"));
    // The second directory contradicts the first on purpose: it defines 3857, which the first
    // lacks, and lists it "ne" instead of "en". Either file being taken would change a result
    // below.
    dir.write("second/epsg", "# WGS 84 / Pseudo-Mercator\n<3857> +proj=merc +a=6378137 "
                             "+b=6378137 +lat_ts=0 +lon_0=0 +x_0=0 +y_0=0 +k=1 +units=m "
                             "+nadgrids=@null +wktext +no_defs +type=crs <>\n");
    dir.write("second/epsg-axisorder.csv", "3857;ne\n");
    initFromProperty(dir / "second");
    EXPECT_NE(projadapter::createDefinition(4326), nullptr);
    EXPECT_EQ(projadapter::createDefinition(3857), nullptr);
    // Nor is the second axis-order file read.
    EXPECT_EQ(findEpsgAxisOrder(3857), std::optional<bool>(true));
}

TEST_F(ProjDirectory, AFailedInitIsRepeatedInFullByTheNextOne) {
    const std::string directory = dir.makeDir("proj");
    dir.write("proj/epsg-axisorder.csv", axisContent);
    EXPECT_EQ(test::misconfiguredMessage([&] { initFromVariable(directory); }),
              fileNotFound("epsg", directory));
    // Supplying the missing file is all that is done between the two attempts, so the second
    // succeeds only if the first failure was not remembered.
    dir.write("proj/epsg", epsgContent);
    initFromVariable(directory);
    EXPECT_TRUE(process::proj4DirectoryReady);
    EXPECT_EQ(findEpsgAxisOrder(4326), std::optional<bool>(false));
}

// A faulty axis-order file leaves no rows behind: the next init, with a good
// directory, takes all of its own (with 3857's row kept from the faulty one,
// 4326 would count as east-north).
TEST_F(ProjDirectory, AFaultyAxisOrderFileLeavesNoRowsForTheNextInit) {
    dir.write("bad/epsg", epsgContent);
    // The valid row stands before the faulty one, so it has already been read when the error
    // occurs.
    const std::string file = dir.write("bad/epsg-axisorder.csv", "3857;en\n4326;north\n");
    EXPECT_NE(test::misconfiguredMessage([&] { initFromVariable(dir / "bad"); }).find(file),
              std::string::npos);
    EXPECT_TRUE(process::axisOrders().empty());
    initFromVariable(makeProjDir(dir, "good"));
    EXPECT_EQ(findEpsgAxisOrder(4326), std::optional<bool>(false));
}

TEST_F(ProjDirectory, AnAxisOrderFileWithoutRowsFailsInit) {
    dir.write("proj/epsg", epsgContent);
    // The file exists and can be opened, so the failure comes from its having no content; the
    // message accordingly names no line.
    const std::string file = dir.write("proj/epsg-axisorder.csv", "");
    EXPECT_EQ(test::misconfiguredMessage([&] { initFromVariable(dir / "proj"); }),
              "Error in AxisOrder configuration file \"" + file + "\": the file holds no row");
    EXPECT_FALSE(process::proj4DirectoryReady);
}

TEST_F(ProjDirectory, AnErrorLeftByAnEarlierProjCallDoesNotFailInit) {
    // No search path is set yet, and no definition file holds this code.
    EXPECT_EQ(projadapter::createDefinition(4294967295u), nullptr);
    // An assertion that ends the test, because without a leftover error number the init below
    // would prove nothing.
    ASSERT_NE(projadapter::lastErrorNumber(), 0);
    initFromVariable(makeProjDir(dir, "proj"));
    EXPECT_TRUE(process::proj4DirectoryReady);
}

TEST_F(ProjDirectory, ProjTakesItsDefinitionsFromTheDirectoryOnly) {
    initFromVariable(makeProjDir(dir, "proj"));
    EXPECT_NE(projadapter::createDefinition(4326), nullptr);
    // In PROJ's own database, but not in the directory's "epsg" file.
    EXPECT_EQ(projadapter::createDefinition(3857), nullptr);
}

} // namespace
} // namespace Terravex
