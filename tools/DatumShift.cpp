#include "DatumShift.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "Basics.h"

namespace tool {

namespace {

constexpr double arcSecondsPerRadian = 180.0 * 3600.0 / pi;

// One step of a PROJ pipeline: its operation, direction and parameters.
struct Step {
    bool inverse = false;
    std::string name;                // the value of "+proj="
    std::vector<std::string> params; // every other token, as written

    // The value of "+key=value"; empty when the step has none.
    std::string value(const char* key) const {
        const std::string start = std::string("+") + key + "=";
        for (const std::string& param : params) {
            if (param.compare(0, start.size(), start) == 0) {
                return param.substr(start.size());
            }
        }
        return {};
    }
    std::string text() const {
        std::string out = inverse ? "+inv +proj=" : "+proj=";
        out += name;
        for (const std::string& param : params) {
            out += " " + param;
        }
        return out;
    }
};

std::vector<std::string> tokensOf(const std::string& text) {
    std::vector<std::string> tokens;
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        tokens.push_back(token);
    }
    return tokens;
}

// The steps of a pipeline, or the one step of a single operation; false for
// a pipeline with parameters of its own, which this reading does not know.
bool readSteps(const std::string& text, std::vector<Step>& steps) {
    const std::vector<std::string> tokens = tokensOf(text);
    const bool pipeline = !tokens.empty() && tokens[0] == "+proj=pipeline";
    if (!pipeline) {
        steps.emplace_back();
    }
    for (std::size_t i = pipeline ? 1 : 0; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        if (pipeline && token == "+step") {
            steps.emplace_back();
        } else if (steps.empty()) {
            return false;
        } else if (token == "+inv") {
            steps.back().inverse = true;
        } else if (token.compare(0, 6, "+proj=") == 0) {
            steps.back().name = token.substr(6);
        } else {
            steps.back().params.push_back(token);
        }
    }
    return !steps.empty() && std::all_of(steps.begin(), steps.end(),
                                         [](const Step& step) { return !step.name.empty(); });
}

// Degrees east of Greenwich of a "+pm=" value (a name PROJ knows, or an
// angle); false when PROJ reads neither.
bool primeMeridianDegrees(const std::string& value, double& degrees) {
    std::string angle = value;
    for (const PJ_PRIME_MERIDIANS* known = proj_list_prime_meridians(); known->id != nullptr;
         ++known) {
        if (value == known->id) {
            angle = known->defn;
            break;
        }
    }
    char* end = nullptr;
    const double radians = proj_dmstor(angle.c_str(), &end);
    if (end == angle.c_str() || *end != '\0' || !std::isfinite(radians)) {
        return false;
    }
    degrees = radians * 180.0 / pi;
    return true;
}

// The angle in degrees that a step adds to longitudes through its "+pm":
// a forward step subtracts the meridian's longitude, an inverse one adds it.
bool turnOf(const Step& step, double& turn) {
    const std::string value = step.value("pm");
    double degrees = 0.0;
    if (!value.empty() && !primeMeridianDegrees(value, degrees)) {
        return false;
    }
    turn += step.inverse ? degrees : -degrees;
    return true;
}

// Steps that change neither the datum nor the horizontal position: axis
// order, units, the height kept aside, heights only.
bool leavesPositionAlone(const std::string& name) {
    return name == "axisswap" || name == "unitconvert" || name == "push" || name == "pop" ||
           name == "noop" || name == "vgridshift";
}

// The affine map y = a x + b that steps (Helmert-like, on geocentric
// coordinates) make; false when PROJ cannot run them.
bool affineMapOf(PJ_CONTEXT* context, const std::vector<const Step*>& steps, Matrix& a,
                 double b[3]) {
    if (steps.empty()) {
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                a[i][j] = i == j ? 1.0 : 0.0;
            }
            b[i] = 0.0;
        }
        return true;
    }
    std::string text = "+proj=pipeline";
    for (const Step* step : steps) {
        text += " +step " + step->text();
    }
    return tool::affineMapOf(context, text, a, b);
}

