/*
 * Chooses one PROJ operation to stand for the way from WGS 84 to a CRS, by transforming a grid of
 * points over the CRS's area of use and tallying which operation PROJ picks at each. projChoice
 * first has crsShapeOf work out units and axis order, then fills the grid and the tally together,
 * and last ranks the tally. distanceInMetres measures between points in the units that grid
 * stores: degrees for geographic CRSs, the CRS's own units otherwise. missingPreferredGrids asks
 * PROJ separately which operation it would rank first if grid files did not matter, and names
 * those not installed.
 */
#include "ProjChoice.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "Basics.h"

namespace tool {

namespace {

// Metres per degree of latitude (and of longitude at the equator) on the
// WGS 84 semi-major axis.
constexpr double metresPerDegree = 6378137.0 * pi / 180.0;

// Lets a unique_ptr release the PROJ area on every return path of projChoice.
struct AreaDeleter {
    void operator()(PJ_AREA* area) const { proj_area_destroy(area); }
};

} // namespace

// The first axis alone supplies the unit factor and the axis order, and its factor is applied to
// the other coordinates too. On false, shape and toDegrees are left as the caller passed them.
bool crsShapeOf(PJ_CONTEXT* context, const PJ* crs, CrsShape& shape, double& toDegrees) {
    const Object horizontal = horizontalOf(context, crs);
    if (!horizontal) {
        return false;
    }
    const PJ_TYPE type = proj_get_type(horizontal.get());
    const Object cs(proj_crs_get_coordinate_system(context, horizontal.get()));
    double factor = 0.0;
    const char* direction = nullptr;
    // Written as a negated comparison so that a NaN factor is refused along with zero and negative
    // ones.
    if (!cs ||
        !proj_cs_get_axis_info(context, cs.get(), 0, nullptr, nullptr, &direction, &factor, nullptr,
                               nullptr, nullptr) ||
        !(factor > 0.0)) {
        return false;
    }
    toDegrees = 1.0;
    if (type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_GEOGRAPHIC_3D_CRS) {
        shape.kind = CrsShape::Kind::geographic;
        shape.latitudeFirst = isNorthSouth(direction != nullptr ? direction : "");
        // For an axis in grads the factor is pi/200, which gives 0.9 degrees per unit; for one in
        // degrees it gives 1.
        toDegrees = factor * 180.0 / pi; // the factor gives radians per unit
    } else {
        shape.kind =
            type == PJ_TYPE_GEOCENTRIC_CRS ? CrsShape::Kind::geocentric : CrsShape::Kind::other;
        shape.metresPerUnit = factor;
    }
    return true;
}

// Heights count only for geocentric points; the other kinds compare the first two coordinates.
// Geographic input must already be in degrees.
double distanceInMetres(const CrsShape& shape, const double a[3], const double b[3]) {
    switch (shape.kind) {
    case CrsShape::Kind::geographic: {
        const int lat = shape.latitudeFirst ? 0 : 1;
        const int lon = 1 - lat;
        // Takes the short way round the globe: 179.9 and -179.9 differ by 359.8, which becomes
        // -0.2.
        double dLon = std::remainder(a[lon] - b[lon], 360.0);
        const double dLat = a[lat] - b[lat];
        // Meridians converge towards the poles, so at latitude 60 a degree of longitude counts
        // half. Only a's latitude is used, which suits points close together.
        dLon *= std::cos(a[lat] * pi / 180.0);
        return std::hypot(dLat, dLon) * metresPerDegree;
    }
    case CrsShape::Kind::geocentric:
        return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]) * shape.metresPerUnit;
    case CrsShape::Kind::other:
        break;
    }
    return std::hypot(a[0] - b[0], a[1] - b[1]) * shape.metresPerUnit;
}

namespace {

// What identifies an operation PROJ used: its name and its pipeline.
std::string operationKey(PJ_CONTEXT* context, const PJ* operation) {
    const char* name = proj_get_name(operation);
    const char* text = proj_as_proj_string(context, operation, PJ_PROJ_5, nullptr);
    return std::string(name != nullptr ? name : "") + "\n" + (text != nullptr ? text : "");
}

} // namespace

