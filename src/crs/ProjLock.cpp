#include "crs/ProjLock.h"

#include <functional>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace Terravex {

namespace {

// Rounds of taking the posted tasks that one holder runs before it lets go;
// tasks posted later are run by the next holder.
constexpr int maxRounds = 4;
// Spins before a waiting thread starts yielding its time slice.
constexpr unsigned int spinsBeforeYield = 4096;

} // namespace

void ProjLock::pause(unsigned int& spins) {
    if (spins < spinsBeforeYield) {
        ++spins;
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#endif
    } else {
        std::this_thread::yield();
    }
}

void ProjLock::lock() {
    unsigned int spins = 0;
    while (!try_lock()) {
        pause(spins);
    }
}

ProjLock::Slot* ProjLock::claimSlot() {
    // Each thread starts at a slot of its own (by a hash of its id), so that
    // claiming rarely meets another thread.
    std::uint64_t home = std::hash<std::thread::id>()(std::this_thread::get_id());
    home = (home * 0x9e3779b97f4a7c15ull) >> 58;
    for (unsigned int k = 0; k < slotCount; ++k) {
        Slot& slot = slots[(home + k) % slotCount];
        if (!slot.claimed.load(std::memory_order_relaxed) &&
            !slot.claimed.exchange(true, std::memory_order_acquire)) {
            return &slot;
        }
    }
    return nullptr;
}

void ProjLock::runPosted() noexcept {
    for (int round = 0; round < maxRounds; ++round) {
        std::uint64_t bits = posted.exchange(0, std::memory_order_acquire);
        if (bits == 0) {
            return;
        }
        while (bits != 0) {
            Slot& slot = slots[__builtin_ctzll(bits)];
            bits &= bits - 1;
            try {
                slot.task(slot.argument);
            } catch (...) {
                slot.error = std::current_exception();
            }
            slot.done.store(true, std::memory_order_release);
        }
    }
}

void ProjLock::run(Task task, void* argument) {
    Slot* slot = nullptr;
    if (!try_lock()) {
        slot = claimSlot();
        if (slot == nullptr) {
            lock();
        }
    }
    if (slot == nullptr) {
        // The lock is ours: run the task here, then what was posted meanwhile.
        std::exception_ptr error;
        try {
            task(argument);
        } catch (...) {
            error = std::current_exception();
        }
        unlock();
        if (error) {
            std::rethrow_exception(error);
        }
        return;
    }

    slot->task = task;
    slot->argument = argument;
    slot->done.store(false, std::memory_order_relaxed);
    const std::uint64_t bit = std::uint64_t(1) << (slot - slots);
    posted.fetch_or(bit, std::memory_order_release);

    // Wait until a holder has run the task, or take the lock and run it (and
    // the others) here. A holder runs every task posted before it took the
    // lock, so once this thread has held the lock its task has run.
    unsigned int spins = 0;
    while (!slot->done.load(std::memory_order_acquire)) {
        if (try_lock()) {
            unlock();
            break;
        }
        pause(spins);
    }
    // Pairs with the release store of done when another holder ran the task.
    while (!slot->done.load(std::memory_order_acquire)) {
    }

    std::exception_ptr error = std::move(slot->error);
    slot->error = nullptr;
    slot->claimed.store(false, std::memory_order_release);
    if (error) {
        std::rethrow_exception(error);
    }
}

} // namespace Terravex