// Solves m x = v for x (Cramer's rule); false when m is singular.
bool solve(const Matrix& m, const double v[3], double x[3]) {
    const auto det = [](const Matrix& n) {
        return n[0][0] * (n[1][1] * n[2][2] - n[1][2] * n[2][1]) -
               n[0][1] * (n[1][0] * n[2][2] - n[1][2] * n[2][0]) +
               n[0][2] * (n[1][0] * n[2][1] - n[1][1] * n[2][0]);
    };
    const double d = det(m);
    if (!(std::fabs(d) > 1e-12)) {
        return false;
    }
    for (int k = 0; k < 3; ++k) {
        Matrix n;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                n[i][j] = j == k ? v[i] : m[i][j];
            }
        }
        x[k] = det(n) / d;
    }
    return true;
}

// value with at most places decimals, as written into a definition, and
// read back.
double rounded(double value, int places) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", places, value);
    return std::strtod(buffer, nullptr) + 0.0; // + 0.0: no negative zero
}

std::string number(double value) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

DatumShift inexpressible(std::string reason) {
    DatumShift shift;
    shift.kind = DatumShift::Kind::inexpressible;
    shift.reason = std::move(reason);
    return shift;
}

// The installed files of the grids a "+grids=" list names, from the
// operation's list of grids; false when one of them is not installed.
bool installedGrids(PJ_CONTEXT* context, const PJ* operation, const std::string& list,
                    std::vector<std::string>& paths) {
    std::istringstream in(list);
    std::string name;
    while (std::getline(in, name, ',')) {
        if (!name.empty() && name[0] == '@') {
            name.erase(0, 1); // optional grids are still the grids PROJ used
        }
        bool found = false;
        const int count = proj_coordoperation_get_grid_used_count(context, operation);
        for (int i = 0; i < count && !found; ++i) {
            const char* shortName = nullptr;
            const char* fullName = nullptr;
            int available = 0;
            if (proj_coordoperation_get_grid_used(context, operation, i, &shortName, &fullName,
                                                  nullptr, nullptr, nullptr, nullptr, &available) &&
                available && shortName != nullptr && name == shortName && fullName != nullptr &&
                *fullName != '\0') {
                paths.push_back(fullName);
                found = true;
            }
        }
        if (!found) {
            return false;
        }
    }
    return !paths.empty();
}

// The longitude turn, in degrees, that crs's own PROJ string base applies.
bool baseTurn(const std::string& base, double& turn) {
    Step step;
    step.params = tokensOf(base);
    turn = 0.0;
    return turnOf(step, turn);
}

} // namespace

// Read off the origin and three points on the axes at the Earth's scale,
// where the map is used.
bool affineMapOf(PJ_CONTEXT* context, const std::string& pipeline, Matrix& a, double b[3]) {
    const Object map(proj_create(context, pipeline.c_str()));
    if (!map) {
        return false;
    }
    const double radius = 6378137.0;
    const PJ_COORD origin = proj_trans(map.get(), PJ_FWD, proj_coord(0.0, 0.0, 0.0, HUGE_VAL));
    for (int j = 0; j < 3; ++j) {
        PJ_COORD unit = proj_coord(0.0, 0.0, 0.0, HUGE_VAL);
        unit.v[j] = radius;
        const PJ_COORD image = proj_trans(map.get(), PJ_FWD, unit);
        for (int i = 0; i < 3; ++i) {
            a[i][j] = (image.v[i] - origin.v[i]) / radius;
        }
    }
    for (int i = 0; i < 3; ++i) {
        b[i] = origin.v[i];
    }
    proj_errno_reset(map.get());
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (!std::isfinite(a[i][j]) || !std::isfinite(b[i])) {
                return false;
            }
        }
    }
    return true;
}

