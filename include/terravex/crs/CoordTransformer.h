/// @file
/// Point transformation between two CRSs: the code-compatible shortcut and
/// the conversions between the caller's form (axis order, scale factors,
/// degrees) and PROJ's, around the PROJ step of the concrete transformer.
#pragma once

#include <cstddef>
#include <string>

#include <terravex/export.h>

namespace Terravex {

class AbstractCrs;

/// The transformation frame. Coordinates are in each CRS's form: its axis
/// order, its scale factors (which multiply the CRS's own units, see
/// AbstractCrs) and degrees for a geographic CRS. Between code-compatible
/// CRSs (equal primary codes, or 4326 and 4979) the axes are exchanged where
/// the axis orders differ and the coordinates multiplied by target factor /
/// source factor, without PROJ. Otherwise the source's coordinates are
/// divided by its scale factors and, for a geographic source, turned into
/// radians; after the PROJ step the results are multiplied by the target's
/// factors and, for a geographic target, turned back into degrees. Stateless:
/// one instance serves every thread.
class TERRAVEX_API CoordTransformer {
public:
    /// A transformer; it has no state.
    CoordTransformer() = default;
    /// A transformer; it has no state.
    CoordTransformer(const CoordTransformer&) = default;
    /// Copies nothing and returns this transformer.
    CoordTransformer& operator=(const CoordTransformer&) { return *this; }
    virtual ~CoordTransformer();

    /// Transforms (x, y[, *z]) in place from source to target; z may be null
    /// for a 2D point. Between two PROJ-backed CRSs by the PROJ transformer
    /// the result is PROJ's own to the bit (what proj_trans gives on the
    /// caller's degrees with PROJ's operation for the two definitions).
    /// @throws Misconfigured for a CRS without PROJ definition.
    /// @throws TransExecException when PROJ fails, for a point outside the
    ///         source's domain (a coordinate not finite, a geographic latitude
    ///         beyond 90 degrees once the axis order and scale factor are
    ///         applied), for a result that is not finite, and for a 2D point
    ///         (z null) to or from a geocentric CRS through PROJ.
    /// On any exception the coordinates are left as they were before the call.
    void transformTo(const AbstractCrs* const source, const AbstractCrs* const target, double& x,
                     double& y, double* z) const;
    /// Transforms count points in place from source to target, each exactly as
    /// the call above does one point: point i is x[i * stride], y[i * stride]
    /// and, when z is not null, z[i * stride] (stride counts doubles, at least
    /// 1). The PROJ transformer sends the points to PROJ in bounded chunks, one
    /// PROJ lock acquisition each, letting the lock go between two points
    /// when another thread's single point is waiting for it.
    /// With results (count ints): results[i] becomes 0 for a transformed
    /// point, else the number of its failure (PROJ's error number; -1 when a
    /// transformer other than the PROJ one threw TransExecException), and a
    /// failed point is left as it was. Without results the first failure
    /// throws TransExecException with PROJ's text after every point has been
    /// put back as it was: all or nothing.
    /// @throws TransExecException without results, as above; also with
    ///         them, no point changed, for 2D points (z null) to or from a
    ///         geocentric CRS through PROJ.
    /// @throws Misconfigured (before any point changes) for a CRS without
    ///         PROJ definition.
    /// @throws ObHelpers::UnexpectedException for stride 0.
    /// On any other exception (std::bad_alloc) the points are as they were,
    /// except with results those already reported.
    void transformTo(const AbstractCrs* const source, const AbstractCrs* const target,
                     std::size_t count, double* x, double* y, double* z, std::size_t stride,
                     int* results) const;

protected:
    /// The PROJ step: coordinates in PROJ's form (the CRSs' own units with
    /// the scale factors divided out; radians for geographic CRSs), x and y
    /// in the source's axis order on the way in and the target's on the way
    /// out.
    /// @throws Misconfigured for a CRS without PROJ definition.
    /// @throws TransExecException when PROJ fails.
    virtual void transform(const AbstractCrs* const source, const AbstractCrs* const target,
                           double& x, double& y, double* z) const = 0;

private:
    // The one path of every transformation: count points through the frame
    // (errors[i] 0 or the point's error number, a failed point left as it
    // was); the number of failed points. With failuresThrown a transformer
    // step's TransExecException goes through, else the point fails with -1.
    std::size_t run(const AbstractCrs& source, const AbstractCrs& target, std::size_t count,
                    double* x, double* y, double* z, std::size_t stride, int* errors,
                    bool failuresThrown) const;
};

/// The PROJ-backed transformer; one process-wide instance serves every CRS.
class TERRAVEX_API Proj4Transformer : public CoordTransformer {
public:
    /// A transformer; the process-wide instance() is the one CRSs use.
    Proj4Transformer() = default;
    ~Proj4Transformer() override;

