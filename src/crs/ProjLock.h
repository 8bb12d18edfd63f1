// The lock around PROJ point transformations.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>

namespace Terravex {

// Runs the tasks given to it one at a time, whatever the thread. It is a
// combining lock: a thread that finds the lock held posts its task in a slot
// and waits, and whichever thread holds the lock runs every posted task
// before it lets go. Under contention the tasks thus run in batches on one
// core, and PROJ's working data stays in that core's cache instead of moving
// between cores at every hand-off, which is what makes a plain mutex slow
// here. Waiting is spinning, with yielding after a while.
class ProjLock {
public:
    using Task = void (*)(void* argument);

    ProjLock() = default;
    ProjLock(const ProjLock&) = delete;
    ProjLock& operator=(const ProjLock&) = delete;

    // Runs task(argument) while no other task or holder of this lock runs,
    // possibly on another thread that holds the lock; returns when it has
    // run. An exception of task reaches the caller, the lock released.
    void run(Task task, void* argument);

    // Plain exclusive use, for one-off work under the lock. unlock() first
    // runs the tasks posted meanwhile.
    void lock();
    bool try_lock() {
        return !held.load(std::memory_order_relaxed) &&
               !held.exchange(true, std::memory_order_acquire);
    }
    void unlock() {
        if (posted.load(std::memory_order_relaxed) != 0) {
            runPosted();
        }
        held.store(false, std::memory_order_release);
    }

private:
    static constexpr unsigned int slotCount = 64;

    // One posted task. A slot is claimed by one waiting caller at a time.
    struct alignas(64) Slot {
        std::atomic<bool> claimed{false};
        std::atomic<bool> done{false};
        Task task = nullptr;
        void* argument = nullptr;
        std::exception_ptr error;
    };

    Slot* claimSlot();
    // Runs the tasks posted so far; the caller holds the lock. Never throws.
    void runPosted() noexcept;
    static void pause(unsigned int& spins);

    alignas(64) std::atomic<bool> held{false};
    // Bit i set: slot i holds a task that has not been taken yet.
    alignas(64) std::atomic<std::uint64_t> posted{0};
    Slot slots[slotCount];
};

} // namespace Terravex
