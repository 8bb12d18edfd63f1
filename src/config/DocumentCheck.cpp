// Walks the document with the grammar of Boost.PropertyTree's XML reader
// (RapidXML with comment nodes and no whitespace trimming, as read_xml
// parses with flags 0), without recursion:
// the same byte classes for names and whitespace, the same constructs
// skipped the same way (the XML declaration and processing instructions to
// "?>", comments to "-->", CDATA to "]]>", "<!DOCTYPE " with its bracketed
// subset, any other "<!" to the first '>'), attributes and element contents
// as the reader reads them. Where the reader would stop with an error, the
// check stops with the same message first, so no document reaches the
// reader with a structure the check has not seen.
#include "config/DocumentCheck.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <boost/property_tree/xml_parser.hpp>

namespace Terravex {
namespace config {

namespace {

bool isWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A character of an element name: anything but whitespace, '/', '>', '?'
// and the end of the data.
bool isNameCharacter(char c) {
    return c != '\0' && !isWhitespace(c) && c != '/' && c != '>' && c != '?';
}

// A character of an attribute name: also not '!', '<' or '='.
bool isAttributeNameCharacter(char c) {
    return isNameCharacter(c) && c != '!' && c != '<' && c != '=';
}

// The document as the reader sees it: its bytes up to the first NUL, where
// the reader's data ends.
class Walker {
public:
    Walker(const std::string& text, unsigned int maxDepth)
        : text(text), dataEnd(std::min(text.find('\0'), text.size())), maxDepth(maxDepth) {}

    void walk() {
        // A UTF-8 byte order mark.
        if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            pos = 3;
        }
        for (;;) {
            skipWhitespace();
            if (at() == '\0') {
                if (pos < text.size()) {
                    // After the root: the reader would leave the rest unread.
                    fail("unexpected end of data");
                }
                return;
            }
            if (at() != '<') {
                fail("expected <");
            }
            ++pos;
            node();
            contents();
        }
    }

private:
    // The character at the position; '\0' past the end.
    char at(std::size_t offset = 0) const {
        return pos + offset < text.size() ? text[pos + offset] : '\0';
    }

    void skipWhitespace() {
        while (isWhitespace(at())) {
            ++pos;
        }
    }

    // Moves past the first terminator from the position on. The position
    // never passes the data end: every step goes over non-NUL characters.
    void skipPast(const char* terminator) {
        const std::size_t found = text.find(terminator, pos);
        if (found == std::string::npos || found > dataEnd) {
            pos = dataEnd;
            fail("unexpected end of data");
        }
        pos = found + std::strlen(terminator);
    }

    bool startsWith(const char* prefix) const {
        return text.compare(pos, std::strlen(prefix), prefix) == 0;
    }

    // A node, just after its '<'. An element with contents stays open.
    void node() {
        if (at() == '?') {
            // The XML declaration or a processing instruction.
            ++pos;
            skipPast("?>");
        } else if (startsWith("!--")) {
            pos += 3;
            skipPast("-->");
        } else if (startsWith("![CDATA[")) {
            pos += 8;
            skipPast("]]>");
        } else if (startsWith("!DOCTYPE") && isWhitespace(at(8))) {
            pos += 9;
            doctype();
        } else if (at() == '!') {
            // Any other "<!": skipped to the first '>'.
            ++pos;
            skipPast(">");
        } else {
            element();
        }
    }

    void doctype() {
        while (at() != '>') {
            if (at() == '\0') {
                fail("unexpected end of data");
            }
            if (at() == '[') {
                ++pos;
                for (int depth = 1; depth > 0; ++pos) {
                    if (at() == '[') {
                        ++depth;
                    } else if (at() == ']') {
                        --depth;
                    } else if (at() == '\0') {
                        fail("unexpected end of data");
                    }
                }
            } else {
                ++pos;
            }
        }
        ++pos;
    }

    void element() {
        // An empty element takes the reader one level down too.
        if (open.size() + 1 > maxDepth) {
            fail("elements nested more than " + std::to_string(maxDepth) + " levels deep");
        }
        const std::size_t nameStart = pos;
        while (isNameCharacter(at())) {
            ++pos;
        }
        if (pos == nameStart) {
            fail("expected element name");
        }
        const std::string name = text.substr(nameStart, pos - nameStart);
        skipWhitespace();
        while (isAttributeNameCharacter(at())) {
            while (isAttributeNameCharacter(at())) {
                ++pos;
            }
            skipWhitespace();
            if (at() != '=') {
                fail("expected =");
            }
            ++pos;
            skipWhitespace();
            const char quote = at();
            if (quote != '\'' && quote != '"') {
                fail("expected ' or \"");
            }
            ++pos;
            while (at() != quote && at() != '\0') {
                ++pos;
            }
            if (at() != quote) {
                fail("expected ' or \"");
            }
            ++pos;
            skipWhitespace();
        }
        if (at() == '>') {
            ++pos;
            open.push_back(name);
        } else if (at() == '/') {
            ++pos;
            if (at() != '>') {
                fail("expected >");
            }
            ++pos;
        } else {
            fail("expected >");
        }
    }

    // The contents of the open elements, until none is open.
    void contents() {
        while (!open.empty()) {
            skipWhitespace();
            if (at() == '\0') {
                fail("unexpected end of data");
            }
            if (at() != '<') {
                // Character data, up to the next markup.
                while (at() != '<' && at() != '\0') {
                    ++pos;
                }
                continue;
            }
            if (at(1) == '/') {
                pos += 2;
                const std::size_t nameStart = pos;
                while (isNameCharacter(at())) {
                    ++pos;
                }
                // The reader takes any end tag; a mistyped one is refused here.
                if (text.compare(nameStart, pos - nameStart, open.back()) != 0) {
                    fail("invalid closing tag name");
                }
                skipWhitespace();
                if (at() != '>') {
                    fail("expected >");
                }
                ++pos;
                open.pop_back();
            } else {
                ++pos;
                node();
            }
        }
    }

    [[noreturn]] void fail(const std::string& message) const {
        const std::size_t where = std::min(pos, text.size());
        const long line =
            static_cast<long>(std::count(text.begin(), text.begin() + where, '\n') + 1);
        throw boost::property_tree::xml_parser_error(message, std::string(), line);
    }

    const std::string& text;
    // Where the reader's data ends: the first NUL, or the end of the text.
    const std::size_t dataEnd;
    const unsigned int maxDepth;
    std::size_t pos = 0;
    std::vector<std::string> open;
};

} // namespace

void checkDocumentStructure(const std::string& text, unsigned int maxDepth) {
    Walker(text, maxDepth).walk();
}

} // namespace config
} // namespace Terravex
