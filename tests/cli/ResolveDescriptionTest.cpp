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

TEST(ResolveDescription, CrsWithoutCodeShowsItsFormsAndMarksTheOthersAbsent) {
    std::unique_ptr<Terravex::CrsConfig> config(Terravex::CrsConfig::createConfigFromId("proj4"));
    // Has to come before init(), since the set-up reads this property to find the PROJ directory.
    config->setConfigProperty("Proj4ConfigDir", clitest::projDir());
    config->init();
    const Terravex::CrsCreator& creator = config->getCreator();
    static const struct {
        const char* label;
        // Chooses the creator call as well as the secondary code expected below.
        bool isDefault;
    } cases[] = {{"default", true}, {"unknown", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Terravex::Crs crs(c.isDefault ? creator.createDefault() : creator.createUnknown());
        const tool::Json item = tool::describeCrs(*config, c.label, crs);
        EXPECT_EQ(item["ok"], true);
        EXPECT_EQ(item["primaryCode"], 0);
        // The primary code is 0 for both, so only the secondary code tells them apart: 1 for the
        // default CRS, 0 for the unknown one.
        EXPECT_EQ(item["secondaryCode"], c.isDefault ? 1 : 0);
        EXPECT_EQ(item["axisOrder"], "EN");
        for (const char* absent :
             {"identifier", "urn", "urnVersioned", "ogcHttpUri", "contentCrs", "url", "text"}) {
            SCOPED_TRACE(absent);
            // The value must be JSON null; an empty string or an error object would fail. The dump
            // shows what stood there instead.
            EXPECT_TRUE(item[absent].is_null()) << item[absent].dump();
        }
        // Rendered from the same item, so each null checked above must come out as "(none)". The
        // matches include the padding: values start after 20 characters, as in 2 spaces, the 13 of
        // "primary code:" and 5 spaces. A changed label width breaks them.
        const std::string block = tool::renderDescription(item);
        EXPECT_THAT(block, HasSubstr("  primary code:     0\n"));
        EXPECT_THAT(block, HasSubstr("  identifier:       (none)\n"));
        EXPECT_THAT(block, HasSubstr("  OGC HTTP URI:     (none)\n"));
        EXPECT_THAT(block, HasSubstr("  Content-Crs:      (none)\n"));
        EXPECT_THAT(block, HasSubstr("  GML URL:          (none)\n"));
        EXPECT_THAT(block, HasSubstr("  text form:        (none)\n"));
        // Searches the whole block, so not even a label may contain this word.
        EXPECT_THAT(block, Not(HasSubstr("error")));
    }
}

} // namespace
