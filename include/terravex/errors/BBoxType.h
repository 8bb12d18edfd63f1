/// @file
/// An abstract bounding-box type offered to hosts; the library gives it no
/// behaviour and uses it nowhere.
#pragma once

#include <terravex/export.h>

namespace Terravex {

/// A bounding box as a host defines it; the library gives it no behaviour.
class TERRAVEX_API BBoxType {
public:
    virtual ~BBoxType();
    /// Whether the box holds no area.
    virtual bool isEmpty() const = 0;
    /// Number of dimensions of the box.
    virtual unsigned int getDim() const = 0;
};

} // namespace Terravex
