#include "config/NameTable.h"

#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>

namespace Terravex {
namespace config {

namespace {

inline std::uint64_t hashOf(const std::string& key) noexcept {
    return std::hash<std::string>()(key);
}

} // namespace

std::size_t NameTable::slotFor(const std::string& key, std::uint64_t hash) const noexcept {
    // Linear probing: the slots after the home slot until the key or an
    // empty slot; with at most half the slots used the search ends soon.
    const std::size_t mask = slots.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots[at];
        if (slot.crs == nullptr ||
            (slot.hash == hash && slot.length == key.size() &&
             std::memcmp(characters.data() + slot.offset, key.data(), key.size()) == 0)) {
            return at;
        }
    }
}

const AbstractCrs* NameTable::find(const std::string& key) const noexcept {
    if (count == 0) {
        return nullptr;
    }
    return slots[slotFor(key, hashOf(key))].crs;
}

bool NameTable::insert(const std::string& key, const AbstractCrs* crs) {
    if (crs == nullptr) {
        return false; // a null CRS would read as an empty slot
    }
    const std::uint64_t hash = hashOf(key);
    if (count != 0 && slots[slotFor(key, hash)].crs != nullptr) {
        return false;
    }
    constexpr std::size_t limit = std::numeric_limits<std::uint32_t>::max();
    if (key.size() > limit - characters.size()) {
        throw std::length_error("More than 4 GiB of CRS names");
    }
    if ((count + 1) * 2 > slots.size()) {
        grow();
    }
    const std::uint32_t offset = static_cast<std::uint32_t>(characters.size());
    characters.append(key); // the last step that can throw
    slots[slotFor(key, hash)] = Slot{hash, offset, static_cast<std::uint32_t>(key.size()), crs};
    ++count;
    return true;
}

void NameTable::grow() {
    std::vector<Slot> larger(slots.empty() ? 16 : slots.size() * 2, Slot{0, 0, 0, nullptr});
    const std::size_t mask = larger.size() - 1;
    for (const Slot& slot : slots) {
        if (slot.crs != nullptr) {
            std::size_t at = slot.hash & mask;
            while (larger[at].crs != nullptr) {
                at = (at + 1) & mask;
            }
            larger[at] = slot;
        }
    }
    slots.swap(larger);
}

void NameTable::clear() noexcept {
    std::vector<Slot>().swap(slots);
    std::string().swap(characters);
    count = 0;
}

} // namespace config
} // namespace Terravex
