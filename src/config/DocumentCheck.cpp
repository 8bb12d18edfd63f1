// Follows the elements the way the XML reader does: comments, CDATA
// sections, processing instructions and declarations (with an internal
// subset in brackets) are skipped, quoted attribute values may hold any
// character, and a tag ending in "/>" opens nothing. Constructs left
// unterminated end the check; the reader reports them.
#include "config/DocumentCheck.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <boost/property_tree/xml_parser.hpp>

namespace Terravex {
namespace config {

namespace {

bool startsWith(const std::string& text, std::size_t pos, const char* prefix) {
    return text.compare(pos, std::strlen(prefix), prefix) == 0;
}

bool isNameEnd(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>';
}

// The position after the first occurrence of terminator at or after from.
std::size_t after(const std::string& text, std::size_t from, const char* terminator) {
    const std::size_t found = text.find(terminator, from);
    return found == std::string::npos ? found : found + std::strlen(terminator);
}

[[noreturn]] void fail(const std::string& text, std::size_t pos, const std::string& message) {
    const long line = static_cast<long>(std::count(text.begin(), text.begin() + pos, '\n') + 1);
    throw boost::property_tree::xml_parser_error(message, std::string(), line);
}

} // namespace

void checkDocumentStructure(const std::string& text, unsigned int maxDepth) {
    // The reader's data ends at the first NUL: inside an element it reports
    // the end, after the root it would drop the rest of the document unread.
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        fail(text, nul, "unexpected end of data");
    }
    const std::size_t end = text.size();
    std::vector<std::string> open;
    std::size_t pos = 0;
    while ((pos = text.find('<', pos)) != std::string::npos) {
        std::size_t next = std::string::npos;
        if (startsWith(text, pos, "<!--")) {
            next = after(text, pos + 4, "-->");
        } else if (startsWith(text, pos, "<![CDATA[")) {
            next = after(text, pos + 9, "]]>");
        } else if (startsWith(text, pos, "<?")) {
            next = after(text, pos + 2, "?>");
        } else if (startsWith(text, pos, "<!")) {
            // A declaration ends at the first '>' outside brackets.
            int brackets = 0;
            for (std::size_t i = pos + 2; i < end; ++i) {
                if (text[i] == '[') {
                    ++brackets;
                } else if (text[i] == ']') {
                    --brackets;
                } else if (text[i] == '>' && brackets <= 0) {
                    next = i + 1;
                    break;
                }
            }
        } else if (startsWith(text, pos, "</")) {
            std::size_t nameEnd = pos + 2;
            while (nameEnd < end && !isNameEnd(text[nameEnd])) {
                ++nameEnd;
            }
            if (!open.empty() && text.compare(pos + 2, nameEnd - pos - 2, open.back()) != 0) {
                fail(text, pos, "invalid closing tag name");
            }
            if (!open.empty()) {
                open.pop_back();
            }
            next = after(text, nameEnd, ">");
        } else {
            // A start tag: its '>' lies outside quoted attribute values.
            std::size_t nameEnd = pos + 1;
            while (nameEnd < end && !isNameEnd(text[nameEnd])) {
                ++nameEnd;
            }
            char quote = 0;
            for (std::size_t i = nameEnd; i < end; ++i) {
                const char c = text[i];
                if (quote != 0) {
                    if (c == quote) {
                        quote = 0;
                    }
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    next = i + 1;
                    break;
                }
            }
            if (next == std::string::npos) {
                return;
            }
            if (open.size() + 1 > maxDepth) {
                fail(text, pos,
                     "elements nested more than " + std::to_string(maxDepth) + " levels deep");
            }
            if (text[next - 2] != '/') {
                open.push_back(text.substr(pos + 1, nameEnd - pos - 1));
            }
        }
        if (next == std::string::npos) {
            return;
        }
        pos = next;
    }
}

} // namespace config
} // namespace Terravex
