// One configured CRS, from two strings or from one element of a parsed
// configuration document.
#include <terravex/config/CrsConfigData.h>

#include <locale>

namespace Terravex {

namespace {

const char* const CRS84 = "CRS:84";

// The text without the ASCII white space around it, as a pretty-printed
// document has it around element texts and attribute values.
std::string trimmed(const std::string& text) {
    const char* const white = " \t\n\v\f\r";
    const std::size_t first = text.find_first_not_of(white);
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(white) - first + 1);
}

} // namespace

std::string CrsConfigData::withEpsgPrefix(std::string text) {
    const std::locale global;
    const std::ctype<char>& ctype = std::use_facet<std::ctype<char>>(global);
    for (char& c : text) {
        c = ctype.toupper(c);
    }
    if (!text.empty() && text[0] >= '0' && text[0] <= '9') {
        return "EPSG:" + text;
    }
    return text;
}

CrsConfigData::CrsConfigData(const std::string& identifierText, std::string mapToEpsgCode) {
    if (identifierText == CRS84) {
        alias = CRS84;
        identifier = "EPSG:4326";
        axisOrderEastNorthOrLonLat = true;
    } else if (!mapToEpsgCode.empty()) {
        alias = identifierText;
        identifier = withEpsgPrefix(std::move(mapToEpsgCode));
    } else {
        identifier = identifierText;
    }
}

CrsConfigData::CrsConfigData(boost::property_tree::ptree::value_type node) {
    const boost::property_tree::ptree& element = node.second;
    const std::string text = trimmed(element.data());
    if (text == CRS84) {
        alias = CRS84;
        identifier = "EPSG:4326";
        axisOrderEastNorthOrLonLat = true;
        return;
    }

    // The default translators read numbers and booleans as a formatted
    // stream read in the global locale does, requiring the whole value
    // (but trailing white space) to be consumed; anything else is unset.
    const boost::optional<std::string> mapping =
        element.get_optional<std::string>("<xmlattr>.mapToEpsgCode");
    if (mapping) {
        alias = text;
        identifier = withEpsgPrefix(trimmed(*mapping));
    } else {
        identifier = withEpsgPrefix(text);
    }

    numberOfDecimalPlaces = element.get_optional<int>("<xmlattr>.numberOfDecimalPlaces");

    const boost::optional<bool> suppress =
        element.get_optional<bool>("<xmlattr>.suppressDuplicatCoordinates");
    preventDoubleCoordinateOutput = suppress.value_or(false);

    const boost::optional<std::string> axisOrder =
        element.get_optional<std::string>("<xmlattr>.axisOrder");
    if (axisOrder) {
        const std::string order = trimmed(*axisOrder);
        if (order == "EN") {
            axisOrderEastNorthOrLonLat = true;
        } else if (order == "NE") {
            axisOrderEastNorthOrLonLat = false;
        }
    }
}

bool CrsConfigData::sameIdentifierOrAliases(const CrsConfigData& other) const {
    return identifier == other.identifier && alias == other.alias;
}

} // namespace Terravex
