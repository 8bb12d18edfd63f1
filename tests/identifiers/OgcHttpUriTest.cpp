// OGC HTTP URIs: the forms createFromOgcHttpUri reads and those it refuses,
// the errors that leave it, what getAsOgcHttpUri writes, and the round trip.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "FakeCreator.h"

namespace Terravex {
namespace test {
namespace {

// Ends with the slash, so a row appends only version and code: http + "0/4326" is the full URI
// with version 0. The tables that use these prefixes are function-local statics, built when a test
// body first runs, so the prefixes are already initialised by then.
const std::string http = "http://www.opengis.net/def/crs/EPSG/";
const std::string https = "https://www.opengis.net/def/crs/EPSG/";
// Stops right after "?1=", so the first member's full URI follows directly, then "&2=" and the
// second member: compound + http + "0/31467&2=" + http + "0/5783".
const std::string compound = "http://www.opengis.net/def/crs-compound?1=";
const std::string compoundHttps = "https://www.opengis.net/def/crs-compound?1=";

// Takes ownership of the raw pointer that createFromOgcHttpUri returns. A refused text comes back
// as null and so as an empty unique_ptr, which callers compare with nullptr. Exceptions pass
// through untouched. Results must be gone before TearDown counts the live CRSs, which holds as
// long as they stay local to the test body.
std::unique_ptr<AbstractCrs> read(const FakeCreator& creator, const std::string& uri) {
    return std::unique_ptr<AbstractCrs>(creator.createFromOgcHttpUri(uri));
}

using OgcHttpUriReadTest = FakeCreatorTest;

// Each row is parsed once and compared with a FakeCrs built directly from the expected codes, so
// the parser's result is measured against the fake's own EPSG rules and not against figures
// repeated in the table.
TEST_F(OgcHttpUriReadTest, SimpleAndCompoundFormsGiveTheirCodesWithEpsgDefaults) {
    static const struct {
        std::string uri;
        unsigned int primary;
        unsigned int secondary;
        // Version "0" is expected as an empty URN version, and so is a safe CURIE, which carries
        // no version at all. Only the exact text "0" counts: "00" is kept as it stands.
        const char* urnVersion;
    } cases[] = {
        {http + "0/4326", 4326, 0, ""},
        {https + "0/4326", 4326, 0, ""},
        {http + "0/25832", 25832, 0, ""},
        {http + "0/4979", 4979, 0, ""},
        // Any other version is kept as the URN version, as a URN's is.
        {http + "9.9.1/4326", 4326, 0, "9.9.1"},
        {http + "6.12/4326", 4326, 0, "6.12"},
        {http + "00/4326", 4326, 0, "00"},
        {http + "v-1_2~b/4326", 4326, 0, "v-1_2~b"},
        {http + "0/4294967295", 4294967295u, 0, ""},
        {compound + http + "0/31467&2=" + http + "0/5783", 31467, 5783, ""},
        {compoundHttps + https + "0/31467&2=" + https + "0/5783", 31467, 5783, ""},
        // The members' schemes are independent of the outer one.
        {compound + https + "0/31467&2=" + http + "0/5783", 31467, 5783, ""},
        {compoundHttps + http + "0/4326&2=" + https + "0/5783", 4326, 5783, ""},
        {compound + http + "6.12/31467&2=" + http + "6.12/5783", 31467, 5783, "6.12"},
        // Members with different versions: the first member's version is kept.
        {compound + http + "1/31467&2=" + http + "2/5783", 31467, 5783, "1"},
        {compound + http + "0/31467&2=" + http + "2/5783", 31467, 5783, ""},
        // Safe CURIEs, as OGC API sends them in query parameters.
        {"[EPSG:4326]", 4326, 0, ""},
        {"[EPSG:25832]", 25832, 0, ""},
        {"[EPSG:4294967295]", 4294967295u, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        // The counter adds up over the factory's lifetime, so it is cleared for each row to make
        // the check for exactly one creation hold per text.
        creator->createCalls = 0;
        const std::unique_ptr<AbstractCrs> crs = read(*creator, c.uri);
        // Fatal on purpose: the checks below dereference crs. A failure here also ends the test,
        // so later rows are then not run.
        ASSERT_NE(crs, nullptr);
        // One call for compound forms too: both codes have to reach createFromCode together, not
        // through a separate creation for each member.
        EXPECT_EQ(creator->createCalls, 1);
        EXPECT_EQ(crs->getPrimaryCode(), c.primary);
        EXPECT_EQ(crs->getSecCompoundCode(), c.secondary);
        EXPECT_EQ(crs->getUrnVersion(), c.urnVersion);
        EXPECT_EQ(crs->getAlias(), "");
        // The reference is constructed directly, so it leaves createCalls alone. The creator's
        // transformer is private, hence the one borrowed from the CRS just read. Passing true
        // applies the EPSG defaults: 31467 with 5783 gets northing first, primary dimension 2 and
        // secondary dimension 1, while 4979 alone gets 3 and 0.
        FakeCrs expected(*creator, crs->getTransformer(), c.primary, c.secondary, true);
        EXPECT_EQ(crs->isAxisOrderEastNorthOrLonLat(), expected.isAxisOrderEastNorthOrLonLat());
        EXPECT_EQ(crs->getPrimaryDim(), expected.getPrimaryDim());
        EXPECT_EQ(crs->getSecCompoundDim(), expected.getSecCompoundDim());
    }
    // Nothing was configured in this test, so the pool count is 0 and this says that no CRS at all
    // is alive. Each crs and expected ended with its pass through the loop.
    EXPECT_EQ(liveOutsidePool(), 0);
}

// The OGC names share their codes with EPSG's 4326 and 4979 and differ in axis order, so these
// rows check that reading them does more than pick a code. The version is part of the exact form:
// 1.3 goes with CRS84 and 0 with CRS84h.
TEST_F(OgcHttpUriReadTest, OgcCrs84FormsGiveWgs84LongitudeFirst) {
    static const struct {
        const char* text;
        unsigned int primary;
    } cases[] = {
        {"http://www.opengis.net/def/crs/OGC/1.3/CRS84", 4326},
        {"https://www.opengis.net/def/crs/OGC/1.3/CRS84", 4326},
        {"[OGC:CRS84]", 4326},
        {"http://www.opengis.net/def/crs/OGC/0/CRS84h", 4979},
        {"https://www.opengis.net/def/crs/OGC/0/CRS84h", 4979},
        {"[OGC:CRS84h]", 4979},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::unique_ptr<AbstractCrs> crs = read(*creator, c.text);
        ASSERT_NE(crs, nullptr);
        EXPECT_EQ(crs->getPrimaryCode(), c.primary);
        EXPECT_EQ(crs->getSecCompoundCode(), 0u);
        // 4979 is the three-dimensional code: the fake gives it primary dimension 3 and no
        // secondary one, whereas 4326 has 2.
        EXPECT_EQ(crs->getDim(), c.primary == 4979 ? 3u : 2u);
        // The fake's defaults set this flag to false for both codes, so true can't come from
        // creation with EPSG defaults alone; the reader has to see to the order itself.
        EXPECT_TRUE(crs->isAxisOrderEastNorthOrLonLat()); // EPSG's own order is latitude first
        // The "1.3" in the CRS84 URI belongs to OGC's name and must not turn up as the version of
        // an EPSG URN.
        EXPECT_EQ(crs->getUrnVersion(), "");
        EXPECT_EQ(crs->getAlias(), "");
    }
    EXPECT_EQ(liveOutsidePool(), 0);
}

TEST_F(OgcHttpUriReadTest, EverythingCloseToTheFormsGivesNull) {
    // Both members are well formed on their own, so a compound row built from them is refused for
    // the flaw in its joining or in the text added, not for a bad member.
    const std::string member = http + "0/31467";
    const std::string second = http + "0/5783";
    static const std::string texts[] = {
        "",
        http,
        http + "0",
        http + "0/",
        http + "/4326",                    // empty version
        http + "0//4326",                  // empty segment
        http + "0/4326/",                  // trailing slash
        http + "0/4326?",                  // query
        http + "0/4326?x=1",               // query
        http + "0/4326#",                  // fragment
        http + "0/4326#x",                 // fragment
        http + "0/4326 ",                  // blank
        http + "0/ 4326",                  // blank
        http + "0/+4326",                  // sign
        http + "0/-4326",                  // sign
        http + "0/04326",                  // leading zero
        http + "0/0",                      // code 0 names no EPSG CRS
        http + "0/4294967296",             // above the code range
        http + "0/99999999999",            // eleven digits
        http + "0/43x6",                   // not a number
        http + "0/4326.0",                 // not a number
        http + "0/%34326",                 // percent-encoded digit
        http + "%30/4326",                 // percent-encoded version
        http + "0%2F4326",                 // percent-encoded slash
        http + "1.0 beta/4326",            // blank in the version
        http + "1:2/4326",                 // colon in the version
        http + "1&2/4326",                 // ampersand in the version
        http + "\xc3\xa9/4326",            // bytes above 127 in the version
        http + "0/4326\xc3\xa9",           // bytes above 127 after the code
        http + std::string("0/4326\0", 7), // NUL after the code
        http + "0/4326/4326",              // one segment too many
        "http://www.opengis.net/def/crs/EPSG/4326",
        "http://www.opengis.net/def/crs/epsg/0/4326",
        "http://www.opengis.net/def/CRS/EPSG/0/4326",
        "http://WWW.OPENGIS.NET/def/crs/EPSG/0/4326",
        "HTTP://www.opengis.net/def/crs/EPSG/0/4326",
        "http://www.opengis.net:80/def/crs/EPSG/0/4326",
        "http://opengis.net/def/crs/EPSG/0/4326",
        "ftp://www.opengis.net/def/crs/EPSG/0/4326",
        "http:/www.opengis.net/def/crs/EPSG/0/4326",
        "httpss://www.opengis.net/def/crs/EPSG/0/4326",
        "//www.opengis.net/def/crs/EPSG/0/4326",
        "www.opengis.net/def/crs/EPSG/0/4326",
        " http://www.opengis.net/def/crs/EPSG/0/4326",
        "<http://www.opengis.net/def/crs/EPSG/0/4326>",
        "x" + http + "0/4326",
        "urn:ogc:def:crs:EPSG::4326",
        "EPSG:4326",
        "4326",
        "http://www.opengis.net/gml/srs/epsg.xml#4326",
        // Compound forms.
        compound,
        compound + member,
        compound + member + "&2=",
        compound + member + "&2",
        compound + member + "&" + second,
        compound + member + "&3=" + second,
        compound + "&2=" + second,
        compound + member + "&2=" + second + "&3=" + http + "0/5784",
        compound + member + "&2=" + second + "&",
        compound + member + "&2=" + second + "/",
        compound + member + "&2=" + second + "#x",
        compound + member + "&2=" + member + "&2=" + second,
        "http://www.opengis.net/def/crs-compound?2=" + second + "&1=" + member,
        "http://www.opengis.net/def/crs-compound?1%3D" + member + "&2=" + second,
        "http://www.opengis.net/def/crs-compound?1=" + member + "%262%3D" + second,
        compound + "http%3A%2F%2Fwww.opengis.net%2Fdef%2Fcrs%2FEPSG%2F0%2F31467&2=" + second,
        "http://www.opengis.net/def/crs-compound/?1=" + member + "&2=" + second,
        "http://www.opengis.net/def/crs-compound?1=" + member + "&2=" + second.substr(7),
        compound + member + " &2=" + second,
        compound + member + "&2=" + http + "0/0",
        compound + http + "0/0&2=" + second,
        compound + member + "&2=" + compound + member + "&2=" + second,
        compound + compound + member + "&2=" + second + "&2=" + second,
        compound + "urn:ogc:def:crs:EPSG::31467&2=urn:ogc:def:crs:EPSG::5783",
        member + "&2=" + second,
        // OGC's CRS84 forms and the safe CURIEs are exact too.
        "http://www.opengis.net/def/crs/OGC/1.3/CRS84/",
        "http://www.opengis.net/def/crs/OGC/1.3/CRS84h",
        "http://www.opengis.net/def/crs/OGC/0/CRS84",
        "http://www.opengis.net/def/crs/OGC/1.3/crs84",
        "http://www.opengis.net/def/crs/ogc/1.3/CRS84",
        "http://www.opengis.net/def/crs/OGC/1.3/CRS84 ",
        "http://www.opengis.net/def/crs/OGC/1.3/CRS84?x",
        "http://www.opengis.net/def/crs/OGC/1.3/CRS%38%34",
        "http://www.opengis.net/def/crs/OGC/1.3/",
        "http://www.opengis.net/def/crs/OGC/0/CRS84h/",
        "http://www.opengis.net/def/crs/EPSG/0/CRS84",
        std::string("http://www.opengis.net/def/crs/OGC/1.3/CRS84\0", 45),
        "www.opengis.net/def/crs/OGC/1.3/CRS84",
        "[OGC:CRS84",
        "OGC:CRS84]",
        "[OGC:crs84]",
        "[ogc:CRS84]",
        "[OGC:CRS84 ]",
        "[OGC:CRS84]]",
        "[[OGC:CRS84]",
        "[OGC:CRS84h ]",
        "[OGC:CRS83]",
        "[EPSG:]",
        "[EPSG:0]",
        "[EPSG:04326]",
        "[EPSG:+4326]",
        "[EPSG: 4326]",
        "[EPSG:4326 ]",
        "[ EPSG:4326]",
        "[EPSG:4326",
        "EPSG:4326]",
        "[epsg:4326]",
        "[EPSG::4326]",
        "[EPSG:4326]x",
        "[EPSG:4326]]",
        "[EPSG:43x6]",
        "[EPSG:4294967296]",
        "[EPSG:99999999999]",
        "[EPSG:4326*5783]",
        "[EPSG:4326,5783]",
        "[EPSG:%34326]",
        std::string("[EPSG:4326\0]", 12),
        "[]",
        "[",
        "<[EPSG:4326]>",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // Null is the only accepted answer: an exception would fail the test as well, since
        // nothing here catches it.
        EXPECT_EQ(read(*creator, text), nullptr);
    }
    // Never reset in the loop, so it covers all rows together: a text must be refused before any
    // creation is tried, also where a first member is valid and only the second is wrong, or where
    // the code is 0.
    EXPECT_EQ(creator->createCalls, 0);
}

// Keeps the two entry points apart: texts that createFromOgcHttpUri accepts are still unknown to
// createFromName, unless the pool has an entry under exactly that name.
TEST_F(OgcHttpUriReadTest, CreateFromNameStillTriesNoHttpUri) {
    // Without a configured name for it, an HTTP URI is of no syntax that
    // createFromName reads.
    for (const std::string& uri :
         {http + "0/4326", https + "0/4326", compound + http + "0/31467&2=" + http + "0/5783"}) {
        SCOPED_TRACE(uri);
        // With false as the second argument a missing CRS is reported as an empty handle; the same
        // lookup with true, below, must throw.
        EXPECT_EQ(creator->createFromName(uri, false, false).get(), nullptr);
        try {
            // The result is dropped because this call should not return. If it does, the next line
            // records the failure; an exception of another type isn't caught here and fails the
            // test too.
            creator->createFromName(uri, true, false);
            ADD_FAILURE() << "no exception";
        } catch (const CrsUnknownSyntaxOrAlias& e) {
            // Compares the complete message, so the URI must appear in it unchanged, including the
            // "&2=" of the compound form.
            EXPECT_EQ(std::string(e.what()),
                      "The requested CRS " + uri +
                          " is not available due to an unknown syntax or a missing identifier "
                          "mapping");
        }
    }
    // Checked before anything is configured: neither the quiet nor the throwing lookup may reach
    // createFromCode for these URIs.
    EXPECT_EQ(creator->createCalls, 0);
    // A configured name is answered as any other.
    const AbstractCrs* const configured = configure(http + "0/4326", 4326);
    // The name is now in the pool, entered through the fixture's configure so that the pooled
    // count stays right. The lookup therefore succeeds although the text is still no syntax
    // createFromName reads.
    const Crs crs = creator->createFromName(http + "0/4326", true, true);
    // The pool owns the configured CRS, so the handle has to hold it as const.
    EXPECT_TRUE(crs.isHoldingConst());
    EXPECT_TRUE(crs == configured);
}

// The fake throws for its two special codes before it allocates a CRS, which lets the test tell an
// error that must leave the parser from one the parser must turn into null.
TEST_F(OgcHttpUriReadTest, CreationErrorsAreThoseOfTheOtherParsers) {
    // Misconfigured passes through; a ConversionError inside the creation
    // gives null. Nothing is left behind either way.
    static const struct {
        // In the compound rows the failing code is the first member, because the fake compares
        // only the primary code with its special values; as second member it would be created
        // normally.
        std::string uri;
        bool misconfigured;
    } cases[] = {
        {http + "0/9999", true},
        {compound + http + "0/9999&2=" + http + "0/5783", true},
        {http + "0/7777", false},
        {compound + http + "0/7777&2=" + http + "0/5783", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        if (c.misconfigured) {
            // A broken configuration must stay visible to the caller and not look like a text of
            // unknown syntax.
            EXPECT_THROW(read(*creator, c.uri), Misconfigured);
        } else {
            // Here the ConversionError raised during creation must not escape; the caller sees the
            // same null as for a text that doesn't match.
            EXPECT_EQ(read(*creator, c.uri), nullptr);
        }
        // Checked after each row, so a leak is reported under the URI that caused it.
        EXPECT_EQ(liveOutsidePool(), 0);
    }
}

using OgcHttpUriWriteTest = FakeCreatorTest;

// All CRSs here keep the axis order creation gave them, so the rows vary only codes, version and
// the reduction to 2D. A version unfit for a path segment is replaced, not escaped: "a/b" gives
// the same URI as no version.
TEST_F(OgcHttpUriWriteTest, SimpleOrCompoundFormWithTheUrnVersion) {
    static const struct {
        const char* label;
        unsigned int primary;
        unsigned int secondary;
        // Drops the vertical part from what is written: 31467 with 5783 becomes the simple URI of
        // 31467, still with its own version if it has one.
        bool forceDim2D;
        const char* urnVersion;
        std::string uri;
    } cases[] = {
        {"simple", 4326, 0, false, "", http + "0/4326"},
        {"simple with own version", 4326, 0, false, "6.12", http + "6.12/4326"},
        {"simple with version 0", 4326, 0, false, "0", http + "0/4326"},
        // A version that cannot stand in a path segment is written as "0".
        {"version with a slash", 4326, 0, false, "a/b", http + "0/4326"},
        {"version with a blank", 4326, 0, false, "6 12", http + "0/4326"},
        {"version with a question mark", 4326, 0, false, "1?x", http + "0/4326"},
        {"version with an ampersand", 31467, 5783, false, "1&2=x",
         compound + http + "0/31467&2=" + http + "0/5783"},
        {"3D", 4979, 0, false, "", http + "0/4979"},
        {"compound", 31467, 5783, false, "", compound + http + "0/31467&2=" + http + "0/5783"},
        {"compound with own version", 31467, 5783, false, "6.12",
         compound + http + "6.12/31467&2=" + http + "6.12/5783"},
        // Made 2D: the simple form of the primary code, as for the URN.
        {"compound made 2D", 31467, 5783, true, "", http + "0/31467"},
        {"compound made 2D with own version", 31467, 5783, true, "7", http + "7/31467"},
        // EPSG's URIs of 4326 and 4979 name latitude first.
        {"4326 latitude first", 4326, 0, false, "", http + "0/4326"},
        {"4979 latitude first", 4979, 0, false, "", http + "0/4979"},
        // Codeless CRSs have no URI, as they have no URN.
        {"default", 0, 1, false, "6.12", ""},
        {"unknown", 0, 0, false, "6.12", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Primary code 0 stands for the two codeless CRSs, told apart by the secondary code just
        // as the fake builds them: 0 and 1 for the default, 0 and 0 for the unknown one. Any other
        // row goes through createFromCode with EPSG defaults.
        std::unique_ptr<AbstractCrs> crs(
            c.primary == 0
                ? (c.secondary != 0 ? creator->createDefault() : creator->createUnknown())
                : creator->createFromCode(c.primary, c.secondary, true));
        // Set even on the codeless CRSs: having a version must not be enough to produce a URI.
        crs->setUrnVersion(c.urnVersion);
        crs->setAlias("CRS:84"); // never written
        if (c.forceDim2D) {
            crs->forceDim2D();
        }
        EXPECT_EQ(crs->getAsOgcHttpUri(), c.uri);
    }
}

// The opposite order to EPSG's for 4326 and 4979 has a name of its own, so the writer must switch
// to it instead of writing an EPSG URI that would say latitude first.
TEST_F(OgcHttpUriWriteTest, Wgs84LongitudeFirstIsWrittenAsOgcsCrs84) {
    const std::string crs84 = "http://www.opengis.net/def/crs/OGC/1.3/CRS84";
    const std::string crs84h = "http://www.opengis.net/def/crs/OGC/0/CRS84h";
    static const struct {
        const char* label;
        unsigned int primary;
        unsigned int secondary;
        bool forceDim2D;
        const char* urnVersion;
        std::string uri;
        bool readsBackEastFirst;
    } cases[] = {
        {"4326", 4326, 0, false, "", crs84, true},
        {"4979", 4979, 0, false, "", crs84h, true},
        // OGC's URIs carry their own version.
        {"4326 with a URN version", 4326, 0, false, "6.12", crs84, true},
        {"4326 with a compound code made 2D", 4326, 5783, true, "", crs84, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::unique_ptr<AbstractCrs> crs(creator->createFromCode(c.primary, c.secondary, true));
        // Has to follow creation, where the EPSG defaults set latitude first for both codes.
        crs->setAxisOrderEastNorthOrLonLat(true);
        crs->setUrnVersion(c.urnVersion);
        // Needed for the row with 5783: a compound CRS of 4326 in this order has no URI, but once
        // made 2D it is plain CRS84.
        if (c.forceDim2D) {
            crs->forceDim2D();
        }
        EXPECT_EQ(crs->getAsOgcHttpUri(), c.uri);
        // Reads the expected text from the table. Only the primary code and the axis order are
        // compared, since the 5783 of the last row isn't in the URI and can't come back.
        const std::unique_ptr<AbstractCrs> back = read(*creator, c.uri);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->getPrimaryCode(), c.primary);
        EXPECT_EQ(back->isAxisOrderEastNorthOrLonLat(), c.readsBackEastFirst);
    }
}

// The fake's EPSG axis order is northing first for 4326, 4979 and 31467 and
// easting first for every other code.
TEST_F(OgcHttpUriWriteTest, OgcNamesAreWrittenOnlyForTheAxisOrderTheyName) {
    // The version comes next, then a colon and the code. With no version, urn + ":31467" gives the
    // double colon of "urn:ogc:def:crs:EPSG::31467"; with one, urn + "6.12:31467" fills the gap.
    const std::string urn = "urn:ogc:def:crs:EPSG:";
    const std::string compoundUrn = "urn:ogc:def:crs,crs:EPSG:";
    static const struct {
        const char* label;
        unsigned int primary;
        unsigned int secondary;
        // Applied to every row, whether or not it differs from the fake's order. For 31467, false
        // agrees and gives names, while true leaves all three empty; for 25832 it is the other way
        // round.
        bool eastFirst;
        bool forceDim2D;
        const char* urnVersion;
        std::string uri; // every writer: empty for none
        std::string urn;
        // Can be empty while uri and urn are not: a compound CRS in EPSG's order has both of those
        // but no CURIE.
        std::string curie;
    } cases[] = {
        {"EPSG's northing first", 31467, 0, false, false, "", http + "0/31467", urn + ":31467",
         "[EPSG:31467]"},
        {"overridden easting first", 31467, 0, true, false, "", "", "", ""},
        {"EPSG's easting first", 25832, 0, true, false, "", http + "0/25832", urn + ":25832",
         "[EPSG:25832]"},
        {"overridden northing first", 25832, 0, false, false, "", "", "", ""},
        {"own URN version", 31467, 0, false, false, "6.12", http + "6.12/31467", urn + "6.12:31467",
         "[EPSG:31467]"},
        {"overridden with own URN version", 31467, 0, true, false, "6.12", "", "", ""},
        {"4326 latitude first", 4326, 0, false, false, "", http + "0/4326", urn + ":4326",
         "[EPSG:4326]"},
        {"4326 longitude first", 4326, 0, true, false, "",
         "http://www.opengis.net/def/crs/OGC/1.3/CRS84", "urn:ogc:def:crs:OGC:1.3:CRS84",
         "[OGC:CRS84]"},
        {"4979 latitude first", 4979, 0, false, false, "", http + "0/4979", urn + ":4979",
         "[EPSG:4979]"},
        {"4979 longitude first", 4979, 0, true, false, "",
         "http://www.opengis.net/def/crs/OGC/0/CRS84h", "urn:ogc:def:crs:OGC::CRS84h",
         "[OGC:CRS84h]"},
        // A compound CRS: the rule applies to its horizontal part; no CURIE
        // names a compound CRS.
        {"compound in EPSG's order", 31467, 5783, false, false, "",
         compound + http + "0/31467&2=" + http + "0/5783", compoundUrn + ":31467,crs:EPSG::5783",
         ""},
        {"compound overridden", 31467, 5783, true, false, "", "", "", ""},
        {"compound of 4326 latitude first", 4326, 5783, false, false, "",
         compound + http + "0/4326&2=" + http + "0/5783", compoundUrn + ":4326,crs:EPSG::5783", ""},
        // No compound URI has OGC's CRS84 as its member.
        {"compound of 4326 longitude first", 4326, 5783, true, false, "", "", "", ""},
        {"compound made 2D, overridden", 31467, 5783, true, true, "", "", "", ""},
        {"compound of 4326 made 2D, longitude first", 4326, 5783, true, true, "",
         "http://www.opengis.net/def/crs/OGC/1.3/CRS84", "urn:ogc:def:crs:OGC:1.3:CRS84",
         "[OGC:CRS84]"},
        {"default", 0, 1, true, false, "", "", "", ""},
        {"unknown", 0, 0, true, false, "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::unique_ptr<AbstractCrs> crs(
            c.primary == 0
                ? (c.secondary != 0 ? creator->createDefault() : creator->createUnknown())
                : creator->createFromCode(c.primary, c.secondary, true));
        // Overwrites the order from creation, so it must come after it and before the writers,
        // which decide by this flag whether a name fits.
        crs->setAxisOrderEastNorthOrLonLat(c.eastFirst);
        crs->setUrnVersion(c.urnVersion);
        crs->setAlias("GK3"); // never written
        if (c.forceDim2D) {
            crs->forceDim2D();
        }
        EXPECT_EQ(crs->getAsOgcHttpUri(), c.uri);
        EXPECT_EQ(crs->getAsOgcUrnNamingAxisOrder(), c.urn);
        EXPECT_EQ(crs->getAsSafeCurie(), c.curie);
        // The writers only read the CRS.
        EXPECT_EQ(crs->isAxisOrderEastNorthOrLonLat(), c.eastFirst);
        // What is written reads back into the same codes and axis order.
        for (const std::string& text : {c.uri, c.curie}) {
            // An empty string means that no name exists for this CRS, so there is nothing to read
            // back.
            if (text.empty()) {
                continue;
            }
            SCOPED_TRACE(text);
            const std::unique_ptr<AbstractCrs> back = read(*creator, text);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->getPrimaryCode(), crs->getPrimaryCode());
            // A CRS made 2D was written without its secondary code, so the one read back must have
            // 0 there. In the other rows the code must survive, such as 5783 from the compound
            // URI.
            EXPECT_EQ(back->getSecCompoundCode(), c.forceDim2D ? 0 : crs->getSecCompoundCode());
            EXPECT_EQ(back->isAxisOrderEastNorthOrLonLat(), c.eastFirst);
        }
        // rfind with position 0 tests for a prefix. This picks the EPSG URNs and passes over empty
        // ones and OGC's CRS84 names. Compound URNs need their own test, because they go on with
        // ",crs" where the simple prefix has a colon.
        if (c.urn.rfind(urn, 0) == 0 || c.urn.rfind(compoundUrn, 0) == 0) {
            const std::unique_ptr<AbstractCrs> back(creator->createFromURN(c.urn));
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->getPrimaryCode(), crs->getPrimaryCode());
            EXPECT_EQ(back->isAxisOrderEastNorthOrLonLat(), c.eastFirst);
        }
    }
    EXPECT_EQ(liveOutsidePool(), 0);
}

// Runs the whole circle from codes to URI to CRS to URI. No axis order is overridden, so each row
// has a URI to write. The rows include 4979 with 5783, where the fake gives the secondary code no
// dimension of its own, and the largest code with the version "x".
TEST_F(OgcHttpUriWriteTest, WrittenUrisReadBackIntoTheSameCrs) {
    static const struct {
        unsigned int primary;
        unsigned int secondary;
        const char* urnVersion;
    } cases[] = {
        {4326, 0, ""},     {4979, 0, ""},          {25832, 0, "6.12"}, {31467, 0, ""},
        {31467, 5783, ""}, {31467, 5783, "9.9.1"}, {4979, 5783, ""},   {4294967295u, 1, "x"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<AbstractCrs> written(creator->createFromCode(c.primary, c.secondary, true));
        written->setUrnVersion(c.urnVersion);
        const std::string uri = written->getAsOgcHttpUri();
        // Placed after the writing, since the URI doesn't exist earlier; a failure in the lines
        // above is reported without it.
        SCOPED_TRACE(uri);
        const std::unique_ptr<AbstractCrs> crs = read(*creator, uri);
        ASSERT_NE(crs, nullptr);
        EXPECT_EQ(crs->getPrimaryCode(), c.primary);
        EXPECT_EQ(crs->getSecCompoundCode(), c.secondary);
        EXPECT_EQ(crs->getDim(), written->getDim());
        // An empty version is written as "0" in the path and must come back empty, while "6.12",
        // "9.9.1" and "x" come back as they were.
        EXPECT_EQ(crs->getUrnVersion(), c.urnVersion);
        // Writing again must give the same text, so nothing the URI depends on was lost or altered
        // by the reading.
        EXPECT_EQ(crs->getAsOgcHttpUri(), uri);
        // The URN it writes is the URN of the CRS written.
        EXPECT_EQ(crs->getAliasOrAsOgcURN("", false), written->getAliasOrAsOgcURN("", false));
    }
    EXPECT_EQ(liveOutsidePool(), 0);
}

} // namespace
} // namespace test
} // namespace Terravex
