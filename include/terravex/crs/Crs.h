// Value handle over an AbstractCrs: owns it (deleting it with the handle) or
// borrows a const CRS that belongs to someone else, in practice a CRS cached
// by the configuration. A borrowed CRS is never changed: the first change
// made through the handle replaces it by a private copy.
#pragma once

#include <terravex/crs/AbstractCrs.h>
#include <terravex/export.h>

namespace Terravex {

class CrsConfig;

class TERRAVEX_API Crs {
public:
    // Owns crs; null gives an empty handle.
    Crs(AbstractCrs* crs);
    // Borrows crs; null gives an empty handle.
    Crs(const AbstractCrs* const crs);
    // Empty handles, written as a null literal.
    Crs(int);
    Crs(long);
    // An owned CRS is copied, a borrowed one shared.
    Crs(const Crs& other);
    Crs(Crs&& other) noexcept;
    virtual ~Crs();

    Crs& operator=(const Crs& other);
    Crs& operator=(Crs&& other) noexcept;
    // Borrows crs (nothing happens when it is the CRS already held).
    Crs& operator=(const AbstractCrs* const crs);
    // Owns crs (nothing happens when it is the CRS already held).
    void operator=(AbstractCrs* crs);

    const AbstractCrs* get() const { return crs; }
    const AbstractCrs* operator->() const { return crs; }
    operator const AbstractCrs*() const { return crs; }
    operator const AbstractCrs*() { return crs; }
    // Both forms, so that a test of a non-const handle is not ambiguous with
    // its pointer conversions.
    explicit operator bool() const { return crs != nullptr; }
    explicit operator bool() { return crs != nullptr; }
    bool isHoldingConst() const { return holdingConst; }
    // Empty, or the unknown CRS.
    bool isNotSetOrUnknown() const;
    // Pointer identity.
    bool operator==(const AbstractCrs* const other) const { return crs == other; }

    // A changeable CRS (a borrowed one is first replaced by a private copy);
    // null for an empty handle.
    AbstractCrs* mod();
    operator AbstractCrs*() { return mod(); }

    // Make the CRS two-dimensional / easting first, copying a borrowed CRS
    // only when something changes. Nothing happens on an empty handle.
    void forceDim2D();
    void forceWmsAxisOrder();

private:
    friend class CrsConfig;
    Crs();
    AbstractCrs* getModifiableCopy();
    void slurp(const Crs& other);
    void deleteNonConstCrs();

    AbstractCrs* crs;
    bool holdingConst;
};

} // namespace Terravex
