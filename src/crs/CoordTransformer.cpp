#include <terravex/crs/CoordTransformer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include <terravex/crs/Proj4Crs.h>
#include <terravex/errors/TransformationException.h>
#include <terravex/obhelpers/Exception.h>

#include "crs/CodeCompatibility.h"
#include "crs/ProjAdapter.h"
#include "process/ProcessState.h"

namespace Terravex {

namespace {

using projadapter::degreesPerRadian;
using projadapter::radiansPerDegree;

[[noreturn]] void throwNoDefinition(const AbstractCrs* crs) {
    throw Misconfigured("No PROJ4 definition for CRS " +
                        (crs != nullptr ? crs->getAliasOrIdentifier(false) : std::string()) +
                        " found");
}

// True when the dynamic type of object is T, told by the identity of the
// type_info object alone (no name comparison). A type whose type_info exists
// twice in the process could be missed, which costs only the direct path.
template <class T, class U> inline bool isExactly(const U& object) {
    return &typeid(object) == &typeid(T);
}

// The PROJ definition of crs; null for an absent CRS, a CRS without
// definition or one that is not PROJ-backed.
inline const void* definitionOf(const AbstractCrs* crs) {
    if (crs == nullptr) {
        return nullptr;
    }
    const Proj4Crs* proj4Crs = dynamic_cast<const Proj4Crs*>(crs);
    return proj4Crs != nullptr ? proj4Crs->getProjDef() : nullptr;
}

// The PROJ definition of crs; throws Misconfigured where it has none.
inline const void* requireDefinition(const AbstractCrs* crs) {
    const void* definition = definitionOf(crs);
    if (definition == nullptr) {
        throwNoDefinition(crs);
    }
    return definition;
}

// Whether the point is one the transformation takes: finite coordinates
// (z too when given) and, for a geographic CRS, a latitude within 90 degrees
// once the CRS's axis order and scale factor are applied. PROJ lets some
// others through (a null datum shift carries latitude 95 on), so the frame
// refuses them, on every path alike.
inline bool isInDomain(bool geographic, bool eastFirst, double factor, double x, double y,
                       const double* z) {
    if (!std::isfinite(x) || !std::isfinite(y) || (z != nullptr && !std::isfinite(*z))) {
        return false;
    }
    return !geographic || std::fabs((eastFirst ? y : x) / factor) <= 90.0;
}

// Whether transformations between EPSG CRSs use PROJ's operations from its
// database (Proj4Transformer::setDatabaseTransformation).
inline bool databaseMode() {
    return process::databaseTransformation.load(std::memory_order_relaxed);
}

// Whether a point goes between two CRSs without PROJ (axis order and scale
// only): code-compatible primary codes and, for a point with a height in
// database mode, the same vertical part (the secondary codes): between two
// vertical parts a geoid model may apply.
inline bool takesShortcut(unsigned int sourcePrimary, unsigned int targetPrimary,
                          unsigned int sourceSecondary, unsigned int targetSecondary, bool withZ) {
    return codesCompatible(sourcePrimary, targetPrimary) &&
           (!withZ || sourceSecondary == targetSecondary || !databaseMode());
}

inline bool takesShortcut(const AbstractCrs& source, const AbstractCrs& target, bool withZ) {
    return takesShortcut(source.getPrimaryCode(), target.getPrimaryCode(),
                         source.getSecCompoundCode(), target.getSecCompoundCode(), withZ);
}

// The two ends of PROJ's operation for a pair: in database mode PROJ's
// database CRSs of both, where its database holds both, else the two
// definitions (either may be null).
struct ProjEnds {
    const void* source;
    const void* target;
};

inline ProjEnds projEnds(const Proj4Crs& source, const Proj4Crs& target, bool withZ) {
    if (databaseMode()) {
        const void* from = source.getDatabaseDef(withZ);
        const void* to = from != nullptr ? target.getDatabaseDef(withZ) : nullptr;
        if (to != nullptr) {
            return {from, to};
        }
    }
    return {source.getProjDef(), target.getProjDef()};
}

// The same for any CRSs; throws Misconfigured where a CRS has no definition.
ProjEnds requireEnds(const AbstractCrs* source, const AbstractCrs* target, bool withZ) {
    if (databaseMode()) {
        const Proj4Crs* from = dynamic_cast<const Proj4Crs*>(source);
        const Proj4Crs* to = dynamic_cast<const Proj4Crs*>(target);
        if (from != nullptr && to != nullptr) {
            const ProjEnds ends = projEnds(*from, *to, withZ);
            if (ends.source != nullptr && ends.target != nullptr) {
                return ends;
            }
        }
    }
    return {requireDefinition(source), requireDefinition(target)};
}

// Whether a point of a CRS whose coordinates the caller gives easting first
// (eastFirst) goes to PROJ's end (a definition or database CRS) as it is:
// else its two coordinates are exchanged on the way.
inline bool inProjOrder(bool eastFirst, const void* end) {
    return eastFirst == projadapter::takesEastFirst(end);
}

[[noreturn]] void throwOutOfDomain() {
    throw TransExecException(projadapter::errorText(projadapter::invalidCoordinate));
}

// Whether a result is a point: finite coordinates (z too when given). A
// scale factor can carry a finite point beyond the range of doubles (or a
// custom transformer give none); such a result fails as a point outside the
// domain does, on every path alike.
inline bool isFinitePoint(double x, double y, const double* z) {
    return std::isfinite(x) && std::isfinite(y) && (z == nullptr || std::isfinite(*z));
}

// The same for a point of crs.
inline bool isInDomain(const AbstractCrs& crs, double x, double y, const double* z) {
    return isInDomain(crs.isGeographic(), crs.isAxisOrderEastNorthOrLonLat(),
                      crs.getPrimaryScaleFactor(), x, y, z);
}

// The conversions of the frame, shared by the single-point and the batch
// transformation so that both compute exactly the same.

// Code-compatible CRSs: axis exchange and the ratio of the scale factors.
struct Shortcut {
    bool exchange;
    double factor;
    double heightFactor;
};

Shortcut shortcutFor(const AbstractCrs* source, const AbstractCrs* target, bool withZ) {
    return {source->isAxisOrderEastNorthOrLonLat() != target->isAxisOrderEastNorthOrLonLat(),
            target->getPrimaryScaleFactor() / source->getPrimaryScaleFactor(),
            withZ ? target->getCompoundScaleFactor() / source->getCompoundScaleFactor() : 1.0};
}

inline void applyShortcut(const Shortcut& shortcut, double& x, double& y, double* z) {
    if (shortcut.exchange) {
        std::swap(x, y);
    }
    x = shortcut.factor * x;
    y = shortcut.factor * y;
    if (z != nullptr) {
        *z = shortcut.heightFactor * *z;
    }
}

// Between a CRS's form and PROJ's: its scale factors and, when radians is
// set, degrees for a geographic CRS (the radians of the frame's PROJ form).
// Without radians the PROJ step is given degrees: the transformer's own
// paths, whose PROJ step then converts (or not) as PROJ would, so that
// their results are PROJ's bits on the caller's degrees.
struct Form {
    double factor;
    double heightFactor;
    bool radians;
};

// The frame's form of crs, radians for a geographic CRS. The height factor
// is asked for only when there is a height.
Form formOf(const AbstractCrs* crs, bool withZ) {
    return {crs->getPrimaryScaleFactor(), withZ ? crs->getCompoundScaleFactor() : 1.0,
            crs->isGeographic()};
}

// The form of crs for the transformer's own paths: its scale factors only.
Form scalingOf(const AbstractCrs& crs, bool withZ) {
    return {crs.getPrimaryScaleFactor(), withZ ? crs.getCompoundScaleFactor() : 1.0, false};
}

// Dividing or multiplying by a factor of 1 gives the value itself (only a
// signalling NaN would come out quiet), so the operations are left out then.
inline void toProjForm(const Form& source, double& x, double& y, double* z) {
    if (source.factor != 1.0) {
        x = x / source.factor;
        y = y / source.factor;
    }
    if (z != nullptr && source.heightFactor != 1.0) {
        *z = *z / source.heightFactor;
    }
    if (source.radians) {
        x *= radiansPerDegree;
        y *= radiansPerDegree;
    }
}

inline void fromProjForm(const Form& target, double& x, double& y, double* z) {
    if (target.factor != 1.0) {
        x = x * target.factor;
        y = y * target.factor;
    }
    if (z != nullptr && target.heightFactor != 1.0) {
        *z = target.heightFactor * *z;
    }
    if (target.radians) {
        x *= degreesPerRadian;
        y *= degreesPerRadian;
    }
}

// A geocentric CRS has three coordinates, X, Y and Z from the earth's
// centre: a point without z would lose its height going in and its Z
// coming out, so the PROJ step refuses 2D points to or from one.
inline bool needsHeight(const void* sourceDefinition, const void* targetDefinition) {
    return projadapter::isGeocentric(sourceDefinition) ||
           projadapter::isGeocentric(targetDefinition);
}

[[noreturn]] void throwNeedsHeight() {
    throw TransExecException("A transformation to or from a geocentric CRS needs the third "
                             "coordinate: pass z");
}

// The PROJ step for one point in PROJ's form (geographic coordinates in the
// unit angles names), x and y in the source's axis order, the result in the
// target's; in parallel mode on the thread's own operation, else on the
// shared one under projLock. Throws TransExecException with the point left
// as it was.
[[gnu::always_inline]] inline void projStep(const void* sourceDefinition,
                                            const void* targetDefinition, bool sourceEastFirst,
                                            bool targetEastFirst, projadapter::Angles angles,
                                            double& x, double& y, double* z) {
    if (z == nullptr && needsHeight(sourceDefinition, targetDefinition)) {
        throwNeedsHeight();
    }
    // PROJ takes easting or longitude first; the result comes back in that
    // order and is then put into the target's.
    double first = sourceEastFirst ? x : y;
    double second = sourceEastFirst ? y : x;
    double height = z != nullptr ? *z : 0.0;
    double* const withZ = z != nullptr ? &height : nullptr;
    const int error = process::parallelTransformation.load(std::memory_order_relaxed)
                          ? projadapter::transformOwn(sourceDefinition, targetDefinition, angles,
                                                      first, second, withZ)
                          : projadapter::transform(sourceDefinition, targetDefinition, angles,
                                                   first, second, withZ);
    if (error != 0) {
        throw TransExecException(projadapter::errorText(error));
    }
    x = targetEastFirst ? first : second;
    y = targetEastFirst ? second : first;
    if (z != nullptr) {
        *z = height;
    }
}

// The whole transformation of one point between two PROJ-backed CRSs by the
// PROJ transformer, the usual case: the steps of the frame and of
// Proj4Transformer::transform in one function, with the CRSs' facts read
// directly instead of through virtual calls, and degrees given to the PROJ
// step. The caller's point is written only once the transformation has
// succeeded. WithZ is whether z is given (not null), known at compile time
// so that a 2D point runs without the height's branches.
template <bool WithZ>
inline void transformProj4(const Proj4Crs& source, const Proj4Crs& target, double& x, double& y,
                           double* z) {
    const void* sourceDefinition = source.getProjDef();
    if (!isInDomain(projadapter::isLatLong(sourceDefinition), source.isAxisOrderEastNorthOrLonLat(),
                    source.getPrimaryScaleFactor(), x, y, WithZ ? z : nullptr)) {
        throwOutOfDomain();
    }
    if (takesShortcut(source.getPrimaryCode(), target.getPrimaryCode(), source.getSecCompoundCode(),
                      target.getSecCompoundCode(), WithZ)) {
        double sx = x;
        double sy = y;
        double sz = WithZ ? *z : 0.0;
        applyShortcut(shortcutFor(&source, &target, WithZ), sx, sy, WithZ ? &sz : nullptr);
        if (!isFinitePoint(sx, sy, WithZ ? &sz : nullptr)) {
            throwOutOfDomain();
        }
        x = sx;
        y = sy;
        if (WithZ) {
            *z = sz;
        }
        return;
    }
    const ProjEnds ends = projEnds(source, target, WithZ);
    if (ends.source == nullptr) {
        throwNoDefinition(&source);
    }
    if (ends.target == nullptr) {
        throwNoDefinition(&target);
    }
    double px = x;
    double py = y;
    double pz = WithZ ? *z : 0.0;
    double* const height = WithZ ? &pz : nullptr;
    toProjForm(scalingOf(source, WithZ), px, py, height);
    projStep(ends.source, ends.target,
             inProjOrder(source.isAxisOrderEastNorthOrLonLat(), ends.source),
             inProjOrder(target.isAxisOrderEastNorthOrLonLat(), ends.target),
             projadapter::Angles::degrees, px, py, height);
    fromProjForm(scalingOf(target, WithZ), px, py, height);
    if (!isFinitePoint(px, py, height)) {
        throwOutOfDomain();
    }
    x = px;
    y = py;
    if (WithZ) {
        *z = pz;
    }
}

// The points' values before a batch, for putting them back.
class SavedPoints {
public:
    SavedPoints(std::size_t count, bool withZ)
        : dims(withZ ? 3 : 2), values(new double[count * dims]) {}

