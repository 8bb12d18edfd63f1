// The datum shift read off PROJ's operations from WGS 84, the Helmert fit
// behind it and the init-file definition written with it, on CRSs of this
// machine's PROJ database.
#include "DatumShift.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ProjChoice.h"

namespace tool {
namespace {

// Gives the kind as text, so that a failed comparison prints a word such as "grid" instead of the
// raw value of the enumerator. The callers compare two results with EXPECT_STREQ, by characters
// and not by pointer.
const char* kindName(DatumShift::Kind kind) {
    switch (kind) {
    case DatumShift::Kind::none:
        return "none";
    case DatumShift::Kind::helmert:
        return "helmert";
    case DatumShift::Kind::grid:
        return "grid";
    case DatumShift::Kind::inexpressible:
        return "inexpressible";
    }
    // Reached only by a value outside the four enumerators. The switch has no default label, so a
    // compiler that checks enum switches can point out a kind added later.
    return "?";
}

// googletest builds a new fixture for each test, so each one has a PROJ context and a WGS 84
// object of its own, and nothing set on the context carries over to the next test.
class DatumShiftTest : public testing::Test {
protected:
    // Looks a CRS up by its EPSG code. A failed lookup is recorded as a non-fatal failure and an
    // empty Object comes back, since a fatal assertion cannot be used in a function that returns a
    // value. The tests therefore assert the result before they call get() on it.
    Object crs(const char* code) const {
        Object object(
            proj_create_from_database(context.get(), "EPSG", code, PJ_CATEGORY_CRS, 0, nullptr));
        EXPECT_TRUE(object) << "EPSG:" << code;
        return object;
    }
    // PROJ keeps ownership of the text, which lasts only as long as the object and until the next
    // such call on it, so it is copied into a string. A null result becomes "", because a
    // std::string must not be built from a null pointer.
    std::string ownDefinition(const PJ* object) const {
        const char* text = proj_as_proj_string(context.get(), object, PJ_PROJ_4, nullptr);
        return text != nullptr ? text : "";
    }

