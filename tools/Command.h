// A subcommand of the terravex program.
#pragma once

#include <CLI/CLI.hpp>

namespace Terravex {
namespace tool {

// Each subcommand registers itself with the program's parser when built and
// runs when the command line selected it.
class Command {
public:
    explicit Command(CLI::App* subcommand) : subcommand(subcommand) {}
    virtual ~Command() = default;
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    // Whether the parsed command line names this subcommand.
    bool selected() const { return subcommand->parsed(); }
    // Does the work; returns the program's exit status.
    virtual int run() = 0;

private:
    CLI::App* subcommand;
};

} // namespace tool
} // namespace Terravex
