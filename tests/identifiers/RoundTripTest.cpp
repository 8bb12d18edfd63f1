// Every text a CRS writes of itself reads back into the same CRS.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <terravex/config/CrsConfig.h>

#include "FakeCreator.h"
#include "support/TestSupport.h"

namespace Terravex {
namespace test {
namespace {

// URLs built on this base must be recognised by createFromName, both in writtenNames and in the
// GML alias test.
const std::string gmlBase = "http://www.opengis.net/gml/srs/epsg.xml";

// A secondary code of 0 means a CRS that is not compound. The same convention holds for
// createFromCode and getSecCompoundCode, so the two numbers can be compared directly after reading
// back.
struct CodePair {
    unsigned int primary;
    unsigned int secondary;
};

// 31467 is listed both alone and joined with 5783, so a reader that dropped or invented the second
// code would fail on one of the two entries.
const CodePair codePairs[] = {{4326, 0}, {4979, 0}, {25832, 0}, {31467, 0}, {31467, 5783}};

// The texts createFromName must read back into the CRS's codes.
std::vector<std::string> writtenNames(const AbstractCrs& crs) {
    std::vector<std::string> names = {
        crs.getAliasOrIdentifier(false),
        crs.getAliasOrAsOgcURN("", false),
        crs.getAliasOrAsOgcURN("6.12", false),
    };
    // The URL form is asked for only when there is one code. A simple CRS therefore yields four
    // names and the pair 31467 with 5783 yields three.
    if (crs.getSecCompoundCode() == 0) {
        names.push_back(crs.getAsURL(gmlBase, "\x01", "\x01,\x02"));
    }
    return names;
}

using RoundTripTest = FakeCreatorTest;

TEST_F(RoundTripTest, WrittenNamesReadBackIntoTheSameCodes) {
    for (const CodePair& codes : codePairs) {
        // The test owns what createFromCode returns. Declaring it inside the loop destroys it
        // before the count of live objects after the loop.
        std::unique_ptr<AbstractCrs> written(
            creator->createFromCode(codes.primary, codes.secondary, true));
        for (const std::string& name : writtenNames(*written)) {
            SCOPED_TRACE(name);
            const Crs read = creator->createFromName(name, true, false);
            // This must be an ASSERT, because the lines below dereference the result and an empty
            // Crs would crash the run instead of failing the test.
            ASSERT_TRUE(read);
            EXPECT_FALSE(read.isHoldingConst());
            EXPECT_EQ(read->getPrimaryCode(), codes.primary);
            EXPECT_EQ(read->getSecCompoundCode(), codes.secondary);
            EXPECT_EQ(read->getDim(), written->getDim());
        }
    }
    // By now every CRS made in the loops has gone out of scope, so a count other than 0 means that
    // an object was leaked.
    EXPECT_EQ(liveOutsidePool(), 0);
}

TEST_F(RoundTripTest, UrnVersionAndGmlAliasSurviveTheRoundTrip) {
    std::unique_ptr<AbstractCrs> compound(creator->createFromCode(31467, 5783, true));
    const Crs versioned =
        creator->createFromName(compound->getAliasOrAsOgcURN("6.12", false), true, false);
    ASSERT_TRUE(versioned);
    // The version is taken from the URN text itself. The next check asks for a URN with an empty
    // version and still expects 6.12, so the version that was read must be kept in the CRS.
    EXPECT_EQ(versioned->getUrnVersion(), "6.12");
    EXPECT_EQ(versioned->getAliasOrAsOgcURN("", false),
              compound->getAliasOrAsOgcURN("6.12", false));

    std::unique_ptr<AbstractCrs> simple(creator->createFromCode(4326, 0, true));
    const std::string url = simple->getAsURL(gmlBase, "\x01", "");
    const Crs fromUrl = creator->createFromName(url, true, false);
    ASSERT_TRUE(fromUrl);
    // With true as the last argument both getters return the URL the CRS was read from. The alias
    // even wins over the explicitly requested URN version 7.
    EXPECT_EQ(fromUrl->getAliasOrIdentifier(true), url);
    EXPECT_EQ(fromUrl->getAliasOrAsOgcURN("7", true), url);
}

TEST_F(RoundTripTest, TextFormReadsBackWhenItsIdentifierIsConfigured) {
    // The factors are powers of two, such as 0.25 and 0.125. They are exact as doubles and short
    // as decimals, which is why the checks below can compare with EXPECT_EQ.
    static const struct {
        unsigned int primary;
        unsigned int secondary;
        bool eastNorth;
        double primaryFactor;
        double secondaryFactor;
    } cases[] = {
        {4326, 0, false, 1.0, 1.0},       {4326, 0, true, 0.5, 1.0},
        {25832, 0, true, 0.25, 1.0},      {31467, 5783, true, 1.0, 2.0},
        {31467, 5783, false, 0.5, 0.125},
    };
    for (const auto& c : cases) {
        std::unique_ptr<AbstractCrs> written(creator->createFromCode(c.primary, c.secondary, true));
        written->setAxisOrderEastNorthOrLonLat(c.eastNorth);
        written->setScaleFactors(c.primaryFactor, c.secondaryFactor);
        const std::string name = written->getAliasOrIdentifier(false);
        // The text form refers to its CRS by name, so that name must be configured before reading.
        // Codes recur in the table, and asking the cache first avoids configuring a name twice.
        if (!creator->getFromNameCache(name, false)) {
            configure(name, c.primary, c.secondary);
        }
        const std::string text = written->getAsText();
        SCOPED_TRACE(text);
        std::unique_ptr<AbstractCrs> read(creator->createFromSpecialTextFormat(text));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->getPrimaryCode(), c.primary);
        EXPECT_EQ(read->getSecCompoundCode(), c.secondary);
        EXPECT_EQ(read->isAxisOrderEastNorthOrLonLat(), c.eastNorth);
        EXPECT_EQ(read->getPrimaryScaleFactor(), c.primaryFactor);
        // This compares with what the written CRS reports rather than with the table, so the test
        // does not depend on how setScaleFactors treats the second factor.
        EXPECT_EQ(read->getCompoundScaleFactor(), written->getCompoundScaleFactor());
        EXPECT_EQ(read->getAsText(), text);
    }
    EXPECT_EQ(liveOutsidePool(), 0);
}

// The same through the PROJ-backed factory: the CRSs a configuration holds
// write texts that a configuration without records parses back into the same
// codes, and their text forms read back through the configured names.
TEST(ProjRoundTripTest, ConfiguredCrsTextsReadBackThroughTheProjFactory) {
    // The configuration is returned before init() is called, so that the caller can still add
    // records to it.
    const auto makeConfig = [] {
        std::unique_ptr<CrsConfig> config(CrsConfig::createConfigFromId("proj4"));
        config->setConfigProperty("Proj4ConfigDir", projFixtureDir());
        return config;
    };
    // The codes 4326 and 0 give "EPSG:4326", while 31467 and 5783 give "EPSG:31467*EPSG:5783". The
    // same text serves as the record's identifier and later as the lookup key, so both uses must
    // go through this function.
    const auto identifierOf = [](const CodePair& codes) {
        return "EPSG:" + std::to_string(codes.primary) +
               (codes.secondary != 0 ? "*EPSG:" + std::to_string(codes.secondary) : std::string());
    };
    std::unique_ptr<CrsConfig> configured = makeConfig();
    for (const CodePair& codes : codePairs) {
        configured->addCrsConfigData(CrsConfigData(identifierOf(codes), ""));
    }
    configured->init();
    std::unique_ptr<CrsConfig> bare = makeConfig();
    bare->init();

    for (const CodePair& codes : codePairs) {
        // This pointer is borrowed from the configuration's cache and must not be deleted, unlike
        // the results of the create functions, which are held in a unique_ptr.
        const AbstractCrs* written = configured->getFromNameCache(identifierOf(codes), true);
        for (const std::string& name : writtenNames(*written)) {
            SCOPED_TRACE(name);
            const Crs read = bare->getCreator().createFromName(name, true, false);
            ASSERT_TRUE(read);
            EXPECT_FALSE(read.isHoldingConst());
            EXPECT_EQ(read->getPrimaryCode(), codes.primary);
            EXPECT_EQ(read->getSecCompoundCode(), codes.secondary);
            EXPECT_EQ(read->getDim(), written->getDim());
        }
        const std::string text = written->getAsText();
        SCOPED_TRACE(text);
        std::unique_ptr<AbstractCrs> read(
            configured->getCreator().createFromSpecialTextFormat(text));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->getAsText(), text);
        EXPECT_EQ(read->getSecCompoundCode(), codes.secondary);
        // The same text fails without a record for its name, which shows that the text form
        // depends on the configuration while the names above do not.
        EXPECT_THROW(bare->getCreator().createFromSpecialTextFormat(text), CrsNotConfigured);
    }
}

} // namespace
} // namespace test
} // namespace Terravex
