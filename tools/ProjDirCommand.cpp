/*
 * Adds the "projdir" subcommand and turns one parsed command line into a written directory, a
 * summary on standard output and an exit status. The parser fills a shared options object, and the
 * subcommand's callback later hands it to run, which calls the generator and prints the lines
 * built from its report. Progress goes to standard error and only to a terminal, so redirected
 * output stays free of redraw characters. An exception derived from std::exception ends as one
 * line on standard error and the failure status.
 */
#include "ProjDirCommand.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

#include "CommandSupport.h"
#include "ProjDirGenerator.h"

namespace tool {

namespace {

// hardware_concurrency may return 0 when the count is unknown, hence the lower bound: 0 gives 1, 4
// gives 4, 16 gives 8.
unsigned int defaultJobs() {
    return std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
}

// A one-line progress bar redrawn in place on stderr.
class ProgressBar {
public:
    // Expects done to be at most total. 50 of 200 fills 10 of the 40 columns and shows 25%; a
    // total of 0 is drawn as complete, which avoids dividing by zero.
    void draw(const char* stage, std::size_t done, std::size_t total) {
        const int width = 40;
        const int filled = total == 0 ? width : static_cast<int>(done * width / total);
        const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
        std::fprintf(stderr, "\r[%.*s%*s] %3d%% %zu/%zu CRS %-8s", filled,
                     "========================================", width - filled, "", percent, done,
                     total, stage);
        std::fflush(stderr);
        drawn = true;
    }
    // Does nothing unless a bar is on screen, so both paths through run can call it.
    void clear() {
        if (drawn) {
            std::fprintf(stderr, "\r%80s\r", "");
            std::fflush(stderr);
            drawn = false;
        }
    }

private:
    bool drawn = false;
};

struct ProjDirOptions {
    std::string directory;
    unsigned int jobs = defaultJobs();
};

int run(const ProjDirOptions& options) {
    ProgressBar bar;
    ProgressFunction progress;
    // Without a terminal the function stays empty, which Throttle tests before calling it.
    if (isatty(STDERR_FILENO)) {
        progress = [&bar](const char* stage, std::size_t done, std::size_t total) {
            bar.draw(stage, done, total);
        };
    }
    try {
        const ProjDirReport report =
            generateProjDirectory(options.directory, options.jobs, progress);
        bar.clear();
        // A summary that cannot be written fails the command, as the other
        // commands' output does.
        OutputBuffer out(STDOUT_FILENO);
        for (const std::string& line : summaryLines(report, options.directory)) {
            out.append(line);
            out.endLine();
        }
        out.flush();
        return EXIT_ALL_DONE;
    } catch (const std::exception& e) {
        bar.clear();
        std::cerr << "terravex projdir: " << e.what() << std::endl;
        return EXIT_SOME_FAILED;
    }
}

} // namespace

void addProjDirCommand(CLI::App& app) {
    // Shared because the parser writes into these fields and the callback reads them after this
    // function has returned; the callback's copy of the pointer keeps them alive.
    auto options = std::make_shared<ProjDirOptions>();
    CLI::App* command = app.add_subcommand(
        "projdir", "Write a PROJ directory (\"epsg\" and \"epsg-axisorder.csv\") for Terravex "
                   "from the PROJ database of this machine");
    command->add_option("DIR", options->directory, "Directory to write (created when missing)")
        ->required();
    command
        ->add_option("-j,--jobs", options->jobs,
                     "Worker processes reading the database and checking the result (default: " +
                         std::to_string(options->jobs) + ")")
        ->type_name("N")
        ->check(CLI::Range(1u, 256u));
    command->footer("Exit status: 0 directory written, 1 it could not be written or PROJ's "
                    "database could not be read, 2 bad arguments.");
    command->callback([options]() { finishWith(run(*options)); });
}

} // namespace tool
