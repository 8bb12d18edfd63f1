// The lenient client forms of the property AcceptClientVariants: what each
// gives with the property on (and AcceptOgcHttpUri on or off), for
// configured and unconfigured CRSs, and that without it every one of them is
// refused as before.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <terravex/config/CrsConfig.h>
#include <terravex/crs/AbstractCrs.h>
#include <terravex/crs/Crs.h>
#include <terravex/errors/TransformationException.h>
#include <terravex/obhelpers/Exception.h>

#include "config/ConfigTestSupport.h"

using Terravex::AbstractCrs;
using Terravex::Crs;
using Terravex::CrsConfig;
using Terravex::CrsConfigData;
using Terravex::test::makeProjConfig;

namespace {

// EPSG:4326, CRS:84, EPSG:25832 and the compound 31467*5783; 4258 is in the
// PROJ fixture but not configured.
std::unique_ptr<CrsConfig> serverConfig(bool clientVariants, bool httpUris, bool withCrs84 = true) {
    // A flag that is off leaves its property unset instead of setting it to "false", so these
    // tests run against the library's default.
    std::unique_ptr<CrsConfig> config = makeProjConfig();
    if (clientVariants) {
        config->setConfigProperty("AcceptClientVariants", "true");
    }
    if (httpUris) {
        config->setConfigProperty("AcceptOgcHttpUri", "true");
    }
    config->addCrsConfigData(CrsConfigData("EPSG:4326", ""));
    // Leaving this record out lets a test show that the CRS84 spellings depend on a configured
    // CRS:84.
    if (withCrs84) {
        config->addCrsConfigData(CrsConfigData("CRS:84", ""));
    }
    config->addCrsConfigData(CrsConfigData("EPSG:25832", ""));
    // Only this exact pair is configured as a compound. EPSG:31467+5783 therefore expects the
    // cached object, while EPSG:25832+5783 expects one that is not cached, although 25832 is
    // configured on its own.
    config->addCrsConfigData(CrsConfigData("EPSG:31467*EPSG:5783", ""));
    // The caches are filled here from the records added so far, so properties and records have to
    // be in place before this call.
    config->init();
    return config;
}

// Builds the whole expected message, which is compared with what() in full. Passing the text as
// sent thus also proves that the refusal does not quote a rewritten canonical spelling.
std::string unknownSyntax(const std::string& name) {
    return "The requested CRS " + name +
           " is not available due to an unknown syntax or a missing identifier mapping";
}

// Labels for the two results of isAxisOrderEastNorthOrLonLat(): NE stands for false and EN for
// true. They are compared as std::string, by content and not by pointer.
const char* const NE = "NE";
const char* const EN = "EN";

// One row per lenient form, read by two tests: with the property on, text must behave like
// canonical; with it off, the last two flags pick which outcome is expected. Rows that omit those
// flags expect a plain refusal.
const struct VariantCase {
    const char* text;
    const char* canonical;
    bool needsHttpUris; // answered only with AcceptOgcHttpUri as well
    unsigned int primary;
    // Zero for a CRS that is not compound.
    unsigned int secondary;
    const char* axisOrder;
    // This depends on the spelling as well as the code: 4326 is configured, yet
    // urn:x-ogc:def:crs:EPSG:4326 expects false, while the x-ogc form of 25832 with version 6.12
    // expects true.
    bool cached; // the configured object (a borrowing handle)
    // Without the property: the OGC URN parser's ConversionError (true) or,
    // as for every other form, no CRS.
    bool conversionErrorWithout = false;
    // Also a name-cache key with AcceptOgcHttpUri: the URN the CRS writes
    // for its own axis order.
    bool httpUriKey = false;
} variantCases[] = {
    // URNs without a version segment.
    {"urn:ogc:def:crs:EPSG:4326", "urn:ogc:def:crs:EPSG::4326", false, 4326, 0, NE, true},
    {"urn:x-ogc:def:crs:EPSG:4326", "urn:x-ogc:def:crs:EPSG::4326", false, 4326, 0, NE, false},
    {"urn:ogc:def:crs:EPSG:4258", "urn:ogc:def:crs:EPSG::4258", false, 4258, 0, NE, false},
    // The strict parser reads "31467,crs" as the version and "EPSG:5783" as the code.
    {"urn:ogc:def:crs,crs:EPSG:31467,crs:EPSG:5783",
     "urn:ogc:def:crs,crs:EPSG::31467,crs:EPSG::5783", false, 31467, 5783, NE, true, true},
    // Scheme, namespace, words and authority in any case.
    {"URN:OGC:DEF:CRS:EPSG::4326", "urn:ogc:def:crs:EPSG::4326", false, 4326, 0, NE, true},
    {"urn:ogc:def:crs:epsg::4258", "urn:ogc:def:crs:EPSG::4258", false, 4258, 0, NE, false},
    {"Urn:X-OGC:Def:Crs:Epsg:6.12:25832", "urn:x-ogc:def:crs:EPSG:6.12:25832", false, 25832, 0, EN,
     true},
    {"URN:OGC:DEF:CRS:EPSG:25832", "urn:ogc:def:crs:EPSG::25832", false, 25832, 0, EN, true},
    {"epsg:4326", "EPSG:4326", false, 4326, 0, NE, true},
    {"Epsg:25832", "EPSG:25832", false, 25832, 0, EN, true},
    {"epsg:4258", "EPSG:4258", false, 4258, 0, NE, false},
    {"epsg:31467*epsg:5783", "EPSG:31467*EPSG:5783", false, 31467, 5783, NE, true},
    {"HTTP://WWW.OPENGIS.NET/def/crs/EPSG/0/4326", "http://www.opengis.net/def/crs/EPSG/0/4326",
     true, 4326, 0, NE, true},
    {"https://www.OpenGIS.net/DEF/CRS/epsg/0/25832", "https://www.opengis.net/def/crs/EPSG/0/25832",
     true, 25832, 0, EN, true},
    {"HTTP://WWW.OPENGIS.NET/def/crs/OGC/1.3/CRS84", "http://www.opengis.net/def/crs/OGC/1.3/CRS84",
     true, 4326, 0, EN, true},
    {"[epsg:25832]", "[EPSG:25832]", true, 25832, 0, EN, true},
    {"[ogc:CRS84]", "[OGC:CRS84]", true, 4326, 0, EN, true},
    // The CRS84 spellings of a configured CRS:84.
    {"urn:ogc:def:crs:OGC:1.3:CRS84", "CRS:84", false, 4326, 0, EN, true, false, true},
    {"urn:ogc:def:crs:OGC::CRS84", "CRS:84", false, 4326, 0, EN, true},
    {"URN:OGC:DEF:CRS:OGC:1.3:CRS84", "CRS:84", false, 4326, 0, EN, true},
    {"OGC:CRS84", "CRS:84", false, 4326, 0, EN, true},
    // h+v compounds.
    {"EPSG:31467+5783", "EPSG:31467*EPSG:5783", false, 31467, 5783, NE, true},
    {"EPSG:25832+5783", "EPSG:25832*EPSG:5783", false, 25832, 5783, EN, false},
    {"epsg:4258+5783", "EPSG:4258*EPSG:5783", false, 4258, 5783, NE, false},
};

// Resolves text and canonical through the same creator and compares the two results, once without
// and once with HTTP URIs. A row that needs HTTP URIs must be refused in the first run and
// answered in the second.
TEST(ClientVariants, EachFormGivesWhatItsCanonicalSpellingGives) {
    for (const bool httpUris : {false, true}) {
        const std::unique_ptr<CrsConfig> config = serverConfig(true, httpUris);
        const Terravex::CrsCreator& creator = config->getCreator();
        for (const VariantCase& c : variantCases) {
            SCOPED_TRACE(std::string(c.text) + (httpUris ? " with HTTP URIs" : ""));
            // With false as second argument a refusal comes back as an empty handle instead of an
            // exception, and false as third admits CRSs that are not configured, such as 4258.
            const Crs canonical = creator.createFromName(c.canonical, false, false);
            if (c.needsHttpUris && !httpUris) {
                EXPECT_FALSE(canonical);
                try {
                    creator.createFromName(c.text, true, false);
                    // Reached only if the call returns. Without it a form accepted by mistake
                    // would pass unnoticed, since the message check sits in the handler.
                    ADD_FAILURE() << "no exception";
                } catch (const Terravex::CrsUnknownSyntaxOrAlias& e) {
                    EXPECT_EQ(unknownSyntax(c.text), e.what());
                }
                continue;
            }
            const Crs crs = creator.createFromName(c.text, true, false);
            // ASSERT and not EXPECT, because the handles are dereferenced below. A failure here
            // ends the whole test, including the remaining rows and the second run.
            ASSERT_TRUE(crs);
            ASSERT_TRUE(canonical);
            EXPECT_EQ(c.primary, crs->getPrimaryCode());
            EXPECT_EQ(c.secondary, crs->getSecCompoundCode());
            EXPECT_EQ(c.axisOrder, std::string(crs->isAxisOrderEastNorthOrLonLat() ? EN : NE));
            EXPECT_EQ(c.cached, crs.isHoldingConst());
            // Identity is required only for configured objects, where both spellings must borrow
            // the same one. Other rows are held to equality and equal output.
            if (c.cached) {
                EXPECT_EQ(canonical.get(), crs.get());
            }
            // The same CRS and output forms as the canonical spelling.
            EXPECT_TRUE(*canonical == *crs);
            EXPECT_EQ(canonical->getDim(), crs->getDim());
            EXPECT_EQ(canonical->getUrnVersion(), crs->getUrnVersion());
            EXPECT_EQ(canonical->getAliasOrIdentifier(true), crs->getAliasOrIdentifier(true));
            EXPECT_EQ(canonical->getAliasOrAsOgcURN("", false), crs->getAliasOrAsOgcURN("", false));
            EXPECT_EQ(canonical->getAsOgcHttpUri(), crs->getAsOgcHttpUri());
            EXPECT_EQ(canonical->getAsText(), crs->getAsText());
        }
    }
}

// Only the exact value "true" is used to switch the forms on; unset, "false", "True" and "1" must
// all leave them off.
TEST(ClientVariants, WithoutThePropertyEveryFormIsRefusedAsBefore) {
    // The cast gives the list a single element type; a bare nullptr beside string literals would
    // not deduce one.
    for (const char* value : {static_cast<const char*>(nullptr), "false", "True", "1"}) {
        SCOPED_TRACE(value != nullptr ? value : "(unset)");
        std::unique_ptr<CrsConfig> config = makeProjConfig();
        if (value != nullptr) {
            config->setConfigProperty("AcceptClientVariants", value);
        }
        // Switched on so that the HTTP and CURIE rows are refused for their lenient spelling and
        // not because HTTP URIs are off.
        config->setConfigProperty("AcceptOgcHttpUri", "true");
        config->addCrsConfigData(CrsConfigData("EPSG:4326", ""));
        config->addCrsConfigData(CrsConfigData("CRS:84", ""));
        config->addCrsConfigData(CrsConfigData("EPSG:25832", ""));
        config->addCrsConfigData(CrsConfigData("EPSG:31467*EPSG:5783", ""));
        config->init();
        const Terravex::CrsCreator& creator = config->getCreator();
        EXPECT_FALSE(creator.isAcceptingClientVariants());
        for (const VariantCase& c : variantCases) {
            SCOPED_TRACE(c.text);
            // The parser's error comes through even though the second argument asks for no
            // exception, so this row cannot be checked for an empty handle.
            if (c.conversionErrorWithout) {
                EXPECT_THROW(creator.createFromName(c.text, false, false),
                             ObHelpers::ConversionError);
                continue;
            }
            // This text is itself a key here, so it resolves without the property, even with
            // onlyConfigured, to the object cached for CRS:84. Its upper-case twin in the table
            // carries no flag and must be refused.
            if (c.httpUriKey) {
                EXPECT_EQ(config->getFromNameCache(c.canonical, true),
                          creator.createFromName(c.text, true, true).get());
                continue;
            }
            // Each refusal is checked in both modes: an empty handle here, then the exception with
            // its message.
            EXPECT_FALSE(creator.createFromName(c.text, false, false));
            try {
                creator.createFromName(c.text, true, false);
                ADD_FAILURE() << "no exception";
            } catch (const Terravex::CrsUnknownSyntaxOrAlias& e) {
                EXPECT_EQ(unknownSyntax(c.text), e.what());
            }
        }
    }
}

// Covers three different refusals with the property on: a spelling that names nothing, a CRS that
// is understood but not configured, and a code PROJ does not accept.
TEST(ClientVariants, RefusalsQuoteTheTextAsSent) {
    const std::unique_ptr<CrsConfig> config = serverConfig(true, false, false);
    const Terravex::CrsCreator& creator = config->getCreator();
    // Without a configured CRS:84 its spellings name nothing.
    for (const char* text : {"OGC:CRS84", "urn:ogc:def:crs:OGC:1.3:CRS84"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(creator.createFromName(text, false, false));
        try {
            creator.createFromName(text, true, false);
            ADD_FAILURE() << "no exception";
        } catch (const Terravex::CrsUnknownSyntaxOrAlias& e) {
            EXPECT_EQ(unknownSyntax(text), e.what());
        }
    }
    // An unconfigured CRS with onlyConfigured.
    try {
        // The form is recognised, so the exception is CrsNotConfigured and not the unknown-syntax
        // one, and it still quotes epsg:4258 instead of EPSG:4258.
        creator.createFromName("epsg:4258", true, true);
        ADD_FAILURE() << "no exception";
    } catch (const Terravex::CrsNotConfigured& e) {
        EXPECT_EQ(std::string("The requested CRS epsg:4258 is not set up in the configuration"),
                  e.what());
    }
    // PROJ's refusal of a code passes as for the canonical spelling.
    EXPECT_THROW(creator.createFromName("epsg:9999", true, false), Terravex::Misconfigured);
}

// Here the lenient form stands in a configuration record instead of a request. The property is set
// before init(), which has to resolve the identifier.
TEST(ClientVariants, ConfiguredIdentifiersMayUseTheForms) {
    std::unique_ptr<CrsConfig> config = makeProjConfig();
    config->setConfigProperty("AcceptClientVariants", "true");
    config->addCrsConfigData(CrsConfigData("urn:ogc:def:crs:EPSG:25832", ""));
    config->init();
    EXPECT_TRUE(config->isCrsConfigured(25832u));
    // The record was written as a URN without a version segment, yet its object must be found
    // under the strict short name.
    EXPECT_NE(nullptr, config->getFromNameCache("EPSG:25832", false));
}

} // namespace
