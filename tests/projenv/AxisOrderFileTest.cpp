// The axis-order file: row splitting, the row iterator, the reader's checks
// and messages, and the once-filled table.
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <terravex/errors/TransformationException.h>
#include <terravex/projenv/AxisOrder.h>

#include "process/ProcessState.h"
#include "support/TempDir.h"
#include "support/TestSupport.h"

namespace Terravex {
namespace {

// The bytes of a literal, embedded NULs included.
template <std::size_t N> std::string bytes(const char (&text)[N]) {
    // N counts the NUL that ends the literal, hence N - 1. The length has to be passed, because a
    // string built from the pointer alone would stop at the first embedded NUL.
    return std::string(text, N - 1);
}

std::vector<std::string> cellsOf(const CsvRow& row) {
    std::vector<std::string> cells;
    for (std::size_t i = 0; i < row.size(); ++i) {
        cells.push_back(row[i]);
    }
    return cells;
}

// One empty piece at most is dropped, and only at the end: ";;" splits into three empty pieces and
// keeps two. Blanks and "\r" stay in the cells, so trimming is left to the reader of the rows.
TEST(CsvRow, SplitsAtEverySeparatorButDropsAnEmptyLastPiece) {
    static const struct {
        const char* line;
        std::vector<std::string> cells;
    } cases[] = {
        {"4326;ne", {"4326", "ne"}},
        {"4326;ne;", {"4326", "ne"}},
        {"4326;;ne", {"4326", "", "ne"}},
        {";ne", {"", "ne"}},
        {";", {""}},
        {";;", {"", ""}},
        {"4326", {"4326"}},
        {"", {}},
        {" 4326 ; ne \r", {" 4326 ", " ne \r"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::istringstream in(std::string(c.line) + "\n");
        CsvRow row(';');
        row.readNextRow(in);
        EXPECT_EQ(cellsOf(row), c.cells);
    }
}

// The second line is shorter on purpose: a cell left over from the first would show up as a third
// one.
TEST(CsvRow, ReadingANewLineReplacesTheCells) {
    std::istringstream in("1;2;3\n4;5\n");
    CsvRow row(';');
    row.readNextRow(in);
    row.readNextRow(in);
    EXPECT_EQ(cellsOf(row), (std::vector<std::string>{"4", "5"}));
}

TEST(CsvRow, IndexBeyondTheLastCellThrowsOutOfRange) {
    std::istringstream in("4326;ne\n");
    CsvRow row(';');
    row.readNextRow(in);
    try {
        // The row has the cells 0 and 1, so 2 is the first index that must throw.
        row[2];
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "CSV row index is out of range");
    }
}

TEST(CsvRowIterator, DeliversEveryLineIncludingALastOneWithoutLineBreak) {
    static const struct {
        const char* text;
        std::vector<std::vector<std::string>> rows;
    } cases[] = {
        {"", {}},
        {"a;b\n", {{"a", "b"}}},
        {"a;b\nc;d", {{"a", "b"}, {"c", "d"}}},
        {"a;b\n\nc", {{"a", "b"}, {}, {"c"}}},
        {"\n", {{}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::istringstream in(c.text);
        std::vector<std::vector<std::string>> rows;
        // A default-constructed iterator serves as the end mark. An empty line is a row without
        // cells and does not end the loop, while a line break at the end of the text starts no
        // further row: "a;b\n" gives one row.
        for (CsvRowIterator it(in), end; it != end; ++it) {
            rows.push_back(cellsOf(*it));
        }
        EXPECT_EQ(rows, c.rows);
    }
}

TEST(CsvRowIterator, EqualWhenSameObjectOrBothAtEnd) {
    std::istringstream in("a;b\n");
    CsvRowIterator it(in);
    const CsvRowIterator end;
    EXPECT_TRUE(it == it);
    EXPECT_FALSE(it == end);
    EXPECT_TRUE(end == CsvRowIterator());
    // The copy returned by the postfix form must hold its own cells, since the original moves on
    // to the end of the stream in the same step.
    CsvRowIterator before = it++;
    EXPECT_EQ(cellsOf(*before), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(it == end);

    std::istringstream failed("a;b\n");
    // A stream that has failed beforehand gives an iterator that is at the end from the start, so
    // a loop over it does not run at all.
    failed.setstate(std::ios::failbit);
    EXPECT_TRUE(CsvRowIterator(failed) == end);
}

// The directory belongs to the fixture, but the table is process state. Tests that read several
// files in a loop therefore empty it with setAxisOrders before each one.
class AxisOrderFile : public ::testing::Test {
protected:
    // The file name is fixed, so a second call replaces the content under the path returned by the
    // first.
    std::string write(const std::string& content) {
        return dir.write("epsg-axisorder.csv", content);
    }
    static std::string prefix(const std::string& path, int line) {
        return "Error in AxisOrder configuration file \"" + path + "\", line " +
               std::to_string(line) + ": ";
    }

    test::TempDir dir;
};

// The table stores true for "en" and false for "ne". A code that is not listed gives nullopt,
// which callers must keep apart from false.
TEST_F(AxisOrderFile, FillsTheTableWithTheCodesOfTheFile) {
    readAxisOrderFile(write("4326;ne\n3857;en\n"));
    EXPECT_EQ(findEpsgAxisOrder(4326), std::optional<bool>(false));
    EXPECT_EQ(findEpsgAxisOrder(3857), std::optional<bool>(true));
    EXPECT_EQ(findEpsgAxisOrder(4979), std::nullopt);
    EXPECT_EQ(process::axisOrders().size(), 2u);
}

TEST_F(AxisOrderFile, NothingIsListedBeforeTheFileIsRead) {
    EXPECT_EQ(findEpsgAxisOrder(4326), std::nullopt);
}

// A repeated code is no error. Both orders occur as the first row, so the result cannot come from
// a preference for one of the values.
TEST_F(AxisOrderFile, FirstRowForACodeDecides) {
    readAxisOrderFile(write("4326;ne\n4326;en\n3857;en\n3857;ne\n"));
    EXPECT_EQ(findEpsgAxisOrder(4326), std::optional<bool>(false));
    EXPECT_EQ(findEpsgAxisOrder(3857), std::optional<bool>(true));
}

TEST_F(AxisOrderFile, AcceptsBlanksLineEndsAndSignAroundTheCells) {
    static const struct {
        const char* text;
        unsigned int code;
        bool eastNorth;
    } cases[] = {
        {"4326;ne\r\n", 4326, false},     {" 4326 ; ne \n", 4326, false},
        {"4326;\tne\t\r\n", 4326, false}, {"+3857;en\n", 3857, true},
        {"3857;en;\n", 3857, true},       {"3857;en", 3857, true},
        {"3857;en\r", 3857, true},        {"4294967295;en\n", 4294967295u, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Without this the reader would find the entry of the previous row and skip the new file.
        test::setAxisOrders({});
        readAxisOrderFile(write(c.text));
        EXPECT_EQ(findEpsgAxisOrder(c.code), std::optional<bool>(c.eastNorth));
        EXPECT_EQ(process::axisOrders().size(), 1u);
    }
}

TEST_F(AxisOrderFile, FaultyRowFailsWithItsLineAndReason) {
    const std::string size = "row does contain less or more than two elements which are "
                             "separated with a \";\" character";
    const std::string axis = "only the values \"en\" or \"ne\" are allowed";
    const std::string code = " is not a valid EPSG code";
    // The checks run in the order cell count, axis value, code: "x;xx" is wrong in both cells but
    // is reported for its axis value. The two largest numbers must not wrap around: 4294967296 is
    // 2^32 and would become 0 in 32 bits, and 18446744073709555622 is 2^64 + 4006 and would become
    // 4006. A tab is accepted around the axis value but not before the code.
    static const struct {
        std::string text;
        int line;
        std::string reason;
    } cases[] = {
        {"4326;NE\n", 1, axis},
        {"4326;ne\n3857;en\n\n", 3, size},
        {"# comment\n4326;ne\n", 1, size},
        {"4326;ne;x\n", 1, size},
        {"4326 ne\n", 1, size},
        {"4326;ne\n3857;en\n4258;ne;\r\n", 3, size},
        {";;\n", 1, axis},
        {"x;xx\n", 1, axis},
        {"4326;e n\n", 1, axis},
        {"4326;ne\nEPSG:4326;ne\n", 2, "EPSG:4326" + code},
        {";ne\n", 1, code},
        {"\t4326;ne\n", 1, "\t4326" + code},
        {"-4326;ne\n", 1, "-4326" + code},
        {"43.26;ne\n", 1, "43.26" + code},
        {"4294967296;ne\n", 1, "4294967296" + code},
        {"18446744073709555622;ne\n", 1, "18446744073709555622" + code},
        // A last line without a line break is checked like every other line.
        {"4326;ne\n3857;xx", 2, axis},
        {"4326;ne\n3857", 2, size},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        test::setAxisOrders({});
        const std::string path = write(c.text);
        try {
            readAxisOrderFile(path);
            ADD_FAILURE() << "no exception";
        } catch (const Misconfigured& e) {
            EXPECT_EQ(e.what(), prefix(path, c.line) + c.reason);
            EXPECT_EQ(e.getServiceExceptionCode(), "zqConfigurationError");
        }
    }
}

TEST_F(AxisOrderFile, BinaryContentIsRejectedAsMisconfigured) {
    // The first literal is split after "\0" because "\026" would be read as a single octal escape.
    static const std::string cases[] = {
        bytes("43\0"
              "26;ne\n"),
        bytes("4326;ne\0\n"),
        bytes("\0"),
        bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe;;\x01"),
        bytes("\xff\xfe\x34\x00\x33\x00;\x00n\x00\x65\x00"),
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(::testing::PrintToString(text));
        test::setAxisOrders({});
        const std::string path = write(text);
        try {
            readAxisOrderFile(path);
            ADD_FAILURE() << "no exception";
        } catch (const Misconfigured& e) {
            // Searching backwards from position 0 can match only at the start, so this tests the
            // prefix. The reason after it differs between the inputs and is left open.
            EXPECT_EQ(std::string(e.what()).rfind(prefix(path, 1), 0), 0u) << e.what();
        }
        EXPECT_TRUE(process::axisOrders().empty());
    }
}

TEST_F(AxisOrderFile, MissingFileCannotBeOpened) {
    const std::string path = dir / "absent.csv";
    try {
        readAxisOrderFile(path);
        FAIL() << "no exception";
    } catch (const Misconfigured& e) {
        EXPECT_EQ(e.what(), "Unable to open AxisOrder file \"" + path + "\"");
    }
}

TEST_F(AxisOrderFile, OnceTheTableHoldsEntriesTheFileIsNotReadAgain) {
    const std::string path = write("4326;ne\n");
    readAxisOrderFile(path);
    write("4326;en\n3857;en\n");
    readAxisOrderFile(path);
    // Even a deleted file is no error now, because the filled table is noticed before the file is
    // opened.
    boost::filesystem::remove(path);
    readAxisOrderFile(path);
    EXPECT_EQ(findEpsgAxisOrder(4326), std::optional<bool>(false));
    EXPECT_EQ(findEpsgAxisOrder(3857), std::nullopt);
}

// A file that fails leaves nothing behind: with some of its rows in the
// table, a later set-up would take the codes it lacks as east-north.
TEST_F(AxisOrderFile, AFaultyFileLeavesTheTableEmptyAndIsReadAgainNextTime) {
    // The two good rows before the bad one are what matters: they must not reach the table,
    // although they were read without error.
    const std::string path = write("4326;ne\n3857;en\nbad\n4258;ne\n");
    EXPECT_EQ(test::misconfiguredMessage([&] { readAxisOrderFile(path); }),
              prefix(path, 3) + "row does contain less or more than two elements which are "
                                "separated with a \";\" character");
    EXPECT_TRUE(process::axisOrders().empty());
    EXPECT_EQ(findEpsgAxisOrder(4326), std::nullopt);
    write("4326;ne\n4258;ne\n");
    readAxisOrderFile(path);
    EXPECT_EQ(findEpsgAxisOrder(4326), std::optional<bool>(false));
    // 3857 stood in the faulty file only. Finding it now would mean that a row of the failed
    // attempt had survived.
    EXPECT_EQ(findEpsgAxisOrder(3857), std::nullopt);
    EXPECT_EQ(process::axisOrders().size(), 2u);
}

// A file without a single row would make every code east-north.
TEST_F(AxisOrderFile, AFileWithoutRowsIsMisconfiguredAndReadAgainNextTime) {
    // The file exists but has no bytes, so there is no line to blame and the message carries no
    // line number.
    const std::string path = write("");
    EXPECT_EQ(test::misconfiguredMessage([&] { readAxisOrderFile(path); }),
              "Error in AxisOrder configuration file \"" + path + "\": the file holds no row");
    EXPECT_TRUE(process::axisOrders().empty());
    write("3857;en\n");
    readAxisOrderFile(path);
    EXPECT_EQ(findEpsgAxisOrder(3857), std::optional<bool>(true));
}

} // namespace
} // namespace Terravex
