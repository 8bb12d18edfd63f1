// The library's process-wide state, all of it, defined in one translation
// unit so that it is created at load in a fixed order (and destroyed in the
// reverse order at unload):
//   1. the PROJ definition cache, holding code 0 -> no definition;
//   2. the one Proj4Transformer (never destroyed);
//   3. the axis-order table, empty;
//   4. the PROJ lock (a mutex);
//   5. the structured-exception translator, installed on the loading thread;
//   6. the message-table entry for translated processor exceptions.
// Besides these, the PROJ adapter's own state (search path, definitions kept,
// operation cache) is created right after the PROJ lock and never destroyed;
// the parallel-transformation switch needs no construction (off at load), and
// each thread's own operations for parallel transformation are created on the
// thread's first parallel transformation and destroyed when it exits.
//
// Every lock of the library, what it guards, and what may be taken under it
// (each is taken only in this order; LockOrderTest takes them so under TSan):
//   projDirectorySetUp            the PROJ directory's set-up (one at a time,
//                                 proj4DirectoryReady set at its end); under
//                                 it: filesReading (setting the search path),
//                                 axisOrderTable.mutex.
//   projLock                      every PROJ point transformation on a shared
//                                 operation, the shared operation cache, the
//                                 shared operation contexts and their
//                                 search-path versions, and the cloning of a
//                                 shared operation into a thread's context;
//                                 under it: creations' mutex, searchPathMutex
//                                 (a shared context made or given a new
//                                 search path).
//   ProjAdapterState::creations   the keys being created (SingleFlight's
//                                 mutex); taken under projLock when a key is
//                                 claimed or settled, projLock let go before
//                                 waiting on it; nothing under it.
//   ProjAdapterState::filesReading    one reading of the directory's files at
//                                 a time and their status when last read;
//                                 under it: searchPathMutex,
//                                 axisOrderTable.mutex.
//   ProjAdapterState::definitionsMutex  the definitions made and their
//                                 context; under it: searchPathMutex (the
//                                 context made).
//   ProjAdapterState::databaseCrsMutex  PROJ's database CRSs and their
//                                 context; under it: searchPathMutex.
//   ProjAdapterState::searchPathMutex  the search path, its version and the
//                                 "epsg" file in use; nothing under it.
//   ProjAdapterState::contextCreation  PROJ making a context and giving it
//                                 its database; taken under projLock,
//                                 definitionsMutex and databaseCrsMutex (a
//                                 context made there); nothing under it.
//   projDefCache.mutex            the definitions by code; under it:
//                                 projDefCache.creations (the codes being
//                                 made), let go before waiting on it. The
//                                 definition is made outside both.
//   axisOrderTable.mutex          the axis-order map in use and its version;
//                                 nothing under it.
//   reportTextLock                the message handler's messages while a
//                                 report text is composed; nothing under it.
// So the order, where two are held at once: projDirectorySetUp before
// filesReading; projLock, filesReading, definitionsMutex and databaseCrsMutex
// before searchPathMutex; projLock before ProjAdapterState::creations;
// projDefCache.mutex before projDefCache.creations; filesReading and
// projDirectorySetUp before axisOrderTable.mutex. No path holds two of
// projLock, filesReading, definitionsMutex, databaseCrsMutex and
// projDefCache.mutex at once. Without a lock: a thread's own operations
// (threadOperations, used by that thread alone) and a definition's last
// no-op pair (an atomic pointer, written once the pair's operation is found
// to be PROJ's no-op).
#pragma once

#include <atomic>
#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "crs/EpsgFile.h"
#include "process/ProjLock.h"
#include "process/SingleFlight.h"

// PROJ's object and context types (PJ and PJ_CONTEXT in proj.h), which only
// the PROJ adapter uses.
struct PJconsts;
struct pj_ctx;