// PROJ's Helmert from the CRS to WGS 84 is x' = T + k R x with R = I + W (W antisymmetric, the
// rotations) and k = 1 + scale, and it is inverted as x = R^T (x' - T) / k.
// So k a is R^T = I - W: k from the trace, W from the antisymmetric part, T
// last, from the rounded rotations and scale, so that b comes out exact.
bool helmertOf(const Matrix& a, const double b[3], double towgs84[7]) {
    const double trace = a[0][0] + a[1][1] + a[2][2];
    if (!(trace > 0.0)) {
        return false;
    }
    const double k = 3.0 / trace;
    const auto w = [&](int i, int j) { return k * (a[j][i] - a[i][j]) / 2.0; };
    // W = [[0, -rz, ry], [rz, 0, -rx], [-ry, rx, 0]].
    towgs84[3] = rounded(w(2, 1) * arcSecondsPerRadian, 8);
    towgs84[4] = rounded(w(0, 2) * arcSecondsPerRadian, 8);
    towgs84[5] = rounded(w(1, 0) * arcSecondsPerRadian, 8);
    towgs84[6] = rounded((k - 1.0) * 1e6, 8);
    const double rx = towgs84[3] / arcSecondsPerRadian;
    const double ry = towgs84[4] / arcSecondsPerRadian;
    const double rz = towgs84[5] / arcSecondsPerRadian;
    const double scale = 1.0 + towgs84[6] * 1e-6;
    // b = -R^T T / k, so R^T T = -k b.
    const Matrix rotationTransposed = {{1.0, rz, -ry}, {-rz, 1.0, rx}, {ry, -rx, 1.0}};
    const double right[3] = {-scale * b[0], -scale * b[1], -scale * b[2]};
    double translation[3];
    if (!solve(rotationTransposed, right, translation)) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        towgs84[i] = rounded(translation[i], 6);
    }
    return true;
}

// Six points on the axes and one on a diagonal, all on the sphere of the
// semi-major axis.
double helmertDeviation(PJ_CONTEXT* context, const double towgs84[7], const Matrix& a,
                        const double b[3]) {
    std::string text = "+proj=helmert";
    static const char* const keys[] = {"x", "y", "z", "rx", "ry", "rz", "s"};
    for (int i = 0; i < 7; ++i) {
        text += std::string(" +") + keys[i] + "=" + number(towgs84[i]);
    }
    text += " +convention=position_vector";
    const Object helmert(proj_create(context, text.c_str()));
    if (!helmert) {
        return HUGE_VAL;
    }
    const double r = 6378137.0;
    const double d = r / std::sqrt(3.0);
    static const double directions[][3] = {{1, 0, 0},  {0, 1, 0},  {0, 0, 1}, {-1, 0, 0},
                                           {0, -1, 0}, {0, 0, -1}, {1, 1, 1}};
    double worst = 0.0;
    for (const auto& direction : directions) {
        const bool diagonal = direction[0] != 0 && direction[1] != 0;
        double x[3];
        for (int i = 0; i < 3; ++i) {
            x[i] = direction[i] * (diagonal ? d : r);
        }
        const PJ_COORD y =
            proj_trans(helmert.get(), PJ_INV, proj_coord(x[0], x[1], x[2], HUGE_VAL));
        double distance = 0.0;
        for (int i = 0; i < 3; ++i) {
            const double expected = a[i][0] * x[0] + a[i][1] * x[1] + a[i][2] * x[2] + b[i];
            distance = std::hypot(distance, y.v[i] - expected);
        }
        worst = std::isfinite(distance) ? std::max(worst, distance) : HUGE_VAL;
    }
    return worst;
}

