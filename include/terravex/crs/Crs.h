/// @file
/// Value handle over an AbstractCrs: owns it (deleting it with the handle) or
/// borrows a const CRS that belongs to someone else, in practice a CRS cached
/// by the configuration. A borrowed CRS is never changed: the first change
/// made through the handle replaces it by a private copy.
#pragma once

#include <terravex/crs/AbstractCrs.h>
#include <terravex/export.h>

namespace Terravex {

class CrsConfig;

/// The handle through which CRSs are passed: empty, owning or borrowing,
/// copied by value, copy on write. CrsCreator::createFromName returns one.
/// The CRS a handle borrows must outlive it.
class TERRAVEX_API Crs {
public:
    /// Owns crs; null gives an empty handle.
    Crs(AbstractCrs* crs);
    /// Borrows crs; null gives an empty handle.
    Crs(const AbstractCrs* const crs);
    /// An empty handle, written as a null literal.
    Crs(int);
    /// An empty handle, written as a null literal.
    Crs(long);
    /// An owned CRS is copied, a borrowed one shared.
    /// @throws std::bad_alloc
    Crs(const Crs& other);
    /// Takes other's CRS and kind; other becomes empty.
    Crs(Crs&& other) noexcept;
    /// Deletes an owned CRS.
    virtual ~Crs();

    /// Takes a CRS as the copy constructor does, after releasing its own; a
    /// failing copy leaves this handle as it was.
    /// @throws std::bad_alloc
    Crs& operator=(const Crs& other);
    /// Releases its own CRS and takes other's; other becomes empty.
    Crs& operator=(Crs&& other) noexcept;
    /// Borrows crs (nothing happens when it is the CRS already held).
    Crs& operator=(const AbstractCrs* const crs);
    /// Owns crs (nothing happens when it is the CRS already held).
    void operator=(AbstractCrs* crs);

    /// The CRS, read-only; null for an empty handle.
    const AbstractCrs* get() const { return crs; }
    /// The CRS, read-only; the handle must not be empty.
    const AbstractCrs* operator->() const { return crs; }
    /// The CRS, read-only; null for an empty handle.
    operator const AbstractCrs*() const { return crs; }
    /// The CRS, read-only; null for an empty handle.
    operator const AbstractCrs*() { return crs; }
    /// Whether the handle holds a CRS. Both forms, so that a test of a
    /// non-const handle is not ambiguous with its pointer conversions.
    explicit operator bool() const { return crs != nullptr; }
    /// Whether the handle holds a CRS.
    explicit operator bool() { return crs != nullptr; }
    /// Whether the CRS is borrowed (read-only, owned elsewhere).
    bool isHoldingConst() const { return holdingConst; }
    /// Empty, or the unknown CRS.
    bool isNotSetOrUnknown() const;
    /// Pointer identity.
    bool operator==(const AbstractCrs* const other) const { return crs == other; }

    /// A changeable CRS (a borrowed one is first replaced by a private copy);
    /// null for an empty handle. The handle keeps owning it.
    /// @throws std::bad_alloc
    AbstractCrs* mod();
    /// mod() as a conversion. @throws std::bad_alloc
    operator AbstractCrs*() { return mod(); }

    /// Makes the CRS two-dimensional, copying a borrowed CRS only when
    /// something changes. Nothing happens on an empty handle.
    /// @throws std::bad_alloc
    void forceDim2D();
    /// Makes the CRS easting/longitude first, copying a borrowed CRS only
    /// when something changes. Nothing happens on an empty handle.
    /// @throws std::bad_alloc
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