    /// The process-wide instance.
    static const Proj4Transformer& instance();

    /// Parallel transformation, for the whole process and off by default. When
    /// on, every thread transforms with its own copy of each CRS pair's PROJ
    /// operation, cloned from the shared one on the thread's first use of the
    /// pair (the shared one made first where there is none: the PROJ lock is
    /// taken for that moment) and released when the thread exits; points
    /// themselves take no lock. A thread keeps at most 256 pairs; further
    /// pairs run on the shared operation under the lock, and every 1024th
    /// such use copies the pair in place of the least recently used one.
    /// Results are the same as with the lock. Each thread's operations cost
    /// memory: about 4 KiB per pair of plain projections, more for pairs with
    /// grids or PROJ's database operations (README). May be switched at any
    /// time; a transformation running meanwhile finishes in either mode.
    static void setParallelTransformation(bool on);
    /// Whether parallel transformation is on.
    static bool isParallelTransformation();

    /// Database transformation, for the whole process and off by default
    /// (configuration property TransformationSource: "definitions" or
    /// "database"). When on, a transformation between two EPSG CRSs that
    /// PROJ's database holds uses PROJ's own operation for the pair, as
    /// cs2cs and proj_create_crs_to_crs on the two codes make it (PROJ's
    /// database and grids where PROJ finds them, no network): PROJ chooses
    /// among its candidate operations per point, and every result is the one
    /// PROJ gives on the point in EPSG's axis order. A compound CRS goes to
    /// PROJ as "EPSG:h+v" for points with a height, so geoid models apply;
    /// code-compatible CRSs (4326, 4979) take the shortcut only when their
    /// secondary codes are equal. A pair with a code PROJ's database lacks
    /// uses the two definitions. Creating a pair's operation takes some
    /// milliseconds, once per pair (as for definitions, a bounded number is
    /// kept); a CRS's database entry is looked up on its first use. May be
    /// switched at any time; a transformation running meanwhile finishes in
    /// either mode.
    static void setDatabaseTransformation(bool on);
    /// Whether database transformation is on.
    static bool isDatabaseTransformation();

    /// What PROJ uses for one point.
    struct OperationUsed {
        /// False when the point goes without PROJ (code-compatible CRSs:
        /// axis order and scale only); name and accuracy are then empty and
        /// negative.
        bool viaProj;
        /// The operation's name as PROJ (and projinfo) gives it; with
        /// candidate operations, the one PROJ chose for the point. May be
        /// empty for an operation PROJ has no name for.
        std::string name;
        /// Its accuracy in metres; negative when PROJ knows none.
        double accuracy;
    };
    /// The operation PROJ uses for the point (x, y[, z]) from source to
    /// target (the source's axis order and scale, as transformTo takes it),
    /// on the path transformTo takes in the current mode. The point itself is
    /// not changed. Takes the PROJ lock; safe from several threads.
    /// @throws Misconfigured for a CRS without PROJ definition.
    /// @throws TransExecException when PROJ cannot transform the point.
    static OperationUsed describeOperation(const AbstractCrs* source, const AbstractCrs* target,
                                           double x, double y, const double* z);

protected:
    /// PROJ's transformation between the two CRSs' definitions, under the
    /// PROJ lock unless parallel transformation is on.
    /// @throws Misconfigured for a CRS without PROJ definition.
    /// @throws TransExecException with PROJ's error text when PROJ fails.
    void transform(const AbstractCrs* const source, const AbstractCrs* const target, double& x,
                   double& y, double* z) const override;
};

} // namespace Terravex
