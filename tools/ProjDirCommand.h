// "terravex projdir DIR": writes a PROJ directory for the library.
#pragma once

#include <string>

#include "Command.h"

namespace Terravex {
namespace tool {

class ProjDirCommand : public Command {
public:
    explicit ProjDirCommand(CLI::App& app);
    // Prints the summary on stdout, a progress bar on stderr when it is a
    // terminal; failures give one line on stderr and exit status 1.
    int run() override;

private:
    std::string directory;
    unsigned int jobs;
};

} // namespace tool
} // namespace Terravex
