// The library's only door to PROJ. It keeps the contracts of PROJ's classic
// interface on top of PROJ 9: definitions of EPSG codes as "+init=epsg:<code>"
// reads them, a last error number with its text, the lat/long query and a
// datum-aware transformation of points, geographic coordinates in degrees or
// radians. Nothing outside this adapter includes proj.h.
#pragma once

#include <cstddef>
#include <string>

#include "crs/PointFrame.h"

// PROJ's object type (PJ in proj.h).
struct PJconsts;

namespace Terravex {
namespace projadapter {

// The factors PROJ converts angles with and its number for a point outside
// the domain, shared with the frame.
using frame::degreesPerRadian;
using frame::invalidCoordinate;
using frame::radiansPerDegree;

// The unit of geographic coordinates given to a transformation (and given
// back): the caller's degrees, or the radians of the classic PROJ step.
// With degrees the result is the bits PROJ gives on the same degrees.
enum class Angles { degrees = 0, radians = 1 };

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
struct DefinitionFacts;
DefinitionFacts* createDefinition(unsigned int code);

// The definition of EPSG code as createDefinition makes it, made on the
// code's first use and kept in process::projDefCache; null for code 0, which
// has none. A code is made once even when several threads ask for it
// together (the others wait for that code alone, not for other codes), and
// PROJ reads it without the cache's lock held, so that a slow code (one
// missing from the "epsg" file) holds up no other. A code PROJ refused is
// not kept: the next request asks PROJ again. Returns null on failure and
// sets the last error number (never 0 then).
DefinitionFacts* definitionOf(unsigned int code);

// The part of a definition that is read without a call into the adapter:
// every definition createDefinition and every CRS databaseCrs hands out
// points to one of these (the adapter's own types derive from it). A CRS
// keeps its definition untyped (Proj4Crs::getProjDef); handleOf turns it
// back.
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

// The definition behind a CRS's untyped one (Proj4Crs::getProjDef).
inline const DefinitionFacts* handleOf(const void* projDef) {
    return static_cast<const DefinitionFacts*>(projDef);
}

// True when the definition is geographic (also when PROJ wraps it as a bound
// CRS because of "+towgs84"); false for null. Answered from what was found
// at creation, so it is cheap and safe on any thread.
inline bool isLatLong(const DefinitionFacts* definition) {
    return definition != nullptr && definition->latLong;
}

// True when the definition is a geocentric CRS (X, Y, Z from the earth's
// centre; also bound to WGS 84): its points have three coordinates. False
// for null. As cheap as isLatLong.
inline bool isGeocentric(const DefinitionFacts* definition) {
    return definition != nullptr && definition->geocentric;
}

// False when the definition has no horizontal part, as a vertical CRS (a
// height system: "+vunits=m") has none; such a definition cannot be the
// primary CRS of a point. False for null. As cheap as isLatLong.
inline bool hasHorizontalPart(const DefinitionFacts* definition) {
    return definition != nullptr && definition->horizontal;
}

// Whether transform takes and gives the coordinates of handle (a definition
// or a database CRS) easting or longitude first: always for a definition,
// whose axis order the adapter deals with; for a database CRS when EPSG's
// axis order is so (4326 is latitude first, 3857 easting first).
inline bool takesEastFirst(const DefinitionFacts* handle) {
    return handle == nullptr || handle->eastFirst;
}

// Whether handle is PROJ's database CRS for the codes (vertical 0: the
// horizontal or 3D CRS alone).
inline bool isDatabaseCrsOf(const DefinitionFacts* facts, unsigned int code,
                            unsigned int vertical) {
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
const DefinitionFacts* databaseCrs(unsigned int code, unsigned int vertical);

// Transforms count points in place from source to target (both definitions
// or both database CRSs) as frame says (frame::runPoint), with PROJ's
// operation for the pair as the step: it takes and gives easting or
// longitude first (a database CRS: in the order takesEastFirst gives) and
// geographic coordinates in the unit angles names. Point i is
// x[i * stride], y[i * stride] and, when z is not null, z[i * stride] (z
// null: 2D points). errors[i] becomes 0 or the point's error number (PROJ's,
// or the frame's invalidCoordinate), and a failed point is left as it was.
// Returns the number of failed points.
//
// Without parallel transformation the points run on the shared operation
// under the PROJ lock: a single point (count 1) takes it as a point, more
// take it as a batch, maxArrayCount points at a time, letting a waiting
// single point in between two of theirs. The operation for the pair is
// created on first use without the lock, once (a thread that needs it
// meanwhile waits for it), and kept (a bounded number of pairs, the least
// recently used dropped first), prepared: PROJ's own conversions between
// degrees and radians at the operation's ends are left to the adapter where
// that gives the same bits. A pair PROJ cannot join is remembered as such
// (not tried again while it is kept) and every point gets the error number
// of its creation, PROJ's "no operation" one where PROJ gave none. A pair
// whose operation leaves every point as it is (PROJ's no-op) runs, once
// found, without PROJ and without the lock.
//
// With parallel transformation each thread runs its own copy of the
// operation, without the PROJ lock: cloned from the shared one on the
// thread's first use of the pair (the shared one made first where there is
// none) and kept until the thread exits. A thread keeps at most 256 pairs;
// a pair it does not have then runs on the shared operation, and only every
// process::copyEveryNthMissWhenFull-th such point copies it in place of the
// least recently used. Results equal those of the shared operation.
// Throws std::bad_alloc only (a creation that cannot be remembered).
std::size_t transformPoints(const frame::PointFrame& frame, const DefinitionFacts* source,
                            const DefinitionFacts* target, Angles angles, std::size_t count,
                            double* x, double* y, double* z, std::size_t stride, int* errors);

// The points a batch runs under one taking of the PROJ lock.
constexpr std::size_t maxArrayCount = 256;

// The name and accuracy (metres; negative when PROJ knows none) of the
// operation PROJ uses for the point (easting or longitude first, in the unit
// angles names) on the shared operation for the pair: with candidates, the
// one chosen for the point. Returns 0 or the error number transformPoints
// gives it. Takes the PROJ lock.
int describeOperation(const DefinitionFacts* source, const DefinitionFacts* target, Angles angles,
                      double x, double y, const double* z, std::string& name, double& accuracy);

// How many operations the adapter has created or tried to create so far
// (shared and per thread, failures included), for tests that a pair is
// created only once.
std::size_t operationCreations();

// A new PROJ operation (a PJ*) for the pair as PROJ makes it, before the
// adapter prepares it: easting or longitude first, degrees for geographic
// CRSs; null when PROJ cannot make it. For tests and benchmarks that compare
// with PROJ itself. Made in the calling thread's context: the caller
// destroys it (proj_destroy) on that thread, before the thread exits.
PJconsts* createUnpreparedOperation(const DefinitionFacts* source, const DefinitionFacts* target);

} // namespace projadapter
} // namespace Terravex
