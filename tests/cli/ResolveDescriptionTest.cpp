// The description terravex resolve writes for a CRS: forms a CRS without
// EPSG code cannot be written in are shown as absent, not as a failure.
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ResolveDescription.h"
#include "ToolRunner.h"

using testing::HasSubstr;
using testing::Not;

namespace {

// Takes the default and the unknown CRS through both outputs: describeCrs builds the JSON item,
// and renderDescription turns that same item into the text block, so a form that is null in the
// first must read "(none)" in the second.
TEST(ResolveDescription, CrsWithoutCodeShowsItsFormsAndMarksTheOthersAbsent) {
    std::unique_ptr<Terravex::CrsConfig> config(Terravex::CrsConfig::createConfigFromId("proj4"));
    config->setConfigProperty("Proj4ConfigDir", clitest::projDir());
    // The directory has to be set before this call, since the set-up reads the property first and
    // turns to the environment variable and the built-in path only when it is empty.
    config->init();
    const Terravex::CrsCreator& creator = config->getCreator();
    static const struct {
        const char* label;
        bool isDefault;
    } cases[] = {{"default", true}, {"unknown", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Terravex::Crs crs(c.isDefault ? creator.createDefault() : creator.createUnknown());
        const tool::Json item = tool::describeCrs(*config, c.label, crs);
        EXPECT_EQ(item["ok"], true);
        EXPECT_EQ(item["primaryCode"], 0);
        // Both rows have primary code 0, so of the values checked here only this one tells them
        // apart: 1 for the default CRS, 0 for the unknown one.
        EXPECT_EQ(item["secondaryCode"], c.isDefault ? 1 : 0);
        EXPECT_EQ(item["axisOrder"], "EN");
        for (const char* absent :
             {"identifier", "urn", "urnVersioned", "ogcHttpUri", "contentCrs", "url", "text"}) {
            SCOPED_TRACE(absent);
            EXPECT_TRUE(item[absent].is_null()) << item[absent].dump();
        }
        const std::string block = tool::renderDescription(item);
        EXPECT_THAT(block, HasSubstr("  primary code:     0\n"));
        // The closing bracket right after "none" matters: a line that gives a reason, as for an
        // overridden axis order, would not match.
        EXPECT_THAT(block, HasSubstr("  identifier:       (none)\n"));
        EXPECT_THAT(block, HasSubstr("  OGC HTTP URI:     (none)\n"));
        EXPECT_THAT(block, HasSubstr("  Content-Crs:      (none)\n"));
        EXPECT_THAT(block, HasSubstr("  GML URL:          (none)\n"));
        EXPECT_THAT(block, HasSubstr("  text form:        (none)\n"));
        EXPECT_THAT(block, Not(HasSubstr("error")));
    }
}

TEST(ResolveDescription, OverriddenAxisOrderShowsWhyThereIsNoUri) {
    std::unique_ptr<Terravex::CrsConfig> config(Terravex::CrsConfig::createConfigFromId("proj4"));
    config->setConfigProperty("Proj4ConfigDir", clitest::projDir());
    config->init();
    const Terravex::CrsCreator& creator = config->getCreator();
    static const struct {
        const char* label;
        const char* identifier;
        bool swapAxes;
        const char* uri; // null: none
    } cases[] = {
        {"EPSG's axis order", "EPSG:31467", false, "http://www.opengis.net/def/crs/EPSG/0/31467"},
        {"overridden", "EPSG:31467", true, nullptr},
        {"compound, overridden", "EPSG:31467*EPSG:5783", true, nullptr},
        {"4326 longitude first", "EPSG:4326", true, "http://www.opengis.net/def/crs/OGC/1.3/CRS84"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Terravex::Crs found = creator.createFromName(c.identifier, true, false);
        // The swap below is made on a copy, so the CRS that createFromName returned keeps its axis
        // order for later rows that name the same code.
        Terravex::AbstractCrs* const own = found->copy();
        const Terravex::Crs crs(own);
        if (c.swapAxes) {
            // Flips whatever order the CRS came with, through own after crs was built on it, so
            // the description has to see the change by way of crs.
            own->setAxisOrderEastNorthOrLonLat(!own->isAxisOrderEastNorthOrLonLat());
        }
        const tool::Json item = tool::describeCrs(*config, c.identifier, crs);
        const std::string block = tool::renderDescription(item);
        // The expected URI decides the branch, not swapAxes: 4326 is swapped too, yet longitude
        // first has a URI of its own, CRS84.
        if (c.uri == nullptr) {
            EXPECT_TRUE(item["ogcHttpUri"].is_null()) << item["ogcHttpUri"].dump();
            EXPECT_TRUE(item["contentCrs"].is_null()) << item["contentCrs"].dump();
            EXPECT_THAT(block,
                        HasSubstr("  OGC HTTP URI:     (none: the axis order was overridden)\n"));
            EXPECT_THAT(block,
                        HasSubstr("  Content-Crs:      (none: the axis order was overridden)\n"));
        } else {
            EXPECT_EQ(item["ogcHttpUri"], c.uri);
            EXPECT_THAT(block, HasSubstr(std::string("  Content-Crs:      <") + c.uri + ">\n"));
        }
        // The other forms stay.
        EXPECT_FALSE(item["urn"].is_null());
        // The text form can still be written after a swap because it carries the axis order
        // itself, as in "EPSG:25832;EN;1".
        EXPECT_FALSE(item["text"].is_null());
    }
}

} // namespace
