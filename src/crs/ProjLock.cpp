#include "crs/ProjLock.h"

#include <cstring>
#include <functional>
#include <thread>

#if defined(__unix__)
#include <pthread.h>
#endif

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace Terravex {

namespace {

// Rounds of taking the posted jobs that one holder runs before it lets go;
// jobs posted later are run by the next holder.
constexpr int maxRounds = 16;
// Spins before a waiting thread starts yielding its time slice.
constexpr unsigned int spinsBeforeYield = 4096;
// Spins between two looks of a waiting thread at its slot; once it yields,
// it looks after every yield. Every look pulls the slot's line back from the
// holder, which then waits for it again when it writes the result; looking
// less often lets the holder run the posted jobs faster, at the cost of a
// waiter noticing its result a little later.
constexpr unsigned int pausesBetweenLooks = 16;

} // namespace

void ProjLock::pause(unsigned int& spins, unsigned int pauses) {
    if (spins < spinsBeforeYield) {
        spins += pauses;
#if defined(__x86_64__) || defined(__i386__)
        for (unsigned int k = 0; k < pauses; ++k) {
            _mm_pause();
        }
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
    // Each thread starts at a slot of its own (by its id), so that claiming
    // rarely meets another thread.
#if defined(__unix__)
    std::uint64_t home = static_cast<std::uint64_t>(pthread_self());
#else
    std::uint64_t home = std::hash<std::thread::id>()(std::this_thread::get_id());
#endif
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
        // Each taken slot's line sits in its waiting thread's cache: ask for
        // all of them at once, for writing, so that their transfers overlap
        // the jobs run before them instead of stalling each job in turn.
        for (std::uint64_t ahead = bits; ahead != 0; ahead &= ahead - 1) {
            __builtin_prefetch(&slots[__builtin_ctzll(ahead)], 1);
        }
        while (bits != 0) {
            const unsigned int index = static_cast<unsigned int>(__builtin_ctzll(bits));
            bits &= bits - 1;
            if (bits == 0) {
                // The round's last job: the posting threads keep taking the
                // posted set's line, so ask for it back while the job runs.
                __builtin_prefetch(&posted, 1);
            }
            Slot& slot = slots[index];
            // The job runs on a copy here and goes back in one burst, so
            // that the waiting thread's line moves as few times as possible.
            alignas(8) unsigned char job[maxJobSize];
            std::memcpy(job, slot.job, slot.jobSize);
            std::uint8_t outcome = done;
            try {
                slot.task(job);
            } catch (...) {
                errors[index] = std::current_exception();
                outcome = failed;
            }
            std::memcpy(slot.job, job, slot.jobSize);
            slot.state.store(outcome, std::memory_order_release);
        }
    }
}

void ProjLock::run(Task task, void* job, std::size_t jobSize) {
    Slot* slot = nullptr;
    if (!try_lock()) {
        slot = jobSize <= maxJobSize ? claimSlot() : nullptr;
        if (slot == nullptr) {
            lock();
        }
    }
    if (slot == nullptr) {
        // The lock is ours: run the job here, then what was posted meanwhile.
        std::exception_ptr error;
        try {
            task(job);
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
    slot->jobSize = static_cast<std::uint32_t>(jobSize);
    std::memcpy(slot->job, job, jobSize);
    slot->state.store(waiting, std::memory_order_relaxed);
    const unsigned int index = static_cast<unsigned int>(slot - slots);
    posted.fetch_or(std::uint64_t(1) << index, std::memory_order_release);

    // Wait until a holder has run the job, or take the lock and run it (and
    // the others) here. A holder runs every job posted before it took the
    // lock, so once this thread has held the lock its job has run.
    unsigned int spins = 0;
    std::uint8_t outcome;
    while ((outcome = slot->state.load(std::memory_order_acquire)) == waiting) {
        if (try_lock()) {
            unlock();
            outcome = slot->state.load(std::memory_order_acquire);
            break;
        }
        pause(spins, pausesBetweenLooks);
    }
    std::memcpy(job, slot->job, jobSize);
    std::exception_ptr error;
    if (outcome == failed) {
        error = std::move(errors[index]);
        errors[index] = nullptr;
    }
    slot->state.store(idle, std::memory_order_relaxed);
    slot->claimed.store(false, std::memory_order_release);
    if (error) {
        std::rethrow_exception(error);
    }
}

} // namespace Terravex
