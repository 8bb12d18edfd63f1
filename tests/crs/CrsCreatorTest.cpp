// The PROJ-backed factory: creation from codes, the default and the unknown
// CRS, and what it takes from its configuration.
#include <memory>

#include <gtest/gtest.h>

#include <terravex/crs/Proj4Crs.h>
#include <terravex/errors/TransformationException.h>

#include "CrsTestSupport.h"
#include "support/TestSupport.h"

namespace Terravex {
namespace test {
namespace {

// Creates CRSs through the factory and checks what they carry: dimension, axis order, PROJ
// definition, and the links back to the factory that made them and to the one shared transformer.
// Each test gets a factory and configuration of its own from the fixture member, which outlives
// the CRSs a test holds, so their creator references stay valid.
class CrsCreatorTest : public ProjFixtureTest {
protected:
    CreatorFixture fixture;
};

TEST_F(CrsCreatorTest, DefaultAndUnknownCrs) {
    const std::unique_ptr<AbstractCrs> defaultCrs(fixture.creator.createDefault());
    const std::unique_ptr<AbstractCrs> unknown(fixture.creator.createUnknown());
    EXPECT_TRUE(defaultCrs->isDefault());
    EXPECT_TRUE(unknown->isUnknown());
    for (const AbstractCrs* crs : {defaultCrs.get(), unknown.get()}) {
        EXPECT_EQ(2u, crs->getDim());
        EXPECT_TRUE(crs->isAxisOrderEastNorthOrLonLat());
        // The cast to a reference throws if the CRS is of another class. Without a definition
        // these two cannot take part in a transformation.
        EXPECT_EQ(nullptr, dynamic_cast<const Proj4Crs&>(*crs).getProjDef());
        EXPECT_EQ(&fixture.creator, &crs->getCreator());
        EXPECT_EQ(&Proj4Transformer::instance(), &crs->getTransformer());
    }
}

// One code, two results: with the EPSG defaults 4979 has three dimensions and latitude first,
// without them two dimensions and longitude first.
TEST_F(CrsCreatorTest, CreateFromCodeWithAndWithoutEpsgDefaults) {
    const std::unique_ptr<AbstractCrs> withDefaults(fixture.creator.createFromCode(4979, 0, true));
    const std::unique_ptr<AbstractCrs> plain(fixture.creator.createFromCode(4979, 0, false));
    EXPECT_EQ(3u, withDefaults->getDim());
    EXPECT_FALSE(withDefaults->isAxisOrderEastNorthOrLonLat());
    EXPECT_EQ(4979u, plain->getPrimaryCode());
    EXPECT_EQ(0u, plain->getSecCompoundCode());
    EXPECT_EQ(2u, plain->getDim());
    EXPECT_TRUE(plain->isAxisOrderEastNorthOrLonLat());
    EXPECT_EQ(&fixture.creator, &plain->getCreator());
    EXPECT_EQ(&Proj4Transformer::instance(), &plain->getTransformer());
    EXPECT_NE(nullptr, dynamic_cast<const Proj4Crs&>(*plain).getProjDef());
}

TEST_F(CrsCreatorTest, CreateFromCodePassesMisconfiguredOn) {
    EXPECT_THROW(fixture.creator.createFromCode(99999, 0, true), Misconfigured);
}

TEST_F(CrsCreatorTest, GetCreatorIsTheFactoryAndCopiesServeTheSameConfiguration) {
    EXPECT_EQ(&fixture.creator, &fixture.creator.getCreator());
    const Proj4CrsCreator copy(fixture.creator);
    // A copy has to name itself as creator. Handing on the original's address would tie its CRSs
    // to a factory that may be gone before them.
    EXPECT_EQ(&copy, &copy.getCreator());
    for (const char* name : {"EPSG:4326", "urn:ogc:def:crs:EPSG::25832", "nothing"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fixture.config.getFromNameCache(name, false), copy.getFromNameCache(name, false));
        EXPECT_EQ(fixture.config.getFromCodeCache(name, false), copy.getFromCodeCache(name, false));
    }
    const std::unique_ptr<AbstractCrs> crs(copy.createFromCode(25832, 0, true));
    EXPECT_EQ(&copy, &crs->getCreator());
}

} // namespace
} // namespace test
} // namespace Terravex
