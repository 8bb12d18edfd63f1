// The name and code caches filled by the PROJ-backed factory: every key
// form of a configured CRS, what each leads to, the misses, and the road of
// one request from a configured URN to a transformed point.
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <terravex/config/CrsConfig.h>
#include <terravex/crs/AbstractCrs.h>
#include <terravex/crs/Crs.h>
#include <terravex/errors/TransformationException.h>

#include "config/ConfigTestSupport.h"

using Terravex::AbstractCrs;
using Terravex::CrsConfig;
using Terravex::CrsConfigData;
using Terravex::test::configureWith;
using Terravex::test::makeProjConfig;

namespace {

// FIRST, SECOND and THIRD are used as indexes into the three objects of expectKeys, so they must
// keep the values 0 to 2. NONE marks a key that must miss and is handled before the array is
// indexed.
enum Leads { FIRST, SECOND, THIRD, NONE };
enum Cache { NAME, CODE };

// One expectation: looking up the key in the given cache leads to the object marked by leads, or
// to nothing.
struct KeyCase {
    Cache cache;
    std::string key;
    Leads leads;
};

// GoogleTest builds a new fixture for each test, so records and properties do not leak from one
// test to the next. A test first adds its properties and records, then calls init(), which fills
// the caches, and then looks keys up.
class CacheKeys : public ::testing::Test {
protected:
    // The empty second argument means that the identifier is not an alias mapped to a code. The
    // record has to be added before init(), or the caches would not hold it.
    void initWith(const char* identifier) {
        config->addCrsConfigData(CrsConfigData(identifier, ""));
        config->init();
    }
    // With false as second argument a miss comes back as a null pointer instead of a
    // CrsNotConfigured exception, so a table can also list keys that must not exist.
    const AbstractCrs* lookup(Cache cache, const std::string& key) const {
        return cache == NAME ? config->getFromNameCache(key, false)
                             : config->getFromCodeCache(key, false);
    }
    // The keys of cases lead to three distinct objects as marked; the first
    // is the one entered under the configured identifier.
    void expectKeys(const char* identifier, const KeyCase* begin, const KeyCase* end) {
        // Only FIRST is known at the start. SECOND and THIRD are filled by the first row that
        // carries the mark, and later rows with that mark must lead to the same pointer.
        const AbstractCrs* objects[3] = {config->getFromNameCache(identifier, true), nullptr,
                                         nullptr};
        for (const KeyCase* c = begin; c != end; ++c) {
            SCOPED_TRACE((c->cache == NAME ? "name " : "code ") + c->key);
            const AbstractCrs* found = lookup(c->cache, c->key);
            // This test comes before the array is used, because NONE would index one past the last
            // element.
            if (c->leads == NONE) {
                EXPECT_EQ(nullptr, found);
                continue;
            }
            ASSERT_NE(nullptr, found);
            if (objects[c->leads] == nullptr) {
                objects[c->leads] = found;
            }
            EXPECT_EQ(objects[c->leads], found);
        }
        // Two marks that shared an object would make the table wrong. A table therefore needs at
        // least one row for SECOND and one for THIRD: if both stayed null, the last comparison
        // would fail.
        EXPECT_NE(objects[FIRST], objects[SECOND]);
        EXPECT_NE(objects[FIRST], objects[THIRD]);
        EXPECT_NE(objects[SECOND], objects[THIRD]);
    }

