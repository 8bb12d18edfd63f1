#include "ProjDirCommand.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <thread>

#include <unistd.h>

#include "CommandSupport.h"
#include "ProjDirGenerator.h"

namespace Terravex {
namespace tool {

namespace {

unsigned int defaultJobs() {
    return std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
}

CLI::App* addSubcommand(CLI::App& app) {
    return app.add_subcommand(
        "projdir", "Write a PROJ directory (\"epsg\" and \"epsg-axisorder.csv\") for Terravex "
                   "from the PROJ database of this machine");
}

// A one-line progress bar redrawn in place on stderr.
class ProgressBar {
public:
    void draw(std::size_t done, std::size_t total) {
        const int width = 40;
        const int filled = total == 0 ? width : static_cast<int>(done * width / total);
        const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
        std::fprintf(stderr, "\r[%.*s%*s] %3d%% %zu/%zu CRS", filled,
                     "========================================", width - filled, "", percent, done,
                     total);
        std::fflush(stderr);
        drawn = true;
    }
    void clear() {
        if (drawn) {
            std::fprintf(stderr, "\r%70s\r", "");
            std::fflush(stderr);
            drawn = false;
        }
    }

private:
    bool drawn = false;
};

} // namespace

ProjDirCommand::ProjDirCommand(CLI::App& app) : Command(addSubcommand(app)), jobs(defaultJobs()) {
    CLI::App* sub = app.get_subcommand("projdir");
    sub->add_option("DIR", directory, "Directory to write (created when missing)")->required();
    sub->add_option("-j,--jobs", jobs, "Worker threads (default: " + std::to_string(jobs) + ")")
        ->check(CLI::Range(1u, 256u));
}

int ProjDirCommand::run() {
    ProgressBar bar;
    ProgressFunction progress;
    if (isatty(STDERR_FILENO)) {
        progress = [&bar](std::size_t done, std::size_t total) { bar.draw(done, total); };
    }
    try {
        const ProjDirReport report = generateProjDirectory(directory, jobs, progress);
        bar.clear();
        std::cout << summaryLine(report, directory) << std::endl;
        return ::tool::EXIT_ALL_DONE;
    } catch (const std::exception& e) {
        bar.clear();
        std::cerr << "terravex projdir: " << e.what() << std::endl;
        return ::tool::EXIT_SOME_FAILED;
    }
}

} // namespace tool
} // namespace Terravex
