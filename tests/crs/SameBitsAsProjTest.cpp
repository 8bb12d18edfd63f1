// Transformations through PROJ give PROJ's own bits: each point, single or
// in a batch, shared or in parallel mode, is what proj_trans gives on the
// caller's degrees with the operation PROJ makes for the two definitions.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <proj.h>

#include <gtest/gtest.h>

#include "CrsTestSupport.h"
#include "crs/ProjAdapter.h"
#include "process/ProcessState.h"

namespace Terravex {
namespace test {
namespace {

struct Points {
    std::vector<double> x, y, z;
};

bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class SameBitsAsProjTest : public ProjCrsTest {
protected:
    void TearDown() override { Proj4Transformer::setParallelTransformation(false); }

    // count points around (x, y), easting or longitude first, spread so that
    // their low bits vary.
    static Points around(double x, double y, double step, bool withZ, std::size_t count) {
        Points points;
        for (std::size_t i = 0; i < count; ++i) {
            points.x.push_back(x + step * static_cast<double>(i % 50) * 1.0137);
            points.y.push_back(y + step * static_cast<double>(i / 50) * 0.9871);
            if (withZ) {
                points.z.push_back(10.0 + 0.37 * static_cast<double>(i));
            }
        }
        return points;
    }

    // PROJ's results for the points with the operation it makes for the two
    // definitions (easting or longitude first).
    static Points fromProj(const Proj4Crs& source, const Proj4Crs& target, const Points& in) {
        std::unique_ptr<PJ, PJ* (*)(PJ*)> operation(
            static_cast<PJ*>(
                projadapter::createUnpreparedOperation(projadapter::handleOf(source.getProjDef()),
                                                       projadapter::handleOf(target.getProjDef()))),
            proj_destroy);
        EXPECT_NE(nullptr, operation.get());
        Points out = in;
        if (!operation) {
            return out;
        }
        for (std::size_t i = 0; i < in.x.size(); ++i) {
            const double z = in.z.empty() ? 0.0 : in.z[i];
            const PJ_COORD c =
                proj_trans(operation.get(), PJ_FWD, proj_coord(in.x[i], in.y[i], z, HUGE_VAL));
            EXPECT_EQ(0, proj_errno(operation.get()));
            out.x[i] = c.xyzt.x;
            out.y[i] = c.xyzt.y;
            if (!in.z.empty()) {
                out.z[i] = c.xyzt.z;
            }
        }
        return out;
    }
};

TEST_F(SameBitsAsProjTest, SinglePointsAndBatchesGiveProjsBits) {
    static const struct Case {
        unsigned int source, target;
        bool sourceEastFirst, targetEastFirst;
        double x, y, step; // the first point, easting or longitude first
        bool withZ;
    } cases[] = {
        {4326, 25832, true, true, 9.0, 50.0, 0.0137, false},
        {4326, 25832, false, true, 9.0, 50.0, 0.0137, true},
        // A datum shift in space: 2D points run without the steps that
        // carry the height across it, 3D points with them.
        {4326, 31467, true, true, 9.0, 50.0, 0.0137, false},
        {4326, 31467, true, true, 9.0, 50.0, 0.0137, true},
        {25832, 4326, true, true, 500000.0, 5500000.0, 1371.3, false},
        {31467, 4326, true, false, 3500000.0, 5540000.0, 1371.3, true},
        {31467, 4326, true, false, 3500000.0, 5540000.0, 1371.3, false},
        {31467, 25832, true, true, 3500000.0, 5540000.0, 1371.3, false},
        // No datum shift between them: PROJ's operation does nothing.
        {4326, 4258, true, true, 9.0, 50.0, 0.0137, false},
        {4258, 4326, false, false, 9.0, 50.0, 0.0137, true},
        {4326, 2056, true, true, 7.4, 46.9, 0.0037, false},
        {2056, 4258, true, false, 2600000.0, 1200000.0, 371.3, false},
        {3857, 4326, true, true, 1000000.0, 6600000.0, 1371.3, false},
    };
    for (const bool parallel : {false, true}) {
        Proj4Transformer::setParallelTransformation(parallel);
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message()
                         << c.source << " -> " << c.target
                         << (c.sourceEastFirst ? "" : " (north first)") << (c.withZ ? " 3D" : " 2D")
                         << (parallel ? " parallel" : ""));
            const auto source = make(c.source, 0, c.sourceEastFirst);
            const auto target = make(c.target, 0, c.targetEastFirst);
            const Points in = around(c.x, c.y, c.step, c.withZ, 1000);
            const Points want = fromProj(*source, *target, in);
            // The caller's points in the CRSs' axis order.
            Points single = c.sourceEastFirst ? in : Points{in.y, in.x, in.z};
            Points batch = single;
            for (std::size_t i = 0; i < in.x.size(); ++i) {
                if (c.withZ) {
                    source->transformTo(target.get(), single.x[i], single.y[i], single.z[i]);
                } else {
                    source->transformTo(target.get(), single.x[i], single.y[i]);
                }
            }
            source->transformTo(target.get(), batch.x.size(), batch.x.data(), batch.y.data(),
                                c.withZ ? batch.z.data() : nullptr, 1, nullptr);
            std::size_t differing = 0, batchDiffering = 0;
            for (std::size_t i = 0; i < in.x.size(); ++i) {
                const double wx = c.targetEastFirst ? want.x[i] : want.y[i];
                const double wy = c.targetEastFirst ? want.y[i] : want.x[i];
                const bool zSame = !c.withZ || sameBits(want.z[i], single.z[i]);
                const bool batchZSame = !c.withZ || sameBits(want.z[i], batch.z[i]);
                differing += !(sameBits(wx, single.x[i]) && sameBits(wy, single.y[i]) && zSame);
                batchDiffering +=
                    !(sameBits(wx, batch.x[i]) && sameBits(wy, batch.y[i]) && batchZSame);
            }
            EXPECT_EQ(0u, differing) << "of " << in.x.size() << " single points";
            EXPECT_EQ(0u, batchDiffering) << "of " << in.x.size() << " batch points";
        }
    }
}

// Where PROJ's pipeline converts degrees to radians first or radians to
// degrees last, the adapter runs it without those steps, and 2D points
// without the steps that carry the height across a datum shift: the savings
// the transformation's speed rests on, so a change that loses them shows
// here.
TEST_F(SameBitsAsProjTest, OperationsRunWithoutTheStepsTheyCanSpare) {
    static const struct Case {
        unsigned int source, target;
        double x, y;
        bool radiansIn, radiansOut;
        bool heightSteps; // PROJ's operation carries heights across a shift
        bool noop;        // run without PROJ: its operation does nothing
    } cases[] = {
        {4326, 25832, 9.0, 50.0, true, false, false, false},
        {4326, 31467, 9.0, 50.0, true, false, true, false},
        {31467, 4326, 3500000.0, 5540000.0, false, true, true, false},
        {2056, 4258, 2600000.0, 1200000.0, false, true, true, false},
        {25832, 31467, 500000.0, 5500000.0, false, false, true, false},
        // Nothing to convert: PROJ's operation does nothing.
        {4326, 4258, 9.0, 50.0, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.source << " -> " << c.target);
        const auto source = make(c.source, 0, true);
        const auto target = make(c.target, 0, true);
        for (const bool heights : {false, true}) {
            SCOPED_TRACE(heights ? "3D" : "2D");
            double x = c.x, y = c.y, z = 0.0;
            if (heights) {
                source->transformTo(target.get(), x, y, z);
            } else {
                source->transformTo(target.get(), x, y);
            }
            const auto& operations = process::projAdapterState->operations;
            const auto found =
                operations.find({projadapter::handleOf(source->getProjDef()),
                                 projadapter::handleOf(target->getProjDef()), heights});
            ASSERT_NE(operations.end(), found);
            const process::PreparedOperation& prepared = found->second.prepared;
            EXPECT_EQ(c.radiansIn, prepared.radiansIn);
            EXPECT_EQ(c.radiansOut, prepared.radiansOut);
            EXPECT_EQ(c.noop, prepared.noop);
            const std::string definition = proj_pj_info(prepared.operation).definition;
            EXPECT_EQ(heights && c.heightSteps, definition.find("push") != std::string::npos)
                << definition;
        }
    }
}

} // namespace
} // namespace test
} // namespace Terravex
