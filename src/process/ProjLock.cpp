#include "process/ProjLock.h"

#include <chrono>
#include <thread>

namespace Terravex {
namespace process {

namespace {

using Clock = std::chrono::steady_clock;

// About what handing the lock and PROJ's working data to another core
// costs here (0.35 to 1 us): waiting longer than that, a thread sleeps.
constexpr std::chrono::nanoseconds handOff{1000};

// Tells the processor the thread is spinning.
inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

} // namespace

void ProjLock::lockBesideBatches() {
    if (mutex.try_lock()) {
        return;
    }
    waitingPoints.fetch_add(1, std::memory_order_relaxed);
    const Clock::time_point until = Clock::now() + handOff;
    bool locked = false;
    do {
        for (int i = 0; i < 4; ++i) {
            relax();
        }
        locked = !batchHolds.load(std::memory_order_relaxed) && mutex.try_lock();
    } while (!locked && Clock::now() < until);
    if (!locked) {
        mutex.lock();
    }
    waitingPoints.fetch_sub(1, std::memory_order_relaxed);
}

void ProjLock::lockForBatch() {
    if (waitingPoints.load(std::memory_order_relaxed) != 0) {
        const Clock::time_point until = Clock::now() + 2 * handOff;
        do {
            std::this_thread::yield();
        } while (waitingPoints.load(std::memory_order_relaxed) != 0 && Clock::now() < until);
    }
    mutex.lock();
    batchHolds.store(true, std::memory_order_relaxed);
}

} // namespace process
} // namespace Terravex
