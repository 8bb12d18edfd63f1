// terravex resolve: every accepted identifier form, the output forms, the
// output settings a configuration gives, errors and the JSON Lines output.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ToolRunner.h"

using clitest::lines;
using clitest::projDir;
using clitest::runTool;
using clitest::ScratchDir;
using Json = nlohmann::json;
using testing::HasSubstr;

namespace {

// Kept without the fragment separator. The tests append "#" and the codes, so 4326 gives
// "...epsg.xml#4326" and a compound gives "...epsg.xml#31467,5783".
const std::string URL_BASE = "http://www.opengis.net/gml/srs/epsg.xml";
// Ends in a slash because the tests append version and code. An input without a version takes 0 in
// that place, as in "0/4326", and a versioned URN keeps its own, as in "6.12/4326".
const std::string HTTP_CRS = "http://www.opengis.net/def/crs/EPSG/";
// Ends where the first component's URI begins. The tests append that URI, then "&2=" and the URI
// of the second component.
const std::string HTTP_COMPOUND = "http://www.opengis.net/def/crs-compound?1=";

// The parsed result of one run. The items stand in the order of the output lines, and the tests
// pair item i with identifier i, so they assert the number of items before they index.
struct Resolved {
    int status;
    std::vector<Json> items;
    std::string err;
};

// resolve --json with the server configuration; each output line parsed.
Resolved resolveJson(const std::vector<std::string>& identifiers,
                     const std::vector<std::string>& options = {}) {
    // An output line that is not valid JSON makes Json::parse throw, which GoogleTest reports as a
    // failure of the running test. The tests therefore need no separate check of the syntax.
    const clitest::RunResult run = clitest::runResolveJson(identifiers, options);
    return Resolved{run.status, clitest::parseJsonLines<Json>(run.out), run.err};
}

// Resolves the whole table in one run and compares the fields of each item with its row. Several
// rows spell the same CRS differently and must agree on codes and identifier, while version, alias
// and axis order may differ with the spelling. A new output field needs a column here and an
// expectation in the loop below.
TEST(Resolve, EveryAcceptedFormGivesTheCodesAxisOrderAndOutputForms) {
    static const struct {
        const char* input;
        unsigned primary;
        // 0 where the identifier names a single CRS. In the compound rows this is the vertical
        // code 5783, and the dimension rises from 2 to 3 with it.
        unsigned secondary;
        unsigned dimension;
        // Belongs to the identifier as given, not to the code alone: EPSG:4326 is "NE" while
        // CRS:84, with the same primary code, is "EN".
        const char* axisOrder;
        bool geographic;
        const char* alias;
        // A version in the input, such as 6.12, reappears in urnVersioned and in the HTTP URI. The
        // plain urn field drops it and stays "urn:ogc:def:crs:EPSG::4326".
        const char* urnVersion;
        // Separate from configured: the URN with version 7.1 for 25832 is configured but not
        // cached, and EPSG:2056 is neither.
        bool cached;
        bool configured;
        const char* identifier;
        const char* urn;
        const char* urnVersioned; // null: no version
        // The part after "#" in the GML URL. The codes of a compound are joined by a comma here,
        // while the identifier joins them with "*".
        const char* urlFragment;
        const char* text;
        // A std::string rather than a C string because the rows build it by concatenation. The
        // table is a function-local static, so it is initialised when the test first runs, after
        // the constants at the top of the file have been constructed.
        std::string ogcHttpUri; // empty: none (null)
    } cases[] = {
        {"EPSG:4326", 4326, 0, 2, "NE", true, "", "", true, true, "EPSG:4326",
         "urn:ogc:def:crs:EPSG::4326", nullptr, "4326", "EPSG:4326;NE;1", HTTP_CRS + "0/4326"},
        {"4326", 4326, 0, 2, "NE", true, "", "", true, true, "EPSG:4326",
         "urn:ogc:def:crs:EPSG::4326", nullptr, "4326", "EPSG:4326;NE;1", HTTP_CRS + "0/4326"},
        {"urn:ogc:def:crs:EPSG::4326", 4326, 0, 2, "NE", true, "", "", true, true, "EPSG:4326",
         "urn:ogc:def:crs:EPSG::4326", nullptr, "4326", "EPSG:4326;NE;1", HTTP_CRS + "0/4326"},
        {"urn:ogc:def:crs:EPSG:6.12:4326", 4326, 0, 2, "NE", true, "", "6.12", true, true,
         "EPSG:4326", "urn:ogc:def:crs:EPSG::4326", "urn:ogc:def:crs:EPSG:6.12:4326", "4326",
         "EPSG:4326;NE;1", HTTP_CRS + "6.12/4326"},
        {"urn:x-ogc:def:crs:EPSG:6.12:4326", 4326, 0, 2, "NE", true, "", "6.12", true, true,
         "EPSG:4326", "urn:ogc:def:crs:EPSG::4326", "urn:ogc:def:crs:EPSG:6.12:4326", "4326",
         "EPSG:4326;NE;1", HTTP_CRS + "6.12/4326"},
        {"urn:ogc:def:crs:EPSG:7.1:25832", 25832, 0, 2, "EN", false, "", "7.1", false, true,
         "EPSG:25832", "urn:ogc:def:crs:EPSG::25832", "urn:ogc:def:crs:EPSG:7.1:25832", "25832",
         "EPSG:25832;EN;1", HTTP_CRS + "7.1/25832"},
        {"urn:ogc:def:crs,crs:EPSG::31467,crs:EPSG::5783", 31467, 5783, 3, "NE", false, "", "",
         false, true, "EPSG:31467*EPSG:5783", "urn:ogc:def:crs,crs:EPSG::31467,crs:EPSG::5783",
         nullptr, "31467,5783", "EPSG:31467*EPSG:5783;NE;1;1",
         HTTP_COMPOUND + HTTP_CRS + "0/31467&2=" + HTTP_CRS + "0/5783"},
        {"EPSG:4326*EPSG:5783", 4326, 5783, 3, "NE", true, "", "", false, true,
         "EPSG:4326*EPSG:5783", "urn:ogc:def:crs,crs:EPSG::4326,crs:EPSG::5783", nullptr,
         "4326,5783", "EPSG:4326*EPSG:5783;NE;1;1",
         HTTP_COMPOUND + HTTP_CRS + "0/4326&2=" + HTTP_CRS + "0/5783"},
        {"http://www.opengis.net/gml/srs/epsg.xml#25832", 25832, 0, 2, "EN", false,
         "http://www.opengis.net/gml/srs/epsg.xml#25832", "", false, true, "EPSG:25832",
         "urn:ogc:def:crs:EPSG::25832", nullptr, "25832", "EPSG:25832;EN;1", HTTP_CRS + "0/25832"},
        {"urn:EPSG:geographicCRS:4326", 4326, 0, 2, "NE", true, "", "", true, true, "EPSG:4326",
         "urn:ogc:def:crs:EPSG::4326", nullptr, "4326", "EPSG:4326;NE;1", HTTP_CRS + "0/4326"},
        // Easting first: EPSG's URI would name northing first, and no other
        // URI names 31467.
        {"GK3", 31467, 0, 2, "EN", false, "GK3", "", true, true, "EPSG:31467",
         "urn:ogc:def:crs:EPSG::31467", nullptr, "31467", "EPSG:31467;EN;1", ""},
        // Longitude first: OGC's CRS84, not EPSG's latitude-first URI.
        {"CRS:84", 4326, 0, 2, "EN", true, "CRS:84", "", true, true, "EPSG:4326",
         "urn:ogc:def:crs:EPSG::4326", nullptr, "4326", "EPSG:4326;EN;1",
         "http://www.opengis.net/def/crs/OGC/1.3/CRS84"},
        {"EPSG:2056", 2056, 0, 2, "EN", false, "", "", false, false, "EPSG:2056",
         "urn:ogc:def:crs:EPSG::2056", nullptr, "2056", "EPSG:2056;EN;1", HTTP_CRS + "0/2056"},
    };
    std::vector<std::string> inputs;
    for (const auto& c : cases) {
        inputs.push_back(c.input);
    }
    // One process handles all rows, so the status of 0 expected below requires that not a single
    // row fails.
    const Resolved result = resolveJson(inputs);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // Stops the test on a mismatch, because the loop indexes the items by row number.
    ASSERT_EQ(result.items.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const Json& item = result.items[i];
        SCOPED_TRACE(c.input);
        EXPECT_EQ(item["input"], c.input);
        // Has to stop this test on failure: an item with an error carries no primaryCode, and
        // nlohmann's operator[] on a const object requires the key to exist.
        ASSERT_EQ(item["ok"], true) << item.dump();
        // The table's numbers and C strings are converted to JSON values for the comparison, so
        // strings are compared by their text and not by their address.
        EXPECT_EQ(item["primaryCode"], c.primary);
        EXPECT_EQ(item["secondaryCode"], c.secondary);
        EXPECT_EQ(item["dimension"], c.dimension);
        EXPECT_EQ(item["axisOrder"], c.axisOrder);
        EXPECT_EQ(item["geographic"], c.geographic);
        EXPECT_EQ(item["alias"], c.alias);
        EXPECT_EQ(item["urnVersion"], c.urnVersion);
        EXPECT_EQ(item["cached"], c.cached);
        EXPECT_EQ(item["configured"], c.configured);
        EXPECT_EQ(item["identifier"], c.identifier);
        EXPECT_EQ(item["urn"], c.urn);
        // A missing version must appear as JSON null, not as a missing key or a string. The null
        // pointer in the table cannot be turned into a JSON string, so this case needs a check of
        // its own.
        if (c.urnVersioned == nullptr) {
            EXPECT_TRUE(item["urnVersioned"].is_null());
        } else {
            EXPECT_EQ(item["urnVersioned"], c.urnVersioned);
        }
        EXPECT_EQ(item["url"], URL_BASE + "#" + c.urlFragment);
        EXPECT_EQ(item["text"], c.text);
        // The two fields go together: contentCrs is the HTTP URI in angle brackets, and where no
        // URI describes the CRS with its axis order both are null.
        if (c.ogcHttpUri.empty()) {
            EXPECT_TRUE(item["ogcHttpUri"].is_null()) << item["ogcHttpUri"].dump();
            EXPECT_TRUE(item["contentCrs"].is_null()) << item["contentCrs"].dump();
        } else {
            EXPECT_EQ(item["ogcHttpUri"], c.ogcHttpUri);
            EXPECT_EQ(item["contentCrs"], "<" + c.ogcHttpUri + ">");
        }
    }
}

// Checks which configuration record supplies the output settings and that the item names that
// record. The identifier as given decides, so two spellings of one code can lead to different
// records: CRS:84 and EPSG:4326 share the code but not the record.
TEST(Resolve, OutputSettingsComeFromTheRecordThatGovernsTheCrs) {
    static const struct {
        const char* input;
        // The 2 of EPSG:25832 and the 1 of GK3 are set in the configuration. The other rows show
        // the defaults, 8 places for geographic CRSs in degrees and 3 for projected ones in
        // metres.
        int decimalPlaces;
        bool suppressDuplicates;
        // Null here means recordAlias is null as well, and the loop then does not read
        // recordAlias.
        const char* recordIdentifier; // null: no record
        const char* recordAlias;
    } cases[] = {
        {"EPSG:25832", 2, false, "EPSG:25832", ""},
        // Another form of a configured code: the record for those codes.
        {"urn:ogc:def:crs:EPSG:7.1:25832", 2, false, "EPSG:25832", ""},
        {"GK3", 1, true, "EPSG:31467", "GK3"},
        // Offered only under an alias: that record.
        {"EPSG:31467", 1, true, "EPSG:31467", "GK3"},
        // The alias picks its own record, the plain code the record without alias.
        {"CRS:84", 8, false, "EPSG:4326", "CRS:84"},
        {"EPSG:4326", 8, false, "EPSG:4326", ""},
        // A record without decimal places, and no record: defaults for metres.
        {"EPSG:3857", 3, false, "EPSG:3857", ""},
        {"EPSG:2056", 3, false, nullptr, nullptr},
        {"EPSG:4258", 8, false, nullptr, nullptr},
    };
    std::vector<std::string> inputs;
    for (const auto& c : cases) {
        inputs.push_back(c.input);
    }
    const Resolved result = resolveJson(inputs);
    ASSERT_EQ(result.items.size(), std::size(cases)) << result.err;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const Json& item = result.items[i];
        SCOPED_TRACE(c.input);
        ASSERT_EQ(item["ok"], true) << item.dump();
        EXPECT_EQ(item["decimalPlaces"], c.decimalPlaces);
        EXPECT_EQ(item["suppressDuplicates"], c.suppressDuplicates);
        if (c.recordIdentifier == nullptr) {
            EXPECT_TRUE(item["record"].is_null()) << item["record"].dump();
        } else {
            // Compares the whole object, so an additional member in the record would fail the test
            // too. The extra parentheses keep the preprocessor from splitting the braced list into
            // several macro arguments at its commas.
            EXPECT_EQ(item["record"],
                      (Json{{"identifier", c.recordIdentifier}, {"alias", c.recordAlias}}));
        }
    }
}

