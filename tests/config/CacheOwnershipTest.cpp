// Ownership of the cached CRSs: every object the caches lead to is owned
// once and destroyed once, objects that end under no key are destroyed at
// once, and failures while filling the caches lose and leak nothing.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <terravex/config/CrsConfig.h>
#include <terravex/crs/AbstractCrs.h>
#include <terravex/crs/Crs.h>
#include <terravex/crs/CrsCreator.h>
#include <terravex/errors/TransformationException.h>
#include <terravex/obhelpers/Exception.h>

#include "config/FakeCreator.h"
#include "support/TestSupport.h"

using Terravex::AbstractCrs;
using Terravex::CrsConfigData;
using Terravex::test::FakeConfig;
using Terravex::test::FakeCrs;
using Terravex::test::FakeLedger;
using Terravex::test::serialOf;

namespace {

class CacheOwnership : public ::testing::Test {
protected:
    void SetUp() override {
        FakeLedger::reset();
        fake = std::make_unique<FakeConfig>();
    }
    void TearDown() override {
        fake.reset();
        EXPECT_TRUE(FakeLedger::liveCrs.empty()) << FakeLedger::liveCrs.size() << " CRSs leaked";
        EXPECT_EQ(0, FakeLedger::destroyedTwice);
        EXPECT_EQ(0, FakeLedger::destroyedAfterCreator);
    }

    // Records sharing codes and aliases: 4326 under three names and two
    // aliases, 4258 under its identifier and an alias already taken.
    void addSharedRecords() {
        config().addCrsConfigData(CrsConfigData("EPSG:4326", ""));
        config().addCrsConfigData(CrsConfigData("4326", ""));
        config().addCrsConfigData(CrsConfigData("WGS84", "4326"));
        config().addCrsConfigData(CrsConfigData("WGS84", "4258"));
        config().addCrsConfigData(CrsConfigData("CRS:84", ""));
        config().addCrsConfigData(CrsConfigData("EPSG:4258", ""));
    }

    Terravex::test::ExposedConfig& config() { return *fake->config; }
    const AbstractCrs* name(const std::string& key) {
        return config().getFromNameCache(key, false);
    }
    std::size_t live() const { return FakeLedger::liveCrs.size(); }

