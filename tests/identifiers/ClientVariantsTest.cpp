// The lenient client forms: which texts are one and the canonical spelling
// each is read as, the near misses and hostile texts that are none, and
// that createFromName reads them only when the factory accepts them.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "FakeCreator.h"
#include "identifiers/ClientVariants.h"

namespace Terravex {
namespace test {
namespace {

using identifiers::readClientVariant;

// Feeds texts to readClientVariant, which returns true and writes the canonical spelling for a
// lenient form, and otherwise returns false and leaves its output argument alone. The first two
// tests check that contract on accepted and refused texts without a factory. The last one goes
// through createFromName on a FakeCreator, where the forms count only after
// setAcceptClientVariants(true), and where configured names take precedence. That test also
// depends on the fixture's count of live CRS objects to show that none is left over.
TEST(ClientVariantForms, EachFormIsReadAsItsCanonicalSpelling) {
    // A null canonical marks a text that needs no rewriting, for which the function returns false
    // just as for an unknown text. A missing URN version becomes an empty one, so "EPSG:4326"
    // inside a URN turns into "EPSG::4326", while a given version such as 6.12 is kept. The short
    // compound "EPSG:25832+5783" becomes "EPSG:25832*EPSG:5783", and the accepted URN and short
    // spellings of CRS84 become "CRS:84".
    static const struct {
        const char* text;
        const char* canonical;
    } cases[] = {
        {"urn:ogc:def:crs:EPSG:4326", "urn:ogc:def:crs:EPSG::4326"},
        {"urn:x-ogc:def:crs:EPSG:4326", "urn:x-ogc:def:crs:EPSG::4326"},
        {"URN:OGC:DEF:CRS:EPSG::4326", "urn:ogc:def:crs:EPSG::4326"},
        {"urn:ogc:def:crs:epsg::4258", "urn:ogc:def:crs:EPSG::4258"},
        {"URN:X-OGC:DEF:CRS:EPSG:6.12:4326", "urn:x-ogc:def:crs:EPSG:6.12:4326"},
        {"urn:ogc:def:crs:EPSG:9.8.15:4294967295", nullptr}, // canonical already
        {"urn:ogc:def:crs,crs:EPSG:31467,crs:EPSG:5783",
         "urn:ogc:def:crs,crs:EPSG::31467,crs:EPSG::5783"},
        {"urn:ogc:def:crs:EPSG:31467,crs:EPSG:5783", "urn:ogc:def:crs:EPSG::31467,crs:EPSG::5783"},
        {"URN:OGC:DEF:CRS,CRS:EPSG:7:31467,CRS:epsg:5783",
         "urn:ogc:def:crs,crs:EPSG:7:31467,crs:EPSG::5783"},
        {"epsg:4326", "EPSG:4326"},
        {"ePsG:4326*EpSg:5783", "EPSG:4326*EPSG:5783"},
        {"EPSG:25832+5783", "EPSG:25832*EPSG:5783"},
        {"epsg:25832+5783", "EPSG:25832*EPSG:5783"},
        {"EPSG:4326", nullptr},
        {"HTTP://WWW.OPENGIS.NET/def/crs/EPSG/0/4326",
         "http://www.opengis.net/def/crs/EPSG/0/4326"},
        {"HTTPS://www.opengis.net/DEF/CRS/EPSG/6.12/4326",
         "https://www.opengis.net/def/crs/EPSG/6.12/4326"},
        {"http://www.opengis.net/def/crs/epsg/0/4326",
         "http://www.opengis.net/def/crs/EPSG/0/4326"},
        {"http://WWW.opengis.net/def/crs/ogc/1.3/CRS84",
         "http://www.opengis.net/def/crs/OGC/1.3/CRS84"},
        {"http://www.opengis.net/def/crs/OGC/0/CRS84h", nullptr},
        {"HTTP://www.opengis.net/def/CRS-COMPOUND?1=http://www.opengis.net/def/crs/epsg/0/"
         "31467&2=HTTPS://www.opengis.net/def/crs/EPSG/0/5783",
         "http://www.opengis.net/def/crs-compound?1=http://www.opengis.net/def/crs/EPSG/0/"
         "31467&2=https://www.opengis.net/def/crs/EPSG/0/5783"},
        {"[epsg:4326]", "[EPSG:4326]"},
        {"[Ogc:CRS84]", "[OGC:CRS84]"},
        {"[ogc:CRS84h]", "[OGC:CRS84h]"},
        {"urn:ogc:def:crs:OGC:1.3:CRS84", "CRS:84"},
        {"urn:ogc:def:crs:OGC::CRS84", "CRS:84"},
        {"urn:ogc:def:crs:OGC:CRS84", "CRS:84"},
        {"URN:OGC:DEF:CRS:ogc:1.3:CRS84", "CRS:84"},
        {"OGC:CRS84", "CRS:84"},
        {"ogc:CRS84", "CRS:84"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A marker value instead of an empty string makes an unwanted write visible: for
        // "EPSG:4326" the result is false and the marker must still be there.
        std::string canonical = "untouched";
        EXPECT_EQ(readClientVariant(c.text, canonical), c.canonical != nullptr);
        EXPECT_EQ(canonical, c.canonical != nullptr ? c.canonical : "untouched");
    }
}

TEST(ClientVariantForms, NearMissesAndHostileTextsAreNoForm) {
    // Oversized inputs of 1048576, 5000 and 40 characters. They consist of digits only, so a check
    // of the characters alone would let them through; they must be refused for their size or
    // range.
    const std::string megabyte(1 << 20, '7');
    const std::string longVersion(5000, '9');
    const std::string fortyDigits(40, '4');
    // Many rows differ from an accepted form in one detail, such as a leading zero, a sign, a
    // blank or a trailing slash. "%34326" would be 4326 if percent escapes were decoded, so its
    // refusal shows that they are not. 4294967296 is one more than a 32-bit unsigned code can
    // hold. The row built with length 26 keeps its trailing zero character, which a plain literal
    // would lose and so turn into an accepted text.
    static const std::string texts[] = {
        "",
        "CRS:84",
        "urn:ogc:def:crs:EPSG:",
        "urn:ogc:def:crs:EPSG::",
        "urn:ogc:def:crs:EPSG:0",
        "urn:ogc:def:crs:EPSG:04326",
        "urn:ogc:def:crs:EPSG:+4326",
        "urn:ogc:def:crs:EPSG: 4326",
        "urn:ogc:def:crs:EPSG:4326 ",
        " urn:ogc:def:crs:EPSG:4326",
        "urn:ogc:def:crs:EPSG:4326/",
        "urn:ogc:def:crs:EPSG:%34326",
        "urn:ogc:def:crs:EPSG:4326%00",
        std::string("urn:ogc:def:crs:EPSG:4326\0", 26),
        "urn:ogc:def:crs:EPSG:4294967296",
        "urn:ogc:def:crs:EPSG:" + fortyDigits,
        "urn:ogc:def:crs:EPSG:" + longVersion + ":4326",
        "urn:ogc:def:crs:EPSG:6 12:4326",
        "urn:ogc:def:crs:EPSG:1:2:4326",
        "urn:ogc:def:crs:EPSG::4326,crs:EPSG::5783,crs:EPSG::5784",
        "urn:ogc:def:crs,crs:EPSG::31467",
        "urn:ogc:def:crs,crs:EPSG::31467,crs:EPSG::",
        "urn:ogc:def:crs:ESPG:4326",
        "urn:ogc:def:crs:OGC:1.3:crs84",
        "urn:ogc:def:crs:OGC:2:CRS84",
        "urn:x-ogc:def:crs:OGC:1.3:CRS84",
        "urn:ogc:def:crs:OGC:1.3:CRS84 ",
        "urn:ogcc:def:crs:EPSG:4326",
        "urn:ogc:df:crs:EPSG:4326",
        "urn:ogc:def:crsx:EPSG:4326",
        "urn:ogc:def:crs:EPSG:" + megabyte,
        "epsg:",
        "epsg:0",
        "epsg: 4326",
        "epsg:4326 ",
        "epsg:+4326",
        "epsg:-4326",
        "epsg:04326",
        "epsg:4326*",
        "epsg:4326*5783",
        "epsg:4326*epsg:",
        "epsg:4326+",
        "EPSG:+5783",
        "EPSG:4326+5783+1",
        "EPSG:4326+epsg:5783",
        "EPSG:4326+0",
        "epsg:%34326",
        "epsg:" + fortyDigits,
        "epsg:" + megabyte,
        "OGC:CRS84 ",
        "OGC:crs84",
        "OGC:CRS84h",
        "OGC::CRS84",
        "HTTP://WWW.OPENGIS.NET/def/crs/EPSG/0/4326/",
        "HTTP://WWW.OPENGIS.NET/def/crs/EPSG/0/4326 ",
        "HTTP://WWW.OPENGIS.NET/def/crs/EPSG/0/4326?x",
        "HTTP://WWW.OPENGIS.NET/def/crs/EPSG/0/%34326",
        "HTTP://WWW.OPENGIS.NET/def/crs/EPSG/0/4326%00",
        "HTTP://WWW.OPENGIS.NET/def/crs/EPSG//4326",
        "HTTP://WWW.OPENGIS.NET/def/crs/EPSG/4326",
        "HTTP://WWW.OPENGIS.NET:80/def/crs/EPSG/0/4326",
        "HTTP://WWW.OPENGIS.NET/def/crs/EPSG/" + longVersion + "x/4326",
        "HTTP://WWW.OPENGIS.NET/def/crs/EPSG/0/" + fortyDigits,
        "HTTP://WWW.OPENGIS.NET/def/crs/OGC/1.3/crs84",
        "HTTP://WWW.OPENGIS.NET/def/crs/OGC/1.3/CRS84/",
        "HTTP://www.opengis.net/def/crs-compound?1=http://www.opengis.net/def/crs/OGC/1.3/"
        "CRS84&2=http://www.opengis.net/def/crs/EPSG/0/5783",
        "HTTP://www.opengis.net/def/crs-compound?1=http://www.opengis.net/def/crs/EPSG/0/31467",
        "[epsg:04326]",
        "[epsg: 4326]",
        "[epsg:4326",
        "[epsg:4326]]",
        "[ogc:crs84]",
        "[epsg:" + fortyDigits + "]",
        std::string(1 << 20, 'u'),
    };
    for (const std::string& text : texts) {
        // Some texts are a megabyte long, so the trace shows only their first 80 characters.
        SCOPED_TRACE(text.substr(0, 80));
        std::string canonical = "untouched";
        EXPECT_FALSE(readClientVariant(text, canonical));
        // Guards against a parser that writes its output piece by piece and then gives up, for
        // example on the second part of a compound.
        EXPECT_EQ(canonical, "untouched");
    }
}

using ClientVariantsCreatorTest = FakeCreatorTest;

TEST_F(ClientVariantsCreatorTest, CreateFromNameReadsTheFormsOnlyWhenAccepted) {
    static const struct {
        const char* text;
        unsigned int primary;
        unsigned int secondary;
        const char* urnVersion;
    } cases[] = {
        {"urn:ogc:def:crs:EPSG:4326", 4326, 0, ""},
        {"URN:X-OGC:DEF:CRS:EPSG:6.12:25832", 25832, 0, "6.12"},
        {"urn:ogc:def:crs,crs:EPSG:31467,crs:EPSG:5783", 31467, 5783, ""},
        {"epsg:4326", 4326, 0, ""},
        {"EPSG:25832+5783", 25832, 5783, ""},
    };
    // A new factory does not accept the variants; the host has to switch them on.
    EXPECT_FALSE(creator->isAcceptingClientVariants());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The same text goes to the same factory with the setting off and then on, so the setting
        // alone explains the different outcome. With it off, both an empty result and a
        // ConversionError count as a refusal.
        creator->setAcceptClientVariants(false);
        try {
            EXPECT_FALSE(creator->createFromName(c.text, false, false));
        } catch (const ObHelpers::ConversionError&) {
            // the strict URN parser's reading of a compound without versions
        }
        creator->setAcceptClientVariants(true);
        const Crs crs = creator->createFromName(c.text, true, false);
        // Stops the test on an empty result, because the lines below go through the pointer.
        ASSERT_TRUE(crs);
        EXPECT_EQ(crs->getPrimaryCode(), c.primary);
        EXPECT_EQ(crs->getSecCompoundCode(), c.secondary);
        // The version survives the rewriting: "EPSG:6.12:25832" gives "6.12", and a text without a
        // version gives an empty string.
        EXPECT_EQ(crs->getUrnVersion(), c.urnVersion);
        // Builds a CRS directly from the expected codes with the EPSG defaults on and takes its
        // axis order as the reference. In the fake's table 4326 and 31467 are north first, so they
        // give false, and 25832 gives true.
        FakeCrs expected(*creator, crs->getTransformer(), c.primary, c.secondary, true);
        EXPECT_EQ(crs->isAxisOrderEastNorthOrLonLat(), expected.isAxisOrderEastNorthOrLonLat());
    }
    // A configured name wins over a variant reading of it, and the
    // canonical spelling is looked up before the parsers run.
    const AbstractCrs* alias = configure("epsg:4326", 4258);
    // Both names go through the fixture's configure, which counts them as owned by the pool. The
    // alias above deliberately has code 4258, so reading "epsg:4326" as a variant would give a
    // different CRS.
    const AbstractCrs* configured = configure("EPSG:25832", 25832);
    // The loop above created CRSs, so the counter has to start again at 0 before the lookups are
    // measured.
    creator->createCalls = 0;
    EXPECT_TRUE(creator->createFromName("epsg:4326", true, false) == alias);
    // "Epsg:25832" is not a configured name itself. It is rewritten to "EPSG:25832", which is then
    // found in the pool; this works because the last loop pass left the variants switched on.
    EXPECT_TRUE(creator->createFromName("Epsg:25832", true, false) == configured);
    // Both lookups must be answered from the pool, without a call to createFromCode.
    EXPECT_EQ(creator->createCalls, 0);
    // The pool holds two CRSs and the fixture subtracts both, so 0 means that those created in the
    // loop are gone and the returned handles did not add copies.
    EXPECT_EQ(liveOutsidePool(), 0);
}

} // namespace
} // namespace test
} // namespace Terravex