DatumShift readDatumShift(PJ_CONTEXT* context, const PJ* crs, const PJ* operation) {
    const char* text = proj_as_proj_string(context, operation, PJ_PROJ_5, nullptr);
    std::vector<Step> steps;
    if (text == nullptr || !readSteps(text, steps)) {
        return inexpressible("no PROJ pipeline");
    }
    const char* own = proj_as_proj_string(context, crs, PJ_PROJ_4, nullptr);
    double ownTurn = 0.0;
    if (own == nullptr || !baseTurn(own, ownTurn)) {
        return inexpressible("no PROJ string of its own");
    }

    // Where the coordinates are while the steps run: geographic (radians)
    // from the start, geocentric between "cart" and its inverse, projected
    // after the CRS's own projection.
    enum class Space { geographic, geocentric, projected };
    Space space = Space::geographic;
    bool geocentricSteps = false;
    std::vector<const Step*> helmerts;
    const Step* grid = nullptr;
    double turn = 0.0; // degrees added to longitudes
    std::string cartEllipsoid;
    for (const Step& step : steps) {
        if (leavesPositionAlone(step.name)) {
            continue;
        }
        if (space == Space::projected) {
            return inexpressible("a " + step.name + " step after the projection");
        }
        if (step.name == "cart") {
            if (space != (step.inverse ? Space::geocentric : Space::geographic)) {
                return inexpressible("an unpaired geocentric conversion");
            }
            space = step.inverse ? Space::geographic : Space::geocentric;
            geocentricSteps = true;
            if (!step.inverse) {
                cartEllipsoid.clear();
                for (const std::string& param : step.params) {
                    cartEllipsoid += (cartEllipsoid.empty() ? "" : " ") + param;
                }
            }
            continue;
        }
        if (step.name == "helmert" || step.name == "molobadekas") {
            if (space != Space::geocentric) {
                return inexpressible("a Helmert step outside geocentric coordinates");
            }
            helmerts.push_back(&step);
            continue;
        }
        if (space == Space::geocentric) {
            return inexpressible("a " + step.name + " step on geocentric coordinates");
        }
        if (step.name == "hgridshift") {
            if (grid != nullptr || !step.inverse) {
                return inexpressible(grid != nullptr ? "two grid steps"
                                                     : "a grid applied towards the CRS");
            }
            grid = &step;
            continue;
        }
        if (step.name == "geogoffset" || step.name == "molodensky" || step.name == "xyzgridshift" ||
            step.name == "deformation" || step.name == "tinshift" || step.name == "gridshift" ||
            step.name == "affine") {
            return inexpressible("a " + step.name + " step");
        }
        if (!turnOf(step, turn)) {
            return inexpressible("a prime meridian PROJ cannot read");
        }
        if (step.name != "longlat") {
            // The CRS's own projection.
            if (step.inverse) {
                return inexpressible("an inverse " + step.name + " step");
            }
            space = Space::projected;
        }
    }

    DatumShift shift;
    if (grid != nullptr) {
        if (geocentricSteps) {
            return inexpressible("a grid and a geocentric shift in one chain");
        }
        if (!installedGrids(context, operation, grid->value("grids"), shift.grids)) {
            return inexpressible("a grid that is not installed");
        }
        shift.kind = DatumShift::Kind::grid;
    } else if (geocentricSteps) {
        Matrix a;
        double b[3];
        if (!affineMapOf(context, helmerts, a, b) || !helmertOf(a, b, shift.towgs84)) {
            return inexpressible("Helmert steps PROJ cannot run");
        }
        if (helmertDeviation(context, shift.towgs84, a, b) > 1e-3) {
            return inexpressible("geocentric steps that are not one Helmert transformation");
        }
        shift.kind = DatumShift::Kind::helmert;
        shift.geocentricEllipsoid = space == Space::geocentric ? cartEllipsoid : std::string();
    }
    // The CRS's own prime meridian turns longitudes by -its longitude; where
    // the operation turns them by another angle, the definition says so.
    if (std::fabs(turn - ownTurn) > 1e-10) {
        shift.numericPrimeMeridian = true;
        shift.primeMeridian = -turn + 0.0;
    }
    return shift;
}

