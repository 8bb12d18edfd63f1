#include "ProjDirEntry.h"

#include <algorithm>
#include <charconv>

#include <proj_experimental.h>

#include "Basics.h"
#include "DatumShift.h"

namespace tool {

namespace {

bool isEastWest(const std::string& direction) {
    return direction == "east" || direction == "west";
}

// The coordinate system that gives a CRS its horizontal axis order: its own,
// the source CRS's for a bound CRS, the first component's for a compound CRS.
Object coordinateSystemOf(PJ_CONTEXT* context, const PJ* crs, int depth = 0) {
    if (depth > 4) {
        return nullptr;
    }
    switch (proj_get_type(crs)) {
    case PJ_TYPE_BOUND_CRS: {
        Object source(proj_get_source_crs(context, crs));
        return source ? coordinateSystemOf(context, source.get(), depth + 1) : nullptr;
    }
    case PJ_TYPE_COMPOUND_CRS: {
        Object horizontal(proj_crs_get_sub_crs(context, crs, 0));
        return horizontal ? coordinateSystemOf(context, horizontal.get(), depth + 1) : nullptr;
    }
    default:
        return Object(proj_crs_get_coordinate_system(context, crs));
    }
}

std::string axisField(PJ_CONTEXT* context, const PJ* cs, int index, bool name) {
    const char* value = nullptr;
    const char* direction = nullptr;
    if (!proj_cs_get_axis_info(context, cs, index, name ? &value : nullptr, nullptr, &direction,
                               nullptr, nullptr, nullptr, nullptr)) {
        return {};
    }
    const char* field = name ? value : direction;
    return field ? field : "";
}

// EPSG's axis order of crs: north-east when the first axis points north or
// south, east-north when it points east or west. Polar systems, whose two
// axes both point north or south (along different meridians), are told apart
// by the first axis's name.
AxisOrder axisOrderOf(PJ_CONTEXT* context, const PJ* crs) {
    const Object cs = coordinateSystemOf(context, crs);
    if (!cs || proj_cs_get_axis_count(context, cs.get()) < 1) {
        return AxisOrder::none;
    }
    const std::string first = axisField(context, cs.get(), 0, false);
    if (isEastWest(first)) {
        return AxisOrder::eastNorth;
    }
    if (!isNorthSouth(first)) {
        return AxisOrder::none;
    }
    if (proj_cs_get_axis_count(context, cs.get()) < 2 ||
        !isNorthSouth(axisField(context, cs.get(), 1, false))) {
        return AxisOrder::northEast;
    }
    const std::string name = axisField(context, cs.get(), 0, true);
    if (startsWith(name, "Easting") || startsWith(name, "Westing")) {
        return AxisOrder::eastNorth;
    }
    if (startsWith(name, "Northing") || startsWith(name, "Southing")) {
        return AxisOrder::northEast;
    }
    return AxisOrder::none;
}

// Whether text can stand in an init file entry: one line, and none of the
// characters that the init-file reader gives a meaning ('#' comment, '<' '>'
// entry brackets).
bool fitsInitFile(const std::string& text) {
    return !text.empty() && text.find_first_of("\n\r#<>") == std::string::npos;
}

std::string oneLine(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return text;
}

std::string projString(PJ_CONTEXT* context, const PJ* crs) {
    const char* text =
        crs != nullptr ? proj_as_proj_string(context, crs, PJ_PROJ_4, nullptr) : nullptr;
    return text != nullptr ? text : "";
}

// The definition written where PROJ's choice cannot be: the CRS bound to
// WGS 84 as PROJ writes it where the database holds a direct transformation
// that fits "+towgs84" (a vertical CRS stays unbound: PROJ reads a vertical
// CRS bound to a geoid grid back from an init file without its grid), else
// the CRS alone.
std::string definitionWithoutChoice(PJ_CONTEXT* context, const PJ* crs, const std::string& own) {
    const bool vertical = proj_get_type(crs) == PJ_TYPE_VERTICAL_CRS;
    const Object bound(vertical ? nullptr
                                : proj_crs_create_bound_crs_to_WGS84(context, crs, nullptr));
    const std::string text = projString(context, bound.get());
    return definitionWithShift(context, crs, text.empty() ? own : text, DatumShift());
}

bool hasShiftToken(const std::string& definition) {
    return definition.find("+towgs84=") != std::string::npos ||
           definition.find("+nadgrids=") != std::string::npos;
}

// Whether a CRS's own PROJ string already names a shift of its own, which a
// null one must not replace (EPSG:3857's "+nadgrids=@null", a sphere kept
// apart from WGS 84's ellipsoid).
bool carriesShift(const std::string& own) {
    return hasShiftToken(own);
}

bool isNullHelmert(const DatumShift& shift) {
    return std::all_of(shift.towgs84, shift.towgs84 + 7, [](double value) { return value == 0.0; });
}

} // namespace

void describe(PJ_CONTEXT* context, const PJ* wgs84, Entry& entry) {
    const Object crs(proj_create_from_database(context, "EPSG", entry.codeText.c_str(),
                                               PJ_CATEGORY_CRS, 0, nullptr));
    if (!crs) {
        entry.skip = Skip::unreadable;
        return;
    }
    if (const char* name = proj_get_name(crs.get())) {
        entry.name = oneLine(name);
    }
    const std::string own = projString(context, crs.get());
    if (own.empty()) {
        entry.skip = Skip::noProjString;
        return;
    }
    std::string definition;
    if (proj_get_type(crs.get()) == PJ_TYPE_VERTICAL_CRS) {
        entry.reason = "vertical CRS";
    } else {
        const ProjChoice choice = projChoice(context, wgs84, crs.get());
        if (!choice.operation) {
            entry.reason = choice.failure;
        } else {
            entry.measured = choice.found;
            entry.longitude = choice.longitude;
            entry.latitude = choice.latitude;
            std::copy(choice.point, choice.point + 3, entry.point);
            entry.grid = choice.grid;
            entry.shape = choice.shape;
            entry.centreDiffers = choice.centreDiffers;
            DatumShift shift = readDatumShift(context, crs.get(), choice.operation.get());
            if (shift.kind == DatumShift::Kind::none && !choice.ballpark && !carriesShift(own)) {
                // A transformation that changes nothing is still one: written
                // out, PROJ joins the CRS to another through WGS 84 instead
                // of by a ballpark that drops the other's shift.
                shift.kind = DatumShift::Kind::helmert;
            }
            definition = definitionWithShift(context, crs.get(), own, shift);
            switch (shift.kind) {
            case DatumShift::Kind::helmert:
                entry.written =
                    isNullHelmert(shift)
                        ? (hasShiftToken(definition) ? Written::nullShift : Written::withoutShift)
                        : Written::helmert;
                break;
            case DatumShift::Kind::grid:
                entry.written = Written::grid;
                entry.grids = shift.grids;
                break;
            case DatumShift::Kind::none:
                entry.written = Written::withoutShift;
                entry.ballpark = choice.ballpark;
                break;
            case DatumShift::Kind::inexpressible:
                entry.written = Written::inexpressible;
                entry.reason = shift.reason;
                break;
            }
            if (definition.empty() && shift.kind != DatumShift::Kind::inexpressible) {
                entry.written = Written::inexpressible;
                entry.reason = "an ellipsoid PROJ does not describe";
                entry.grids.clear();
            }
            if (shift.kind != DatumShift::Kind::grid) {
                entry.missingGrids = missingPreferredGrids(context, wgs84, crs.get());
            }
        }
    }
    if (definition.empty()) {
        definition = definitionWithoutChoice(context, crs.get(), own);
    }
    if (!fitsInitFile(definition)) {
        entry.skip = Skip::notExpressible;
        entry.measured = false;
        return;
    }
    entry.definition = std::move(definition);
    entry.axisOrder = axisOrderOf(context, crs.get());
}

std::vector<Entry> listCodes(PJ_CONTEXT* context) {
    PROJ_STRING_LIST codes = proj_get_codes_from_database(context, "EPSG", PJ_TYPE_CRS, 1);
    if (codes == nullptr) {
        throw ProjDirError("PROJ's database lists no EPSG CRS (is proj.db installed?)");
    }
    std::vector<Entry> entries;
    for (PROJ_STRING_LIST code = codes; *code != nullptr; ++code) {
        Entry entry;
        entry.codeText = *code;
        // Digits only, not empty, at most 4294967295.
        std::uint32_t value = 0;
        const char* const end = entry.codeText.data() + entry.codeText.size();
        const auto read = std::from_chars(entry.codeText.data(), end, value);
        if (read.ec != std::errc() || read.ptr != end) {
            entry.skip = Skip::badCode;
        } else {
            entry.code = value;
        }
        entries.push_back(std::move(entry));
    }
    proj_string_list_destroy(codes);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.code < b.code; });
    return entries;
}

} // namespace tool
