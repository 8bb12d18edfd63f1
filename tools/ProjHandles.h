// Owning handles for PROJ contexts and objects, and the quiet context the
// tools ask PROJ's database in.
#pragma once

#include <memory>
#include <stdexcept>

#include <proj.h>

namespace tool {

struct ContextDeleter {
    void operator()(PJ_CONTEXT* context) const { proj_context_destroy(context); }
};
using Context = std::unique_ptr<PJ_CONTEXT, ContextDeleter>;

struct ObjectDeleter {
    void operator()(PJ* object) const { proj_destroy(object); }
};
using Object = std::unique_ptr<PJ, ObjectDeleter>;

// A context with PROJ's default search path and database, no network and no
// log output (PROJ's messages would mix with the tools' own). Throws
// std::runtime_error when PROJ cannot create one.
inline Context makeQuietContext() {
    Context context(proj_context_create());
    if (!context) {
        throw std::runtime_error("cannot create a PROJ context");
    }
    proj_log_func(context.get(), nullptr, [](void*, int, const char*) {});
    proj_log_level(context.get(), PJ_LOG_NONE);
    proj_context_set_enable_network(context.get(), 0);
    return context;
}

// The CRS whose coordinate system gives the horizontal axes: a new handle to
// the first component of a compound CRS, else a clone of crs. Null when PROJ
// gives none.
inline Object horizontalOf(PJ_CONTEXT* context, const PJ* crs) {
    if (proj_get_type(crs) == PJ_TYPE_COMPOUND_CRS) {
        return Object(proj_crs_get_sub_crs(context, crs, 0));
    }
    return Object(proj_clone(context, crs));
}

} // namespace tool
