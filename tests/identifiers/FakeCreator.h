// A factory without PROJ for the identifier tests: a name pool held in a map,
// CRSs that count how many of them are alive, a small EPSG axis-order table,
// a set of allowed codes, and codes whose creation fails on purpose.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include <terravex/crs/AbstractCrs.h>
#include <terravex/crs/CrsCreator.h>
#include <terravex/errors/TransformationException.h>
#include <terravex/obhelpers/Exception.h>

#include "support/FakeCrsSupport.h"

namespace Terravex {
namespace test {

// A concrete CRS that follows the CRS rules for codes, identifier and
// dimensions, and counts its live instances.
class FakeCrs : public CustomPropertiesBySetCode {
public:
    static int& live() {
        static int count = 0;
        return count;
    }

    FakeCrs(const CrsCreator& creator, const CoordTransformer& transformer, unsigned int primary,
            unsigned int secondary, bool epsgDefaults)
        : CustomPropertiesBySetCode(creator, transformer) {
        ++live();
        setCode(primary, secondary, epsgDefaults);
    }
    FakeCrs(const FakeCrs& other) : CustomPropertiesBySetCode(other) { ++live(); }
    ~FakeCrs() override { --live(); }

    AbstractCrs* copy() const override { return new FakeCrs(*this); }
    double getUnitEquivalentInM() const override { return 1.0; }
    bool isCartesian() const override { return !isGeographic(); }
    bool isGeographic() const override { return primaryCode == 4326 || primaryCode == 4979; }

    void setDimFromCodes() override {
        if (primaryCode == 4979) {
            primaryDim = 3;
            secCompoundDim = 0;
        } else {
            primaryDim = 2;
            secCompoundDim = secCompoundCode != 0 ? 1 : 0;
        }
    }

    void setCode(unsigned int primary, unsigned int secondary, bool init) override {
        primaryCode = primary;
        secCompoundCode = secondary;
        if (primary != 0) {
            identifier = epsgIdentifier(primary, secondary);
        }
        if (init) {
            setEpsgStandardAxisOrder();
            setDimFromCodes();
        }
    }

    // Northing (latitude) first for the codes listed, easting first otherwise.
    void setEpsgStandardAxisOrder() override {
        static const std::set<unsigned int> northFirst = {4326, 4979, 31467};
        axisOrderEastNorthOrLonLat = northFirst.count(primaryCode) == 0;
    }
};

class FakeCreator : public CrsCreator {
public:
    // createFromCode throws Misconfigured for this code, and ConversionError
    // for the other.
    static constexpr unsigned int MISCONFIGURED_CODE = 9999;
    static constexpr unsigned int CONVERSION_FAILING_CODE = 7777;

    using CrsCreator::createFromCrsURN_WFS_1_1;
    using CrsCreator::createFromGML;
    using CrsCreator::isCrsAllowed;

    ~FakeCreator() override = default;

    // Enters a configured CRS under name; the pool owns it.
    const AbstractCrs* configure(const std::string& name, unsigned int primary,
                                 unsigned int secondary = 0) {
        std::unique_ptr<AbstractCrs>& slot = names[name];
        slot.reset(new FakeCrs(*this, transformer, primary, secondary, true));
        return slot.get();
    }
    void allow(unsigned int code) { allowed.insert(code); }

    const AbstractCrs* getFromNameCache(const std::string& name,
                                        bool throwIfMissing) const override {
        const auto found = names.find(name);
        if (found != names.end()) {
            return found->second.get();
        }
        if (throwIfMissing) {
            throw CrsNotConfigured(name);
        }
        return nullptr;
    }
    const AbstractCrs* getFromCodeCache(const std::string&, bool) const override { return nullptr; }
    AbstractCrs* createFromCode(unsigned int primary, unsigned int secondary,
                                bool epsgDefaults) const override {
        ++createCalls;
        if (primary == MISCONFIGURED_CODE) {
            throw Misconfigured("Failed to configure CRS 9999");
        }
        if (primary == CONVERSION_FAILING_CODE) {
            throw ObHelpers::ConversionError("convertTextToNumeric: Value 'inside'");
        }
        return new FakeCrs(*this, transformer, primary, secondary, epsgDefaults);
    }
    void init() override {}
    AbstractCrs* createDefault() const override {
        return new FakeCrs(*this, transformer, 0, 1, false);
    }
    AbstractCrs* createUnknown() const override {
        return new FakeCrs(*this, transformer, 0, 0, false);
    }
    bool isCrsAllowed(const AbstractCrs* const crs) const override {
        return allowed.count(crs->getPrimaryCode()) != 0;
    }

    mutable int createCalls = 0;

private:
    NullTransformer transformer;
    std::map<std::string, std::unique_ptr<AbstractCrs>> names;
    std::set<unsigned int> allowed;
};

// Gives each test a fresh factory and checks, once the factory and its pool
// are gone, that no CRS is left alive.
class FakeCreatorTest : public ::testing::Test {
protected:
    void TearDown() override {
        creator.reset();
        EXPECT_EQ(FakeCrs::live(), 0) << "CRS objects leaked";
    }

    // Live CRSs apart from those the pool owns.
    int liveOutsidePool() const { return FakeCrs::live() - pooled; }

    const AbstractCrs* configure(const std::string& name, unsigned int primary,
                                 unsigned int secondary = 0) {
        ++pooled;
        return creator->configure(name, primary, secondary);
    }

    std::unique_ptr<FakeCreator> creator = std::make_unique<FakeCreator>();
    int pooled = 0;
};

} // namespace test
} // namespace Terravex
