// The table behind the name and code caches: exact byte-wise keys, the
// first entry kept, every key found again after the table has grown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/NameTable.h"

namespace Terravex {
namespace {

using config::NameTable;

// Distinct CRS addresses for the table to hand back; never dereferenced.
const AbstractCrs* crsNumber(std::size_t i) {
    static char objects[64];
    return reinterpret_cast<const AbstractCrs*>(&objects[i % sizeof objects]);
}

TEST(NameTable, FindsExactlyTheEnteredTexts) {
    NameTable table;
    const std::string withNul("EPSG:4326\0x", 11);
    ASSERT_TRUE(table.insert("EPSG:4326", crsNumber(1)));
    ASSERT_TRUE(table.insert("urn:ogc:def:crs:EPSG::4326", crsNumber(2)));
    ASSERT_TRUE(table.insert("", crsNumber(3)));
    ASSERT_TRUE(table.insert(withNul, crsNumber(4)));
    static const struct {
        const char* label;
        std::string key;
        const AbstractCrs* expected;
    } cases[] = {
        {"entered", "EPSG:4326", crsNumber(1)},
        {"entered, long", "urn:ogc:def:crs:EPSG::4326", crsNumber(2)},
        {"the empty text", "", crsNumber(3)},
        {"with a NUL byte", withNul, crsNumber(4)},
        {"a prefix", "EPSG:432", nullptr},
        {"longer", "EPSG:43260", nullptr},
        {"other case", "epsg:4326", nullptr},
        {"trailing space", "EPSG:4326 ", nullptr},
        {"same length, other text", "EPSG:4258", nullptr},
        {"cut at the NUL byte", std::string("EPSG:4326\0", 10), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(table.find(c.key), c.expected);
    }
    EXPECT_EQ(table.size(), 4u);
}

TEST(NameTable, TheFirstEntryUnderAKeyKeepsIt) {
    NameTable table;
    EXPECT_EQ(table.find("EPSG:4326"), nullptr); // nothing entered yet
    EXPECT_TRUE(table.insert("EPSG:4326", crsNumber(1)));
    EXPECT_FALSE(table.insert("EPSG:4326", crsNumber(2)));
    EXPECT_FALSE(table.insert("EPSG:25832", nullptr)); // null would read as an empty slot
    EXPECT_EQ(table.find("EPSG:4326"), crsNumber(1));
    EXPECT_EQ(table.find("EPSG:25832"), nullptr);
    EXPECT_EQ(table.size(), 1u);
}

// Enough keys of the forms a configuration enters that the table grows many
// times and its probe sequences run into each other.
TEST(NameTable, EveryKeyIsFoundAfterGrowingAndNoneAfterClear) {
    std::vector<std::string> keys;
    for (int code = 2000; code < 7000; ++code) {
        const std::string text = std::to_string(code);
        for (const char* prefix :
             {"", "EPSG:", "urn:ogc:def:crs:EPSG::", "http://www.opengis.net/def/crs/EPSG/0/"}) {
            keys.push_back(prefix + text);
        }
    }
    NameTable table;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        ASSERT_TRUE(table.insert(keys[i], crsNumber(i)));
    }
    ASSERT_EQ(table.size(), keys.size());
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        wrong += table.find(keys[i]) != crsNumber(i);
        wrong += table.find(keys[i] + "0") != nullptr; // codes from 20000: never entered
    }
    EXPECT_EQ(wrong, 0u);

    table.clear();
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.find(keys.front()), nullptr);
    EXPECT_TRUE(table.insert(keys.front(), crsNumber(5)));
    EXPECT_EQ(table.find(keys.front()), crsNumber(5));
}

} // namespace
} // namespace Terravex
