#include "crs/EpsgFile.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>

namespace Terravex {
namespace projadapter {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == ';';
}

// The line without its "#" comment and without blanks (and ";") at both ends.
std::string chomped(const std::string& line) {
    std::string text = line.substr(0, line.find('#'));
    std::size_t end = text.size();
    while (end > 0 && isBlank(text[end - 1])) {
        --end;
    }
    std::size_t start = 0;
    while (start < end && isBlank(text[start])) {
        ++start;
    }
    return text.substr(start, end - start);
}

// The parameters of an entry's text, as PROJ splits it: at blanks, with
// "=" and "," taking the blanks around them, each given its "+".
std::string definitionOf(const std::string& text) {
    std::string joined;
    bool pendingBlank = false;
    for (const char c : text) {
        if (isBlank(c)) {
            pendingBlank = true;
            continue;
        }
        const bool glues = c == '=' || c == ',' ||
                           (!joined.empty() && (joined.back() == '=' || joined.back() == ','));
        if (pendingBlank && !joined.empty() && !glues) {
            joined += ' ';
        }
        pendingBlank = false;
        joined += c;
    }
    std::istringstream tokens(joined);
    std::string token;
    std::string definition;
    while (tokens >> token) {
        if (token[0] == '+') {
            token.erase(0, 1);
        }
        if (!token.empty()) {
            definition += (definition.empty() ? "+" : " +") + token;
        }
    }
    return definition;
}

} // namespace

FileStatus fileStatus(const std::string& path) {
    FileStatus result;
    struct stat status;
    if (stat(path.c_str(), &status) == 0) {
        result.size = static_cast<long long>(status.st_size);
        result.modified = static_cast<long long>(status.st_mtim.tv_sec) * 1000000000ll +
                          static_cast<long long>(status.st_mtim.tv_nsec);
    }
    return result;
}

std::vector<unsigned int> EpsgFile::codes() const {
    std::vector<unsigned int> codes;
    codes.reserve(definitions.size());
    for (const auto& entry : definitions) {
        codes.push_back(entry.first);
    }
    std::sort(codes.begin(), codes.end());
    return codes;
}

EpsgFile readEpsgFile(const std::string& path) {
    EpsgFile file;
    file.status = fileStatus(path);
    std::ifstream in(path);
    if (!in.is_open()) {
        file.error = errno != 0 ? errno : ENOENT;
        return file;
    }
    std::string line;
    std::string key;  // of the entry being read; empty between entries
    std::string text; // of that entry so far
    const auto finish = [&] {
        // "+init=epsg:<code>" finds the key spelt as the code in decimal.
        bool number = !key.empty() && key.size() <= 10 && (key[0] != '0' || key.size() == 1);
        for (const char c : key) {
            number = number && c >= '0' && c <= '9';
        }
        if (number && std::stoull(key) <= 0xffffffffull) {
            file.definitions.emplace(static_cast<unsigned int>(std::stoull(key)),
                                     definitionOf(text));
        }
        key.clear();
        text.clear();
    };
    bool lineBreak = false; // after the last line read
    while (std::getline(in, line)) {
        lineBreak = !in.eof();
        std::string content = chomped(line);
        if (!key.empty()) {
            text += ' ';
            const std::size_t end = content.find('<');
            text += content.substr(0, end);
            if (end == std::string::npos) {
                continue;
            }
            finish();
        }
        if (content.size() < 2 || content[0] != '<') {
            continue;
        }
        const std::size_t close = content.find('>');
        if (close == std::string::npos || close == 1) {
            continue;
        }
        key = content.substr(1, close - 1);
        const std::string rest = content.substr(close + 1);
        const std::size_t end = rest.find('<');
        text = rest.substr(0, end);
        if (end != std::string::npos) {
            finish();
        }
    }
    const bool entryOpen = !key.empty();
    if (entryOpen) {
        finish(); // the end of the file ends an entry too
    }
    file.complete = !in.bad() && lineBreak && !entryOpen && !file.definitions.empty() &&
                    fileStatus(path) == file.status;
    return file;
}

std::string definitionText(const std::string& entry) {
    // "+type=crs" makes PROJ read the text as a CRS also when the entry does
    // not say so itself (as classic "epsg" files do not).
    if (entry.compare(0, 6, "+proj=") == 0 || entry.find(" +proj=") != std::string::npos) {
        return entry + " +type=crs";
    }
    // A vertical CRS ("+vunits=m +no_defs"): PROJ takes a text without
    // "+proj=" for a PROJ string when it starts with "+title=", and makes the
    // same unnamed vertical CRS of it as of the init file's entry.
    std::istringstream tokens(entry);
    std::string token;
    bool vertical = false;
    while (tokens >> token) {
        if (token.compare(0, 8, "+vunits=") == 0 || token.compare(0, 11, "+vto_meter=") == 0) {
            vertical = true;
        } else if (token != "+no_defs" && token != "+type=crs") {
            return std::string();
        }
    }
    return vertical ? "+title=unknown " + entry + " +type=crs" : std::string();
}

} // namespace projadapter
} // namespace Terravex
