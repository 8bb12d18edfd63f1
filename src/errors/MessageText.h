// The text an exception of the library keeps as its message.
#pragma once

#include <string>

namespace Terravex {
namespace errors {

// text with its control bytes written visibly as "\x" and two hexadecimal
// digits ("\x00", "\x0a"), so that the whole message reaches a log: what()
// would end at a NUL byte, and a line break would start a line of its own.
// Tabs stay as they are; the library's own texts use them.
std::string visibleControlBytes(std::string text);

} // namespace errors
} // namespace Terravex
