/// @file
/// One configured CRS: the identifier the CRS object is created from, an
/// optional alias under which clients may name it, and the host's output
/// settings for it (axis order, decimal places, duplicate suppression).
#pragma once

#include <string>
#include <utility>

#include <boost/optional.hpp>
#include <boost/property_tree/ptree.hpp>

#include <terravex/export.h>

namespace Terravex {

/// A plain value: copied into the configuration's record list and never
/// changed after construction.
class TERRAVEX_API CrsConfigData {
public:
    /// Default number of decimal places for coordinates in degrees, for hosts
    /// that have none configured.
    static constexpr int DEFAULT_NUMBER_OF_PLACES_DEGREE = 8;
    /// Default number of decimal places for coordinates in metres, for hosts
    /// that have none configured.
    static constexpr int DEFAULT_NUMBER_OF_PLACES_METER = 3;

    /// From two strings: "CRS:84" gives EPSG:4326 with alias "CRS:84" and
    /// east/north order; a non-empty mapToEpsgCode makes identifier the alias
    /// and the (upper-cased, "EPSG:"-prefixed) code the identifier; otherwise
    /// identifier is taken unchanged.
    /// @throws std::bad_alloc
    CrsConfigData(const std::string& identifier, std::string mapToEpsgCode);
    /// From one element of a parsed configuration document: its text (empty
    /// when it is only white space) and the attributes mapToEpsgCode,
    /// numberOfDecimalPlaces, suppressDuplicatCoordinates and axisOrder. Never
    /// fails: unreadable attribute values count as absent.
    /// @throws std::bad_alloc
    explicit CrsConfigData(boost::property_tree::ptree::value_type node);

    /// The identifier the CRS is created from at initialisation.
    std::string getIdentifier() const { return identifier; }
    /// The name clients may use instead; empty when the record is not mapped.
    std::string getAlias() const { return alias; }
    /// The alias, or the identifier when there is none.
    std::string getAliasOrIdentifier() const { return alias.empty() ? identifier : alias; }
    /// Whether the record has an alias.
    bool isMapped() const { return !alias.empty(); }
    /// The axis order the record imposes: true east/north (longitude first),
    /// false north/east; unset: none imposed.
    boost::optional<bool> getAxisOrderEastNorthOrLonLat() const {
        return axisOrderEastNorthOrLonLat;
    }
    /// Decimal places the host writes for coordinates in this CRS; unset: none given.
    boost::optional<int> getNumberOfDecimalPlaces() const { return numberOfDecimalPlaces; }
    /// Whether the host suppresses duplicate coordinates in this CRS.
    bool getPreventDoubleCoordinateOutput() const { return preventDoubleCoordinateOutput; }
    /// Same identifier and same alias, compared exactly.
    bool sameIdentifierOrAliases(const CrsConfigData& other) const;

private:
    static std::string withEpsgPrefix(std::string text);

    std::string identifier;
    std::string alias;
    bool preventDoubleCoordinateOutput = false;
    boost::optional<bool> axisOrderEastNorthOrLonLat;
    boost::optional<int> numberOfDecimalPlaces;
};

} // namespace Terravex
