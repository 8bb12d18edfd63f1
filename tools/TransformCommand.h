// terravex transform: points from standard input, from SOURCE to TARGET.
#pragma once

#include <CLI/CLI.hpp>

namespace tool {

// Adds the subcommand "transform" to app: reads "x y" or "x y z" per line in
// SOURCE's axis order and writes each point in TARGET's axis order with the
// target's decimal places. Lines that fail are reported on standard error
// with their line number; the exit status is then 1.
void addTransformCommand(CLI::App& app);

} // namespace tool