    // The configuration owns the cached objects, so pointers taken from its caches must not be
    // used after a test replaces it.
    std::unique_ptr<CrsConfig> config = makeProjConfig();
};

// One record gives three objects: the plain one, one that carries version 6.12, and one for the
// "crs,crs" URN. The bare "4326" is a key in both caches and leads to the plain object in each,
// while "EPSG:4326" is a key of the name cache alone.
TEST_F(CacheKeys, EveryFormOfASimpleCrs) {
    initWith("EPSG:4326");
    const AbstractCrs* crs = config->getFromNameCache("EPSG:4326", true);
    const KeyCase cases[] = {
        {CODE, "4326", FIRST},
        {NAME, "EPSG:4326", FIRST},
        {NAME, "urn:ogc:def:crs:EPSG::4326", FIRST},
        {NAME, crs->getAsText(), FIRST},
        {NAME, "4326", FIRST},
        {NAME, "urn:EPSG:geographicCRS:4326", FIRST},
        {NAME, "urn:ogc:def:crs:EPSG:6.12:4326", SECOND},
        {NAME, "urn:x-ogc:def:crs:EPSG:6.12:4326", SECOND},
        {NAME, "urn:ogc:def:crs,crs:EPSG::4326", THIRD},
        // Keys are exact: no case folding, no trimming, no other map.
        {NAME, "epsg:4326", NONE},
        {NAME, "URN:OGC:DEF:CRS:EPSG::4326", NONE},
        {NAME, " EPSG:4326", NONE},
        {NAME, "EPSG:4326 ", NONE},
        {NAME, "urn:x-ogc:def:crs:EPSG::4326", NONE},
        {CODE, "EPSG:4326", NONE},
        {CODE, " 4326", NONE},
    };
    expectKeys("EPSG:4326", std::begin(cases), std::end(cases));
    // A position of 0 means that the text starts with the identifier. The text form is a key as
    // well, which is why the table takes it from the object instead of spelling it out.
    EXPECT_EQ(0u, crs->getAsText().find("EPSG:4326;"));
    EXPECT_EQ("6.12",
              config->getFromNameCache("urn:ogc:def:crs:EPSG:6.12:4326", true)->getUrnVersion());
    EXPECT_EQ("", crs->getUrnVersion());
}

// Compared with the simple CRS, the two URN forms without a version change places. Here "crs,crs"
// leads to the first object and the form starting with "crs:EPSG::" to the third.
TEST_F(CacheKeys, EveryFormOfACompoundCrs) {
    initWith("EPSG:31467*EPSG:5783");
    const AbstractCrs* crs = config->getFromNameCache("EPSG:31467*EPSG:5783", true);
    ASSERT_EQ(5783u, crs->getSecCompoundCode());
    const KeyCase cases[] = {
        {CODE, "31467*5783", FIRST},
        {NAME, "EPSG:31467*EPSG:5783", FIRST},
        {NAME, "urn:ogc:def:crs,crs:EPSG::31467,crs:EPSG::5783", FIRST},
        {NAME, crs->getAsText(), FIRST},
        {NAME, "31467*5783", FIRST},
        {NAME, "urn:EPSG:geographicCRS:31467*5783", FIRST},
        {NAME, "urn:ogc:def:crs:EPSG:6.12:31467,crs:EPSG:6.12:5783", SECOND},
        {NAME, "urn:x-ogc:def:crs:EPSG:6.12:31467,crs:EPSG:6.12:5783", SECOND},
        {NAME, "urn:ogc:def:crs:EPSG::31467,crs:EPSG::5783", THIRD},
        {CODE, "31467", NONE},
        {NAME, "EPSG:31467", NONE},
        {NAME, "urn:ogc:def:crs:EPSG::31467", NONE},
    };
    expectKeys("EPSG:31467*EPSG:5783", std::begin(cases), std::end(cases));
    EXPECT_EQ(5783u,
              config->getFromNameCache("urn:ogc:def:crs:EPSG:6.12:31467,crs:EPSG:6.12:5783", true)
                  ->getSecCompoundCode());
    // The number 31467 counts as configured through the compound's first part, although the table
    // shows that neither cache has a key for that part alone. The second part, 5783, does not
    // count.
    EXPECT_TRUE(config->isCrsConfigured(31467u));
    EXPECT_FALSE(config->isCrsConfigured(5783u));
}

// The flag decides how a miss is told: false gives a null pointer, true an exception that repeats
// the key as it was asked for, even when it is empty.
TEST_F(CacheKeys, MissesThrowCrsNotConfiguredOnRequest) {
    initWith("EPSG:4326");
    EXPECT_EQ(nullptr, config->getFromNameCache("EPSG:9999", false));
    static const struct {
        Cache cache;
        const char* key;
    } cases[] = {{NAME, "EPSG:9999"}, {NAME, "epsg:4326"}, {CODE, "9999"}, {NAME, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // A try block is used in place of EXPECT_THROW because the message and the service
        // exception code are checked too. For "EPSG:9999" the message reads "The requested CRS
        // EPSG:9999 is not set up in the configuration".
        try {
            if (c.cache == NAME) {
                config->getFromNameCache(c.key, true);
            } else {
                config->getFromCodeCache(c.key, true);
            }
            FAIL() << "no exception";
        } catch (const Terravex::CrsNotConfigured& e) {
            EXPECT_EQ(std::string("The requested CRS ") + c.key +
                          " is not set up in the configuration",
                      e.what());
            EXPECT_EQ("zqCrsUnavailable", e.getServiceExceptionCode());
        }
    }
}

// Adding a record does not touch the caches. Until init() has run, even the exact identifier of a
// record is a miss in both of them.
TEST_F(CacheKeys, LookupsMissBeforeInit) {
    config->addCrsConfigData(CrsConfigData("EPSG:4326", ""));
    EXPECT_EQ(nullptr, config->getFromNameCache("EPSG:4326", false));
    EXPECT_EQ(nullptr, config->getFromCodeCache("4326", false));
    EXPECT_THROW(config->getFromNameCache("EPSG:4326", true), Terravex::CrsNotConfigured);
}

// Both records lead to code 31467. The one added first keeps the keys made from the code, and the
// second is reached by its own name "GK3" through a separate object that carries the alias.
TEST_F(CacheKeys, FirstRecordOfACodeOwnsItsKeys) {
    config->addCrsConfigData(CrsConfigData("EPSG:31467", ""));
    config->addCrsConfigData(CrsConfigData("GK3", "31467"));
    config->init();
    const AbstractCrs* plain = config->getFromNameCache("EPSG:31467", true);
    const AbstractCrs* alias = config->getFromNameCache("GK3", true);
    EXPECT_NE(plain, alias);
    EXPECT_EQ("GK3", alias->getAlias());
    for (const char* key :
         {"31467", "urn:ogc:def:crs:EPSG::31467", "urn:EPSG:geographicCRS:31467"}) {
        // The alias must be empty as well: a caller who asks by code must not get an object that
        // calls itself "GK3".
        SCOPED_TRACE(key);
        EXPECT_EQ(plain, config->getFromNameCache(key, true));
        EXPECT_EQ("", config->getFromNameCache(key, true)->getAlias());
    }
    EXPECT_EQ(plain, config->getFromCodeCache("31467", true));
}

// A record added after init() stays invisible until merge() builds the caches again, so "UTM32"
// misses first and is found afterwards.
TEST_F(CacheKeys, MergeRebuildsTheCachesWithRecordsAddedSinceInit) {
    initWith("EPSG:25832");
    config->addCrsConfigData(CrsConfigData("UTM32", "25832"));
    EXPECT_EQ(nullptr, config->getFromNameCache("UTM32", false));
    std::unique_ptr<CrsConfig> unused = makeProjConfig();
    config->merge(*unused);
    EXPECT_EQ("UTM32", config->getFromNameCache("UTM32", true)->getAlias());
    EXPECT_EQ(config->getFromNameCache("EPSG:25832", true),
              config->getFromCodeCache("25832", true));
    // No record was added to this configuration, yet it lists both after the merge, so merge()
    // also affects its argument. It is still not initialised.
    EXPECT_EQ(2u, unused->getConfiguredCrs()->size());
    EXPECT_FALSE(unused->isInitialized());
}

const std::string HTTP = "http://www.opengis.net/def/crs/EPSG/";
const std::string HTTPS = "https://www.opengis.net/def/crs/EPSG/";
// The text ends in "1=", so the first member's URI is appended directly and the second follows
// after "&2=".
const std::string COMPOUND = "http://www.opengis.net/def/crs-compound?1=";
const std::string COMPOUND_HTTPS = "https://www.opengis.net/def/crs-compound?1=";
// The property has to be set before init() in these tests, and it has to be exactly "true"; a
// later test lists near misses that leave the HTTP keys out.
const char* const ACCEPT_HTTP_URI = "AcceptOgcHttpUri";

TEST_F(CacheKeys, HttpUrisAnswerFromTheCacheWhenAccepted) {
    config->setConfigProperty(ACCEPT_HTTP_URI, "true");
    config->addCrsConfigData(CrsConfigData("EPSG:4326", ""));
    config->addCrsConfigData(CrsConfigData("EPSG:31467*EPSG:5783", ""));
    config->init();
    // The table is built when the test first runs. By then the namespace-level strings above,
    // which its keys are joined from, have been constructed.
    static const struct {
        std::string key;
        const char* sameAs; // the identifier whose object the key leads to; null: no key
    } cases[] = {
        {HTTP + "0/4326", "EPSG:4326"},
        {HTTPS + "0/4326", "EPSG:4326"},
        {COMPOUND + HTTP + "0/31467&2=" + HTTP + "0/5783", "EPSG:31467*EPSG:5783"},
        {COMPOUND_HTTPS + HTTPS + "0/31467&2=" + HTTPS + "0/5783", "EPSG:31467*EPSG:5783"},
        // Members with schemes of their own are answered as the "http" form.
        {COMPOUND + HTTPS + "0/31467&2=" + HTTP + "0/5783", "EPSG:31467*EPSG:5783"},
        {HTTP + "0/31467", nullptr},
        // The object made from the version-6.12 URN answers its own URI.
        {HTTP + "6.12/4326", "urn:ogc:def:crs:EPSG:6.12:4326"},
        {HTTPS + "6.12/4326", "urn:ogc:def:crs:EPSG:6.12:4326"},
        // Any other version the object of version "0".
        {HTTP + "7/4326", "EPSG:4326"},
        {HTTP + "0/4326/", nullptr},
        {HTTP + "0/04326", nullptr},
    };
    const Terravex::CrsCreator& creator = config->getCreator();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // The lookup must not throw here, because rows with a null sameAs expect a miss.
        const AbstractCrs* cached = config->getFromNameCache(c.key, false);
        if (c.sameAs == nullptr) {
            EXPECT_EQ(nullptr, cached);
            continue;
        }
        const AbstractCrs* expected = config->getFromNameCache(c.sameAs, true);
        EXPECT_EQ(expected, cached);
        EXPECT_TRUE(config->isCrsConfigured(c.key));
        const Terravex::Crs crs = creator.createFromName(c.key, true, true);
        // Holding a const object and having the same address show together that the creator hands
        // out the cached object itself and not a copy.
        EXPECT_TRUE(crs.isHoldingConst());
        EXPECT_EQ(expected, crs.get());
    }
}

// Which object answers a URI depends on which records exist and in what order they were added, so
// each row sets up a configuration of its own.
TEST_F(CacheKeys, HttpUriKeysFollowTheVersionAndTheFirstRecordOfACode) {
    static const struct {
        const char* first;
        const char* second; // null: one record
        std::string key;
        const char* sameAs; // a key that leads to the same object
    } cases[] = {
        // A versioned record answers its own version and "0".
        {"urn:ogc:def:crs:EPSG:7:4326", nullptr, HTTP + "7/4326", "EPSG:4326"},
        {"urn:ogc:def:crs:EPSG:7:4326", nullptr, HTTPS + "7/4326", "EPSG:4326"},
        {"urn:ogc:def:crs:EPSG:7:4326", nullptr, HTTP + "0/4326", "EPSG:4326"},
        // The first record of a code keeps the key.
        {"EPSG:4326", "urn:ogc:def:crs:EPSG:7:4326", HTTP + "0/4326", "EPSG:4326"},
        {"EPSG:4326", "urn:ogc:def:crs:EPSG:7:4326", HTTP + "7/4326",
         "urn:ogc:def:crs:EPSG:7:4326"},
        {"urn:ogc:def:crs:EPSG:7:4326", "EPSG:4326", HTTP + "0/4326",
         "urn:ogc:def:crs:EPSG:7:4326"},
        // A mapped record: the plain object, not the copy with the alias.
        {"GK3", nullptr, HTTP + "0/31467", "EPSG:31467"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " " + (c.second ? c.second : "") + " " + c.key);
        // A fresh configuration is needed for each row. In a shared one the records of earlier
        // rows would come first and keep the keys.
        config = makeProjConfig();
        config->setConfigProperty(ACCEPT_HTTP_URI, "true");
        // "GK3" is a free name and says nothing about a code, so its record needs the mapping to
        // 31467. The other identifiers contain their code and are added with an empty mapping.
        const bool mapped = std::string(c.first) == "GK3";
        config->addCrsConfigData(CrsConfigData(c.first, mapped ? "31467" : ""));
        if (c.second != nullptr) {
            config->addCrsConfigData(CrsConfigData(c.second, ""));
        }
        config->init();
        const AbstractCrs* cached = config->getFromNameCache(c.key, false);
        ASSERT_NE(nullptr, cached);
        EXPECT_EQ(config->getFromNameCache(c.sameAs, true), cached);
        // For the "GK3" row this shows that the URI does not lead to the object that carries the
        // alias.
        EXPECT_EQ("", cached->getAlias());
        EXPECT_EQ(cached, config->getCreator().createFromName(c.key, true, true).get());
    }
}

// Every cached form of a configured CRS gives a CRS whose HTTP URI the
// name cache answers with the same codes and axis order; http and https
// lead to the same object.
TEST_F(CacheKeys, HttpUriOfEveryCachedFormReadsBack) {
    config->setConfigProperty(ACCEPT_HTTP_URI, "true");
    config->addCrsConfigData(CrsConfigData("EPSG:4326", ""));
    // The record's own version goes into its plain forms: "EPSG:25832" writes ".../7/25832". The
    // "crs,crs" URN without a version writes ".../0/25832" instead.
    config->addCrsConfigData(CrsConfigData("urn:ogc:def:crs:EPSG:7:25832", ""));
    config->addCrsConfigData(CrsConfigData("EPSG:31467*EPSG:5783", ""));
    config->addCrsConfigData(CrsConfigData("ETRS89", "4258")); // alias in EPSG's axis order
    config->addCrsConfigData(CrsConfigData("CRS:84", ""));
    config->init();
    const std::string crs84 = "http://www.opengis.net/def/crs/OGC/1.3/CRS84";
    const std::string crs84h = "http://www.opengis.net/def/crs/OGC/0/CRS84h";
    const struct {
        const char* name;
        std::string uri; // empty: the compound form
    } cases[] = {
        {"EPSG:4326", HTTP + "0/4326"},
        {"4326", HTTP + "0/4326"},
        {"urn:ogc:def:crs:EPSG::4326", HTTP + "0/4326"},
        {"urn:ogc:def:crs:EPSG:6.12:4326", HTTP + "6.12/4326"},
        {"urn:x-ogc:def:crs:EPSG:6.12:4326", HTTP + "6.12/4326"},
        {"urn:ogc:def:crs,crs:EPSG::4326", HTTP + "0/4326"},
        {"urn:EPSG:geographicCRS:4326", HTTP + "0/4326"},
        {"EPSG:4326;NE;1", HTTP + "0/4326"},
        {"urn:ogc:def:crs:EPSG:7:25832", HTTP + "7/25832"},
        {"EPSG:25832", HTTP + "7/25832"},
        {"urn:ogc:def:crs:EPSG:6.12:25832", HTTP + "6.12/25832"},
        {"urn:ogc:def:crs,crs:EPSG::25832", HTTP + "0/25832"},
        {"EPSG:31467*EPSG:5783", ""},
        {"urn:ogc:def:crs:EPSG:6.12:31467,crs:EPSG:6.12:5783", ""},
        {"urn:ogc:def:crs,crs:EPSG::31467,crs:EPSG::5783", ""},
        {"ETRS89", HTTP + "0/4258"},
        {"EPSG:4258", HTTP + "0/4258"},
        {"[EPSG:4326]", HTTP + "0/4326"},
        {"[EPSG:4258]", HTTP + "0/4258"},
        {"CRS:84", crs84},
        {"[OGC:CRS84]", crs84},
        {"https://www.opengis.net/def/crs/OGC/1.3/CRS84", crs84},
        {"[OGC:CRS84h]", crs84h},
    };
    const Terravex::CrsCreator& creator = config->getCreator();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Terravex::Crs crs = creator.createFromName(c.name, true, true);
        ASSERT_TRUE(crs.isHoldingConst());
        const std::string uri = crs->getAsOgcHttpUri();
        if (!c.uri.empty()) {
            EXPECT_EQ(c.uri, uri);
        } else {
            // For compound rows just the beginning of the URI is checked here. Reading it back
            // below compares both codes.
            EXPECT_EQ(0u, uri.find(COMPOUND));
        }
        std::string secure = uri;
        for (std::size_t at = secure.find("http://"); at != std::string::npos;
             at = secure.find("http://", at)) {
            secure.replace(at, 7, "https://");
        }
        for (const std::string& form : {uri, secure}) {
            SCOPED_TRACE(form);
            const Terravex::Crs back = creator.createFromName(form, true, true);
            ASSERT_TRUE(back.isHoldingConst());
            // Codes, dimension and axis order are compared and not addresses, since the way back
            // may lead to another cached object. "ETRS89" writes the URI of code 4258, and an
            // alias does not answer the URI of its code.
            EXPECT_EQ(crs->getPrimaryCode(), back->getPrimaryCode());
            EXPECT_EQ(crs->getSecCompoundCode(), back->getSecCompoundCode());
            EXPECT_EQ(crs->getDim(), back->getDim());
            EXPECT_EQ(crs->isAxisOrderEastNorthOrLonLat(), back->isAxisOrderEastNorthOrLonLat());
        }
    }
}