ProjChoice projChoice(PJ_CONTEXT* context, const PJ* wgs84, const PJ* crs) {
    ProjChoice choice;
    double west = 0.0, south = 0.0, east = 0.0, north = 0.0;
    // PROJ reports unknown bounds as -1000, which would otherwise pass for a longitude.
    if (!proj_get_area_of_use(context, crs, &west, &south, &east, &north, nullptr) ||
        !(west > -1000.0)) {
        choice.failure = "no area of use";
        return choice;
    }
    double toDegrees = 1.0;
    if (!crsShapeOf(context, crs, choice.shape, toDegrees)) {
        choice.failure = "no coordinate system";
        return choice;
    }
    // Longitudes of an area across the antimeridian (west > east) run on
    // past 180 and are brought back.
    const double eastEnd = west > east ? east + 360.0 : east;
    // With west 170 and east -170, eastEnd is 190; fraction 0.75 gives 185, returned as -175.
    const auto longitudeAt = [&](double fraction) {
        const double longitude = west + (eastEnd - west) * fraction;
        return longitude > 180.0 ? longitude - 360.0 : longitude;
    };
    // The same sums for the centre as for the grid's middle point.
    const auto latitudeAt = [&](double fraction) { return south + (north - south) * fraction; };
    choice.longitude = longitudeAt(0.5);
    choice.latitude = latitudeAt(0.5);

    const std::unique_ptr<PJ_AREA, AreaDeleter> area(proj_area_create());
    // Takes the original east rather than eastEnd: PROJ itself reads west > east as a box across
    // the antimeridian.
    proj_area_set_bbox(area.get(), west, south, east, north);
    // Given an area, PROJ may keep several candidate operations and select one per point, which is
    // why each point is asked afterwards which one it used.
    const Object operations(
        proj_create_crs_to_crs_from_pj(context, wgs84, crs, area.get(), nullptr));
    if (!operations) {
        choice.failure = "no operation from WGS 84";
        return choice;
    }
    const bool angles = choice.shape.kind == CrsShape::Kind::geographic;
    // The operations used, by key, with the number of points and the first
    // point (in the grid's order) each was used at.
    struct Used {
        Object operation;
        bool ballpark = false;
        std::size_t points = 0;
        std::size_t first = 0;
    };
    // Map entries keep their address as others are added, so the pointers taken into it below stay
    // valid.
    std::map<std::string, Used> used;
    std::string centreKey;
    constexpr int n = choiceGridSize;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            ProjChoice::GridPoint at;
            at.longitude = longitudeAt((i + 0.5) / n);
            at.latitude = latitudeAt((j + 0.5) / n);
            // True for the middle cell, which exists only when n is odd: with n = 5, i = j = 2
            // gives the fraction 0.5.
            const bool centre = 2 * i + 1 == n && 2 * j + 1 == n;
            // EPSG:4326 is latitude first.
            const PJ_COORD result = proj_trans(
                operations.get(), PJ_FWD, proj_coord(at.latitude, at.longitude, 0.0, HUGE_VAL));
            proj_errno_reset(operations.get());
            // A failed point joins neither the grid nor the tally. Only the centre records a
            // failure, and that text stays even if other points still yield an operation.
            if (!std::isfinite(result.v[0]) || !std::isfinite(result.v[1]) ||
                !std::isfinite(result.v[2]) || result.v[0] == HUGE_VAL) {
                if (centre) {
                    choice.failure = "the operation fails at the centre";
                }
                continue;
            }
            Object operation(proj_trans_get_last_used_operation(operations.get()));
            if (!operation) {
                if (centre) {
                    choice.failure = "no operation used";
                }
                continue;
            }
            at.point[0] = angles ? result.v[0] * toDegrees : result.v[0];
            at.point[1] = angles ? result.v[1] * toDegrees : result.v[1];
            at.point[2] = result.v[2];
            const std::string key = operationKey(context, operation.get());
            Used& use = used[key];
            // The first point that uses an operation stores its handle and ballpark flag; later
            // ones only raise the count. The index is taken before the push below, so it is this
            // point's own place in choice.grid.
            if (use.points++ == 0) {
                use.ballpark =
                    proj_coordoperation_has_ballpark_transformation(context, operation.get()) != 0;
                use.operation = std::move(operation);
                use.first = choice.grid.size();
            }
            at.ballpark = use.ballpark;
            if (centre) {
                centreKey = key;
                std::copy(at.point, at.point + 3, choice.point);
                choice.found = true;
            }
            choice.grid.push_back(at);
        }
    }
    // A ballpark only where PROJ has nothing better at any point: the
    // CRS's area is a box, and where the datum's transformations cover only
    // its land, PROJ ballparks over the sea around it.
    Used* best = nullptr;
    // Being no ballpark outweighs any count: a real transformation used at 3 points beats a
    // ballpark used at 20.
    const auto better = [](const Used& a, const Used& b) {
        return a.ballpark != b.ballpark ? !a.ballpark : a.points > b.points;
    };
    for (auto& entry : used) {
        Used& use = entry.second;
        // The map runs in key order, so a tie is settled by the earlier first point, not by the
        // operation's name.
        if (best == nullptr || better(use, *best) ||
            (!better(*best, use) && use.first < best->first)) {
            best = &use;
        }
    }
    // Among equals the centre's operation wins. If the centre failed, centreKey is empty and
    // matches nothing, since each stored key contains a newline.
    const auto centre = used.find(centreKey);
    if (best != nullptr && centre != used.end() && !better(*best, centre->second)) {
        best = &centre->second;
    }
    if (best == nullptr) {
        choice.found = false;
        if (choice.failure.empty()) {
            choice.failure = "the operation fails at the centre";
        }
        return choice;
    }
    // Compared by address, before the handle is moved out of the tally; stays false when the
    // centre gave no operation.
    choice.centreDiffers = centre != used.end() && &centre->second != best;
    choice.operation = std::move(best->operation);
    choice.ballpark = best->ballpark;
    return choice;
}