// Mixes identifiers that fail with ones that resolve in a single run. A failure must produce an
// item in its own place and must not stop the ones after it, which the last row, GK3, proves.
TEST(Resolve, FailuresCarryTheirServiceExceptionCodeAndTheOthersGoOn) {
    static const struct {
        const char* input;
        const char* code; // null: resolves
        // Compared as a substring, so a row may give just the part that matters, such as the
        // malformed code 43x6.
        const char* message;
    } cases[] = {
        {"foo", "zqCrsUnavailable",
         "The requested CRS foo is not available due to an unknown syntax or a missing "
         "identifier mapping"},
        {"EPSG:4326", nullptr, nullptr},
        {"urn:ogc:def:crs:EPSG::43x6", "zqConversionError", "43x6"},
        // Known syntax, but no definition in the PROJ directory.
        {"EPSG:9999", "zqConfigurationError", ""},
        {"epsg:4326", "zqCrsUnavailable", "epsg:4326"},
        {"urn:ogc:def:crs:EPSG:4326", "zqCrsUnavailable", "urn:ogc:def:crs:EPSG:4326"},
        {"GK3", nullptr, nullptr},
    };
    std::vector<std::string> inputs;
    for (const auto& c : cases) {
        inputs.push_back(c.input);
    }
    const Resolved result = resolveJson(inputs);
    // A single failed identifier is enough for status 1, even though EPSG:4326 and GK3 resolve in
    // the same run.
    EXPECT_EQ(result.status, 1);
    ASSERT_EQ(result.items.size(), std::size(cases)) << result.err;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const Json& item = result.items[i];
        SCOPED_TRACE(c.input);
        EXPECT_EQ(item["input"], c.input);
        if (c.code == nullptr) {
            EXPECT_EQ(item["ok"], true) << item.dump();
            // Rows that resolve need no more than the ok flag here, since their fields are
            // compared in the tests above.
            continue;
        }
        ASSERT_EQ(item["ok"], false) << item.dump();
        EXPECT_EQ(item["error"]["code"], c.code);
        // The matcher works on a std::string, so the JSON value is converted first. The conversion
        // throws if the message is not a JSON string.
        EXPECT_THAT(item["error"]["message"].get<std::string>(), HasSubstr(c.message));
        // A failed item must not carry partial results that a reader could take for a resolved
        // CRS.
        EXPECT_FALSE(item.contains("primaryCode"));
    }
}

