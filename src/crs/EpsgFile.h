// The EPSG definitions of a PROJ directory's "epsg" init file, read once, so
// that a definition is made from its text instead of PROJ reading the file
// from the top for every "+init=epsg:<code>".
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace Terravex {
namespace projadapter {

// A file's size and modification time (nanoseconds), to tell a file changed
// since; size -1 when the file cannot be looked at.
struct FileStatus {
    long long size = -1;
    long long modified = 0;
    bool operator==(const FileStatus& other) const {
        return size == other.size && modified == other.modified;
    }
    bool operator!=(const FileStatus& other) const { return !(*this == other); }
};

FileStatus fileStatus(const std::string& path);

struct EpsgFile {
    // 0, or the system's error number when the file could not be read.
    int error = 0;
    // The file's status when its reading began.
    FileStatus status;
    // Whether the file was read whole: it ends with a complete entry (closed
    // by "<>") and a line break, holds at least one definition, and did not
    // change while it was read. A file written or cut short in place is not.
    bool complete = false;
    // The definition of each code, as PROJ takes it from the file: the
    // tokens of its entry, each with its "+".
    std::unordered_map<unsigned int, std::string> definitions;

    // The codes of the definitions, in ascending order.
    std::vector<unsigned int> codes() const;
};

// Reads the init file at path the way PROJ does for "+init=epsg:<code>": an
// entry starts on a line beginning with "<" code ">" (after "#" comments
// and blanks are removed) and runs to the next "<", over lines if need be;
// later entries for a code already read do not count, as PROJ finds the
// first. Keys that are no 32-bit number are left out.
EpsgFile readEpsgFile(const std::string& path);

// The PROJ string to create the definition of an entry's text from, so that
// PROJ makes of it what it makes of "+init=epsg:<code>" reading the entry;
// empty for a text PROJ reads only from the init file itself.
std::string definitionText(const std::string& entry);

} // namespace projadapter
} // namespace Terravex
