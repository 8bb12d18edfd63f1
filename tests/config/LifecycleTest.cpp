// The configuration's life: initialisation with its sets and errors,
// injection of the factory, re-initialisation, merging and destruction.
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include <terravex/config/CrsConfig.h>
#include <terravex/crs/AbstractCrs.h>
#include <terravex/crs/CoordTransformer.h>
#include <terravex/errors/TransformationException.h>

#include "config/ConfigTestSupport.h"
#include "config/FakeCreator.h"
#include "support/TestSupport.h"

using Terravex::CrsConfig;
using Terravex::CrsConfigData;
using Terravex::Misconfigured;
using Terravex::test::FakeConfig;
using Terravex::test::FakeCreator;
using Terravex::test::FakeLedger;
using Terravex::test::makeProjConfig;
using Terravex::test::misconfiguredMessage;
using Terravex::test::RecordList;
using Terravex::test::recordsOf;

namespace {

using Identifiers = std::set<std::string>;

// The ledger's sets and counters are static, so objects and counts left by one test would show up
// in the next. Tests that build a FakeConfig or FakeCreator rely on this fixture for a zeroed
// start. It does not reset the transformer's process-wide modes.
class ConfigLifecycle : public ::testing::Test {
protected:
    void SetUp() override { FakeLedger::reset(); }
};

// The missing creator is detected before the records are worked through: the list holds EPSG:4326,
// yet afterwards neither its code nor its identifier is configured.
TEST_F(ConfigLifecycle, InitWithoutCreatorIsMisconfiguredAndChangesNothing) {
    CrsConfig config;
    config.addCrsConfigData(CrsConfigData("EPSG:4326", ""));
    EXPECT_EQ("No CrsCreator injected", misconfiguredMessage([&] { config.init(); }));
    EXPECT_FALSE(config.isInitialized());
    EXPECT_FALSE(config.isCrsConfigured(4326u));
    EXPECT_TRUE(config.getConfiguredCrsIdentifiers().empty());
}

TEST_F(ConfigLifecycle, InitWithoutRecordsInitialisesOnlyTheCreator) {
    std::unique_ptr<CrsConfig> config = makeProjConfig();
    config->init();
    EXPECT_TRUE(config->isInitialized());
    EXPECT_FALSE(config->isCrsConfigured(4326u));
    EXPECT_FALSE(config->isCrsConfigured("EPSG:4326"));
    EXPECT_TRUE(config->getConfiguredCrsIdentifiers().empty());
    // With false as second argument a missing key gives null instead of an exception, so absence
    // can be tested directly. The code cache is keyed by the bare number as text.
    EXPECT_EQ(nullptr, config->getFromCodeCache("4326", false));
}

// Each mode property switches its process-wide mode at init; unset, the
// mode stays as the host set it; another value (spelling and case count)
// fails before anything is set up, naming the property.
TEST_F(ConfigLifecycle, ModePropertiesSwitchTheModeAtInit) {
    using Transformer = Terravex::Proj4Transformer;
    // Ties a property to the static setter and getter of the mode it controls, so that one loop
    // can drive both modes through plain function pointers.
    struct Mode {
        const char* property;
        void (*set)(bool);
        bool (*get)();
    };
    // Static like the table below, whose rows hold references to these two objects and so need
    // them to live as long as it does.
    static const Mode parallel{"ParallelTransformation", &Transformer::setParallelTransformation,
                               &Transformer::isParallelTransformation};
    static const Mode database{"TransformationSource", &Transformer::setDatabaseTransformation,
                               &Transformer::isDatabaseTransformation};
    // Each row gives the mode before init, the property value and the mode expected after. For
    // example, "db" with the database mode on must throw, leave the mode on and name
    // TransformationSource in the message, while "definitions" from the same start succeeds and
    // turns it off.
    static const struct {
        const Mode& mode;
        const char* value;
        bool before;
        bool after;
        bool fails;
        bool namesProperty; // the failure's message names the property
    } cases[] = {
        {parallel, "true", false, true, false, false},
        {parallel, "false", true, false, false, false},
        {parallel, "", true, true, false, false},
        {parallel, "", false, false, false, false},
        {parallel, "yes", false, false, true, false},
        {parallel, "TRUE", true, true, true, false},
        {database, "database", false, true, false, false},
        {database, "definitions", true, false, false, false},
        {database, "", true, true, false, false},
        {database, "Database", false, false, true, true},
        {database, "db", true, true, true, true},
        {database, " database", false, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode.property) + " [" + c.value + "]");
        // The mode outlives any configuration, so each row sets its own starting value; otherwise
        // the outcome of the previous row would decide this one.
        c.mode.set(c.before);
        FakeConfig fake;
        // An empty value in the table stands for a property that is never set, not for one set to
        // an empty string.
        if (*c.value != '\0') {
            fake.config->setConfigProperty(c.mode.property, c.value);
        }
        // The helper yields an empty string when nothing was thrown, so a non-empty message serves
        // as the sign of failure in the next check.
        const std::string message = misconfiguredMessage([&] { fake.config->init(); });
        EXPECT_EQ(c.fails, !message.empty()) << message;
        if (c.namesProperty) {
            EXPECT_NE(std::string::npos, message.find(c.mode.property)) << message;
        }
        // A rejected value must stop init before it reaches the creator, hence no call at all; an
        // accepted or unset one lets exactly one through.
        EXPECT_EQ(c.fails ? 0 : 1, fake.creator->initCalls);
        EXPECT_EQ(c.after, c.mode.get());
        // Switches the mode off again, since the fixture does not do so and later tests in the
        // same process would otherwise inherit it.
        c.mode.set(false);
    }
}

