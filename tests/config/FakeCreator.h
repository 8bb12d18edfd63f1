// A CRS factory for the configuration tests that needs no PROJ: it makes
// FakeCrs objects, which count themselves so that a test can prove every
// object was destroyed exactly once and none outlived its creator, and it
// can be told to fail in the places where the real factory may fail.
#pragma once

#include <memory>
#include <set>
#include <string>

#include <terravex/config/CrsConfig.h>
#include <terravex/crs/AbstractCrs.h>
#include <terravex/crs/Crs.h>
#include <terravex/crs/CrsCreator.h>
#include <terravex/errors/TransformationException.h>

#include "support/FakeCrsSupport.h"

namespace Terravex {
namespace test {

// Object bookkeeping shared by FakeCrs and FakeCreator.
struct FakeLedger {
    static inline std::set<const void*> liveCrs;
    static inline std::set<const void*> liveCreators;
    // Objects made so far; each FakeCrs carries its number as serial, which
    // tells objects apart even when the allocator reuses an address.
    static inline int created = 0;
    // Destructor calls for an object that was not alive (a double delete
    // that the allocator did not catch).
    static inline int destroyedTwice = 0;
    // CRSs destroyed after the creator they refer to.
    static inline int destroyedAfterCreator = 0;

    static void reset() {
        liveCrs.clear();
        liveCreators.clear();
        created = 0;
        destroyedTwice = 0;
        destroyedAfterCreator = 0;
    }
    static bool isLive(const void* crs) { return liveCrs.count(crs) != 0; }
};

// Identifier "EPSG:P" or "EPSG:P*EPSG:S"; 4979 is three-dimensional, a
// compound CRS two plus one; geographic codes are north-east by EPSG.
class FakeCrs : public AbstractCrs {
public:
    FakeCrs(const CrsCreator& creator, unsigned int primary, unsigned int secondary,
            bool epsgDefaults)
        : AbstractCrs(creator, nullTransformer()) {
        track();
        setCode(primary, secondary, epsgDefaults);
    }
    FakeCrs(const FakeCrs& other) : AbstractCrs(other) { track(); }
    FakeCrs& operator=(const FakeCrs&) = delete;
    ~FakeCrs() override {
        if (FakeLedger::liveCrs.erase(this) == 0) {
            ++FakeLedger::destroyedTwice;
        }
        if (FakeLedger::liveCreators.count(&getCreator()) == 0) {
            ++FakeLedger::destroyedAfterCreator;
        }
    }

    AbstractCrs* copy() const override { return new FakeCrs(*this); }
    double getUnitEquivalentInM() const override { return isGeographic() ? 111319.4907931134 : 1; }
    bool isCartesian() const override { return !isGeographic(); }
    bool isGeographic() const override {
        return primaryCode == 4326 || primaryCode == 4258 || primaryCode == 4979;
    }
    void setDimFromCodes() override {
        primaryDim = primaryCode == 4979 ? 3 : 2;
        secCompoundDim = secCompoundCode != 0 ? 1 : 0;
    }
    void setCode(unsigned int primary, unsigned int secondary, bool init) override {
        primaryCode = primary;
        secCompoundCode = secondary;
        identifier = epsgIdentifier(primary, secondary);
        if (init) {
            setEpsgStandardAxisOrder();
            setDimFromCodes();
        }
    }
    void setEpsgStandardAxisOrder() override { axisOrderEastNorthOrLonLat = !isGeographic(); }
    void setCustomProperties(unsigned int primary, unsigned int secondary, bool eastNorth,
                             double primaryScale, double secondaryScale) override {
        primaryCode = primary;
        secCompoundCode = secondary;
        axisOrderEastNorthOrLonLat = eastNorth;
        primaryScaleFactor = primaryScale;
        secCompoundScaleFactor = secondaryScale;
    }

    int serial = 0;

private:
    void track() {
        FakeLedger::liveCrs.insert(this);
        serial = ++FakeLedger::created;
    }
};

// The serial of a FakeCrs, 0 for null or any other object.
inline int serialOf(const AbstractCrs* crs) {
    const FakeCrs* fake = dynamic_cast<const FakeCrs*>(crs);
    return fake != nullptr ? fake->serial : 0;
}

// Reads "EPSG:P", "EPSG:P*EPSG:S", bare codes and the OGC URN forms
// "urn:ogc:def:crs:EPSG:V:P", "urn:x-ogc:...", and the compound
// "urn:ogc:def:crs[,crs]:EPSG:V:P,crs:EPSG:V:S"; every code a plain number.
class FakeCreator : public CrsCreator {
public:
    explicit FakeCreator(const CrsConfig& config) : config(config) {
        FakeLedger::liveCreators.insert(this);
    }
    ~FakeCreator() override { FakeLedger::liveCreators.erase(this); }

    const AbstractCrs* getFromNameCache(const std::string& name,
                                        bool throwIfMissing) const override {
        return config.getFromNameCache(name, throwIfMissing);
    }
    const AbstractCrs* getFromCodeCache(const std::string& code,
                                        bool throwIfMissing) const override {
        return config.getFromCodeCache(code, throwIfMissing);
    }

