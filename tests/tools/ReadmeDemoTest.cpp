// The README's demo output is what scripts/demo.sh prints. The script runs in
// a scratch tree that holds a copy of it, the example configuration and
// feature data, the built programs and, as build/proj, the directory that
// the fixture test tools_projdir_generate wrote; so the script only serves
// the requests (--requests) and the generation is not run a second time. The lines that
// only a run writing build/proj prints are the summary of that same
// generation, with its target written as build/proj; their figures are
// those of this machine's PROJ database and grids, which for the README are
// Debian 12's.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ToolRunner.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines of text without the empty lines at its end.
std::vector<std::string> trimmedLines(const std::string& text) {
    std::vector<std::string> result = clitest::lines(text);
    while (!result.empty() && result.back().empty()) {
        result.pop_back();
    }
    return result;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

// The code block (lines indented by four blanks, and empty lines) that
// follows the paragraph beginning "It prints" in the README, unindented.
std::vector<std::string> readmeDemoOutput(const std::string& readme) {
    const std::vector<std::string> all = clitest::lines(readme);
    std::size_t k = 0;
    while (k < all.size() && all[k].rfind("It prints", 0) != 0) {
        ++k;
    }
    while (k < all.size() && !all[k].empty()) {
        ++k;
    }
    std::vector<std::string> block;
    for (; k < all.size() && (all[k].empty() || all[k].rfind("    ", 0) == 0); ++k) {
        block.push_back(all[k].empty() ? "" : all[k].substr(4));
    }
    while (!block.empty() && block.front().empty()) {
        block.erase(block.begin());
    }
    while (!block.empty() && block.back().empty()) {
        block.pop_back();
    }
    return block;
}

TEST(ReadmeDemo, ShowsWhatTheDemoScriptPrints) {
#ifndef TERRAVEX_FEATURE_SERVER
    GTEST_SKIP() << "the example feature server, which the demo runs, is not built";
#else
    const char* generated = std::getenv("TERRAVEX_GENERATED_PROJ_DIR");
    if (generated == nullptr) {
        GTEST_SKIP() << "TERRAVEX_GENERATED_PROJ_DIR is not set";
    }
    const std::string summaryFile = TERRAVEX_GENERATED_PROJ_SUMMARY;
    const std::string source = TERRAVEX_SOURCE_DIR;

    clitest::ScratchDir scratch;
    const fs::path root = scratch.path();
    fs::create_directories(root / "scripts");
    fs::create_directories(root / "examples");
    fs::create_directories(root / "build" / "tools");
    fs::create_directories(root / "build" / "examples" / "feature-server");
    fs::create_directories(root / "examples" / "feature-server" / "data");
    fs::copy_file(source + "/scripts/demo.sh", root / "scripts" / "demo.sh");
    fs::copy_file(source + "/examples/orbelin-crs.xml", root / "examples" / "orbelin-crs.xml");
    fs::copy_file(source + "/examples/feature-server/data/cities.geojson",
                  root / "examples" / "feature-server" / "data" / "cities.geojson");
    fs::create_symlink(TERRAVEX_TOOL, root / "build" / "tools" / "terravex");
    fs::create_symlink(TERRAVEX_FEATURE_SERVER,
                       root / "build" / "examples" / "feature-server" / "terravex-feature-server");
    fs::create_directory_symlink(generated, root / "build" / "proj");

    const clitest::RunResult run =
        clitest::runProgram(BASH_PROGRAM, {(root / "scripts" / "demo.sh").string(), "--requests"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    // The generation's summary as the demo prints it: its target is build/proj.
    std::string summary = readFile(summaryFile);
    ASSERT_FALSE(summary.empty()) << summaryFile;
    for (std::size_t at = summary.find(generated); at != std::string::npos;
         at = summary.find(generated, at)) {
        summary.replace(at, std::string(generated).size(), "build/proj");
    }

    const std::string expected = joined(trimmedLines(summary + run.out));
    const std::string shown = joined(readmeDemoOutput(readFile(source + "/README.md")));
    EXPECT_EQ(shown, expected);
#endif
}

} // namespace
