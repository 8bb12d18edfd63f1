// terravex: the command-line face of the library. Each subcommand lives in a
// file of its own and registers itself on the application here.
#include <iostream>

#include <CLI/CLI.hpp>

#include "CommandSupport.h"
#include "ResolveCommand.h"
#include "TransformCommand.h"

namespace {

constexpr const char* USAGE_HINT = "Run with --help for more information.";

int reportUsageError(const std::string& message) {
    std::cerr << "terravex: " << message << "\n" << USAGE_HINT << "\n";
    return tool::EXIT_BAD_USAGE;
}

} // namespace

int main(int argc, char** argv) {
    try {
        CLI::App app{"CRS identifiers and coordinate transformation as a feature server sees them",
                     "terravex"};
        app.require_subcommand(1);
        app.footer("Exit status: 0 all done, 1 some identifiers or points failed, 2 bad "
                   "arguments or set-up.");
        tool::addResolveCommand(app);
        tool::addTransformCommand(app);
        try {
            app.parse(argc, argv);
        } catch (const CLI::RuntimeError& e) {
            return e.get_exit_code();
        } catch (const CLI::ParseError& e) {
            if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
                return app.exit(e);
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