// EPSG:2056 resolves without the option, as the first test shows, and is refused with it. The URN
// of 3857 passes although the configuration writes that CRS as EPSG:3857, so the check goes by the
// CRS and not by the spelling.
TEST(Resolve, OnlyConfiguredRefusesWhatTheConfigurationDoesNotOffer) {
    const Resolved result = resolveJson({"EPSG:2056", "EPSG:25832", "urn:ogc:def:crs:EPSG::3857"},
                                        {"--only-configured"});
    EXPECT_EQ(result.status, 1);
    ASSERT_EQ(result.items.size(), 3u) << result.err;
    EXPECT_EQ(result.items[0]["ok"], false);
    EXPECT_EQ(result.items[0]["error"]["code"], "zqCrsUnavailable");
    // Compared in full because an unknown syntax gives the same code, zqCrsUnavailable. The text
    // alone tells the two reasons apart.
    EXPECT_EQ(result.items[0]["error"]["message"],
              "The requested CRS EPSG:2056 is not set up in the configuration");
    EXPECT_EQ(result.items[1]["ok"], true);
    EXPECT_EQ(result.items[2]["ok"], true);
}

// Feeds the HTTP URIs that resolve itself writes back in as identifiers, one of them with the
// https scheme. The same first URI is then tried without the option.
TEST(Resolve, AcceptOgcHttpUriAnswersTheUrisOfConfiguredCrss) {
    const std::vector<std::string> inputs{
        HTTP_CRS + "0/4326", "https://www.opengis.net/def/crs/EPSG/0/25832",
        HTTP_COMPOUND + HTTP_CRS + "0/31467&2=" + HTTP_CRS + "0/5783", HTTP_CRS + "0/2056"};
    const Resolved accepted = resolveJson(inputs, {"--accept-ogc-http-uri"});
    ASSERT_EQ(accepted.items.size(), inputs.size()) << accepted.err;
    EXPECT_EQ(accepted.items[0]["ok"], true) << accepted.items[0].dump();
    EXPECT_EQ(accepted.items[0]["primaryCode"], 4326);
    // The URI of a configured CRS leads to the cached entry, as EPSG:4326 does in the first test.
    EXPECT_EQ(accepted.items[0]["cached"], true);
    EXPECT_EQ(accepted.items[1]["ok"], true) << accepted.items[1].dump();
    EXPECT_EQ(accepted.items[1]["primaryCode"], 25832);
    // Only configured CRSs are answered: the compound and 2056 are not.
    for (std::size_t i : {2, 3}) {
        SCOPED_TRACE(inputs[i]);
        EXPECT_EQ(accepted.items[i]["ok"], false);
        // Stricter than the other forms: EPSG:2056 and the URN of this compound resolve without
        // the option, but their URIs are refused even with it.
        EXPECT_EQ(accepted.items[i]["error"]["code"], "zqCrsUnavailable");
    }
    EXPECT_EQ(accepted.status, 1);

    // Repeats an identifier that was accepted above, so the missing option is the one thing that
    // can make it fail.
    const Resolved refused = resolveJson({inputs[0]});
    ASSERT_EQ(refused.items.size(), 1u) << refused.err;
    EXPECT_EQ(refused.items[0]["ok"], false);
    EXPECT_EQ(refused.status, 1);
}

