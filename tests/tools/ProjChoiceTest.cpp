// PROJ's choice of operation from WGS 84 over a CRS's area of use, on CRSs
// of this machine's PROJ database whose choice is known.
#include "ProjChoice.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

namespace tool {
namespace {

class ProjChoiceTest : public testing::Test {
protected:
    ProjChoice choiceFor(const char* code) const {
        const Object crs(
            proj_create_from_database(context.get(), "EPSG", code, PJ_CATEGORY_CRS, 0, nullptr));
        EXPECT_TRUE(crs) << "EPSG:" << code;
        return crs ? projChoice(context.get(), wgs84.get(), crs.get()) : ProjChoice();
    }

    Context context = makeQuietContext();
    Object wgs84{
        proj_create_from_database(context.get(), "EPSG", "4326", PJ_CATEGORY_CRS, 0, nullptr)};
};

// The operation taken is the one PROJ uses at the most of the 25 grid
// points, the centre's among those used equally often, and a ballpark only
// where nothing else is used anywhere.
TEST_F(ProjChoiceTest, TakesTheOperationUsedAtTheMostPoints) {
    static const struct {
        const char* name;
        const char* code;
        const char* operation;
        bool centreDiffers;
        bool ballpark;
    } cases[] = {
        // Adindan / UTM zone 36N: (7) at 16 points, (4) at 9 with the centre.
        {"a majority against the centre", "20136",
         "Inverse of Adindan to WGS 84 (7) + UTM zone 36N", true, false},
        // ED50 / UTM zone 34N: (1) at the 10 southern points, (7) at 10
        // with the centre, (23) at 5.
        {"a tie goes to the centre", "23034", "Inverse of ED50 to WGS 84 (7) + UTM zone 34N", false,
         false},
        // Hanoi 1972 / GK zone 18: PROJ ballparks at 23 points, the centre
        // among them, and transforms at 2.
        {"a transformation before a ballpark", "2044",
         "Inverse of Hanoi 1972 to WGS 84 (1) + 6-degree Gauss-Kruger zone 18", true, false},
        // A CRS that PROJ reaches by a ballpark only.
        {"a ballpark where there is nothing else", "20002",
         "Ballpark geographic offset from WGS 84 to MWC18-IRF + MWC18-TM", false, true},
        // One operation everywhere.
        {"a single operation", "4258", "Inverse of ETRS89 to WGS 84 (1)", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", EPSG:" + c.code);
        const ProjChoice choice = choiceFor(c.code);
        ASSERT_TRUE(choice.found) << choice.failure;
        ASSERT_TRUE(choice.operation);
        EXPECT_STREQ(proj_get_name(choice.operation.get()), c.operation);
        EXPECT_EQ(choice.centreDiffers, c.centreDiffers);
        EXPECT_EQ(choice.ballpark, c.ballpark);
        EXPECT_EQ(choice.grid.size(), std::size_t(choiceGridSize * choiceGridSize));
    }
}

// The centre and the grid: the cells' centres over the area of use, west to
// east, south to north, the middle one the area's centre, each transformed
// as PROJ does there; for ETRS89 (no shift) the points stay where they are.
TEST_F(ProjChoiceTest, TransformsTheCentreAndTheGridOfTheArea) {
    const ProjChoice choice = choiceFor("4258");
    ASSERT_TRUE(choice.found) << choice.failure;
    ASSERT_EQ(choice.grid.size(), std::size_t(choiceGridSize * choiceGridSize));
    const ProjChoice::GridPoint& first = choice.grid.front();
    const ProjChoice::GridPoint& last = choice.grid.back();
    const ProjChoice::GridPoint& middle = choice.grid[choice.grid.size() / 2];
    EXPECT_LT(first.longitude, choice.grid[1].longitude);
    EXPECT_EQ(first.latitude, choice.grid[1].latitude);
    EXPECT_LT(first.latitude, choice.grid[choiceGridSize].latitude);
    EXPECT_NEAR(middle.longitude, choice.longitude, 1e-9);
    EXPECT_NEAR(middle.latitude, choice.latitude, 1e-9);
    EXPECT_NEAR((first.longitude + last.longitude) / 2, choice.longitude, 1e-9);
    EXPECT_NEAR((first.latitude + last.latitude) / 2, choice.latitude, 1e-9);
    // ETRS89 is latitude first, as its points are.
    EXPECT_TRUE(choice.shape.latitudeFirst);
    EXPECT_EQ(choice.shape.kind, CrsShape::Kind::geographic);
    EXPECT_NEAR(choice.point[0], choice.latitude, 1e-9);
    EXPECT_NEAR(choice.point[1], choice.longitude, 1e-9);
    for (const ProjChoice::GridPoint& at : choice.grid) {
        EXPECT_NEAR(at.point[0], at.latitude, 1e-9);
        EXPECT_NEAR(at.point[1], at.longitude, 1e-9);
        EXPECT_FALSE(at.ballpark);
    }
}

// Where there is no choice to make, it says why.
TEST_F(ProjChoiceTest, SaysWhyThereIsNoChoice) {
    // SAD69 / UTM zone 18N has no area of use in the database.
    const ProjChoice choice = choiceFor("29118");
    EXPECT_FALSE(choice.found);
    EXPECT_FALSE(choice.operation);
    EXPECT_EQ(choice.failure, "no area of use");
}

} // namespace
} // namespace tool
