// Fuzzes readAxisOrderFile (and with it CsvRowIterator and CsvRow) on
// arbitrary file contents. The process-wide table is emptied before each
// input so that the reader does its work every time; its outcome (the table,
// or the line and the kind of the first fault) is compared with a plain
// reading of the file format.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <unistd.h>
#include <vector>

#include <terravex/errors/TransformationException.h>
#include <terravex/obhelpers/Conversion.h>
#include <terravex/projenv/AxisOrder.h>

#include "FuzzSupport.h"
#include "ReferenceNumber.h"
#include "process/ProcessState.h"

using namespace Terravex;

namespace {

std::string filePath;

void removeFile() {
    std::remove(filePath.c_str());
}

// What the reader must make of a file.
struct Outcome {
    std::map<unsigned int, bool> table;
    std::size_t faultyLine = 0; // 0: no fault
    std::string messageEnd;
};

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t pos; (pos = text.find(separator, start)) != std::string::npos;
         start = pos + 1) {
        pieces.push_back(text.substr(start, pos - start));
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

std::string trimmed(const std::string& text) {
    const char* const white = "\r\n\t ";
    const std::size_t first = text.find_first_not_of(white);
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(white) - first + 1);
}

Outcome expectedOutcome(const std::string& contents) {
    Outcome outcome;
    std::vector<std::string> lines = split(contents, '\n');
    if (lines.back().empty()) {
        lines.pop_back(); // the piece after the last line break is a line only when not empty
    }
    for (std::size_t number = 1; number <= lines.size(); ++number) {
        std::vector<std::string> cells = split(lines[number - 1], ';');
        if (cells.back().empty()) {
            cells.pop_back(); // no cell after a last separator, none for an empty line
        }
        if (cells.size() != 2) {
            outcome.faultyLine = number;
            outcome.messageEnd = "row does contain less or more than two elements which are "
                                 "separated with a \";\" character";
            return outcome;
        }
        const std::string axis = trimmed(cells[1]);
        if (axis != "en" && axis != "ne") {
            outcome.faultyLine = number;
            outcome.messageEnd = "only the values \"en\" or \"ne\" are allowed";
            return outcome;
        }
        const std::optional<unsigned int> code = fuzz::referenceReadUnsigned(cells[0]);
        if (!code) {
            outcome.faultyLine = number;
            outcome.messageEnd = cells[0] + " is not a valid EPSG code";
            return outcome;
        }
        outcome.table.emplace(*code, axis == "en");
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/terravex-axisorder-XXXXXX";
    const int fd = mkstemp(&pattern[0]);
    if (fd < 0) {
        fuzz::fail("cannot create a temporary file", pattern);
    }
    close(fd);
    filePath = pattern;
    std::atexit(removeFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string contents(reinterpret_cast<const char*>(data), size);
    std::FILE* file = std::fopen(filePath.c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        fuzz::fail("cannot write the temporary file", filePath);
    }
    const Outcome expected = expectedOutcome(contents);

    process::publishAxisOrders(std::make_shared<const process::AxisOrderMap>());
    std::string message;
    try {
        readAxisOrderFile(filePath);
    } catch (const Misconfigured& e) {
        message = e.what();
        fuzz::checkLibraryException();
    } catch (const std::exception& e) {
        fuzz::fail(std::string("readAxisOrderFile throws ") + typeid(e).name(), contents);
    }
    // A file without a single row is refused, and so is one with a fault;
    // either leaves the table empty.
    const bool rowless = expected.faultyLine == 0 && expected.table.empty() && contents.empty();
    if (expected.faultyLine == 0 && !rowless) {
        if (!message.empty()) {
            fuzz::fail("a sound file is refused: " + message, contents);
        }
    } else {
        const std::string file = "Error in AxisOrder configuration file \"" + filePath + "\"";
        const std::string wanted =
            rowless ? file + ": the file holds no row"
                    : fuzz::quotedInMessage(file + ", line " + std::to_string(expected.faultyLine) +
                                            ": " + expected.messageEnd);
        if (message != wanted) {
            fuzz::fail("the fault is reported as '" + message + "' instead of '" + wanted + "'",
                       contents);
        }
    }
    const std::map<unsigned int, bool> expectedTable =
        expected.faultyLine == 0 ? expected.table : std::map<unsigned int, bool>();
    if (process::axisOrders() != expectedTable) {
        fuzz::fail("the table differs from the file", contents);
    }
    for (const auto& entry : expectedTable) {
        if (findEpsgAxisOrder(entry.first) != entry.second) {
            fuzz::fail("findEpsgAxisOrder differs from the table", contents);
        }
    }
    return 0;
}
