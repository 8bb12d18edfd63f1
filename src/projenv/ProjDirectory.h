// Checks of the PROJ directory used while the PROJ environment is set up.
#pragma once

#include <string>

namespace Terravex {

// Returns when path names an existing regular file (symbolic links are
// followed). Otherwise throws ObHelpers::FileNotFoundException naming the file
// and the directory it was looked for in. A status query that fails for
// another reason than a missing path throws boost::filesystem::filesystem_error.
void ensureFileInDirectory(const std::string& path);

} // namespace Terravex
