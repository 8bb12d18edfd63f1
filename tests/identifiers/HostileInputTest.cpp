// Identifier texts from network clients: however long or odd, a text gives a
// CRS, nothing, or one of the named exceptions, and leaves nothing behind.
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeCreator.h"

namespace Terravex {
namespace test {
namespace {

using ObHelpers::ConversionError;

// Reserves the full length first, so that a text of about a megabyte is built without repeated
// reallocation. With times 0 the result is empty.
std::string repeat(const std::string& piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// 2^20 = 1048576 bytes. Some cases divide it by the length of a piece to stay just below that
// size: megabyte / 9 = 116508 copies of the 9 bytes of "epsg.xml#" make 1048572 bytes.
const std::size_t megabyte = 1 << 20;

// What createFromName does when its second argument is false: Empty is a result that converts to
// false, Created one that converts to true, ConversionFails a ConversionError. With true as the
// second argument, an Empty text must throw CrsUnknownSyntaxOrAlias instead.
enum class Outcome { Empty, Created, ConversionFails };

// The text is a std::string because some cases hold NUL bytes, at which a const char* would appear
// to end. primary is compared only if a CRS comes back, so the cases without one leave it at 0.
struct HostileCase {
    const char* label;
    std::string text;
    Outcome outcome;
    unsigned int primary;
};

// Three tests share this list, and each call builds all the texts again. A case added here must
// therefore also give the same outcome with client variants accepted, and must pass through each
// parser in EveryParserCopesWithEveryText.
std::vector<HostileCase> hostileCases() {
    const std::string fortyDigits(40, '9');
    // Cases with a NUL give their byte count, since std::string would otherwise stop at the NUL:
    // "EPSG:4326" is 9 bytes and the NUL makes 10. The literal after the GML marker is split
    // because an octal escape takes up to three digits, so \04326 would be read as the character
    // \043 followed by 26.
    return {
        {"empty", "", Outcome::Empty, 0},
        {"one colon", ":", Outcome::Empty, 0},
        {"thousands of colons", std::string(5000, ':'), Outcome::Empty, 0},
        {"thousands of commas", std::string(5000, ','), Outcome::Empty, 0},
        {"thousands of semicolons", std::string(5000, ';'), Outcome::Empty, 0},
        {"thousands of stars", std::string(5000, '*'), Outcome::Empty, 0},
        {"URN prefix and colons", "urn:ogc:" + std::string(5000, ':'), Outcome::Empty, 0},
        {"URN version and colons", "urn:ogc:def:crs:EPSG:" + std::string(5000, ':'),
         Outcome::ConversionFails, 0},
        {"URN code and commas", "urn:ogc:def:crs:EPSG::4326" + std::string(5000, ','),
         Outcome::Empty, 0},
        {"URN commas in the type segment",
         "urn:ogc:def:" + std::string(5000, ',') + "crs:EPSG::4326", Outcome::Created, 4326},
        {"URN with many members", "urn:ogc:def:crs" + repeat(",crs:EPSG::4326", 2000),
         Outcome::Empty, 0},
        {"URN code of 40 digits", "urn:ogc:def:crs:EPSG::" + fortyDigits, Outcome::ConversionFails,
         0},
        {"URN code of a megabyte of digits", "urn:ogc:def:crs:EPSG::" + std::string(megabyte, '7'),
         Outcome::ConversionFails, 0},
        {"URN version of a megabyte",
         "urn:ogc:def:crs:EPSG:" + std::string(megabyte, 'v') + ":4326", Outcome::Created, 4326},
        {"EPSG code of 40 digits", "EPSG:" + fortyDigits, Outcome::Empty, 0},
        {"bare code of 13 digits", std::string(13, '9'), Outcome::Empty, 0},
        {"EPSG code and secondary of 40 digits", "EPSG:4326*EPSG:" + fortyDigits, Outcome::Empty,
         0},
        {"EPSG prefix and stars", "EPSG:" + std::string(megabyte, '*'), Outcome::Empty, 0},
        {"GML code of 40 digits", "epsg.xml#" + fortyDigits, Outcome::Empty, 0},
        {"WFS 1.1 code of 40 digits", "urn:EPSG:geographicCRS:" + fortyDigits, Outcome::Empty, 0},
        {"bytes above 127", "\x80\xff\xfe\xc3\xa9", Outcome::Empty, 0},
        {"EPSG code with bytes above 127", "EPSG:43\xc3\xa9", Outcome::Empty, 0},
        {"URN code with bytes above 127", "urn:ogc:def:crs:EPSG::\xff", Outcome::ConversionFails,
         0},
        {"URN authority with bytes above 127", "urn:ogc:def:crs:\xc3\x89PSG::4326", Outcome::Empty,
         0},
        {"NUL after an EPSG code", std::string("EPSG:4326\0", 10), Outcome::Empty, 0},
        {"NUL inside the prefix", std::string("EPSG\0:4326", 10), Outcome::Empty, 0},
        {"NUL alone", std::string(1, '\0'), Outcome::Empty, 0},
        {"NUL after a URN code", std::string("urn:ogc:def:crs:EPSG::4326\0", 27),
         Outcome::ConversionFails, 0},
        {"NUL after the GML marker",
         std::string("epsg.xml#\0"
                     "4326",
                     14),
         Outcome::Empty, 0},
        {"megabyte of letters", std::string(megabyte, 'a'), Outcome::Empty, 0},
        {"megabyte of GML markers", repeat("epsg.xml#", megabyte / 9) + "4326", Outcome::Created,
         4326},
        {"megabyte before a WFS 1.1 URN",
         std::string(megabyte, 'x') + "urn:EPSG:geographicCRS:4326", Outcome::Empty, 0},
        // createFromName reads no HTTP URI, however it looks.
        {"HTTP URI", "http://www.opengis.net/def/crs/EPSG/0/4326", Outcome::Empty, 0},
        {"HTTP URI with a megabyte of slashes",
         "http://www.opengis.net/def/crs/EPSG/" + std::string(megabyte, '/'), Outcome::Empty, 0},
        {"compound HTTP URI with a megabyte of separators",
         "http://www.opengis.net/def/crs-compound?1=" + repeat("&2=", megabyte / 3), Outcome::Empty,
         0},
    };
}

std::string httpUri(const std::string& version, const std::string& code) {
    return "http://www.opengis.net/def/crs/EPSG/" + version + "/" + code;
}

using HostileInputTest = FakeCreatorTest;

// Where nothing is expected, the text is tried again with true as the second argument, so both
// ways of reporting an unread text are covered. An exception of an unexpected type leaves the test
// body.
TEST_F(HostileInputTest, CreateFromNameGivesACrsNothingOrAConversionError) {
    for (const HostileCase& c : hostileCases()) {
        SCOPED_TRACE(c.label);
        try {
            const Crs crs = creator->createFromName(c.text, false, false);
            // Reached only if nothing was thrown, so a case that expects a ConversionError has
            // already failed here. The ASSERT macros return from the whole test and thus skip the
            // remaining cases.
            ASSERT_NE(c.outcome, Outcome::ConversionFails) << "no exception";
            ASSERT_EQ(static_cast<bool>(crs), c.outcome == Outcome::Created);
            if (crs) {
                EXPECT_EQ(crs->getPrimaryCode(), c.primary);
            }
        } catch (const ConversionError& e) {
            EXPECT_EQ(c.outcome, Outcome::ConversionFails) << e.what();
        }
        if (c.outcome == Outcome::Empty) {
            EXPECT_THROW(creator->createFromName(c.text, true, false), CrsUnknownSyntaxOrAlias);
        }
        // crs went out of scope with the try block, so the handle of this test no longer keeps a
        // CRS alive when the count is taken.
        EXPECT_EQ(liveOutsidePool(), 0);
    }
}

// What createFromName makes of text: the codes of the CRS, "none", or the
// exception's message.
std::string outcomeOf(const FakeCreator& creator, const std::string& text) {
    try {
        const Crs crs = creator.createFromName(text, false, false);
        // Both codes go into the text, so 4326 alone gives "4326*0" and a CRS that differs only in
        // its secondary code compares as different.
        return crs ? std::to_string(crs->getPrimaryCode()) + "*" +
                         std::to_string(crs->getSecCompoundCode())
                   : "none";
    } catch (const std::exception& e) {
        return std::string("exception: ") + e.what();
    }
}

// Besides the shared cases, this test adds lenient spellings that carry a further oddity, such as
// a lower-case prefix with a blank, a trailing slash, a percent-encoded digit or too many digits.
TEST_F(HostileInputTest, LenientFormsChangeNothingForHostileTexts) {
    const std::string fortyDigits(40, '9');
    const std::string longVersion(5000, '1');
    std::vector<std::string> texts;
    for (const HostileCase& c : hostileCases()) {
        texts.push_back(c.text);
    }
    // The vector type is spelled out because the list mixes std::string and const char*, from
    // which a range-based for could not deduce one element type. The temporary lives until the
    // loop ends.
    for (const std::string& text : std::vector<std::string>{
             "urn:ogc:def:crs:EPSG:" + fortyDigits,
             "URN:OGC:DEF:CRS:EPSG::" + fortyDigits,
             "URN:OGC:DEF:CRS:EPSG:" + longVersion + ":4326",
             "urn:ogc:def:crs:EPSG:" + std::string(megabyte, '7'),
             "urn:ogc:def:crs:EPSG: 4326",
             "urn:ogc:def:crs:EPSG:4326/",
             "urn:ogc:def:crs:EPSG:%34326",
             "urn:ogc:def:crs:EPSG:4326%00",
             std::string("urn:ogc:def:crs:EPSG:4326\0", 26),
             "epsg:" + fortyDigits,
             "epsg: 4326",
             "epsg:4326/",
             "epsg:%34326",
             "EPSG:4326+" + fortyDigits,
             "EPSG:4326+%35783",
             "EPSG:4326+ 5783",
             "OGC:CRS84" + std::string(megabyte, ' '),
             "OGC:CRS84/",
             "OGC:CRS84%00",
             "urn:ogc:def:crs:OGC:" + longVersion + ":CRS84",
             "[epsg:" + std::string(megabyte, '4') + "]",
             "[epsg:4326 ]",
             "HTTP://WWW.OPENGIS.NET/def/crs/EPSG/" + longVersion + "/4326",
             "HTTP://WWW.OPENGIS.NET/def/crs/EPSG/0/" + fortyDigits,
             "HTTP://WWW.OPENGIS.NET/def/crs/EPSG/0/4326/",
             "HTTP://WWW.OPENGIS.NET/def/crs/EPSG/0/%34326",
         }) {
        texts.push_back(text);
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i].substr(0, 80));
        // The setting stays on the creator, so it has to be switched off again for each text.
        // Otherwise, from the second text on, both outcomes would be lenient and the comparison
        // would prove nothing.
        creator->setAcceptClientVariants(false);
        const std::string strict = outcomeOf(*creator, texts[i]);
        creator->setAcceptClientVariants(true);
        // Exceptions are compared by their message, so accepting variants must not even change the
        // wording of an error.
        EXPECT_EQ(outcomeOf(*creator, texts[i]), strict);
        EXPECT_EQ(liveOutsidePool(), 0);
    }
}

TEST_F(HostileInputTest, EveryParserCopesWithEveryText) {
    // Each parser called directly: a CRS, null, or an exception of the
    // family, and no CRS left alive afterwards.
    configure("", 4326);
    configure("EPSG:4326", 4326);
    std::vector<std::string> texts;
    for (const HostileCase& c : hostileCases()) {
        texts.push_back(c.text);
    }
    texts.push_back(std::string(megabyte, ';'));
    texts.push_back("EPSG:4326" + std::string(megabyte, ';'));
    texts.push_back("EPSG:4326;EN;" + std::string(megabyte, '5'));
    texts.push_back(std::string("EPSG:4326;EN;1\0", 15));

    // Start positions for createFromOgcUrn. In "urn:ogc:def:crs:EPSG::4326", 8 lies just after
    // "urn:ogc:" and 22 on the first digit of the code. In shorter texts they lie beyond the end,
    // and the largest value would wrap round to 0 if 1 were added to it.
    static const std::uint64_t startPositions[] = {0, 1, 8, 22,
                                                   std::numeric_limits<std::uint64_t>::max()};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string& text = texts[i];
        const auto survive = [&](const char* parser, auto&& call) {
            SCOPED_TRACE(parser);
            try {
                // Runs the call inside the try block, owns whatever the parser returns and frees
                // it at the end of the block, before the objects are counted below.
                std::unique_ptr<AbstractCrs> crs(call());
            } catch (const ConversionError&) {
            } catch (const CrsNotConfigured&) {
            } catch (const FatalSubsystemError&) {
            } catch (const std::exception& e) {
                // Handlers are tried in order, so an exception arrives here only if it is of none
                // of the named types, for instance a std::out_of_range from a string access past
                // the end. The test then goes on with the next parser.
                ADD_FAILURE() << "unexpected exception: " << e.what();
            }
            EXPECT_EQ(liveOutsidePool(), 0);
        };
        survive("URN", [&] { return creator->createFromURN(text); });
        for (const std::uint64_t startPos : startPositions) {
            survive("OGC URN", [&] { return creator->createFromOgcUrn(text, startPos); });
        }
        survive("GML", [&] { return creator->createFromGML(text); });
        survive("EPSG", [&] { return creator->createFromEPSG(text, false); });
        survive("WFS 1.1", [&] { return creator->createFromCrsURN_WFS_1_1(text); });
        survive("OGC HTTP URI", [&] { return creator->createFromOgcHttpUri(text); });
        survive("text form", [&] { return creator->createFromSpecialTextFormat(text); });
    }
}

TEST_F(HostileInputTest, OgcHttpUriParserReadsHugeTextsOnceAndStaysInside) {
    const std::string compound = "http://www.opengis.net/def/crs-compound?1=";
    const std::string member = httpUri("0", "31467");
    // The compound prefix is 42 bytes and a member 43. 20000 further members of 46 bytes, "&2="
    // included, make 920000 bytes. 20000 prefixes in a row make 840000, and would take a parser
    // that descended into each one 20000 levels deep. The texts cut short end where more is still
    // expected, so reading on would leave the text.
    static const struct {
        const char* label;
        std::string text;
        unsigned int primary; // 0: null
    } cases[] = {
        {"version of a megabyte", httpUri(std::string(megabyte, 'v'), "4326"), 4326},
        {"code of a megabyte of digits", httpUri("0", std::string(megabyte, '7')), 0},
        {"megabyte of slashes after the code", httpUri("0", "4326") + std::string(megabyte, '/'),
         0},
        {"megabyte of separators", compound + repeat("&2=", megabyte / 3), 0},
        {"megabyte of members", compound + member + repeat("&2=" + member, 20000), 0},
        {"compound prefixes", repeat(compound, 20000) + member + "&2=" + member, 0},
        {"cut after the scheme", "http://", 0},
        {"cut inside the scheme", "https:/", 0},
        {"cut inside the path", "http://www.opengis.net/def/cr", 0},
        {"cut after the compound prefix", compound, 0},
        {"cut inside the second member", compound + member + "&2=http://www.open", 0},
        {"NUL after the compound prefix", compound + std::string(1, '\0') + member, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::unique_ptr<AbstractCrs> crs(creator->createFromOgcHttpUri(c.text));
        // Null is mapped to 0, so one comparison covers the refused texts and the accepted one. An
        // exception would fail the test, as nothing is caught here.
        EXPECT_EQ(crs ? crs->getPrimaryCode() : 0u, c.primary);
    }
    EXPECT_EQ(liveOutsidePool(), 0);
}

TEST_F(HostileInputTest, TextFormWithManyFieldsReadsOnlyTheFirstFour) {
    configure("EPSG:4326", 4326);
    std::unique_ptr<AbstractCrs> crs(
        creator->createFromSpecialTextFormat("EPSG:4326;EN;0.5;2" + std::string(megabyte, ';')));
    ASSERT_NE(crs, nullptr);
    EXPECT_EQ(crs->getPrimaryScaleFactor(), 0.5);
    EXPECT_EQ(crs->getSecCompoundScaleFactor(), 2.0);
    // Here the fields after the name are empty, and that must be an error, whereas the surplus
    // empty fields above do no harm. The unique_ptr would free a CRS if the call returned one.
    EXPECT_THROW(std::unique_ptr<AbstractCrs>(creator->createFromSpecialTextFormat(
                     "EPSG:4326" + std::string(megabyte, ';'))),
                 ConversionError);
}

} // namespace
} // namespace test
} // namespace Terravex
