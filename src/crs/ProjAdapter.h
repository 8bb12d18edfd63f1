// The library's only door to PROJ. It keeps the contracts of PROJ's classic
// interface on top of PROJ 9: one context per definition, definitions from
// "+init=epsg:<code>", a last error number with its text, the lat/long query
// and a one-point datum-aware transformation taking radians for geographic
// CRSs. Nothing outside this adapter includes proj.h.
#pragma once

#include <cstddef>
#include <string>

namespace Terravex {
namespace projadapter {

// Degrees to radians and back: the factors between the library's geographic
// coordinates and the radians of the adapter's transformations.
constexpr double radiansPerDegree = 0.017453292519943295;
constexpr double degreesPerRadian = 57.29577951308232;

// PROJ's error number for a coordinate outside its domain ("Invalid
// coordinate"), also given to points the frame refuses before PROJ.
constexpr int invalidCoordinate = 2049;

// Makes directory the only place PROJ looks for its definition files, for
// every context created from now on (the classic pj_set_searchpath). Sets the
// last error number and returns it (0 when PROJ accepted the path).
int setSearchPath(const std::string& directory);

// The last error number of a definition or search-path call on this thread
// (0 = none), and resetting it to 0.
int lastErrorNumber();
void clearErrorNumber();

// The text for an error number, as pj_strerrno gave it: a system error number
// reads as the system's text, PROJ's own numbers as PROJ's text.
std::string errorText(int errorNumber);

// Creates the definition of EPSG code in a context of its own, from
// "+init=epsg:<code>". Returns null on failure and sets the last error number
// (never 0 then). Definitions are never released. Safe to call from several
// threads at once.
void* createDefinition(unsigned int code);

// The part of a definition that is read without a call into the adapter:
// every definition createDefinition hands out points to one of these.
struct DefinitionFacts {
    bool latLong; // what isLatLong answers
};

// True when the definition is geographic (also when PROJ wraps it as a bound
// CRS because of "+towgs84"); false for null. Answered from what was found
// at creation, so it is cheap and safe on any thread.
inline bool isLatLong(const void* definition) {
    return definition != nullptr && static_cast<const DefinitionFacts*>(definition)->latLong;
}

// Transforms one point from source to target, easting or longitude first,
// radians for geographic CRSs on both sides; z may be null (a 2D point, left
// alone). Returns 0 or PROJ's error number; the coordinates are undefined
// after an error. Runs under the PROJ lock, which it takes itself. The
// operation for the pair is created on first use without the lock, once
// (a thread that needs it meanwhile waits for it), and kept (a bounded
// number of pairs, the least recently used dropped first).
int transform(const void* source, const void* target, double& x, double& y, double* z);

// The most points transformArray takes in one call.
constexpr std::size_t maxArrayCount = 256;

// Transforms count (at most maxArrayCount) points in place as transform does
// each of them, in one call of PROJ's array transformation: point i is
// x[i * stride], y[i * stride] and, when z is not null, z[i * stride].
// errors[i] becomes 0 or PROJ's error number for point i, whose coordinates
// are then undefined; the others are transformed. Returns the number of
// failed points. Takes the PROJ lock for the call.
std::size_t transformArray(const void* source, const void* target, std::size_t count, double* x,
                           double* y, double* z, std::size_t stride, int* errors);

// transform and transformArray with the calling thread's own operation for
// the pair, for parallel transformation, without the PROJ lock. The
// operation is made the way the shared one is, in the thread's context, on
// the thread's first use of the pair, and kept until the thread exits (at
// most 256 pairs per thread, the least recently used dropped first); results
// equal those of the shared operation.
int transformOwn(const void* source, const void* target, double& x, double& y, double* z);
std::size_t transformArrayOwn(const void* source, const void* target, std::size_t count, double* x,
                              double* y, double* z, std::size_t stride, int* errors);

// The PROJ operation (a PJ*) that transform uses for the pair, created if
// need be; null when it cannot be created. Input and output are easting or
// longitude first, degrees for geographic CRSs. For benchmarks that compare
// with PROJ itself, on one thread: the operation stays valid until
// operationCapacity other pairs have been used since.
void* operationFor(const void* source, const void* target);

} // namespace projadapter
} // namespace Terravex