// Covers the URIs of OGC's own CRSs and the bracketed short form "[authority:code]". CRS84 leads
// to the alias CRS:84, so the longitude comes first, while "[EPSG:4326]" keeps the latitude first.
TEST(Resolve, OgcApiFormsAnswerConfiguredCrssWithAcceptOgcHttpUri) {
    static const struct {
        const char* input;
        unsigned primary;
        const char* axisOrder;
        const char* alias;
        // A normalised form rather than an echo of the input: the https spelling comes back with
        // http, and "[EPSG:4326]" is expanded to the full URI with version 0.
        const char* contentCrs;
    } cases[] = {
        {"http://www.opengis.net/def/crs/OGC/1.3/CRS84", 4326, "EN", "CRS:84",
         "<http://www.opengis.net/def/crs/OGC/1.3/CRS84>"},
        {"https://www.opengis.net/def/crs/OGC/1.3/CRS84", 4326, "EN", "CRS:84",
         "<http://www.opengis.net/def/crs/OGC/1.3/CRS84>"},
        {"[OGC:CRS84]", 4326, "EN", "CRS:84", "<http://www.opengis.net/def/crs/OGC/1.3/CRS84>"},
        {"http://www.opengis.net/def/crs/OGC/0/CRS84h", 4979, "EN", "",
         "<http://www.opengis.net/def/crs/OGC/0/CRS84h>"},
        {"[EPSG:4326]", 4326, "NE", "", "<http://www.opengis.net/def/crs/EPSG/0/4326>"},
        {"[EPSG:25832]", 25832, "EN", "", "<http://www.opengis.net/def/crs/EPSG/0/25832>"},
    };
    std::vector<std::string> inputs;
    for (const auto& c : cases) {
        inputs.push_back(c.input);
    }
    const Resolved accepted = resolveJson(inputs, {"--accept-ogc-http-uri"});
    EXPECT_EQ(accepted.status, 0) << accepted.err;
    ASSERT_EQ(accepted.items.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const Json& item = accepted.items[i];
        SCOPED_TRACE(c.input);
        ASSERT_EQ(item["ok"], true) << item.dump();
        EXPECT_EQ(item["primaryCode"], c.primary);
        EXPECT_EQ(item["axisOrder"], c.axisOrder);
        EXPECT_EQ(item["alias"], c.alias);
        // Not a column of the table because it has to hold for all rows.
        EXPECT_EQ(item["cached"], true);
        EXPECT_EQ(item["contentCrs"], c.contentCrs);
    }
    // Without the option none of them is known.
    const Resolved refused = resolveJson(inputs);
    ASSERT_EQ(refused.items.size(), std::size(cases));
    for (const Json& item : refused.items) {
        // The input is read from the item itself, which works because failed items carry it as
        // well.
        SCOPED_TRACE(item["input"].get<std::string>());
        EXPECT_EQ(item["ok"], false);
    }
}

