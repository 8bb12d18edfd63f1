// The refusal of an EPSG code whose definition has no horizontal part (a
// vertical CRS, a height system) as the primary CRS of a CRS object. It is a
// Misconfigured to every caller; createFromName, asked not to throw, tells
// it apart and answers with an empty handle, as for any CRS it cannot offer.
#pragma once

#include <string>

#include <terravex/errors/TransformationException.h>
#include <terravex/obhelpers/Conversion.h>

namespace Terravex {

class NoHorizontalPart : public Misconfigured {
public:
    explicit NoHorizontalPart(unsigned int code)
        : Misconfigured("Failed to configure CRS " + ObHelpers::convertNumericToText(code) +
                        ". Its definition has no horizontal part: a vertical CRS is valid only "
                        "as the second member of a compound CRS.") {}
};

} // namespace Terravex