    Crs createFromName(const std::string& name, bool throwIfUnavailable,
                       bool onlyConfigured) const override {
        if (const AbstractCrs* cached = getFromNameCache(name, false)) {
            return Crs(cached);
        }
        AbstractCrs* made = readUrn(name);
        if (made == nullptr) {
            made = createFromEPSG(name, true);
        }
        if (made == nullptr) {
            if (throwIfUnavailable) {
                throw CrsUnknownSyntaxOrAlias(name);
            }
            return Crs(0);
        }
        if (onlyConfigured && !isCrsAllowed(made)) {
            delete made;
            if (throwIfUnavailable) {
                throw CrsNotConfigured(name);
            }
            return Crs(0);
        }
        return Crs(made);
    }

    AbstractCrs* createFromCode(unsigned int primary, unsigned int secondary,
                                bool epsgDefaults) const override {
        if (unknownCodes.count(primary) != 0) {
            throw Misconfigured("no definition for code " + std::to_string(primary));
        }
        return new FakeCrs(*this, primary, secondary, epsgDefaults);
    }
    void init() override {
        ++initCalls;
        if (failInit) {
            throw Misconfigured("fake init failed");
        }
    }
    AbstractCrs* createDefault() const override { return createFromCode(0, 1, false); }
    AbstractCrs* createUnknown() const override { return createFromCode(0, 0, false); }

    AbstractCrs* createFromEPSG(const std::string& name, bool epsgDefaults) const override {
        std::string text = name;
        std::string secondText;
        if (text.compare(0, 5, "EPSG:") == 0) {
            text = text.substr(5);
            const std::size_t star = text.find("*EPSG:");
            if (star != std::string::npos) {
                secondText = text.substr(star + 6);
                text = text.substr(0, star);
            }
        } else {
            const std::size_t star = text.find('*');
            if (star != std::string::npos) {
                secondText = text.substr(star + 1);
                text = text.substr(0, star);
            }
        }
        unsigned int primary = 0;
        unsigned int secondary = 0;
        if (!readCode(text, primary) || (!secondText.empty() && !readCode(secondText, secondary))) {
            return nullptr;
        }
        return createFromCode(primary, secondary, epsgDefaults);
    }

    // Counts its calls and fails as told; createFromName does not come here.
    AbstractCrs* createFromURN(const std::string& name) const override {
        ++urnCalls;
        if (urnCalls == throwOnUrnCall) {
            throw Misconfigured("fake URN failure");
        }
        if (urnYieldsNothing) {
            return nullptr;
        }
        return readUrn(name);
    }

    // Codes createFromCode refuses with Misconfigured, as PROJ does a code
    // it has no definition for.
    std::set<unsigned int> unknownCodes;
    bool failInit = false;
    bool urnYieldsNothing = false;
    // createFromURN throws Misconfigured on this call (counting from 1).
    int throwOnUrnCall = 0;
    mutable int urnCalls = 0;
    int initCalls = 0;

protected:
    bool isCrsAllowed(const AbstractCrs* const crs) const override {
        return config.isCrsConfigured(crs->getPrimaryCode());
    }

private:
    AbstractCrs* readUrn(const std::string& name) const {
        std::string rest;
        if (name.compare(0, 12, "urn:ogc:def:") == 0) {
            rest = name.substr(12);
        } else if (name.compare(0, 14, "urn:x-ogc:def:") == 0) {
            rest = name.substr(14);
        } else {
            return nullptr;
        }
        if (rest.compare(0, 4, "crs,") == 0) {
            rest = rest.substr(4);
        }
        std::string version;
        unsigned int primary = 0;
        unsigned int secondary = 0;
        const std::size_t comma = rest.find(',');
        if (!readMember(rest.substr(0, comma), version, primary)) {
            return nullptr;
        }
        if (comma != std::string::npos) {
            std::string secondVersion;
            if (!readMember(rest.substr(comma + 1), secondVersion, secondary)) {
                return nullptr;
            }
        }
        AbstractCrs* made = createFromCode(primary, secondary, true);
        made->setUrnVersion(version);
        return made;
    }
    static bool readCode(const std::string& text, unsigned int& code) {
        if (text.empty() || text.size() > 9 ||
            text.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        code = static_cast<unsigned int>(std::stoul(text));
        return true;
    }
    // "crs:EPSG:" version ":" code
    static bool readMember(const std::string& text, std::string& version, unsigned int& code) {
        if (text.compare(0, 9, "crs:EPSG:") != 0) {
            return false;
        }
        const std::size_t colon = text.find(':', 9);
        if (colon == std::string::npos) {
            return false;
        }
        version = text.substr(9, colon - 9);
        return readCode(text.substr(colon + 1), code);
    }

    const CrsConfig& config;
};

// A configuration whose protected operations the tests call directly.
class ExposedConfig : public CrsConfig {
public:
    using CrsConfig::cacheLongNameAndCode;
    using CrsConfig::cleanCodeAndIdentifierCache;
    using CrsConfig::reinit;
};

// A configuration owning a FakeCreator; the creator stays reachable for
// setting its failure switches.
struct FakeConfig {
    FakeConfig() : config(new ExposedConfig()), creator(new FakeCreator(*config)) {
        config->injectCreator(creator);
    }
    std::unique_ptr<ExposedConfig> config;
    FakeCreator* creator;
};

} // namespace test
} // namespace Terravex
