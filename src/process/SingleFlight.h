// The keys some thread is making right now, so that each key is made once
// however many threads need it at the same time: the first claims it and
// makes it, the others wait until it is settled and then look again for
// what was made (a failed making leaves nothing, and the next claims it).
// Used for the definitions of codes and for the shared operations of pairs.
#pragma once

#include <condition_variable>
#include <mutex>
#include <unordered_set>

namespace Terravex {
namespace process {

template <class Key, class Hash = std::hash<Key>> class SingleFlight {
public:
    // Claims key for the calling thread and returns true when no thread has
    // it; the caller makes it and then settles it. Otherwise waits until the
    // thread that has it settles it, and returns false. held is the lock the
    // caller holds on what the made keys are stored in: a claim taken under
    // it cannot miss a making that ends under it, and it is let go for the
    // wait (and taken again before the return). Takes the single flight's
    // own mutex under held.
    template <class Lock> bool claimOrWait(const Key& key, Lock& held) {
        std::unique_lock<std::mutex> guard(mutex);
        if (pending.insert(key).second) {
            return true;
        }
        held.unlock();
        settled.wait(guard, [&] { return pending.count(key) == 0; });
        guard.unlock();
        held.lock();
        return false;
    }

    // What find gives for key, or else what make makes of it, stored by
    // store: the one protocol of every creation the library keeps. find and
    // store run with held (the lock on what the made keys are stored in)
    // held, make without it; a thread that finds key being made waits for
    // it and looks again. find gives something that tests false for "not
    // there" (a pointer, an optional); store takes what make gave and gives
    // what the call returns. The claim ends (on a throw too) before held is
    // let go after store, so that a looker either finds what was stored or
    // claims key itself. What find, make or store throws goes through;
    // held is held again then only if it was when the throw came.
    template <class Lock, class Find, class Make, class Store>
    auto findOrMake(const Key& key, Lock& held, const Find& find, const Make& make,
                    const Store& store) -> decltype(find()) {
        for (;;) {
            if (auto found = find()) {
                return found;
            }
            if (claimOrWait(key, held)) {
                break;
            }
        }
        struct Settling {
            SingleFlight& flight;
            const Key& key;
            ~Settling() { flight.settle(key); }
        } settling{*this, key};
        held.unlock();
        auto made = make();
        held.lock();
        return store(std::move(made));
    }

    // Claims key without waiting: true when no thread had it.
    bool tryClaim(const Key& key) {
        const std::lock_guard<std::mutex> guard(mutex);
        return pending.insert(key).second;
    }

    // Ends the claim of key and wakes the threads waiting for it.
    void settle(const Key& key) {
        {
            const std::lock_guard<std::mutex> guard(mutex);
            pending.erase(key);
        }
        settled.notify_all();
    }

private:
    std::mutex mutex;
    std::unordered_set<Key, Hash> pending;
    std::condition_variable settled;
};

} // namespace process
} // namespace Terravex