// Each row departs from a strict form in one way: a URN without the empty version field, a
// lower-case authority, "OGC:CRS84" for CRS:84, "+" between the codes of a compound, and a URI
// with scheme and host in capitals.
TEST(Resolve, AcceptClientVariantsReadsTheLenientForms) {
    static const struct {
        const char* input;
        unsigned primary;
        unsigned secondary;
        const char* axisOrder;
        // The row with the URI needs both options. --accept-client-variants relaxes its spelling,
        // but HTTP URIs as such must be allowed by --accept-ogc-http-uri.
        bool needsHttpUris;
    } cases[] = {
        {"urn:ogc:def:crs:EPSG:4326", 4326, 0, "NE", false},
        {"epsg:25832", 25832, 0, "EN", false},
        {"OGC:CRS84", 4326, 0, "EN", false},
        {"EPSG:25832+5783", 25832, 5783, "EN", false},
        {"HTTP://WWW.OPENGIS.NET/def/crs/EPSG/0/4326", 4326, 0, "NE", true},
    };
    std::vector<std::string> inputs;
    for (const auto& c : cases) {
        inputs.push_back(c.input);
    }
    // Both passes use the same inputs, so the second also shows that allowing HTTP URIs leaves the
    // reading of the other variants unchanged.
    for (const bool httpUris : {false, true}) {
        SCOPED_TRACE(httpUris ? "with --accept-ogc-http-uri" : "");
        std::vector<std::string> options{"--accept-client-variants"};
        if (httpUris) {
            options.push_back("--accept-ogc-http-uri");
        }
        const Resolved accepted = resolveJson(inputs, options);
        ASSERT_EQ(accepted.items.size(), std::size(cases)) << accepted.err;
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const auto& c = cases[i];
            const Json& item = accepted.items[i];
            SCOPED_TRACE(c.input);
            if (c.needsHttpUris && !httpUris) {
                EXPECT_EQ(item["ok"], false);
                continue;
            }
            ASSERT_EQ(item["ok"], true) << item.dump();
            // The item repeats the identifier as it was given, so "epsg:25832" is not rewritten to
            // capitals and a caller can match results to requests.
            EXPECT_EQ(item["input"], c.input);
            EXPECT_EQ(item["primaryCode"], c.primary);
            EXPECT_EQ(item["secondaryCode"], c.secondary);
            EXPECT_EQ(item["axisOrder"], c.axisOrder);
        }
    }
    // With neither option the same inputs must all be refused, which shows that the strict syntax
    // is the default.
    const Resolved refused = resolveJson(inputs);
    ASSERT_EQ(refused.items.size(), std::size(cases)) << refused.err;
    for (const Json& item : refused.items) {
        SCOPED_TRACE(item["input"].get<std::string>());
        EXPECT_EQ(item["ok"], false);
        EXPECT_EQ(item["error"]["code"], "zqCrsUnavailable");
    }
}

