/// @file
/// The EPSG axis orders from the axis-order file "epsg-axisorder.csv" of the
/// PROJ directory: one "code;en" or "code;ne" row per line, read into a
/// process-wide table when the directory is set up (and again, with the
/// "epsg" file, when the directory's files are replaced by a complete pair).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <terravex/export.h>

namespace Terravex {

/// One row of a separator-delimited text file.
class TERRAVEX_API CsvRow {
public:
    /// An empty row whose cells are split at separator.
    explicit CsvRow(char separator = ';');

    /// Reads the next line (up to a line feed, or to the end of the stream)
    /// and splits it into cells; a trailing separator adds no empty cell and
    /// an empty line gives no cell. The row's earlier cells are replaced.
    /// @throws std::bad_alloc
    void readNextRow(std::istream& in);
    /// Number of cells of the row.
    std::size_t size() const { return cells.size(); }
    /// The cell at index (from 0).
    /// @throws std::out_of_range ("CSV row index is out of range") for an
    ///         index from size() on.
    const std::string& operator[](std::size_t index) const;

private:
    std::vector<std::string> cells;
    char separator;
};

/// Input iterator over the rows of a stream, separator ";". It becomes the end
/// iterator once a read leaves nothing to examine; a last line without a line
/// break is still delivered. The stream must outlive the iterator.
class TERRAVEX_API CsvRowIterator {
public:
    using iterator_category = std::input_iterator_tag; ///< an input iterator
    using value_type = CsvRow;                         ///< a row
    using difference_type = std::ptrdiff_t;            ///< distance between iterators
    using pointer = const CsvRow*;                     ///< pointer to the current row
    using reference = const CsvRow&;                   ///< the current row

    /// The end iterator.
    CsvRowIterator();
    /// Reads the first row of in. @throws std::bad_alloc
    explicit CsvRowIterator(std::istream& in);

    /// Reads the next row. @throws std::bad_alloc
    CsvRowIterator& operator++();
    /// Reads the next row and returns a copy from before. @throws std::bad_alloc
    CsvRowIterator operator++(int);
    /// The current row.
    const CsvRow& operator*() const { return row; }
    /// The current row.
    const CsvRow* operator->() const { return &row; }
    /// Equal when the same object or both end iterators.
    bool operator==(const CsvRowIterator& other) const;
    /// Not operator==.
    bool operator!=(const CsvRowIterator& other) const { return !(*this == other); }

private:
    void advance();

    std::istream* stream;
    CsvRow row;
};

/// Fills the process-wide axis-order table from the file at path, unless the
/// table already holds entries. The rows are taken only when the whole file
/// reads.
/// @throws Misconfigured when the file cannot be opened, holds no row, or a
///         line is faulty (naming the file and the line number).
TERRAVEX_API void readAxisOrderFile(const std::string& path);

/// The axis order the table lists for code: true east-north, false
/// north-east; empty when the code is not listed. Safe on any thread, also
/// while the table is replaced; takes no lock unless the table was replaced
/// since this thread's last call.
TERRAVEX_API std::optional<bool> findEpsgAxisOrder(unsigned int code);

} // namespace Terravex
