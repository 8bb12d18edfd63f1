// Set-up of the PROJ directory: which directory, the checks of it and its two
// files, the axis-order table, and PROJ's search path. Done once per process.
#include "projenv/ProjDirectory.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include <terravex/config/CrsConfig.h>
#include <terravex/crs/CrsCreator.h>
#include <terravex/errors/TransformationException.h>
#include <terravex/obhelpers/Exception.h>
#include <terravex/projenv/AxisOrder.h>

#include "crs/ProjAdapter.h"
#include "process/ProcessState.h"

namespace Terravex {

namespace {

const char* const directoryProperty = "Proj4ConfigDir";
const char* const directoryVariable = "ORBELIN_PROJ4_CONF_DIR";
const char* const defaultDirectory = "/opt/orbelin/share/proj4";
const char* const definitionFile = "epsg";

} // namespace

void ensureFileInDirectory(const std::string& path) {
    const boost::filesystem::path file(path);
    // status() follows symbolic links, and a missing path gives false here. A directory that
    // happens to bear the file's name is refused too.
    if (boost::filesystem::is_regular_file(boost::filesystem::status(file))) {
        return;
    }
    // For "/opt/orbelin/share/proj4/epsg" the text reads: "epsg" not found in directory
    // "/opt/orbelin/share/proj4" !
    throw ObHelpers::FileNotFoundException("\"" + file.filename().string() +
                                           "\" not found in directory \"" +
                                           file.parent_path().string() + "\" !");
}

void Proj4CrsCreator::init() {
    std::string directory = config.getConfigProperty(directoryProperty);
    if (process::proj4DirectoryReady.load(std::memory_order_acquire)) {
        return;
    }
    // Configurations initialised at once on several threads set the
    // directory up one at a time: the first that succeeds does it for all,
    // and a run that throws leaves the next one to start from the beginning.
    const std::lock_guard<std::mutex> setUp(process::projDirectorySetUp);
    if (process::proj4DirectoryReady.load(std::memory_order_relaxed)) {
        return;
    }
    if (directory.empty()) {
        if (const char* value = std::getenv(directoryVariable)) {
            directory = value;
        }
    }
    if (directory.empty()) {
        directory = defaultDirectory;
    }

    const boost::filesystem::path directoryPath(directory);
    if (!boost::filesystem::is_directory(boost::filesystem::status(directoryPath))) {
        throw Misconfigured("Configured Proj4 directory \"" + directory + "\" not found!");
    }
    const std::string definitionPath = (directoryPath / definitionFile).string();
    const std::string axisOrderPath = (directoryPath / axisOrderFileName).string();
    try {
        ensureFileInDirectory(definitionPath);
        // PROJ would report an unreadable file only for the first CRS made,
        // as if its code were missing.
        if (!std::ifstream(definitionPath).is_open()) {
            throw Misconfigured("Unable to open PROJ definition file \"" + definitionPath + "\"");
        }
        ensureFileInDirectory(axisOrderPath);
        readAxisOrderFile(axisOrderPath);
    } catch (const ObHelpers::FileNotFoundException& missing) {
        throw Misconfigured(missing.what());
    }

    if (const int error = projadapter::setSearchPath(directory); error != 0) {
        throw Misconfigured("Proj4 reported an error using configuration directory " + directory +
                            projadapter::errorText(error));
    }
    process::proj4DirectoryReady.store(true, std::memory_order_release);
}

} // namespace Terravex
