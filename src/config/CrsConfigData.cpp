// One configured CRS, from two strings or from one element of a parsed
// configuration document.
#include <terravex/config/CrsConfigData.h>

#include <locale>

namespace Terravex {

namespace {

const char* const CRS84 = "CRS:84";

// XML white space: what the reader leaves in place of an element that holds
// only blanks between its tags.
bool isXmlBlankOnly(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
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
    std::string text = element.data();
    if (isXmlBlankOnly(text)) {
        text.clear();
    }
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
        identifier = withEpsgPrefix(*mapping);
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
        if (*axisOrder == "EN") {
            axisOrderEastNorthOrLonLat = true;
        } else if (*axisOrder == "NE") {
            axisOrderEastNorthOrLonLat = false;
        }
    }
}

bool CrsConfigData::sameIdentifierOrAliases(const CrsConfigData& other) const {
    return identifier == other.identifier && alias == other.alias;
}

} // namespace Terravex
