// The PROJ 9 side of the adapter. Definitions are adapter records holding the
// PROJ object, its context and the lat/long answer; operations live in the
// process-wide cache of ProcessState, are created in one shared context and
// are used only by the holder of projLock. For parallel transformation each
// thread clones the shared operations it needs into a context of its own.
#include "crs/ProjAdapter.h"

#include <proj.h>
#include <proj_experimental.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "process/ProcessState.h"

namespace Terravex {
namespace projadapter {

static_assert(invalidCoordinate == PROJ_ERR_COORD_TRANSFM_INVALID_COORD,
              "the frame's number for a point outside its domain is PROJ's");

namespace {

// A definition; createDefinition hands out a pointer to its facts.
struct Definition : DefinitionFacts {
    Definition(PJ* crs, PJ_CONTEXT* context, bool latLong)
        : DefinitionFacts{latLong}, crs(crs), context(context) {}
    PJ* crs;
    PJ_CONTEXT* context;
};

// The definition behind a pointer createDefinition handed out.
inline const Definition& definitionAt(const void* definition) {
    return static_cast<const Definition&>(*static_cast<const DefinitionFacts*>(definition));
}

process::ProjAdapterState& state() {
    return *process::projAdapterState;
}

// PROJ may log from any call (9.1 logs "Cannot find proj.db" whatever the log
// level); the library writes nothing, so every context logs here.
void discardLog(void*, int, const char*) {}

// The text of a system error number from what strerror_r gave: the GNU one
// returns the text, which may be a static one instead of the buffer; the XSI
// one fills the buffer and returns 0, or an error number of its own. Only
// one of the two is called on a given system.
[[maybe_unused]] std::string systemErrorText(const char* result, const char* buffer, int) {
    return result != nullptr ? std::string(result) : std::string(buffer);
}
[[maybe_unused]] std::string systemErrorText(int result, const char* buffer, int errorNumber) {
    return result == 0 ? std::string(buffer) : "Unknown error " + std::to_string(errorNumber);
}

// A context with the library's settings: silent, PROJ.4 init rules, no
// network, the search path set last (none: PROJ's default). No database path
// is set.
PJ_CONTEXT* createContext(unsigned int* searchPathVersion = nullptr) {
    PJ_CONTEXT* context = proj_context_create();
    if (context == nullptr) {
        return nullptr;
    }
    proj_log_func(context, nullptr, discardLog);
    proj_log_level(context, PJ_LOG_NONE);
    proj_context_use_proj4_init_rules(context, 1);
    proj_context_set_enable_network(context, 0);
    process::ProjAdapterState& adapter = state();
    std::lock_guard<std::mutex> guard(adapter.searchPathMutex);
    if (adapter.searchPathSet) {
        const char* paths[] = {adapter.searchPath.c_str()};
        proj_context_set_search_paths(context, 1, paths);
    }
    if (searchPathVersion != nullptr) {
        *searchPathVersion = adapter.searchPathVersion;
    }
    return context;
}

bool isGeographicType(PJ_TYPE type) {
    return type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_GEOGRAPHIC_3D_CRS ||
           type == PJ_TYPE_GEOGRAPHIC_CRS;
}

// PROJ returns a definition with "+towgs84" (or "+nadgrids") as a bound CRS;
// whether it is geographic is a question for its source CRS.
bool findLatLong(PJ_CONTEXT* context, PJ* crs) {
    const PJ_TYPE type = proj_get_type(crs);
    if (type != PJ_TYPE_BOUND_CRS) {
        return isGeographicType(type);
    }
    PJ* source = proj_get_source_crs(context, crs);
    if (source == nullptr) {
        return false;
    }
    const bool latLong = isGeographicType(proj_get_type(source));
    proj_destroy(source);
    return latLong;
}

// Gives context the current search path when it has an older one (version
// is the search-path version it has).
void refreshSearchPath(PJ_CONTEXT* context, unsigned int& version) {
    process::ProjAdapterState& adapter = state();
    std::lock_guard<std::mutex> guard(adapter.searchPathMutex);
    if (version != adapter.searchPathVersion) {
        const char* paths[] = {adapter.searchPath.c_str()};
        proj_context_set_search_paths(context, adapter.searchPathSet ? 1 : 0,
                                      adapter.searchPathSet ? paths : nullptr);
        version = adapter.searchPathVersion;
    }
}

// The context all operations are created and run in, with the current search
// path. Called by the holder of projLock.
PJ_CONTEXT* operationContext() {
    process::ProjAdapterState& adapter = state();
    PJ_CONTEXT* context = static_cast<PJ_CONTEXT*>(adapter.operationContext);
    if (context == nullptr) {
        context = createContext(&adapter.operationContextSearchPathVersion);
        adapter.operationContext = context;
        return context;
    }
    refreshSearchPath(context, adapter.operationContextSearchPathVersion);
    return context;
}

// The error number of the shared operation context is sticky and PROJ reads
// it back after every later call, so it is reset after each error through any
// object of that context.
void resetOperationErrors(const PJ* anyOperation) {
    if (anyOperation != nullptr) {
        proj_errno_reset(anyOperation);
    }
}

// Any operation of cache (all of its operations share one context); null
// when it is empty.
const PJ* anyOperation(const process::OperationCache& cache) {
    return cache.operations.empty() ? nullptr
                                    : static_cast<const PJ*>(cache.operations.begin()->second);
}

using OwnedObject = std::unique_ptr<PJ, PJ* (*)(PJ*)>;

OwnedObject owned(PJ* object) {
    return OwnedObject(object, proj_destroy);
}

// The CRS whose coordinate system a definition's coordinates follow: the
// source of a bound CRS, the first part of a compound one.
OwnedObject horizontalCrs(PJ_CONTEXT* context, const PJ* crs) {
    switch (proj_get_type(crs)) {
    case PJ_TYPE_BOUND_CRS:
        return owned(proj_get_source_crs(context, crs));
    case PJ_TYPE_COMPOUND_CRS:
        return owned(proj_crs_get_sub_crs(context, crs, 0));
    default:
        return owned(proj_clone(context, crs));
    }
}

// Whether PROJ takes and gives the coordinates of crs north or south first
// (as "+axis=swu" has it): PROJ follows the axis order a definition states.
bool runsNorthFirst(PJ_CONTEXT* context, const PJ* crs) {
    const OwnedObject horizontal = horizontalCrs(context, crs);
    const OwnedObject cs =
        owned(horizontal ? proj_crs_get_coordinate_system(context, horizontal.get()) : nullptr);
    const char* first = nullptr;
    const char* second = nullptr;
    if (!cs || proj_cs_get_axis_count(context, cs.get()) < 2 ||
        !proj_cs_get_axis_info(context, cs.get(), 0, nullptr, nullptr, &first, nullptr, nullptr,
                               nullptr, nullptr) ||
        !proj_cs_get_axis_info(context, cs.get(), 1, nullptr, nullptr, &second, nullptr, nullptr,
                               nullptr, nullptr) ||
        first == nullptr || second == nullptr) {
        return false;
    }
    const auto is = [](const char* direction, const char* a, const char* b) {
        return std::strcmp(direction, a) == 0 || std::strcmp(direction, b) == 0;
    };
    return is(first, "north", "south") && is(second, "east", "west");
}

// PROJ 9.1 leaves out the datum shift of a geocentric definition
// ("+proj=geocent ... +towgs84=") whatever the other side of an operation
// is. Such a definition is reached through its geographic twin, the same
// text with "+proj=longlat", whose shift PROJ applies: the twin of crs, or
// null when crs is no geocentric CRS with a shift. As a geographic CRS with
// a shift, the twin keeps the height a point starts with, as PROJ's own
// operations between geographic and geocentric CRSs do.
OwnedObject geographicTwin(PJ_CONTEXT* context, const PJ* crs) {
    if (proj_get_type(crs) != PJ_TYPE_BOUND_CRS) {
        return owned(nullptr);
    }
    const OwnedObject base = owned(proj_get_source_crs(context, crs));
    const char* text = proj_as_proj_string(context, crs, PJ_PROJ_4, nullptr);
    if (!base || proj_get_type(base.get()) != PJ_TYPE_GEOCENTRIC_CRS || text == nullptr) {
        return owned(nullptr);
    }
    std::string twin;
    std::size_t start = 0;
    const std::string definition = text;
    while (start < definition.size()) {
        std::size_t end = definition.find(' ', start);
        if (end == std::string::npos) {
            end = definition.size();
        }
        std::string token = definition.substr(start, end - start);
        start = end + 1;
        if (token == "+proj=geocent") {
            token = "+proj=longlat";
        } else if (token.compare(0, 7, "+units=") == 0 || token.compare(0, 10, "+to_meter=") == 0) {
            continue; // a geographic CRS counts in degrees
        }
        twin += (twin.empty() ? "" : " ") + token;
    }
    return owned(proj_create(context, twin.c_str()));
}

// Appends the steps of operation to pipeline (a "+proj=pipeline" text);
// false when PROJ cannot write them.
bool appendSteps(PJ_CONTEXT* context, const PJ* operation, std::string& pipeline) {
    const char* text = operation != nullptr
                           ? proj_as_proj_string(context, operation, PJ_PROJ_5, nullptr)
                           : nullptr;
    if (text == nullptr) {
        return false;
    }
    static const char pipelineStart[] = "+proj=pipeline +step ";
    if (std::strncmp(text, pipelineStart, sizeof pipelineStart - 1) == 0) {
        pipeline += text + (sizeof "+proj=pipeline" - 1);
        return true;
    }
    if (std::strncmp(text, "+proj=pipeline", sizeof "+proj=pipeline" - 1) == 0) {
        return false; // options of the whole pipeline
    }
    pipeline += std::string(" +step ") + text;
    return true;
}

// The operation from source to target, easting or longitude first on both
// sides: PROJ's operation between the two (or their geographic twins), with
// the conversions from and to the twins and the axis exchanges that the
// definitions need, as one pipeline. Null when PROJ cannot create it.
PJ* combinedOperation(PJ_CONTEXT* context, const PJ* source, const PJ* target) {
    OwnedObject sourceTwin = geographicTwin(context, source);
    OwnedObject targetTwin = geographicTwin(context, target);
    if (sourceTwin && targetTwin) {
        // Between two geocentric CRSs the shifts apply in space, heights
        // and all: the twins are taken as three-dimensional.
        sourceTwin = owned(proj_crs_promote_to_3D(context, nullptr, sourceTwin.get()));
        targetTwin = owned(proj_crs_promote_to_3D(context, nullptr, targetTwin.get()));
        if (!sourceTwin || !targetTwin) {
            return nullptr;
        }
    }
    PJ* operation =
        proj_create_crs_to_crs_from_pj(context, sourceTwin ? sourceTwin.get() : source,
                                       targetTwin ? targetTwin.get() : target, nullptr, nullptr);
    const bool exchangeSource = runsNorthFirst(context, source);
    const bool exchangeTarget = runsNorthFirst(context, target);
    if (operation == nullptr || !(sourceTwin || targetTwin || exchangeSource || exchangeTarget)) {
        return operation;
    }
    const OwnedObject core = owned(operation);
    std::string pipeline = "+proj=pipeline";
    if (exchangeSource) {
        pipeline += " +step +proj=axisswap +order=2,1";
    }
    bool written = true;
    if (sourceTwin) {
        const OwnedObject toTwin = owned(
            proj_create_crs_to_crs_from_pj(context, source, sourceTwin.get(), nullptr, nullptr));
        written = appendSteps(context, toTwin.get(), pipeline);
    }
    written = written && appendSteps(context, core.get(), pipeline);
    if (targetTwin && written) {
        const OwnedObject fromTwin = owned(
            proj_create_crs_to_crs_from_pj(context, targetTwin.get(), target, nullptr, nullptr));
        written = appendSteps(context, fromTwin.get(), pipeline);
    }
    if (exchangeTarget) {
        pipeline += " +step +proj=axisswap +order=2,1";
    }
    return written ? proj_create(context, pipeline.c_str()) : nullptr;
}

// Creates the operation from source to target, longitude/easting first.
// Returns null and sets error on failure.
PJ* createOperation(const Definition& source, const Definition& target, int& error) {
    PJ_CONTEXT* context = operationContext();
    if (context == nullptr) {
        error = PROJ_ERR_OTHER;
        return nullptr;
    }
    PJ* operation = combinedOperation(context, source.crs, target.crs);
    if (operation == nullptr) {
        error = proj_context_errno(context);
        if (error == 0) {
            error = PROJ_ERR_COORD_TRANSFM_NO_OPERATION;
        }
        resetOperationErrors(anyOperation(state()));
        return nullptr;
    }
    resetOperationErrors(operation);
    return operation;
}

// Enters a new operation into a bounded cache, dropping (and destroying) the
// oldest entries first while the cache is full, and makes it the last one
// looked up. The cache owns the operation from then on, also when this
// throws.
void insertBounded(process::OperationCache& cache, std::size_t capacity,
                   process::DefinitionPair pair, PJ* operation) {
    OwnedObject ownedOperation = owned(operation);
    while (!cache.operations.empty() && cache.operations.size() >= capacity) {
        const process::DefinitionPair oldest = cache.operationOrder.front();
        auto dropped = cache.operations.find(oldest);
        proj_destroy(static_cast<PJ*>(dropped->second));
        cache.operations.erase(dropped);
        cache.operationOrder.pop_front();
        if (cache.lastPair == oldest) {
            cache.lastOperation = nullptr;
        }
    }
    cache.operationOrder.push_back(pair);
    try {
        cache.operations.emplace(pair, operation);
    } catch (...) {
        cache.operationOrder.pop_back();
        throw;
    }
    ownedOperation.release();
    cache.lastPair = pair;
    cache.lastOperation = operation;
}

// The operation cache holds for pair, or null; a found one becomes the last
// one looked up. The last pair is checked inline, the map out of line.
PJ* cachedInMap(process::OperationCache& cache, process::DefinitionPair pair);

inline PJ* cached(process::OperationCache& cache, process::DefinitionPair pair) {
    if (cache.lastOperation != nullptr && cache.lastPair == pair) {
        return static_cast<PJ*>(cache.lastOperation);
    }
    return cachedInMap(cache, pair);
}

PJ* cachedInMap(process::OperationCache& cache, process::DefinitionPair pair) {
    auto found = cache.operations.find(pair);
    if (found == cache.operations.end()) {
        return nullptr;
    }
    cache.lastPair = pair;
    cache.lastOperation = found->second;
    return static_cast<PJ*>(found->second);
}

// The shared operation for the pair, created on first use, and the context
// it runs in; null and error set when it cannot be created. The holder of
// projLock calls this.
inline PJ* findOperation(const void* source, const void* target, int& error, PJ_CONTEXT*& context) {
    process::ProjAdapterState& adapter = state();
    const process::DefinitionPair pair{source, target};
    PJ* operation = cached(adapter, pair);
    if (operation == nullptr) {
        operation = createOperation(definitionAt(source), definitionAt(target), error);
        if (operation == nullptr) {
            return nullptr;
        }
        insertBounded(adapter, adapter.operationCapacity, pair, operation);
    }
    context = static_cast<PJ_CONTEXT*>(adapter.operationContext);
    return operation;
}

// The calling thread's copy of the pair's shared operation, made on first
// use, and the thread's context: the shared operation is found or created and
// cloned into the thread's context under projLock (the shared operations and
// their context belong to the lock's holder), so that only the
// transformations run without it.
PJ* ownOperation(const void* source, const void* target, int& error, PJ_CONTEXT*& context) {
    process::ThreadOperations& mine = process::threadOperations;
    const process::DefinitionPair pair{source, target};
    PJ* operation = cached(mine, pair);
    if (operation == nullptr) {
        if (mine.context == nullptr) {
            mine.context = createContext(&mine.searchPathVersion);
            if (mine.context == nullptr) {
                error = PROJ_ERR_OTHER;
                return nullptr;
            }
        } else {
            refreshSearchPath(static_cast<PJ_CONTEXT*>(mine.context), mine.searchPathVersion);
        }
        PJ_CONTEXT* const own = static_cast<PJ_CONTEXT*>(mine.context);
        std::size_t capacity = 0;
        {
            std::lock_guard<ProjLock> guard(process::projLock);
            PJ_CONTEXT* sharedContext = nullptr;
            const PJ* shared = findOperation(source, target, error, sharedContext);
            if (shared == nullptr) {
                return nullptr;
            }
            operation = proj_clone(own, shared);
            capacity = state().operationCapacity;
        }
        if (operation == nullptr) {
            error = proj_context_errno(own);
            if (error == 0) {
                error = PROJ_ERR_OTHER;
            }
            resetOperationErrors(anyOperation(mine));
            return nullptr;
        }
        resetOperationErrors(operation);
        insertBounded(mine, capacity, pair, operation);
    }
    context = static_cast<PJ_CONTEXT*>(mine.context);
    return operation;
}

// One point through operation, as transform describes it.
// context is the operation's: its error number is the one PROJ sets for the
// operation (what proj_errno reads, one call less).
inline int transformPoint(PJ* operation, PJ_CONTEXT* context, const Definition& source,
                          const Definition& target, double& x, double& y, double* z) {
    PJ_COORD in;
#if defined(__GNUC__)
    // Written in two 16-byte halves, the layout in which the point is passed
    // on to PROJ; eight-byte stores read back as 16 bytes stall the load.
    typedef double Half __attribute__((vector_size(16)));
    const Half plane = {source.latLong ? x * degreesPerRadian : x,
                        source.latLong ? y * degreesPerRadian : y};
    const Half rest = {z != nullptr ? *z : 0.0, HUGE_VAL};
    std::memcpy(&in.v[0], &plane, sizeof plane);
    std::memcpy(&in.v[2], &rest, sizeof rest);
#else
    in.xyzt.x = source.latLong ? x * degreesPerRadian : x;
    in.xyzt.y = source.latLong ? y * degreesPerRadian : y;
    in.xyzt.z = z != nullptr ? *z : 0.0;
    in.xyzt.t = HUGE_VAL;
#endif
    const PJ_COORD coord = proj_trans(operation, PJ_FWD, in);
    const int error = proj_context_errno(context);
    if (error != 0) {
        proj_errno_reset(operation);
        return error;
    }
    // A point PROJ could not transform without saying so is no result either.
    if (!std::isfinite(coord.xyzt.x) || !std::isfinite(coord.xyzt.y) ||
        (z != nullptr && !std::isfinite(coord.xyzt.z))) {
        return PROJ_ERR_COORD_TRANSFM;
    }
    x = target.latLong ? coord.xyzt.x * radiansPerDegree : coord.xyzt.x;
    y = target.latLong ? coord.xyzt.y * radiansPerDegree : coord.xyzt.y;
    if (z != nullptr) {
        *z = coord.xyzt.z;
    }
    return 0;
}

// Points through operation, as transformArray describes them. PROJ's array
// call runs proj_trans on each point and leaves a failed point at HUGE_VAL;
// its error number is the context's, which stays set for the rest of the
// array, so each failed point is run again on its own (from a copy of its
// input) for its own number, as a single point would have been.
std::size_t transformPoints(PJ* operation, PJ_CONTEXT* context, const Definition& source,
                            const Definition& target, std::size_t count, double* x, double* y,
                            double* z, std::size_t stride, int* errors) {
    double input[maxArrayCount][3];
    for (std::size_t i = 0, at = 0; i < count; ++i, at += stride) {
        const double px = x[at];
        const double py = y[at];
        input[i][0] = px;
        input[i][1] = py;
        if (z != nullptr) {
            input[i][2] = z[at];
        }
        if (source.latLong) {
            x[at] = px * degreesPerRadian;
            y[at] = py * degreesPerRadian;
        }
    }
    const std::size_t bytes = stride * sizeof(double);
    proj_trans_generic(operation, PJ_FWD, x, bytes, count, y, bytes, count, z, bytes,
                       z != nullptr ? count : 0, nullptr, 0, 0);
    if (proj_context_errno(context) != 0) {
        proj_errno_reset(operation);
    }
    std::size_t failed = 0;
    for (std::size_t i = 0, at = 0; i < count; ++i, at += stride) {
        const double px = x[at];
        const double py = y[at];
        if (std::isfinite(px) && std::isfinite(py) && (z == nullptr || std::isfinite(z[at]))) {
            errors[i] = 0;
            if (target.latLong) {
                x[at] = px * radiansPerDegree;
                y[at] = py * radiansPerDegree;
            }
            continue;
        }
        double alone[3] = {input[i][0], input[i][1], z != nullptr ? input[i][2] : 0.0};
        errors[i] = transformPoint(operation, context, source, target, alone[0], alone[1],
                                   z != nullptr ? &alone[2] : nullptr);
        if (errors[i] != 0) {
            ++failed;
            continue;
        }
        x[at] = alone[0];
        y[at] = alone[1];
        if (z != nullptr) {
            z[at] = alone[2];
        }
    }
    return failed;
}

} // namespace

int setSearchPath(const std::string& directory) {
    process::ProjAdapterState& adapter = state();
    {
        std::lock_guard<std::mutex> guard(adapter.searchPathMutex);
        adapter.searchPath = directory;
        adapter.searchPathSet = true;
        ++adapter.searchPathVersion;
    }
    process::projErrorNumber = 0;
    return 0;
}

int lastErrorNumber() {
    return process::projErrorNumber;
}

void clearErrorNumber() {
    process::projErrorNumber = 0;
}

std::string errorText(int errorNumber) {
    if (errorNumber == 0) {
        return std::string();
    }
    if (errorNumber > 0 && errorNumber < PROJ_ERR_INVALID_OP) {
        // A system error number.
        char buffer[256] = {};
        return systemErrorText(strerror_r(errorNumber, buffer, sizeof buffer), buffer, errorNumber);
    }
    // PROJ writes texts for numbers it does not know into the context, so a
    // context of this call's own is used.
    PJ_CONTEXT* context = proj_context_create();
    if (context == nullptr) {
        return "Unknown error (code " + std::to_string(errorNumber) + ")";
    }
    proj_log_func(context, nullptr, discardLog);
    const char* text = proj_context_errno_string(context, errorNumber);
    std::string result = text != nullptr ? std::string(text) : std::string();
    proj_context_destroy(context);
    return result;
}

void* createDefinition(unsigned int code) {
    PJ_CONTEXT* context = createContext();
    if (context == nullptr) {
        process::projErrorNumber = PROJ_ERR_OTHER;
        return nullptr;
    }
    // "+type=crs" makes PROJ read the entry as a CRS also when the file does
    // not say so itself (as classic "epsg" files do not).
    const std::string text = "+init=epsg:" + std::to_string(code) + " +type=crs";
    PJ* crs = proj_create(context, text.c_str());
    if (crs == nullptr || !proj_is_crs(crs)) {
        int error = proj_context_errno(context);
        if (error == 0) {
            error = PROJ_ERR_INVALID_OP;
        }
        proj_destroy(crs);
        proj_context_destroy(context);
        process::projErrorNumber = error;
        return nullptr;
    }
    auto definition = std::make_unique<Definition>(crs, context, findLatLong(context, crs));
    DefinitionFacts* const facts = definition.get();
    process::ProjAdapterState& adapter = state();
    std::lock_guard<std::mutex> guard(adapter.definitionsMutex);
    adapter.definitions.push_back(facts);
    definition.release();
    return facts;
}

namespace {

// Transformations through the operation that lookup finds (the shared cache
// or the thread's own) in the context it gives; the error number of a failed
// lookup for every point.
using OperationLookup = PJ* (*)(const void* source, const void* target, int& error,
                                PJ_CONTEXT*& context);

template <OperationLookup lookup>
int transformPointWith(const void* source, const void* target, double& x, double& y, double* z) {
    int error = 0;
    PJ_CONTEXT* context = nullptr;
    PJ* operation = lookup(source, target, error, context);
    if (operation == nullptr) {
        return error;
    }
    return transformPoint(operation, context, definitionAt(source), definitionAt(target), x, y, z);
}

template <OperationLookup lookup>
std::size_t transformPointsWith(const void* source, const void* target, std::size_t count,
                                double* x, double* y, double* z, std::size_t stride, int* errors) {
    int error = 0;
    PJ_CONTEXT* context = nullptr;
    PJ* operation = lookup(source, target, error, context);
    if (operation == nullptr) {
        std::fill(errors, errors + count, error);
        return count;
    }
    return transformPoints(operation, context, definitionAt(source), definitionAt(target), count, x,
                           y, z, stride, errors);
}

} // namespace

int transform(const void* source, const void* target, double& x, double& y, double* z) {
    return transformPointWith<findOperation>(source, target, x, y, z);
}

std::size_t transformArray(const void* source, const void* target, std::size_t count, double* x,
                           double* y, double* z, std::size_t stride, int* errors) {
    return transformPointsWith<findOperation>(source, target, count, x, y, z, stride, errors);
}

int transformOwn(const void* source, const void* target, double& x, double& y, double* z) {
    return transformPointWith<ownOperation>(source, target, x, y, z);
}

std::size_t transformArrayOwn(const void* source, const void* target, std::size_t count, double* x,
                              double* y, double* z, std::size_t stride, int* errors) {
    return transformPointsWith<ownOperation>(source, target, count, x, y, z, stride, errors);
}

void* operationFor(const void* source, const void* target) {
    int error = 0;
    PJ_CONTEXT* context = nullptr;
    return findOperation(source, target, error, context);
}

} // namespace projadapter

namespace process {

ThreadOperations::~ThreadOperations() {
    for (const auto& entry : operations) {
        proj_destroy(static_cast<PJ*>(entry.second));
    }
    if (context != nullptr) {
        proj_context_destroy(static_cast<PJ_CONTEXT*>(context));
    }
}

} // namespace process
} // namespace Terravex
