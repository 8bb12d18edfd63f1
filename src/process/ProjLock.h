// The PROJ lock: a mutex that a batch of points holds for a chunk of points
// at a time, but lets a waiting single point in between two of its points.
// So a single point waits for at most one point of each batch (a plain
// mutex held per chunk made it wait for whole chunks, a p99 of milliseconds
// with 7 batches running), while a batch takes the lock once per chunk
// unless single points are waiting. While no batch runs it is a plain
// mutex: spinning or announcing behind another single point burnt cores
// for nothing (2-3 threads: 1.5-3.2 times a mutex's CPU per point).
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
    // Takes the lock for one point. While no batch runs, as a plain mutex
    // does (a plain lock() costs 3.5-4.6 ns less per point than try_lock()
    // with glibc 2.36). While one runs, at once when the lock is free, and
    // otherwise announced: a batch holding the lock lets the point in after
    // its current point, one about to take it waits a moment for the point,
    // and behind a batch the point spins for up to a hand-off between cores
    // before it sleeps. A point asleep in the mutex unannounced was
    // passed by the batches again and again: beside 7 batch threads, waits
    // of up to 150 ms, and 24,800 points in a second where a plain mutex
    // served 53,900. Only a point that was asleep already when the first
    // batch began waits unannounced beside batches.
    void lock() {
        if (runningBatches.load(std::memory_order_relaxed) == 0) {
            mutex.lock();
        } else {
            lockBesideBatches();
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

    // Marks a batch as running while it lives, from before the batch first
    // takes the lock until it is done with it, so that single points
    // waiting meanwhile announce themselves.
    class BatchRun {
    public:
        explicit BatchRun(ProjLock& lock) : lock(lock) {
            lock.runningBatches.fetch_add(1, std::memory_order_relaxed);
        }
        ~BatchRun() { lock.runningBatches.fetch_sub(1, std::memory_order_relaxed); }
        BatchRun(const BatchRun&) = delete;
        BatchRun& operator=(const BatchRun&) = delete;

    private:
        ProjLock& lock;
    };

    // Takes the lock for a batch (within a BatchRun): after the points
    // announced now have had it, or after a few hand-offs' time, whichever
    // comes first.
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
    void lockBesideBatches();

    std::mutex mutex;
    // Whether a batch holds the mutex; set and cleared by the batch.
    std::atomic<bool> batchHolds{false};
    // The single points announced, and the batches running (BatchRun).
    std::atomic<int> waitingPoints{0};
    std::atomic<int> runningBatches{0};
};

} // namespace process
} // namespace Terravex