// Neither an empty record list nor an already initialised configuration makes init skip the
// creator: the first call has no records, the second a new one and the third nothing new, which
// adds up to 3.
TEST_F(ConfigLifecycle, EveryInitInitialisesTheCreator) {
    FakeConfig fake;
    fake.config->init();
    fake.config->addCrsConfigData(CrsConfigData("EPSG:4326", ""));
    fake.config->init();
    fake.config->init();
    EXPECT_EQ(3, fake.creator->initCalls);
}

TEST_F(ConfigLifecycle, PlainAndAliasRecordsOfOneCode) {
    std::unique_ptr<CrsConfig> config = makeProjConfig();
    config->addCrsConfigData(CrsConfigData("EPSG:4326", ""));
    config->addCrsConfigData(CrsConfigData("CRS:84", ""));
    // Being in the record list is not enough; an alias counts as configured only once init has
    // run.
    EXPECT_FALSE(config->isCrsConfigured("CRS:84"));
    config->init();

    EXPECT_TRUE(config->isInitialized());
    EXPECT_TRUE(config->isCrsConfigured(4326u));
    EXPECT_FALSE(config->isCrsConfigured(4258u));
    EXPECT_TRUE(config->isCrsConfigured("CRS:84"));
    // Two records yield three keys, not four or more: both resolve to code 4326, so the bare code
    // and the EPSG identifier are shared and only the alias is added.
    EXPECT_EQ((Identifiers{"4326", "EPSG:4326", "CRS:84"}), config->getConfiguredCrsIdentifiers());

    const Terravex::AbstractCrs* aliased = config->getFromNameCache("CRS:84", true);
    const Terravex::AbstractCrs* plain = config->getFromNameCache("EPSG:4326", true);
    // The alias has an object of its own, which is what allows its alias text and axis order to
    // differ from those of the plain entry for the same code.
    ASSERT_NE(aliased, plain);
    EXPECT_EQ("CRS:84", aliased->getAlias());
    EXPECT_TRUE(aliased->isAxisOrderEastNorthOrLonLat());
    EXPECT_EQ(4326u, aliased->getPrimaryCode());
    // The configured object keeps the EPSG axis order (north first) and no alias.
    EXPECT_EQ("", plain->getAlias());
    EXPECT_FALSE(plain->isAxisOrderEastNorthOrLonLat());
}