// The value is compared exactly: other capitals, a leading blank, "1" and "yes" all leave the keys
// out. The null entry stands for a property that was not set, which is tested apart from the empty
// text.
TEST_F(CacheKeys, HttpUrisAreUnknownUnlessAcceptedExactly) {
    static const char* const values[] = {nullptr, "", "True", "TRUE", "1", "yes", " true"};
    for (const char* value : values) {
        SCOPED_TRACE(value ? value : "(unset)");
        config = makeProjConfig();
        if (value != nullptr) {
            config->setConfigProperty(ACCEPT_HTTP_URI, value);
        }
        config->addCrsConfigData(CrsConfigData("EPSG:4326", ""));
        config->addCrsConfigData(CrsConfigData("EPSG:31467*EPSG:5783", ""));
        config->addCrsConfigData(CrsConfigData("CRS:84", ""));
        config->init();
        const Terravex::CrsCreator& creator = config->getCreator();
        for (const std::string& uri :
             {HTTP + "0/4326", HTTPS + "0/4326", COMPOUND + HTTP + "0/31467&2=" + HTTP + "0/5783",
              std::string("http://www.opengis.net/def/crs/OGC/1.3/CRS84"),
              std::string("http://www.opengis.net/def/crs/OGC/0/CRS84h"),
              std::string("[EPSG:4326]"), std::string("[OGC:CRS84]"), HTTP + "6.6/4326",
              std::string("urn:ogc:def:crs:OGC:1.3:CRS84")}) {
            SCOPED_TRACE(uri);
            // The property governs more than HTTP URIs. Without it the safe CURIEs and the OGC URN
            // of CRS84 miss as well, although EPSG:4326 and CRS:84 are both configured.
            EXPECT_EQ(nullptr, config->getFromNameCache(uri, false));
            // With false as second argument the failure comes back as an empty Crs; the call in
            // the try block below has true there and must throw.
            EXPECT_FALSE(creator.createFromName(uri, false, false));
            try {
                creator.createFromName(uri, true, true);
                // ADD_FAILURE records the error and goes on with the next URI, where FAIL would
                // leave the test at once.
                ADD_FAILURE() << "no exception";
            } catch (const Terravex::CrsUnknownSyntaxOrAlias& e) {
                EXPECT_EQ("The requested CRS " + uri +
                              " is not available due to an unknown syntax or a missing "
                              "identifier mapping",
                          e.what());
            }
        }
        // The parser reads them all the same; the other keys are there.
        std::unique_ptr<AbstractCrs> parsed(creator.createFromOgcHttpUri(HTTP + "0/4326"));
        ASSERT_NE(nullptr, parsed);
        EXPECT_EQ(4326u, parsed->getPrimaryCode());
        EXPECT_NE(nullptr, config->getFromNameCache("urn:ogc:def:crs:EPSG::4326", false));
    }
}

