// Configured-CRS records: from one document element (text and attributes)
// and from two strings.
#include <sstream>
#include <string>

#include <boost/property_tree/xml_parser.hpp>
#include <gtest/gtest.h>

#include <terravex/config/CrsConfigData.h>

using Terravex::CrsConfigData;

namespace {

// The record built from the single element of xml.
CrsConfigData fromElement(const std::string& xml) {
    // read_xml runs without flags, so blanks around the text are not trimmed and comments stay in
    // the tree as nodes of their own. The white space rows below rely on this: the record, not the
    // parser, has to drop the blanks. Malformed XML throws here and fails the test.
    std::istringstream in(xml);
    boost::property_tree::ptree tree;
    boost::property_tree::read_xml(in, tree);
    // front() is the pair of element name and subtree for the first top-level node, so xml has to
    // begin with the element itself. A comment placed before it would be taken as the element.
    return CrsConfigData(tree.front());
}

// Stands for an unset optional in the tables. It must differ from any value a table expects as
// real; -1 and 0 are real numbers of decimal places, so neither could mark "none".
const int UNSET = -99;

// Folds the optional into one int, so that a single comparison covers both presence and value: a
// stored 0 gives 0, an unset one gives -99.
int placesOrUnset(const CrsConfigData& record) {
    return record.getNumberOfDecimalPlaces().value_or(UNSET);
}

// 1 east/north, 0 north/east, UNSET none.
int axisOrUnset(const CrsConfigData& record) {
    // An optional<bool> tests true as soon as it holds something, even false. Presence is
    // therefore asked first and the value read after it; otherwise north/east would look like
    // east/north.
    const boost::optional<bool> axis = record.getAxisOrderEastNorthOrLonLat();
    return axis ? (*axis ? 1 : 0) : UNSET;
}

// Without a mapping the text becomes the identifier: it is upper-cased, and "EPSG:" goes in front
// when it starts with a digit, so "4326" gives "EPSG:4326" and "x 4326" gives "X 4326". With a
// mapping the attribute goes through the same steps and the text becomes the alias.
TEST(RecordFromElement, TextAndMappingGiveIdentifierAndAlias) {
    static const struct {
        const char* xml;
        const char* identifier;
        const char* alias;
        int axis;
    } cases[] = {
        {"<CRS>4326</CRS>", "EPSG:4326", "", UNSET},
        {"<SRS>epsg:25832</SRS>", "EPSG:25832", "", UNSET},
        {"<CRS mapToEpsgCode=\"4326\">WGS84</CRS>", "EPSG:4326", "WGS84", UNSET},
        {"<CRS mapToEpsgCode=\"epsg:31467\">GK3</CRS>", "EPSG:31467", "GK3", UNSET},
        {"<CRS>urn:ogc:def:crs:EPSG::4326</CRS>", "URN:OGC:DEF:CRS:EPSG::4326", "", UNSET},
        // CRS:84 is the one special text; no attribute is read for it.
        {"<CRS axisOrder=\"NE\" numberOfDecimalPlaces=\"5\" mapToEpsgCode=\"25832\">CRS:84</CRS>",
         "EPSG:4326", "CRS:84", 1},
        {"<CRS>crs:84</CRS>", "CRS:84", "", UNSET},
        // ASCII white space around texts and values is dropped, as a
        // pretty-printed document has it; inside it stays.
        {"<CRS> 4326 </CRS>", "EPSG:4326", "", UNSET},
        {"<EPSGCode>\n    25832\n  </EPSGCode>", "EPSG:25832", "", UNSET},
        {"<CRS mapToEpsgCode=\" 4326\">GK</CRS>", "EPSG:4326", "GK", UNSET},
        {"<CRS mapToEpsgCode=\"4326\">\n  GK 3\t</CRS>", "EPSG:4326", "GK 3", UNSET},
        {"<CRS>\tCRS:84\r\n</CRS>", "EPSG:4326", "CRS:84", 1},
        // Only a digit first gets the prefix.
        {"<CRS>x 4326</CRS>", "X 4326", "", UNSET},
        // A present mapping counts even when empty; empty text means no alias.
        {"<CRS mapToEpsgCode=\"\">WGS84</CRS>", "", "WGS84", UNSET},
        {"<CRS mapToEpsgCode=\"4326\"></CRS>", "EPSG:4326", "", UNSET},
        {"<CRS mapToEpsgCode=\"4326\">  \n\t </CRS>", "EPSG:4326", "", UNSET},
        {"<CRS>   </CRS>", "", "", UNSET},
        // The text is the character data with references replaced, comments
        // left out and CDATA sections joined in.
        {"<CRS>&#52;3&#x32;6</CRS>", "EPSG:4326", "", UNSET},
        {"<CRS>43<!-- part -->26</CRS>", "EPSG:4326", "", UNSET},
        {"<CRS><![CDATA[25]]>832</CRS>", "EPSG:25832", "", UNSET},
        {"<CRS>&lt;x&gt;</CRS>", "<X>", "", UNSET},
        // Attribute names are case-sensitive.
        {"<CRS mapToEPSGCode=\"4326\">WGS84</CRS>", "WGS84", "", UNSET},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        const CrsConfigData record = fromElement(c.xml);
        EXPECT_EQ(c.identifier, record.getIdentifier());
        EXPECT_EQ(c.alias, record.getAlias());
        // The table needs no column for this: a record counts as mapped exactly when its alias is
        // not empty. A mapping on an element with empty text gives the identifier "EPSG:4326" but
        // leaves isMapped() false.
        EXPECT_EQ(c.alias[0] != '\0', record.isMapped());
        // The alias wins where there is one: "GK3" mapped to 31467 answers "GK3", while a plain
        // "4326" answers "EPSG:4326".
        EXPECT_EQ(c.alias[0] != '\0' ? c.alias : c.identifier, record.getAliasOrIdentifier());
        EXPECT_EQ(c.axis, axisOrUnset(record));
        // Holds for the CRS:84 row as well, although its element carries
        // numberOfDecimalPlaces="5".
        EXPECT_EQ(UNSET, placesOrUnset(record));
        EXPECT_FALSE(record.getPreventDoubleCoordinateOutput());
    }
}

// The value must be one int from end to end, apart from blanks around it. "12abc" and "1 2" begin
// with a number but still count as unset, and "0x10" is read neither as 16 nor as 0. A value one
// past either int limit is unset, not clamped. The lowest int is written as -2147483647 - 1
// because the literal 2147483648 does not fit an int.
TEST(RecordFromElement, NumberOfDecimalPlacesNeedsOneWholeInteger) {
    static const struct {
        const char* value;
        int places;
    } cases[] = {
        {"12", 12},
        {" 12 ", 12},
        {"-1", -1},
        {"0", 0},
        {"+7", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2.5", UNSET},
        {"", UNSET},
        {"x", UNSET},
        {"12abc", UNSET},
        {"1 2", UNSET},
        {"0x10", UNSET},
        {"2147483648", UNSET},
        {"-2147483649", UNSET},
        {"99999999999999999999", UNSET},
    };
    for (const auto& c : cases) {
        // The brackets make empty values and outer blanks visible in a failure message.
        SCOPED_TRACE(std::string("[") + c.value + "]");
        // The value is pasted into the attribute unescaped, so a table row must not contain a
        // double quote, an ampersand or a less-than sign.
        const CrsConfigData record =
            fromElement(std::string("<CRS numberOfDecimalPlaces=\"") + c.value + "\">4326</CRS>");
        EXPECT_EQ(c.places, placesOrUnset(record));
    }
}

// Either the exact lower-case word "true" or an integer equal to 1 switches suppression on. "01"
// and "+1" are the integer 1 and count, while "2" and "-1" are integers but do not. Other values
// mean false and raise no error.
TEST(RecordFromElement, SuppressionIsTrueOnlyForOneOrTrue) {
    static const struct {
        const char* value;
        bool suppress;
    } cases[] = {
        {"true", true},   {" true ", true}, {"1", true},  {"01", true},     {"+1", true},
        {"false", false}, {"0", false},     {"2", false}, {"-1", false},    {"TRUE", false},
        {"True", false},  {"yes", false},   {"", false},  {"truex", false}, {"1 1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("[") + c.value + "]");
        const CrsConfigData record = fromElement(
            std::string("<CRS suppressDuplicatCoordinates=\"") + c.value + "\">4326</CRS>");
        EXPECT_EQ(c.suppress, record.getPreventDoubleCoordinateOutput());
    }
    // A missing attribute gives false too, just as the empty value in the table does.
    EXPECT_FALSE(fromElement("<CRS>4326</CRS>").getPreventDoubleCoordinateOutput());
    // The attribute is spelled without the second "e".
    EXPECT_FALSE(fromElement("<CRS suppressDuplicateCoordinates=\"true\">4326</CRS>")
                     .getPreventDoubleCoordinateOutput());
}

// The comparison is case-sensitive, and only outer blanks are dropped: " EN" is east/north, but "E
// N" and "en" leave the axis order unset. An unknown value throws nothing and selects no default.
TEST(RecordFromElement, AxisOrderIsEnOrNeWithoutTheBlanksAround) {
    static const struct {
        const char* value;
        int axis;
    } cases[] = {
        {"EN", 1},    {"NE", 0},   {"en", UNSET}, {"ne", UNSET},  {" EN", 1},
        {"NE\n ", 0}, {"", UNSET}, {"XY", UNSET}, {"E N", UNSET},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("[") + c.value + "]");
        const CrsConfigData record =
            fromElement(std::string("<CRS axisOrder=\"") + c.value + "\">4326</CRS>");
        EXPECT_EQ(c.axis, axisOrUnset(record));
    }
}

// A mapped element still has its other attributes read, unlike the CRS:84 text, which ignores
// them.
TEST(RecordFromElement, AllAttributesTogether) {
    const CrsConfigData record = fromElement(
        "<EPSGCode mapToEpsgCode=\"31467\" axisOrder=\"EN\" numberOfDecimalPlaces=\"3\" "
        "suppressDuplicatCoordinates=\"1\">GK3</EPSGCode>");
    EXPECT_EQ("EPSG:31467", record.getIdentifier());
    EXPECT_EQ("GK3", record.getAlias());
    EXPECT_EQ(1, axisOrUnset(record));
    EXPECT_EQ(3, placesOrUnset(record));
    EXPECT_TRUE(record.getPreventDoubleCoordinateOutput());

    // A copy keeps every field, unset optionals included.
    const CrsConfigData copy = record;
    // This comparison looks at identifier and alias only, so the decimal places of the copy are
    // checked separately.
    EXPECT_TRUE(copy.sameIdentifierOrAliases(record));
    EXPECT_EQ(3, placesOrUnset(copy));
    EXPECT_EQ(UNSET, placesOrUnset(CrsConfigData(fromElement("<CRS>4326</CRS>"))));
}

// This constructor neither trims nor changes the case of its first argument. Only the mapping is
// upper-cased and prefixed, and it is not trimmed either: " 4326" starts with a blank, not a
// digit, and stays as it is. The exact text "CRS:84" overrides even a given mapping, so "31467"
// has no effect beside it.
TEST(RecordFromStrings, IdentifierIsTakenAsGivenUnlessMapped) {
    static const struct {
        const char* identifier;
        const char* mapToEpsgCode;
        const char* expectedIdentifier;
        const char* expectedAlias;
        int axis;
    } cases[] = {
        {"4326", "", "4326", "", UNSET},
        {"epsg:4326", "", "epsg:4326", "", UNSET},
        {"crs:84", "", "crs:84", "", UNSET},
        {"CRS:84", "", "EPSG:4326", "CRS:84", 1},
        {"CRS:84", "31467", "EPSG:4326", "CRS:84", 1},
        {"GK3", "31467", "EPSG:31467", "GK3", UNSET},
        {"GK3", "epsg:31467", "EPSG:31467", "GK3", UNSET},
        {"WGS84", " 4326", " 4326", "WGS84", UNSET},
        {"", "4326", "EPSG:4326", "", UNSET},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.identifier) + " / " + c.mapToEpsgCode);
        const CrsConfigData record(c.identifier, c.mapToEpsgCode);
        EXPECT_EQ(c.expectedIdentifier, record.getIdentifier());
        EXPECT_EQ(c.expectedAlias, record.getAlias());
        EXPECT_EQ(c.axis, axisOrUnset(record));
        // The two strings carry neither output setting, so both keep their defaults.
        EXPECT_EQ(UNSET, placesOrUnset(record));
        EXPECT_FALSE(record.getPreventDoubleCoordinateOutput());
    }
}

