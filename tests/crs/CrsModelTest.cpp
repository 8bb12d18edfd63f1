// The CRS object: construction, copy and assignment, dimension changes,
// compatibility and equality.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "CrsTestSupport.h"

namespace Terravex {
namespace test {
namespace {

// Checks the state and the comparison rules that a CRS object has without any PROJ definition.
// PlainCrs stores codes and dimensions exactly as a test gives them, so combinations can be set up
// that codes alone would not produce. The tests first cover construction, the setters and copying,
// then the dimension changes, and then three comparisons of increasing strictness: code
// compatibility, compatibility and equality. The rule tests run over tables whose rows hold the
// inputs and the expected result.
class CrsModelTest : public ::testing::Test {
protected:
    // Codes and dimensions are independent here: a secondary code alone adds no dimension, so a
    // compound CRS needs secDim passed as well.
    PlainCrs make(unsigned int primary, unsigned int secondary = 0, unsigned int primaryDim = 2,
                  unsigned int secDim = 0) {
        PlainCrs crs(fixture.creator, fixture.transformer);
        crs.with(primary, secondary, primaryDim, secDim);
        return crs;
    }

    CreatorFixture fixture;
};

TEST_F(CrsModelTest, NewCrsIsUnknownTwoDimensionalEastFirstUnscaled) {
    PlainCrs crs(fixture.creator, fixture.transformer);
    EXPECT_TRUE(crs.isUnknown());
    EXPECT_FALSE(crs.isDefault());
    EXPECT_EQ(0u, crs.getPrimaryCode());
    EXPECT_EQ(0u, crs.getSecCompoundCode());
    EXPECT_EQ(2u, crs.getDim());
    EXPECT_EQ(2u, crs.getPrimaryDim());
    EXPECT_EQ(0u, crs.getSecCompoundDim());
    EXPECT_TRUE(crs.isAxisOrderEastNorthOrLonLat());
    EXPECT_TRUE(crs.isWmsAxisOrder());
    EXPECT_EQ(1.0, crs.getPrimaryScaleFactor());
    EXPECT_EQ(1.0, crs.getSecCompoundScaleFactor());
    EXPECT_EQ("", crs.getAliasOrIdentifier(false));
    EXPECT_EQ("", crs.getAlias());
    EXPECT_EQ("", crs.getUrnVersion());
    // Addresses are compared because the CRS refers to the creator and transformer it was given
    // and does not copy them; both must outlive it.
    EXPECT_EQ(&fixture.creator, &crs.getCreator());
    EXPECT_EQ(&fixture.transformer, &crs.getTransformer());
}

TEST_F(CrsModelTest, DefaultAndUnknownAreToldApartBySecondaryCode) {
    // Starts from a compound CRS so that the reset shows: the default has the codes 0 and 1, the
    // unknown CRS 0 and 0.
    PlainCrs crs = make(25832, 5783, 2, 1);
    crs.setDefault();
    EXPECT_TRUE(crs.isDefault());
    EXPECT_FALSE(crs.isUnknown());
    EXPECT_EQ(0u, crs.getPrimaryCode());
    EXPECT_EQ(1u, crs.getSecCompoundCode());
    // Only the codes change.
    EXPECT_EQ(3u, crs.getDim());
    // Going from default to unknown has to clear the secondary code 1, the one thing that sets
    // them apart.
    crs.setUnknown();
    EXPECT_TRUE(crs.isUnknown());
    EXPECT_FALSE(crs.isDefault());
}

TEST_F(CrsModelTest, GetWritesCodesAxisOrderAndScaleFactors) {
    PlainCrs crs = make(25832, 5783, 2, 1);
    crs.setAxisOrderEastNorthOrLonLat(false);
    crs.setScaleFactors(2.5, 0.25);
    // The starting values differ from the expected ones, so an output that get() failed to write
    // would be noticed.
    unsigned int primary = 0, secondary = 0;
    bool eastNorth = true;
    double primaryFactor = 0, secondaryFactor = 0;
    crs.get(primary, secondary, eastNorth, primaryFactor, secondaryFactor);
    EXPECT_EQ(25832u, primary);
    EXPECT_EQ(5783u, secondary);
    EXPECT_FALSE(eastNorth);
    EXPECT_EQ(2.5, primaryFactor);
    EXPECT_EQ(0.25, secondaryFactor);
    crs.setPrimaryScaleFactor(3.0);
    crs.setSecCompoundScaleFactor(4.0);
    EXPECT_EQ(3.0, crs.getPrimaryScaleFactor());
    EXPECT_EQ(4.0, crs.getSecCompoundScaleFactor());
}

TEST_F(CrsModelTest, CopyConstructionCopiesEverythingAssignmentKeepsCreatorAndTransformer) {
    PlainCrs source = make(25832, 5783, 2, 1);
    // The fields set from here on differ from those of a new CRS, so that one forgotten by the
    // copy or the assignment shows up below.
    source.withIdentifier("EPSG:25832*EPSG:5783");
    source.setAlias("utm");
    source.setUrnVersion("6.3");
    source.setAxisOrderEastNorthOrLonLat(false);
    source.setScaleFactors(2.0, 3.0);

    const PlainCrs copy(source);
    EXPECT_EQ(&fixture.creator, &copy.getCreator());

    CrsConfig otherConfig;
    Proj4CrsCreator otherCreator(otherConfig);
    // Does nothing when called; the test needs only an object with an address of its own.
    struct NoTransformer : CoordTransformer {
        void transform(const AbstractCrs* const, const AbstractCrs* const, double&, double&,
                       double*) const override {}
    } otherTransformer;
    PlainCrs target(otherCreator, otherTransformer);
    // Assigning through the base reference exercises the operator declared in AbstractCrs.
    AbstractCrs& targetBase = target;
    targetBase = source;

    for (const AbstractCrs* crs :
         {static_cast<const AbstractCrs*>(&copy), static_cast<const AbstractCrs*>(&target)}) {
        EXPECT_EQ(25832u, crs->getPrimaryCode());
        EXPECT_EQ(5783u, crs->getSecCompoundCode());
        EXPECT_EQ("EPSG:25832*EPSG:5783", crs->getAliasOrIdentifier(false));
        EXPECT_EQ("utm", crs->getAlias());
        EXPECT_EQ("6.3", crs->getUrnVersion());
        EXPECT_EQ(2u, crs->getPrimaryDim());
        EXPECT_EQ(1u, crs->getSecCompoundDim());
        EXPECT_FALSE(crs->isAxisOrderEastNorthOrLonLat());
        EXPECT_EQ(2.0, crs->getPrimaryScaleFactor());
        EXPECT_EQ(3.0, crs->getSecCompoundScaleFactor());
    }
    // Creator and transformer belong to the object from its construction on, so assignment leaves
    // the target's own in place.
    EXPECT_EQ(&otherCreator, &target.getCreator());
    EXPECT_EQ(&otherTransformer, &target.getTransformer());

    // Self-assignment changes nothing.
    targetBase = targetBase;
    EXPECT_EQ("utm", target.getAlias());
}

TEST_F(CrsModelTest, ForceDim2DKeepsCodes) {
    // The total dimension is the sum of both members, 2 + 1 = 3 before the call; only the
    // secondary 1 goes to 0.
    PlainCrs compound = make(25832, 5783, 2, 1);
    compound.forceDim2D();
    EXPECT_EQ(2u, compound.getDim());
    EXPECT_EQ(0u, compound.getSecCompoundDim());
    EXPECT_EQ(5783u, compound.getSecCompoundCode());
    PlainCrs wgs3d = make(4979, 0, 3, 0);
    wgs3d.forceDim2D();
    EXPECT_EQ(2u, wgs3d.getPrimaryDim());
    // Unlike setDim(2), which turns 4979 into 4326, forceDim2D() leaves the code alone.
    EXPECT_EQ(4979u, wgs3d.getPrimaryCode());
}

TEST_F(CrsModelTest, SetDimRules) {
    // Four columns of starting state, the argument of setDim(), then four columns of expected
    // state. Only 2 and 3 have an effect. Going to 2 drops the secondary member, and 4979 becomes
    // 4326; going to 3 turns 4326 into 4979. Plain 25832 has no three-dimensional counterpart, so
    // setDim(3) leaves it at 2.
    static const struct {
        unsigned int primary, secondary, primaryDim, secDim, dim;
        unsigned int wantPrimary, wantSecondary, wantPrimaryDim, wantSecDim;
    } cases[] = {
        {4979, 0, 3, 0, 2, 4326, 0, 2, 0},
        {4979, 0, 3, 0, 3, 4979, 0, 3, 0},
        {4326, 0, 2, 0, 3, 4979, 0, 3, 0},
        // A compound 4326 becomes plain 4979.
        {4326, 5783, 2, 1, 3, 4979, 0, 3, 0},
        {4326, 0, 2, 0, 2, 4326, 0, 2, 0},
        {25832, 5783, 2, 1, 2, 25832, 0, 2, 0},
        // The primary dimension stays when the secondary member is dropped.
        {25832, 5783, 3, 1, 2, 25832, 0, 3, 0},
        {25832, 0, 2, 0, 3, 25832, 0, 2, 0},
        {25832, 5783, 2, 1, 3, 25832, 5783, 2, 1},
        {25832, 5783, 2, 1, 1, 25832, 5783, 2, 1},
        {4979, 0, 3, 0, 4, 4979, 0, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.primary << "*" << c.secondary << " dims " << c.primaryDim << "+"
                     << c.secDim << " setDim " << c.dim);
        PlainCrs crs = make(c.primary, c.secondary, c.primaryDim, c.secDim);
        crs.withIdentifier("kept");
        crs.setDim(c.dim);
        EXPECT_EQ(c.wantPrimary, crs.getPrimaryCode());
        EXPECT_EQ(c.wantSecondary, crs.getSecCompoundCode());
        EXPECT_EQ(c.wantPrimaryDim, crs.getPrimaryDim());
        EXPECT_EQ(c.wantSecDim, crs.getSecCompoundDim());
        // The identifier is not rewritten even when the codes change, as from 4979 to 4326.
        EXPECT_EQ("kept", crs.getAliasOrIdentifier(false));
    }
}

TEST_F(CrsModelTest, CompoundScaleFactor) {
    // Below a total dimension of 3 the result is 1.0, whatever the factors are. From 3 on, the
    // secondary factor counts if there is a secondary dimension, else the primary one: 3+0 gives
    // 2.0, but 3+1 gives 3.0.
    static const struct {
        unsigned int primaryDim, secDim;
        double primaryFactor, secondaryFactor, want;
    } cases[] = {
        {2, 0, 2.0, 3.0, 1.0},
        {3, 0, 2.0, 3.0, 2.0},
        {2, 1, 2.0, 3.0, 3.0},
        {3, 1, 2.0, 3.0, 3.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "dims " << c.primaryDim << "+" << c.secDim);
        PlainCrs crs = make(25832, c.secDim ? 5783 : 0, c.primaryDim, c.secDim);
        crs.setScaleFactors(c.primaryFactor, c.secondaryFactor);
        EXPECT_EQ(c.want, crs.getCompoundScaleFactor());
    }
}

TEST_F(CrsModelTest, CodeCompatibility) {
    // Equal codes are compatible, and so are 4326 and 4979 in either order. That pair is the only
    // exception in the table: 4326 and 4258 are both geographic and still do not match.
    static const struct {
        unsigned int a, b;
        bool want;
    } cases[] = {
        {4326, 4326, true},   {4326, 4979, true},    {4979, 4326, true},   {4979, 4979, true},
        {25832, 25832, true}, {0, 0, true},          {4326, 4258, false},  {4326, 0, false},
        {4979, 4258, false},  {25832, 25833, false}, {4326, 25832, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " vs " << c.b);
        const PlainCrs a = make(c.a);
        const PlainCrs b = make(c.b);
        EXPECT_EQ(c.want, a.isCodeCompatible(&b));
    }
    const PlainCrs a = make(4326);
    EXPECT_FALSE(a.isCodeCompatible(nullptr));
}

TEST_F(CrsModelTest, Compatibility) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Describes the second CRS; the first is plain 4326 in 2D, east first, with factors of 1.0.
    // Each row after the first changes one property, except that the compound row adds both a
    // secondary code and its dimension.
    static const struct Case {
        const char* what;
        unsigned int codeB, primaryDimB, secDimB;
        bool eastNorthB;
        double primaryFactorB, secFactorB;
        bool want;
    } base[] = {
        {"same", 4326, 2, 0, true, 1.0, 1.0, true},
        {"4979 in 2D", 4979, 2, 0, true, 1.0, 1.0, true},
        {"4979 in 3D", 4979, 3, 0, true, 1.0, 1.0, false},
        {"other code", 4258, 2, 0, true, 1.0, 1.0, false},
        {"axis order", 4326, 2, 0, false, 1.0, 1.0, false},
        {"primary scale", 4326, 2, 0, true, 2.0, 1.0, false},
        // Below dimension 3 the secondary factor does not count.
        {"secondary scale in 2D", 4326, 2, 0, true, 1.0, 5.0, true},
        {"compound", 4326, 2, 1, true, 1.0, 1.0, false},
    };
    const PlainCrs a = make(4326);
    for (const Case& c : base) {
        SCOPED_TRACE(c.what);
        PlainCrs b = make(c.codeB, c.secDimB ? 5783 : 0, c.primaryDimB, c.secDimB);
        b.setAxisOrderEastNorthOrLonLat(c.eastNorthB);
        b.setScaleFactors(c.primaryFactorB, c.secFactorB);
        EXPECT_EQ(c.want, a.isCompatible(&b));
        // The relation has to be symmetric, so each row is checked in both directions.
        EXPECT_EQ(c.want, b.isCompatible(&a));
    }