    // z is kept only when the points have a height.
    void save(std::size_t slot, double x, double y, double z) {
        double* value = &values[slot * dims];
        value[0] = x;
        value[1] = y;
        if (dims == 3) {
            value[2] = z;
        }
    }
    void restore(std::size_t slot, double* x, double* y, double* z) const {
        const double* value = &values[slot * dims];
        *x = value[0];
        *y = value[1];
        if (z != nullptr) {
            *z = value[2];
        }
    }

private:
    std::size_t dims;
    std::unique_ptr<double[]> values;
};

double* pointAt(double* values, std::size_t index, std::size_t stride) {
    return values != nullptr ? values + index * stride : nullptr;
}

} // namespace

CoordTransformer::~CoordTransformer() = default;

void CoordTransformer::transformTo(const AbstractCrs* const source, const AbstractCrs* const target,
                                   double& x, double& y, double* z) const {
    if (source == nullptr) {
        throwNoDefinition(source);
    }
    if (target == nullptr) {
        throwNoDefinition(target);
    }
    if (isExactly<Proj4Transformer>(*this) && isExactly<Proj4Crs>(*source) &&
        isExactly<Proj4Crs>(*target)) {
        const Proj4Crs& from = static_cast<const Proj4Crs&>(*source);
        const Proj4Crs& to = static_cast<const Proj4Crs&>(*target);
        if (z != nullptr) {
            transformProj4<true>(from, to, x, y, z);
        } else {
            transformProj4<false>(from, to, x, y, nullptr);
        }
        return;
    }
    if (!isInDomain(*source, x, y, z)) {
        throwOutOfDomain();
    }
    // The work is done on a copy, so a failed transformation leaves the
    // caller's point as it was.
    double px = x;
    double py = y;
    double pz = z != nullptr ? *z : 0.0;
    double* const height = z != nullptr ? &pz : nullptr;
    if (prepare(source, target, px, py, height)) {
        transform(source, target, px, py, height);
        followUp(source, target, px, py, height);
    }
    if (!isFinitePoint(px, py, height)) {
        throwOutOfDomain();
    }
    x = px;
    y = py;
    if (z != nullptr) {
        *z = pz;
    }
}

inline bool CoordTransformer::prepare(const AbstractCrs* const source,
                                      const AbstractCrs* const target, double& x, double& y,
                                      double* z) const {
    if (takesShortcut(*source, *target, z != nullptr)) {
        applyShortcut(shortcutFor(source, target, z != nullptr), x, y, z);
        return false;
    }
    toProjForm(formOf(source, z != nullptr), x, y, z);
    return true;
}

inline void CoordTransformer::followUp(const AbstractCrs* const, const AbstractCrs* const target,
                                       double& x, double& y, double* z) const {
    fromProjForm(formOf(target, z != nullptr), x, y, z);
}

void CoordTransformer::transformTo(const AbstractCrs* const source, const AbstractCrs* const target,
                                   std::size_t count, double* x, double* y, double* z,
                                   std::size_t stride, int* results) const {
    if (source == nullptr) {
        throwNoDefinition(source);
    }
    if (target == nullptr) {
        throwNoDefinition(target);
    }
    if (count == 0) {
        return;
    }
    if (stride == 0) {
        throw ObHelpers::UnexpectedException("Batch transformation with stride 0");
    }

    // Points outside the domain fail before any point is transformed:
    // without results the call throws at once, every point as it was; with
    // them such a point gets PROJ's number for it and is left alone.
    // Between code-compatible CRSs, a point whose result would not be finite
    // is such a point too.
    const bool compatible = takesShortcut(*source, *target, z != nullptr);
    const Shortcut shortcut = shortcutFor(source, target, z != nullptr);
    std::vector<bool> outside;
    {
        const bool geographic = source->isGeographic();
        const bool eastFirst = source->isAxisOrderEastNorthOrLonLat();
        const double factor = source->getPrimaryScaleFactor();
        const auto shortcutFails = [&shortcut](double px, double py, const double* z) {
            double pz = z != nullptr ? *z : 0.0;
            applyShortcut(shortcut, px, py, z != nullptr ? &pz : nullptr);
            return !isFinitePoint(px, py, z != nullptr ? &pz : nullptr);
        };
        for (std::size_t i = 0, at = 0; i < count; ++i, at += stride) {
            const double* const pz = pointAt(z, i, stride);
            if (!isInDomain(geographic, eastFirst, factor, x[at], y[at], pz) ||
                (compatible && shortcutFails(x[at], y[at], pz))) {
                if (results == nullptr) {
                    throwOutOfDomain();
                }
                outside.resize(count);
                outside[i] = true;
            }
        }
    }
    const auto isOutside = [&outside](std::size_t i) { return !outside.empty() && outside[i]; };

    if (compatible) {
        for (std::size_t i = 0; i < count; ++i) {
            if (isOutside(i)) {
                results[i] = projadapter::invalidCoordinate;
                continue;
            }
            const std::size_t at = i * stride;
            applyShortcut(shortcut, x[at], y[at], pointAt(z, i, stride));
            if (results != nullptr) {
                results[i] = 0;
            }
        }
        return;
    }

    // A transformer of another kind gets the points one by one.
    if (!isExactly<Proj4Transformer>(*this)) {
        SavedPoints saved(results != nullptr ? 0 : count, z != nullptr);
        // Without results, the points before a failure go back as they were.
        auto restoreBefore = [&](std::size_t failed) {
            if (results == nullptr) {
                for (std::size_t k = 0; k < failed; ++k) {
                    saved.restore(k, x + k * stride, y + k * stride, pointAt(z, k, stride));
                }
            }
        };
        for (std::size_t i = 0; i < count; ++i) {
            if (isOutside(i)) {
                results[i] = projadapter::invalidCoordinate;
                continue;
            }
            double* const px = x + i * stride;
            double* const py = y + i * stride;
            double* const pz = pointAt(z, i, stride);
            try {
                if (results == nullptr) {
                    saved.save(i, *px, *py, pz != nullptr ? *pz : 0.0);
                }
                transformTo(source, target, *px, *py, pz);
                if (results != nullptr) {
                    results[i] = 0;
                }
            } catch (const TransExecException&) {
                if (results == nullptr) {
                    restoreBefore(i);
                    throw;
                }
                results[i] = -1;
            } catch (...) {
                restoreBefore(i);
                throw;
            }
        }
        return;
    }

    const ProjEnds ends = requireEnds(source, target, z != nullptr);
    const void* sourceDefinition = ends.source;
    const void* targetDefinition = ends.target;
    if (z == nullptr && needsHeight(sourceDefinition, targetDefinition)) {
        throwNeedsHeight();
    }
    const Form sourceForm = scalingOf(*source, z != nullptr);
    const Form targetForm = scalingOf(*target, z != nullptr);
    // Whether the points go to PROJ as they are, and come back from PROJ
    // exchanged into the target's order.
    const bool sourceEastFirst = inProjOrder(source->isAxisOrderEastNorthOrLonLat(), ends.source);
    const bool exchange =
        sourceEastFirst != inProjOrder(target->isAxisOrderEastNorthOrLonLat(), ends.target);
    const bool parallel = process::parallelTransformation.load(std::memory_order_relaxed);
    const std::size_t chunk = projadapter::maxArrayCount;

    // Without results every point may have to go back; with them only the
    // points of the chunk under way.
    const std::size_t slots = results != nullptr ? std::min(count, chunk) : count;
    SavedPoints saved(slots, z != nullptr);
    int errors[projadapter::maxArrayCount];
    std::size_t begin = 0;
    std::size_t end = 0;
    auto restoreFrom = [&](std::size_t first) {
        for (std::size_t i = first; i < end; ++i) {
            saved.restore(results != nullptr ? i - begin : i, x + i * stride, y + i * stride,
                          pointAt(z, i, stride));
        }
    };
    // The loops over a chunk, for 2D or 3D points (WithZ is std::true_type
    // or std::false_type), on local copies of each point so that its values
    // stay in registers.
    auto prepareChunk = [&](auto withZ) {
        constexpr bool WithZ = decltype(withZ)::value;
        const std::size_t offset = results != nullptr ? begin : 0;
        for (std::size_t i = begin, at = begin * stride; i < end; ++i, at += stride) {
            double px = x[at];
            double py = y[at];
            double pz = WithZ ? z[at] : 0.0;
            saved.save(i - offset, px, py, pz);
            toProjForm(sourceForm, px, py, WithZ ? &pz : nullptr);
            x[at] = px;
            y[at] = py;
            if (WithZ) {
                z[at] = pz;
            }
        }
    };
    // A point whose result is not finite fails as one outside the domain.
    bool notFinite = false;
    auto followUpChunk = [&](auto withZ) {
        constexpr bool WithZ = decltype(withZ)::value;
        for (std::size_t i = begin, at = begin * stride; i < end; ++i, at += stride) {
            if (errors[i - begin] != 0) {
                saved.restore(results != nullptr ? i - begin : i, &x[at], &y[at],
                              WithZ ? &z[at] : nullptr);
                continue;
            }
            double px = exchange ? y[at] : x[at];
            double py = exchange ? x[at] : y[at];
            double pz = WithZ ? z[at] : 0.0;
            fromProjForm(targetForm, px, py, WithZ ? &pz : nullptr);
            if (!isFinitePoint(px, py, WithZ ? &pz : nullptr)) {
                errors[i - begin] = projadapter::invalidCoordinate;
                notFinite = true;
                saved.restore(results != nullptr ? i - begin : i, &x[at], &y[at],
                              WithZ ? &z[at] : nullptr);
                continue;
            }
            x[at] = px;
            y[at] = py;
            if (WithZ) {
                z[at] = pz;
            }
        }
    };
    try {
        for (; begin < count; begin = end) {
            end = begin + std::min(chunk, count - begin);
            if (z != nullptr) {
                prepareChunk(std::true_type());
            } else {
                prepareChunk(std::false_type());
            }
            // PROJ takes easting or longitude first.
            double* const cx = x + begin * stride;
            double* const cy = y + begin * stride;
            double* const first = sourceEastFirst ? cx : cy;
            double* const second = sourceEastFirst ? cy : cx;
            double* const cz = pointAt(z, begin, stride);
            // The PROJ lock is taken for each chunk and let go between two
            // points when a single point is waiting for it.
            const std::size_t failed =
                parallel ? projadapter::transformArrayOwn(sourceDefinition, targetDefinition,
                                                          projadapter::Angles::degrees, end - begin,
                                                          first, second, cz, stride, errors)
                         : projadapter::transformArray(sourceDefinition, targetDefinition,
                                                       projadapter::Angles::degrees, end - begin,
                                                       first, second, cz, stride, errors);
            for (std::size_t i = begin; !outside.empty() && i < end; ++i) {
                if (outside[i]) {
                    errors[i - begin] = projadapter::invalidCoordinate;
                }
            }
            if (z != nullptr) {
                followUpChunk(std::true_type());
            } else {
                followUpChunk(std::false_type());
            }
            if ((failed != 0 || notFinite) && results == nullptr) {
                const int* error =
                    std::find_if(errors, errors + (end - begin), [](int e) { return e != 0; });
                restoreFrom(0);
                throw TransExecException(projadapter::errorText(*error));
            }
            if (results != nullptr) {
                std::copy(errors, errors + (end - begin), results + begin);
            }
        }
    } catch (const TransExecException&) {
        throw;
    } catch (...) {
        restoreFrom(results != nullptr ? begin : 0);
        throw;
    }
}

Proj4Transformer::~Proj4Transformer() = default;

const Proj4Transformer& Proj4Transformer::instance() {
    return *process::proj4TransformerInstance;
}

void Proj4Transformer::setParallelTransformation(bool on) {
    process::parallelTransformation.store(on, std::memory_order_relaxed);
}

bool Proj4Transformer::isParallelTransformation() {
    return process::parallelTransformation.load(std::memory_order_relaxed);
}

void Proj4Transformer::setDatabaseTransformation(bool on) {
    process::databaseTransformation.store(on, std::memory_order_relaxed);
}

bool Proj4Transformer::isDatabaseTransformation() {
    return databaseMode();
}

Proj4Transformer::OperationUsed Proj4Transformer::describeOperation(const AbstractCrs* source,
                                                                    const AbstractCrs* target,
                                                                    double x, double y,
                                                                    const double* z) {
    if (source == nullptr) {
        throwNoDefinition(source);
    }
    if (target == nullptr) {
        throwNoDefinition(target);
    }
    if (!isInDomain(*source, x, y, z)) {
        throwOutOfDomain();
    }
    const bool withZ = z != nullptr;
    OperationUsed used{false, std::string(), -1.0};
    if (takesShortcut(*source, *target, withZ)) {
        return used;
    }
    const ProjEnds ends = requireEnds(source, target, withZ);
    double height = withZ ? *z : 0.0;
    toProjForm(scalingOf(*source, withZ), x, y, withZ ? &height : nullptr);
    const bool asItIs = inProjOrder(source->isAxisOrderEastNorthOrLonLat(), ends.source);
    const int error = projadapter::describeOperation(
        ends.source, ends.target, projadapter::Angles::degrees, asItIs ? x : y, asItIs ? y : x,
        withZ ? &height : nullptr, used.name, used.accuracy);
    if (error != 0) {
        throw TransExecException(projadapter::errorText(error));
    }
    used.viaProj = true;
    return used;
}

void Proj4Transformer::transform(const AbstractCrs* const source, const AbstractCrs* const target,
                                 double& x, double& y, double* z) const {
    const ProjEnds ends = requireEnds(source, target, z != nullptr);
    projStep(ends.source, ends.target,
             inProjOrder(source->isAxisOrderEastNorthOrLonLat(), ends.source),
             inProjOrder(target->isAxisOrderEastNorthOrLonLat(), ends.target),
             projadapter::Angles::radians, x, y, z);
}

} // namespace Terravex
