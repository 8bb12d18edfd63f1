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

} // namespace tool
