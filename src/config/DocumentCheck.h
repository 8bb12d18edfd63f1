// Checks run on a configuration document before the XML reader parses it:
// the reader descends recursively into nested elements, so a document nested
// deeply enough would exhaust the stack of the host's thread; it accepts an
// end tag whatever its name, so a mistyped end tag would go unnoticed; and it
// stops at a NUL character, so a document with one after its root element
// would be applied only in part.
#pragma once

#include <string>

namespace Terravex {
namespace config {

// Deepest element nesting accepted in a configuration document; the
// documents themselves need two levels (root and entries).
constexpr unsigned int MAX_ELEMENT_DEPTH = 100;

// Throws boost::property_tree::xml_parser_error when text holds a NUL
// character, an element lies deeper than maxDepth levels, an end tag does
// not name the element it closes, or the reader would stop at a fault of the
// document's structure (with the reader's message). Faults inside names,
// values and text (character references) are left to the reader.
void checkDocumentStructure(const std::string& text, unsigned int maxDepth);

} // namespace config
} // namespace Terravex
