// Helpers shared by the CRS tests.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include <terravex/config/CrsConfig.h>
#include <terravex/crs/AbstractCrs.h>
#include <terravex/crs/CoordTransformer.h>
#include <terravex/crs/CrsCreator.h>
#include <terravex/crs/Proj4Crs.h>

#include "support/FakeCrsSupport.h"
#include "support/TestSupport.h"

namespace Terravex {
namespace test {

// A CRS without PROJ whose fields a test sets directly; it counts its live
// instances and the copies made, so that tests see what a handle copies and
// deletes.
class PlainCrs : public CustomPropertiesBySetCode {
public:
    PlainCrs(const CrsCreator& creator, const CoordTransformer& transformer)
        : CustomPropertiesBySetCode(creator, transformer) {
        ++live;
    }
    PlainCrs(const PlainCrs& other) : CustomPropertiesBySetCode(other) {
        ++live;
        ++copies;
    }
    ~PlainCrs() override { --live; }
    using AbstractCrs::operator=;

    AbstractCrs* copy() const override { return new PlainCrs(*this); }
    double getUnitEquivalentInM() const override { return 1.0; }
    bool isCartesian() const override { return true; }
    bool isGeographic() const override { return false; }
    void setDimFromCodes() override {}
    void setCode(unsigned int primary, unsigned int secondary, bool) override {
        primaryCode = primary;
        secCompoundCode = secondary;
    }
    void setEpsgStandardAxisOrder() override {}

    // Sets codes and dimensions as given, nothing derived.
    PlainCrs& with(unsigned int primary, unsigned int secondary, unsigned int primaryDimension,
                   unsigned int secondaryDimension) {
        primaryCode = primary;
        secCompoundCode = secondary;
        primaryDim = primaryDimension;
        secCompoundDim = secondaryDimension;
        return *this;
    }
    PlainCrs& withIdentifier(const std::string& text) {
        identifier = text;
        return *this;
    }

    inline static int live = 0;
    inline static int copies = 0;
};

// Lets threads start together: each waits until count threads have arrived.
class StartLine {
public:
    explicit StartLine(int count) : waiting(count) {}
    void arriveAndWait() {
        waiting.fetch_sub(1);
        while (waiting.load() > 0) {
            std::this_thread::yield();
        }
    }

private:
    std::atomic<int> waiting;
};

// A configuration with nothing configured and a factory bound to it.
struct CreatorFixture {
    CrsConfig config;
    Proj4CrsCreator creator{config};
    const CoordTransformer& transformer = Proj4Transformer::instance();
};

// A test on the PROJ fixture directory with a factory for PROJ-backed CRSs.
class ProjCrsTest : public ProjFixtureTest {
protected:
    // A CRS with EPSG defaults, then the axis order and scale factors given.
    std::unique_ptr<Proj4Crs> make(unsigned int primary, unsigned int secondary, bool eastNorth,
                                   double primaryScale = 1.0, double secondaryScale = 1.0) {
        auto crs = std::make_unique<Proj4Crs>(fixture.creator, fixture.transformer, primary,
                                              secondary, true);
        crs->setAxisOrderEastNorthOrLonLat(eastNorth);
        crs->setScaleFactors(primaryScale, secondaryScale);
        return crs;
    }

    CreatorFixture fixture;
};

} // namespace test
} // namespace Terravex
