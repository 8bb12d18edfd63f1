// terravex resolve: the compound and configured text forms, and the field
// names of --json, which scripts rely on: exactly those "resolve --help"
// documents, in that order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ToolRunner.h"

using clitest::lines;
using clitest::runTool;
using Json = nlohmann::ordered_json;

namespace {

std::vector<Json> resolveJson(const std::vector<std::string>& identifiers, int& status) {
    const clitest::RunResult run = clitest::runResolveJson(identifiers);
    status = run.status;
    return clitest::parseJsonLines<Json>(run.out);
}

TEST(ResolveForms, CompoundUrnsBareCompoundCodesAndConfiguredTextForms) {
    static const struct {
        const char* input;
        unsigned primary;
        unsigned secondary;
        const char* urnVersion;
        bool cached;
        const char* urn;
        const char* text;
    } cases[] = {
        // Without "crs," after "def:", and with "urn:x-ogc:" and a version.
        {"urn:ogc:def:crs:EPSG::31467,crs:EPSG::5783", 31467, 5783, "", false,
         "urn:ogc:def:crs,crs:EPSG::31467,crs:EPSG::5783", "EPSG:31467*EPSG:5783;NE;1;1"},
        {"urn:x-ogc:def:crs,crs:EPSG:7.1:31467,crs:EPSG:7.1:5783", 31467, 5783, "7.1", false,
         "urn:ogc:def:crs,crs:EPSG::31467,crs:EPSG::5783", "EPSG:31467*EPSG:5783;NE;1;1"},
        {"4326*5783", 4326, 5783, "", false, "urn:ogc:def:crs,crs:EPSG::4326,crs:EPSG::5783",
         "EPSG:4326*EPSG:5783;NE;1;1"},
        // The text form of a configured CRS is one of its names.
        {"EPSG:25832;EN;1", 25832, 0, "", true, "urn:ogc:def:crs:EPSG::25832", "EPSG:25832;EN;1"},
        // GK3's code is entered with EPSG's axis order; the alias alone is easting first.
        {"EPSG:31467;NE;1", 31467, 0, "", true, "urn:ogc:def:crs:EPSG::31467", "EPSG:31467;NE;1"},
    };
    std::vector<std::string> inputs;
    for (const auto& c : cases) {
        inputs.push_back(c.input);
    }
    int status = -1;
    const std::vector<Json> items = resolveJson(inputs, status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(items.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const Json& item = items[i];
        SCOPED_TRACE(c.input);
        ASSERT_EQ(item["ok"], true) << item.dump();
        EXPECT_EQ(item["primaryCode"], c.primary);
        EXPECT_EQ(item["secondaryCode"], c.secondary);
        EXPECT_EQ(item["dimension"], c.secondary == 0 ? 2 : 3);
        EXPECT_EQ(item["urnVersion"], c.urnVersion);
        EXPECT_EQ(item["cached"], c.cached);
        EXPECT_EQ(item["urn"], c.urn);
        EXPECT_EQ(item["text"], c.text);
    }
}

// The field names listed in "resolve --help" under "With --json".
std::vector<std::string> documentedFields() {
    const clitest::RunResult help = runTool({"resolve", "--help"});
    EXPECT_EQ(help.status, 0);
    std::vector<std::string> fields;
    bool inList = false;
    for (const std::string& line : lines(help.out)) {
        if (line.rfind("With --json", 0) == 0) {
            inList = true;
            continue;
        }
        if (inList && line.empty()) {
            break;
        }
        // "  name   explanation"; explanations go on in deeper indented lines.
        if (inList && line.size() > 2 && line.compare(0, 2, "  ") == 0 && line[2] != ' ') {
            fields.push_back(line.substr(2, line.find(' ', 2) - 2));
        }
    }
    return fields;
}

std::vector<std::string> keysOf(const Json& item) {
    std::vector<std::string> keys;
    for (const auto& entry : item.items()) {
        keys.push_back(entry.key());
    }
    return keys;
}

TEST(ResolveForms, JsonFieldsAreExactlyTheDocumentedOnesInTheirOrder) {
    std::vector<std::string> documented = documentedFields();
    ASSERT_GE(documented.size(), 3u);
    EXPECT_THAT(documented, testing::Contains("error"));
    int status = -1;
    const std::vector<Json> items =
        resolveJson({"EPSG:4326", "urn:ogc:def:crs:EPSG:7.1:25832", "GK3", "no such CRS"}, status);
    ASSERT_EQ(items.size(), 4u);

    // A failure carries input, ok and error; a success every other field.
    EXPECT_EQ(keysOf(items[3]), (std::vector<std::string>{"input", "ok", "error"}));
    EXPECT_EQ(keysOf(items[3]["error"]), (std::vector<std::string>{"code", "message"}));
    documented.erase(std::find(documented.begin(), documented.end(), "error"));
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(items[i]["input"].get<std::string>());
        EXPECT_EQ(keysOf(items[i]), documented);
    }
    EXPECT_EQ(keysOf(items[2]["record"]), (std::vector<std::string>{"identifier", "alias"}));
}

} // namespace