// A version without a key of its own falls back to the object of version "0": ".../6.6/4326" gives
// what ".../0/4326" gives. The fallback needs a well-formed URI and a configured code, so
// ".../6.6/04326" and ".../6.6/4258" still miss.
TEST_F(CacheKeys, HttpUrisOfAnyVersionAnswerTheObjectOfVersionZero) {
    config->setConfigProperty(ACCEPT_HTTP_URI, "true");
    config->addCrsConfigData(CrsConfigData("EPSG:4326", ""));
    config->addCrsConfigData(CrsConfigData("EPSG:25832", ""));
    config->addCrsConfigData(CrsConfigData("EPSG:31467*EPSG:5783", ""));
    config->init();
    // Both members have version 0 here. The compound rows below vary the versions and schemes of
    // the members and must all end at this object.
    const std::string compound31467 = COMPOUND + HTTP + "0/31467&2=" + HTTP + "0/5783";
    static const struct {
        std::string uri;
        std::string sameAs; // the key whose object the URI leads to; empty: none
    } cases[] = {
        {HTTP + "0/4326", HTTP + "0/4326"},
        {HTTP + "6.6/4326", HTTP + "0/4326"},
        {HTTP + "9.8.15/4326", HTTP + "0/4326"},
        {HTTPS + "6.6/4326", HTTP + "0/4326"},
        {HTTP + "00/4326", HTTP + "0/4326"},
        {HTTP + "v-1_2~b/25832", HTTP + "0/25832"},
        // A version with a key of its own keeps its object.
        {HTTP + "6.12/4326", "urn:ogc:def:crs:EPSG:6.12:4326"},
        {COMPOUND + HTTP + "6.6/31467&2=" + HTTP + "6.6/5783", compound31467},
        {COMPOUND_HTTPS + HTTP + "6.6/31467&2=" + HTTPS + "9.8.15/5783", compound31467},
        // Not configured: no version helps.
        {HTTP + "6.6/4258", ""},
        {HTTP + "6.6/31467", ""},
        {COMPOUND + HTTP + "6.6/25832&2=" + HTTP + "6.6/5783", ""},
        // Versions no reader takes, and texts that are no URI.
        {HTTP + "/4326", ""},
        {HTTP + "6%2E6/4326", ""},
        {HTTP + "6 6/4326", ""},
        {HTTP + "6:6/4326", ""},
        {HTTP + "6.6/4326/", ""},
        {HTTP + "6.6/04326", ""},
        {HTTP + "6.6/4326?x=1", ""},
        {HTTP + "6.6", ""},
        {"http://www.opengis.net/def/crs/OGC/1.0/CRS84", ""},
        {COMPOUND + HTTP + "6.6/31467&2=" + HTTP + "6.6/5783&3=" + HTTP + "0/5783", ""},
        {"http", ""},
    };
    const Terravex::CrsCreator& creator = config->getCreator();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        // A miss has to look the same from each side: null from the cache, false from
        // isCrsConfigured, an exception on request, and an empty Crs from the creator. The pair
        // 25832 and 5783 misses too, although both codes occur in the configuration, because a
        // compound counts as a whole.
        if (c.sameAs.empty()) {
            EXPECT_EQ(nullptr, config->getFromNameCache(c.uri, false));
            EXPECT_FALSE(config->isCrsConfigured(c.uri));
            EXPECT_THROW(config->getFromNameCache(c.uri, true), Terravex::CrsNotConfigured);
            EXPECT_FALSE(creator.createFromName(c.uri, false, true));
            continue;
        }
        const AbstractCrs* expected = config->getFromNameCache(c.sameAs, true);
        EXPECT_EQ(expected, config->getFromNameCache(c.uri, true));
        EXPECT_TRUE(config->isCrsConfigured(c.uri));
        const Terravex::Crs crs = creator.createFromName(c.uri, true, true);
        EXPECT_TRUE(crs.isHoldingConst());
        EXPECT_EQ(expected, crs.get());
    }
}

