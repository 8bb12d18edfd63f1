// Checks of the PROJ directory used while the PROJ environment is set up.
#pragma once

#include <string>

#include "process/ProcessState.h"

namespace Terravex {

// The name of the axis-order file in the PROJ directory.
constexpr const char* axisOrderFileName = "epsg-axisorder.csv";

// Returns when path names an existing regular file (symbolic links are
// followed). Otherwise throws ObHelpers::FileNotFoundException naming the file
// and the directory it was looked for in. A status query that fails for
// another reason than a missing path throws boost::filesystem::filesystem_error.
void ensureFileInDirectory(const std::string& path);

// Every row of the axis-order file at path, read as readAxisOrderFile reads
// it, without touching the table in use.
// @throws Misconfigured when the file cannot be opened, holds no row, or a
//         line is faulty (naming the file and the line number).
process::AxisOrderMap readAxisOrders(const std::string& path);

} // namespace Terravex
