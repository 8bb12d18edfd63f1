// Trimming carriage returns, line feeds, tabs and spaces off text ends.
#include <gtest/gtest.h>

#include <string>

#include <terravex/obhelpers/Conversion.h>

using ObHelpers::trimWhitespace;

TEST(Trim, RemovesTheFourWhiteSpaceCharactersAtTheChosenEnds) {
    static const struct {
        std::string text;
        int side;
        std::string expected;
    } cases[] = {
        {"\t ab c \r\n", 2, "ab c"},
        {"\t ab c \r\n", 0, "ab c \r\n"},
        {"\t ab c \r\n", 1, "\t ab c"},
        {"ab", 2, "ab"},
        {"\va\f", 2, "\va\f"}, // vertical tab and form feed stay
        {std::string("\0 ", 2), 2, std::string("\0", 1)},
        {" x ", 3, "x"}, // any side but 0 and 1 trims both ends
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected + " side " + std::to_string(c.side));
        EXPECT_EQ(trimWhitespace(c.text, c.side), c.expected);
    }
}

TEST(Trim, WhiteSpaceOnlyGivesEmptyText) {
    for (const std::string text : {"", " ", "\r\n\t ", " \n\n\t\r "}) {
        for (int side = 0; side <= 2; ++side) {
            SCOPED_TRACE(side);
            EXPECT_EQ(trimWhitespace(text, side), "");
        }
    }
}