namespace {

// "+a=... +b=..." (or "+rf=") of the ellipsoid of crs, or empty.
std::string ellipsoidTokens(PJ_CONTEXT* context, const PJ* crs) {
    const Object horizontal = horizontalOf(context, crs);
    const Object ellipsoid(horizontal ? proj_get_ellipsoid(context, horizontal.get()) : nullptr);
    double semiMajor = 0.0, semiMinor = 0.0, inverseFlattening = 0.0;
    int flatteningComputed = 0;
    if (!ellipsoid ||
        !proj_ellipsoid_get_parameters(context, ellipsoid.get(), &semiMajor, &semiMinor,
                                       &flatteningComputed, &inverseFlattening) ||
        !(semiMajor > 0.0) || !(semiMinor > 0.0)) {
        return {};
    }
    // PROJ's name for it where it has one, else the defining pair.
    const auto close = [](double a, double b) { return std::fabs(a - b) <= 1e-9 * std::fabs(b); };
    for (const PJ_ELLPS* known = proj_list_ellps(); known->id != nullptr; ++known) {
        const std::string major = known->major, second = known->ell;
        if (startsWith(major, "a=") && close(std::atof(major.c_str() + 2), semiMajor) &&
            ((startsWith(second, "b=") && close(std::atof(second.c_str() + 2), semiMinor)) ||
             (startsWith(second, "rf=") && inverseFlattening > 0.0 &&
              close(std::atof(second.c_str() + 3), inverseFlattening)))) {
            return std::string("+ellps=") + known->id;
        }
    }
    if (!flatteningComputed && inverseFlattening > 0.0) {
        return "+a=" + number(semiMajor) + " +rf=" + number(inverseFlattening);
    }
    return "+a=" + number(semiMajor) + " +b=" + number(semiMinor);
}

// "swu", "wsu", "nwu", ... for a CRS whose horizontal axes run north or
// south and east or west with one of them southwards or westwards; empty
// otherwise (polar axes, which both run north or south, included).
std::string axisSigns(PJ_CONTEXT* context, const PJ* crs) {
    const Object horizontal = horizontalOf(context, crs);
    const Object cs(horizontal ? proj_crs_get_coordinate_system(context, horizontal.get())
                               : nullptr);
    if (!cs || proj_cs_get_axis_count(context, cs.get()) < 2) {
        return {};
    }
    std::string letters;
    for (int i = 0; i < 2; ++i) {
        const char* direction = nullptr;
        if (!proj_cs_get_axis_info(context, cs.get(), i, nullptr, nullptr, &direction, nullptr,
                                   nullptr, nullptr, nullptr) ||
            direction == nullptr) {
            return {};
        }
        const std::string text = direction;
        if (text != "north" && text != "south" && text != "east" && text != "west") {
            return {};
        }
        letters += text[0];
    }
    const bool northSouthFirst = letters[0] == 'n' || letters[0] == 's';
    const bool northSouthSecond = letters[1] == 'n' || letters[1] == 's';
    if (northSouthFirst == northSouthSecond || letters.find_first_of("sw") == std::string::npos) {
        return {};
    }
    return letters + "u";
}

// Whether shift is the null Helmert that the definition's "+datum=WGS84" or
// "+datum=NAD83" already stands for (PROJ reads both as "+towgs84=0,0,0"
// on their own ellipsoid).
bool isNullShiftOfItsDatum(const std::vector<std::string>& tokens, const DatumShift& shift) {
    if (shift.kind != DatumShift::Kind::helmert ||
        std::any_of(shift.towgs84, shift.towgs84 + 7, [](double value) { return value != 0.0; })) {
        return false;
    }
    static const struct {
        const char* datum;
        const char* ellipsoid;
    } nullDatums[] = {{"+datum=WGS84", "+ellps=WGS84"}, {"+datum=NAD83", "+ellps=GRS80"}};
    for (const auto& known : nullDatums) {
        if (std::find(tokens.begin(), tokens.end(), known.datum) != tokens.end()) {
            return shift.geocentricEllipsoid.empty() ||
                   shift.geocentricEllipsoid == known.ellipsoid;
        }
    }
    return false;
}

std::string towgs84Token(const double towgs84[7]) {
    std::string token = "+towgs84=";
    for (int i = 0; i < 7; ++i) {
        token += (i == 0 ? "" : ",") + number(towgs84[i]);
    }
    return token;
}

} // namespace