// The second record's identifier is already a key, so the factory lends the
// cached object; the alias goes onto a copy, never onto that object.
TEST_F(ConfigLifecycle, AliasNeverChangesTheCachedObject) {
    std::unique_ptr<CrsConfig> config = makeProjConfig();
    // This plain record comes first in the list, so its object is already cached when the two
    // alias records of the same code are processed. Configuring from the document adds to the list
    // and does not replace this record.
    config->addCrsConfigData(CrsConfigData("EPSG:31467", ""));
    // Both aliases map to the same code and differ only in axis order, so a shared object could
    // not satisfy both sets of expectations below.
    std::istringstream in(
        "<SRSList><EPSGCode mapToEpsgCode=\"31467\" axisOrder=\"EN\">GK3</EPSGCode>"
        "<EPSGCode mapToEpsgCode=\"31467\" axisOrder=\"NE\">GK3N</EPSGCode>"
        "</SRSList>");
    config->configure(in);
    config->init();

    const Terravex::AbstractCrs* plain = config->getFromNameCache("EPSG:31467", true);
    const Terravex::AbstractCrs* east = config->getFromNameCache("GK3", true);
    const Terravex::AbstractCrs* north = config->getFromNameCache("GK3N", true);
    EXPECT_EQ("", plain->getAlias());
    EXPECT_EQ("GK3", east->getAlias());
    EXPECT_TRUE(east->isAxisOrderEastNorthOrLonLat());
    EXPECT_EQ("GK3N", north->getAlias());
    EXPECT_FALSE(north->isAxisOrderEastNorthOrLonLat());
    // The bare code and the EPSG identifier lead to the very same object, and the later alias
    // records have not taken over the code key.
    EXPECT_EQ(plain, config->getFromCodeCache("31467", true));
    EXPECT_EQ((Identifiers{"31467", "EPSG:31467", "GK3", "GK3N"}),
              config->getConfiguredCrsIdentifiers());
}

