// The library's process-wide state, all of it, defined in one translation
// unit so that it is created at load in a fixed order (and destroyed in the
// reverse order at unload):
//   1. the PROJ definition cache, holding code 0 -> no definition;
//   2. the one Proj4Transformer (never destroyed);
//   3. the axis-order table, empty;
//   4. the PROJ lock;
//   5. the structured-exception translator, installed on the loading thread;
//   6. the message-table entry for translated processor exceptions.
#pragma once

#include <map>
#include <mutex>

#include "crs/ProjLock.h"

namespace Terravex {

class Proj4Transformer;

namespace process {

// PROJ definitions by EPSG primary code. Definitions are never replaced,
// removed or released. The mutex guards concurrent CRS creation.
struct ProjDefCache {
    std::mutex mutex;
    std::map<unsigned int, void*> definitions;
};

extern ProjDefCache projDefCache;
extern Proj4Transformer* proj4TransformerInstance;
// EPSG code -> axis order is east-north. Filled only by readAxisOrderFile.
extern std::map<unsigned int, bool> axisOrderTable;
// Serialises every PROJ point transformation in the process.
extern ProjLock projLock;
// Set once the PROJ directory has been set up in this process.
extern bool proj4DirectoryReady;
// Held while a report text is composed: the message handler's messages are
// filled in place, so two compositions at once would mix their parameters.
extern std::mutex reportTextLock;

} // namespace process
} // namespace Terravex
