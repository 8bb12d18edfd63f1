// The PROJ-backed factory: creation from codes, the default and the unknown
// CRS, and what it takes from its configuration.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <terravex/crs/Crs.h>
#include <terravex/crs/Proj4Crs.h>
#include <terravex/errors/TransformationException.h>

#include "CrsTestSupport.h"
#include "support/TestSupport.h"

namespace Terravex {
namespace test {
namespace {

// Each test asks one PROJ-backed factory, bound to a configuration with nothing configured, for
// CRSs and checks what comes back. Codes and names go in through the create calls, and the results
// are read through the general CRS interface, with a cast to the PROJ type where the definition
// itself matters. Creator and transformer are compared by address, because a CRS refers back to
// the objects it was made with. Refused input is checked by exception, by message or by an empty
// handle.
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
        // The cast is to a reference, so a CRS of another type throws std::bad_cast instead of
        // yielding a null pointer. Neither of these two CRSs carries a PROJ definition.
        EXPECT_EQ(nullptr, dynamic_cast<const Proj4Crs&>(*crs).getProjDef());
        EXPECT_EQ(&fixture.creator, &crs->getCreator());
        EXPECT_EQ(&Proj4Transformer::instance(), &crs->getTransformer());
    }
}

TEST_F(CrsCreatorTest, CreateFromCodeWithAndWithoutEpsgDefaults) {
    // The last argument decides what 4979 becomes: with EPSG defaults it has three dimensions and
    // latitude first, without them two dimensions and longitude first.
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
    // Leaving out the EPSG defaults does not leave out the definition.
    EXPECT_NE(nullptr, dynamic_cast<const Proj4Crs&>(*plain).getProjDef());
}

TEST_F(CrsCreatorTest, CreateFromCodePassesMisconfiguredOn) {
    EXPECT_THROW(fixture.creator.createFromCode(99999, 0, true), Misconfigured);
}

// A vertical CRS (5783, a height system: "+vunits=m") has no plane
// coordinates: it is refused as the primary CRS in every form that names it
// alone, an empty handle when createFromName is not to throw, and stays the
// second member of a compound CRS.
TEST_F(CrsCreatorTest, VerticalCrsIsOnlyTheSecondMemberOfACompoundCrs) {
    // The text is compared whole and names the code 5783, whichever form of name was passed in.
    const std::string message = "Failed to configure CRS 5783. Its definition has no horizontal "
                                "part: a vertical CRS is valid only as the second member of a "
                                "compound CRS.";
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt); // the second finds the definition made by the first
        EXPECT_EQ(message,
                  misconfiguredMessage([&] { fixture.creator.createFromCode(5783, 0, true); }));
    }
    // The last name is a compound whose first member is also 5783, so a second member does not
    // rescue a vertical primary CRS.
    for (const char* name : {"EPSG:5783", "5783", "urn:ogc:def:crs:EPSG::5783",
                             "http://www.opengis.net/gml/srs/epsg.xml#5783",
                             "urn:ogc:def:crs,crs:EPSG::5783,crs:EPSG::5783"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(message,
                  misconfiguredMessage([&] { fixture.creator.createFromName(name, true, false); }));
        EXPECT_FALSE(fixture.creator.createFromName(name, false, false));
    }
    const std::unique_ptr<AbstractCrs> crs(fixture.creator.createFromCode(25832, 0, true));
    EXPECT_FALSE(misconfiguredMessage([&] { crs->setCode(5783, 0, true); }).empty());
    // The failed setCode leaves no definition behind, not even the one 25832 had before.
    EXPECT_EQ(nullptr, dynamic_cast<const Proj4Crs&>(*crs).getProjDef());

    for (const char* name :
         {"EPSG:4326*EPSG:5783", "urn:ogc:def:crs,crs:EPSG::31467,crs:EPSG::5783",
          "urn:x-ogc:def:crs:EPSG::31467,crs:EPSG::5783"}) {
        SCOPED_TRACE(name);
        const Crs compound = fixture.creator.createFromName(name, true, false);
        EXPECT_EQ(5783u, compound->getSecCompoundCode());
        // Two plane dimensions plus one for the height.
        EXPECT_EQ(3u, compound->getDim());
        double x = 50.0, y = 9.0, z = 100.0;
        // Source and target are the same CRS, so the height must come back as exactly 100.0,
        // without a tolerance.
        compound->transformTo(compound.get(), x, y, z);
        EXPECT_EQ(100.0, z);
    }
}

TEST_F(CrsCreatorTest, GetCreatorIsTheFactoryAndCopiesServeTheSameConfiguration) {
    EXPECT_EQ(&fixture.creator, &fixture.creator.getCreator());
    const Proj4CrsCreator copy(fixture.creator);
    // A copy has to name itself; a reference taken over from the original would fail here.
    EXPECT_EQ(&copy, &copy.getCreator());
    for (const char* name : {"EPSG:4326", "urn:ogc:def:crs:EPSG::25832", "nothing"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fixture.config.getFromNameCache(name, false), copy.getFromNameCache(name, false));
        EXPECT_EQ(fixture.config.getFromCodeCache(name, false), copy.getFromCodeCache(name, false));
    }
    const std::unique_ptr<AbstractCrs> crs(copy.createFromCode(25832, 0, true));
    // The CRS refers to the copy that made it, so that copy must outlive it; declared later, the
    // CRS is destroyed first.
    EXPECT_EQ(&copy, &crs->getCreator());
}

} // namespace
} // namespace test
} // namespace Terravex
