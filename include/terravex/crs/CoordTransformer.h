// Point transformation between two CRSs: the code-compatible shortcut and
// the conversions between the caller's form (axis order, scale factors,
// degrees) and PROJ's, around the PROJ step of the concrete transformer.
#pragma once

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
    // and TransExecException when PROJ fails; on any exception the
    // coordinates are left as they were before the call.
    void transformTo(const AbstractCrs* const source, const AbstractCrs* const target, double& x,
                     double& y, double* z) const;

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

protected:
    void transform(const AbstractCrs* const source, const AbstractCrs* const target, double& x,
                   double& y, double* z) const override;
};

} // namespace Terravex