// An empty result means either that nothing is missing or that PROJ could not be asked.
std::vector<std::string> missingPreferredGrids(PJ_CONTEXT* context, const PJ* wgs84,
                                               const PJ* crs) {
    std::vector<std::string> missing;
    double west = 0.0, south = 0.0, east = 0.0, north = 0.0;
    if (!proj_get_area_of_use(context, crs, &west, &south, &east, &north, nullptr) ||
        !(west > -1000.0)) {
        return missing;
    }
    PJ_OPERATION_FACTORY_CONTEXT* factory = proj_create_operation_factory_context(context, nullptr);
    if (factory == nullptr) {
        return missing;
    }
    // As proj_create_crs_to_crs asks, but keeping what needs absent grids.
    proj_operation_factory_context_set_area_of_interest(context, factory, west, south, east, north);
    proj_operation_factory_context_set_spatial_criterion(
        context, factory, PROJ_SPATIAL_CRITERION_PARTIAL_INTERSECTION);
    // Ignoring availability keeps an absent grid from lowering an operation's rank, so the first
    // in the list is the one PROJ would prefer with every grid installed.
    proj_operation_factory_context_set_grid_availability_use(context, factory,
                                                             PROJ_GRID_AVAILABILITY_IGNORED);
    PJ_OBJ_LIST* operations = proj_create_operations(context, wgs84, crs, factory);
    proj_operation_factory_context_destroy(factory);
    // proj_list_get hands out an object of its own, so the list can be destroyed while preferred
    // lives on.
    const Object preferred(operations != nullptr && proj_list_get_count(operations) > 0
                               ? proj_list_get(context, operations, 0)
                               : nullptr);
    proj_list_destroy(operations);
    const int count =
        preferred ? proj_coordoperation_get_grid_used_count(context, preferred.get()) : 0;
    for (int i = 0; i < count; ++i) {
        const char* name = nullptr;
        int available = 1;
        if (proj_coordoperation_get_grid_used(context, preferred.get(), i, &name, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, &available) &&
            !available && name != nullptr) {
            // Copies the name, whose storage belongs to PROJ.
            missing.emplace_back(name);
        }
    }
    return missing;
}

} // namespace tool
