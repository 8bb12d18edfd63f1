// The EPSG axis orders from the axis-order file "epsg-axisorder.csv" of the
// PROJ directory: one "code;en" or "code;ne" row per line, read once per
// process into a process-wide table.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <terravex/export.h>

namespace Terravex {

// One row of a separator-delimited text file.
class TERRAVEX_API CsvRow {
public:
    explicit CsvRow(char separator = ';');

    // Reads the next line (up to a line feed, or to the end of the stream)
    // and splits it into cells; a trailing separator adds no empty cell and
    // an empty line gives no cell.
    void readNextRow(std::istream& in);
    std::size_t size() const { return cells.size(); }
    // Throws std::out_of_range ("CSV row index is out of range").
    const std::string& operator[](std::size_t index) const;

private:
    std::vector<std::string> cells;
    char separator;
};

// Input iterator over the rows of a stream, separator ";". It becomes the end
// iterator once a read leaves nothing to examine; a last line without a line
// break is still delivered.
class TERRAVEX_API CsvRowIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = CsvRow;
    using difference_type = std::ptrdiff_t;
    using pointer = const CsvRow*;
    using reference = const CsvRow&;

    // The end iterator.
    CsvRowIterator();
    // Reads the first row of in.
    explicit CsvRowIterator(std::istream& in);

    CsvRowIterator& operator++();
    CsvRowIterator operator++(int);
    const CsvRow& operator*() const { return row; }
    const CsvRow* operator->() const { return &row; }
    // Equal when the same object or both end iterators.
    bool operator==(const CsvRowIterator& other) const;
    bool operator!=(const CsvRowIterator& other) const { return !(*this == other); }

private:
    void advance();

    std::istream* stream;
    CsvRow row;
};

// Fills the process-wide axis-order table from the file at path, unless the
// table already holds entries. Throws Misconfigured when the file cannot be
// opened or a line is faulty (naming the file and the line number).
TERRAVEX_API void readAxisOrderFile(const std::string& path);

// The axis order the table lists for code: true east-north, false
// north-east; empty when the code is not listed.
TERRAVEX_API std::optional<bool> findEpsgAxisOrder(unsigned int code);

} // namespace Terravex