// Every OGC name a configured CRS writes for its own axis order (HTTP URI,
// URN, safe CURIE) leads back to the same codes and axis order; a CRS whose
// axis order no name gives writes none.
TEST_F(CacheKeys, NamesWrittenForTheAxisOrderReadBackIntoTheSameCrs) {
    config->setConfigProperty(ACCEPT_HTTP_URI, "true");
    // The aliases test the axis order. "WGS84-3D-EN" turns EPSG:4979 into the order that CRS84h
    // names, "UTM32-NE" and "GK3" get orders for which no name exists, and "ETRS89" repeats the
    // order that its code has anyway. No record names EPSG:31467 alone; that key comes from the
    // mapping of "GK3".
    configureWith(*config, R"(<CrsConfiguration>
  <CRS>EPSG:4326</CRS>
  <CRS>CRS:84</CRS>
  <CRS>EPSG:4979</CRS>
  <CRS mapToEpsgCode="4979" axisOrder="EN">WGS84-3D-EN</CRS>
  <CRS>EPSG:25832</CRS>
  <CRS mapToEpsgCode="25832" axisOrder="NE">UTM32-NE</CRS>
  <CRS mapToEpsgCode="31467" axisOrder="EN">GK3</CRS>
  <CRS>EPSG:31467*EPSG:5783</CRS>
  <CRS mapToEpsgCode="4258" axisOrder="NE">ETRS89</CRS>
</CrsConfiguration>)");
    config->init();
    static const struct {
        const char* name;
        bool named;      // false: every writer gives the empty text
        bool hasCurie;   // no CURIE names a compound CRS
        const char* urn; // the URN written, checked where given
    } cases[] = {
        {"EPSG:4326", true, true, "urn:ogc:def:crs:EPSG::4326"},
        {"urn:ogc:def:crs:EPSG:6.12:4326", true, true, "urn:ogc:def:crs:EPSG:6.12:4326"},
        {"CRS:84", true, true, "urn:ogc:def:crs:OGC:1.3:CRS84"},
        {"EPSG:4979", true, true, "urn:ogc:def:crs:EPSG::4979"},
        {"WGS84-3D-EN", true, true, "urn:ogc:def:crs:OGC::CRS84h"},
        {"[OGC:CRS84h]", true, true, "urn:ogc:def:crs:OGC::CRS84h"},
        {"EPSG:25832", true, true, "urn:ogc:def:crs:EPSG::25832"},
        {"UTM32-NE", false, false, nullptr},
        {"GK3", false, false, nullptr},
        {"EPSG:31467", true, true, "urn:ogc:def:crs:EPSG::31467"},
        {"EPSG:31467*EPSG:5783", true, false, "urn:ogc:def:crs,crs:EPSG::31467,crs:EPSG::5783"},
        // An alias in EPSG's own axis order is named like its code.
        {"ETRS89", true, true, "urn:ogc:def:crs:EPSG::4258"},
    };
    const Terravex::CrsCreator& creator = config->getCreator();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Terravex::Crs crs = creator.createFromName(c.name, true, true);
        ASSERT_TRUE(crs.isHoldingConst());
        // The checks below rely on this order: index 0 is the HTTP URI, 1 the URN and 2 the safe
        // CURIE.
        const std::string written[] = {crs->getAsOgcHttpUri(), crs->getAsOgcUrnNamingAxisOrder(),
                                       crs->getAsSafeCurie()};
        if (c.urn != nullptr) {
            EXPECT_EQ(c.urn, written[1]);
        }
        // URI and URN must be both present or both empty. The CURIE has a flag of its own, because
        // the compound CRS has the first two names but no CURIE.
        EXPECT_EQ(c.named, !written[0].empty());
        EXPECT_EQ(c.named, !written[1].empty());
        EXPECT_EQ(c.hasCurie, !written[2].empty());
        for (const std::string& text : written) {
            // For "UTM32-NE" and "GK3" all three texts are empty, so their rows end with the
            // checks above.
            if (text.empty()) {
                continue;
            }
            SCOPED_TRACE(text);
            const Terravex::Crs back = creator.createFromName(text, true, true);
            ASSERT_TRUE(back.isHoldingConst());
            EXPECT_EQ(crs->getPrimaryCode(), back->getPrimaryCode());
            EXPECT_EQ(crs->getSecCompoundCode(), back->getSecCompoundCode());
            EXPECT_EQ(crs->getDim(), back->getDim());
            EXPECT_EQ(crs->isAxisOrderEastNorthOrLonLat(), back->isAxisOrderEastNorthOrLonLat());
        }
    }
    // The codes of the overridden aliases lead to EPSG's axis order.
    EXPECT_FALSE(
        creator.createFromName(HTTP + "0/31467", true, true)->isAxisOrderEastNorthOrLonLat());
    // Easting comes first here although "UTM32-NE" asks for northing first on the same code, so an
    // alias does not change what the code's own names mean.
    EXPECT_TRUE(creator.createFromName("[EPSG:25832]", true, true)->isAxisOrderEastNorthOrLonLat());
}

