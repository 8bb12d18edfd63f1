// Allocation failures while building, copying and assigning exceptions: the
// standard allocation failure propagates and nothing acquired is leaked.
//
// This program's operator new counts live allocations and can be made to
// fail the n-th allocation from now.
#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include <terravex/errors/TransformationException.h>
#include <terravex/obhelpers/Exception.h>

namespace {

// Blocks handed out by allocate() and not yet passed to release(). Both counters are
// constant-initialized, so they are ready before any dynamic initializer in the program allocates.
std::atomic<long> liveAllocations{0};
// Allocations left before the failing one; negative: never fail.
std::atomic<long> allocationsBeforeFailure{-1};

void* allocate(std::size_t size) {
    // fetch_sub returns the old value, so a counter of 2 lets two allocations pass (seeing 2 and
    // 1), and the third sees 0 and throws. That leaves the counter at -1, and the first test then
    // keeps every later allocation succeeding.
    if (allocationsBeforeFailure.load() >= 0 && allocationsBeforeFailure.fetch_sub(1) == 0) {
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would be mistaken for running out of memory, so at least
    // one byte is requested.
    void* p = std::malloc(size != 0 ? size : 1);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    ++liveAllocations;
    return p;
}

void release(void* p) noexcept {
    if (p != nullptr) {
        --liveAllocations;
        std::free(p);
    }
}

} // namespace

// The plain, array and sized forms are all replaced together, so that each block from malloc goes
// back through free and is counted once in each direction.
void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    release(p);
}

namespace {

using namespace Terravex;

// Runs operation with the n-th allocation failing, for n = 0, 1, ... until
// it succeeds; every failed run must release what it had acquired. Returns
// the number of failed runs.
int failEveryAllocationOnce(const std::function<void()>& operation) {
    // An operation with three allocations fails for n = 0, 1 and 2, succeeds at n = 3 and returns
    // 3. The bound of 100 ends the loop for an operation that never gets through.
    for (int n = 0; n < 100; ++n) {
        const long before = liveAllocations.load();
        bool failed = false;
        allocationsBeforeFailure = n;
        try {
            operation();
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        // Disarm before anything else allocates. After a successful run the counter stands at 0,
        // so the next allocation, even one made by the test framework, would throw.
        allocationsBeforeFailure = -1;
        if (!failed) {
            return n;
        }
        // The balance is checked for failed runs only; a successful operation may keep memory, as
        // an assignment to an outer object does.
        EXPECT_EQ(liveAllocations.load(), before) << "allocation " << n << " failing";
    }
    ADD_FAILURE() << "never succeeded";
    return -1;
}

TEST(AllocationFailure, NothingAcquiredLeaks) {
    // The null entry takes the copying code through a parameter that has no text, between two that
    // do.
    const char* const parameters[] = {"one", nullptr, "three"};
    const TransExecException transExec("proj failed");
    const structured_exception withEverything("name", true, "Terravex", "k", 3, parameters, true);
    const struct {
        const char* name;
        std::function<void()> operation;
    } cases[] = {
        {"base construction",
         [&] { structured_exception e("name", true, "Terravex", "k", 3, parameters, true); }},
        {"base copy", [&] { structured_exception copy(withEverything); }},
        {"TransExecException construction", [] { TransExecException e("proj failed"); }},
        {"TransExecException copy", [&] { TransExecException copy(transExec); }},
        {"CrsUnknownSyntaxOrAlias construction", [] { CrsUnknownSyntaxOrAlias e("EPSG:x"); }},
        {"FileNotFoundException construction",
         [] { ObHelpers::FileNotFoundException e("no file"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Zero would mean that the operation never allocated and so nothing was tested; -1 means
        // that it never succeeded.
        EXPECT_GT(failEveryAllocationOnce(c.operation), 0);
    }
}

TEST(AllocationFailure, FailedAssignmentLeavesTheTargetAsItWas) {
    const char* const sourceParameters[] = {"s1", "s2"};
    const char* const targetParameters[] = {"t1"};
    const structured_exception source("source", true, "ObHelpers", "sk", 2, sourceParameters, true);
    // The target differs from the source in subsystem, key, diagnostics and parameter count, so a
    // half-done assignment shows up in at least one of the checks below.
    structured_exception target("target", false, "Terravex", "tk", 1, targetParameters, true);
    const int failures = failEveryAllocationOnce([&] {
        try {
            target = source;
        } catch (const std::bad_alloc&) {
            // The failing allocation has already set the counter to -1, so these checks can
            // allocate freely. The target is shared by all runs, so each failure must leave it fit
            // for the next one.
            EXPECT_STREQ(target.getSubsystem(), "Terravex");
            EXPECT_STREQ(target.getMessageKey(), "tk");
            EXPECT_EQ(target.getDiagnosticBuffer(), nullptr);
            EXPECT_EQ(target.getParameterCount(), 1u);
            EXPECT_STREQ(target.getParameter(0), "t1");
            // Rethrown so that failEveryAllocationOnce counts the run as failed and goes on to the
            // next n.
            throw;
        }
    });
    EXPECT_GT(failures, 0);
    // The last run succeeded, so the target now holds the source's values.
    EXPECT_STREQ(target.getMessageKey(), "sk");
    EXPECT_STREQ(target.getParameter(1), "s2");
}

TEST(AllocationFailure, FailedSetParametersKeepsTheOldParameters) {
    Misconfigured e("x");
    const char* const parameters[] = {"a", "b"};
    const int failures = failEveryAllocationOnce([&] {
        try {
            e.setParameters(2, parameters);
        } catch (const std::bad_alloc&) {
            // The constructor filed "x" as the only parameter, and that one must survive each
            // failed replacement.
            EXPECT_EQ(e.getParameterCount(), 1u);
            EXPECT_STREQ(e.getParameter(0), "x");
            throw;
        }
    });
    EXPECT_GT(failures, 0);
    EXPECT_EQ(e.getParameterCount(), 2u);
    EXPECT_STREQ(e.getParameter(1), "b");
}

} // namespace
