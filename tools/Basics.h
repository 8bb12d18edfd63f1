// Small text and number helpers shared by the tools.
#pragma once

#include <cstring>
#include <string>

namespace tool {

constexpr double pi = 3.14159265358979323846;

inline bool startsWith(const std::string& text, const char* start) {
    return text.compare(0, std::strlen(start), start) == 0;
}

// Whether an axis direction, as PROJ names it, runs north or south.
inline bool isNorthSouth(const std::string& direction) {
    return direction == "north" || direction == "south";
}

} // namespace tool
