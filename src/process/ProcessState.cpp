// Definitions of the process-wide state; the order of definition is the
// order of creation at load (see ProcessState.h).
#include "process/ProcessState.h"

#include <terravex/crs/CoordTransformer.h>
#include <terravex/errors/StructuredExceptionTranslator.h>
#include <terravex/platform/parla.h>
#include <terravex/platform/seh.h>

namespace Terravex {
namespace process {

ProjDefCache projDefCache{{}, {{0u, nullptr}}, {}, {}};
Proj4Transformer* proj4TransformerInstance = new Proj4Transformer();
std::map<unsigned int, bool> axisOrderTable;
ProjLock projLock;
std::atomic<bool> parallelTransformation{false};
std::atomic<bool> databaseTransformation{false};
ProjAdapterState* const projAdapterState = new ProjAdapterState();
thread_local ThreadOperations threadOperations;
thread_local int projErrorNumber = 0;
bool proj4DirectoryReady = false;
std::mutex reportTextLock;

namespace {

// Installed for the thread that loads the library; the previous translator
// is not kept.
const bool translatorInstalled = (seh::setTranslator(&translateStructuredException), true);

// The generic report for translated processor exceptions.
parla::MTE exceptionDefaultEntry(
    0, "en", "exception", "default",
    "Meldung: Das Subsystem [&0] hat die Fehlersituation [&1] gemeldet. Text: [&2], "
    "Parameter sind 1: [&3], 2: [&4], 3: [&5], usw.",
    nullptr, false, false);

} // namespace
} // namespace process
} // namespace Terravex
