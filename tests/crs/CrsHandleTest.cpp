// The CRS handle: owning and borrowing, copy on write, assignment and moves.
#include <utility>

#include <gtest/gtest.h>

#include <terravex/crs/Crs.h>

#include "CrsTestSupport.h"

namespace Terravex {
namespace test {
namespace {

// Checks how Crs handles share, copy and delete the CRS objects they hold. A handle built from a
// const pointer borrows and one built from a non-const pointer owns, so the casts in the tests
// choose the mode. Each test makes PlainCrs objects, passes them through handles, and reads the
// static counters live and copies to see what the handles did. A test that lends out a CRS has to
// delete it itself, after the handles are done with it.
class CrsHandleTest : public ::testing::Test {
protected:
    // The counters are static and outlive a test, so a leak in one test would otherwise shift the
    // counts of the next.
    void SetUp() override {
        PlainCrs::live = 0;
        PlainCrs::copies = 0;
    }
    // Runs after the locals of the test body are gone, so handles at function scope have already
    // released what they own.
    void TearDown() override { EXPECT_EQ(0, PlainCrs::live) << "a CRS was leaked"; }

    // Returns a raw pointer that the caller must hand to an owning handle or delete.
    PlainCrs* make(unsigned int primary, unsigned int primaryDim = 2, bool eastNorth = true) {
        PlainCrs* crs = new PlainCrs(fixture.creator, fixture.transformer);
        crs->with(primary, 0, primaryDim, 0);
        crs->setAxisOrderEastNorthOrLonLat(eastNorth);
        return crs;
    }