namespace Terravex {

class Proj4Transformer;

namespace projadapter {
struct DefinitionFacts;
}

namespace process {

// PROJ definitions by EPSG primary code, read and written by the PROJ
// adapter alone (projadapter::definitionOf). Definitions are never replaced,
// removed or released. The mutex guards the map; PROJ initialises a code
// outside it, so that a slow code (one missing from the "epsg" file makes
// PROJ read the whole file) holds up no other code.
struct ProjDefCache {
    std::mutex mutex;
    std::map<unsigned int, projadapter::DefinitionFacts*> definitions;
    // Codes some thread is initialising right now; a thread asking for one of
    // them waits for it instead of asking PROJ a second time.
    SingleFlight<unsigned int> creations;
};

extern ProjDefCache projDefCache;
extern Proj4Transformer* proj4TransformerInstance;
// EPSG code -> axis order is east-north, as the axis-order file lists it.
using AxisOrderMap = std::map<unsigned int, bool>;
// The axis orders in use: a whole map, replaced (by the set-up of the PROJ
// directory, and when the directory's files are taken anew) but never changed
// in place, so that a lookup takes no lock. Each thread keeps the map it
// looked up last and takes the current one, under the mutex, only once the
// version has moved on.
struct AxisOrderTable {
    std::mutex mutex;
    std::shared_ptr<const AxisOrderMap> current = std::make_shared<const AxisOrderMap>();
    std::atomic<unsigned int> version{0};
};
extern AxisOrderTable axisOrderTable;
// The map in use, valid until this thread's next call. Costs one atomic load
// unless the map was replaced since this thread's last call.
const AxisOrderMap& axisOrders();
// Makes orders the map in use.
void publishAxisOrders(std::shared_ptr<const AxisOrderMap> orders);
// Serialises every PROJ point transformation in the process, except those
// of parallel transformation. Each thread runs its own points (handing
// PROJ's working data between cores costs more than one point's
// transformation), a waiting thread sleeps after a hand-off's time, and a
// batch lets waiting single points in between its points.
extern ProjLock projLock;
// On: each thread transforms with its own copies of the PROJ operations and
// without projLock (Proj4Transformer::setParallelTransformation).
extern std::atomic<bool> parallelTransformation;
// On: a transformation between two EPSG CRSs that PROJ's database holds uses
// PROJ's own operation for the pair (Proj4Transformer::setDatabaseTransformation).
extern std::atomic<bool> databaseTransformation;
// Set once the PROJ directory has been set up in this process; the set-up
// runs under projDirectorySetUp, one at a time.
extern std::atomic<bool> proj4DirectoryReady;
extern std::mutex projDirectorySetUp;
// Held while a report text is composed: the message handler's messages are
// filled in place, so two compositions at once would mix their parameters.
extern std::mutex reportTextLock;

// The key of the operation caches: a (source, target) pair of PROJ
// definitions, and whether the points carry heights (3D points) or not.
struct OperationKey {
    const projadapter::DefinitionFacts* source;
    const projadapter::DefinitionFacts* target;
    bool heights = false;
    bool operator==(const OperationKey& other) const {
        return source == other.source && target == other.target && heights == other.heights;
    }
};
struct OperationKeyHash {
    std::size_t operator()(const OperationKey& key) const noexcept {
        const std::hash<const projadapter::DefinitionFacts*> hash;
        return (hash(key.source) * 0x9e3779b97f4a7c15ull ^ hash(key.target)) + key.heights;
    }
};

// An operation as the adapter runs it: PROJ's operation for the pair, or the
// same without its first step when that only converts degrees to radians
// (radiansIn), without its last when that only converts radians to degrees
// (radiansOut), the adapter doing those conversions itself, and for points
// without heights without the steps that only carry the height.
// A pair PROJ cannot join is kept as a failure: a null operation with the
// error number of its creation.
struct PreparedOperation {
    PJconsts* operation;
    bool radiansIn;
    bool radiansOut;
    // The context the operation runs in; the error number when operation is
    // null.
    pj_ctx* context = nullptr;
    int error = 0;
    // The factors from a caller's geographic coordinates to the operation's
    // (in) and back (out), for a caller giving degrees ([0]) or radians
    // ([1]); 1 for a side that is not geographic or whose units agree.
    double in[2] = {1.0, 1.0};
    double out[2] = {1.0, 1.0};
    // The operation leaves every point as it is (PROJ runs it as its no-op):
    // the point is not handed to PROJ, which would give it back unchanged.
    bool noop = false;
};

// Transformation operations by key, created on first use and kept up to a
// bound, the least recently used dropped (and destroyed) first. The key
// looked up last is remembered to skip the hash lookup for repeated pairs;
// it is always the most recently used one.
struct OperationCache {
    struct Entry {
        PreparedOperation prepared;
        std::list<OperationKey>::iterator recency;
    };
    std::unordered_map<OperationKey, Entry, OperationKeyHash> operations;
    // Every key of operations, the most recently used first.
    std::list<OperationKey> recency;
    OperationKey lastKey{nullptr, nullptr};
    // The entry of lastKey (map nodes stay where they are), or null.
    const PreparedOperation* lastOperation = nullptr;
};

// State of the PROJ adapter (src/crs/ProjAdapter.cpp), which alone calls
// PROJ. The object is created at load and never destroyed: the definitions
// and operations it keeps live until the process ends (so that a
// transformation still running on another thread while the process exits
// finds them intact, and leak checkers see them reachable).
struct ProjAdapterState : OperationCache {
    // The directory given last to setSearchPath, used for every context
    // created afterwards; searchPathVersion counts the changes.
    std::mutex searchPathMutex;
    std::string searchPath;
    bool searchPathSet = false;
    unsigned int searchPathVersion = 0;
    // The "epsg" file of that directory, read when the path was set, or the
    // last one taken anew with the directory's axis-order file since.
    std::shared_ptr<const projadapter::EpsgFile> epsgFile;
    // One reading of the directory's files at a time (taken before
    // searchPathMutex), and under it: the status of the two files when they
    // were last read, taken or not, and whether the directory had an
    // axis-order file when the path was set (only then is that file read
    // again with the "epsg" file).
    std::mutex filesReading;
    projadapter::FileStatus epsgRead;
    projadapter::FileStatus axisOrdersRead;
    bool axisOrdersInPair = false;

