/*
 * Makes control bytes readable in two passes: the first counts them and returns clean text as it
 * came, the second builds the escaped copy.
 */
#include "errors/MessageText.h"

namespace Terravex {
namespace errors {

namespace {

// Needs an unsigned char: a negative char, as in UTF-8 text, would compare below 0x20 and count as
// hidden.
bool isHidden(unsigned char c) {
    return (c < 0x20 && c != '\t') || c == 0x7f;
}

} // namespace

std::string visibleControlBytes(std::string text) {
    std::size_t hidden = 0;
    for (const char c : text) {
        hidden += isHidden(static_cast<unsigned char>(c));
    }
    if (hidden == 0) {
        return text;
    }
    static const char digits[] = "0123456789abcdef";
    std::string visible;
    // Each hidden byte grows from one character to four.
    visible.reserve(text.size() + 3 * hidden);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (isHidden(byte)) {
            visible += "\\x";
            visible += digits[byte >> 4];
            visible += digits[byte & 15];
        } else {
            visible += c;
        }
    }
    return visible;
}

} // namespace errors
} // namespace Terravex
