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

using frame::PointFrame;
using projadapter::DefinitionFacts;

[[noreturn]] void throwNoDefinition(const AbstractCrs* crs) {
    throw Misconfigured("No PROJ4 definition for CRS " +
                        (crs != nullptr ? crs->getAliasOrIdentifier(false) : std::string()) +
                        " found");
}

[[noreturn]] void throwFailure(int error) {
    throw TransExecException(projadapter::errorText(error));
}

// True when the dynamic type of object is T, told by the identity of the
// type_info object alone (no name comparison). A type whose type_info exists
// twice in the process could be missed, which costs only the direct path.
template <class T, class U> inline bool isExactly(const U& object) {
    return &typeid(object) == &typeid(T);
}

// crs as a PROJ-backed CRS, or null; the usual class without a cast's cost.
inline const Proj4Crs* asProj4Crs(const AbstractCrs& crs) {
    return isExactly<Proj4Crs>(crs) ? static_cast<const Proj4Crs*>(&crs)
                                    : dynamic_cast<const Proj4Crs*>(&crs);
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
inline bool takesShortcut(const AbstractCrs& source, const AbstractCrs& target, bool withZ) {
    return codesCompatible(source.getPrimaryCode(), target.getPrimaryCode()) &&
           (!withZ || source.getSecCompoundCode() == target.getSecCompoundCode() ||
            !databaseMode());
}

// The two ends of PROJ's operation for a pair: in database mode PROJ's
// database CRSs of both, where its database holds both, else the two
// definitions. Throws Misconfigured where a CRS has no definition.
struct ProjEnds {
    const DefinitionFacts* source;
    const DefinitionFacts* target;
};

[[gnu::always_inline]] inline ProjEnds requireEnds(const AbstractCrs& source,
                                                   const AbstractCrs& target, bool withZ) {
    const Proj4Crs* from = asProj4Crs(source);
    const Proj4Crs* to = asProj4Crs(target);
    if (databaseMode() && from != nullptr && to != nullptr) {
        const DefinitionFacts* fromDatabase = from->getDatabaseDef(withZ);
        const DefinitionFacts* toDatabase =
            fromDatabase != nullptr ? to->getDatabaseDef(withZ) : nullptr;
        if (toDatabase != nullptr) {
            return {fromDatabase, toDatabase};
        }
    }
    const DefinitionFacts* sourceDefinition =
        from != nullptr ? projadapter::handleOf(from->getProjDef()) : nullptr;
    if (sourceDefinition == nullptr) {
        throwNoDefinition(&source);
    }
    const DefinitionFacts* targetDefinition =
        to != nullptr ? projadapter::handleOf(to->getProjDef()) : nullptr;
    if (targetDefinition == nullptr) {
        throwNoDefinition(&target);
    }
    return {sourceDefinition, targetDefinition};
}

// A geocentric CRS has three coordinates, X, Y and Z from the earth's
// centre: a point without z would lose its height going in and its Z
// coming out, so PROJ is given no 2D points to or from one.
inline void requireHeightFor(const ProjEnds& ends, bool withZ) {
    if (!withZ &&
        (projadapter::isGeocentric(ends.source) || projadapter::isGeocentric(ends.target))) {
        throw TransExecException("A transformation to or from a geocentric CRS needs the third "
                                 "coordinate: pass z");
    }
}

// The frame of the pair for points with or without heights; radians: the
// step takes a geographic CRS's coordinates in radians (a transformer's own
// step) rather than degrees (PROJ's, through the adapter).
// Whether crs is geographic; the usual class answered without a call.
inline bool isGeographic(const AbstractCrs& crs) {
    return isExactly<Proj4Crs>(crs) ? projadapter::isLatLong(projadapter::handleOf(
                                          static_cast<const Proj4Crs&>(crs).getProjDef()))
                                    : crs.isGeographic();
}

[[gnu::always_inline]] inline PointFrame
frameFor(const AbstractCrs& source, const AbstractCrs& target, bool withZ, bool radians) {
    PointFrame frame;
    frame.geographic = isGeographic(source);
    frame.eastFirst = source.isAxisOrderEastNorthOrLonLat();
    frame.factor = source.getPrimaryScaleFactor();
    frame.shortcut = takesShortcut(source, target, withZ);
    if (frame.shortcut) {
        frame.exchange = frame.eastFirst != target.isAxisOrderEastNorthOrLonLat();
        frame.shortcutFactor = target.getPrimaryScaleFactor() / source.getPrimaryScaleFactor();
        frame.shortcutHeightFactor =
            withZ ? target.getCompoundScaleFactor() / source.getCompoundScaleFactor() : 1.0;
        return frame;
    }
    frame.source = {frame.factor, withZ ? source.getCompoundScaleFactor() : 1.0,
                    radians && frame.geographic};
    frame.target = {target.getPrimaryScaleFactor(), withZ ? target.getCompoundScaleFactor() : 1.0,
                    radians && isGeographic(target)};
    return frame;
}

// Sets the exchanges between the CRSs' axis orders and PROJ's at the ends.
inline void orderFor(PointFrame& frame, const AbstractCrs& source, const AbstractCrs& target,
                     const ProjEnds& ends) {
    frame.swapIn =
        source.isAxisOrderEastNorthOrLonLat() != projadapter::takesEastFirst(ends.source);
    frame.swapOut =
        target.isAxisOrderEastNorthOrLonLat() != projadapter::takesEastFirst(ends.target);
}

// Runs count points through frame with step as the adapter does (errors[i]
// 0 or the point's error number, a failed point left as it was); returns
// the number of failed points. With failuresThrown a TransExecException
// from step goes through; otherwise it makes the point fail with -1.
template <bool WithZ, class Step>
std::size_t runFrame(const PointFrame& frame, const Step& step, std::size_t count, double* x,
                     double* y, double* z, std::size_t stride, int* errors, bool failuresThrown) {
    std::size_t failed = 0;
    for (std::size_t i = 0, at = 0; i < count; ++i, at += stride) {
        double* const pz = WithZ ? &z[at] : nullptr;
        if (failuresThrown) {
            errors[i] = frame::runPoint<WithZ>(frame, step, x[at], y[at], pz);
        } else {
            try {
                errors[i] = frame::runPoint<WithZ>(frame, step, x[at], y[at], pz);
            } catch (const TransExecException&) {
                errors[i] = -1;
            }
        }
        failed += errors[i] != 0;
    }
    return failed;
}

// The points' values before a batch, for putting them back.
class SavedPoints {
public:
    SavedPoints(std::size_t count, double* x, double* y, double* z, std::size_t stride)
        : count(count), stride(stride), x(x), y(y), z(z),
          values(new double[count * (z != nullptr ? 3 : 2)]) {
        double* value = values.get();
        for (std::size_t i = 0, at = 0; i < count; ++i, at += stride) {
            *value++ = x[at];
            *value++ = y[at];
            if (z != nullptr) {
                *value++ = z[at];
            }
        }
    }
    void restore() const {
        const double* value = values.get();
        for (std::size_t i = 0, at = 0; i < count; ++i, at += stride) {
            x[at] = *value++;
            y[at] = *value++;
            if (z != nullptr) {
                z[at] = *value++;
            }
        }
    }

private:
    std::size_t count;
    std::size_t stride;
    double* x;
    double* y;
    double* z;
    std::unique_ptr<double[]> values;
};

} // namespace

