// The PROJ lock: a mutex that a batch of points holds for a chunk of points
// at a time, but lets a waiting single point in between two of its points.
// So a single point waits for at most one point of each batch (a plain
// mutex held per chunk made it wait for whole chunks, a p99 of milliseconds
// with 7 batches running), while a batch takes the lock once per chunk
// unless single points are waiting.
#pragma once

#include <atomic>
#include <mutex>

namespace Terravex {
namespace process {

class ProjLock {
public:
    // Takes the lock for one point: at once when it is free; else the point
    // is announced (batches holding the lock let it in after their current
    // point) and spins for up to a hand-off between cores, then sleeps.
    // Every point that waits is announced, also one that finds the mutex
    // taken before held says so: unannounced, it slept on the mutex while
    // batches took it again and again (up to 35 ms with 7 batches running).
    void lock() {
        if (!held.load(std::memory_order_relaxed) && mutex.try_lock()) {
            held.store(true, std::memory_order_relaxed);
            return;
        }
        lockWhenTaken();
    }
    void unlock() {
        held.store(false, std::memory_order_relaxed);
        mutex.unlock();
    }

    // Takes the lock for a batch: after the points announced now have had
    // it, or after a few hand-offs' time, whichever comes first.
    void lockForBatch();

    // Called by a batch holding the lock between two points: when a single
    // point is waiting, lets it in and takes the lock back as lockForBatch
    // does. True when the lock was let go (things found under it are to be
    // looked up again).
    bool letWaitingPointIn() {
        if (waitingPoints.load(std::memory_order_relaxed) == 0) {
            return false;
        }
        unlock();
        lockForBatch();
        return true;
    }

private:
    void lockWhenTaken();

    std::mutex mutex;
    // Whether some thread holds the mutex; set and cleared by the holder.
    std::atomic<bool> held{false};
    std::atomic<int> waitingPoints{0};
};

} // namespace process
} // namespace Terravex
