// The PROJ lock: a mutex that a batch of points holds for a chunk of points
// at a time, but lets a waiting single point in between two of its points.
// So a single point waits for at most one point of each batch (a plain
// mutex held per chunk made it wait for whole chunks, a p99 of milliseconds
// with 7 batches running), while a batch takes the lock once per chunk
// unless single points are waiting. Between single points it is a plain
// mutex: a waiting point spins only while a batch holds the lock, where the
// hand-off wins; spinning behind another single point burnt cores for
// nothing (2-3 threads: 1.5-3.2 times a mutex's CPU per point).
#pragma once

#include <atomic>
#include <mutex>

namespace Terravex {
namespace process {

// On a cache line of its own: the flags every point reads before it takes
// the lock (the modes, the adapter's state) shared the mutex's line, which
// made 8 threads of single points 0.79-0.80 of the stripped copy's points
// in the same runs (bench_threads), against 0.84-0.88 with a line apart.
class alignas(64) ProjLock {
public:
    // Takes the lock for one point: at once when it is free; behind another
    // point, as a plain mutex does; behind a batch, the point is announced
    // (the batch lets it in after its current point) and spins for up to a
    // hand-off between cores before it sleeps. A point that finds the lock
    // free but loses the race for it waits unannounced: a plain lock() here
    // costs 4.6 ns less per point than try_lock() (3.3 against 7.9 ns with
    // glibc 2.36).
    void lock() {
        if (!batchHolds.load(std::memory_order_relaxed)) {
            mutex.lock();
        } else {
            lockWhenTaken();
        }
    }
    // A point writes nothing beside the mutex; only a batch marks itself
    // (with every point marking itself too, one thread of single points made
    // 7.9-8.2 M points/s against 8.2-8.3).
    void unlock() {
        if (batchHolds.load(std::memory_order_relaxed)) {
            batchHolds.store(false, std::memory_order_relaxed);
        }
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
    // Whether a batch holds the mutex; set and cleared by the batch.
    std::atomic<bool> batchHolds{false};
    std::atomic<int> waitingPoints{0};
};

} // namespace process
} // namespace Terravex
