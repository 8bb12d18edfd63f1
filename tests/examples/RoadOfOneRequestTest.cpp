// The example host program, run as a user would: the point of the example
// request, and every failure reported with exit status 1, never a crash.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ToolRunner.h"

using clitest::projDir;
using clitest::runProgram;
using clitest::RunResult;
using testing::HasSubstr;

namespace {

// Runs the example program as a separate process through runProgram and compares its exit status,
// standard output and standard error. The arguments are a configuration file, a PROJ directory and
// optionally two coordinates; without coordinates the program converts the point 50, 8. Failures
// while handling a request give status 1, and a missing argument gives 2 with the usage text.
TEST(RoadOfOneRequest, DeliversThePointInTheTargetCrs) {
    const RunResult run = runProgram(ROAD_OF_ONE_REQUEST, {TERRAVEX_EXAMPLE_CONFIG, projDir()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "urn:ogc:def:crs:EPSG::4326 50.00000000 8.00000000\n"
                       "urn:ogc:def:crs:EPSG::25832 428333.552 5539109.815\n");
}

TEST(RoadOfOneRequest, FailuresExitWithOneAndTheMessage) {
    const std::string config = TERRAVEX_EXAMPLE_CONFIG;
    const std::string proj = projDir();
    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{config, proj, "abc", "8"}, 1, "zqConversionError: convertTextToNumeric: Value 'abc'"},
        {{config, proj, "50", ""}, 1, "zqConversionError: "},
        {{config, proj, "95", "8"}, 1, "zqUnexpectedException: Invalid coordinate"},
        {{config, "/nonexistent/proj"},
         1,
         "zqConfigurationError: Configured Proj4 directory \"/nonexistent/proj\" not found!"},
        {{"/nonexistent/config.xml", proj}, 1, "cannot read /nonexistent/config.xml"},
        {{config}, 2, "usage: road_of_one_request"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const RunResult run = runProgram(ROAD_OF_ONE_REQUEST, c.args);
        EXPECT_EQ(run.status, c.status);
        // A failed run must print nothing to standard output, so a caller never takes part of a
        // result for a whole one.
        EXPECT_EQ(run.out, "");
        // Only the start of the message is fixed, as its remainder may hold further detail; the
        // newline check makes sure that the message was written to its end.
        EXPECT_THAT(run.err, testing::StartsWith(c.message));
        EXPECT_THAT(run.err, testing::EndsWith("\n"));
    }
}

} // namespace