TEST(Resolve, JsonLinesStayValidForHostileIdentifiers) {
    // The literal is split because a hexadecimal escape takes in every hexadecimal digit after it.
    // Written in one piece, the E of EPSG would become part of the second escape.
    const std::vector<std::string> inputs{"\xff\xfe"
                                          "EPSG",
                                          "line\nbreak",
                                          "quote\"and\\backslash",
                                          std::string(100000, 'x'),
                                          "tab\there",
                                          "4326"};
    const Resolved result = resolveJson(inputs);
    EXPECT_EQ(result.status, 1);
    // A line feed copied unescaped from "line\nbreak" would spread one item over two lines, which
    // would fail in the parser or in this count.
    ASSERT_EQ(result.items.size(), inputs.size()) << result.err;
    // Starts at 1 because the bytes 0xff and 0xfe do not occur in UTF-8, so JSON text cannot give
    // the first input back unchanged. The other inputs must survive escaping and parsing exactly,
    // including the one of 100000 characters.
    for (std::size_t i = 1; i < inputs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(result.items[i]["input"], inputs[i]);
    }
    EXPECT_EQ(result.items[0]["ok"], false);
    // The last input is a valid code, so the run must have got past all the odd ones before it.
    EXPECT_EQ(result.items.back()["ok"], true);
}

