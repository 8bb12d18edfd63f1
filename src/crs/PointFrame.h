// The transformation frame of one point: the domain check, the shortcut
// between code-compatible CRSs, and the conversions between a CRS's form
// (its axis order, scale factors, degrees) and the form of the step between
// the two CRSs (PROJ, or a transformer's own). The one copy of the frame:
// the single point and the batch, the PROJ transformer (whose loop runs in
// the PROJ adapter, under its lock) and any other transformer all run
// runPoint, so that every path computes the same bits.
#pragma once

#include <cmath>
#include <utility>

namespace Terravex {
namespace frame {

// PROJ's error number for a coordinate outside its domain ("Invalid
// coordinate"), given to the points the frame refuses.
constexpr int invalidCoordinate = 2049;

// Degrees to radians and back, the factors PROJ converts with (so a
// conversion here gives the bits PROJ's own conversion step gives).
constexpr double radiansPerDegree = 0.017453292519943295;
constexpr double degreesPerRadian = 57.29577951308232;

// Between a CRS's form and the step's: the CRS's scale factors (divided out
// on the way in, multiplied on the way out) and, when radians is set,
// degrees turned into radians for a geographic CRS (the classic form a
// transformer's own step takes). The PROJ transformer gives PROJ degrees,
// so that its results are PROJ's bits on the caller's degrees.
struct Form {
    double factor = 1.0;
    double heightFactor = 1.0;
    bool radians = false;
};

// What the frame needs of a pair of CRSs, found once per call.
struct PointFrame {
    // The source's domain: a geographic latitude (the second coordinate
    // when eastFirst, else the first, divided by factor) within 90 degrees.
    bool geographic = false;
    bool eastFirst = true;
    double factor = 1.0;
    // Code-compatible CRSs: no step; the axes exchanged when exchange is
    // set, the coordinates multiplied by the ratios of the scale factors.
    bool shortcut = false;
    bool exchange = false;
    double shortcutFactor = 1.0;
    double shortcutHeightFactor = 1.0;
    // Around the step: the two forms, and whether the coordinates are
    // exchanged on the way to the step (it takes easting or longitude first
    // where the source gives them second) and on the way back.
    Form source;
    Form target;
    bool swapIn = false;
    bool swapOut = false;
};

// Whether the point is one the transformation takes: finite coordinates
// (z too when given) and, for a geographic CRS, a latitude within 90
// degrees once the axis order and scale factor are applied. PROJ lets some
// others through (a null datum shift carries latitude 95 on).
inline bool isInDomain(const PointFrame& frame, double x, double y, const double* z) {
    if (!std::isfinite(x) || !std::isfinite(y) || (z != nullptr && !std::isfinite(*z))) {
        return false;
    }
    return !frame.geographic || std::fabs((frame.eastFirst ? y : x) / frame.factor) <= 90.0;
}

// Whether a result is a point: finite coordinates (z too when given). A
// scale factor can carry a finite point beyond the range of doubles (or a
// transformer give none); such a result fails as a point outside the domain.
inline bool isFinitePoint(double x, double y, const double* z) {
    return std::isfinite(x) && std::isfinite(y) && (z == nullptr || std::isfinite(*z));
}

// Dividing or multiplying by a factor of 1 gives the value itself (only a
// signalling NaN would come out quiet), so the operations are left out then.
inline void toStepForm(const Form& source, double& x, double& y, double* z) {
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

inline void fromStepForm(const Form& target, double& x, double& y, double* z) {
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

// The first half of a point's transformation: the domain check, then the
// source's side of the frame (or the whole shortcut), from (x, y[, *z]) into
// point, the step's form. Returns 0 or the error number.
template <bool WithZ>
[[gnu::always_inline]] inline int beforeStep(const PointFrame& frame, double x, double y,
                                             const double* z, double point[3]) {
    if (!isInDomain(frame, x, y, WithZ ? z : nullptr)) {
        return invalidCoordinate;
    }
    double pz = WithZ ? *z : 0.0;
    if (frame.shortcut) {
        if (frame.exchange) {
            std::swap(x, y);
        }
        x = frame.shortcutFactor * x;
        y = frame.shortcutFactor * y;
        if (WithZ) {
            pz = frame.shortcutHeightFactor * pz;
        }
    } else {
        toStepForm(frame.source, x, y, WithZ ? &pz : nullptr);
        if (frame.swapIn) {
            std::swap(x, y);
        }
    }
    point[0] = x;
    point[1] = y;
    point[2] = pz;
    return 0;
}

// The second half: the target's side of the frame on the step's result
// (nothing after the shortcut) and the result check; writes the point to
// (x, y[, *z]) only when it succeeds. Returns 0 or the error number.
template <bool WithZ>
[[gnu::always_inline]] inline int afterStep(const PointFrame& frame, const double point[3],
                                            double& x, double& y, double* z) {
    double px = point[0];
    double py = point[1];
    double pz = point[2];
    double* const height = WithZ ? &pz : nullptr;
    if (!frame.shortcut) {
        if (frame.swapOut) {
            std::swap(px, py);
        }
        fromStepForm(frame.target, px, py, height);
    }
    if (!isFinitePoint(px, py, height)) {
        return invalidCoordinate;
    }
    x = px;
    y = py;
    if (WithZ) {
        *z = pz;
    }
    return 0;
}

// Transforms one point as frame says, with step (a callable taking x, y and
// z, which is null for a 2D point, in the step's form and returning 0 or an
// error number) between the two halves. Returns 0, or the error number with
// the point left as it was: the caller's coordinates are written only once
// the whole transformation has succeeded. WithZ is whether z is given, known
// at compile time so that a 2D point runs without the height's branches.
// What step throws goes through, the point left as it was.
template <bool WithZ, class Step>
[[gnu::always_inline]] inline int runPoint(const PointFrame& frame, const Step& step, double& x,
                                           double& y, double* z) {
    double point[3];
    int error = beforeStep<WithZ>(frame, x, y, z, point);
    if (error == 0 && !frame.shortcut) {
        error = step(point[0], point[1], WithZ ? &point[2] : nullptr);
    }
    return error != 0 ? error : afterStep<WithZ>(frame, point, x, y, z);
}

} // namespace frame
} // namespace Terravex
