// The library's only door to PROJ. It keeps the contracts of PROJ's classic
// interface on top of PROJ 9: definitions of EPSG codes as "+init=epsg:<code>"
// reads them, a last error number with its text, the lat/long query and a
// datum-aware transformation of points, geographic coordinates in degrees or
// radians. Nothing outside this adapter includes proj.h.
#pragma once

#include <cstddef>
#include <string>

namespace Terravex {
namespace projadapter {

// Degrees to radians and back, the factors PROJ converts with (so a
// conversion here gives the bits PROJ's own conversion step gives).
constexpr double radiansPerDegree = 0.017453292519943295;
constexpr double degreesPerRadian = 57.29577951308232;

// The unit of geographic coordinates given to a transformation (and given
// back): the caller's degrees, or the radians of the frame's PROJ form.
// With degrees the result is the bits PROJ gives on the same degrees.
enum class Angles { degrees = 0, radians = 1 };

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

// Creates the definition of EPSG code as PROJ reads "+init=epsg:<code>",
// from the search path's "epsg" file as read once (read again, with the
// directory's axis-order file, only should a code be missing and either file
// have changed since; a new pair is taken only when both files are complete,
// else the last one stays); all definitions share one context. Returns null
// on failure and sets the last error number (never 0 then). Definitions are
// never released. Safe to call from several threads at once.
void* createDefinition(unsigned int code);

// The part of a definition that is read without a call into the adapter:
// every definition createDefinition and every CRS databaseCrs hands out
// points to one of these.
struct DefinitionFacts {
    bool latLong = false;    // what isLatLong answers
    bool geocentric = false; // what isGeocentric answers
    bool horizontal = false; // what hasHorizontalPart answers
    bool eastFirst = true;   // what takesEastFirst answers
    // A CRS of PROJ's database (databaseCrs) with its codes; false and 0 for
    // a definition.
    bool database = false;
    unsigned int code = 0;
    unsigned int vertical = 0;
};

// True when the definition is geographic (also when PROJ wraps it as a bound
// CRS because of "+towgs84"); false for null. Answered from what was found
// at creation, so it is cheap and safe on any thread.
inline bool isLatLong(const void* definition) {
    return definition != nullptr && static_cast<const DefinitionFacts*>(definition)->latLong;
}

// True when the definition is a geocentric CRS (X, Y, Z from the earth's
// centre; also bound to WGS 84): its points have three coordinates. False
// for null. As cheap as isLatLong.
inline bool isGeocentric(const void* definition) {
    return definition != nullptr && static_cast<const DefinitionFacts*>(definition)->geocentric;
}

// False when the definition has no horizontal part, as a vertical CRS (a
// height system: "+vunits=m") has none; such a definition cannot be the
// primary CRS of a point. False for null. As cheap as isLatLong.
inline bool hasHorizontalPart(const void* definition) {
    return definition != nullptr && static_cast<const DefinitionFacts*>(definition)->horizontal;
}

// Whether transform takes and gives the coordinates of handle (a definition
// or a database CRS) easting or longitude first: always for a definition,
// whose axis order the adapter deals with; for a database CRS when EPSG's
// axis order is so (4326 is latitude first, 3857 easting first).
inline bool takesEastFirst(const void* handle) {
    return handle == nullptr || static_cast<const DefinitionFacts*>(handle)->eastFirst;
}

// Whether handle is PROJ's database CRS for the codes (vertical 0: the
// horizontal or 3D CRS alone).
inline bool isDatabaseCrsOf(const void* handle, unsigned int code, unsigned int vertical) {
    const DefinitionFacts* facts = static_cast<const DefinitionFacts*>(handle);
    return facts != nullptr && facts->database && facts->code == code &&
           facts->vertical == vertical;
}

// PROJ's database CRS "EPSG:code", or the compound "EPSG:code+vertical" for a
// vertical code other than 0, as a handle transform takes in place of a
// definition: an operation between two of them is PROJ's own for the pair
// (proj_create_crs_to_crs on the two codes, with the candidate operations
// chosen per point, the grids found where PROJ finds them, no network),
// whose coordinates are in EPSG's axis order (takesEastFirst) and, for a
// geographic CRS, in the unit angles names (converted to and from the CRS's
// own angular unit). Null when PROJ's database has no such CRS (or is not
// installed). Made once per text and kept; safe from several threads.
const void* databaseCrs(unsigned int code, unsigned int vertical);

// Transforms one point from source to target, easting or longitude first
// (a database CRS: in the order takesEastFirst gives), geographic
// coordinates in the unit angles names on both sides; z may be
// null (a 2D point, left alone). Returns 0 or PROJ's error number; the coordinates are undefined
// after an error. Source and target are both definitions or both database
// CRSs. A pair PROJ cannot join is remembered as such in the cache (its
// creation is not tried again while it is kept) and gives the error number
// of its creation, PROJ's "no operation" one where PROJ gave none of its own. Runs under the PROJ
// lock, which it takes itself. The operation for the pair is created on first use without the lock,
// once (a thread that needs it meanwhile waits for it), and kept (a bounded number of pairs, the
// least recently used dropped first), prepared: PROJ's own conversions between degrees and radians
// at the operation's ends are left to the adapter where that gives the same bits, so that they cost
// nothing when the caller's unit is the one PROJ computes in.
int transform(const void* source, const void* target, Angles angles, double& x, double& y,
              double* z);

// The most points transformArray takes in one call.
constexpr std::size_t maxArrayCount = 256;

// Transforms count (at most maxArrayCount) points in place as transform does
// each of them, in one call of PROJ's array transformation: point i is
// x[i * stride], y[i * stride] and, when z is not null, z[i * stride].
// errors[i] becomes 0 or PROJ's error number for point i, whose coordinates
// are then undefined; the others are transformed. Returns the number of
// failed points. Takes the PROJ lock for the call.
std::size_t transformArray(const void* source, const void* target, Angles angles, std::size_t count,
                           double* x, double* y, double* z, std::size_t stride, int* errors);

// transform and transformArray with the calling thread's own operation for
// the pair, for parallel transformation, without the PROJ lock. The
// operation is made the way the shared one is, in the thread's context, on
// the thread's first use of the pair, and kept until the thread exits (at
// most 256 pairs per thread, the least recently used dropped first); results
// equal those of the shared operation.
int transformOwn(const void* source, const void* target, Angles angles, double& x, double& y,
                 double* z);
std::size_t transformArrayOwn(const void* source, const void* target, Angles angles,
                              std::size_t count, double* x, double* y, double* z,
                              std::size_t stride, int* errors);

// The name and accuracy (metres; negative when PROJ knows none) of the
// operation PROJ uses for the point (given as transform takes it) on the
// shared operation for the pair: with candidates, the one chosen for the
// point. Returns 0 or the error number transform gives. Takes the PROJ lock.
int describeOperation(const void* source, const void* target, Angles angles, double x, double y,
                      const double* z, std::string& name, double& accuracy);

// How many operations the adapter has created or tried to create so far
// (shared and per thread, failures included), for tests that a pair is
// created only once.
std::size_t operationCreations();

// A new PROJ operation (a PJ*) for the pair as PROJ makes it, before the
// adapter prepares it: easting or longitude first, degrees for geographic
// CRSs; null when PROJ cannot make it. For tests and benchmarks that compare
// with PROJ itself. Made in the calling thread's context: the caller
// destroys it (proj_destroy) on that thread, before the thread exits.
void* createUnpreparedOperation(const void* source, const void* target);

} // namespace projadapter
} // namespace Terravex