TEST(Resolve, TextOutputShowsEachIdentifierAsABlock) {
    // Must stay alive until the program has run, because its destructor removes the configuration
    // file.
    ScratchDir scratch;
    // Started through runTool because runResolveJson asks for JSON output. One identifier resolves
    // and one fails, so a single run shows both kinds of block.
    const clitest::RunResult run = runTool({"resolve", "--proj-dir", projDir(), "--config",
                                            scratch.write("config.xml", clitest::SERVER_CONFIG),
                                            "urn:ogc:def:crs:EPSG:6.12:4326", "nonsense"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_THAT(run.out, HasSubstr("urn:ogc:def:crs:EPSG:6.12:4326\n"));
    // The blanks are part of the format: a label is padded so that its value starts after 20
    // characters, as "  OGC URN, version: " does.
    EXPECT_THAT(run.out, HasSubstr("  primary code:     4326\n"));
    EXPECT_THAT(run.out, HasSubstr("  axis order:       NE (latitude, longitude)\n"));
    EXPECT_THAT(run.out, HasSubstr("  OGC URN:          urn:ogc:def:crs:EPSG::4326\n"));
    EXPECT_THAT(run.out, HasSubstr("  OGC URN, version: urn:ogc:def:crs:EPSG:6.12:4326\n"));
    // The version of the URN carries over to the URI and the Content-Crs line, while the plain OGC
    // URN line above leaves it out.
    EXPECT_THAT(run.out, HasSubstr("  OGC HTTP URI:     " + HTTP_CRS + "6.12/4326\n"));
    EXPECT_THAT(run.out, HasSubstr("  Content-Crs:      <" + HTTP_CRS + "6.12/4326>\n"));
    EXPECT_THAT(run.out, HasSubstr("  GML URL:          " + URL_BASE + "#4326\n"));
    EXPECT_THAT(run.out, HasSubstr("  text form:        EPSG:4326;NE;1\n"));
    // The two line feeds check the blank line that separates the blocks. The error is part of the
    // block on standard output, next to the identifier it belongs to.
    EXPECT_THAT(run.out, HasSubstr("\n\nnonsense\n  error:            zqCrsUnavailable: The "
                                   "requested CRS nonsense is not available"));
}

} // namespace