    std::unique_ptr<FakeConfig> fake;
};

TEST_F(CacheOwnership, OneRecordKeepsItsObjectAndTheTwoMadeFromUrns) {
    config().addCrsConfigData(CrsConfigData("EPSG:4326", ""));
    config().init();
    // The object from the configured identifier, and one each from the
    // version-6.12 and the unversioned URN; the factory's own result is gone.
    EXPECT_EQ(3u, live());
    EXPECT_TRUE(FakeLedger::isLive(name("EPSG:4326")));
    EXPECT_TRUE(FakeLedger::isLive(name("urn:ogc:def:crs:EPSG:6.12:4326")));
    EXPECT_TRUE(FakeLedger::isLive(name("urn:ogc:def:crs,crs:EPSG::4326")));
}

TEST_F(CacheOwnership, ObjectsUnderNoKeyAreDestroyedAtOnce) {
    addSharedRecords();
    config().init();
    // 4326: three objects and two alias copies; 4258: three objects (its
    // alias copy finds WGS84 taken).
    EXPECT_EQ(8u, live());
    EXPECT_EQ(4326u, name("WGS84")->getPrimaryCode());
    EXPECT_EQ("WGS84", name("WGS84")->getAlias());
    EXPECT_EQ("CRS:84", name("CRS:84")->getAlias());
    EXPECT_EQ(name("EPSG:4258"), config().getFromCodeCache("4258", true));
    EXPECT_EQ(name("4326"), name("EPSG:4326"));
    for (const char* key : {"EPSG:4326", "WGS84", "CRS:84", "EPSG:4258",
                            "urn:ogc:def:crs:EPSG:6.12:4258", "urn:ogc:def:crs,crs:EPSG::4258"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(FakeLedger::isLive(name(key)));
    }
}

// HTTP URIs and CURIEs lead to the objects entered under the other keys;
// the one object they add is CRS84h's, which CRS:84 brings.
TEST_F(CacheOwnership, HttpUriKeysLeadToOwnedObjectsAndMakeOnlyCrs84h) {
    config().setConfigProperty("AcceptOgcHttpUri", "true");
    addSharedRecords();
    config().init();
    EXPECT_EQ(9u, live());
    static const struct {
        const char* key;
        const char* sameAs; // null: the CRS84h object
    } cases[] = {
        {"http://www.opengis.net/def/crs/EPSG/0/4326", "EPSG:4326"},
        {"https://www.opengis.net/def/crs/EPSG/0/4326", "EPSG:4326"},
        {"http://www.opengis.net/def/crs/EPSG/0/4258", "EPSG:4258"},
        {"[EPSG:4326]", "EPSG:4326"},
        {"http://www.opengis.net/def/crs/OGC/1.3/CRS84", "CRS:84"},
        {"[OGC:CRS84]", "CRS:84"},
        {"http://www.opengis.net/def/crs/OGC/0/CRS84h", nullptr},
        {"[OGC:CRS84h]", nullptr},
    };
    const AbstractCrs* crs84h = name("https://www.opengis.net/def/crs/OGC/0/CRS84h");
    ASSERT_NE(nullptr, crs84h);
    EXPECT_EQ(4979u, crs84h->getPrimaryCode());
    EXPECT_TRUE(crs84h->isAxisOrderEastNorthOrLonLat());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_TRUE(FakeLedger::isLive(name(c.key)));
        EXPECT_EQ(c.sameAs != nullptr ? name(c.sameAs) : crs84h, name(c.key));
    }
    config().reinit();
    EXPECT_EQ(9u, live());
    EXPECT_TRUE(FakeLedger::isLive(name("http://www.opengis.net/def/crs/EPSG/0/4326")));
    EXPECT_TRUE(FakeLedger::isLive(name("[OGC:CRS84h]")));
}

TEST_F(CacheOwnership, ReinitReplacesEveryObjectOnce) {
    addSharedRecords();
    config().init();
    const int lastBefore = FakeLedger::created;
    const int before = serialOf(name("EPSG:4326"));
    config().reinit();
    EXPECT_EQ(8u, live());
    EXPECT_NE(before, serialOf(name("EPSG:4326")));
    for (const char* key :
         {"EPSG:4326", "WGS84", "CRS:84", "EPSG:4258", "urn:x-ogc:def:crs:EPSG:6.12:4326"}) {
        SCOPED_TRACE(key);
        EXPECT_GT(serialOf(name(key)), lastBefore);
    }
    EXPECT_TRUE(config().isInitialized());
}

TEST_F(CacheOwnership, CleaningEmptiesBothCachesOnly) {
    addSharedRecords();
    config().init();
    config().cleanCodeAndIdentifierCache();
    EXPECT_EQ(0u, live());
    EXPECT_EQ(nullptr, name("EPSG:4326"));
    EXPECT_EQ(nullptr, config().getFromCodeCache("4326", false));
    EXPECT_TRUE(config().isCrsConfigured(4326u));
    EXPECT_TRUE(config().isInitialized());
}

TEST_F(CacheOwnership, MergeOfSharedRecordsOwnsEachObjectOnce) {
    FakeConfig other;
    config().addCrsConfigData(CrsConfigData("EPSG:4326", ""));
    config().addCrsConfigData(CrsConfigData("WGS84", "4326"));
    other.config->addCrsConfigData(CrsConfigData("WGS84", "4258"));
    other.config->addCrsConfigData(CrsConfigData("CRS:84", ""));
    other.config->addCrsConfigData(CrsConfigData("EPSG:4326", ""));
    config().init();
    other.config->init();
    config().merge(*other.config);
    // Each ends with both codes (three objects each) and the aliases: here
    // WGS84 (4326) and CRS:84, there WGS84 (4258) and CRS:84.
    EXPECT_EQ(16u, live());
    EXPECT_EQ(4326u, name("WGS84")->getPrimaryCode());
    EXPECT_EQ(4258u, other.config->getFromNameCache("WGS84", true)->getPrimaryCode());
    other.config.reset();
    EXPECT_EQ(8u, live());
}

TEST_F(CacheOwnership, UrnWithoutCrsAddsNoKeys) {
    fake->creator->urnYieldsNothing = true;
    config().addCrsConfigData(CrsConfigData("EPSG:4326", ""));
    config().init();
    EXPECT_EQ(1u, live());
    EXPECT_NE(nullptr, name("EPSG:4326"));
    EXPECT_NE(nullptr, name("urn:EPSG:geographicCRS:4326"));
    EXPECT_EQ(nullptr, name("urn:ogc:def:crs:EPSG:6.12:4326"));
    EXPECT_EQ(nullptr, name("urn:x-ogc:def:crs:EPSG:6.12:4326"));
    EXPECT_EQ(nullptr, name("urn:ogc:def:crs,crs:EPSG::4326"));
    EXPECT_TRUE(config().isInitialized());
}

TEST_F(CacheOwnership, UrnFailureKeepsTheEntriesMadeBefore) {
    static const struct {
        int failingCall;
        const char* presentKeys[3];
        const char* absentKeys[3];
        std::size_t live;
    } cases[] = {
        {1,
         {"EPSG:4326", "urn:EPSG:geographicCRS:4326", nullptr},
         {"urn:ogc:def:crs:EPSG:6.12:4326", "urn:ogc:def:crs,crs:EPSG::4326", "EPSG:25832"},
         1},
        {2,
         {"EPSG:4326", "urn:x-ogc:def:crs:EPSG:6.12:4326", nullptr},
         {"urn:ogc:def:crs,crs:EPSG::4326", "EPSG:25832", nullptr},
         2},
        {3,
         {"urn:ogc:def:crs,crs:EPSG::4326", "EPSG:25832", "urn:EPSG:geographicCRS:25832"},
         {"urn:ogc:def:crs:EPSG:6.12:25832", nullptr, nullptr},
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failingCall);
        fake.reset();
        ASSERT_TRUE(FakeLedger::liveCrs.empty());
        ASSERT_EQ(0, FakeLedger::destroyedTwice);
        FakeLedger::reset();
        fake = std::make_unique<FakeConfig>();
        fake->creator->throwOnUrnCall = c.failingCall;
        config().addCrsConfigData(CrsConfigData("EPSG:4326", ""));
        config().addCrsConfigData(CrsConfigData("EPSG:25832", ""));
        EXPECT_THROW(config().init(), Terravex::Misconfigured);
        EXPECT_FALSE(config().isInitialized());
        EXPECT_EQ(c.live, live());
        for (const char* key : c.presentKeys) {
            if (key != nullptr) {
                EXPECT_TRUE(FakeLedger::isLive(name(key))) << key;
            }
        }
        for (const char* key : c.absentKeys) {
            if (key != nullptr) {
                EXPECT_EQ(nullptr, name(key)) << key;
            }
        }
        // Once the factory works again, re-initialising completes the caches.
        fake->creator->throwOnUrnCall = 0;
        config().reinit();
        EXPECT_EQ(6u, live());
    }
}

// The unknown CRS has no text form: entering it fails after its first keys,
// and the object is kept exactly when a key already leads to it.
TEST_F(CacheOwnership, FailureWhileEnteringKeysLosesNothing) {
    const Terravex::CrsCreator& creator = config().getCreator();
    EXPECT_THROW(config().cacheLongNameAndCode(creator.createUnknown()),
                 ObHelpers::UnexpectedException);
    EXPECT_EQ(1u, live());
    const AbstractCrs* unknown = config().getFromCodeCache("0", true);
    EXPECT_TRUE(FakeLedger::isLive(unknown));

    // The second one finds every key it reaches taken and is destroyed.
    EXPECT_THROW(config().cacheLongNameAndCode(creator.createUnknown()),
                 ObHelpers::UnexpectedException);
    EXPECT_EQ(1u, live());
    EXPECT_EQ(unknown, config().getFromCodeCache("0", true));

    config().cacheLongNameAndCode(nullptr);
    EXPECT_EQ(1u, live());
}

TEST_F(CacheOwnership, ObjectWhoseKeysAreAllTakenIsDestroyed) {
    config().addCrsConfigData(CrsConfigData("EPSG:4326", ""));
    config().init();
    const AbstractCrs* cached = name("EPSG:4326");
    config().cacheLongNameAndCode(new FakeCrs(config().getCreator(), 4326, 0, true));
    EXPECT_EQ(3u, live());
    EXPECT_EQ(cached, name("EPSG:4326"));
}

// The factory answers a configured name with the cached object, borrowed.
TEST_F(CacheOwnership, FactoryLendsCachedObjects) {
    config().addCrsConfigData(CrsConfigData("CRS:84", ""));
    config().init();
    const std::size_t before = live();
    {
        Terravex::Crs handle = config().getCreator().createFromName("CRS:84", true, true);
        EXPECT_TRUE(handle.isHoldingConst());
        EXPECT_EQ(name("CRS:84"), handle.get());
        Terravex::Crs copy(handle);
        EXPECT_EQ(handle.get(), copy.get());
        EXPECT_EQ(before, live());
    }
    EXPECT_EQ(before, live());
    EXPECT_TRUE(FakeLedger::isLive(name("CRS:84")));
}

// The PROJ-backed factory with the library's own parsers, over records that
// share codes and aliases (a record whose identifier is already a key gets
// the cached object lent), through every step that fills or cleans the
// caches. Every object reached is read, so that under AddressSanitizer a
// key left leading to a destroyed object fails here, and a CRS that no key
// or owner holds any more shows as a leak when the process ends.
TEST(CacheOwnershipWithProj, FillingCleaningMergingAndDestroyingSharedRecords) {
    using Terravex::test::ExposedConfig;
    const auto makeConfig = [] {
        std::unique_ptr<ExposedConfig> config(new ExposedConfig());
        config->injectCreator(new Terravex::Proj4CrsCreator(*config));
        config->setConfigProperty("Proj4ConfigDir", Terravex::test::projFixtureDir());
        return config;
    };
    static const char* const keys[] = {
        "EPSG:4326",
        "4326",
        "WGS84",
        "CRS:84",
        "urn:ogc:def:crs:EPSG:6.12:4326",
        "GK3",
        "EPSG:4258",
        "31467*5783",
        "urn:ogc:def:crs:EPSG::31467,crs:EPSG::5783",
    };
    // Reads every object the keys lead to and checks what the sharing means.
    const auto expectSharedKeys = [](const ExposedConfig& config) {
        for (const char* key : keys) {
            SCOPED_TRACE(key);
            const AbstractCrs* crs = config.getFromNameCache(key, true);
            EXPECT_NE("", crs->getAsText());
        }
        EXPECT_EQ(config.getFromNameCache("EPSG:4326", true),
                  config.getFromNameCache("4326", true));
        EXPECT_EQ(config.getFromNameCache("EPSG:4326", true),
                  config.getFromCodeCache("4326", true));
        EXPECT_EQ(4326u, config.getFromNameCache("WGS84", true)->getPrimaryCode());
        EXPECT_EQ("GK3", config.getFromNameCache("GK3", true)->getAlias());
        EXPECT_EQ(5783u, config.getFromCodeCache("31467*5783", true)->getSecCompoundCode());
    };

    std::unique_ptr<ExposedConfig> a = makeConfig();
    for (const auto& record :
         {CrsConfigData("EPSG:4326", ""), CrsConfigData("4326", ""), CrsConfigData("WGS84", "4326"),
          CrsConfigData("WGS84", "4258"), CrsConfigData("CRS:84", ""),
          CrsConfigData("EPSG:31467*EPSG:5783", ""), CrsConfigData("GK3", "31467")}) {
        a->addCrsConfigData(record);
    }
    a->init();
    expectSharedKeys(*a);
    const AbstractCrs* first = a->getFromNameCache("EPSG:4326", true);
    a->init(); // every object made again finds its keys taken
    EXPECT_EQ(first, a->getFromNameCache("EPSG:4326", true));
    expectSharedKeys(*a);
    a->reinit();
    expectSharedKeys(*a);

    std::unique_ptr<ExposedConfig> b = makeConfig();
    b->addCrsConfigData(CrsConfigData("WGS84", "4258"));
    b->addCrsConfigData(CrsConfigData("CRS:84", ""));
    b->addCrsConfigData(CrsConfigData("EPSG:25832", ""));
    b->init();
    a->merge(*b);
    expectSharedKeys(*a);
    EXPECT_EQ(4258u, b->getFromNameCache("WGS84", true)->getPrimaryCode());
    EXPECT_NE(nullptr, a->getFromNameCache("EPSG:25832", true));
    EXPECT_NE(nullptr, b->getFromNameCache("GK3", true));

    b.reset();
    expectSharedKeys(*a);
    a->cleanCodeAndIdentifierCache();
    EXPECT_EQ(nullptr, a->getFromNameCache("EPSG:4326", false));
}

} // namespace
