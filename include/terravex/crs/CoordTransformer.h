// Point transformation between two CRSs: the code-compatible shortcut and
// the conversions between the caller's form (axis order, scale factors,
// degrees) and PROJ's, around the PROJ step of the concrete transformer.
#pragma once

#include <cstddef>

#include <terravex/export.h>

namespace Terravex {

class AbstractCrs;

class TERRAVEX_API CoordTransformer {
public:
    CoordTransformer() = default;
    CoordTransformer(const CoordTransformer&) = default;
    CoordTransformer& operator=(const CoordTransformer&) { return *this; }
    virtual ~CoordTransformer();

    // Transforms (x, y[, *z]) in place from source to target; z may be null
    // for a 2D point. Throws Misconfigured for a CRS without PROJ definition
    // and TransExecException when PROJ fails or the point lies outside the
    // domain ("Invalid coordinate": a coordinate that is not finite, or for a
    // geographic source a latitude beyond 90 degrees once the axis order and
    // scale factor are applied); on any exception the coordinates are left as
    // they were before the call.
    void transformTo(const AbstractCrs* const source, const AbstractCrs* const target, double& x,
                     double& y, double* z) const;
    // Transforms count points in place from source to target, each exactly as
    // the call above does one point: point i is x[i * stride], y[i * stride]
    // and, when z is not null, z[i * stride] (stride counts doubles, at least
    // 1). The PROJ transformer sends the points to PROJ in bounded chunks, one
    // PROJ lock acquisition each.
    // With results (count ints): results[i] becomes 0 for a transformed
    // point, else the number of its failure (PROJ's error number; -1 when a
    // transformer other than the PROJ one threw TransExecException), and a
    // failed point is left as it was. Without results the first failure
    // throws TransExecException with PROJ's text after every point has been
    // put back as it was: all or nothing.
    // Throws Misconfigured (before any point changes) for a CRS without PROJ
    // definition, ObHelpers::UnexpectedException for stride 0. On any other
    // exception (std::bad_alloc) the points are as they were, except with
    // results those already reported.
    void transformTo(const AbstractCrs* const source, const AbstractCrs* const target,
                     std::size_t count, double* x, double* y, double* z, std::size_t stride,
                     int* results) const;

protected:
    // The PROJ step: coordinates in PROJ's form (radians for geographic CRSs).
    virtual void transform(const AbstractCrs* const source, const AbstractCrs* const target,
                           double& x, double& y, double* z) const = 0;

private:
    bool prepare(const AbstractCrs* const source, const AbstractCrs* const target, double& x,
                 double& y, double* z) const;
    void followUp(const AbstractCrs* const source, const AbstractCrs* const target, double& x,
                  double& y, double* z) const;
};

// The PROJ-backed transformer; one process-wide instance serves every CRS.
class TERRAVEX_API Proj4Transformer : public CoordTransformer {
public:
    Proj4Transformer() = default;
    ~Proj4Transformer() override;

    // The process-wide instance.
    static const Proj4Transformer& instance();

    // Parallel transformation, for the whole process and off by default. When
    // on, every thread transforms with its own copy of each CRS pair's PROJ
    // operation, made on the thread's first use of the pair without the PROJ
    // lock, kept (at most 256 pairs per thread, the least recently used
    // dropped) and released when the thread exits; the PROJ lock is not
    // taken at all. Results are the same as with the lock. Each thread's
    // operations cost memory: about 11 KiB per pair. May be switched at any
    // time; a transformation running meanwhile finishes in either mode.
    static void setParallelTransformation(bool on);
    static bool isParallelTransformation();

protected:
    void transform(const AbstractCrs* const source, const AbstractCrs* const target, double& x,
                   double& y, double* z) const override;
};

} // namespace Terravex
