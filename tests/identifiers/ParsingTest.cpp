// Reading identifier texts: the accepted and the rejected forms, the order
// and flags of createFromName, the errors that leave it, and the text form.
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <terravex/obhelpers/Conversion.h>

#include "FakeCreator.h"

namespace Terravex {
namespace test {
namespace {

using ObHelpers::ConversionError;

// Names the parser that a table row is meant for, so that one table of texts can drive several
// parsers through runParser.
enum class Parser { Urn, Gml, Epsg, Wfs11 };

// The parser's result, owned so that a failing check leaks nothing.
std::unique_ptr<AbstractCrs> runParser(const FakeCreator& creator, Parser parser,
                                       const std::string& text) {
    switch (parser) {
    case Parser::Urn:
        return std::unique_ptr<AbstractCrs>(creator.createFromURN(text));
    case Parser::Gml:
        return std::unique_ptr<AbstractCrs>(creator.createFromGML(text));
    case Parser::Epsg:
        // The EPSG parser alone takes a flag for the EPSG defaults. It is set here so that the
        // result follows the same defaults as the FakeCrs that the accepted forms are compared
        // with.
        return std::unique_ptr<AbstractCrs>(creator.createFromEPSG(text, true));
    case Parser::Wfs11:
        return std::unique_ptr<AbstractCrs>(creator.createFromCrsURN_WFS_1_1(text));
    }
    // Each enumerator returns above, so control gets here only with a value outside the
    // enumeration. The line gives that path a defined result.
    return nullptr;
}

// The text goes into the message unchanged and without quotes, leading and trailing blanks
// included. For the empty text the message therefore has two spaces after "CRS".
std::string unknownSyntaxMessage(const std::string& name) {
    return "The requested CRS " + name +
           " is not available due to an unknown syntax or a missing identifier mapping";
}

// Used for createFromName, where the whole text is the name, and for the text form, where only the
// field before the first ";" is: "EPSG:4325;EN;1" is reported as "EPSG:4325".
std::string notConfiguredMessage(const std::string& name) {
    return "The requested CRS " + name + " is not set up in the configuration";
}

using AcceptedFormsTest = FakeCreatorTest;

// Each row is read twice, first by the parser it names and then by createFromName, which has to
// find that parser by itself. The codes must agree, while version, alias, axis order and
// dimensions are checked on the second result only.
TEST_F(AcceptedFormsTest, EveryFormGivesItsCodesThroughItsParserAndCreateFromName) {
    static const struct {
        const char* text;
        Parser parser;
        unsigned int primary;
        unsigned int secondary;
        // The version segment of the URN, kept as text. It is empty where the URN leaves the
        // segment empty and for the forms that have no such segment.
        const char* urnVersion;
        // True where the CRS must carry the complete input text as its alias, which holds for the
        // GML rows. False demands an empty alias, not just a different one.
        bool aliasIsText;
    } cases[] = {
        {"urn:ogc:def:crs:EPSG::4326", Parser::Urn, 4326, 0, "", false},
        {"urn:ogc:def:crs:EPSG:6.12:4326", Parser::Urn, 4326, 0, "6.12", false},
        {"urn:x-ogc:def:crs:EPSG:6.12:4326", Parser::Urn, 4326, 0, "6.12", false},
        {"urn:x-ogc:def:crs:EPSG::25832", Parser::Urn, 25832, 0, "", false},
        {"urn:ogc:def:crs:EPSG:: +4326 ", Parser::Urn, 4326, 0, "", false},
        {"urn:ogc:def:crs,crs:EPSG::31467,crs:EPSG::5783", Parser::Urn, 31467, 5783, "", false},
        {"urn:ogc:def:crs:EPSG::31467,crs:EPSG::5783", Parser::Urn, 31467, 5783, "", false},
        {"urn:x-ogc:def:crs,crs:EPSG:6.12:31467,crs:EPSG:6.12:5783", Parser::Urn, 31467, 5783,
         "6.12", false},
        // Members with different versions: the first member's version is kept.
        {"urn:ogc:def:crs,crs:EPSG:1:31467,crs:EPSG:2:5783", Parser::Urn, 31467, 5783, "1", false},
        // The type segment is whatever follows the last "," before its ":".
        {"urn:ogc:def:a,b,crs:EPSG::4326", Parser::Urn, 4326, 0, "", false},
        // An empty second code counts as no secondary code.
        {"urn:ogc:def:crs:EPSG::4326,crs:EPSG::", Parser::Urn, 4326, 0, "", false},
        {"http://www.opengis.net/gml/srs/epsg.xml#4326", Parser::Gml, 4326, 0, "", true},
        {"epsg.xml#25832", Parser::Gml, 25832, 0, "", true},
        {"http://a/epsg.xml#4326/epsg.xml#25832", Parser::Gml, 25832, 0, "", true},
        {"EPSG:4326", Parser::Epsg, 4326, 0, "", false},
        {"EPSG: +4326 ", Parser::Epsg, 4326, 0, "", false},
        {"EPSG:4326*EPSG:5783", Parser::Epsg, 4326, 5783, "", false},
        // The five characters after the "*" are skipped unread.
        {"EPSG:31467*abcde5783", Parser::Epsg, 31467, 5783, "", false},
        {"4326", Parser::Epsg, 4326, 0, "", false},
        {" 4326 ", Parser::Epsg, 4326, 0, "", false},
        {"+4326", Parser::Epsg, 4326, 0, "", false},
        {"4326*5783", Parser::Epsg, 4326, 5783, "", false},
        {"1234567*12345", Parser::Epsg, 1234567, 12345, "", false},
        {"urn:EPSG:geographicCRS:4326", Parser::Wfs11, 4326, 0, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        {
            // The inner block deletes this object before createFromName builds its own, so the two
            // results of a row never exist side by side.
            const std::unique_ptr<AbstractCrs> parsed = runParser(*creator, c.parser, c.text);
            // A fatal check, because the lines below dereference the pointer. It leaves the test
            // at the first row that gives null.
            ASSERT_NE(parsed, nullptr);
            EXPECT_EQ(parsed->getPrimaryCode(), c.primary);
            EXPECT_EQ(parsed->getSecCompoundCode(), c.secondary);
        }
        // No code has been allowed in this test, so onlyConfigured has to be false; with true, a
        // CRS that was read correctly would still be refused for its primary code.
        const Crs crs = creator->createFromName(c.text, true, false);
        ASSERT_TRUE(crs);
        // A CRS built from the text is held as non-const. A const one would mean that a configured
        // object had been borrowed instead.
        EXPECT_FALSE(crs.isHoldingConst());
        EXPECT_EQ(crs->getPrimaryCode(), c.primary);
        EXPECT_EQ(crs->getSecCompoundCode(), c.secondary);
        EXPECT_EQ(crs->getUrnVersion(), c.urnVersion);
        EXPECT_EQ(crs->getAlias(), c.aliasIsText ? std::string(c.text) : std::string());
        // Created with the EPSG defaults: axis order and dimensions from the codes.
        FakeCrs expected(*creator, crs->getTransformer(), c.primary, c.secondary, true);
        // The table holds no axis order or dimensions. They are taken from a second object built
        // from the same transformer and codes, so a new row needs its codes only.
        EXPECT_EQ(crs->isAxisOrderEastNorthOrLonLat(), expected.isAxisOrderEastNorthOrLonLat());
        EXPECT_EQ(crs->getPrimaryDim(), expected.getPrimaryDim());
        EXPECT_EQ(crs->getSecCompoundDim(), expected.getSecCompoundDim());
    }
    // The handles of all rows are out of scope here, so a count above 0 points to a CRS that one
    // of the two ways of reading left behind.
    EXPECT_EQ(liveOutsidePool(), 0);
}

// Code 4979 shows the flag in two properties at once: with the defaults it has three dimensions
// and is not east-north, without them it has two dimensions and is east-north.
TEST_F(AcceptedFormsTest, EpsgDefaultsFlagIsPassedOnByCreateFromEpsg) {
    std::unique_ptr<AbstractCrs> withDefaults(creator->createFromEPSG("EPSG:4979", true));
    std::unique_ptr<AbstractCrs> without(creator->createFromEPSG("EPSG:4979", false));
    ASSERT_NE(withDefaults, nullptr);
    ASSERT_NE(without, nullptr);
    EXPECT_EQ(withDefaults->getDim(), 3u);
    EXPECT_FALSE(withDefaults->isAxisOrderEastNorthOrLonLat());
    EXPECT_EQ(without->getDim(), 2u);
    EXPECT_TRUE(without->isAxisOrderEastNorthOrLonLat());
}

TEST_F(AcceptedFormsTest, OgcUrnBodyIsReadFromTheGivenPosition) {
    // Position 2 skips the "xx", so reading starts at "def:". What stands before the position is
    // not checked, which lets one function serve URN prefixes of different lengths.
    std::unique_ptr<AbstractCrs> crs(creator->createFromOgcUrn("xxdef:crs:EPSG:7:4326", 2));
    ASSERT_NE(crs, nullptr);
    EXPECT_EQ(crs->getPrimaryCode(), 4326u);
    EXPECT_EQ(crs->getUrnVersion(), "7");

    // The text has 21 characters, so 21 is the position just behind the last one and leaves an
    // empty body, while 22 is the first position past the end. std::string::substr would accept 21
    // but throw std::out_of_range for 22 and above; the result demanded here is null for each of
    // them.
    static const std::uint64_t beyond[] = {21, 22, 1000, std::numeric_limits<std::uint64_t>::max()};
    for (const std::uint64_t startPos : beyond) {
        SCOPED_TRACE(startPos);
        // The temporary owner deletes a CRS that is returned against expectation, so a failing
        // comparison does not leak.
        EXPECT_EQ(std::unique_ptr<AbstractCrs>(
                      creator->createFromOgcUrn("xxdef:crs:EPSG:7:4326", startPos)),
                  nullptr);
    }
    // The one creation belongs to the valid call at the top. The positions beyond the body must be
    // turned away before anything is created.
    EXPECT_EQ(creator->createCalls, 1);
}

using RejectedFormsTest = FakeCreatorTest;

// Each text is tried with both ways of reporting: null when throwIfUnavailable is false, the
// exception when it is true. The list holds near misses of the accepted forms, such as wrong case,
// a missing segment, a sign or a superfluous character, so loosening a parser shows up here.
TEST_F(RejectedFormsTest, TextsOfNoFormGiveNullOrTheUnknownSyntaxError) {
    static const char* const texts[] = {
        "",
        "urn:ogc:def:crs:EPSG:4326", // no version segment: the machine stops in state 3
        "urn:ogc:def:crs,crs:EPSG::31467,crs:EPSG::5783,crs:EPSG::5784",
        "urn:ogc:def:crs:OGC:1.3:CRS84",
        "URN:OGC:DEF:CRS:EPSG::4326",
        "urn:OGC:def:crs:EPSG::4326",
        "urn:ogc:DEF:crs:EPSG::4326",
        "urn:ogc:def:CRS:EPSG::4326",
        "urn:ogc:def:crs:epsg::4326",
        "urn:ogc:def:crs:EPSG::",
        "urn:ogc:def:crs:EPSG::,crs:EPSG::5783",
        "urn:ogc",
        "urn:ogc:",
        "urn:x-ogcc:def:crs:EPSG::4326",
        "urn:def:crs:EPSG::4326",
        "http://www.opengis.net/gml/srs/epsg.xml#abc",
        "http://www.opengis.net/gml/srs/epsg.xml#",
        "http://www.opengis.net/gml/srs/epsg.xml4326",
        "http://www.opengis.net/gml/srs/EPSG.xml#4326",
        "epsg:4326",
        "EPSG:abc",
        "EPSG:",
        "EPSG:4326*",
        "EPSG:4326*EPS", // fewer than five characters after the "*"
        "EPSG:4326*EPSG:",
        "EPSG:-4326",
        "EPSG:4326.0",
        "4326*",
        "*5783",
        " 4326         ", // 14 characters without "EPSG:" are not examined
        "4326*5783     ",
        "x urn:EPSG:geographicCRS:4326",
        "urn:EPSG:geographicCRS:",
        "urn:EPSG:geographicCRS:abc",
        "urn:EPSG:geographiccrs:4326",
        "CRS:84",
    };
    for (const char* const text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(creator->createFromName(text, false, false).get(), nullptr);
        try {
            // onlyConfigured is true as well, yet the error must be the one for unknown syntax and
            // not CrsNotConfigured: without a parsed CRS there is no primary code whose permission
            // could be checked.
            creator->createFromName(text, true, true);
            // Reached only if the call returned. ADD_FAILURE records the failure without leaving
            // the test, so the remaining texts are still tried.
            ADD_FAILURE() << "no exception";
        } catch (const CrsUnknownSyntaxOrAlias& e) {
            EXPECT_EQ(std::string(e.what()), unknownSyntaxMessage(text));
            EXPECT_EQ(e.getServiceExceptionCode(), "zqCrsUnavailable");
        }
    }
    // The texts must fail while they are being read. A CRS that was created and then thrown away
    // would also give null above, but would be counted here.
    EXPECT_EQ(creator->createCalls, 0);
}

// Code 0 is no EPSG code; read from a client's text it would give the
// library's own unknown CRS, or with a secondary code the default CRS.
TEST_F(RejectedFormsTest, PrimaryCodeZeroNamesNoCrsInAnyForm) {
    static const struct {
        const char* text;
        Parser parser;
    } cases[] = {
        {"urn:ogc:def:crs:EPSG::0", Parser::Urn},
        {"urn:x-ogc:def:crs:EPSG:6.12:0", Parser::Urn},
        {"urn:ogc:def:crs:EPSG:: +0 ", Parser::Urn},
        {"urn:ogc:def:crs,crs:EPSG::0,crs:EPSG::1", Parser::Urn},
        {"urn:ogc:def:crs,crs:EPSG::0,crs:EPSG::5783", Parser::Urn},
        {"http://www.opengis.net/gml/srs/epsg.xml#0", Parser::Gml},
        {"epsg.xml#00", Parser::Gml},
        {"EPSG:0", Parser::Epsg},
        {"EPSG:0*EPSG:5783", Parser::Epsg},
        {"0", Parser::Epsg},
        {" +0 ", Parser::Epsg},
        {"0*1", Parser::Epsg},
        {"0*5783", Parser::Epsg},
        {"urn:EPSG:geographicCRS:0", Parser::Wfs11},
    };
    // Allowing 0 rules out the permission check as the cause of a refusal, so the null results
    // have to come from the parsers themselves.
    creator->allow(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The result is null and not an exception, even for the URN parser, which does throw for a
        // code that is not a number. Zero in other spellings, such as "00" or " +0 ", must be
        // recognised after conversion, not by comparing text.
        EXPECT_EQ(runParser(*creator, c.parser, c.text), nullptr);
        EXPECT_FALSE(creator->createFromName(c.text, false, false));
        try {
            creator->createFromName(c.text, true, false);
            ADD_FAILURE() << "no exception";
        } catch (const CrsUnknownSyntaxOrAlias& e) {
            EXPECT_EQ(std::string(e.what()), unknownSyntaxMessage(c.text));
        }
    }
    // Checked before the valid text below, which does create a CRS and would raise the count.
    EXPECT_EQ(creator->createCalls, 0);
    // A secondary code 0 is no secondary code, as before.
    const Crs simple = creator->createFromName("EPSG:4326*EPSG:0", true, false);
    ASSERT_TRUE(simple);
    EXPECT_EQ(simple->getPrimaryCode(), 4326u);
    EXPECT_EQ(simple->getSecCompoundCode(), 0u);
}

// A parser answers a foreign form with null and does not throw. createFromName depends on this,
// since an exception from an early parser would keep the later ones from being asked.
TEST_F(RejectedFormsTest, EachParserRefusesTheOtherForms) {
    static const struct {
        const char* text;
        Parser parser;
    } cases[] = {
        {"EPSG:4326", Parser::Urn},
        {"http://www.opengis.net/gml/srs/epsg.xml#4326", Parser::Urn},
        {"urn:EPSG:geographicCRS:4326", Parser::Urn},
        {"urn:ogc:def:crs:EPSG::4326", Parser::Gml},
        {"EPSG:4326", Parser::Gml},
        {"urn:ogc:def:crs:EPSG::4326", Parser::Epsg},
        {"EPSG:4326;EN;1", Parser::Epsg},
        {"urn:EPSG:geographicCRS:4326", Parser::Epsg},
        {"EPSG:4326", Parser::Wfs11},
        {"4326", Parser::Wfs11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // "EPSG:4326;EN;1" is the form for createFromSpecialTextFormat. The EPSG parser must not
        // read its beginning as code 4326 and drop the rest.
        EXPECT_EQ(runParser(*creator, c.parser, c.text), nullptr);
    }
    EXPECT_EQ(creator->createCalls, 0);
}

using CreateFromNameTest = FakeCreatorTest;

TEST_F(CreateFromNameTest, ConfiguredNamesAreBorrowedWithoutParsingOrPermissionCheck) {
    // The returned addresses are kept because both entries have code 4326: comparing codes could
    // not tell which of the two was found.
    const AbstractCrs* const urn = configure("urn:ogc:def:crs:EPSG::4326", 4326);
    // No parser accepts "CRS:84", as the list of rejected texts shows. Finding it here proves that
    // the complete name is looked up before any parser runs.
    const AbstractCrs* const alias = configure("CRS:84", 4326);
    // Neither code is allowed: a configured name is returned all the same.
    static const struct {
        const char* name;
        bool throwIfUnavailable;
        bool onlyConfigured;
    } cases[] = {
        {"urn:ogc:def:crs:EPSG::4326", true, true},
        {"urn:ogc:def:crs:EPSG::4326", false, false},
        {"CRS:84", true, true},
        {"CRS:84", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Crs crs = creator->createFromName(c.name, c.throwIfUnavailable, c.onlyConfigured);
        EXPECT_TRUE(crs.isHoldingConst());
        // Compares addresses, so an equal copy would not do: the handle has to refer to the
        // configured object itself.
        EXPECT_TRUE(crs == (std::string(c.name) == "CRS:84" ? alias : urn));
    }
    EXPECT_EQ(creator->createCalls, 0);
    EXPECT_EQ(liveOutsidePool(), 0);
}

TEST_F(CreateFromNameTest, FirstParserThatAnswersWins) {
    // Each text is read by exactly one creation; the GML parser runs before
    // the EPSG parser (which would refuse the text anyway) and marks its CRS
    // with the URL as alias.
    static const struct {
        const char* text;
        bool hasAlias;
    } cases[] = {
        {"urn:ogc:def:crs:EPSG::4326", false},          {"EPSG:epsg.xml#4326", true},
        {"urn:EPSG:geographicCRS:epsg.xml#4326", true}, {"EPSG:4326", false},
        {"urn:EPSG:geographicCRS:4326", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The counter adds up over calls, so it is set back for each row. The check for exactly
        // one creation then concerns this text alone.
        creator->createCalls = 0;
        const Crs crs = creator->createFromName(c.text, true, false);
        ASSERT_TRUE(crs);
        EXPECT_EQ(creator->createCalls, 1);
        EXPECT_EQ(crs->getAlias().empty(), !c.hasAlias);
    }
}

// The permission is checked on a CRS that has already been created, so a refusal has to delete it
// again. The quiet and the throwing way are therefore each followed by a look at the number of
// live objects.
TEST_F(CreateFromNameTest, OnlyConfiguredRefusesAndDeletesCrsThatAreNotAllowed) {
    creator->allow(4326);
    creator->allow(31467);
    static const struct {
        const char* text;
        bool allowed;
    } cases[] = {
        {"EPSG:4326", true},
        {"urn:ogc:def:crs:EPSG::4326", true},
        // Only the primary code decides.
        {"EPSG:31467*EPSG:5783", true},
        {"EPSG:25832", false},
        {"http://www.opengis.net/gml/srs/epsg.xml#25832", false},
        {"urn:EPSG:geographicCRS:4979", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.allowed) {
            // Declared inside the branch so that the handle is gone before the count of live
            // objects at the end of the loop.
            const Crs crs = creator->createFromName(c.text, true, true);
            ASSERT_TRUE(crs);
            EXPECT_FALSE(crs.isHoldingConst());
        } else {
            EXPECT_EQ(creator->createFromName(c.text, false, true).get(), nullptr);
            // Counted here as well as at the end of the loop, so that a leak on the path returning
            // null is told apart from one on the throwing path.
            EXPECT_EQ(liveOutsidePool(), 0);
            try {
                creator->createFromName(c.text, true, true);
                ADD_FAILURE() << "no exception";
            } catch (const CrsNotConfigured& e) {
                EXPECT_EQ(std::string(e.what()), notConfiguredMessage(c.text));
                EXPECT_EQ(e.getServiceExceptionCode(), "zqCrsUnavailable");
            }
            // Without onlyConfigured the same text gives a CRS.
            EXPECT_NE(creator->createFromName(c.text, true, false).get(), nullptr);
        }
        EXPECT_EQ(liveOutsidePool(), 0);
    }
}

using ParserErrorsTest = FakeCreatorTest;

// Once a text has the shape of an OGC URN, a code that is not a number is an error and not a
// reason to try the next parser. "urn:ogc:def:crs:EPSG::4326:" shows how far the code reaches: the
// last segment runs to the end of the text, so "4326:" is converted and quoted.
TEST_F(ParserErrorsTest, ConversionErrorOfAnOgcUrnLeavesCreateFromName) {
    static const struct {
        const char* text;
        const char* quoted;
    } cases[] = {
        {"urn:ogc:def:crs:EPSG::43x6", "43x6"},
        {"urn:x-ogc:def:crs:EPSG:6.12:4326.0", "4326.0"},
        {"urn:ogc:def:crs:EPSG::4326:", "4326:"},
        {"urn:ogc:def:crs:EPSG::-4326", "-4326"},
        // The secondary code is converted first.
        {"urn:ogc:def:crs:EPSG::4x,crs:EPSG::5y", "5y"},
        {"urn:ogc:def:crs:EPSG::4326,crs:EPSG::5y", "5y"},
        {"urn:ogc:def:crs:EPSG::4x,crs:EPSG::5783", "4x"},
        // The URN parser runs before the GML parser, which would accept it.
        {"urn:ogc:def:crs:EPSG::epsg.xml#4326", "epsg.xml#4326"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // throwIfUnavailable governs the errors for unavailable CRS only. A conversion error has
        // to come out with either value, so callers passing false must still expect exceptions.
        for (const bool throwIfUnavailable : {false, true}) {
            try {
                creator->createFromName(c.text, throwIfUnavailable, false);
                ADD_FAILURE() << "no exception";
            } catch (const ConversionError& e) {
                EXPECT_EQ(std::string(e.what()),
                          std::string("convertTextToNumeric: Value '") + c.quoted + "'");
                EXPECT_EQ(e.getServiceExceptionCode(), "zqConversionError");
            }
        }
    }
    // The codes are converted before the CRS is created, so a bad code must not cause a creation,
    // not even when the other code of a compound is valid.
    EXPECT_EQ(creator->createCalls, 0);
}

// The digits of 7777 convert without trouble; it is the creation with this code that raises the
// ConversionError. The EPSG, GML and WFS parsers turn it into null, while the URN parser lets it
// pass.
TEST_F(ParserErrorsTest, ConversionErrorInsideCreationGivesNullExceptFromTheUrnParser) {
    static const struct {
        const char* text;
        Parser parser;
    } cases[] = {
        {"EPSG:7777", Parser::Epsg},
        {"7777*5783", Parser::Epsg},
        {"urn:EPSG:geographicCRS:7777", Parser::Wfs11},
        {"http://www.opengis.net/gml/srs/epsg.xml#7777", Parser::Gml},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(runParser(*creator, c.parser, c.text), nullptr);
        // createFromName goes on with the later parsers, and none accepts it.
        EXPECT_THROW(creator->createFromName(c.text, true, false), CrsUnknownSyntaxOrAlias);
    }
    EXPECT_THROW(std::unique_ptr<AbstractCrs>(creator->createFromURN("urn:ogc:def:crs:EPSG::7777")),
                 ConversionError);
    // The first flag is false and the error still comes out, so it is not turned into a null
    // result on the way through createFromName.
    EXPECT_THROW(creator->createFromName("urn:ogc:def:crs:EPSG::7777", false, false),
                 ConversionError);
}

// Misconfigured tells of a fault in the set-up, not in the text. No parser may turn it into null,
// otherwise createFromName would go on and report an unknown syntax instead.
TEST_F(ParserErrorsTest, MisconfiguredPassesOutOfEveryParser) {
    static const struct {
        const char* text;
        Parser parser;
    } cases[] = {
        {"urn:ogc:def:crs:EPSG::9999", Parser::Urn},
        {"urn:ogc:def:crs,crs:EPSG::9999,crs:EPSG::5783", Parser::Urn},
        {"http://www.opengis.net/gml/srs/epsg.xml#9999", Parser::Gml},
        {"EPSG:9999", Parser::Epsg},
        {"9999*5783", Parser::Epsg},
        {"urn:EPSG:geographicCRS:9999", Parser::Wfs11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_THROW(runParser(*creator, c.parser, c.text), Misconfigured);
        for (const bool throwIfUnavailable : {false, true}) {
            // onlyConfigured is true and 9999 is not allowed, yet CrsNotConfigured must not
            // appear: the creation fails before there is a CRS whose permission could be checked.
            EXPECT_THROW(creator->createFromName(c.text, throwIfUnavailable, true), Misconfigured);
        }
    }
    EXPECT_EQ(liveOutsidePool(), 0);
}

using TextFormTest = FakeCreatorTest;

TEST_F(TextFormTest, CopiesTheConfiguredCrsWithAxisOrderAndScaleFactorsFromTheText) {
    const AbstractCrs* const configured = configure("EPSG:4326", 4326);
    // The fields are name, axis order, primary factor and an optional secondary factor that
    // defaults to 1. Later fields are ignored unread, so "x" in fifth place does no harm. Blanks
    // are tolerated around a factor but not around the axis order: " 0.25 " reads as 0.25, whereas
    // "EN " is not "EN" and gives northing first.
    static const struct {
        const char* text;
        bool eastNorth;
        double primaryFactor;
        double secondaryFactor;
    } cases[] = {
        {"EPSG:4326;EN;1", true, 1.0, 1.0},       {"EPSG:4326;NE;0.5", false, 0.5, 1.0},
        {"EPSG:4326;en;2", false, 2.0, 1.0}, // only "EN" means easting first
        {"EPSG:4326;EN ;2", false, 2.0, 1.0},     {"EPSG:4326;;2", false, 2.0, 1.0},
        {"EPSG:4326;EN; 0.25 ", true, 0.25, 1.0}, {"EPSG:4326;EN;1;2", true, 1.0, 2.0},
        {"EPSG:4326;EN;1;2;9", true, 1.0, 2.0},   {"EPSG:4326;EN;1;2;x;;", true, 1.0, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<AbstractCrs> crs(creator->createFromSpecialTextFormat(c.text));
        ASSERT_NE(crs, nullptr);
        // A new object is required, because the axis order and factors of the text are set on it.
        // The caller owns and deletes it.
        EXPECT_NE(crs.get(), configured);
        EXPECT_EQ(crs->getPrimaryCode(), 4326u);
        EXPECT_EQ(crs->isAxisOrderEastNorthOrLonLat(), c.eastNorth);
        // Exact comparison is sound here, since 0.25, 0.5, 1 and 2 have exact binary
        // representations.
        EXPECT_EQ(crs->getPrimaryScaleFactor(), c.primaryFactor);
        EXPECT_EQ(crs->getSecCompoundScaleFactor(), c.secondaryFactor);
    }
    // The configured object is not changed.
    EXPECT_FALSE(configured->isAxisOrderEastNorthOrLonLat());
    EXPECT_EQ(configured->getPrimaryScaleFactor(), 1.0);
    // The configured object is still alive at this point and does not count; the copies made in
    // the loop must be gone.
    EXPECT_EQ(liveOutsidePool(), 0);
}

TEST_F(TextFormTest, FewerThanThreeFieldsGiveNull) {
    configure("EPSG:4326", 4326);
    // With the empty name configured too, the first field of each text below names a known CRS. A
    // null result can then only come from the missing fields, not from a failed lookup.
    configure("", 25832);
    static const char* const texts[] = {"EPSG:4326", "EPSG:4326;EN", "EPSG:4326;", ";", ";EN"};
    for (const char* const text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(std::unique_ptr<AbstractCrs>(creator->createFromSpecialTextFormat(text)),
                  nullptr);
        EXPECT_EQ(liveOutsidePool(), 0);
    }
}

// Empty text does not follow the rule for too few fields. Its name is looked up first, and if the
// empty name is configured the call ends in a FatalSubsystemError, whereas "EPSG:4326" with its
// single field gives null.
TEST_F(TextFormTest, EmptyTextIsNotConfiguredUnlessTheEmptyNameIs) {
    try {
        creator->createFromSpecialTextFormat("");
        ADD_FAILURE() << "no exception";
    } catch (const CrsNotConfigured& e) {
        EXPECT_EQ(std::string(e.what()), notConfiguredMessage(""));
    }
    configure("", 25832);
    try {
        creator->createFromSpecialTextFormat("");
        ADD_FAILURE() << "no exception";
    } catch (const FatalSubsystemError& e) {
        const std::string message = e.what();
        // Guards the subtraction below: the size is unsigned, so a message of fewer than three
        // characters would wrap to a huge position and make substr throw.
        ASSERT_GE(message.size(), 3u);
        EXPECT_EQ(message.substr(message.size() - 3), "114");
    }
    EXPECT_EQ(liveOutsidePool(), 0);
}

TEST_F(TextFormTest, UnknownNamesAndBadScaleFactorsThrowAndLeaveNothingBehind) {
    configure("EPSG:4326", 4326);
    // Names are compared exactly, so a leading blank or lower case makes them unknown. A URN for
    // the configured code is no substitute either, because this format looks the name up and does
    // not parse it. An empty factor field is an error, although a missing fourth field is not.
    static const struct {
        const char* text;
        const char* notConfigured; // the name quoted, or null for a ConversionError
        const char* quoted;        // the text a ConversionError quotes
    } cases[] = {
        {"EPSG:4325;EN;1", "EPSG:4325", nullptr},
        {" EPSG:4326;EN;1", " EPSG:4326", nullptr},
        {"epsg:4326;EN;1", "epsg:4326", nullptr},
        {"urn:ogc:def:crs:EPSG::4326;EN;1", "urn:ogc:def:crs:EPSG::4326", nullptr},
        {"EPSG:4326;EN;x", nullptr, "x"},
        {"EPSG:4326;EN;", nullptr, ""},
        {"EPSG:4326;EN;1;y", nullptr, "y"},
        {"EPSG:4326;EN;1;", nullptr, ""},
        {"EPSG:4326;EN;1 2", nullptr, "1 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            creator->createFromSpecialTextFormat(c.text);
            ADD_FAILURE() << "no exception";
        } catch (const CrsNotConfigured& e) {
            // Fails the row if the wrong kind of error arrives, and does so before a null pointer
            // would be made into a std::string.
            ASSERT_NE(c.notConfigured, nullptr);
            EXPECT_EQ(std::string(e.what()), notConfiguredMessage(c.notConfigured));
        } catch (const ConversionError& e) {
            ASSERT_NE(c.quoted, nullptr);
            EXPECT_EQ(std::string(e.what()),
                      std::string("convertTextToNumeric: Value '") + c.quoted + "'");
        }
        // In the row ending in "1;y" the first factor is already read when the second one fails.
        // Nothing created up to then may survive the exception.
        EXPECT_EQ(liveOutsidePool(), 0);
    }
}

// A factor that reads as a number but gives no usable point (none at all,
// every point on the origin, or beyond the range of doubles once divided
// out) is refused as an unreadable one is; the usable range runs from
// 2^-511 to 2^511 (about 1.5e-154 to 6.7e153).
TEST_F(TextFormTest, UnusableScaleFactorsAreRefused) {
    configure("EPSG:4326", 4326);
    // The last two values lie just outside the limits: 1e-155 is below 1.5e-154, and 1e154 is
    // above 6.7e153.
    static const char* const refused[] = {
        "0",   "-0",  "0.0",    "-1",     "-0.5",  "1e-300", "1e300",
        "inf", "nan", "1e-400", "5e-324", "1e309", "1e-155", "1e154",
    };
    for (const char* const factor : refused) {
        // Tries the factor in both places. In the second text the primary factor is a valid 1, so
        // the refusal has to come from the check of the secondary one.
        for (const std::string& text :
             {std::string("EPSG:4326;EN;") + factor, std::string("EPSG:4326;EN;1;") + factor}) {
            SCOPED_TRACE(text);
            EXPECT_THROW(std::unique_ptr<AbstractCrs>(creator->createFromSpecialTextFormat(text)),
                         ConversionError);
            EXPECT_EQ(liveOutsidePool(), 0);
        }
    }
    for (const char* const factor : {"1e-150", "1e150", "0.000001", "3600"}) {
        SCOPED_TRACE(factor);
        const std::string text = std::string("EPSG:4326;EN;") + factor + ";" + factor;
        std::unique_ptr<AbstractCrs> crs(creator->createFromSpecialTextFormat(text));
        ASSERT_NE(crs, nullptr);
        // The expected value comes from the same conversion as the factor under test, so exact
        // equality holds even for 0.000001, which has no exact binary form.
        const double expected = ObHelpers::convertTextToNumeric<double>(factor);
        EXPECT_EQ(crs->getPrimaryScaleFactor(), expected);
        EXPECT_EQ(crs->getSecCompoundScaleFactor(), expected);
    }
}

} // namespace
} // namespace test
} // namespace Terravex
