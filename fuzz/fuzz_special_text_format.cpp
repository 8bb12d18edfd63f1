// Fuzzes CrsCreator::createFromSpecialTextFormat (name ";" axis ";" scale
// [";" compound scale]) on the configured factory. A CRS it returns is written
// in the text form again, which must read back into an equal CRS.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>

#include <terravex/config/CrsConfig.h>
#include <terravex/crs/AbstractCrs.h>
#include <terravex/crs/CrsCreator.h>
#include <terravex/errors/TransformationException.h>
#include <terravex/obhelpers/Exception.h>

#include "FuzzSupport.h"

using namespace Terravex;

namespace {

// The text form writes 15 significant digits, and the compound scale factor
// only for a compound CRS.
bool nearlyEqual(double a, double b) {
    return a == b || std::fabs(a - b) <= 1e-14 * std::fabs(a);
}

bool sameProperties(const AbstractCrs& a, const AbstractCrs& b) {
    return a.getPrimaryCode() == b.getPrimaryCode() &&
           a.getSecCompoundCode() == b.getSecCompoundCode() &&
           a.isAxisOrderEastNorthOrLonLat() == b.isAxisOrderEastNorthOrLonLat() &&
           a.getDim() == b.getDim() &&
           nearlyEqual(a.getPrimaryScaleFactor(), b.getPrimaryScaleFactor()) &&
           (a.getSecCompoundCode() == 0 ||
            nearlyEqual(a.getSecCompoundScaleFactor(), b.getSecCompoundScaleFactor()));
}

std::unique_ptr<AbstractCrs> parse(const std::string& text) {
    const CrsCreator& creator = fuzz::configured().getCreator();
    try {
        return std::unique_ptr<AbstractCrs>(creator.createFromSpecialTextFormat(text));
    } catch (const FatalSubsystemError&) {
        if (!text.empty()) {
            fuzz::fail("FatalSubsystemError for a text that is not empty", text);
        }
        fuzz::checkLibraryException();
    } catch (const CrsNotConfigured&) {
        fuzz::checkLibraryException();
    } catch (const ObHelpers::ConversionError&) {
        fuzz::checkLibraryException();
    } catch (const std::exception& e) {
        fuzz::fail(std::string("createFromSpecialTextFormat throws ") + typeid(e).name(), text);
    }
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::configured();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::unique_ptr<AbstractCrs> crs = parse(text);
    if (!crs) {
        return 0;
    }
    std::string written;
    try {
        written = crs->getAsText();
    } catch (const ObHelpers::UnexpectedException&) {
        return 0; // a scale factor too small or too large for the short decimal form
    }
    const std::unique_ptr<AbstractCrs> again = parse(written);
    if (!again || !sameProperties(*crs, *again)) {
        fuzz::fail("text form '" + written + "' does not read back", text);
    }
    return 0;
}
