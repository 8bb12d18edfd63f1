// The table behind the configuration's name and code caches: texts to
// configured CRSs, filled while the configuration is set up and then read by
// every request. Open addressing in one array of slots, each holding the
// key's hash, where its characters lie and the CRS, with the characters of
// every key in one buffer: a hit reads a slot and the key's characters, two
// cache lines, where std::unordered_map reads its bucket, the node before,
// the node and the key's own buffer (a hit through the factory on shuffled
// names of 5000 configured CRSs: 25 ns, against 41-55 ns).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Terravex {

class AbstractCrs;

namespace config {

class NameTable {
public:
    // The CRS entered under exactly key (byte-wise, case-sensitive), or null.
    // Read-only: callable on several threads at once while nothing inserts.
    const AbstractCrs* find(const std::string& key) const noexcept;
    // Enters crs under key unless the key is present or crs is null; true
    // if entered. When it throws (std::bad_alloc, std::length_error past 4 GiB
    // of keys) the table is as it was.
    bool insert(const std::string& key, const AbstractCrs* crs);
    // Removes every key and frees the table's memory.
    void clear() noexcept;
    // The number of keys.
    std::size_t size() const noexcept { return count; }

private:
    struct Slot {
        std::uint64_t hash;
        std::uint32_t offset; // of the key's characters in characters
        std::uint32_t length;
        const AbstractCrs* crs; // null: an empty slot
    };

    // The index of the slot holding key (hash its hash), or of the empty
    // slot where the search for it ends.
    std::size_t slotFor(const std::string& key, std::uint64_t hash) const noexcept;
    // Doubles the slots (at least 16), keeping every key.
    void grow();

    std::vector<Slot> slots; // a power of two of them, at most half used
    std::string characters;
    std::size_t count = 0;
};

} // namespace config
} // namespace Terravex
