// Definitions of the process-wide state; the order of definition is the
// order of creation at load (see ProcessState.h).
#include "process/ProcessState.h"

#include <terravex/crs/CoordTransformer.h>
#include <terravex/errors/StructuredExceptionTranslator.h>
#include <terravex/platform/parla.h>
#include <terravex/platform/seh.h>

namespace Terravex {
namespace process {

ProjDefCache projDefCache{{}, {{0u, nullptr}}, {}};
Proj4Transformer* proj4TransformerInstance = new Proj4Transformer();
AxisOrderTable axisOrderTable;
ProjLock projLock;
std::atomic<bool> parallelTransformation{false};
std::atomic<bool> databaseTransformation{false};
ProjAdapterState* const projAdapterState = new ProjAdapterState();
thread_local ThreadOperations threadOperations;
thread_local int projErrorNumber = 0;
std::atomic<bool> proj4DirectoryReady{false};
std::mutex projDirectorySetUp;
std::mutex reportTextLock;

namespace {

// The axis-order map this thread looked up last, and the version it had.
struct AxisOrdersSeen {
    unsigned int version = ~0u;
    std::shared_ptr<const AxisOrderMap> orders;
};
thread_local AxisOrdersSeen axisOrdersSeen;

} // namespace

const AxisOrderMap& axisOrders() {
    AxisOrdersSeen& seen = axisOrdersSeen;
    if (axisOrderTable.version.load(std::memory_order_acquire) != seen.version) {
        std::lock_guard<std::mutex> guard(axisOrderTable.mutex);
        seen.orders = axisOrderTable.current;
        seen.version = axisOrderTable.version.load(std::memory_order_relaxed);
    }
    return *seen.orders;
}

void publishAxisOrders(std::shared_ptr<const AxisOrderMap> orders) {
    std::lock_guard<std::mutex> guard(axisOrderTable.mutex);
    axisOrderTable.current = std::move(orders);
    axisOrderTable.version.fetch_add(1, std::memory_order_release);
}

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