    // Must stay declared before wgs84: members are initialised in the order of their declaration,
    // and crs() already uses the context. They are destroyed in reverse order, so the object goes
    // before its context.
    Context context = makeQuietContext();
    Object wgs84 = crs("4326");
};

// The steps of PROJ's chosen operation from WGS 84, read back as the shift
// of an init-file definition. The operation is the one the generator takes
// (PROJ's choice over the area of use).
TEST_F(DatumShiftTest, ReadsTheShiftOfPROJsChosenOperation) {
    using Kind = DatumShift::Kind;
    static const struct {
        const char* code;
        Kind kind;
        // In the order of "+towgs84": three translations in metres, three rotations in
        // arc-seconds, the scale in parts per million. Compared only where kind is helmert; an
        // empty {} stands for seven zeros.
        double towgs84[7];
        // Kept apart from the angle, because an angle of 0.0 alone would not tell "nothing to
        // write" from a meridian given as zero.
        bool numericPrimeMeridian;
        double primeMeridian;
        // A whole PROJ parameter such as "+ellps=GRS80", not just the ellipsoid's name; "" where
        // the CRS keeps its own.
        const char* geocentricEllipsoid;
        const char* reason;
    } cases[] = {
        // ED50: a translation, applied from WGS 84, so negated.
        {"4230", Kind::helmert, {-87, -96, -120, 0, 0, 0, 0}, false, 0.0, "", ""},
        // OSGB36 / British National Grid: an inverse position-vector Helmert
        // after which the projection follows.
        {"27700",
         Kind::helmert,
         {446.448, -125.157, 542.06, 0.15, 0.247, 0.842, -20.489},
         false,
         0.0,
         "",
         ""},
        // Amersfoort / RD New: a coordinate-frame Helmert, whose rotations
        // "+towgs84" takes with the other sign.
        {"28992",
         Kind::helmert,
         {565.4171, 50.3319, 465.5524, -0.39895739, 0.34398782, -1.87740164, 4.0725},
         false,
         0.0,
         "",
         ""},
        // ETRS89: PROJ's null transformation, no step at all.
        {"4258", Kind::none, {}, false, 0.0, "", ""},
        // ETRS89 geocentric: no shift, but the geocentric conversion on GRS80
        // decides the height at which points are reached.
        {"4936", Kind::helmert, {}, false, 0.0, "+ellps=GRS80", ""},
        // A CRS PROJ reaches only by a ballpark: no datum step.
        {"20002", Kind::none, {}, false, 0.0, "", ""},
        // Anguilla 1957: a geographic offset has no init-file form.
        {"2000", Kind::inexpressible, {}, false, 0.0, "", "a geogoffset step"},
        // NTF (Paris): the operation turns longitudes by the CRS's own
        // prime meridian ("+pm=paris"): nothing numeric to add.
        {"4807", Kind::helmert, {-168, -60, 320, 0, 0, 0, 0}, false, 0.0, "", ""},
        // MGI (Ferro): PROJ's operation uses Ferro at another angle than
        // PROJ's own "+pm=ferro" (-17.666...), so the angle is written.
        {"4805", Kind::helmert, {682, -203, 480, 0, 0, 0, 0}, true, -17.6627833333333, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("EPSG:") + c.code);
        const Object target = crs(c.code);
        // A fatal assertion leaves the whole test, not just this turn of the loop, so the cases
        // after a missing CRS are not run.
        ASSERT_TRUE(target);
        // The order of the arguments matters: WGS 84 is the source, so the operation runs towards
        // the CRS. "+towgs84" describes the opposite way, which is why ED50's translation is
        // expected as -87, -96, -120.
        const ProjChoice choice = projChoice(context.get(), wgs84.get(), target.get());
        ASSERT_TRUE(choice.operation) << choice.failure;
        const DatumShift shift =
            readDatumShift(context.get(), target.get(), choice.operation.get());
        EXPECT_STREQ(kindName(shift.kind), kindName(c.kind)) << shift.reason;
        if (c.kind == Kind::helmert) {
            for (int i = 0; i < 7; ++i) {
                // The table gives Amersfoort's rotations to eight decimals, so a reading that
                // carried more digits would pass only within 1e-9 of those rounded values.
                EXPECT_NEAR(shift.towgs84[i], c.towgs84[i], 1e-9) << "parameter " << i;
            }
        }
        EXPECT_EQ(shift.numericPrimeMeridian, c.numericPrimeMeridian);
        // A 1e-12 degree is about a tenth of a micrometre on the ground, so this asks for the
        // angle with practically all the digits of the table.
        EXPECT_NEAR(shift.primeMeridian, c.primeMeridian, 1e-12);
        EXPECT_EQ(shift.geocentricEllipsoid, c.geocentricEllipsoid);
        EXPECT_EQ(shift.reason, c.reason);
        EXPECT_TRUE(shift.grids.empty());
    }
}

// Pipelines of every shape the reading tells apart, written out, read for
// a CRS (ED50) whose own PROJ string has no prime meridian.
TEST_F(DatumShiftTest, ReadsEachShapeOfPipeline) {
    using Kind = DatumShift::Kind;
    static const struct {
        const char* name;
        // The grids are written with a leading "@", which marks them as optional to PROJ. The
        // operation can then be created without the files, and the reading itself has to tell the
        // shapes apart.
        const char* pipeline;
        Kind kind;
        // Signs are those of "+towgs84", against the pipeline's direction. In the chain of
        // Helmerts x goes +1 and then, inverted, -10, which makes -9 towards the CRS and so 9
        // here; y and z give 18 and 27 in the same way.
        double towgs84[3];    // the translation of a Helmert
        // 0 doubles as "no numeric meridian", so a row of this table cannot ask for a numeric
        // meridian of zero degrees.
        double primeMeridian; // numeric where not 0
        const char* reason;
    } cases[] = {
        {"a Helmert between geocentric conversions",
         "+proj=pipeline +step +proj=cart +ellps=WGS84 +step +proj=helmert +x=1 +y=2 +z=3 "
         "+step +inv +proj=cart +ellps=intl",
         Kind::helmert,
         {-1, -2, -3},
         0.0,
         ""},
        {"a chain of Helmerts",
         "+proj=pipeline +step +proj=cart +ellps=WGS84 +step +proj=helmert +x=1 +y=2 +z=3 "
         "+step +inv +proj=helmert +x=10 +y=20 +z=30 +step +inv +proj=cart +ellps=intl",
         Kind::helmert,
         {9, 18, 27},
         0.0,
         ""},
        {"only steps that leave the position alone",
         "+proj=pipeline +step +proj=axisswap +order=2,1 +step +proj=unitconvert +xy_in=deg "
         "+xy_out=rad +step +proj=push +v_3 +step +proj=pop +v_3",
         Kind::none,
         {},
         0.0,
         ""},
        {"a prime meridian of the operation's own",
         "+proj=pipeline +step +proj=longlat +ellps=intl +pm=5",
         Kind::none,
         {},
         5.0,
         ""},
        {"rotations too large for one Helmert",
         "+proj=pipeline +step +proj=cart +ellps=WGS84 +step +proj=helmert +rz=100000 +exact "
         "+convention=position_vector +step +inv +proj=cart +ellps=intl",
         Kind::inexpressible,
         {},
         0.0,
         "geocentric steps that are not one Helmert transformation"},
        {"a Helmert on geographic coordinates",
         "+proj=helmert +x=1 +y=2 +z=3",
         Kind::inexpressible,
         {},
         0.0,
         "a Helmert step outside geocentric coordinates"},
        {"a geocentric conversion back without one there",
         "+proj=pipeline +step +inv +proj=cart +ellps=WGS84",
         Kind::inexpressible,
         {},
         0.0,
         "an unpaired geocentric conversion"},
        {"another step on geocentric coordinates",
         "+proj=pipeline +step +proj=cart +ellps=WGS84 +step +proj=affine +xoff=1 +step +inv "
         "+proj=cart +ellps=intl",
         Kind::inexpressible,
         {},
         0.0,
         "a affine step on geocentric coordinates"},
        {"a step after the projection",
         "+proj=pipeline +step +proj=utm +zone=32 +ellps=intl +step +proj=affine +xoff=1",
         Kind::inexpressible,
         {},
         0.0,
         "a affine step after the projection"},
        {"a projection run backwards",
         "+proj=pipeline +step +inv +proj=utm +zone=32 +ellps=intl",
         Kind::inexpressible,
         {},
         0.0,
         "an inverse utm step"},
        {"a Molodensky step",
         "+proj=pipeline +step +proj=molodensky +ellps=WGS84 +dx=1 +dy=2 +dz=3 +da=0 +df=0",
         Kind::inexpressible,
         {},
         0.0,
         "a molodensky step"},
        {"a grid towards the CRS",
         "+proj=pipeline +step +proj=hgridshift +grids=@a.gsb",
         Kind::inexpressible,
         {},
         0.0,
         "a grid applied towards the CRS"},
        {"two grids",
         "+proj=pipeline +step +inv +proj=hgridshift +grids=@a.gsb +step +inv +proj=hgridshift "
         "+grids=@b.gsb",
         Kind::inexpressible,
         {},
         0.0,
         "two grid steps"},
        {"a grid and a Helmert",
         "+proj=pipeline +step +inv +proj=hgridshift +grids=@a.gsb +step +proj=cart "
         "+ellps=WGS84 +step +proj=helmert +x=1 +step +inv +proj=cart +ellps=intl",
         Kind::inexpressible,
         {},
         0.0,
         "a grid and a geocentric shift in one chain"},
        {"a grid that is not installed",
         "+proj=pipeline +step +inv +proj=hgridshift +grids=@not-installed.gsb",
         Kind::inexpressible,
         {},
         0.0,
         "a grid that is not installed"},
    };
    // One target serves all rows. Its own PROJ string names no prime meridian, so the "+pm=5" of a
    // pipeline differs from it and has to be reported as a number.
    const Object ed50 = crs("4230");
    ASSERT_TRUE(ed50);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Object operation(proj_create(context.get(), c.pipeline));
        ASSERT_TRUE(operation);
        const DatumShift shift = readDatumShift(context.get(), ed50.get(), operation.get());
        EXPECT_STREQ(kindName(shift.kind), kindName(c.kind)) << shift.reason;
        // The reason is compared as a whole, also for the shifts that can be expressed, where it
        // has to be empty. A reworded message therefore needs its row changed too.
        EXPECT_EQ(shift.reason, c.reason);
        if (c.kind == Kind::helmert) {
            for (int i = 0; i < 7; ++i) {
                // The table holds the translation only, so the index is checked before the array
                // is read: entries 3 to 6, rotations and scale, must be zero, and c.towgs84 has no
                // such elements.
                EXPECT_NEAR(shift.towgs84[i], i < 3 ? c.towgs84[i] : 0.0, 1e-9)
                    << "parameter " << i;
            }
        }
        EXPECT_EQ(shift.numericPrimeMeridian, c.primeMeridian != 0.0);
        EXPECT_NEAR(shift.primeMeridian, c.primeMeridian, 1e-12);
    }
}

// DHDN's choice is the BETA2007 grid where it is installed; the shift
// names its installed file.
TEST_F(DatumShiftTest, ReadsAnInstalledGridAsItsFile) {
    const Object dhdn = crs("4314");
    ASSERT_TRUE(dhdn);
    const ProjChoice choice = projChoice(context.get(), wgs84.get(), dhdn.get());
    ASSERT_TRUE(choice.operation) << choice.failure;
    // What PROJ chooses depends on the grids installed on the machine. Without a grid in the
    // choice there is no file name to check, so the test is skipped, not failed.
    if (proj_coordoperation_get_grid_used_count(context.get(), choice.operation.get()) == 0) {
        GTEST_SKIP() << "no DHDN grid installed: PROJ chooses "
                     << proj_get_name(choice.operation.get());
    }
    const DatumShift shift = readDatumShift(context.get(), dhdn.get(), choice.operation.get());
    // This assertion and the next are fatal because grids[0] is read right after them.
    ASSERT_EQ(shift.kind, DatumShift::Kind::grid) << shift.reason;
    ASSERT_EQ(shift.grids.size(), 1u);
    const std::string& path = shift.grids[0];
    // The directory differs between machines, so only the part after the last slash is compared:
    // "/usr/share/proj/BETA2007.gsb" gives "BETA2007.gsb". Without a slash, rfind gives npos, npos
    // + 1 wraps to 0 and the whole string is taken.
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "BETA2007.gsb") << path;
    EXPECT_FALSE(shift.numericPrimeMeridian);
}

