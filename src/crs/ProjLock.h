// The lock around PROJ point transformations.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>

namespace Terravex {

// Runs the tasks given to it one at a time, whatever the thread. It is a
// combining lock: a thread that finds the lock held copies its job into a
// slot and waits, and whichever thread holds the lock runs every posted job
// before it lets go. Under contention the jobs thus run in batches on one
// core, and PROJ's working data stays in that core's cache instead of moving
// between cores at every hand-off, which is what makes a plain mutex slow
// here; each posted job costs the holder one cache line of the waiting
// thread (its slot, holding the job itself). Waiting is spinning, with
// yielding after a while.
class ProjLock {
public:
    // A task gets the job (a copy of the caller's when run on another thread)
    // and may change it; the changes reach the caller's job.
    using Task = void (*)(void* job);
    // The largest job run() takes.
    static constexpr std::size_t maxJobSize = 48;

    ProjLock() = default;
    ProjLock(const ProjLock&) = delete;
    ProjLock& operator=(const ProjLock&) = delete;

    // How long a job runs, for when its result goes back to a waiting
    // caller: the results of short jobs (one point) go back a few at a time,
    // so that the holder waits for the callers' cache lines once for several
    // jobs; a long job's (a batch) goes back as soon as it has run.
    enum class Length : std::uint8_t { shortJob, longJob };

    // Runs task(job) while no other task or holder of this lock runs,
    // possibly on another thread that holds the lock; returns when it has
    // run. job points to jobSize (at most maxJobSize) bytes of a trivially
    // copyable object. An exception of task reaches the caller, the lock
    // released.
    void run(Task task, void* job, std::size_t jobSize, Length length = Length::shortJob);

    // Plain exclusive use, for one-off work under the lock. unlock() first
    // runs the jobs posted meanwhile.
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

    enum SlotState : std::uint8_t { idle, waiting, done, failed };

    // One posted job, claimed by one waiting caller at a time; one cache line.
    struct alignas(64) Slot {
        std::atomic<bool> claimed{false};
        std::atomic<std::uint8_t> state{idle};
        Length length = Length::shortJob;
        std::uint32_t jobSize = 0;
        Task task = nullptr;
        alignas(8) unsigned char job[maxJobSize];
    };
    static_assert(sizeof(Slot) == 64, "a slot is one cache line");

    Slot* claimSlot();
    // Runs the jobs posted so far; the caller holds the lock. Never throws.
    void runPosted() noexcept;
    // Waits before a waiting thread looks again: pauses spins while it is
    // still spinning (spins counts them), one yield of its time slice after.
    static void pause(unsigned int& spins, unsigned int pauses = 1);

    alignas(64) std::atomic<bool> held{false};
    // Bit i set: slot i holds a job that has not been taken yet.
    alignas(64) std::atomic<std::uint64_t> posted{0};
    Slot slots[slotCount];
    // The exception of a failed job, by slot; touched only on failures.
    std::exception_ptr errors[slotCount];
};

} // namespace Terravex
