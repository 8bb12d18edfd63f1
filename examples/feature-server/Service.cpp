/*
 * Turns raw request text into checked values, builds links and finds collections for the endpoint
 * code. Numeric parameters go through readCount and readBox, which throw BadParameter with the
 * caller's locator, so the handler can report which parameter failed. The functions keep no state
 * between calls.
 */
#include "Service.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace featureserver {

// The pointer refers into collections, so it is valid only while that vector is unchanged.
const Collection* Service::findCollection(const std::string& id) const {
    for (const Collection& c : collections) {
        if (c.id == id) {
            return &c;
        }
    }
    return nullptr;
}

std::string baseUrl(const httplib::Request& request) {
    std::string host = request.get_header_value("Host");
    if (host.empty()) {
        host = "localhost";
    }
    return "http://" + host;
}

std::string encodeQueryValue(const std::string& value) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The unsigned loop variable keeps both indexes within 0 to 15; a slash, 0x2F, gives
            // %2F.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::size_t readCount(const std::string& text, std::size_t max, const std::string& locator) {
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        throw BadParameter(locator, "'" + text + "' is not a non-negative integer");
    }
    // At most nine digits get here, so stoul cannot overflow even a 32-bit unsigned long.
    const std::size_t value = std::stoul(text);
    if (value > max) {
        throw BadParameter(locator, "'" + text + "' is above " + std::to_string(max));
    }
    return value;
}

void readBox(const std::string& text, double (&box)[4], const std::string& locator,
             std::string* rest) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        fields.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    std::vector<double> numbers;
    std::size_t k = 0;
    for (; k < fields.size(); ++k) {
        const std::string& f = fields[k];
        char* end = nullptr;
        errno = 0;
        const double v = f.empty() ? 0.0 : std::strtod(f.c_str(), &end);
        // The end check refuses trailing text such as "5m", errno catches range errors, and
        // isfinite refuses "inf" and "nan", which strtod accepts.
        if (f.empty() || end != f.c_str() + f.size() || errno != 0 || !std::isfinite(v)) {
            break;
        }
        numbers.push_back(v);
    }
    std::string tail;
    for (std::size_t j = k; j < fields.size(); ++j) {
        tail += (j == k ? "" : ",") + fields[j];
    }
    if ((numbers.size() != 4 && numbers.size() != 6) || (!tail.empty() && rest == nullptr)) {
        throw BadParameter(locator, "'" + text + "' is not a box of four (or six) numbers" +
                                        (rest != nullptr ? " and an optional CRS" : ""));
    }
    // With six numbers half is 3, so indexes 0, 1, 3 and 4 are kept and the heights at 2 and 5
    // dropped.
    const std::size_t half = numbers.size() / 2;
    box[0] = numbers[0];
    box[1] = numbers[1];
    box[2] = numbers[half];
    box[3] = numbers[half + 1];
    if (rest != nullptr) {
        *rest = tail;
    }
}

} // namespace featureserver
