// Reading of the axis-order file into the process-wide axis-order table.
#include <terravex/projenv/AxisOrder.h>

#include <fstream>
#include <istream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include <terravex/errors/TransformationException.h>
#include <terravex/obhelpers/Conversion.h>
#include <terravex/obhelpers/Exception.h>

#include "process/ProcessState.h"
#include "projenv/ProjDirectory.h"

namespace Terravex {

CsvRow::CsvRow(char separator) : separator(separator) {}

void CsvRow::readNextRow(std::istream& in) {
    std::string line;
    std::getline(in, line);
    cells.clear();
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type end = line.find(separator, start);
        if (end == std::string::npos) {
            // The piece after the last separator counts only when it is not empty.
            if (start < line.size()) {
                cells.push_back(line.substr(start));
            }
            return;
        }
        cells.push_back(line.substr(start, end - start));
        start = end + 1;
    }
}

const std::string& CsvRow::operator[](std::size_t index) const {
    if (index >= cells.size()) {
        throw std::out_of_range("CSV row index is out of range");
    }
    return cells[index];
}

CsvRowIterator::CsvRowIterator() : stream(nullptr), row(';') {}

CsvRowIterator::CsvRowIterator(std::istream& in) : stream(&in), row(';') {
    advance();
}

CsvRowIterator& CsvRowIterator::operator++() {
    advance();
    return *this;
}

CsvRowIterator CsvRowIterator::operator++(int) {
    CsvRowIterator previous(*this);
    advance();
    return previous;
}

bool CsvRowIterator::operator==(const CsvRowIterator& other) const {
    return this == &other || (stream == nullptr && other.stream == nullptr);
}

void CsvRowIterator::advance() {
    if (stream == nullptr) {
        return;
    }
    if (!stream->good()) {
        stream = nullptr;
        return;
    }
    row.readNextRow(*stream);
    // getline fails only when it extracted nothing at all: a last line that
    // ends without a line break (end of file reached, but characters read) is
    // still a row.
    if (stream->fail()) {
        stream = nullptr;
    }
}

process::AxisOrderMap readAxisOrders(const std::string& path) {
    std::ifstream in(path.c_str());
    if (!in.is_open()) {
        throw Misconfigured("Unable to open AxisOrder file \"" + path + "\"");
    }
    process::AxisOrderMap table;
    unsigned long lineNumber = 0;
    for (CsvRowIterator row(in), end; row != end; ++row) {
        ++lineNumber;
        // The message names the file and line; built only when a row fails.
        auto failure = [&](const std::string& what) {
            return Misconfigured("Error in AxisOrder configuration file \"" + path + "\", line " +
                                 std::to_string(lineNumber) + ": " + what);
        };
        if (row->size() != 2) {
            throw failure("row does contain less or more than two elements which are "
                          "separated with a \";\" character");
        }
        const std::string axisOrder = ObHelpers::trimWhitespace((*row)[1], 2);
        if (axisOrder != "en" && axisOrder != "ne") {
            throw failure("only the values \"en\" or \"ne\" are allowed");
        }
        unsigned int code = 0;
        try {
            code = ObHelpers::convertTextToNumeric<unsigned int>((*row)[0]);
        } catch (const ObHelpers::ConversionError&) {
            throw failure((*row)[0] + " is not a valid EPSG code");
        }
        table.emplace(code, axisOrder == "en");
    }
    // Without a single row every code would count as east-north.
    if (lineNumber == 0) {
        throw Misconfigured("Error in AxisOrder configuration file \"" + path +
                            "\": the file holds no row");
    }
    return table;
}

void readAxisOrderFile(const std::string& path) {
    if (!process::axisOrders().empty()) {
        return;
    }
    // Taken only once the whole file has been read: a file that fails leaves
    // the table as it was (empty), so a later reading starts afresh instead
    // of keeping some of the rows.
    process::publishAxisOrders(std::make_shared<const process::AxisOrderMap>(readAxisOrders(path)));
}

std::optional<bool> findEpsgAxisOrder(unsigned int code) {
    const process::AxisOrderMap& orders = process::axisOrders();
    const auto entry = orders.find(code);
    if (entry == orders.end()) {
        return std::nullopt;
    }
    return entry->second;
}

} // namespace Terravex
