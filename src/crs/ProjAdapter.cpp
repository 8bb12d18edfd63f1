// The PROJ 9 side of the adapter. Definitions are adapter records holding the
// PROJ string and the facts operations need of it, all found in one context;
// PROJ's object is made again from the string for each new operation. Shared
// operations live in the process-wide cache of ProcessState and run in one
// context under projLock; a thread creates one in its own context without
// the lock and hands it over to the shared context once made. For parallel
// transformation each thread creates and keeps operations of its own.
#include "crs/ProjAdapter.h"

#include <proj.h>
#include <proj_experimental.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include <terravex/errors/TransformationException.h>

#include "crs/EpsgFile.h"
#include "process/ProcessState.h"
#include "projenv/ProjDirectory.h"

namespace Terravex {
namespace projadapter {

static_assert(invalidCoordinate == PROJ_ERR_COORD_TRANSFM_INVALID_COORD,
              "the frame's number for a point outside its domain is PROJ's");
// PROJ's conversion from radians to degrees multiplies by 1 / its factor
// from degrees to radians.
static_assert(1.0 / radiansPerDegree == degreesPerRadian,
              "the factors are the same pair PROJ converts with");

namespace {

// The init file PROJ reads "+init=epsg:<code>" from.
const char* const definitionFileName = "epsg";

// A definition; createDefinition hands out a pointer to its facts.
// The facts an operation needs of a definition are found at creation, so
// that operations, made on several threads at once, only read it (asking
// PROJ for an object's PROJ string stores it in the object). PROJ's object
// for it (some 26 KiB) is made again from the text for each new operation,
// which is made once per pair; only an object PROJ read from an init file
// itself is kept, as it might read another file another time.
struct Definition : DefinitionFacts {
    Definition(std::string text, PJ* crs, DefinitionFacts facts, bool northFirst,
               std::string twinText)
        : DefinitionFacts(facts), text(std::move(text)), crs(crs), northFirst(northFirst),
          twinText(std::move(twinText)) {}
    std::string text;     // the PROJ string it was created from
    PJ* crs;              // PROJ's object, or null: made again from text
    bool northFirst;      // runsNorthFirst
    std::string twinText; // geographicTwinText
    // The target of the last pair from this definition found to be PROJ's
    // no-op, for 2D points ([0]) and 3D points ([1]); null for none. Its
    // points need neither PROJ nor the PROJ lock, so they do not look up the
    // pair's operation: one load here instead (a thread-local last no-op pair
    // cost a TLS look-up on every point of every pair).
    mutable std::atomic<const DefinitionFacts*> noopTarget[2] = {{nullptr}, {nullptr}};
};

// The definition behind a handle createDefinition handed out.
inline const Definition& definitionAt(const DefinitionFacts* definition) {
    return static_cast<const Definition&>(*definition);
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

// A new PROJ context, made under contextCreation: PROJ 9.1 copies a new
// context from its default one while giving another context a database
// reads what that copy reads (a data race under ThreadSanitizer), so every
// context of the library is made one at a time. database: a path to give
// the context as its database while still under the mutex (null for none).
PJ_CONTEXT* newContext(const char* database = nullptr) {
    const std::lock_guard<std::mutex> creating(state().contextCreation);
    PJ_CONTEXT* context = proj_context_create();
    if (context != nullptr && database != nullptr) {
        proj_context_set_database_path(context, database, nullptr, nullptr);
    }
    return context;
}

// Where PROJ itself finds its database and its grids, as a context made
// without settings (and so cs2cs) finds them: found once, from PROJ's
// default search path (PROJ_DATA, the user's and the installed directory).
// An empty database path when PROJ finds none.
struct PlacesOfProj {
    std::string database;
    std::vector<std::string> searchPaths;
};

const PlacesOfProj& placesOfProj() {
    static const PlacesOfProj places = [] {
        PlacesOfProj found;
        PJ_CONTEXT* context = newContext();
        if (context == nullptr) {
            return found;
        }
        proj_log_func(context, nullptr, discardLog);
        const char* database = proj_context_get_database_path(context);
        if (database != nullptr) {
            found.database = database;
        }
        const char* paths = proj_info().searchpath;
        const std::string all = paths != nullptr ? paths : "";
        for (std::size_t start = 0; start <= all.size();) {
            std::size_t end = all.find(':', start);
            if (end == std::string::npos) {
                end = all.size();
            }
            if (end > start) {
                found.searchPaths.push_back(all.substr(start, end - start));
            }
            start = end + 1;
        }
        proj_context_destroy(context);
        return found;
    }();
    return places;
}

// Gives context the search path: the directory set last (none: PROJ's
// default); for a database context PROJ's own places first, then that
// directory. Called under searchPathMutex.
void applySearchPath(PJ_CONTEXT* context, const process::ProjAdapterState& adapter, bool database) {
    std::vector<const char*> paths;
    if (database) {
        for (const std::string& path : placesOfProj().searchPaths) {
            paths.push_back(path.c_str());
        }
    }
    if (adapter.searchPathSet) {
        paths.push_back(adapter.searchPath.c_str());
    }
    if (database || adapter.searchPathSet) {
        proj_context_set_search_paths(context, static_cast<int>(paths.size()), paths.data());
    } else {
        proj_context_set_search_paths(context, 0, nullptr);
    }
}

// A context with the library's settings: silent, PROJ.4 init rules, no
// network, the search path set last (none: PROJ's default). No database path
// is set, except for a database context (for PROJ's database CRSs and their
// operations), which gets PROJ's own database.
PJ_CONTEXT* createContext(unsigned int* searchPathVersion = nullptr, bool database = false) {
    process::ProjAdapterState& adapter = state();
    const std::string& databasePath = placesOfProj().database;
    PJ_CONTEXT* context =
        newContext(database && !databasePath.empty() ? databasePath.c_str() : nullptr);
    if (context == nullptr) {
        return nullptr;
    }
    proj_log_func(context, nullptr, discardLog);
    proj_log_level(context, PJ_LOG_NONE);
    proj_context_use_proj4_init_rules(context, 1);
    proj_context_set_enable_network(context, 0);
    std::lock_guard<std::mutex> guard(adapter.searchPathMutex);
    if (adapter.searchPathSet || database) {
        applySearchPath(context, adapter, database);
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
// whether it is geographic is a question for its source CRS, horizontal
// (horizontalCrs; null when PROJ gives none).
bool findLatLong(const PJ* crs, const PJ* horizontal) {
    const PJ_TYPE type = proj_get_type(crs);
    if (type != PJ_TYPE_BOUND_CRS) {
        return isGeographicType(type);
    }
    return horizontal != nullptr && isGeographicType(proj_get_type(horizontal));
}

// The facts of crs, whose horizontal part (horizontalCrs) is horizontal. A
// vertical CRS is its own "horizontal" part there; it and the other kinds
// without plane coordinates have none.
DefinitionFacts findFacts(const PJ* crs, const PJ* horizontal) {
    const PJ_TYPE type = horizontal != nullptr ? proj_get_type(horizontal) : PJ_TYPE_UNKNOWN;
    const bool planeless =
        type == PJ_TYPE_UNKNOWN || type == PJ_TYPE_VERTICAL_CRS || type == PJ_TYPE_TEMPORAL_CRS;
    return {findLatLong(crs, horizontal), type == PJ_TYPE_GEOCENTRIC_CRS, !planeless};
}

// Gives context the current search path when it has an older one (version
// is the search-path version it has).
// (database: a database context).
void refreshSearchPath(PJ_CONTEXT* context, unsigned int& version, bool database = false) {
    process::ProjAdapterState& adapter = state();
    std::lock_guard<std::mutex> guard(adapter.searchPathMutex);
    if (version != adapter.searchPathVersion) {
        applySearchPath(context, adapter, database);
        version = adapter.searchPathVersion;
    }
}

// The context all shared operations of definitions (database: of database
// CRSs) run in, with the current search path. Called by the holder of
// projLock.
PJ_CONTEXT* operationContext(bool database) {
    process::ProjAdapterState& adapter = state();
    PJ_CONTEXT*& context = database ? adapter.databaseOperationContext : adapter.operationContext;
    unsigned int& version = database ? adapter.databaseOperationContextSearchPathVersion
                                     : adapter.operationContextSearchPathVersion;
    if (context == nullptr) {
        context = createContext(&version, database);
        return context;
    }
    refreshSearchPath(context, version, database);
    return context;
}

// Whether handle is a CRS of PROJ's database rather than a definition.
inline bool isDatabaseHandle(const DefinitionFacts* handle) {
    return handle->database;
}

// The error number of the shared operation context is sticky and PROJ reads
// it back after every later call, so it is reset after each error through any
// object of that context.
void resetOperationErrors(const PJ* anyOperation) {
    if (anyOperation != nullptr) {
        proj_errno_reset(anyOperation);
    }
}

using OwnedObject = std::unique_ptr<PJ, PJ* (*)(PJ*)>;

OwnedObject owned(PJ* object) {
    return OwnedObject(object, proj_destroy);
}

// The CRS whose coordinate system a definition's coordinates follow: crs
// itself, or the source of a bound CRS or the first part of a compound one,
// which part then holds; null when PROJ gives no such part.
const PJ* horizontalCrs(PJ_CONTEXT* context, const PJ* crs, OwnedObject& part) {
    switch (proj_get_type(crs)) {
    case PJ_TYPE_BOUND_CRS:
        part = owned(proj_get_source_crs(context, crs));
        return part.get();
    case PJ_TYPE_COMPOUND_CRS:
        part = owned(proj_crs_get_sub_crs(context, crs, 0));
        return part.get();
    default:
        return crs;
    }
}

// Whether PROJ takes and gives the coordinates of the horizontal CRS north
// or south first (as "+axis=swu" has it): PROJ follows the axis order a
// definition states. False for null.
bool runsNorthFirst(PJ_CONTEXT* context, const PJ* horizontal) {
    const OwnedObject cs =
        owned(horizontal ? proj_crs_get_coordinate_system(context, horizontal) : nullptr);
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
// text with "+proj=longlat", whose shift PROJ applies: the twin's text for
// crs, or empty when crs is no geocentric CRS with a shift. As a geographic
// CRS with a shift, the twin keeps the height a point starts with, as PROJ's
// own operations between geographic and geocentric CRSs do.
// horizontal is what horizontalCrs gives for crs.
std::string geographicTwinText(PJ_CONTEXT* context, const PJ* crs, const PJ* horizontal) {
    if (proj_get_type(crs) != PJ_TYPE_BOUND_CRS || horizontal == nullptr ||
        proj_get_type(horizontal) != PJ_TYPE_GEOCENTRIC_CRS) {
        return {};
    }
    // Exported only for a geocentric CRS: the export costs about as much as
    // creating the definition.
    const char* text = proj_as_proj_string(context, crs, PJ_PROJ_4, nullptr);
    if (text == nullptr) {
        return {};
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
    return twin;
}

// The geographic twin of definition in context, or null when it has none.
OwnedObject geographicTwin(PJ_CONTEXT* context, const Definition& definition) {
    return owned(definition.twinText.empty() ? nullptr
                                             : proj_create(context, definition.twinText.c_str()));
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
PJ* combinedOperation(PJ_CONTEXT* context, const Definition& sourceDefinition,
                      const Definition& targetDefinition) {
    const auto remade = [context](const Definition& definition) {
        return owned(definition.crs != nullptr ? nullptr
                                               : proj_create(context, definition.text.c_str()));
    };
    const OwnedObject sourceMade = remade(sourceDefinition);
    const OwnedObject targetMade = remade(targetDefinition);
    const PJ* source = sourceDefinition.crs != nullptr ? sourceDefinition.crs : sourceMade.get();
    const PJ* target = targetDefinition.crs != nullptr ? targetDefinition.crs : targetMade.get();
    if (source == nullptr || target == nullptr) {
        return nullptr;
    }
    OwnedObject sourceTwin = geographicTwin(context, sourceDefinition);
    OwnedObject targetTwin = geographicTwin(context, targetDefinition);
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
    const bool exchangeSource = sourceDefinition.northFirst;
    const bool exchangeTarget = targetDefinition.northFirst;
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

// The steps of a pipeline text, each without its "+step "; false when text
// is a pipeline with options of its own, which apply to every step. A text
// that is no pipeline is one step.
bool splitSteps(const std::string& text, std::vector<std::string>& steps) {
    static const std::string pipeline = "+proj=pipeline";
    static const std::string step = " +step ";
    if (text.compare(0, pipeline.size(), pipeline) != 0) {
        steps.push_back(text);
        return true;
    }
    std::size_t start = pipeline.size();
    while (start < text.size()) {
        if (text.compare(start, step.size(), step) != 0) {
            return false;
        }
        start += step.size();
        std::size_t end = text.find(step, start);
        if (end == std::string::npos) {
            end = text.size();
        }
        steps.push_back(text.substr(start, end - start));
        start = end;
    }
    return true;
}

// Whether step only converts plane coordinates from unit from to unit to
// (heights, if named, from metres to metres, which leaves them as they are):
// PROJ multiplies by the ratio of the units, the factors of ProjAdapter.h.
bool isAngleConversion(const std::string& step, const char* from, const char* to) {
    const std::string plain = std::string("+proj=unitconvert +xy_in=") + from + " +xy_out=" + to;
    const std::string withHeight =
        std::string("+proj=unitconvert +xy_in=") + from + " +z_in=m +xy_out=" + to + " +z_out=m";
    return step == plain || step == withHeight;
}

// Whether candidate, taking and giving radians where radiansIn and
// radiansOut say so, gives the bits original gives on a few points spread
// over the globe (lon/lat in degrees, or for a projected source the points
// original maps back there), heights too when withHeights (then also from a
// height other than 0); true when some point succeeds on both and none on
// one alone or with other bits.
bool agreesWithOriginal(PJ* original, PJ* candidate, bool radiansIn, bool radiansOut,
                        const Definition& source, bool withHeights) {
    static const double samples[][2] = {{10, 50},  {2, 47},    {174, -41}, {-100, 40},
                                        {135, 35}, {-60, -20}, {30, -25},  {80, 25}};
    const auto run = [](PJ* operation, PJ_DIRECTION direction, PJ_COORD& point) {
        point = proj_trans(operation, direction, point);
        const bool failed = proj_errno(operation) != 0 || !std::isfinite(point.xyzt.x) ||
                            !std::isfinite(point.xyzt.y);
        proj_errno_reset(operation);
        return !failed;
    };
    bool agreed = false;
    for (const auto& sample : samples) {
        for (const double height : {0.0, 123.4}) {
            if (height != 0.0 && !withHeights) {
                continue;
            }
            PJ_COORD in = proj_coord(sample[0], sample[1], height, HUGE_VAL);
            if (!source.latLong && !run(original, PJ_INV, in)) {
                continue;
            }
            PJ_COORD expected = in;
            PJ_COORD result = in;
            if (radiansIn) {
                result.xyzt.x *= radiansPerDegree;
                result.xyzt.y *= radiansPerDegree;
            }
            const bool expectedDone = run(original, PJ_FWD, expected);
            const bool resultDone = run(candidate, PJ_FWD, result);
            if (radiansOut) {
                result.xyzt.x *= degreesPerRadian;
                result.xyzt.y *= degreesPerRadian;
            }
            const std::size_t compared = (withHeights ? 3 : 2) * sizeof(double);
            if (expectedDone != resultDone ||
                (expectedDone && std::memcmp(&expected, &result, compared) != 0)) {
                return false;
            }
            agreed = agreed || expectedDone;
        }
    }
    return agreed;
}

// A pipeline text of steps; "+proj=noop" for none, the step itself for one
// (which spares PROJ the pipeline's own call per point).
std::string pipelineOf(const std::vector<std::string>& steps) {
    if (steps.empty()) {
        return "+proj=noop";
    }
    if (steps.size() == 1) {
        return steps.front();
    }
    std::string pipeline = "+proj=pipeline";
    for (const std::string& step : steps) {
        pipeline += " +step " + step;
    }
    return pipeline;
}

// The operation to run for original (from source to target, owned by the
// caller until this returns), derived from PROJ's own pipeline for it:
// without the conversions between degrees and radians at its ends, which the
// adapter does itself on the coordinates it is given (PROJ's first step for a
// geographic source converts degrees to radians, its last step for a
// geographic target back), and for points without heights also without the
// steps that only carry the height across a datum shift ("push", "pop").
// Kept only when it gives original's bits; otherwise original is run as it
// is. Spares PROJ up to four steps per point, and a caller giving radians a
// round trip through degrees.
process::PreparedOperation prepare(PJ_CONTEXT* context, const Definition& source,
                                   const Definition& target, bool heights, OwnedObject original) {
    const process::PreparedOperation unchanged{original.get(), false, false};
    const char* text = proj_as_proj_string(context, original.get(), PJ_PROJ_5, nullptr);
    std::vector<std::string> steps;
    if (text == nullptr || !splitSteps(text, steps)) {
        proj_errno_reset(original.release());
        return unchanged;
    }
    const std::size_t stepCount = steps.size();
    process::PreparedOperation lean{nullptr, false, false};
    if (source.latLong && !steps.empty() && isAngleConversion(steps.front(), "deg", "rad")) {
        steps.erase(steps.begin());
        lean.radiansIn = true;
    }
    if (target.latLong && !steps.empty() && isAngleConversion(steps.back(), "rad", "deg")) {
        steps.pop_back();
        lean.radiansOut = true;
    }
    if (!heights) {
        steps.erase(std::remove_if(steps.begin(), steps.end(),
                                   [](const std::string& step) {
                                       return step == "+proj=push +v_3" || step == "+proj=pop +v_3";
                                   }),
                    steps.end());
    }
    if (steps.size() == stepCount) {
        original.release();
        return unchanged;
    }
    OwnedObject made = owned(proj_create(context, pipelineOf(steps).c_str()));
    const bool agrees = made && agreesWithOriginal(original.get(), made.get(), lean.radiansIn,
                                                   lean.radiansOut, source, heights);
    proj_errno_reset(original.get());
    if (!agrees) {
        original.release();
        return unchanged;
    }
    lean.operation = made.release();
    return lean;
}

// The factor from angles in radians or degrees (fromRadians) to radians or
// degrees (toRadians); 1 when the units agree. The factors are PROJ's own
// for the conversion, so the result is what PROJ's conversion step gives.
inline double angleFactor(bool fromRadians, bool toRadians) {
    return fromRadians == toRadians ? 1.0 : toRadians ? radiansPerDegree : degreesPerRadian;
}

// Whether PROJ runs operation as its no-op, which gives every point back
// unchanged. Asked of the operation PROJ runs: the structure PROJ keeps for
// such a pair lists steps (an axis swap, a shift of zeros, a null offset)
// that PROJ only merges into the no-op when it makes the operation. A set of
// candidates chosen per point (of unknown type) is never taken for one.
bool runsAsNoop(PJ* operation) {
    if (proj_get_type(operation) == PJ_TYPE_UNKNOWN) {
        return false;
    }
    const char* id = proj_pj_info(operation).id;
    return id != nullptr && std::strcmp(id, "noop") == 0;
}

// The error number of a failed creation in context: PROJ's own, or its "no
// operation" number where PROJ gave none or only a system error number (of
// a file it looked for on the way, such as a missing proj.db).
int creationError(PJ_CONTEXT* context) {
    const int error = proj_context_errno(context);
    return error >= PROJ_ERR_INVALID_OP ? error : PROJ_ERR_COORD_TRANSFM_NO_OPERATION;
}

// The factor from angles in radians or degrees (toRadians false) to a unit
// of unitToRadians radians, and (out) back; exactly 1 from degrees to
// degrees.
inline double toUnitFactor(bool fromRadians, double unitToRadians) {
    if (unitToRadians == radiansPerDegree) {
        return fromRadians ? degreesPerRadian : 1.0;
    }
    return fromRadians ? 1.0 / unitToRadians : radiansPerDegree / unitToRadians;
}
inline double fromUnitFactor(bool toRadians, double unitToRadians) {
    if (unitToRadians == radiansPerDegree) {
        return toRadians ? radiansPerDegree : 1.0;
    }
    return toRadians ? unitToRadians : unitToRadians / radiansPerDegree;
}

// A CRS of PROJ's database, as databaseCrs hands it out.
struct DatabaseCrs : DefinitionFacts {
    std::string text;     // "EPSG:code" or "EPSG:code+vertical"
    double unitToRadians; // of a geographic CRS's angles
};

inline const DatabaseCrs& databaseCrsAt(const DefinitionFacts* handle) {
    return static_cast<const DatabaseCrs&>(*handle);
}

// PROJ's own operation for two database CRSs, in context, as PROJ makes it
// from the codes: every candidate kept and chosen per point, nothing
// prepared. Returns a null operation and sets error on failure.
process::PreparedOperation createDatabaseOperation(PJ_CONTEXT* context, const DatabaseCrs& source,
                                                   const DatabaseCrs& target, int& error) {
    PJ* operation =
        proj_create_crs_to_crs(context, source.text.c_str(), target.text.c_str(), nullptr);
    if (operation == nullptr) {
        error = creationError(context);
        return {nullptr, false, false};
    }
    process::PreparedOperation prepared{operation, false, false};
    for (const bool radians : {false, true}) {
        prepared.in[radians] = source.latLong ? toUnitFactor(radians, source.unitToRadians) : 1.0;
        prepared.out[radians] =
            target.latLong ? fromUnitFactor(radians, target.unitToRadians) : 1.0;
    }
    proj_errno_reset(operation);
    return prepared;
}

// Creates the operation for key in context (a database context for database
// CRSs), prepared. Returns a null operation and sets error on failure.
process::PreparedOperation createOperation(PJ_CONTEXT* context, process::OperationKey key,
                                           int& error) {
    ++state().operationCreations;
    if (isDatabaseHandle(key.source)) {
        return createDatabaseOperation(context, databaseCrsAt(key.source),
                                       databaseCrsAt(key.target), error);
    }
    const Definition& source = definitionAt(key.source);
    const Definition& target = definitionAt(key.target);
    const bool heights = key.heights;
    PJ* operation = combinedOperation(context, source, target);
    if (operation == nullptr) {
        error = creationError(context);
        return {nullptr, false, false};
    }
    process::PreparedOperation prepared =
        prepare(context, source, target, heights, owned(operation));
    prepared.noop = runsAsNoop(prepared.operation);
    for (const bool radians : {false, true}) {
        prepared.in[radians] = source.latLong ? angleFactor(radians, prepared.radiansIn) : 1.0;
        prepared.out[radians] = target.latLong ? angleFactor(prepared.radiansOut, radians) : 1.0;
    }
    resetOperationErrors(prepared.operation);
    return prepared;
}

// Enters a new operation into a bounded cache as its most recently used,
// dropping (and destroying) the least recently used ones while the cache is
// full. The cache owns the operation from then on, also when this throws.
void insertBounded(process::OperationCache& cache, std::size_t capacity, process::OperationKey key,
                   const process::PreparedOperation& prepared) {
    OwnedObject ownedOperation = owned(prepared.operation);
    while (!cache.operations.empty() && cache.operations.size() >= capacity) {
        const process::OperationKey oldest = cache.recency.back();
        auto dropped = cache.operations.find(oldest);
        proj_destroy(dropped->second.prepared.operation);
        cache.operations.erase(dropped);
        cache.recency.pop_back();
        if (cache.lastKey == oldest) {
            cache.lastOperation = nullptr;
        }
    }
    cache.recency.push_front(key);
    try {
        const auto entry = cache.operations.emplace(
            key, process::OperationCache::Entry{prepared, cache.recency.begin()});
        cache.lastOperation = &entry.first->second.prepared;
    } catch (...) {
        cache.recency.pop_front();
        throw;
    }
    ownedOperation.release();
    cache.lastKey = key;
}

// The operation cache holds for pair, or null; a found one becomes the most
// recently used and the last one looked up. The last pair, already the most
// recently used, is checked inline, the map out of line.
const process::PreparedOperation* cachedInMap(process::OperationCache& cache,
                                              const process::OperationKey& key);

inline const process::PreparedOperation* cached(process::OperationCache& cache,
                                                const process::OperationKey& key) {
    if (cache.lastOperation != nullptr && cache.lastKey == key) {
        return cache.lastOperation;
    }
    return cachedInMap(cache, key);
}

const process::PreparedOperation* cachedInMap(process::OperationCache& cache,
                                              const process::OperationKey& key) {
    auto found = cache.operations.find(key);
    if (found == cache.operations.end()) {
        return nullptr;
    }
    cache.recency.splice(cache.recency.begin(), cache.recency, found->second.recency);
    cache.lastKey = key;
    cache.lastOperation = &found->second.prepared;
    return cache.lastOperation;
}

// The calling thread's own context (database: its database context) with
// the current search path, made on first use; null when PROJ cannot make
// one.
PJ_CONTEXT* threadContext(bool database = false) {
    process::ThreadOperations& mine = process::threadOperations;
    PJ_CONTEXT*& context = database ? mine.databaseContext : mine.context;
    unsigned int& version = database ? mine.databaseSearchPathVersion : mine.searchPathVersion;
    if (context == nullptr) {
        context = createContext(&version, database);
    } else {
        refreshSearchPath(context, version, database);
    }
    return context;
}

// The operation of a cache entry, or null with error set to the entry's when
// the entry keeps a failed creation.
inline const process::PreparedOperation* usable(const process::PreparedOperation* prepared,
                                                int& error) {
    if (prepared != nullptr && prepared->operation == nullptr) {
        error = prepared->error;
        return nullptr;
    }
    return prepared;
}

// sharedOperation for a key not in the cache when it was called. Kept out of
// line: inlined into the point path it made a single point 4-6 % slower.
[[gnu::noinline]] const process::PreparedOperation*
newSharedOperation(process::OperationKey key, std::unique_lock<process::ProjLock>& held, int& error,
                   PJ_CONTEXT*& context) {
    process::ProjAdapterState& adapter = state();
    const bool database = isDatabaseHandle(key.source);
    struct Made {
        process::PreparedOperation prepared{nullptr, false, false};
        // PROJ refused the pair (kept as a failure); a creation that could
        // not be tried (no context) is tried again.
        bool refused = false;
    };
    const auto make = [&] {
        Made made;
        if (PJ_CONTEXT* own = threadContext(database)) {
            made.prepared = createOperation(own, key, error);
            made.refused = made.prepared.operation == nullptr;
        } else {
            error = PROJ_ERR_OTHER;
        }
        return made;
    };
    // Stored under projLock: the operation moves into the shared context.
    const auto store = [&](Made made) -> const process::PreparedOperation* {
        process::PreparedOperation& prepared = made.prepared;
        PJ_CONTEXT* shared = prepared.operation != nullptr ? operationContext(database) : nullptr;
        if (prepared.operation != nullptr && shared == nullptr) {
            proj_destroy(prepared.operation);
            prepared.operation = nullptr;
            made.refused = false;
            error = PROJ_ERR_OTHER;
        }
        if (prepared.operation == nullptr) {
            if (!made.refused) {
                return nullptr;
            }
            prepared.error = error;
            try {
                insertBounded(adapter, adapter.operationCapacity, key, prepared);
            } catch (...) {
                return nullptr; // out of memory: the failure is simply not remembered
            }
            return adapter.lastOperation;
        }
        proj_assign_context(prepared.operation, shared);
        prepared.context = shared;
        insertBounded(adapter, adapter.operationCapacity, key, prepared);
        return adapter.lastOperation;
    };
    const process::PreparedOperation* entry = adapter.creations.findOrMake(
        key, held, [&] { return cached(adapter, key); }, make, store);
    if (entry == nullptr) {
        return nullptr;
    }
    context = entry->context;
    return usable(entry, error);
}

// The shared operation for the key, and its context; null and error set
// when it cannot be created. held holds projLock and holds it again on
// return, but not while the operation is created: that happens in the
// calling thread's own context, once per key (a thread that needs a key
// being created waits for that key alone), and the operation moves into the
// shared context when it is made. A cached key is found inline.
inline const process::PreparedOperation* sharedOperation(const process::OperationKey& key,
                                                         std::unique_lock<process::ProjLock>& held,
                                                         int& error, PJ_CONTEXT*& context) {
    process::ProjAdapterState& adapter = state();
    if (const process::PreparedOperation* prepared = cached(adapter, key)) {
        context = prepared->context;
        return usable(prepared, error);
    }
    return newSharedOperation(key, held, error, context);
}

// A copy of the shared operation for key in context own, the shared one
// made first when there is none; a failure entry when PROJ cannot join the
// pair. Cloning a made operation takes a tenth of the time of creating it
// (a database operation a hundredth), so a thread that drops and needs a
// pair again does not pay a creation. False and error set when no copy
// could be made.
bool cloneShared(process::OperationKey key, PJ_CONTEXT* own, process::PreparedOperation& copy,
                 int& error) {
    std::unique_lock<process::ProjLock> held(process::projLock);
    PJ_CONTEXT* context = nullptr;
    const process::PreparedOperation* shared = sharedOperation(key, held, error, context);
    if (shared == nullptr) {
        const process::PreparedOperation* entry = cached(state(), key);
        if (entry == nullptr) {
            return false; // not tried: not remembered either
        }
        copy = *entry;
        return true;
    }
    copy = *shared;
    copy.operation = proj_clone(own, shared->operation);
    copy.context = own;
    if (copy.operation == nullptr) {
        // An operation PROJ cannot clone is made anew, as the shared one was.
        held.unlock();
        copy = createOperation(own, key, error);
        copy.context = own;
        return copy.operation != nullptr;
    }
    return true;
}

// The calling thread's own operations. A pointer of the adapter's own,
// constant-initialised, so that a point costs one TLS look-up and no
// initialisation check; the object itself (process::threadOperations) is
// reached only on the thread's first parallel transformation.
thread_local process::ThreadOperations* threadOperationsInUse = nullptr;

inline process::ThreadOperations& ownOperations() {
    process::ThreadOperations* mine = threadOperationsInUse;
    if (mine == nullptr) {
        mine = threadOperationsInUse = &process::threadOperations;
    }
    return *mine;
}

// ownOperation for a key the thread does not have yet.
const process::PreparedOperation* newOwnOperation(process::ThreadOperations& mine,
                                                  process::OperationKey key, int& error) {
    PJ_CONTEXT* own = threadContext(isDatabaseHandle(key.source));
    if (own == nullptr) {
        error = PROJ_ERR_OTHER;
        return nullptr;
    }
    process::PreparedOperation prepared{nullptr, false, false};
    if (!cloneShared(key, own, prepared, error)) {
        return nullptr;
    }
    insertBounded(mine, state().threadOperationCapacity, key, prepared);
    return mine.lastOperation;
}

// Whether a pair the thread does not have is to be copied into its own
// operations (process::copyEveryNthMissWhenFull); else it runs on the
// shared one.
inline bool copiesMissedPair(process::ThreadOperations& mine) {
    if (mine.operations.size() < state().threadOperationCapacity) {
        return true;
    }
    return ++mine.missesWhenFull % process::copyEveryNthMissWhenFull == 0;
}

// The calling thread's own operation for the key, for parallel
// transformation, cloned on first use into the thread's context, and that
// context. Null with error 0 when the pair is to run on the shared
// operation instead; null and error set when no operation can be made.
inline const process::PreparedOperation* ownOperation(process::ThreadOperations& mine,
                                                      const process::OperationKey& key, int& error,
                                                      PJ_CONTEXT*& context) {
    const process::PreparedOperation* found = cached(mine, key);
    if (found == nullptr) {
        if (!copiesMissedPair(mine)) {
            return nullptr;
        }
        found = newOwnOperation(mine, key, error);
    }
    found = usable(found, error);
    context = found != nullptr ? found->context : nullptr;
    return found;
}

// One point through a prepared operation, as transform describes it.
// context is the operation's: its error number is the one PROJ sets for the
// operation (what proj_errno reads, one call less). A factor of 1 is left
// out, as multiplying by it changes nothing.
inline int transformPoint(const process::PreparedOperation& prepared, PJ_CONTEXT* context,
                          Angles angles, double& x, double& y, double* z) {
    PJ_COORD in;
    const double inFactor = prepared.in[static_cast<int>(angles)];
    const double inX = inFactor != 1.0 ? x * inFactor : x;
    const double inY = inFactor != 1.0 ? y * inFactor : y;
#if defined(__GNUC__)
    // Written in two 16-byte halves, the layout in which the point is passed
    // on to PROJ; eight-byte stores read back as 16 bytes stall the load.
    typedef double Half __attribute__((vector_size(16)));
    const Half plane = {inX, inY};
    const Half rest = {z != nullptr ? *z : 0.0, HUGE_VAL};
    std::memcpy(&in.v[0], &plane, sizeof plane);
    std::memcpy(&in.v[2], &rest, sizeof rest);
#else
    in.xyzt.x = inX;
    in.xyzt.y = inY;
    in.xyzt.z = z != nullptr ? *z : 0.0;
    in.xyzt.t = HUGE_VAL;
#endif
    PJ* const operation = prepared.operation;
    const PJ_COORD coord = prepared.noop ? in : proj_trans(operation, PJ_FWD, in);
    // PROJ gives a point it fails on as HUGE_VAL and keeps no error number
    // on success, so the number is read only for a point that is not
    // finite; one PROJ could not transform without saying so is no result
    // either.
    if (!std::isfinite(coord.xyzt.x) || !std::isfinite(coord.xyzt.y) ||
        (z != nullptr && !std::isfinite(coord.xyzt.z))) {
        // PROJ's no-op sets no error number either.
        const int error = prepared.noop ? 0 : proj_context_errno(context);
        if (error == 0) {
            return PROJ_ERR_COORD_TRANSFM;
        }
        proj_errno_reset(operation);
        return error;
    }
    const double outFactor = prepared.out[static_cast<int>(angles)];
    x = outFactor != 1.0 ? coord.xyzt.x * outFactor : coord.xyzt.x;
    y = outFactor != 1.0 ? coord.xyzt.y * outFactor : coord.xyzt.y;
    if (z != nullptr) {
        *z = coord.xyzt.z;
    }
    return 0;
}

} // namespace

int setSearchPath(const std::string& directory) {
    process::ProjAdapterState& adapter = state();
    const std::lock_guard<std::mutex> reading(adapter.filesReading);
    const FileStatus axisOrders = fileStatus(directory + "/" + axisOrderFileName);
    // Read once here, so that no definition makes PROJ read the file again.
    auto epsgFile =
        std::make_shared<const EpsgFile>(readEpsgFile(directory + "/" + definitionFileName));
    adapter.epsgRead = epsgFile->status;
    adapter.axisOrdersRead = axisOrders;
    adapter.axisOrdersInPair = axisOrders.size >= 0;
    {
        std::lock_guard<std::mutex> guard(adapter.searchPathMutex);
        adapter.searchPath = directory;
        adapter.searchPathSet = true;
        adapter.epsgFile = std::move(epsgFile);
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
    PJ_CONTEXT* context = newContext();
    if (context == nullptr) {
        return "Unknown error (code " + std::to_string(errorNumber) + ")";
    }
    proj_log_func(context, nullptr, discardLog);
    const char* text = proj_context_errno_string(context, errorNumber);
    std::string result = text != nullptr ? std::string(text) : std::string();
    proj_context_destroy(context);
    return result;
}

namespace {

// The search path's "epsg" file as it is now, file being the one in use.
// The directory's two files are read again, together, once either has
// changed since they were last read, and taken only when both are complete:
// the "epsg" file read whole (EpsgFile::complete), the axis-order file
// without a faulty row, neither changed while it was read. Otherwise the
// pair in use stays, and the files are read again once they change again.
// The axis orders are published before the definitions, so that a CRS made
// from the new "epsg" file finds its axis order in the new table.
std::shared_ptr<const EpsgFile> currentEpsgFile(std::shared_ptr<const EpsgFile> file) {
    process::ProjAdapterState& adapter = state();
    const std::lock_guard<std::mutex> reading(adapter.filesReading);
    std::string directory;
    {
        std::lock_guard<std::mutex> guard(adapter.searchPathMutex);
        if (adapter.epsgFile != file) {
            return adapter.epsgFile; // taken anew while this thread waited
        }
        directory = adapter.searchPath;
    }
    const std::string epsgPath = directory + "/" + definitionFileName;
    const std::string axisOrdersPath = directory + "/" + axisOrderFileName;
    const FileStatus epsgStatus = fileStatus(epsgPath);
    const FileStatus axisOrdersStatus = fileStatus(axisOrdersPath);
    if (epsgStatus == adapter.epsgRead && axisOrdersStatus == adapter.axisOrdersRead) {
        return file;
    }
    adapter.epsgRead = epsgStatus;
    adapter.axisOrdersRead = axisOrdersStatus;
    auto now = std::make_shared<const EpsgFile>(readEpsgFile(epsgPath));
    if (!now->complete || now->status != epsgStatus) {
        return file;
    }
    std::shared_ptr<const process::AxisOrderMap> axisOrders;
    if (adapter.axisOrdersInPair) {
        try {
            axisOrders =
                std::make_shared<const process::AxisOrderMap>(readAxisOrders(axisOrdersPath));
        } catch (const Misconfigured&) {
            return file;
        }
        if (fileStatus(axisOrdersPath) != axisOrdersStatus) {
            return file;
        }
        process::publishAxisOrders(std::move(axisOrders));
    }
    std::lock_guard<std::mutex> guard(adapter.searchPathMutex);
    adapter.epsgFile = now;
    return now;
}

} // namespace

DefinitionFacts* createDefinition(unsigned int code) {
    process::ProjAdapterState& adapter = state();
    std::shared_ptr<const EpsgFile> epsgFile;
    {
        std::lock_guard<std::mutex> guard(adapter.searchPathMutex);
        epsgFile = adapter.epsgFile;
    }
    // Without a search path set, PROJ looks for the file itself.
    std::string text;
    if (!epsgFile) {
        text = "+init=epsg:" + std::to_string(code) + " +type=crs";
    } else {
        auto found = epsgFile->definitions.find(code);
        if (found == epsgFile->definitions.end()) {
            // A failed code is looked up again: in the file as it is now,
            // should it have changed since it was read.
            epsgFile = currentEpsgFile(epsgFile);
            found = epsgFile->definitions.find(code);
        }
        if (epsgFile->error != 0 || found == epsgFile->definitions.end()) {
            process::projErrorNumber =
                epsgFile->error != 0 ? epsgFile->error : PROJ_ERR_INVALID_OP_ILLEGAL_ARG_VALUE;
            return nullptr;
        }
        text = definitionText(found->second);
        if (text.empty()) {
            text = "+init=epsg:" + std::to_string(code) + " +type=crs";
        }
    }
    // Every definition is made in one context, one at a time; afterwards a
    // definition is only read, by operations made in other contexts.
    std::lock_guard<std::mutex> guard(adapter.definitionsMutex);
    if (adapter.definitionContext == nullptr) {
        adapter.definitionContext = createContext();
        if (adapter.definitionContext == nullptr) {
            process::projErrorNumber = PROJ_ERR_OTHER;
            return nullptr;
        }
    }
    PJ_CONTEXT* context = adapter.definitionContext;
    PJ* crs = proj_create(context, text.c_str());
    if (crs == nullptr || !proj_is_crs(crs)) {
        int error = proj_context_errno(context);
        if (error == 0) {
            error = PROJ_ERR_INVALID_OP;
        }
        proj_destroy(crs);
        process::projErrorNumber = error;
        return nullptr;
    }
    // The context's error number stays set after a failure until it is
    // reset through an object of the context.
    proj_errno_reset(crs);
    OwnedObject object = owned(crs);
    // Fetched once for the three facts.
    OwnedObject part = owned(nullptr);
    const PJ* const horizontal = horizontalCrs(context, crs, part);
    auto definition = std::make_unique<Definition>(text, nullptr, findFacts(crs, horizontal),
                                                   runsNorthFirst(context, horizontal),
                                                   geographicTwinText(context, crs, horizontal));
    DefinitionFacts* const facts = definition.get();
    adapter.definitions.push_back(facts);
    if (text.compare(0, 6, "+init=") == 0) {
        definition->crs = object.release();
    }
    definition.release();
    return facts;
}

DefinitionFacts* definitionOf(unsigned int code) {
    process::ProjDefCache& cache = process::projDefCache;
    std::unique_lock<std::mutex> held(cache.mutex);
    using Found = std::optional<DefinitionFacts*>;
    const auto find = [&]() -> Found {
        const auto cached = cache.definitions.find(code);
        return cached != cache.definitions.end() ? Found(cached->second) : std::nullopt;
    };
    const auto store = [&](DefinitionFacts* made) -> Found {
        if (made != nullptr) {
            try {
                cache.definitions.emplace(code, made);
            } catch (...) {
                // Out of memory: the adapter keeps every definition it made,
                // so nothing leaks; this caller still gets it, the next one
                // asks PROJ again.
            }
        }
        return made;
    };
    const Found found = cache.creations.findOrMake(
        code, held, find, [code] { return createDefinition(code); }, store);
    return *found;
}

namespace {

// Remembers key as a no-op pair when its operation takes and gives degrees:
// for a caller giving degrees its points then need no step at all.
inline void noteNoop(const process::OperationKey& key, const process::PreparedOperation& prepared) {
    if (prepared.noop && !prepared.radiansIn && !prepared.radiansOut &&
        !isDatabaseHandle(key.source)) {
        definitionAt(key.source)
            .noopTarget[key.heights]
            .store(key.target, std::memory_order_relaxed);
    }
}

// One point through frame with prepared as the step (null: the step fails
// with error), in context.
template <bool WithZ>
[[gnu::always_inline]] inline int
runPoint(const frame::PointFrame& frame, const process::PreparedOperation* prepared,
         PJ_CONTEXT* context, int error, Angles angles, double& x, double& y, double* z) {
    const auto step = [prepared, context, error, angles](double& px, double& py, double* pz) {
        return prepared != nullptr ? transformPoint(*prepared, context, angles, px, py, pz) : error;
    };
    return frame::runPoint<WithZ>(frame, step, x, y, z);
}

// The steps of points [begin, end), whose frame halves before the step
// are in points (from points[0]): PROJ's step on each point whose error is
// still 0, with prepared (null: the step fails with error) in context.
inline void stepPoints(const process::PreparedOperation* prepared, PJ_CONTEXT* context, int error,
                       Angles angles, bool withZ, std::size_t begin, std::size_t end,
                       double (*points)[3], int* errors) {
    for (std::size_t i = begin; i < end; ++i) {
        if (errors[i] == 0) {
            double* const point = points[i - begin];
            errors[i] = prepared != nullptr ? transformPoint(*prepared, context, angles, point[0],
                                                             point[1], withZ ? &point[2] : nullptr)
                                            : error;
        }
    }
}

// A single point of transformPoints: the steps of runPoints for one point,
// without its chunk's arrays (which cost a single point some 10 ns).
template <bool WithZ>
[[gnu::always_inline]] inline int
runOne(const frame::PointFrame& frame, const DefinitionFacts* source, const DefinitionFacts* target,
       Angles angles, double& x, double& y, double* z) {
    if (angles == Angles::degrees && !isDatabaseHandle(source) &&
        definitionAt(source).noopTarget[WithZ].load(std::memory_order_relaxed) == target) {
        const auto none = [](double&, double&, double*) { return 0; };
        return frame::runPoint<WithZ>(frame, none, x, y, z);
    }
    const process::OperationKey key{source, target, WithZ};
    const process::PreparedOperation* prepared = nullptr;
    PJ_CONTEXT* context = nullptr;
    int error = 0;
    if (process::parallelTransformation.load(std::memory_order_relaxed) &&
        ((prepared = ownOperation(ownOperations(), key, error, context)) != nullptr ||
         error != 0)) {
        if (prepared != nullptr) {
            noteNoop(key, *prepared);
        }
        return runPoint<WithZ>(frame, prepared, context, error, angles, x, y, z);
    }
    double point[3];
    error = frame::beforeStep<WithZ>(frame, x, y, z, point);
    if (error == 0) {
        std::unique_lock<process::ProjLock> held(process::projLock);
        prepared = sharedOperation(key, held, error, context);
        if (prepared != nullptr) {
            noteNoop(key, *prepared);
            error = transformPoint(*prepared, context, angles, point[0], point[1],
                                   WithZ ? &point[2] : nullptr);
        }
    }
    return error != 0 ? error : frame::afterStep<WithZ>(frame, point, x, y, z);
}

// The points of transformPoints, 2D or 3D (WithZ), maxArrayCount at a time:
// the frame's half before the step for each point of a chunk, PROJ's steps
// (under the PROJ lock in the shared mode, which a chunk takes once), then
// the half after the step. So the lock is held for PROJ's work alone.
template <bool WithZ>
[[gnu::noinline]] std::size_t
runPoints(const frame::PointFrame& frame, const DefinitionFacts* source,
          const DefinitionFacts* target, Angles angles, std::size_t count, double* x, double* y,
          double* z, std::size_t stride, int* errors) {
    const process::OperationKey key{source, target, WithZ};
    const bool noop =
        angles == Angles::degrees && !isDatabaseHandle(source) &&
        definitionAt(source).noopTarget[WithZ].load(std::memory_order_relaxed) == target;
    const process::PreparedOperation* prepared = nullptr;
    PJ_CONTEXT* context = nullptr;
    int error = 0;
    // In parallel mode the thread's own operation, found once; none (and
    // error 0) sends the pair to the shared one.
    const bool own =
        !noop && process::parallelTransformation.load(std::memory_order_relaxed) &&
        ((prepared = ownOperation(ownOperations(), key, error, context)) != nullptr || error != 0);
    if (own && prepared != nullptr) {
        noteNoop(key, *prepared);
    }
    process::ProjLock& lock = process::projLock;
    std::optional<process::ProjLock::BatchRun> running;
    if (!own && !noop) {
        running.emplace(lock);
    }
    std::size_t failed = 0;
    double points[maxArrayCount][3];
    for (std::size_t begin = 0; begin < count; begin += maxArrayCount) {
        const std::size_t end = std::min(count, begin + maxArrayCount);
        for (std::size_t i = begin, at = begin * stride; i < end; ++i, at += stride) {
            errors[i] = frame::beforeStep<WithZ>(frame, x[at], y[at], WithZ ? &z[at] : nullptr,
                                                 points[i - begin]);
        }
        if (own) {
            stepPoints(prepared, context, error, angles, WithZ, begin, end, points, errors);
        } else if (!noop) {
            // Between two points of the chunk the lock goes to a waiting
            // single point; without it for a moment, the operation may have
            // been dropped and is looked up again.
            lock.lockForBatch();
            std::unique_lock<process::ProjLock> held(lock, std::adopt_lock);
            prepared = sharedOperation(key, held, error, context);
            if (prepared != nullptr) {
                noteNoop(key, *prepared);
            }
            for (std::size_t i = begin; i < end; ++i) {
                stepPoints(prepared, context, error, angles, WithZ, i, i + 1, points + (i - begin),
                           errors);
                if (i + 1 < end && lock.letWaitingPointIn()) {
                    prepared = sharedOperation(key, held, error, context);
                }
            }
        }
        for (std::size_t i = begin, at = begin * stride; i < end; ++i, at += stride) {
            if (errors[i] == 0) {
                errors[i] = frame::afterStep<WithZ>(frame, points[i - begin], x[at], y[at],
                                                    WithZ ? &z[at] : nullptr);
            }
            failed += errors[i] != 0;
        }
    }
    return failed;
}

} // namespace

std::size_t transformPoints(const frame::PointFrame& frame, const DefinitionFacts* source,
                            const DefinitionFacts* target, Angles angles, std::size_t count,
                            double* x, double* y, double* z, std::size_t stride, int* errors) {
    // A single point needs none of a chunk's arrays (6 KiB of stack set up
    // on every call cost it some 8 ns).
    if (count == 1) {
        *errors = z != nullptr ? runOne<true>(frame, source, target, angles, *x, *y, z)
                               : runOne<false>(frame, source, target, angles, *x, *y, nullptr);
        return *errors != 0;
    }
    return z != nullptr
               ? runPoints<true>(frame, source, target, angles, count, x, y, z, stride, errors)
               : runPoints<false>(frame, source, target, angles, count, x, y, z, stride, errors);
}

const DefinitionFacts* databaseCrs(unsigned int code, unsigned int vertical) {
    process::ProjAdapterState& adapter = state();
    std::string text = "EPSG:" + std::to_string(code);
    if (vertical != 0) {
        text += "+" + std::to_string(vertical);
    }
    // Made one at a time; a code is looked up in PROJ's database once.
    std::lock_guard<std::mutex> guard(adapter.databaseCrsMutex);
    const auto found = adapter.databaseCrss.find(text);
    if (found != adapter.databaseCrss.end()) {
        return found->second;
    }
    if (adapter.databaseCrsContext == nullptr) {
        adapter.databaseCrsContext = createContext(nullptr, true);
        if (adapter.databaseCrsContext == nullptr) {
            return nullptr;
        }
    }
    PJ_CONTEXT* context = adapter.databaseCrsContext;
    OwnedObject crs =
        owned(placesOfProj().database.empty() ? nullptr : proj_create(context, text.c_str()));
    std::unique_ptr<DatabaseCrs> made;
    if (crs && proj_is_crs(crs.get())) {
        OwnedObject part = owned(nullptr);
        const PJ* const horizontal = horizontalCrs(context, crs.get(), part);
        made = std::make_unique<DatabaseCrs>();
        made->latLong = horizontal != nullptr && isGeographicType(proj_get_type(horizontal));
        made->geocentric =
            horizontal != nullptr && proj_get_type(horizontal) == PJ_TYPE_GEOCENTRIC_CRS;
        made->horizontal = horizontal != nullptr;
        made->eastFirst = !runsNorthFirst(context, horizontal);
        made->database = true;
        made->code = code;
        made->vertical = vertical;
        made->text = text;
        made->unitToRadians = radiansPerDegree;
        const OwnedObject cs =
            owned(horizontal ? proj_crs_get_coordinate_system(context, horizontal) : nullptr);
        double factor = 0.0;
        if (made->latLong && cs &&
            proj_cs_get_axis_info(context, cs.get(), 0, nullptr, nullptr, nullptr, &factor, nullptr,
                                  nullptr, nullptr) &&
            factor > 0.0) {
            made->unitToRadians = factor;
        }
    }
    if (crs) {
        proj_errno_reset(crs.get());
    }
    DefinitionFacts* const handle = made.get();
    adapter.databaseCrss.emplace(text, handle);
    made.release();
    return handle;
}

int describeOperation(const DefinitionFacts* source, const DefinitionFacts* target, Angles angles,
                      double x, double y, const double* z, std::string& name, double& accuracy) {
    std::unique_lock<process::ProjLock> held(process::projLock);
    int error = 0;
    PJ_CONTEXT* context = nullptr;
    const process::PreparedOperation* prepared =
        sharedOperation({source, target, z != nullptr}, held, error, context);
    if (prepared == nullptr) {
        return error;
    }
    double height = z != nullptr ? *z : 0.0;
    error = transformPoint(*prepared, context, angles, x, y, z != nullptr ? &height : nullptr);
    if (error != 0) {
        return error;
    }
    const OwnedObject used = owned(proj_trans_get_last_used_operation(prepared->operation));
    const char* text = used ? proj_get_name(used.get()) : nullptr;
    name = text != nullptr ? text : std::string();
    accuracy = used ? proj_coordoperation_get_accuracy(context, used.get()) : -1.0;
    resetOperationErrors(prepared->operation);
    return 0;
}

std::size_t operationCreations() {
    return state().operationCreations.load();
}

PJconsts* createUnpreparedOperation(const DefinitionFacts* source, const DefinitionFacts* target) {
    PJ_CONTEXT* own = threadContext();
    return own != nullptr ? combinedOperation(own, definitionAt(source), definitionAt(target))
                          : nullptr;
}

} // namespace projadapter

namespace process {

ThreadOperations::~ThreadOperations() {
    for (const auto& entry : operations) {
        proj_destroy(entry.second.prepared.operation);
    }
    if (context != nullptr) {
        proj_context_destroy(context);
    }
    if (databaseContext != nullptr) {
        proj_context_destroy(databaseContext);
    }
}

} // namespace process
} // namespace Terravex
