// terravex resolve: what the library makes of CRS identifiers.
#pragma once

#include <CLI/CLI.hpp>

namespace tool {

// Adds the subcommand "resolve" to app. For each identifier it prints the
// codes, dimension, axis order, kind, alias and every output form, or the
// error with its service-exception code; as text or as JSON Lines (--json).
// Exit status 1 when an identifier failed.
void addResolveCommand(CLI::App& app);

} // namespace tool
