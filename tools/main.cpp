// terravex: the command-line face of the library. Each subcommand lives in a
// file of its own: its add function registers its options and a callback
// that does the work; the callback ends with finishWith(status), throws
// UsageError when it cannot start, and main turns both into the exit status.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include <CLI/CLI.hpp>
#include <proj.h>

#include <terravex/version.h>

#include "CommandSupport.h"
#include "ProjDirCommand.h"
#include "ResolveCommand.h"
#include "TransformCommand.h"

namespace {

constexpr const char* USAGE_HINT = "Run with --help for more information.";

int reportUsageError(const std::string& message) {
    std::cerr << "terravex: " << message << "\n" << USAGE_HINT << "\n";
    return tool::EXIT_BAD_USAGE;
}

// "terravex 0.1.0 (PROJ 9.1.1)": the library that is loaded and the PROJ
// it runs on.
std::string versionText() {
    return std::string("terravex ") + Terravex::versionString() + " (PROJ " + proj_info().version +
           ")";
}

// What CLI11 printed (help, version) is in standard output's buffer: a
// failure to write it fails the command as the subcommands' own output does.
int exitAfterFlushing(int status) {
    std::cout.flush();
    if (std::fflush(stdout) != 0 || !std::cout) {
        const int error = errno;
        std::cerr << "terravex: cannot write output: " << std::strerror(error) << "\n";
        return tool::EXIT_SOME_FAILED;
    }
    return status;
}

// "resolve, transform, ..." for a message.
std::string subcommandNames(const CLI::App& app) {
    std::string names;
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
        names += names.empty() ? "" : ", ";
        names += command->get_name();
    }
    return names;
}

} // namespace

int main(int argc, char** argv) {
    try {
        CLI::App app{"CRS identifiers and coordinate transformation as a feature server sees them",
                     "terravex"};
        app.require_subcommand(1);
        app.set_version_flag("--version", versionText,
                             "Print the versions of the library and of PROJ and exit");
        app.footer("Exit status: 0 all done, 1 some identifiers or points failed (projdir: the "
                   "directory could not be written), 2 bad arguments or set-up.");
        tool::addResolveCommand(app);
        tool::addTransformCommand(app);
        tool::addProjDirCommand(app);
        try {
            app.parse(argc, argv);
        } catch (const CLI::RuntimeError& e) {
            return e.get_exit_code();
        } catch (const CLI::ParseError& e) {
            if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
                return exitAfterFlushing(app.exit(e));
            }
            if (argc > 1 && argv[1][0] != '-' && app.get_subcommands().empty()) {
                return reportUsageError("unknown subcommand " +
                                        tool::printable(argv[1], 200, false) + " (" +
                                        subcommandNames(app) + ")");
            }
            return reportUsageError(tool::printable(e.what(), 1000, false));
        }
        return tool::EXIT_ALL_DONE;
    } catch (const tool::UsageError& e) {
        return reportUsageError(e.what());
    } catch (...) {
        std::cerr << "terravex: " << tool::oneLine(tool::describeCurrentException()) << "\n";
        return tool::EXIT_SOME_FAILED;
    }
}