// Equal identifiers are not enough: "GK3" mapped to 31467 and a plain "EPSG:31467" share the
// identifier but differ in alias. Case counts as well, because the two-string constructor keeps
// "epsg:4326" in lower case.
TEST(RecordComparison, IdentifierAndAliasMustBothMatchExactly) {
    // The braced pairs go through the two-string constructor implicitly, so this table compiles
    // only while that constructor is not explicit.
    static const struct {
        CrsConfigData a;
        CrsConfigData b;
        bool same;
    } cases[] = {
        {{"EPSG:4326", ""}, {"EPSG:4326", ""}, true},
        {{"GK3", "31467"}, {"GK3", "31467"}, true},
        {{"GK3", "31467"}, {"GK4", "31467"}, false},
        {{"GK3", "31467"}, {"EPSG:31467", ""}, false},
        {{"EPSG:4326", ""}, {"epsg:4326", ""}, false},
        {{"CRS:84", ""}, {"WGS84", "4326"}, false},
        // Axis order and the output settings play no part.
        {fromElement("<CRS axisOrder=\"EN\">4326</CRS>"), {"EPSG:4326", ""}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.getAliasOrIdentifier() + " vs " + c.b.getAliasOrIdentifier());
        // Asked in both directions, since the relation has to be symmetric.
        EXPECT_EQ(c.same, c.a.sameIdentifierOrAliases(c.b));
        EXPECT_EQ(c.same, c.b.sameIdentifierOrAliases(c.a));
    }
}

} // namespace
