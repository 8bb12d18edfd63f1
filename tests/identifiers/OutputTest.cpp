// Writing CRSs as text: identifier, OGC URN, URL, text form and alias.
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <terravex/identifiers/CRSindicationFormatInfo.h>

#include "FakeCreator.h"

namespace Terravex {
namespace test {
namespace {

using ObHelpers::UnexpectedException;

// getAsURL puts a "#" between this base and the filled-in template, so the base carries no "#" of
// its own.
const std::string urlBase = "http://www.opengis.net/gml/srs/epsg.xml";
// In a template the byte 1 stands for the primary code and the byte 2 for the secondary code;
// other bytes are copied. With the codes 31467 and 5783 the compound template below gives
// "31467,5783".
const std::string simpleTemplate = "\x01";
const std::string compoundTemplate = "\x01,\x02";

// The exact message is compared, so rewording it in the library makes these tests fail.
const char* const urlUnavailable = "URL representation for unknown or default SRS requested.";
const char* const textUnavailable =
    "Text representation of an unknown or the default SRS requested.";

// Selects the factory call for a row. The codes of a row are used for Epsg alone; the other two
// kinds take none.
enum class Kind { Epsg, Default, Unknown };

using OutputFormsTest = FakeCreatorTest;

// One CRS per row is written in every form, so that the forms can be compared for the same state.
// An alias is set but not preferred, which proves that it does not leak into any result.
TEST_F(OutputFormsTest, EveryFormOfSimpleCompoundAndCodelessCrs) {
    static const struct {
        const char* label;
        Kind kind;
        unsigned int primary;
        unsigned int secondary;
        bool forceDim2D;
        // Used in the URN when the version argument is empty; a version passed as argument wins.
        // With "6.12" here the urn column has "EPSG:6.12:4326" but the urnVersion column
        // "EPSG:7:4326".
        const char* ownVersion;
        double primaryFactor;
        // Appears in the text form of a compound CRS alone. The row "3D, scaled" sets 5.0, yet its
        // text ends after the primary factor: "EPSG:4979;NE;2".
        double secondaryFactor;
        const char* identifier;
        const char* urn;        // with an empty version argument
        const char* urnVersion; // with version "7"
        const char* url;        // null: UnexpectedException
        const char* text;       // null: UnexpectedException
    } cases[] = {
        {"simple", Kind::Epsg, 4326, 0, false, "", 1.0, 1.0, "EPSG:4326",
         "urn:ogc:def:crs:EPSG::4326", "urn:ogc:def:crs:EPSG:7:4326",
         "http://www.opengis.net/gml/srs/epsg.xml#4326", "EPSG:4326;NE;1"},
        {"simple with own version", Kind::Epsg, 4326, 0, false, "6.12", 1.0, 1.0, "EPSG:4326",
         "urn:ogc:def:crs:EPSG:6.12:4326", "urn:ogc:def:crs:EPSG:7:4326",
         "http://www.opengis.net/gml/srs/epsg.xml#4326", "EPSG:4326;NE;1"},
        {"simple projected, scaled", Kind::Epsg, 25832, 0, false, "", 0.3048, 2.0, "EPSG:25832",
         "urn:ogc:def:crs:EPSG::25832", "urn:ogc:def:crs:EPSG:7:25832",
         "http://www.opengis.net/gml/srs/epsg.xml#25832", "EPSG:25832;EN;0.3048"},
        {"3D, scaled", Kind::Epsg, 4979, 0, false, "", 2.0, 5.0, "EPSG:4979",
         "urn:ogc:def:crs:EPSG::4979", "urn:ogc:def:crs:EPSG:7:4979",
         "http://www.opengis.net/gml/srs/epsg.xml#4979", "EPSG:4979;NE;2"},
        {"compound", Kind::Epsg, 31467, 5783, false, "", 1.0, 1.0, "EPSG:31467*EPSG:5783",
         "urn:ogc:def:crs,crs:EPSG::31467,crs:EPSG::5783",
         "urn:ogc:def:crs,crs:EPSG:7:31467,crs:EPSG:7:5783",
         "http://www.opengis.net/gml/srs/epsg.xml#31467,5783", "EPSG:31467*EPSG:5783;NE;1;1"},
        {"compound with own version", Kind::Epsg, 31467, 5783, false, "6.12", 1.0, 1.0,
         "EPSG:31467*EPSG:5783", "urn:ogc:def:crs,crs:EPSG:6.12:31467,crs:EPSG:6.12:5783",
         "urn:ogc:def:crs,crs:EPSG:7:31467,crs:EPSG:7:5783",
         "http://www.opengis.net/gml/srs/epsg.xml#31467,5783", "EPSG:31467*EPSG:5783;NE;1;1"},
        {"compound, scaled", Kind::Epsg, 31467, 5783, false, "", 0.3048, 2.0,
         "EPSG:31467*EPSG:5783", "urn:ogc:def:crs,crs:EPSG::31467,crs:EPSG::5783",
         "urn:ogc:def:crs,crs:EPSG:7:31467,crs:EPSG:7:5783",
         "http://www.opengis.net/gml/srs/epsg.xml#31467,5783", "EPSG:31467*EPSG:5783;NE;0.3048;2"},
        // Made 2D: simple URN, but the URL still uses the compound template
        // and the text form keeps a fourth field (the factor of a 2D CRS).
        {"compound made 2D", Kind::Epsg, 31467, 5783, true, "", 0.3048, 2.0, "EPSG:31467*EPSG:5783",
         "urn:ogc:def:crs:EPSG::31467", "urn:ogc:def:crs:EPSG:7:31467",
         "http://www.opengis.net/gml/srs/epsg.xml#31467,5783", "EPSG:31467*EPSG:5783;NE;0.3048;1"},
        {"default", Kind::Default, 0, 1, false, "6.12", 1.0, 1.0, "", "", "", nullptr, nullptr},
        {"unknown", Kind::Unknown, 0, 0, false, "6.12", 1.0, 1.0, "", "", "", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The factories return raw pointers that the caller owns, hence the unique_ptr, which
        // frees the CRS even if a check throws.
        std::unique_ptr<AbstractCrs> crs(
            c.kind == Kind::Default   ? creator->createDefault()
            : c.kind == Kind::Unknown ? creator->createUnknown()
                                      : creator->createFromCode(c.primary, c.secondary, true));
        crs->setUrnVersion(c.ownVersion);
        crs->setScaleFactors(c.primaryFactor, c.secondaryFactor);
        crs->setAlias("CRS:84"); // not preferred below
        // Comes after the scale factors on purpose: the row "compound made 2D" has set the
        // secondary factor to 2, and its text must still end in 1.
        if (c.forceDim2D) {
            crs->forceDim2D();
        }
        EXPECT_EQ(crs->getAliasOrIdentifier(false), c.identifier);
        EXPECT_EQ(crs->getAliasOrAsOgcURN("", false), c.urn);
        EXPECT_EQ(crs->getAliasOrAsOgcURN("7", false), c.urnVersion);
        if (c.url) {
            EXPECT_EQ(crs->getAsURL(urlBase, simpleTemplate, compoundTemplate), c.url);
        } else {
            // A try block instead of EXPECT_THROW, because the message has to be checked as well.
            // ADD_FAILURE is not fatal, so the remaining checks and rows still run.
            try {
                crs->getAsURL(urlBase, simpleTemplate, compoundTemplate);
                ADD_FAILURE() << "no exception";
            } catch (const UnexpectedException& e) {
                EXPECT_STREQ(e.what(), urlUnavailable);
            }
        }
        if (c.text) {
            EXPECT_EQ(crs->getAsText(), c.text);
        } else {
            // The default CRS has the secondary code 1 in the table but no identifier, so it must
            // throw here just like the unknown CRS.
            try {
                crs->getAsText();
                ADD_FAILURE() << "no exception";
            } catch (const UnexpectedException& e) {
                EXPECT_STREQ(e.what(), textUnavailable);
            }
        }
    }
}

// Shows which template is used and how it is filled. Each row gives the other template a text that
// would produce a different URL, or leaves it empty, so a mix-up is noticed.
TEST_F(OutputFormsTest, UrlTemplatesReplaceOnlyTheBytesOneAndTwo) {
    std::unique_ptr<AbstractCrs> simple(creator->createFromCode(4326, 0, true));
    std::unique_ptr<AbstractCrs> compound(creator->createFromCode(31467, 5783, true));
    static const struct {
        // Decides which of the two CRSs is written, and with it which template counts. A simple
        // CRS filled into "\x01-\x02" gives "4326-0", as its missing secondary code is written as
        // 0.
        bool compound;
        const char* urlTemplate;
        const char* compoundTemplate;
        // One expected URL is split into two literals because a hex escape takes in all hex digits
        // that follow. Joined, "\x03" and "4326" would become a single escape.
        const char* url;
    } cases[] = {
        {false, "", "\x01", "B#"},
        {false, "abc", "\x01", "B#abc"},
        {false, "\x01-\x02", "", "B#4326-0"},
        {false, "\x03\x01\x01/", "",
         "B#\x03"
         "43264326/"},
        {true, "\x01", "", "B#"},
        {true, "\x01", "(\x02)(\x01)", "B#(5783)(31467)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const AbstractCrs& crs = c.compound ? *compound : *simple;
        EXPECT_EQ(crs.getAsURL("B", c.urlTemplate, c.compoundTemplate), c.url);
    }
}

// The factor is the last field of a simple CRS. It is written without an exponent, so 1e20 gives
// all 21 digits, and with up to 15 significant digits, so a third ends after fifteen threes.
TEST_F(OutputFormsTest, TextFormWritesShortDecimalScaleFactors) {
    std::unique_ptr<AbstractCrs> crs(creator->createFromCode(25832, 0, true));
    static const struct {
        double factor;
        // A std::string and not a char pointer, because the row for infinity expects a null byte
        // at the end, which a comparison of C strings would cut off.
        std::string text;
    } cases[] = {
        {100.0, "EPSG:25832;EN;100"},
        {-2.5, "EPSG:25832;EN;-2.5"},
        {1.0 / 3.0, "EPSG:25832;EN;0.333333333333333"},
        {1e20, "EPSG:25832;EN;100000000000000000000"},
        {std::numeric_limits<double>::infinity(), std::string("EPSG:25832;EN;") + '\0'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor);
        // The same CRS is reused, so each row must set its own factor before the text is read.
        crs->setPrimaryScaleFactor(c.factor);
        EXPECT_EQ(crs->getAsText(), c.text);
    }
    // Written in full this number has 49 digits, more than the conversion buffer holds. The error
    // must come out as an exception instead of a shortened number.
    crs->setPrimaryScaleFactor(1e48);
    try {
        crs->getAsText();
        ADD_FAILURE() << "no exception";
    } catch (const UnexpectedException& e) {
        EXPECT_STREQ(e.what(), "Internal error converting double to string: buffer too small.");
    }
}

using AliasPreferenceTest = FakeCreatorTest;

// Covers a CRS with codes and one without. The codeless one would give an empty identifier and URN
// and no URL, so its alias has to be looked at before any form is built.
TEST_F(AliasPreferenceTest, APresentAliasIsTheWholeResultWhenPreferred) {
    std::unique_ptr<AbstractCrs> epsg(creator->createFromCode(4326, 0, true));
    std::unique_ptr<AbstractCrs> codeless(creator->createDefault());
    epsg->setAlias("CRS:84");
    codeless->setAlias("CRS:84");
    // The list holds borrowed pointers, since an initializer list cannot give up unique_ptrs; the
    // two owners above outlive the loop.
    for (const AbstractCrs* const crs : {epsg.get(), codeless.get()}) {
        SCOPED_TRACE(crs->getPrimaryCode());
        EXPECT_EQ(crs->getAliasOrIdentifier(true), "CRS:84");
        EXPECT_EQ(crs->getAliasOrAsOgcURN("", true), "CRS:84");
        EXPECT_EQ(crs->getAliasOrAsOgcURN("7", true), "CRS:84");
        // The value 7 selects no form and would give an empty text without the alias. With the
        // alias preferred, the format does not matter at all.
        for (const int format : {0, 1, 2, 7}) {
            CRSindicationFormatInfo info;
            info.format = static_cast<CRSindicationFormat>(format);
            EXPECT_EQ(crs->getAliasOrAsFormat(info, true), "CRS:84");
        }
    }
    // The alias is still set here, so it is the flag alone that switches back to the codes.
    EXPECT_EQ(epsg->getAliasOrIdentifier(false), "EPSG:4326");
    EXPECT_EQ(epsg->getAliasOrAsOgcURN("", false), "urn:ogc:def:crs:EPSG::4326");
}

// Preferring an alias that was not set must fall back to the requested form, not return an empty
// text.
TEST_F(AliasPreferenceTest, AnEmptyAliasIsNeverPreferred) {
    std::unique_ptr<AbstractCrs> crs(creator->createFromCode(4326, 0, true));
    EXPECT_EQ(crs->getAliasOrIdentifier(true), "EPSG:4326");
    EXPECT_EQ(crs->getAliasOrAsOgcURN("", true), "urn:ogc:def:crs:EPSG::4326");
    CRSindicationFormatInfo info;
    info.format = Identifier;
    EXPECT_EQ(crs->getAliasOrAsFormat(info, true), "EPSG:4326");
}

using FormatInfoTest = FakeCreatorTest;

// The format info carries everything the three forms need. The alias is set but must not appear,
// not even for a format that selects no form.
TEST_F(FormatInfoTest, TheFormatSelectsTheFormWithoutTheAlias) {
    std::unique_ptr<AbstractCrs> compound(creator->createFromCode(31467, 5783, true));
    compound->setAlias("DHDN / GK 3 + DHHN92");
    compound->setUrnVersion("6.12");
    CRSindicationFormatInfo info;
    info.urnVersion = "7";
    info.urlBase = "B";
    info.urlTemplate = "\x01";
    info.urlCompoundTemplate = "\x01/\x02";
    static const struct {
        // An int, so that the table can also hold values outside the named formats. These give an
        // empty text and no exception.
        int format;
        const char* text;
    } cases[] = {
        {OgcUrn, "urn:ogc:def:crs,crs:EPSG:7:31467,crs:EPSG:7:5783"},
        {Url, "B#31467/5783"},
        {Identifier, "EPSG:31467*EPSG:5783"},
        {3, ""},
        {7, ""},
        {-1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        info.format = static_cast<CRSindicationFormat>(c.format);
        EXPECT_EQ(compound->getAliasOrAsFormat(info, false), c.text);
    }
    info.format = OgcUrn;
    // With the version in the format info empty, the CRS's own "6.12" is used, the same rule as
    // for a direct call of getAliasOrAsOgcURN.
    info.urnVersion.clear();
    EXPECT_EQ(compound->getAliasOrAsFormat(info, false),
              "urn:ogc:def:crs,crs:EPSG:6.12:31467,crs:EPSG:6.12:5783");
}

// The three checks fix the order: a preferred, non-empty alias is returned before the URL is
// attempted, and otherwise the exception of getAsURL passes through.
TEST_F(FormatInfoTest, UrlFormOfACodelessCrsThrowsUnlessItsAliasIsPreferred) {
    std::unique_ptr<AbstractCrs> crs(creator->createUnknown());
    CRSindicationFormatInfo info;
    info.format = Url;
    // The alias is preferred but still empty, so it does not prevent the exception.
    EXPECT_THROW(crs->getAliasOrAsFormat(info, true), UnexpectedException);
    crs->setAlias("none");
    EXPECT_THROW(crs->getAliasOrAsFormat(info, false), UnexpectedException);
    EXPECT_EQ(crs->getAliasOrAsFormat(info, true), "none");
}

} // namespace
} // namespace test
} // namespace Terravex
