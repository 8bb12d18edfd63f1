// Configuration documents, properties and the factory functions that make
// a configuration with its CRS factory.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <boost/property_tree/xml_parser.hpp>
#include <gtest/gtest.h>

#include <terravex/config/CrsConfig.h>
#include <terravex/crs/CrsCreator.h>
#include <terravex/errors/TransformationException.h>

#include "config/ConfigTestSupport.h"
#include "config/DocumentCheck.h"

using Terravex::CrsConfig;
using Terravex::CrsConfigData;
using Terravex::test::configureWith;
using Terravex::test::RecordList;
using Terravex::test::recordsOf;

namespace {

// Records are compared as (identifier, alias) pairs in list order. A bare 4326 becomes EPSG:4326,
// CRS:84 becomes EPSG:4326 with the alias CRS:84, and GK3 with mapToEpsgCode 31467 becomes
// EPSG:31467 with the alias GK3. A document without any element is accepted and gives no records,
// unlike one that holds only text.
TEST(ConfigureDocument, RecordsComeFromEntriesOfTheTwoRoots) {
    static const struct {
        const char* name;
        const char* document;
        RecordList records;
    } cases[] = {
        {"CrsConfiguration reads CRS only",
         "<CrsConfiguration><CRS>4326</CRS><crs>3857</crs><SRS>25832</SRS></CrsConfiguration>",
         {{"EPSG:4326", ""}}},
        {"SRSList reads SRS and EPSGCode, ignores comments",
         "<SRSList><SRS>4326</SRS><!-- a comment --><EPSGCode>25832</EPSGCode><CRS>3857</CRS>"
         "</SRSList>",
         {{"EPSG:4326", ""}, {"EPSG:25832", ""}}},
        {"roots nested in another element are not looked for",
         "<Server><SRSList><SRS>4326</SRS></SRSList></Server>",
         {}},
        {"entries nested in the root are not looked for",
         "<CrsConfiguration><Group><CRS>3857</CRS></Group><CRS>4326</CRS></CrsConfiguration>",
         {{"EPSG:4326", ""}}},
        {"both roots: CrsConfiguration first, only the first of each name",
         "<SRSList><SRS>25832</SRS></SRSList><CrsConfiguration><CRS>4326</CRS></CrsConfiguration>"
         "<CrsConfiguration><CRS>3857</CRS></CrsConfiguration><SRSList><SRS>2056</SRS></SRSList>",
         {{"EPSG:4326", ""}, {"EPSG:25832", ""}}},
        {"the example list",
         "<SRSList><EPSGCode numberOfDecimalPlaces=\"3\">31467</EPSGCode><SRS>CRS:84</SRS>"
         "<EPSGCode mapToEpsgCode=\"31467\" axisOrder=\"EN\">GK3</EPSGCode></SRSList>",
         {{"EPSG:31467", ""}, {"EPSG:4326", "CRS:84"}, {"EPSG:31467", "GK3"}}},
        {"duplicates are dropped, the first kept",
         "<SRSList><EPSGCode>4326</EPSGCode><EPSGCode>4326</EPSGCode><SRS>EPSG:4326</SRS>"
         "<SRS>epsg:4326</SRS><SRS>CRS:84</SRS><EPSGCode>CRS:84</EPSGCode></SRSList>",
         {{"EPSG:4326", ""}, {"EPSG:4326", "CRS:84"}}},
        {"declaration, comments and white space around the root",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- CRSs -->\n<CrsConfiguration>\n"
         "  <CRS>25832</CRS>\n  <!-- UTM -->\n</CrsConfiguration>\n<!-- end -->\n",
         {{"EPSG:25832", ""}}},
        {"names are case-sensitive", "<srslist><SRS>4326</SRS></srslist>", {}},
        {"an empty root", "<CrsConfiguration/>", {}},
        {"no element at all", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CrsConfig config;
        configureWith(config, c.document);
        EXPECT_EQ(c.records, recordsOf(config));
        // Reading a document only collects records; filling the caches is left to init().
        EXPECT_FALSE(config.isInitialized());
    }
}

TEST(ConfigureDocument, AttributesReachTheRecords) {
    // No CRS factory is injected here or in the other document tests, since collecting records
    // does without one.
    CrsConfig config;
    configureWith(config, "<SRSList><EPSGCode numberOfDecimalPlaces=\"3\">31467</EPSGCode>"
                          "<SRS suppressDuplicatCoordinates=\"true\">CRS:84</SRS>"
                          "<EPSGCode mapToEpsgCode=\"31467\" axisOrder=\"EN\" "
                          "suppressDuplicatCoordinates=\"1\">GK3</EPSGCode></SRSList>");
    const auto& records = *config.getConfiguredCrs();
    // The iterator is dereferenced for three records below, so a shorter list has to stop the test
    // here.
    ASSERT_EQ(3u, records.size());
    auto it = records.begin();
    // An absent value turns into -1 and fails the comparison, where reading an empty optional
    // directly would be undefined.
    EXPECT_EQ(3, it->getNumberOfDecimalPlaces().value_or(-1));
    // The optional itself is tested: the axis order must be unset, which differs from being set to
    // false.
    EXPECT_FALSE(it->getAxisOrderEastNorthOrLonLat());
    ++it;
    // The document gives this record no axisOrder; the value comes with CRS:84 itself.
    EXPECT_EQ(true, it->getAxisOrderEastNorthOrLonLat().value_or(false));
    EXPECT_FALSE(it->getPreventDoubleCoordinateOutput()); // CRS:84 reads no attribute
    ++it;
    EXPECT_EQ(true, it->getAxisOrderEastNorthOrLonLat().value_or(false));
    // Here the attribute is written as "1" and takes effect, while "true" on the CRS:84 entry
    // before it had none.
    EXPECT_TRUE(it->getPreventDoubleCoordinateOutput());
    // The decimal places of the first entry must not carry over to a later record with the same
    // code.
    EXPECT_FALSE(it->getNumberOfDecimalPlaces());
}

TEST(ConfigureDocument, LaterDocumentsAppendWithoutDuplicates) {
    CrsConfig config;
    const std::string document = "<SRSList><SRS>4326</SRS><SRS>CRS:84</SRS></SRSList>";
    configureWith(config, document);
    // The second reading finds both records present and adds nothing. Identifier and alias count
    // together: the two records share EPSG:4326 but differ in the alias, so both stay.
    configureWith(config, document);
    // The extra parentheses keep the macro from taking the commas inside the braces as separators
    // between its arguments.
    EXPECT_EQ((RecordList{{"EPSG:4326", ""}, {"EPSG:4326", "CRS:84"}}), recordsOf(config));
    // Only 25832 is new and goes to the end; 4326 is dropped, and the earlier records keep their
    // places.
    configureWith(config, "<CrsConfiguration><CRS>25832</CRS><CRS>4326</CRS></CrsConfiguration>");
    EXPECT_EQ((RecordList{{"EPSG:4326", ""}, {"EPSG:4326", "CRS:84"}, {"EPSG:25832", ""}}),
              recordsOf(config));
}

TEST(ConfigureDocument, ReadsFromTheStreamsPosition) {
    CrsConfig config;
    std::istringstream in("not xml <CrsConfiguration><CRS>4326</CRS></CrsConfiguration>");
    // "not xml " is eight characters long, so the stream now stands on the first '<'. Had
    // configure() gone back to the beginning, the leading text would make it throw.
    in.ignore(8);
    config.configure(in);
    EXPECT_EQ((RecordList{{"EPSG:4326", ""}}), recordsOf(config));
}

TEST(ConfigureDocument, MalformedDocumentThrowsTheReadersErrorAndAddsNothing) {
    // These are strings with explicit lengths because two documents contain a NUL, at which a
    // plain literal would end: 16 + 1 + 18 = 35 and 34 + 1 + 53 = 88 characters. The first of them
    // is split after the NUL because "\026" would be read as a single octal escape.
    static const std::string documents[] = {
        "<SRSList><SRS>4326</SRS><SRS>3857</SRSList>",         // element left open
        "<SRSList><SRS>4326</SRS>",                            // root left open
        "<CrsConfiguration><CRS>4326</CRS></CrsConfig>",       // mistyped end tag
        "<SRSList><SRS>4326</srs></SRSList>",                  // end tag in other case
        "<SRSList><SRS axisOrder=EN>4326</SRS></SRSList>",     // unquoted attribute
        "<SRSList><SRS>4326</SRS><!-- open comment</SRSList>", // comment left open
        "<SRSList><SRS>&#xZZ;</SRS></SRSList>",                // bad character reference
        "<SRSList><SRS>&#x110000;</SRS></SRSList>",            // beyond Unicode
        "just text",
        "<SRSList><SRS>4326</SRS></SRSList>>",
        // A NUL inside an element, and one after the first root, behind
        // which the reader would stop reading.
        std::string("<SRSList><SRS>43\0"
                    "26</SRS></SRSList>",
                    35),
        std::string("<SRSList><SRS>4326</SRS></SRSList>\0"
                    "<CrsConfiguration><CRS>25832</CRS></CrsConfiguration>",
                    88),
    };
    for (const std::string& document : documents) {
        SCOPED_TRACE(document);
        CrsConfig config;
        // A record from an earlier document must survive the failure. Several of the documents
        // hold a complete 4326 entry before the fault, so the comparison also shows that no part
        // of a refused document is taken over.
        configureWith(config, "<SRSList><SRS>2056</SRS></SRSList>");
        EXPECT_THROW(configureWith(config, document), boost::property_tree::xml_parser_error);
        EXPECT_EQ((RecordList{{"EPSG:2056", ""}}), recordsOf(config));
    }
}

TEST(ConfigureDocument, StreamNotInGoodStateThrowsTheReadersError) {
    CrsConfig config;
    std::istringstream in("<SRSList><SRS>4326</SRS></SRSList>");
    // The text is intact and only the state is bad. Were the state ignored or the stream taken as
    // empty, the call would succeed, as an empty document is valid.
    in.setstate(std::ios::failbit);
    try {
        config.configure(in);
        FAIL() << "no exception";
    } catch (const boost::property_tree::xml_parser_error& e) {
        // message() is the bare text, whereas what() would add the position to it.
        EXPECT_EQ("read error", e.message());
    }
    EXPECT_TRUE(config.getConfiguredCrs()->empty());
}

// A DOCTYPE's declarations are not acted on: no file named by it is read
// and no reference is expanded, so the text stays as written. Were the
// external definitions read, "&code;" would turn into a valid code.
TEST(ConfigureDocument, DoctypeReadsNothingOutsideTheDocument) {
    // The files really exist, so a reader that followed the references would find them and give
    // itself away by different records.
    const std::string secretPath = testing::TempDir() + "terravex_config_secret.txt";
    const std::string dtdPath = testing::TempDir() + "terravex_config_codes.dtd";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before any document is read.
    std::ofstream(secretPath) << "SECRET-MARKER";
    std::ofstream(dtdPath) << "<!ENTITY code \"4326\">";
    const std::string dtd = "\"file://" + dtdPath + "\"";
    const std::string body = "<CrsConfiguration><CRS>&code;</CRS></CrsConfiguration>";

    // Identifiers are put into upper case, so an unexpanded "&code;" shows up as "&CODE;". An
    // alias keeps its case: the entry with mapToEpsgCode "&code;" and the text "&p;" gives
    // ("&CODE;", "&p;"). Had the entity been expanded, the identifier would be EPSG:4326.
    const struct {
        const char* name;
        std::string document;
        RecordList records;
    } cases[] = {
        {"external and internal entities",
         "<?xml version=\"1.0\"?>\n"
         "<!DOCTYPE CrsConfiguration [\n"
         "  <!ENTITY e SYSTEM \"file://" +
             secretPath +
             "\">\n"
             "  <!ENTITY p SYSTEM \"file:///etc/passwd\">\n"
             "  <!ENTITY code \"4326\">\n"
             "  <!ENTITY a \"&code;&code;&code;&code;&code;&code;&code;&code;\">\n"
             "  <!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
             "]>\n"
             "<CrsConfiguration><CRS>&e;</CRS><CRS mapToEpsgCode=\"&code;\">&p;</CRS>"
             "<CRS>&b;</CRS></CrsConfiguration>",
         {{"&E;", ""}, {"&CODE;", "&p;"}, {"&B;", ""}}},
        {"external subset",
         "<!DOCTYPE CrsConfiguration SYSTEM " + dtd + ">" + body,
         {{"&CODE;", ""}}},
        {"public external subset",
         "<!DOCTYPE CrsConfiguration PUBLIC \"-//Orbelin//CRS codes//EN\" " + dtd + ">" + body,
         {{"&CODE;", ""}}},
        {"parameter entity",
         "<!DOCTYPE CrsConfiguration [<!ENTITY % codes SYSTEM " + dtd + "> %codes;]>" + body,
         {{"&CODE;", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CrsConfig config;
        configureWith(config, c.document);
        EXPECT_EQ(c.records, recordsOf(config));
    }
    // The files have to stay until the last case has run, as a missing file could hide an attempt
    // to read it.
    std::remove(secretPath.c_str());
    std::remove(dtdPath.c_str());
}

TEST(ConfigureDocument, DeeplyNestedDocumentIsRefused) {
    // Taking the limit from the checked code keeps the test valid when the constant changes.
    const unsigned int limit = Terravex::config::MAX_ELEMENT_DEPTH;
    // Builds a document whose deepest element is at the given depth, counting the root as 1. For
    // depth 4 the loop runs for i = 2 and 3, giving the root, two groups and the leaf inside them.
    const auto nested = [](unsigned int depth) {
        std::string wrapped = "<CrsConfiguration><CRS>4326</CRS>";
        for (unsigned int i = 2; i < depth; ++i) {
            // Every group carries things that a simple count of brackets would get wrong: '>' and
            // "/>" inside attribute values, and tags inside a comment and a CDATA section. Only
            // the group itself may add to the depth; the empty element closes at once.
            wrapped += "<g a='>' b=\"/>\"><empty/><!-- <x> --><![CDATA[<y>]]>";
        }
        wrapped += "<leaf/>";
        for (unsigned int i = 2; i < depth; ++i) {
            wrapped += "</g>";
        }
        return wrapped + "</CrsConfiguration>";
    };
    {
        CrsConfig config;
        configureWith(config, nested(limit)); // root, limit - 2 groups, leaf
        EXPECT_EQ((RecordList{{"EPSG:4326", ""}}), recordsOf(config));
    }
    // One level too many is the boundary case. The depth of 20000 has to end in an exception as
    // well, before a recursive descent could use up the stack.
    for (unsigned int depth : {limit + 1, 20000u}) {
        SCOPED_TRACE(depth);
        CrsConfig config;
        EXPECT_THROW(configureWith(config, nested(depth)), boost::property_tree::xml_parser_error);
        EXPECT_TRUE(config.getConfiguredCrs()->empty());
    }
    // Unclosed elements count as well: the reader would descend into them.
    std::string unclosed;
    for (int i = 0; i < 20000; ++i) {
        unclosed += "<a>";
    }
    CrsConfig config;
    EXPECT_THROW(configureWith(config, unclosed), boost::property_tree::xml_parser_error);
}

// Whatever the reader skips before the elements, the check skips the same
// way: neither deep nesting nor a mistyped end tag can hide behind it. The
// reader skips an unknown "<!...>" to its first '>', brackets or not, and a
// DOCTYPE's subset to its matching ']'.
TEST(ConfigureDocument, WhatTheReaderSkipsHidesNothingFromTheCheck) {
    // Each prefix is a construct that the reader skips, mostly with brackets that do not pair up.
    // After "<!x[>" a check that waited for a ']' would run past the elements that follow. The
    // last prefix begins with the UTF-8 byte order mark.
    static const char* const prefixes[] = {
        "<!x[>",
        "<!x]>",
        "<!x[[[>",
        "<!DOCTYPE x [ [ ] ]>",
        "<!--[-->",
        "<![CDATA[[]]>",
        "<?pi [?>",
        "<?xml version='1.0' x='[' ?>",
        "\xEF\xBB\xBF<!x[>",
    };
    std::string deep;
    for (int i = 0; i < 30000; ++i) {
        deep += "<a>";
    }
    for (const char* prefix : prefixes) {
        SCOPED_TRACE(prefix);
        {
            // The prefix alone has to be harmless, with the record behind it still found; only
            // then do the refusals below say something about what follows the prefix.
            CrsConfig config;
            configureWith(config,
                          std::string(prefix) + "<SRSList><EPSGCode>25832</EPSGCode></SRSList>");
            EXPECT_EQ((RecordList{{"EPSG:25832", ""}}), recordsOf(config));
        }
        CrsConfig config;
        EXPECT_THROW(configureWith(config, prefix + deep), boost::property_tree::xml_parser_error);
        try {
            // The wrong end tag begins with the right name, so comparing just the length of the
            // start tag's name would let EPSGCodeX pass for EPSGCode.
            configureWith(config,
                          std::string(prefix) + "<SRSList><EPSGCode>25832</EPSGCodeX></SRSList>");
            ADD_FAILURE() << "a mistyped end tag is accepted";
        } catch (const boost::property_tree::xml_parser_error& e) {
            // what() also holds the position, which differs from prefix to prefix, so only the
            // message is searched for.
            EXPECT_NE(std::string(e.what()).find("invalid closing tag name"), std::string::npos)
                << e.what();
        }
        EXPECT_TRUE(config.getConfiguredCrs()->empty());
    }
}

// A construct the reader would refuse is refused with the reader's message.
TEST(ConfigureDocument, StructuralFaultsGiveTheReadersMessage) {
    // In the second case the SRSList tag still belongs to the DOCTYPE's subset, as no ']' closes
    // it, and the data ends there. In "<SRSList/ >" the blank after the slash is the fault, and in
    // "< SRSList/>" the one before the name.
    static const struct {
        const char* document;
        const char* message;
    } cases[] = {
        {"<!x", "unexpected end of data"},
        {"<!DOCTYPE x [<SRSList>", "unexpected end of data"},
        {"<SRSList a=1></SRSList>", "expected ' or \""},
        {"<SRSList a></SRSList>", "expected ="},
        {"<SRSList/ >", "expected >"},
        {"x<SRSList/>", "expected <"},
        {"<SRSList><EPSGCode>4326</EPSGCode>", "unexpected end of data"},
        {"< SRSList/>", "expected element name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        CrsConfig config;
        try {
            configureWith(config, c.document);
            ADD_FAILURE() << "accepted";
        } catch (const boost::property_tree::xml_parser_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// A skipped construct ends at its terminator only when no NUL comes first:
// the reader's data ends at the NUL, so the check stops there, on the NUL's
// line. Terminators before any NUL are skipped past, however many.
TEST(ConfigureDocument, SkippedConstructsEndAtTheFirstNul) {
    using namespace std::string_literals;
    static const struct {
        std::string document;
        bool refused;
        unsigned long line;
    } cases[] = {
        {"<!-- a \0 -->\n<SRSList/>"s, true, 1},
        {"<?pi\n\0?><SRSList/>"s, true, 2},
        {"<SRSList><![CDATA[\n\n\0]]></SRSList>"s, true, 3},
        {"<!x\n\0>\n<SRSList/>"s, true, 2},
        {"<!-- a\n-->\n<SRSList><!-- b --><?p?><![CDATA[c]]><!d></SRSList>\n\n\0<!-- -->"s, true,
         5},
        {"<!-- a -->\n<SRSList><!-- b --><?p?><![CDATA[c]]><!d></SRSList>"s, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        try {
            // Calling the check directly makes sure that the error and its line come from the
            // check and not from the reader behind it.
            Terravex::config::checkDocumentStructure(c.document,
                                                     Terravex::config::MAX_ELEMENT_DEPTH);
            EXPECT_FALSE(c.refused) << "accepted";
        } catch (const boost::property_tree::xml_parser_error& e) {
            EXPECT_TRUE(c.refused) << e.what();
            EXPECT_EQ(e.message(), "unexpected end of data");
            EXPECT_EQ(e.line(), c.line);
        }
    }
}

TEST(ConfigProperties, FirstValueWins) {
    CrsConfig config;
    config.setConfigProperty("Proj4ConfigDir", "/a");
    config.setConfigProperty("Proj4ConfigDir", "/b");
    // An empty value counts as set, so the "x" given below is ignored, although
    // getConfigProperty() answers "" for an unset property too.
    config.setConfigProperty("other", "");
    EXPECT_EQ("/a", config.getConfigProperty("Proj4ConfigDir"));
    EXPECT_EQ("", config.getConfigProperty("proj4configdir"));
    EXPECT_EQ("", config.getConfigProperty("never set"));
    config.setConfigProperty("other", "x");
    EXPECT_EQ("", config.getConfigProperty("other"));
}

TEST(ConfigFactory, Proj4GivesAnEmptyConfigurationWithItsCreator) {
    // The function returns a plain pointer that the caller has to delete, hence the unique_ptr.
    std::unique_ptr<CrsConfig> config(CrsConfig::createConfigFromId("proj4"));
    ASSERT_NE(nullptr, config);
    const auto* creator = dynamic_cast<const Terravex::Proj4CrsCreator*>(&config->getCreator());
    ASSERT_NE(nullptr, creator);
    EXPECT_TRUE(config->getConfiguredCrs()->empty());
    EXPECT_FALSE(config->isInitialized());
    // The PROJ directory is left to the host, which still can set it because no value is there
    // yet.
    EXPECT_EQ("", config->getConfigProperty("Proj4ConfigDir"));
    EXPECT_EQ(nullptr, config->getFromNameCache("EPSG:4326", false));
}

TEST(ConfigFactory, OtherSubsystemsAreMisconfigured) {
    // The id has to match exactly: other case, surrounding blanks and the empty text are all
    // refused, and the message repeats the id unchanged.
    for (const char* id : {"PROJ4", " proj4", "proj4 ", "", "gdal"}) {
        SCOPED_TRACE(std::string("[") + id + "]");
        try {
            // Should a configuration be returned after all, delete frees it before FAIL() ends the
            // test.
            delete CrsConfig::createConfigFromId(id);
            FAIL() << "no exception";
        } catch (const Terravex::Misconfigured& e) {
            EXPECT_EQ(std::string("The coordinate transformation subsystem ") + id +
                          " is unknown and not available!",
                      e.what());
            EXPECT_EQ("zqConfigurationError", e.getServiceExceptionCode());
        }
    }
}

TEST(ConfigFactory, DefaultIsProj4) {
    // The variable belongs to the process and may come from the shell or from a test that ran
    // earlier, so it is removed before the default is asked for.
    unsetenv("USE_TERRAVEX_SUBSYSTEM");
    std::unique_ptr<CrsConfig> config(CrsConfig::createDefaultConfigOrFromEnvVar());
    ASSERT_NE(nullptr, config);
    EXPECT_NE(nullptr, dynamic_cast<const Terravex::Proj4CrsCreator*>(&config->getCreator()));
    EXPECT_TRUE(config->getConfiguredCrs()->empty());
}

TEST(ConfigFactory, EnvironmentVariableNamesTheSubsystem) {
    // The last argument lets setenv() replace a value that is already there.
    setenv("USE_TERRAVEX_SUBSYSTEM", "proj4", 1);
    std::unique_ptr<CrsConfig> config(CrsConfig::createDefaultConfigOrFromEnvVar());
    EXPECT_NE(nullptr, dynamic_cast<const Terravex::Proj4CrsCreator*>(&config->getCreator()));

    // A variable set to the empty text is not the same as an unset one: it is taken as the name of
    // a subsystem and refused, without falling back to proj4. The blank of " proj4" is kept, which
    // gives two blanks in the message.
    static const struct {
        const char* value;
        const char* message;
    } cases[] = {
        {"PROJ4", "The coordinate transformation subsystem PROJ4 is unknown and not available!"},
        {" proj4", "The coordinate transformation subsystem  proj4 is unknown and not available!"},
        {"", "The coordinate transformation subsystem  is unknown and not available!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("[") + c.value + "]");
        setenv("USE_TERRAVEX_SUBSYSTEM", c.value, 1);
        try {
            delete CrsConfig::createDefaultConfigOrFromEnvVar();
            FAIL() << "no exception";
        } catch (const Terravex::Misconfigured& e) {
            // Both sides are C strings, so EXPECT_STREQ is needed to compare the text; EXPECT_EQ
            // would compare the addresses.
            EXPECT_STREQ(c.message, e.what());
        }
    }
}

} // namespace
