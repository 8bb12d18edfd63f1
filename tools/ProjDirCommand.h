// terravex projdir: writes a PROJ directory for the library.
#pragma once

#include <CLI/CLI.hpp>

namespace tool {

// Adds the subcommand "projdir" to app: writes DIR/epsg and
// DIR/epsg-axisorder.csv from the PROJ database of this machine, shows a
// progress bar on standard error when it is a terminal and prints a one-line
// summary. Exit status 1, after one line on standard error, when the
// directory cannot be written or the database cannot be read.
void addProjDirCommand(CLI::App& app);

} // namespace tool