// A server configured with EPSG:4326 and EPSG:25832 is asked for a point
// given in urn:ogc:def:crs:EPSG::4326, to be delivered in EPSG:25832.
TEST_F(CacheKeys, RoadOfOneRequest) {
    // The records hold bare codes, yet the CRSs can then be asked for by URN or by "EPSG:" name,
    // as the request below does.
    configureWith(*config, "<CrsConfiguration><CRS>4326</CRS><CRS>25832</CRS></CrsConfiguration>");
    config->init();
    const Terravex::CrsCreator& creator = config->getCreator();

    Terravex::Crs source = creator.createFromName("urn:ogc:def:crs:EPSG::4326", true, true);
    Terravex::Crs target = creator.createFromName("EPSG:25832", true, true);
    ASSERT_TRUE(source);
    ASSERT_TRUE(target);
    EXPECT_TRUE(source.isHoldingConst());
    EXPECT_TRUE(target.isHoldingConst());
    // The cache is asked with a different form than the request used. Equal addresses show that
    // both forms share one object.
    EXPECT_EQ(config->getFromNameCache("EPSG:4326", true), source.get());
    EXPECT_EQ(config->getFromNameCache("urn:ogc:def:crs:EPSG::25832", true), target.get());

    // EPSG:4326 is latitude first, EPSG:25832 easting first.
    double x = 50.0;
    double y = 8.0;
    // The call overwrites x and y. Latitude 50 and longitude 8 go in, easting and northing come
    // out. Longitude 8 lies one degree west of the zone's central meridian at 9, so the easting of
    // about 428334 is below the 500000 that holds on the meridian.
    source->transformTo(target, x, y);
    EXPECT_NEAR(428333.55, x, 0.5);
    EXPECT_NEAR(5539109.82, y, 0.5);

    // Not configured: refused when only configured CRSs are served.
    EXPECT_THROW(creator.createFromName("EPSG:3857", true, true), Terravex::CrsNotConfigured);
}

