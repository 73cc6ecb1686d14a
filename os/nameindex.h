// NameIndex: the names of one folder, found ignoring ASCII case at a cost that does not grow with
// how many there are. The names stand back to back in one block of memory; an open-addressing
// table of their places, keyed by each name folded to lower case, leads to every spelling of a
// name at once. Reading 50,000 names into it takes a few milliseconds and a handful of
// allocations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "os/folderlisting.h"

namespace pelliwick {

class NameIndex {
public:
    void clear();
    // The whole index anew from a folder's listing, each name once: fill(append) calls
    // append(name, type) for each name. The table is made once, at the end.
    template <typename Fill>
    void assign(Fill&& fill) {
        clear();
        fill([this](std::string_view name, EntryType type) { append(name, type); });
        rebuild(slotsFor(m_entries.size()));
    }
    // Adds `name` (with the listing's type) unless that very spelling is there already.
    void add(std::string_view name, EntryType type);
    // Removes that very spelling, if there.
    void remove(std::string_view name);

    // Calls f(spelling, type) for every name equal to `name` ignoring case.
    template <typename F>
    void forEachSpelling(std::string_view name, F&& f) const {
        if (m_slots.empty()) {
            return;
        }
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = hashOf(name) & mask;; at = (at + 1) & mask) {
            const std::uint32_t slot = m_slots[at];
            if (slot == kEmpty) {
                return;
            }
            const Entry& entry = m_entries[slot];
            if (!entry.removed && sameIgnoringCase(nameOf(entry), name)) {
                f(nameOf(entry), entry.type);
            }
        }
    }
    // Calls f(name, type) for every name.
    template <typename F>
    void forEach(F&& f) const {
        for (const Entry& entry : m_entries) {
            if (!entry.removed) {
                f(nameOf(entry), entry.type);
            }
        }
    }

private:
    struct Entry {
        std::uint32_t offset;
        std::uint32_t length;
        EntryType type;
        bool removed;
    };
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;

    static std::size_t hashOf(std::string_view name);
    static bool sameIgnoringCase(std::string_view a, std::string_view b);
    std::string_view nameOf(const Entry& entry) const {
        return std::string_view(m_names).substr(entry.offset, entry.length);
    }
    void rebuild(std::size_t slots);
    void compact();
    void append(std::string_view name, EntryType type);
    static std::size_t slotsFor(std::size_t names);

    std::string m_names;
    std::vector<Entry> m_entries;
    std::vector<std::uint32_t> m_slots;  // indexes into m_entries; a power of two of them
    std::size_t m_removed = 0;
};

}  // namespace pelliwick
