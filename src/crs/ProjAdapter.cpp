// The PROJ 9 side of the adapter. Definitions are adapter records holding the
// PROJ object, its context and the lat/long answer; operations live in the
// process-wide cache of ProcessState, are created in one shared context and
// are used only by the holder of projLock.
#include "crs/ProjAdapter.h"

#include <proj.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

#include "process/ProcessState.h"

namespace Terravex {
namespace projadapter {

namespace {

// A definition as handed out by createDefinition.
struct Definition {
    PJ* crs;
    PJ_CONTEXT* context;
    bool latLong;
};

constexpr double degreesPerRadian = 57.29577951308232;
constexpr double radiansPerDegree = 0.017453292519943295;

process::ProjAdapterState& state() {
    return *process::projAdapterState;
}

// PROJ may log from any call (9.1 logs "Cannot find proj.db" whatever the log
// level); the library writes nothing, so every context logs here.
void discardLog(void*, int, const char*) {}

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
    std::lock_guard<std::mutex> guard(adapter.searchPathMutex);
    if (adapter.operationContextSearchPathVersion != adapter.searchPathVersion) {
        const char* paths[] = {adapter.searchPath.c_str()};
        proj_context_set_search_paths(context, adapter.searchPathSet ? 1 : 0,
                                      adapter.searchPathSet ? paths : nullptr);
        adapter.operationContextSearchPathVersion = adapter.searchPathVersion;
    }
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

const PJ* anyCachedOperation() {
    process::ProjAdapterState& adapter = state();
    return adapter.operations.empty() ? nullptr
                                      : static_cast<const PJ*>(adapter.operations.begin()->second);
}

// Creates the operation from source to target, longitude/easting first.
// Returns null and sets error on failure.
PJ* createOperation(const Definition& source, const Definition& target, int& error) {
    PJ_CONTEXT* context = operationContext();
    if (context == nullptr) {
        error = PROJ_ERR_OTHER;
        return nullptr;
    }
    PJ* operation = nullptr;
    PJ* found = proj_create_crs_to_crs_from_pj(context, source.crs, target.crs, nullptr, nullptr);
    if (found != nullptr) {
        operation = proj_normalize_for_visualization(context, found);
        proj_destroy(found);
    }
    if (operation == nullptr) {
        error = proj_context_errno(context);
        if (error == 0) {
            error = PROJ_ERR_COORD_TRANSFM_NO_OPERATION;
        }
        resetOperationErrors(anyCachedOperation());
        return nullptr;
    }
    resetOperationErrors(operation);
    return operation;
}

// The cached operation for the pair, created on first use. The holder of
// projLock calls this.
PJ* findOperation(const void* source, const void* target, int& error) {
    process::ProjAdapterState& adapter = state();
    const process::ProjAdapterState::DefinitionPair pair{source, target};
    if (adapter.lastOperation != nullptr && adapter.lastPair == pair) {
        return static_cast<PJ*>(adapter.lastOperation);
    }
    auto found = adapter.operations.find(pair);
    PJ* operation = nullptr;
    if (found != adapter.operations.end()) {
        operation = static_cast<PJ*>(found->second);
    } else {
        operation = createOperation(*static_cast<const Definition*>(source),
                                    *static_cast<const Definition*>(target), error);
        if (operation == nullptr) {
            return nullptr;
        }
        std::unique_ptr<PJ, PJ* (*)(PJ*)> owned(operation, proj_destroy);
        while (!adapter.operations.empty() &&
               adapter.operations.size() >= adapter.operationCapacity) {
            const process::ProjAdapterState::DefinitionPair oldest = adapter.operationOrder.front();
            auto dropped = adapter.operations.find(oldest);
            proj_destroy(static_cast<PJ*>(dropped->second));
            adapter.operations.erase(dropped);
            adapter.operationOrder.pop_front();
            if (adapter.lastPair == oldest) {
                adapter.lastOperation = nullptr;
            }
        }
        adapter.operationOrder.push_back(pair);
        try {
            adapter.operations.emplace(pair, operation);
        } catch (...) {
            adapter.operationOrder.pop_back();
            throw;
        }
        owned.release();
    }
    adapter.lastPair = pair;
    adapter.lastOperation = operation;
    return operation;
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
        // A system error number. The GNU strerror_r may return a static text
        // instead of filling the buffer; the XSI one fills it.
        char buffer[256] = {};
        auto result = strerror_r(errorNumber, buffer, sizeof buffer);
        if constexpr (std::is_same<decltype(result), char*>::value) {
            return result != nullptr ? std::string(result) : std::string(buffer);
        } else {
            return std::string(buffer);
        }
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
    auto definition =
        std::make_unique<Definition>(Definition{crs, context, findLatLong(context, crs)});
    process::ProjAdapterState& adapter = state();
    std::lock_guard<std::mutex> guard(adapter.definitionsMutex);
    adapter.definitions.push_back(definition.get());
    return definition.release();
}

bool isLatLong(const void* definition) {
    return definition != nullptr && static_cast<const Definition*>(definition)->latLong;
}

int transform(const void* source, const void* target, double& x, double& y, double* z) {
    int error = 0;
    PJ* operation = findOperation(source, target, error);
    if (operation == nullptr) {
        return error;
    }
    const bool sourceLatLong = static_cast<const Definition*>(source)->latLong;
    const bool targetLatLong = static_cast<const Definition*>(target)->latLong;
    PJ_COORD coord;
    coord.xyzt.x = sourceLatLong ? x * degreesPerRadian : x;
    coord.xyzt.y = sourceLatLong ? y * degreesPerRadian : y;
    coord.xyzt.z = z != nullptr ? *z : 0.0;
    coord.xyzt.t = HUGE_VAL;
    coord = proj_trans(operation, PJ_FWD, coord);
    error = proj_errno(operation);
    if (error != 0) {
        proj_errno_reset(operation);
        return error;
    }
    // A point PROJ could not transform without saying so is no result either.
    if (!std::isfinite(coord.xyzt.x) || !std::isfinite(coord.xyzt.y)) {
        return PROJ_ERR_COORD_TRANSFM;
    }
    x = targetLatLong ? coord.xyzt.x * radiansPerDegree : coord.xyzt.x;
    y = targetLatLong ? coord.xyzt.y * radiansPerDegree : coord.xyzt.y;
    if (z != nullptr) {
        *z = coord.xyzt.z;
    }
    return 0;
}

void* operationFor(const void* source, const void* target) {
    int error = 0;
    return findOperation(source, target, error);
}

} // namespace projadapter
} // namespace Terravex