std::string definitionWithShift(PJ_CONTEXT* context, const PJ* crs, const std::string& base,
                                const DatumShift& shift) {
    if (shift.kind == DatumShift::Kind::inexpressible) {
        return {};
    }
    std::vector<std::string> tokens = tokensOf(base);
    const auto removeAll = [&tokens](auto&& unwanted) {
        tokens.erase(std::remove_if(tokens.begin(), tokens.end(), unwanted), tokens.end());
    };
    // Axes that count westwards or southwards, which PROJ does not always
    // write for the CRS itself.
    const std::string axis = axisSigns(context, crs);
    if (!axis.empty() && std::none_of(tokens.begin(), tokens.end(), [](const std::string& token) {
            return startsWith(token, "+axis=");
        })) {
        const auto projection =
            std::find_if(tokens.begin(), tokens.end(),
                         [](const std::string& token) { return startsWith(token, "+proj="); });
        tokens.insert(projection == tokens.end() ? tokens.begin() : projection + 1,
                      "+axis=" + axis);
    }
    std::vector<std::string> added;
    if (shift.kind != DatumShift::Kind::none && !isNullShiftOfItsDatum(tokens, shift)) {
        // A shift of its own replaces whatever the datum's name stands for.
        for (std::string& token : tokens) {
            if (startsWith(token, "+datum=")) {
                token = ellipsoidTokens(context, crs);
                if (token.empty()) {
                    return {};
                }
            }
        }
        removeAll([](const std::string& token) {
            return startsWith(token, "+towgs84=") || startsWith(token, "+nadgrids=");
        });
        if (!shift.geocentricEllipsoid.empty()) {
            const auto isEllipsoid = [](const std::string& token) {
                for (const char* key :
                     {"+ellps=", "+a=", "+b=", "+rf=", "+f=", "+R=", "+es=", "+e="}) {
                    if (startsWith(token, key)) {
                        return true;
                    }
                }
                return false;
            };
            const auto first = std::find_if(tokens.begin(), tokens.end(), isEllipsoid);
            const std::ptrdiff_t at = first - tokens.begin();
            removeAll(isEllipsoid);
            const std::vector<std::string> ellipsoid = tokensOf(shift.geocentricEllipsoid);
            tokens.insert(tokens.begin() + at, ellipsoid.begin(), ellipsoid.end());
        }
        if (shift.kind == DatumShift::Kind::helmert) {
            added.push_back(towgs84Token(shift.towgs84));
        } else {
            std::string token = "+nadgrids=";
            for (std::size_t i = 0; i < shift.grids.size(); ++i) {
                token +=
                    (i == 0 ? "" : ",") + std::filesystem::path(shift.grids[i]).filename().string();
            }
            added.push_back(token);
        }
    }
    if (shift.numericPrimeMeridian) {
        removeAll([](const std::string& token) { return startsWith(token, "+pm="); });
        added.push_back("+pm=" + number(shift.primeMeridian));
    }
    // Before the units and flags, where PROJ itself writes them.
    const auto at = std::find_if(tokens.begin(), tokens.end(), [](const std::string& token) {
        return startsWith(token, "+units=") || startsWith(token, "+to_meter=") ||
               startsWith(token, "+geoidgrids=") || startsWith(token, "+vunits=") ||
               startsWith(token, "+no_defs") || startsWith(token, "+type=");
    });
    tokens.insert(at, added.begin(), added.end());
    std::string definition;
    for (const std::string& token : tokens) {
        definition += (definition.empty() ? "" : " ") + token;
    }
    return definition;
}

} // namespace tool
