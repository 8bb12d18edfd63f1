// A stripped copy of transformTo's single point, for the benchmarks that
// measure what the library's own layers cost on top of the frame.
#pragma once

#include <proj.h>

#include <cmath>
#include <cstring>
#include <mutex>

#include <terravex/crs/AbstractCrs.h>

#include "BenchSupport.h"
#include "crs/PointFrame.h"
#include "crs/ProjAdapter.h"
#include "process/ProcessState.h"

namespace benchsupport {

// A stripped copy of transformTo's single point, measuring what the
// library's own layers cost on top of the frame: the one frame
// (crs/PointFrame.h) around PROJ's step on the prepared operation, and
// nothing else (no public call chain, no pair set-up, no modes, no
// look-up). Locked puts the step under a plain mutex; without it, one
// thread at a time only, as the operation is the adapter's shared one.
// What a design that keeps every check of the frame can reach at best.
// Built for a source and target the library's frame takes the same way:
// no scale factors, no heights, no shortcut.
class StrippedCopy {
public:
    StrippedCopy(const Terravex::AbstractCrs& source, const Terravex::AbstractCrs& target,
                 const Terravex::process::PreparedOperation& prepared)
        : prepared(prepared) {
        pointFrame.geographic = source.isGeographic();
        pointFrame.eastFirst = source.isAxisOrderEastNorthOrLonLat();
        pointFrame.swapIn =
            pointFrame.eastFirst != Terravex::projadapter::takesEastFirst(definitionOf(source));
        pointFrame.swapOut = target.isAxisOrderEastNorthOrLonLat() !=
                             Terravex::projadapter::takesEastFirst(definitionOf(target));
    }

    template <bool Locked> [[gnu::noinline]] int transform(double& x, double& y) {
        const auto step = [this](double& px, double& py, double*) {
            // Built as the library builds it, in the two 16-byte halves PROJ
            // reads it in (eight-byte stores read back as 16 bytes stall).
            typedef double Half __attribute__((vector_size(16)));
            const Half plane = {px * prepared.in[0], py * prepared.in[0]};
            const Half rest = {0.0, HUGE_VAL};
            PJ_COORD in;
            std::memcpy(&in.v[0], &plane, sizeof plane);
            std::memcpy(&in.v[2], &rest, sizeof rest);
            PJ_COORD out;
            if (Locked) {
                const std::lock_guard<std::mutex> guard(plainMutex);
                out = proj_trans(prepared.operation, PJ_FWD, in);
            } else {
                out = proj_trans(prepared.operation, PJ_FWD, in);
            }
            if (!std::isfinite(out.xyzt.x) || !std::isfinite(out.xyzt.y)) {
                return Terravex::frame::invalidCoordinate;
            }
            px = out.xyzt.x * prepared.out[0];
            py = out.xyzt.y * prepared.out[0];
            return 0;
        };
        return Terravex::frame::runPoint<false>(pointFrame, step, x, y, nullptr);
    }

private:
    const Terravex::process::PreparedOperation& prepared;
    Terravex::frame::PointFrame pointFrame;
    std::mutex plainMutex;
};

} // namespace benchsupport