TEST_F(ConfigLifecycle, UnknownIdentifierStopsInitNamingIt) {
    // The message quotes the code that failed to resolve, not the alias: the record GK3 with code
    // "abc" is reported as "ABC". The URN, by contrast, appears exactly as written.
    static const struct {
        CrsConfigData record;
        const char* message;
    } cases[] = {
        {{"XYZ", ""}, "The EPSG code \"XYZ\" is unknown"},
        {{"GK3", "abc"}, "The EPSG code \"ABC\" is unknown"},
        {{"", ""}, "The EPSG code \"\" is unknown"},
        {{"urn:ogc:def:crs:OGC:1.3:CRS84", ""},
         "The EPSG code \"urn:ogc:def:crs:OGC:1.3:CRS84\" is unknown"},
        // Code 0 makes the unknown or the default CRS, which no EPSG code names.
        {{"0", ""}, "The EPSG code \"0\" is unknown"},
        {{"Nowhere", "EPSG:0"}, "The EPSG code \"EPSG:0\" is unknown"},
        {{"EPSG:0*EPSG:5783", ""}, "The EPSG code \"EPSG:0*EPSG:5783\" is unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::unique_ptr<CrsConfig> config = makeProjConfig();
        // The bad record is placed between two good ones, so the checks can tell what was set up
        // before the failure from what was never reached.
        config->addCrsConfigData(CrsConfigData("EPSG:4326", ""));
        config->addCrsConfigData(c.record);
        config->addCrsConfigData(CrsConfigData("EPSG:25832", ""));
        EXPECT_EQ(c.message, misconfiguredMessage([&] { config->init(); }));
        EXPECT_FALSE(config->isInitialized());
        // Records before the failing one keep their entries, later ones have none.
        EXPECT_TRUE(config->isCrsConfigured(4326u));
        EXPECT_NE(nullptr, config->getFromNameCache("EPSG:4326", false));
        EXPECT_FALSE(config->isCrsConfigured(25832u));
        EXPECT_EQ(nullptr, config->getFromNameCache("EPSG:25832", false));
        // Matters for the rows with code 0: the failing record must leave no trace under its
        // number, neither in the configured codes nor in the code cache.
        EXPECT_FALSE(config->isCrsConfigured(0u));
        EXPECT_EQ(nullptr, config->getFromCodeCache("0", false));
        EXPECT_EQ((Identifiers{"4326", "EPSG:4326"}), config->getConfiguredCrsIdentifiers());
    }
}

// Covers failures from two places in the factory, creating a CRS for a record and the factory's
// own init. In both the message arrives exactly as the fake threw it, without added text.
TEST_F(ConfigLifecycle, FactoryErrorsPassUnchangedAndKeepTheStateBefore) {
    FakeConfig fake;
    fake.config->addCrsConfigData(CrsConfigData("EPSG:4326", ""));
    fake.config->addCrsConfigData(CrsConfigData("EPSG:9999", ""));
    fake.creator->unknownCodes = {9999};
    EXPECT_EQ("no definition for code 9999", misconfiguredMessage([&] { fake.config->init(); }));
    EXPECT_FALSE(fake.config->isInitialized());
    EXPECT_TRUE(fake.config->isCrsConfigured(4326u));

    // A failing init of an initialised configuration leaves it initialised.
    fake.creator->unknownCodes.clear();
    // The failed init can simply be repeated once its cause is gone; the record for 9999 is still
    // in the list and is picked up now, as the last check of this test confirms.
    fake.config->init();
    ASSERT_TRUE(fake.config->isInitialized());
    fake.creator->failInit = true;
    EXPECT_EQ("fake init failed", misconfiguredMessage([&] { fake.config->init(); }));
    EXPECT_TRUE(fake.config->isInitialized());
    EXPECT_TRUE(fake.config->isCrsConfigured(9999u));
}

// Needs neither a creator nor init. A record is refused only if both parts match an existing one,
// so the same code may appear under several aliases and once more without any. The bare "31467" is
// stored as "EPSG:31467", and the list keeps the order of adding.
TEST_F(ConfigLifecycle, AddingRecordsComparesIdentifierAndAlias) {
    CrsConfig config;
    EXPECT_TRUE(config.addCrsConfigData(CrsConfigData("GK3", "31467")));
    EXPECT_FALSE(config.addCrsConfigData(CrsConfigData("GK3", "31467")));
    EXPECT_TRUE(config.addCrsConfigData(CrsConfigData("GK", "31467")));
    EXPECT_TRUE(config.addCrsConfigData(CrsConfigData("EPSG:31467", "")));
    EXPECT_EQ((RecordList{{"EPSG:31467", "GK3"}, {"EPSG:31467", "GK"}, {"EPSG:31467", ""}}),
              recordsOf(config));
}

TEST_F(ConfigLifecycle, RecordsAddedAfterInitWaitForTheNextInit) {
    std::unique_ptr<CrsConfig> config = makeProjConfig();
    config->addCrsConfigData(CrsConfigData("EPSG:4326", ""));
    config->init();
    const Identifiers before = config->getConfiguredCrsIdentifiers();
    // The address is kept to compare after the second init. Equality there means that init did not
    // rebuild the cached object, so a pointer obtained earlier still refers to the entry in use.
    const Terravex::AbstractCrs* first = config->getFromNameCache("EPSG:4326", true);

    config->addCrsConfigData(CrsConfigData("EPSG:25832", ""));
    EXPECT_FALSE(config->isCrsConfigured(25832u));
    config->init();
    EXPECT_TRUE(config->isCrsConfigured(25832u));
    // Entries present before stay; the copy obtained earlier is unchanged.
    EXPECT_EQ(first, config->getFromNameCache("EPSG:4326", true));
    EXPECT_EQ((Identifiers{"4326", "EPSG:4326"}), before);
    EXPECT_EQ((Identifiers{"4326", "EPSG:4326", "25832", "EPSG:25832"}),
              config->getConfiguredCrsIdentifiers());
}

TEST_F(ConfigLifecycle, SecondInjectedCreatorIsNeitherUsedNorOwned) {
    // Declared first so that it outlives the configuration: were it owned,
    // the configuration would delete an object on the stack.
    std::unique_ptr<CrsConfig> holder(new CrsConfig());
    FakeCreator second(*holder);
    // Allocated with new because the configuration takes ownership of the first creator injected
    // and deletes it; the test must not delete it itself.
    FakeCreator* first = new FakeCreator(*holder);
    holder->injectCreator(first);
    // A further injection is ignored without an error, so the caller keeps responsibility for the
    // object it passed.
    holder->injectCreator(&second);
    EXPECT_EQ(first, &holder->getCreator());
    holder->init();
    EXPECT_EQ(1, first->initCalls);
    EXPECT_EQ(0, second.initCalls);
    // Destroys the configuration while the second creator is still in scope, so the ledger can be
    // read in between. The fake's own destructor touches only the ledger, not the configuration it
    // refers to.
    holder.reset();
    EXPECT_EQ(1u, FakeLedger::liveCreators.size()); // only the second
}

TEST_F(ConfigLifecycle, MergeUnitesTheRecordLists) {
    for (bool initialise : {true, false}) {
        SCOPED_TRACE(initialise ? "initialised" : "not initialised");
        std::unique_ptr<CrsConfig> a = makeProjConfig();
        std::unique_ptr<CrsConfig> b = makeProjConfig();
        a->addCrsConfigData(CrsConfigData("EPSG:4326", ""));
        b->addCrsConfigData(CrsConfigData("GK3", "31467"));
        b->addCrsConfigData(CrsConfigData("EPSG:4326", ""));
        if (initialise) {
            a->init();
            b->init();
        }
        // Merging works in both directions: each side keeps its own order and appends the records
        // it lacks. Here the first gains GK3 after EPSG:4326, while the second already holds both
        // and stays as it was.
        a->merge(*b);
        EXPECT_EQ((RecordList{{"EPSG:4326", ""}, {"EPSG:31467", "GK3"}}), recordsOf(*a));
        EXPECT_EQ((RecordList{{"EPSG:31467", "GK3"}, {"EPSG:4326", ""}}), recordsOf(*b));
        // Initialised configurations can use the merged records without a further init by the
        // caller, whereas uninitialised ones only get longer lists and stay uninitialised.
        for (CrsConfig* config : {a.get(), b.get()}) {
            EXPECT_EQ(initialise, config->isInitialized());
            EXPECT_EQ(initialise, config->isCrsConfigured("GK3"));
            EXPECT_EQ(initialise, config->isCrsConfigured(4326u));
            EXPECT_EQ(initialise, config->isCrsConfigured(31467u));
        }
    }
}

TEST_F(ConfigLifecycle, MergeFailingInTheOtherLeavesThisUnchanged) {
    FakeConfig a;
    FakeConfig b;
    a.config->addCrsConfigData(CrsConfigData("EPSG:25832", ""));
    b.config->addCrsConfigData(CrsConfigData("EPSG:4326", ""));
    a.config->init();
    b.config->init();
    // Set only after both inits, so the failure can come from nothing but the merge, when the
    // second configuration has to create the CRS it receives from the first.
    b.creator->unknownCodes = {25832};
    EXPECT_EQ("no definition for code 25832",
              misconfiguredMessage([&] { a.config->merge(*b.config); }));
    EXPECT_EQ((RecordList{{"EPSG:25832", ""}}), recordsOf(*a.config));
    // The other side is not rolled back: its list already contains the received record when the
    // creation fails. The first configuration is still untouched at that point, in its list as
    // well as in its codes.
    EXPECT_EQ((RecordList{{"EPSG:4326", ""}, {"EPSG:25832", ""}}), recordsOf(*b.config));
    EXPECT_FALSE(a.config->isCrsConfigured(4326u));
    EXPECT_TRUE(a.config->isCrsConfigured(25832u));
}

TEST_F(ConfigLifecycle, CachedObjectsGoBeforeTheCreator) {
    {
        // The inner scope ends the configuration's life before the ledger is examined.
        FakeConfig fake;
        fake.config->addCrsConfigData(CrsConfigData("EPSG:4326", ""));
        fake.config->addCrsConfigData(CrsConfigData("CRS:84", ""));
        fake.config->init();
        // Without live objects at this point the checks after the scope would hold trivially and
        // prove nothing about destruction.
        ASSERT_FALSE(FakeLedger::liveCrs.empty());
    }
    EXPECT_TRUE(FakeLedger::liveCrs.empty());
    EXPECT_TRUE(FakeLedger::liveCreators.empty());
    // Each FakeCrs looks up its creator in the ledger while being destroyed, so deleting the
    // creator before the caches would raise this count.
    EXPECT_EQ(0, FakeLedger::destroyedAfterCreator);
    EXPECT_EQ(0, FakeLedger::destroyedTwice);
}

} // namespace
