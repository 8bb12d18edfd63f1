// Fuzzes CrsCreator::createFromName, the entry every client identifier goes
// through, on a configured and on an unconfigured factory, each without and
// with the lenient client forms (AcceptClientVariants), with each
// combination of its two flags, and createFromOgcHttpUri. A lenient form must
// resolve as its canonical spelling does, and the property must never change
// the codes found for a text. A CRS they return
// is written back, read back into the same codes and used for a
// transformation.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>

#include <terravex/config/CrsConfig.h>
#include <terravex/crs/AbstractCrs.h>
#include <terravex/crs/Crs.h>
#include <terravex/crs/CrsCreator.h>
#include <terravex/errors/TransformationException.h>
#include <terravex/obhelpers/Exception.h>

#include "FuzzSupport.h"
#include "identifiers/ClientVariants.h"

using namespace Terravex;

namespace {

using Codes = std::pair<unsigned int, unsigned int>;

Codes codesOf(const AbstractCrs* crs) {
    return {crs->getPrimaryCode(), crs->getSecCompoundCode()};
}

// The CRS createFromOgcHttpUri makes of uri, checking that nothing but
// Misconfigured leaves it; null when it makes none.
std::unique_ptr<AbstractCrs> readHttpUri(const CrsCreator& creator, const std::string& uri,
                                         const std::string& name) {
    try {
        return std::unique_ptr<AbstractCrs>(creator.createFromOgcHttpUri(uri));
    } catch (const Misconfigured&) {
        fuzz::checkLibraryException();
    } catch (const std::exception& e) {
        fuzz::fail(std::string("createFromOgcHttpUri throws ") + typeid(e).name(), name);
    }
    return nullptr;
}

// Reads text back with createFromName and checks that it gives the codes
// and the axis order of crs.
void readBackByName(const CrsCreator& creator, const AbstractCrs* crs, const std::string& text,
                    const std::string& name) {
    try {
        const Crs again = creator.createFromName(text, true, true);
        if (!again || codesOf(again) != codesOf(crs) ||
            again->isAxisOrderEastNorthOrLonLat() != crs->isAxisOrderEastNorthOrLonLat()) {
            fuzz::fail("read back of '" + text + "' gives another CRS", name);
        }
    } catch (...) {
        fuzz::fail("read back of '" + text + "' throws", name);
    }
}

// Writes the CRS in its output forms and checks that the identifier, the
// URN and the HTTP URI lead back to the same codes, and the OGC names of
// its axis order to the same axis order. borrowed: crs is a configured
// object; answersUris: of a configuration that answers HTTP URIs.
void writeAndReadBack(const CrsCreator& creator, const AbstractCrs* crs, const std::string& name,
                      bool borrowed, bool answersUris) {
    const std::string identifier = crs->getAliasOrIdentifier(false);
    crs->getAliasOrIdentifier(true);
    const std::string urn = crs->getAliasOrAsOgcURN("", false);
    crs->getAliasOrAsOgcURN("6.12", true);
    const std::string httpUri = crs->getAsOgcHttpUri();
    const std::string namingUrn = crs->getAsOgcUrnNamingAxisOrder();
    const std::string curie = crs->getAsSafeCurie();
    try {
        crs->getAsText();
        crs->getAsURL("http://www.opengis.net/gml/srs/epsg.xml", "\x01", "\x01*\x02");
    } catch (...) {
        fuzz::checkLibraryException();
    }
    if (crs->getPrimaryCode() == 0) {
        // Code 0 is no EPSG code: no text names the default or the unknown CRS.
        fuzz::fail("a CRS without code", name);
    }
    if (httpUri.empty() != namingUrn.empty() || (httpUri.empty() && !curie.empty())) {
        fuzz::fail("the OGC names disagree on the axis order", name);
    }
    if (!httpUri.empty()) {
        const std::unique_ptr<AbstractCrs> fromUri = readHttpUri(creator, httpUri, name);
        if (!fromUri || codesOf(fromUri.get()) != codesOf(crs) ||
            fromUri->isAxisOrderEastNorthOrLonLat() != crs->isAxisOrderEastNorthOrLonLat()) {
            fuzz::fail("read back of '" + httpUri + "' gives another CRS", name);
        }
    } else if (!borrowed) {
        // A parsed CRS has EPSG's axis order, which its EPSG URI names.
        fuzz::fail("a CRS in EPSG's axis order without HTTP URI", name);
    }
    if (!curie.empty()) {
        const std::unique_ptr<AbstractCrs> fromCurie = readHttpUri(creator, curie, name);
        if (!fromCurie || fromCurie->getPrimaryCode() != crs->getPrimaryCode() ||
            fromCurie->isAxisOrderEastNorthOrLonLat() != crs->isAxisOrderEastNorthOrLonLat()) {
            fuzz::fail("read back of '" + curie + "' gives another CRS", name);
        }
    }
    if (borrowed && answersUris) {
        for (const std::string& text : {httpUri, namingUrn, curie}) {
            if (!text.empty()) {
                readBackByName(creator, crs, text, name);
            }
        }
    }
    for (const std::string& text : {identifier, urn}) {
        try {
            const Crs again = creator.createFromName(text, true, false);
            if (!again || codesOf(again) != codesOf(crs)) {
                fuzz::fail("read back of '" + text + "' gives other codes", name);
            }
        } catch (...) {
            fuzz::fail("read back of '" + text + "' throws", name);
        }
    }
}

void transform(const AbstractCrs* crs) {
    const AbstractCrs* target = fuzz::configured().getFromNameCache("EPSG:4326", true);
    const bool geographic = crs->isGeographic();
    double x = geographic ? 50.0 : 500000.0;
    double y = geographic ? 8.0 : 5500000.0;
    double z = 100.0;
    try {
        if (crs->getDim() == 3) {
            crs->transformTo(target, x, y, z);
        } else {
            crs->transformTo(target, x, y);
        }
        target->transformTo(crs, x, y);
    } catch (...) {
        fuzz::checkLibraryException();
    }
}

// One call; the codes of the CRS found, if any.
std::optional<Codes> resolve(const CrsConfig& config, const std::string& name,
                             bool throwIfUnavailable, bool onlyConfigured) {
    const CrsCreator& creator = config.getCreator();
    Crs crs(0);
    try {
        crs = creator.createFromName(name, throwIfUnavailable, onlyConfigured);
    } catch (const CrsUnknownSyntaxOrAlias&) {
        if (!throwIfUnavailable) {
            fuzz::fail("CrsUnknownSyntaxOrAlias without throwIfUnavailable", name);
        }
        fuzz::checkLibraryException();
        return std::nullopt;
    } catch (const CrsNotConfigured&) {
        if (!throwIfUnavailable || !onlyConfigured) {
            fuzz::fail("CrsNotConfigured without both flags", name);
        }
        fuzz::checkLibraryException();
        return std::nullopt;
    } catch (const Misconfigured&) {
        fuzz::checkLibraryException();
        return std::nullopt;
    } catch (const ObHelpers::ConversionError&) {
        fuzz::checkLibraryException();
        return std::nullopt;
    } catch (const std::exception& e) {
        fuzz::fail(std::string("createFromName throws ") + typeid(e).name(), name);
    }
    if (!crs) {
        return std::nullopt;
    }
    if (onlyConfigured && !crs.isHoldingConst() && !config.isCrsConfigured(crs->getPrimaryCode())) {
        fuzz::fail("a CRS that is not configured passes onlyConfigured", name);
    }
    if (crs->getDim() != 2 && crs->getDim() != 3) {
        fuzz::fail("dimension outside 2..3", name);
    }
    writeAndReadBack(creator, crs, name, crs.isHoldingConst(),
                     config.getConfigProperty("AcceptOgcHttpUri") == "true");
    transform(crs);
    return codesOf(crs);
}

// The HTTP URI parser on the text itself: a CRS it makes has a code and
// writes a URI that reads back into the same codes and version.
void readAsHttpUri(const CrsCreator& creator, const std::string& name) {
    const std::unique_ptr<AbstractCrs> crs = readHttpUri(creator, name, name);
    if (!crs) {
        return;
    }
    if (crs->getPrimaryCode() == 0) {
        fuzz::fail("an HTTP URI gives a CRS without code", name);
    }
    const std::unique_ptr<AbstractCrs> again = readHttpUri(creator, crs->getAsOgcHttpUri(), name);
    if (!again || codesOf(again.get()) != codesOf(crs.get()) ||
        again->getUrnVersion() != crs->getUrnVersion()) {
        fuzz::fail("the HTTP URI written does not read back", name);
    }
    transform(crs.get());
}

// The configurations: with records (AcceptOgcHttpUri on) and without, each
// strict and lenient (AcceptClientVariants on as well).
const CrsConfig& configurationOf(bool configured, bool lenient) {
    if (configured) {
        return lenient ? fuzz::configuredLenient() : fuzz::configured();
    }
    return lenient ? fuzz::unconfiguredLenient() : fuzz::unconfigured();
}

// A lenient form resolves as its canonical spelling does.
void compareWithCanonical(const CrsConfig& config, const std::string& name,
                          const std::optional<Codes>& codes) {
    std::string canonical;
    if (!identifiers::readClientVariant(name, canonical)) {
        return;
    }
    if (canonical == name) {
        fuzz::fail("a lenient form that is its own canonical spelling", name);
    }
    if (resolve(config, canonical, false, false) != codes) {
        fuzz::fail("a lenient form resolves otherwise than '" + canonical + "'", name);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::configured();
    fuzz::unconfigured();
    fuzz::configuredLenient();
    fuzz::unconfiguredLenient();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    static const struct {
        bool configured;
        bool throwIfUnavailable;
        bool onlyConfigured;
    } calls[] = {{true, false, false}, {true, true, false},  {true, false, true},
                 {true, true, true},   {false, true, false}, {false, false, true}};
    // By configured, then lenient.
    std::optional<Codes> found[2][2];
    for (const bool lenient : {false, true}) {
        for (const auto& call : calls) {
            const CrsConfig& config = configurationOf(call.configured, lenient);
            const std::optional<Codes> codes =
                resolve(config, name, call.throwIfUnavailable, call.onlyConfigured);
            if (!codes) {
                continue;
            }
            std::optional<Codes>& first = found[call.configured ? 0 : 1][lenient ? 1 : 0];
            if (first && *first != *codes) {
                fuzz::fail("the flags change the codes found", name);
            }
            first = codes;
        }
    }
    for (const bool configured : {true, false}) {
        const std::optional<Codes>* const byLenient = found[configured ? 0 : 1];
        // The lenient forms add CRSs; they never change the codes of one found.
        if (byLenient[0] && byLenient[1] != byLenient[0]) {
            fuzz::fail("AcceptClientVariants changes the codes found", name);
        }
        compareWithCanonical(configurationOf(configured, true), name, byLenient[1]);
    }
    readAsHttpUri(fuzz::unconfigured().getCreator(), name);
    return 0;
}
