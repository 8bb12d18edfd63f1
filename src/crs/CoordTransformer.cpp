#include <terravex/crs/CoordTransformer.h>

#include <typeinfo>
#include <utility>

#include <terravex/crs/Proj4Crs.h>
#include <terravex/errors/TransformationException.h>

#include "crs/ProjAdapter.h"
#include "process/ProcessState.h"

namespace Terravex {

namespace {

constexpr double radiansPerDegree = 0.017453292519943295;
constexpr double degreesPerRadian = 57.29577951308232;

[[noreturn]] void throwNoDefinition(const AbstractCrs* crs) {
    throw Misconfigured("No PROJ4 definition for CRS " +
                        (crs != nullptr ? crs->getAliasOrIdentifier(false) : std::string()) +
                        " found");
}

// The PROJ definition of crs; null for an absent CRS, a CRS without
// definition or one that is not PROJ-backed.
const void* definitionOf(const AbstractCrs* crs) {
    if (crs == nullptr) {
        return nullptr;
    }
    // The exact type first: it is the usual case and cheaper than the cast.
    if (typeid(*crs) == typeid(Proj4Crs)) {
        return static_cast<const Proj4Crs*>(crs)->getProjDef();
    }
    const Proj4Crs* proj4Crs = dynamic_cast<const Proj4Crs*>(crs);
    return proj4Crs != nullptr ? proj4Crs->getProjDef() : nullptr;
}

// One point for the PROJ step, easting or longitude first, run by whichever
// thread holds projLock (on a copy when that is another thread).
struct ProjJob {
    const void* source;
    const void* target;
    double first;
    double second;
    double z;
    int error;
    bool withZ;
};
static_assert(sizeof(ProjJob) <= ProjLock::maxJobSize, "a point fits into a lock slot");

void runProjJob(void* argument) {
    ProjJob& job = *static_cast<ProjJob*>(argument);
    job.error = projadapter::transform(job.source, job.target, job.first, job.second,
                                       job.withZ ? &job.z : nullptr);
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
    // A failed transformation leaves the caller's point as it was.
    const double savedX = x;
    const double savedY = y;
    const double savedZ = z != nullptr ? *z : 0.0;
    try {
        if (prepare(source, target, x, y, z)) {
            transform(source, target, x, y, z);
            followUp(source, target, x, y, z);
        }
    } catch (...) {
        x = savedX;
        y = savedY;
        if (z != nullptr) {
            *z = savedZ;
        }
        throw;
    }
}

bool CoordTransformer::prepare(const AbstractCrs* const source, const AbstractCrs* const target,
                               double& x, double& y, double* z) const {
    if (source->isCodeCompatible(target)) {
        if (source->isAxisOrderEastNorthOrLonLat() != target->isAxisOrderEastNorthOrLonLat()) {
            std::swap(x, y);
        }
        const double factor = target->getPrimaryScaleFactor() / source->getPrimaryScaleFactor();
        x = factor * x;
        y = factor * y;
        if (z != nullptr) {
            *z = (target->getCompoundScaleFactor() / source->getCompoundScaleFactor()) * *z;
        }
        return false;
    }
    x = x / source->getPrimaryScaleFactor();
    y = y / source->getPrimaryScaleFactor();
    if (z != nullptr) {
        *z = *z / source->getCompoundScaleFactor();
    }
    if (source->isGeographic()) {
        x *= radiansPerDegree;
        y *= radiansPerDegree;
    }
    return true;
}

void CoordTransformer::followUp(const AbstractCrs* const, const AbstractCrs* const target,
                                double& x, double& y, double* z) const {
    x = x * target->getPrimaryScaleFactor();
    y = y * target->getPrimaryScaleFactor();
    if (z != nullptr) {
        *z = target->getCompoundScaleFactor() * *z;
    }
    if (target->isGeographic()) {
        x *= degreesPerRadian;
        y *= degreesPerRadian;
    }
}

Proj4Transformer::~Proj4Transformer() = default;

const Proj4Transformer& Proj4Transformer::instance() {
    return *process::proj4TransformerInstance;
}

void Proj4Transformer::transform(const AbstractCrs* const source, const AbstractCrs* const target,
                                 double& x, double& y, double* z) const {
    const void* sourceDefinition = definitionOf(source);
    if (sourceDefinition == nullptr) {
        throwNoDefinition(source);
    }
    const void* targetDefinition = definitionOf(target);
    if (targetDefinition == nullptr) {
        throwNoDefinition(target);
    }
    // PROJ takes easting or longitude first; the result comes back in the
    // source's axis order and is then put into the target's.
    const bool sourceEastFirst = source->isAxisOrderEastNorthOrLonLat();
    ProjJob job{sourceDefinition,
                targetDefinition,
                sourceEastFirst ? x : y,
                sourceEastFirst ? y : x,
                z != nullptr ? *z : 0.0,
                0,
                z != nullptr};
    process::projLock.run(runProjJob, &job, sizeof job);
    if (job.error != 0) {
        throw TransExecException(projadapter::errorText(job.error));
    }
    x = sourceEastFirst ? job.first : job.second;
    y = sourceEastFirst ? job.second : job.first;
    if (sourceEastFirst != target->isAxisOrderEastNorthOrLonLat()) {
        std::swap(x, y);
    }
    if (z != nullptr) {
        *z = job.z;
    }
}

} // namespace Terravex
