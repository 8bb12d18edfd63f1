// The terravex command-line program: one subcommand per Command.
#include <memory>
#include <vector>

#include <CLI/CLI.hpp>

#include "Command.h"
#include "ProjDirCommand.h"

int main(int argc, char** argv) {
    using namespace Terravex::tool;
    CLI::App app("Tools for the Terravex CRS library", "terravex");
    app.require_subcommand(1);

    std::vector<std::unique_ptr<Command>> commands;
    commands.push_back(std::make_unique<ProjDirCommand>(app));

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help is printed with status 0; every other parse error is a usage error.
        return app.exit(e) == 0 ? exitSuccess : exitUsage;
    }
    for (const auto& command : commands) {
        if (command->selected()) {
            return command->run();
        }
    }
    return exitUsage;
}
