// How the program meets bad arguments and set-up: one line naming the
// problem, a usage hint and exit status 2; never a crash.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include "ToolRunner.h"

using clitest::lines;
using clitest::projDir;
using clitest::RunResult;
using clitest::runTool;
using clitest::ScratchDir;
using testing::HasSubstr;

namespace {

// The rows go from mistakes in the arguments (no subcommand, an unknown option, a value that is
// refused) to failures that need the PROJ directory or a configuration file. They all must end
// alike: status 2, nothing on standard output and exactly two lines on standard error.
TEST(Usage, BadArgumentsAndSetUpGiveOneLineAHintAndStatusTwo) {
    ScratchDir scratch;
    const std::string config = scratch.write("config.xml", clitest::SERVER_CONFIG);
    // The text stops inside two open elements, so the file can be read but is not well-formed XML.
    // That is a different failure from the missing file below.
    const std::string malformed = scratch.write("malformed.xml", "<CrsConfiguration><CRS>");
    // This is just a path; the test writes no file there.
    const std::string missing = scratch.path() + "/missing.xml";
    const std::string proj = projDir();
    // The problem text is matched as a part of the first error line, so a row can give a single
    // word such as "TARGET" or a longer piece of the message.
    const struct {
        std::vector<std::string> args;
        const char* problem;
    } cases[] = {
        {{}, "A subcommand is required"},
        {{"frobnicate"}, "frobnicate"},
        {{"transform", "--bogus", "EPSG:4326", "EPSG:25832"}, "--bogus"},
        {{"transform", "EPSG:4326"}, "TARGET"},
        {{"transform", "--precision", "99", "EPSG:4326", "EPSG:25832"}, "--precision"},
        {{"transform", "--precision", "x", "EPSG:4326", "EPSG:25832"}, "--precision"},
        {{"transform", "--srs-name", "wkt", "EPSG:4326", "EPSG:25832"}, "--srs-name"},
        {{"resolve"}, "ID"},
        {{"resolve", "--bogus", "EPSG:4326"}, "--bogus"},
        {{"resolve", "--proj-dir", proj, "EPSG:4326", "--bogus"}, "--bogus"},
        {{"resolve", "--config"}, "--config"},
        {{"resolve", "--proj-dir", proj, "--config", missing, "EPSG:4326"},
         "cannot read configuration file"},
        {{"resolve", "--proj-dir", proj, "--config", proj, "EPSG:4326"}, "configuration file"},
        {{"resolve", "--proj-dir", proj, "--config", malformed, "EPSG:4326"}, "configuration file"},
        {{"resolve", "--proj-dir", "/nonexistent/proj", "EPSG:4326"},
         "zqConfigurationError: Configured Proj4 directory \"/nonexistent/proj\" not found!"},
        {{"transform", "--proj-dir", proj, "foo", "EPSG:25832"},
         "source CRS foo: zqCrsUnavailable: The requested CRS foo is not available"},
        {{"transform", "--proj-dir", proj, "EPSG:4326", "EPSG:9999"},
         "target CRS EPSG:9999: zqConfigurationError"},
        {{"transform", "--proj-dir", proj, "EPSG:4326", "urn:ogc:def:crs:EPSG::x"},
         "target CRS urn:ogc:def:crs:EPSG::x: zqConversionError"},
        {{"transform", "--proj-dir", proj, "--config", config, "--only-configured", "EPSG:4326",
          "EPSG:2056"},
         "The requested CRS EPSG:2056 is not set up in the configuration"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        // The input holds a point that could be transformed. With standard output still empty, no
        // result was written before the failure was found.
        const RunResult run = runTool(c.args, "50 8\n");
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        const std::vector<std::string> err = lines(run.err);
        // This has to be an ASSERT, because err[0] and err[1] are read below and a shorter vector
        // would be indexed past its end.
        ASSERT_EQ(err.size(), 2u) << run.err;
        EXPECT_THAT(err[0], testing::StartsWith("terravex: "));
        EXPECT_THAT(err[0], HasSubstr(c.problem));
        EXPECT_EQ(err[1], "Run with --help for more information.");
    }
}

TEST(Usage, SuccessAndHelpExitWithZero) {
    ScratchDir scratch;
    const std::string config = scratch.write("config.xml", clitest::SERVER_CONFIG);
    // The "." in the last row asks for no more than a decimal point in the transformed
    // coordinates; their values are not compared here.
    const struct {
        std::vector<std::string> args;
        const char* output;
    } cases[] = {
        {{"--help"}, "transform"},
        {{"resolve", "--help"}, "urnVersioned"},
        {{"transform", "--help"}, "suppressDuplicatCoordinates"},
        {{"resolve", "--proj-dir", projDir(), "EPSG:4326"}, "urn:ogc:def:crs:EPSG::4326"},
        {{"transform", "--proj-dir", projDir(), "--config", config, "--only-configured",
          "urn:ogc:def:crs:EPSG::4326", "EPSG:25832"},
         "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const RunResult run = runTool(c.args, "50 8\n");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_THAT(run.out, HasSubstr(c.output));
    }
}

TEST(Usage, DoubleDashEndsTheOptionsSoIdentifiersMayStartWithADash) {
    // An alias is any text, also one that looks like an option.
    ScratchDir scratch;
    // The alias stands for EPSG:4326, so a run that reads "-wgs84" as an identifier gives the
    // coordinates of that CRS.
    const std::string config = scratch.write("config.xml", R"(<CrsConfiguration>
  <CRS mapToEpsgCode="4326">-wgs84</CRS>
</CrsConfiguration>
)");
    // These go before the row's own arguments. Placed after a "--" from the row, they would be
    // taken as identifiers.
    const std::vector<std::string> common{"--proj-dir", projDir(), "--config", config};
    // Status 1 marks a resolve run that still reports its inputs although one of them fails,
    // status 2 a run refused outright. The transform from EPSG:4326 to "-wgs84" stays in one CRS,
    // so "50 8" comes back as "50.00000000 8.00000000".
    const struct {
        std::vector<std::string> args; // after the subcommand and the common options
        int status;
        std::vector<std::string> out; // resolve: the inputs, in order; transform: the lines
        const char* err;              // a part of standard error
    } cases[] = {
        {{"--json", "--", "-wgs84"}, 0, {"-wgs84"}, ""},
        {{"--json", "EPSG:4326", "--", "-wgs84", "--json", "--", "[EPSG:4326]"},
         1,
         {"EPSG:4326", "-wgs84", "--json", "--", "[EPSG:4326]"},
         ""},
        // CLI11 reads a dash before a digit as a negative number, not an option.
        {{"--json", "EPSG:4326", "-4326"}, 1, {"EPSG:4326", "-4326"}, ""},
        {{"--json", "EPSG:4326", "-wgs84"}, 2, {}, "unknown option -wgs84"},
        {{"--json", "--"}, 2, {}, "ID is required"},
        {{"transform", "--", "-wgs84", "EPSG:3857"}, 0, {"890555.926 6446275.841"}, ""},
        {{"transform", "EPSG:4326", "--", "-wgs84"}, 0, {"50.00000000 8.00000000"}, ""},
        {{"transform", "--", "EPSG:4326", "--bbox"}, 2, {}, "target CRS --bbox: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        // Rows for resolve leave the subcommand out, so a first argument other than "transform"
        // means resolve. Reading args[0] requires that no row is empty.
        const bool resolve = c.args[0] != "transform";
        std::vector<std::string> args{resolve ? "resolve" : "transform"};
        args.insert(args.end(), common.begin(), common.end());
        // The word "transform" is already in front and is skipped here. The row {"transform",
        // "--", "-wgs84", "EPSG:3857"} thus becomes: transform, the common options, "--",
        // "-wgs84", "EPSG:3857".
        args.insert(args.end(), c.args.begin() + (resolve ? 0 : 1), c.args.end());
        const RunResult run = runTool(args, "50 8\n");
        EXPECT_EQ(run.status, c.status) << run.err;
        // An empty text is part of any string, so rows with "" leave standard error unchecked.
        EXPECT_THAT(run.err, HasSubstr(c.err));
        std::vector<std::string> out = lines(run.out);
        // Output of resolve is one JSON object a line, of which just the "input" member is
        // compared. When a run is refused there are no objects, and the list stays empty as the
        // row expects.
        if (resolve) {
            out.clear();
            for (const nlohmann::json& item : clitest::parseJsonLines<nlohmann::json>(run.out)) {
                out.push_back(item["input"]);
            }
        }
        EXPECT_EQ(out, c.out);
    }
}

// Writes to /dev/full fail with "No space left on device" although opening it succeeds, so the
// tool meets the error while writing. Help, version and real results must all report it.
TEST(Usage, OutputThatCannotBeWrittenFailsEveryCommandAlike) {
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full";
    }
    const std::string proj = projDir();
    const std::vector<std::string> cases[] = {
        {"--help"},
        {"--version"},
        {"resolve", "--help"},
        {"transform", "--help"},
        {"projdir", "--help"},
        {"resolve", "--proj-dir", proj, "EPSG:4326"},
        {"resolve", "--json", "--proj-dir", proj, "EPSG:4326"},
        {"transform", "--proj-dir", proj, "EPSG:4326", "EPSG:3857"},
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        // After "-c" and the script, sh takes the next argument as $0 and the rest as $@. The
        // tool's path and arguments so arrive unchanged, without a second round of quoting, and
        // exec makes the tool's exit status that of the shell.
        std::vector<std::string> shell{"-c", "exec \"$0\" \"$@\" >/dev/full", TERRAVEX_TOOL};
        shell.insert(shell.end(), args.begin(), args.end());
        const RunResult run = clitest::runProgram("/bin/sh", shell, "50 8\n");
        // Failed output gives status 1 and a single line without the usage hint, unlike the status
        // 2 and two lines of a bad argument.
        EXPECT_EQ(run.status, 1);
        EXPECT_THAT(run.err, HasSubstr("cannot write output: No space left on device"));
        EXPECT_EQ(lines(run.err).size(), 1u) << run.err;
    }
}

TEST(Usage, VersionNamesTheLibraryAndProjAlone) {
    // --version answers before anything else is asked for, even the
    // subcommand that is otherwise required.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"}, {"--version", "resolve"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const RunResult run = runTool(args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        // The version macros must expand to string literals, since they are joined with their
        // neighbours at compile time. Comparing the whole text also rules out further lines.
        EXPECT_EQ(run.out, "terravex " TERRAVEX_VERSION_TEXT " (PROJ " PROJ_VERSION_TEXT ")\n");
    }
}

} // namespace