CoordTransformer::~CoordTransformer() = default;

[[gnu::always_inline]] inline std::size_t
CoordTransformer::run(const AbstractCrs& source, const AbstractCrs& target, std::size_t count,
                      double* x, double* y, double* z, std::size_t stride, int* errors,
                      bool failuresThrown) const {
    const bool withZ = z != nullptr;
    const bool viaAdapter = isExactly<Proj4Transformer>(*this);
    PointFrame frame = frameFor(source, target, withZ, !viaAdapter);
    if (frame.shortcut || !viaAdapter) {
        // A transformer of another kind: its own step, in the classic form.
        const auto step = [&](double& px, double& py, double* pz) {
            transform(&source, &target, px, py, pz);
            return 0;
        };
        return withZ ? runFrame<true>(frame, step, count, x, y, z, stride, errors, failuresThrown)
                     : runFrame<false>(frame, step, count, x, y, z, stride, errors, failuresThrown);
    }
    const ProjEnds ends = requireEnds(source, target, withZ);
    requireHeightFor(ends, withZ);
    orderFor(frame, source, target, ends);
    return projadapter::transformPoints(frame, ends.source, ends.target,
                                        projadapter::Angles::degrees, count, x, y, z, stride,
                                        errors);
}

void CoordTransformer::transformTo(const AbstractCrs* const source, const AbstractCrs* const target,
                                   double& x, double& y, double* z) const {
    if (source == nullptr) {
        throwNoDefinition(source);
    }
    if (target == nullptr) {
        throwNoDefinition(target);
    }
    int error = 0;
    if (run(*source, *target, 1, &x, &y, z, 1, &error, true) != 0) {
        throwFailure(error);
    }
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
    if (results != nullptr) {
        // Each point is reported and, when it fails, left as it was.
        run(*source, *target, count, x, y, z, stride, results, false);
        return;
    }
    // All or nothing: at the first failure every point goes back.
    const SavedPoints saved(count, x, y, z, stride);
    const std::unique_ptr<int[]> errors(new int[count]);
    std::size_t failed = 0;
    try {
        failed = run(*source, *target, count, x, y, z, stride, errors.get(), true);
    } catch (...) {
        saved.restore();
        throw;
    }
    if (failed != 0) {
        saved.restore();
        throwFailure(
            *std::find_if(errors.get(), errors.get() + count, [](int e) { return e != 0; }));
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
    const bool withZ = z != nullptr;
    PointFrame frame = frameFor(*source, *target, withZ, false);
    if (!frame::isInDomain(frame, x, y, z)) {
        throwFailure(frame::invalidCoordinate);
    }
    OperationUsed used{false, std::string(), -1.0};
    if (frame.shortcut) {
        return used;
    }
    const ProjEnds ends = requireEnds(*source, *target, withZ);
    requireHeightFor(ends, withZ);
    orderFor(frame, *source, *target, ends);
    double point[3];
    int error = withZ ? frame::beforeStep<true>(frame, x, y, z, point)
                      : frame::beforeStep<false>(frame, x, y, nullptr, point);
    if (error == 0) {
        error = projadapter::describeOperation(
            ends.source, ends.target, projadapter::Angles::degrees, point[0], point[1],
            withZ ? &point[2] : nullptr, used.name, used.accuracy);
    }
    if (error != 0) {
        throwFailure(error);
    }
    used.viaProj = true;
    return used;
}

void Proj4Transformer::transform(const AbstractCrs* const source, const AbstractCrs* const target,
                                 double& x, double& y, double* z) const {
    if (source == nullptr) {
        throwNoDefinition(source);
    }
    if (target == nullptr) {
        throwNoDefinition(target);
    }
    const ProjEnds ends = requireEnds(*source, *target, z != nullptr);
    requireHeightFor(ends, z != nullptr);
    // PROJ's step alone: the coordinates are in its form already.
    PointFrame frame;
    orderFor(frame, *source, *target, ends);
    int error = 0;
    if (projadapter::transformPoints(frame, ends.source, ends.target, projadapter::Angles::radians,
                                     1, &x, &y, z, 1, &error) != 0) {
        throwFailure(error);
    }
}

} // namespace Terravex