    // Every definition the adapter has created (never released), and the
    // one context they are all created in, under the mutex.
    std::mutex definitionsMutex;
    std::vector<projadapter::DefinitionFacts*> definitions;
    pj_ctx* definitionContext = nullptr;

    // The shared operations (the OperationCache this derives from) and the
    // context they run in are used only under projLock; at most
    // operationCapacity keys, and each thread keeps at most
    // threadOperationCapacity of its own (fixed; only tests lower them).
    std::size_t operationCapacity = 4096;
    std::size_t threadOperationCapacity = 256;
    pj_ctx* operationContext = nullptr;
    unsigned int operationContextSearchPathVersion = 0;
    // The same for the operations PROJ's database gives for a pair of EPSG
    // codes: they need the database and the grids where PROJ finds them.
    pj_ctx* databaseOperationContext = nullptr;
    unsigned int databaseOperationContextSearchPathVersion = 0;

    // PROJ's database CRSs by "EPSG:h" or "EPSG:h+v" text (null: PROJ's
    // database has none), created in their own context under the mutex and
    // never released.
    std::mutex databaseCrsMutex;
    std::unordered_map<std::string, projadapter::DefinitionFacts*> databaseCrss;
    pj_ctx* databaseCrsContext = nullptr;

    // Held while PROJ makes a context (and gives it a database), which PROJ
    // 9.1 cannot do on two threads at once without a data race.
    std::mutex contextCreation;

    // Operations created (or tried) so far, failures included.
    std::atomic<std::size_t> operationCreations{0};

    // The keys whose shared operation some thread is creating right now,
    // without projLock; a thread that needs one of them waits for it. A key
    // is claimed and settled only by a holder of projLock.
    SingleFlight<OperationKey, OperationKeyHash> creations;
};
extern ProjAdapterState* const projAdapterState;

// One thread's PROJ context, in which the thread creates operations, and
// its own operations for parallel transformation: used by that thread
// alone, without projLock. At most projAdapterState->threadOperationCapacity
// keys, the least recently used dropped first. The destructor (in the
// adapter) releases the operations and the context.
struct ThreadOperations : OperationCache {
    ThreadOperations() = default;
    ThreadOperations(const ThreadOperations&) = delete;
    ThreadOperations& operator=(const ThreadOperations&) = delete;
    ~ThreadOperations();

    pj_ctx* context = nullptr;
    unsigned int searchPathVersion = 0;
    // The thread's context for operations from PROJ's database.
    pj_ctx* databaseContext = nullptr;
    unsigned int databaseSearchPathVersion = 0;
    // Pairs looked up and not found while the thread's operations were at
    // their bound: such a pair runs on the shared operation, and only every
    // copyEveryNthMissWhenFull-th takes the least recently used one's place.
    std::size_t missesWhenFull = 0;
};
// A thread going round more pairs than it keeps would otherwise clone an
// operation (0.1-1 ms) for every point; so it keeps the pairs it has and
// runs the others as the shared mode does, and its set still follows a
// change of the pairs in use, slowly.
constexpr std::size_t copyEveryNthMissWhenFull = 1024;
extern thread_local ThreadOperations threadOperations;
// The last error number of the PROJ adapter's definition and search-path
// calls on this thread (the classic interface kept one per process; one per
// thread keeps concurrent CRS creation from reading another thread's error).
extern thread_local int projErrorNumber;

} // namespace process
} // namespace Terravex
