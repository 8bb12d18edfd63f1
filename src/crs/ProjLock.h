// The lock around PROJ point transformations.
#pragma once

#include <mutex>

namespace Terravex {

class ProjLock {
public:
    void lock() { mutex.lock(); }
    void unlock() { mutex.unlock(); }
    bool try_lock() { return mutex.try_lock(); }

private:
    std::mutex mutex;
};

} // namespace Terravex
