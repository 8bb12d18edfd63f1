// What terravex resolve says about one resolved CRS: the description as a
// JSON object (the fields of resolve --json) and its text block.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include <terravex/terravex.h>

namespace tool {

using Json = nlohmann::ordered_json;

// The fields of a description, as resolve --help lists them.
extern const char* const RESOLVE_JSON_FIELDS;

// The description of crs (not empty), resolved from input with config: codes,
// dimension, axis order, kind, alias, every output form and the output
// settings. A form the CRS has none of (the default and the unknown CRS have
// no code, so no identifier, URN, URI, URL or text form) is null, also where
// the library throws for it instead.
Json describeCrs(const Terravex::CrsConfig& config, const std::string& input,
                 const Terravex::Crs& crs);

// The human-readable block for a description (or a failure: input, ok false
// and error), one "label: value" line each; absent forms read "(none)".
std::string renderDescription(const Json& item);

} // namespace tool
