/*
 * Implements a handle to a coordinate reference system that either owns its object or borrows a
 * const one, with holdingConst telling which. Copying a borrowing handle shares the pointer,
 * copying an owning one clones the object, and only an owned object is ever deleted. Changes go
 * through getModifiableCopy, which first swaps a borrowed object for an owned copy, so the
 * lender's object stays as it was.
 */
#include <terravex/crs/Crs.h>

namespace Terravex {

Crs::Crs() : crs(nullptr), holdingConst(false) {}

Crs::Crs(AbstractCrs* crs) : crs(crs), holdingConst(false) {}

// A borrowed CRS is only ever read through the handle; the pointer is kept
// non-const so that one field serves both kinds of handle.
Crs::Crs(const AbstractCrs* const crs)
    : crs(const_cast<AbstractCrs*>(crs)), holdingConst(crs != nullptr) {}

// An exact match for int spares a literal 0 the ambiguous choice between the two pointer
// constructors; the value itself is ignored.
Crs::Crs(int) : Crs() {}

Crs::Crs(long) : Crs() {}

Crs::Crs(const Crs& other) : crs(nullptr), holdingConst(other.holdingConst) {
    slurp(other);
}

Crs::Crs(Crs&& other) noexcept : crs(other.crs), holdingConst(other.holdingConst) {
    other.crs = nullptr;
    other.holdingConst = false;
}

Crs::~Crs() {
    deleteNonConstCrs();
}

Crs& Crs::operator=(const Crs& other) {
    if (&other == this) {
        return *this;
    }
    // The copy is made before anything is released, so that a failing copy
    // leaves this handle as it was.
    Crs copy(other);
    deleteNonConstCrs();
    crs = copy.crs;
    holdingConst = copy.holdingConst;
    // Otherwise the destructor of copy would delete the object this handle has just taken over.
    copy.crs = nullptr;
    return *this;
}

Crs& Crs::operator=(Crs&& other) noexcept {
    if (&other == this) {
        return *this;
    }
    deleteNonConstCrs();
    crs = other.crs;
    holdingConst = other.holdingConst;
    other.crs = nullptr;
    other.holdingConst = false;
    return *this;
}

Crs& Crs::operator=(const AbstractCrs* const other) {
    if (other == crs) {
        return *this;
    }
    deleteNonConstCrs();
    crs = const_cast<AbstractCrs*>(other);
    holdingConst = other != nullptr;
    return *this;
}

void Crs::operator=(AbstractCrs* other) {
    if (other == crs) {
        return;
    }
    deleteNonConstCrs();
    crs = other;
    holdingConst = false;
}

bool Crs::isNotSetOrUnknown() const {
    return crs == nullptr || crs->isUnknown();
}

AbstractCrs* Crs::mod() {
    return getModifiableCopy();
}

void Crs::forceDim2D() {
    // Tested first so that a borrowed CRS that is already 2D is not cloned for nothing.
    if (crs != nullptr && crs->getDim() != 2) {
        getModifiableCopy()->forceDim2D();
    }
}

void Crs::forceWmsAxisOrder() {
    if (crs != nullptr && !crs->isAxisOrderEastNorthOrLonLat()) {
        getModifiableCopy()->forceWmsAxisOrder();
    }
}

AbstractCrs* Crs::getModifiableCopy() {
    if (crs == nullptr) {
        return nullptr;
    }
    if (holdingConst) {
        crs = crs->copy();
        // Cleared only after copy() has returned, so a throwing copy leaves the handle borrowing.
        holdingConst = false;
    }
    return crs;
}

void Crs::slurp(const Crs& other) {
    if (other.crs == nullptr) {
        crs = nullptr;
    } else if (other.holdingConst) {
        crs = other.crs;
    } else {
        crs = other.crs->copy();
    }
}

// Leaves crs dangling after a delete, so callers must overwrite it at once or be ending.
void Crs::deleteNonConstCrs() {
    if (crs != nullptr && !holdingConst) {
        delete crs;
    }
}

} // namespace Terravex