    // Compound members: the compound scale factor decides.
    PlainCrs c1 = make(25832, 5783, 2, 1);
    // The secondary codes differ, 5783 against 5784, and the two are still compatible: secondary
    // codes are not part of this check.
    PlainCrs c2 = make(25832, 5784, 2, 1);
    c1.setSecCompoundScaleFactor(2.0);
    c2.setSecCompoundScaleFactor(2.0);
    EXPECT_TRUE(c1.isCompatible(&c2));
    c2.setSecCompoundScaleFactor(3.0);
    EXPECT_FALSE(c1.isCompatible(&c2));

    // A NaN scale factor is never equal, not even to itself.
    PlainCrs n = make(4326);
    n.setPrimaryScaleFactor(nan);
    // Comparing the object with itself also rules out a shortcut that returns true for equal
    // addresses.
    EXPECT_FALSE(n.isCompatible(&n));
    EXPECT_FALSE(a.isCompatible(nullptr));
}

TEST_F(CrsModelTest, Equality) {
    // Codes, both dimensions, axis order and alias decide equality, the alias with regard to case.
    // The scale factor and the identifier do not, so two equal CRSs can still scale coordinates
    // differently.
    static const struct Case {
        const char* what;
        unsigned int primary, secondary, primaryDim, secDim;
        bool eastNorth;
        const char* alias;
        double primaryFactor;
        const char* identifier;
        bool want;
    } cases[] = {
        {"same", 25832, 5783, 2, 1, true, "a", 1.0, "EPSG:25832*EPSG:5783", true},
        {"scale factor", 25832, 5783, 2, 1, true, "a", 7.0, "EPSG:25832*EPSG:5783", true},
        {"identifier", 25832, 5783, 2, 1, true, "a", 1.0, "other", true},
        {"alias", 25832, 5783, 2, 1, true, "b", 1.0, "EPSG:25832*EPSG:5783", false},
        {"alias case", 25832, 5783, 2, 1, true, "A", 1.0, "EPSG:25832*EPSG:5783", false},
        {"primary", 25833, 5783, 2, 1, true, "a", 1.0, "EPSG:25832*EPSG:5783", false},
        {"secondary", 25832, 5784, 2, 1, true, "a", 1.0, "EPSG:25832*EPSG:5783", false},
        {"primary dim", 25832, 5783, 3, 1, true, "a", 1.0, "EPSG:25832*EPSG:5783", false},
        {"secondary dim", 25832, 5783, 2, 0, true, "a", 1.0, "EPSG:25832*EPSG:5783", false},
        {"axis order", 25832, 5783, 2, 1, false, "a", 1.0, "EPSG:25832*EPSG:5783", false},
        // 4326 and 4979 are compatible but not equal.
        {"4979", 4979, 5783, 2, 1, true, "a", 1.0, "EPSG:25832*EPSG:5783", false},
    };
    // Matches the first row of the table; each further row differs from it in one column, so a
    // wrong result points to that field.
    PlainCrs a = make(25832, 5783, 2, 1);
    a.setAlias("a");
    a.withIdentifier("EPSG:25832*EPSG:5783");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlainCrs b = make(c.primary, c.secondary, c.primaryDim, c.secDim);
        b.setAxisOrderEastNorthOrLonLat(c.eastNorth);
        b.setAlias(c.alias);
        b.setPrimaryScaleFactor(c.primaryFactor);
        b.withIdentifier(c.identifier);
        EXPECT_EQ(c.want, a == b);
        EXPECT_EQ(!c.want, a != b);
        // The operators and isEqual() have to agree, and isEqual() has to be symmetric.
        EXPECT_EQ(c.want, a.isEqual(&b));
        EXPECT_EQ(c.want, b.isEqual(&a));
    }
    EXPECT_FALSE(a.isEqual(nullptr));
}

TEST_F(CrsModelTest, ForceWmsAxisOrderSetsEastFirst) {
    PlainCrs crs = make(4326);
    // A new CRS is already east first, so without this line the call below would have nothing to
    // change.
    crs.setAxisOrderEastNorthOrLonLat(false);
    EXPECT_FALSE(crs.isWmsAxisOrder());
    crs.forceWmsAxisOrder();
    EXPECT_TRUE(crs.isWmsAxisOrder());
    EXPECT_TRUE(crs.isAxisOrderEastNorthOrLonLat());
}

} // namespace
} // namespace test
} // namespace Terravex
