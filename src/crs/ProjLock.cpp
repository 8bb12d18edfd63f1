#include "crs/ProjLock.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <type_traits>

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
// Results the holder keeps before it gives them back to their slots.
constexpr unsigned int maxPendingResults = 16;
// Spins before a waiting thread starts yielding its time slice.
constexpr unsigned int spinsBeforeYield = 4096;
// Spins between two looks of a waiting thread at its slot; once it yields,
// it looks after every yield. Every look pulls the slot's line back from the
// holder, which then waits for it again when it gives the result back;
// looking less often lets the holder run the posted jobs faster, at the cost
// of a waiter noticing its result a little later.
constexpr unsigned int pausesBetweenLooks = 16;

// A thread's id as a number to start the search for a slot from. pthread_t
// is an integer on glibc and a pointer on other systems.
#if defined(__unix__)
template <class ThreadId> std::uint64_t threadNumber(ThreadId id) {
    if constexpr (std::is_pointer<ThreadId>::value) {
        return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(id));
    } else {
        return static_cast<std::uint64_t>(id);
    }
}
#endif

// The index of the lowest set bit of bits, which is not 0.
inline unsigned int lowestBit(std::uint64_t bits) {
#if defined(__GNUC__) || defined(__clang__)
    return static_cast<unsigned int>(__builtin_ctzll(bits));
#else
    unsigned int index = 0;
    for (; (bits & 1u) == 0; bits >>= 1) {
        ++index;
    }
    return index;
#endif
}

// Asks for the line at address for writing.
inline void prefetchForWriting(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address, 1);
#else
    (void)address;
#endif
}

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
    std::uint64_t home = threadNumber(pthread_self());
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
    // Results of short jobs run here that have not gone back to their slots
    // yet. A waiting thread keeps looking at its slot, which takes the line
    // away from this thread; writing a result then waits for the line, and
    // every write after it waits too. Results go back a few at a time, so
    // that their lines travel together and the holder waits once for all of
    // them.
    struct Result {
        Slot* slot;
        std::uint8_t outcome;
        alignas(8) unsigned char job[maxJobSize];
    };
    Result results[maxPendingResults];
    unsigned int pending = 0;
    auto giveBack = [&] {
        for (unsigned int k = 0; k < pending; ++k) {
            Slot& slot = *results[k].slot;
            std::memcpy(slot.job, results[k].job, slot.jobSize);
            slot.state.store(results[k].outcome, std::memory_order_release);
        }
        pending = 0;
    };
    // Each taken slot's line sits in its waiting thread's cache: ask for all
    // of them at once, for writing, so that their transfers overlap each
    // other and the job run before them.
    auto prefetchSlots = [this](std::uint64_t taken) {
        for (; taken != 0; taken &= taken - 1) {
            prefetchForWriting(&slots[lowestBit(taken)]);
        }
    };

    std::uint64_t bits = posted.exchange(0, std::memory_order_acquire);
    prefetchSlots(bits);
    for (int round = 0; round < maxRounds && bits != 0; ++round) {
        const bool last = round + 1 == maxRounds;
        std::uint64_t next = 0;
        while (bits != 0) {
            const unsigned int index = lowestBit(bits);
            bits &= bits - 1;
            if (bits == 0) {
                // Before the round's last job: take the jobs posted for the
                // next round and ask for their slots, and give the round's
                // other results back, so that those lines travel while the
                // last job runs and its waiting threads can post again.
                if (!last) {
                    next = posted.exchange(0, std::memory_order_acquire);
                    prefetchSlots(next);
                }
                giveBack();
            } else if (pending == maxPendingResults) {
                giveBack();
            }
            Slot& slot = slots[index];
            Result& result = results[pending++];
            result.slot = &slot;
            result.outcome = done;
            // The job runs on a copy here, so that the waiting thread's line
            // moves as few times as possible.
            std::memcpy(result.job, slot.job, slot.jobSize);
            try {
                slot.task(result.job);
            } catch (...) {
                errors[index] = std::current_exception();
                result.outcome = failed;
            }
            if (slot.length == Length::longJob) {
                // Its caller has waited long enough already.
                giveBack();
            }
        }
        giveBack();
        if (next == 0 && !last) {
            // Nothing had been posted before the last job: what came while
            // it ran.
            next = posted.exchange(0, std::memory_order_acquire);
            prefetchSlots(next);
        }
        bits = next;
    }
}

void ProjLock::run(Task task, void* job, std::size_t jobSize, Length length) {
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
    slot->length = length;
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
