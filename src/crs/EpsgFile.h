// The EPSG definitions of a PROJ directory's "epsg" init file, read once, so
// that a definition is made from its text instead of PROJ reading the file
// from the top for every "+init=epsg:<code>".
#pragma once

#include <string>
#include <unordered_map>

namespace Terravex {
namespace projadapter {

struct EpsgFile {
    // 0, or the system's error number when the file could not be read.
    int error = 0;
    // The file's size and modification time when it was read, to tell a
    // file changed since.
    long long size = -1;
    long long modified = 0;
    // The definition of each code, as PROJ takes it from the file: the
    // tokens of its entry, each with its "+".
    std::unordered_map<unsigned int, std::string> definitions;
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

// Whether the file at path is no longer the one file was read from.
bool hasChanged(const EpsgFile& file, const std::string& path);

} // namespace projadapter
} // namespace Terravex