    CreatorFixture fixture;
};

TEST_F(CrsHandleTest, BorrowedCrsIsSharedByCopiesAndNeverDeleted) {
    PlainCrs* cached = make(4326);
    {
        // The constness of the static type alone selects borrowing; the object itself is not
        // const.
        const AbstractCrs* const borrowed = cached;
        Crs first(borrowed);
        Crs second(first);
        Crs third = second;
        for (const Crs* handle : {&first, &second, &third}) {
            EXPECT_TRUE(handle->isHoldingConst());
            EXPECT_EQ(cached, handle->get());
        }
        EXPECT_EQ(0, PlainCrs::copies);
    }
    EXPECT_EQ(1, PlainCrs::live);
    // The handles are gone and the object is still alive, so the test has to free it.
    delete cached;
}

TEST_F(CrsHandleTest, OwnedCrsIsCopiedAndEachHandleDeletesItsOwn) {
    {
        Crs first(static_cast<AbstractCrs*>(make(25832)));
        Crs second(first);
        EXPECT_FALSE(first.isHoldingConst());
        EXPECT_FALSE(second.isHoldingConst());
        EXPECT_NE(first.get(), second.get());
        // Compares by value: two objects at different addresses, with equal codes, dimensions,
        // axis order and alias.
        EXPECT_TRUE(*first.get() == *second.get());
        EXPECT_EQ(2, PlainCrs::live);
    }
    EXPECT_EQ(0, PlainCrs::live);
}

TEST_F(CrsHandleTest, NullAndNumbersGiveEmptyHandles) {
    const Crs fromInt(0);
    const Crs fromLong(0L);
    const Crs fromConst(static_cast<const AbstractCrs*>(nullptr));
    const Crs fromOwned(static_cast<AbstractCrs*>(nullptr));
    for (const Crs* handle : {&fromInt, &fromLong, &fromConst, &fromOwned}) {
        EXPECT_FALSE(static_cast<bool>(*handle));
        EXPECT_EQ(nullptr, handle->get());
        // Even the handle made from a const null pointer does not report a borrowed CRS.
        EXPECT_FALSE(handle->isHoldingConst());
        EXPECT_TRUE(handle->isNotSetOrUnknown());
    }
    const Crs copy(fromInt);
    EXPECT_FALSE(static_cast<bool>(copy));
}

TEST_F(CrsHandleTest, NotSetOrUnknown) {
    PlainCrs* unknown = make(0);
    PlainCrs* defaultCrs = make(0);
    // This leaves the codes 0 and 1, which counts as set, while 0 and 0 is unknown.
    defaultCrs->setDefault();
    const Crs unknownHandle(static_cast<AbstractCrs*>(unknown));
    const Crs defaultHandle(static_cast<AbstractCrs*>(defaultCrs));
    const Crs epsgHandle(static_cast<AbstractCrs*>(make(4326)));
    EXPECT_TRUE(unknownHandle.isNotSetOrUnknown());
    EXPECT_FALSE(defaultHandle.isNotSetOrUnknown());
    EXPECT_FALSE(epsgHandle.isNotSetOrUnknown());
}

TEST_F(CrsHandleTest, ModCopiesABorrowedCrsOnceAndLeavesTheOriginal) {
    PlainCrs* cached = make(4326);
    {
        Crs handle(static_cast<const AbstractCrs*>(cached));
        // The first mod() swaps the borrowed pointer for a copy the handle owns; later calls
        // return that same copy.
        AbstractCrs* changeable = handle.mod();
        EXPECT_NE(cached, changeable);
        EXPECT_FALSE(handle.isHoldingConst());
        changeable->setAlias("changed");
        EXPECT_EQ("", cached->getAlias());
        EXPECT_EQ(changeable, handle.mod());
        AbstractCrs* converted = handle;
        EXPECT_EQ(changeable, converted);
        EXPECT_EQ(1, PlainCrs::copies);
    }
    EXPECT_EQ(1, PlainCrs::live);
    delete cached;

    Crs empty(0);
    EXPECT_EQ(nullptr, empty.mod());
}

TEST_F(CrsHandleTest, ForceDim2DAndWmsAxisOrderCopyOnlyWhenSomethingChanges) {
    // flat already has what both calls ask for, while solid differs in dimension and in axis
    // order.
    PlainCrs* flat = make(4326, 2, true);
    PlainCrs* solid = make(4979, 3, false);
    {
        Crs flatHandle(static_cast<const AbstractCrs*>(flat));
        flatHandle.forceDim2D();
        flatHandle.forceWmsAxisOrder();
        EXPECT_TRUE(flatHandle.isHoldingConst());
        EXPECT_EQ(flat, flatHandle.get());
        EXPECT_EQ(0, PlainCrs::copies);

        Crs solidHandle(static_cast<const AbstractCrs*>(solid));
        solidHandle.forceDim2D();
        EXPECT_FALSE(solidHandle.isHoldingConst());
        EXPECT_NE(solid, solidHandle.get());
        EXPECT_EQ(2u, solidHandle->getDim());
        EXPECT_EQ(3u, solid->getDim());
        EXPECT_EQ(1, PlainCrs::copies);

        // A second handle on the same borrowed object needs a copy of its own, which raises the
        // count from 1 to 2.
        Crs axisHandle(static_cast<const AbstractCrs*>(solid));
        axisHandle.forceWmsAxisOrder();
        EXPECT_FALSE(axisHandle.isHoldingConst());
        EXPECT_TRUE(axisHandle->isAxisOrderEastNorthOrLonLat());
        EXPECT_FALSE(solid->isAxisOrderEastNorthOrLonLat());
        EXPECT_EQ(2, PlainCrs::copies);
    }
    delete flat;
    delete solid;

    // Nothing happens on an empty handle.
    Crs empty(0);
    empty.forceDim2D();
    empty.forceWmsAxisOrder();
    EXPECT_FALSE(static_cast<bool>(empty));
}

TEST_F(CrsHandleTest, MovingLeavesTheSourceEmpty) {
    Crs source(static_cast<AbstractCrs*>(make(4326)));
    const AbstractCrs* held = source.get();
    Crs moved(std::move(source));
    EXPECT_EQ(held, moved.get());
    EXPECT_FALSE(static_cast<bool>(source));
    EXPECT_TRUE(source.isNotSetOrUnknown());
    EXPECT_FALSE(source.isHoldingConst());

    Crs target(static_cast<AbstractCrs*>(make(25832)));
    // The 25832 object that target owned is deleted here, so one instance is left.
    target = std::move(moved);
    EXPECT_EQ(held, target.get());
    EXPECT_FALSE(static_cast<bool>(moved));
    EXPECT_EQ(1, PlainCrs::live);

    // Releasing the old object before taking the new one would destroy the very object being kept.
    target = std::move(target);
    EXPECT_EQ(held, target.get());
    EXPECT_EQ(1, PlainCrs::live);
}

TEST_F(CrsHandleTest, CopyAssignmentReleasesOwnedAndTakesTheSourcesKind) {
    PlainCrs* cached = make(3857);
    Crs borrowing(static_cast<const AbstractCrs*>(cached));
    Crs owning(static_cast<AbstractCrs*>(make(25832)));

    owning = borrowing;
    EXPECT_TRUE(owning.isHoldingConst());
    EXPECT_EQ(cached, owning.get());
    EXPECT_EQ(1, PlainCrs::live);

    Crs other(static_cast<AbstractCrs*>(make(31467)));
    owning = other;
    EXPECT_FALSE(owning.isHoldingConst());
    EXPECT_NE(other.get(), owning.get());
    EXPECT_EQ(31467u, owning->getPrimaryCode());
    // The three are cached, the object in other, and the copy of it that owning made.
    EXPECT_EQ(3, PlainCrs::live);

    const AbstractCrs* before = owning.get();
    owning = owning;
    EXPECT_EQ(before, owning.get());
    EXPECT_EQ(3, PlainCrs::live);

    owning = Crs(0);
    EXPECT_FALSE(static_cast<bool>(owning));
    EXPECT_EQ(2, PlainCrs::live);
    // borrowing lets go before cached is deleted, so no handle is left with a dangling pointer.
    borrowing = Crs(0);
    other = Crs(0);
    delete cached;
}

TEST_F(CrsHandleTest, PointerAssignmentBorrowsOrOwns) {
    PlainCrs* cached = make(3857);
    Crs handle(static_cast<AbstractCrs*>(make(25832)));
    handle = static_cast<const AbstractCrs*>(cached);
    EXPECT_TRUE(handle.isHoldingConst());
    EXPECT_EQ(cached, handle.get());
    EXPECT_EQ(1, PlainCrs::live);

    PlainCrs* fresh = make(31467);
    handle = static_cast<AbstractCrs*>(fresh);
    EXPECT_FALSE(handle.isHoldingConst());
    EXPECT_EQ(fresh, handle.get());
    EXPECT_EQ(2, PlainCrs::live) << "the borrowed CRS must not be deleted";

    handle = static_cast<const AbstractCrs*>(nullptr);
    EXPECT_FALSE(static_cast<bool>(handle));
    EXPECT_FALSE(handle.isHoldingConst());
    EXPECT_EQ(1, PlainCrs::live);
    delete cached;
}

TEST_F(CrsHandleTest, AssigningTheOwnedCrsItselfDeletesNothing) {
    PlainCrs* owned = make(25832);
    Crs handle(static_cast<AbstractCrs*>(owned));
    // The pointer is already held, so deleting the old object first would leave the handle
    // pointing at freed memory.
    handle = static_cast<AbstractCrs*>(owned);
    EXPECT_EQ(owned, handle.get());
    EXPECT_FALSE(handle.isHoldingConst());
    // A const pointer to the object already owned does not turn the handle into a borrower;
    // otherwise nobody would delete it and TearDown would report a leak.
    handle = static_cast<const AbstractCrs*>(owned);
    EXPECT_EQ(owned, handle.get());
    EXPECT_FALSE(handle.isHoldingConst());
    EXPECT_EQ(1, PlainCrs::live);
    EXPECT_EQ(25832u, handle->getPrimaryCode());
}

TEST_F(CrsHandleTest, PointerIdentityComparison) {
    PlainCrs* cached = make(4326);
    // Equal in value but at another address, which is what tells identity from equality below.
    const PlainCrs equalButDistinct(*cached);
    const Crs handle(static_cast<const AbstractCrs*>(cached));
    EXPECT_TRUE(handle == cached);
    EXPECT_FALSE(handle == &equalButDistinct);
    delete cached;
}

} // namespace
} // namespace test
} // namespace Terravex