// This ties the example file to the code: it must parse, initialise against PROJ and keep the CRSs
// and settings checked below. Whoever edits the example has to keep the two in step.
TEST(ExampleConfiguration, LoadsAndInitialises) {
    std::ifstream file(std::string(TERRAVEX_SOURCE_DIR) + "/examples/orbelin-crs.xml");
    // Stopping here reports a file that cannot be opened as such, and not as a later parse error.
    ASSERT_TRUE(file.good());
    std::stringstream text;
    text << file.rdbuf();
    std::istringstream document(text.str());

    std::unique_ptr<CrsConfig> config = makeProjConfig();
    config->configure(document);
    config->init();
    EXPECT_TRUE(config->isInitialized());
    for (unsigned int code : {4326u, 25832u, 3857u, 31467u, 4258u, 2056u}) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(config->isCrsConfigured(code));
    }
    for (const char* name : {"CRS:84", "GK3", "urn:ogc:def:crs:EPSG::4326", "EPSG:25832"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(config->isCrsConfigured(name));
    }
    // The example's "GK3" puts easting first, while code 31467 by itself has northing first, so
    // this checks that the axis order of the record takes effect.
    EXPECT_TRUE(config->getFromNameCache("GK3", true)->isAxisOrderEastNorthOrLonLat());
    EXPECT_TRUE(config->getFromNameCache("CRS:84", true)->isAxisOrderEastNorthOrLonLat());

    // It is enough that one record suppresses repeated coordinates; the loop collects this over
    // all of them and the result is checked once at the end.
    bool suppressing = false;
    for (const CrsConfigData& record : *config->getConfiguredCrs()) {
        suppressing = suppressing || record.getPreventDoubleCoordinateOutput();
        if (record.getIdentifier() == "EPSG:4326" && !record.isMapped()) {
            // If no number of places is set, value_or gives -1, so the check fails with a plain
            // mismatch. Eight places of a degree and three places of a metre both come to roughly
            // a millimetre on the ground.
            EXPECT_EQ(8, record.getNumberOfDecimalPlaces().value_or(-1));
        }
        if (record.getIdentifier() == "EPSG:25832") {
            EXPECT_EQ(3, record.getNumberOfDecimalPlaces().value_or(-1));
        }
    }
    EXPECT_TRUE(suppressing);
}

} // namespace
