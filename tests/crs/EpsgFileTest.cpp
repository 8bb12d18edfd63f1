// The "epsg" file read once: its entries as PROJ reads them, the text each
// definition is created from, and definitions made without PROJ reading the
// file again.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "crs/EpsgFile.h"
#include "crs/ProjAdapter.h"
#include "support/TempDir.h"
#include "support/TestSupport.h"

namespace Terravex {
namespace test {
namespace {

TEST(EpsgFileTest, EntriesAreReadAsProjReadsThem) {
    const TempDir dir;
    const std::string path = dir.write("epsg", "# a comment line\n"
                                               "<4326> +proj=longlat +datum=WGS84 <>\n"
                                               "<25832> +proj=utm +zone=32 # a comment\n"
                                               "  +ellps=GRS80 <>\n"
                                               "<4326> +proj=merc <>\n"
                                               "<name> +proj=longlat <>\n"
                                               "<99999999999> +proj=longlat <>\n"
                                               "<5783> +vunits=m +no_defs");
    const projadapter::EpsgFile file = projadapter::readEpsgFile(path);
    ASSERT_EQ(0, file.error);
    static const struct {
        unsigned int code;
        const char* definition;
    } cases[] = {
        {4326, "+proj=longlat +datum=WGS84"}, // the first entry of a code counts
        {25832, "+proj=utm +zone=32 +ellps=GRS80"},
        {5783, "+vunits=m +no_defs"}, // the end of the file ends an entry
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const auto found = file.definitions.find(c.code);
        ASSERT_NE(file.definitions.end(), found);
        EXPECT_EQ(c.definition, found->second);
    }
    EXPECT_EQ(3u, file.definitions.size()) << "keys that are no 32-bit code are left out";

    EXPECT_NE(0, projadapter::readEpsgFile(dir / "missing").error);
}

TEST(EpsgFileTest, DefinitionTextsAreWhatPROJReadsFromTheFile) {
    static const struct {
        const char* entry;
        const char* text; // empty: PROJ is to read the file itself
    } cases[] = {
        {"+proj=longlat +datum=WGS84 +no_defs", "+proj=longlat +datum=WGS84 +no_defs +type=crs"},
        {"+ellps=GRS80 +proj=utm +zone=32", "+ellps=GRS80 +proj=utm +zone=32 +type=crs"},
        {"+vunits=m +no_defs", "+title=unknown +vunits=m +no_defs +type=crs"},
        {"+vto_meter=0.3048007491 +no_defs +type=crs",
         "+title=unknown +vto_meter=0.3048007491 +no_defs +type=crs +type=crs"},
        {"+vunits=m +geoidgrids=egm96_15.gtx", ""},
        {"+no_defs", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(c.text, projadapter::definitionText(c.entry));
    }
}

// Once the directory is set up, a definition comes from the file as it was
// read then, projected or vertical: PROJ does not read the file again.
TEST(EpsgFileTest, DefinitionsComeFromTheFileAsReadOnce) {
    const TempDir dir;
    const std::string path = dir.write("epsg", "<25832> +proj=utm +zone=32 +ellps=GRS80 <>\n"
                                               "<5783> +vunits=m +no_defs <>\n");
    ASSERT_EQ(0, projadapter::setSearchPath(dir.str()));
    ASSERT_EQ(0, std::remove(path.c_str()));
    EXPECT_NE(nullptr, projadapter::createDefinition(25832));
    EXPECT_NE(nullptr, projadapter::createDefinition(5783));
    // A code the file did not have is looked up in the file as it is now.
    EXPECT_EQ(nullptr, projadapter::createDefinition(4326));
    EXPECT_NE(0, projadapter::lastErrorNumber());
}

} // namespace
} // namespace test
} // namespace Terravex