// Known 7-parameter shifts, run by PROJ from WGS 84 towards the CRS, are
// recovered as the "+towgs84" that PROJ inverts into the same map.
TEST(HelmertFitTest, RecoversAKnownSevenParameterShift) {
    const Context context = makeQuietContext();
    static const struct {
        const char* name;
        const char* helmert;
        // PJ_INV marks a Helmert that leads from the CRS to WGS 84 and is run backwards. Its
        // parameters are then already those of "+towgs84", apart from the rotation signs of the
        // coordinate-frame convention. With PJ_FWD it leads to the CRS, and the expected values
        // have the opposite signs.
        PJ_DIRECTION direction; // from WGS 84 towards the CRS
        double towgs84[7];
    } cases[] = {
        {"position vector, inverted",
         "+proj=helmert +x=446.448 +y=-125.157 +z=542.06 +rx=0.15 +ry=0.247 +rz=0.842 "
         "+s=-20.489 +convention=position_vector",
         PJ_INV,
         {446.448, -125.157, 542.06, 0.15, 0.247, 0.842, -20.489}},
        {"coordinate frame, inverted",
         "+proj=helmert +x=565.4171 +y=50.3319 +z=465.5524 +rx=0.398957388243134 "
         "+ry=-0.343987817378283 +rz=1.87740163998045 +s=4.0725 +convention=coordinate_frame",
         PJ_INV,
         {565.4171, 50.3319, 465.5524, -0.39895739, 0.34398782, -1.87740164, 4.0725}},
        {"translation, forward",
         "+proj=helmert +x=87 +y=96 +z=120",
         PJ_FWD,
         {-87, -96, -120, 0, 0, 0, 0}},
        {"position vector, forward",
         "+proj=helmert +x=-10 +y=20 +z=-30 +rx=1.5 +ry=-2 +rz=0.5 +s=3 "
         "+convention=position_vector",
         PJ_FWD,
         {10, -20, 30, -1.5, 2, -0.5, -3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix a;
        double b[3];
        // The inversion is written into the pipeline text, so affineMapOf gets the map from WGS 84
        // towards the CRS in either case and needs no direction.
        const std::string pipeline = c.direction == PJ_INV
                                         ? std::string("+proj=pipeline +step +inv ") + c.helmert
                                         : std::string(c.helmert);
        ASSERT_TRUE(affineMapOf(context.get(), pipeline, a, b));
        double towgs84[7];
        ASSERT_TRUE(helmertOf(a, b, towgs84));
        // The forward case inverts a Helmert only to first order in its
        // small rotations and scale: the fit is within millimetres there.
        const double tolerance = c.direction == PJ_INV ? 1e-6 : 2e-3;
        for (int i = 0; i < 7; ++i) {
            // Rotations and scale get a tenth of the tolerance because they act over the Earth's
            // radius: 2e-4 arc-seconds is about 6 mm there. The looser forward limit is needed in
            // the last case, where turning a 30 m offset by 2 arc-seconds moves it by about 0.3
            // mm, far more than 1e-6.
            EXPECT_NEAR(towgs84[i], c.towgs84[i], i < 3 ? tolerance : tolerance / 10)
                << "parameter " << i;
        }
        // Checks the fitted parameters as a map too: the Helmert they describe has to reproduce a
        // and b. The next test uses the same measure, with a lower bound, to refuse maps.
        EXPECT_LT(helmertDeviation(context.get(), towgs84, a, b), 1e-3);
    }
}

// Maps that no Helmert makes are refused: by the fit where it has no
// positive scale, else by their deviation from the fitted Helmert.
TEST(HelmertFitTest, RefusesAMapThatIsNoHelmert) {
    const Context context = makeQuietContext();
    static const struct {
        const char* name;
        Matrix a;
        double b[3];
        // False only for the point reflection, whose diagonal of -1 would need a negative scale.
        // The shear has equal off-diagonal terms where a small rotation has opposite ones, and the
        // quarter turn is a true rotation, but far too large for the small-angle form of
        // "+towgs84".
        bool fits; // helmertOf gives parameters at all
    } cases[] = {
        {"point reflection", {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {0, 0, 0}, false},
        {"scale on one axis", {{1.0001, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {10, 0, 0}, true},
        {"shear", {{1, 1e-5, 0}, {1e-5, 1, 0}, {0, 0, 1}}, {0, 0, 0}, true},
        {"quarter turn", {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {0, 0, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double towgs84[7];
        const bool fits = helmertOf(c.a, c.b, towgs84);
        EXPECT_EQ(fits, c.fits);
        // The array starts uninitialised, so it is read only after helmertOf has reported that it
        // gave parameters.
        if (fits) {
            // These departures are not of rounding size: a shear of 1e-5 amounts to about 64 m
            // over the Earth's radius, and 1.0001 on one axis to more than 600 m before the fit
            // spreads it.
            EXPECT_GT(helmertDeviation(context.get(), towgs84, c.a, c.b), 1.0);
        }
    }
}

// DatumShift values for the definition writer.
DatumShift helmertShift(std::initializer_list<double> values) {
    DatumShift shift;
    shift.kind = DatumShift::Kind::helmert;
    // Copies as many values as are given, and at most seven fit. Those left out keep the defaults
    // of DatumShift, on which helmertShift({}) relies for the null shift of seven zeros.
    std::copy(values.begin(), values.end(), shift.towgs84);
    return shift;
}

// Takes full paths in the order in which the grids are to be tried; cutting them down to file
// names is left to the writer under test.
DatumShift gridShift(std::vector<std::string> grids) {
    DatumShift shift;
    shift.kind = DatumShift::Kind::grid;
    shift.grids = std::move(grids);
    return shift;
}

// Takes the shift by value and returns the changed copy, so it can be wrapped around another
// helper inside the table. The flag and the angle are separate fields and are set together.
DatumShift withPrimeMeridian(DatumShift shift, double degrees) {
    shift.numericPrimeMeridian = true;
    shift.primeMeridian = degrees;
    return shift;
}

// Expects the whole parameter, "+ellps=WGS84", in the form in which the reading gives it.
DatumShift withGeocentricEllipsoid(DatumShift shift, const char* ellipsoid) {
    shift.geocentricEllipsoid = ellipsoid;
    return shift;
}

// Carries a reason as a shift that was read would, although the expected definition is empty and
// does not mention it.
DatumShift inexpressibleShift() {
    DatumShift shift;
    shift.kind = DatumShift::Kind::inexpressible;
    shift.reason = "a geogoffset step";
    return shift;
}

TEST_F(DatumShiftTest, WritesTheDefinitionWithTheShift) {
    static const struct {
        const char* name;
        const char* code;
        // Given for two rows: one needs a base that already has a "+towgs84" to replace, the other
        // a base without "+axis", so that "+axis=wsu" can only come from the axes of the CRS
        // itself.
        const char* base; // null: the CRS's own PROJ string
        // Built by hand, not read from an operation, so the expected text does not depend on
        // PROJ's choice or on installed grids; the grid paths need not exist.
        DatumShift shift;
        const char* definition;
    } cases[] = {
        {"a datum name is replaced by its ellipsoid", "4267", nullptr,
         helmertShift({4, 159, 188, 0, 0, 0, 0}),
         "+proj=longlat +ellps=clrk66 +towgs84=4,159,188,0,0,0,0 +no_defs +type=crs"},
        {"the null shift is written out", "4258", nullptr, helmertShift({}),
         "+proj=longlat +ellps=GRS80 +towgs84=0,0,0,0,0,0,0 +no_defs +type=crs"},
        {"the null shift its datum stands for is not", "4326", nullptr, helmertShift({}),
         "+proj=longlat +datum=WGS84 +no_defs +type=crs"},
        {"a shift replaces the base's own", "4230",
         "+proj=longlat +ellps=intl +towgs84=1,2,3,0,0,0,0 +no_defs +type=crs",
         helmertShift({-87, -96, -120, 0, 0, 0, 0}),
         "+proj=longlat +ellps=intl +towgs84=-87,-96,-120,0,0,0,0 +no_defs +type=crs"},
        {"seven parameters before the units", "27700", nullptr,
         helmertShift({446.448, -125.157, 542.06, 0.15, 0.247, 0.842, -20.489}),
         "+proj=tmerc +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 +y_0=-100000 +ellps=airy "
         "+towgs84=446.448,-125.157,542.06,0.15,0.247,0.842,-20.489 +units=m +no_defs +type=crs"},
        {"a grid is named by its file name", "31467", nullptr,
         gridShift({"/usr/share/proj/BETA2007.gsb"}),
         "+proj=tmerc +lat_0=0 +lon_0=9 +k=1 +x_0=3500000 +y_0=0 +ellps=bessel "
         "+nadgrids=BETA2007.gsb +units=m +no_defs +type=crs"},
        {"grids in their order", "4314", nullptr, gridShift({"/a/first.gsb", "/b/c/second.tif"}),
         "+proj=longlat +ellps=bessel +nadgrids=first.gsb,second.tif +no_defs +type=crs"},
        {"a numeric prime meridian replaces the named one", "4805", nullptr,
         withPrimeMeridian(helmertShift({682, -203, 480, 0, 0, 0, 0}), -17.6627833333333),
         "+proj=longlat +ellps=bessel +towgs84=682,-203,480,0,0,0,0 +pm=-17.6627833333333 "
         "+no_defs +type=crs"},
        {"the geocentric ellipsoid replaces the CRS's", "7789", nullptr,
         withGeocentricEllipsoid(helmertShift({}), "+ellps=WGS84"),
         "+proj=geocent +ellps=WGS84 +towgs84=0,0,0,0,0,0,0 +units=m +no_defs +type=crs"},
        {"no shift leaves the base", "20002", nullptr, DatumShift(),
         "+proj=tmerc +lat_0=53.35 +lon_0=-2.55 +k=1 +x_0=171975.9382 +y_0=116744.6938 "
         "+ellps=GRS80 +units=m +no_defs +type=crs"},
        {"axes counting west and south are named", "22275",
         "+proj=tmerc +lat_0=0 +lon_0=15 +k=1 +x_0=0 +y_0=0 +a=6378249.145 +rf=293.4663077 "
         "+units=m +no_defs +type=crs",
         DatumShift(),
         "+proj=tmerc +axis=wsu +lat_0=0 +lon_0=15 +k=1 +x_0=0 +y_0=0 +a=6378249.145 "
         "+rf=293.4663077 +units=m +no_defs +type=crs"},
        {"an inexpressible shift gives no definition", "2000", nullptr, inexpressibleShift(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", EPSG:" + c.code);
        const Object target = crs(c.code);
        ASSERT_TRUE(target);
        // The base is a starting text only. The CRS is passed along with it, since the text alone
        // does not say everything the definition needs, such as the direction of the axes.
        const std::string base = c.base != nullptr ? c.base : ownDefinition(target.get());
        // The comparison is exact, so the place of each parameter and the digits of each number
        // count as well: the shift stands after the ellipsoid and before "+pm", "+units" and
        // "+no_defs". An inexpressible shift has to give "", not the base without a shift.
        EXPECT_EQ(definitionWithShift(context.get(), target.get(), base, c.shift), c.definition);
    }
}

} // namespace
} // namespace tool
