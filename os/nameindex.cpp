/*
 * Keeps three structures in step: the text of the names, the entries that point into it, and a
 * hash table of entry indexes probed slot by slot. Adding extends all three; removing only marks
 * the entry, whose text and slot stay until a rebuild. Compacting renumbers the entries, so the
 * table must be refilled right after it.
 */
#include "os/nameindex.h"

#include "base/asciicase.h"

namespace pelliwick {

// Folds case just as sameIgnoringCase does, so every spelling of a name starts probing at the same
// slot. The high half is mixed into the low one because the callers' mask keeps only low bits.
std::size_t NameIndex::hashOf(std::string_view name) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : name) {
        hash = (hash ^ static_cast<unsigned char>(lowerAscii(c))) * 1099511628211ull;
    }
    return static_cast<std::size_t>(hash ^ (hash >> 32));
}

bool NameIndex::sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

void NameIndex::clear() {
    m_names.clear();
    m_entries.clear();
    m_slots.clear();
    m_removed = 0;
}

void NameIndex::rebuild(std::size_t slots) {
    // Removed names go; the table is made anew at the size asked for.
    if (m_removed > 0) {
        compact();
    }
    m_slots.assign(slots, kEmpty);
    // Stands for a modulo only while the slot count is a power of two.
    const std::size_t mask = slots - 1;
    for (std::uint32_t i = 0; i < m_entries.size(); ++i) {
        std::size_t at = hashOf(nameOf(m_entries[i])) & mask;
        while (m_slots[at] != kEmpty) {
            at = (at + 1) & mask;
        }
        m_slots[at] = i;
    }
}

void NameIndex::compact() {
    std::vector<Entry> kept;
    kept.reserve(m_entries.size() - m_removed);
    std::string names;
    names.reserve(m_names.size());
    for (const Entry& entry : m_entries) {
        if (!entry.removed) {
            kept.push_back(
                {static_cast<std::uint32_t>(names.size()), entry.length, entry.type, false});
            names.append(nameOf(entry));
        }
    }
    m_names.swap(names);
    m_entries.swap(kept);
    m_removed = 0;
}

std::size_t NameIndex::slotsFor(std::size_t names) {
    std::size_t slots = 16;
    // At most a quarter full when made: 3 names get 16 slots, 4 names need 20 and get 32.
    while (slots < 4 * (names + 1)) {
        slots *= 2;
    }
    return slots;
}

void NameIndex::append(std::string_view name, EntryType type) {
    m_entries.push_back({static_cast<std::uint32_t>(m_names.size()),
                         static_cast<std::uint32_t>(name.size()), type, false});
    m_names.append(name);
}

void NameIndex::add(std::string_view name, EntryType type) {
    bool there = false;
    forEachSpelling(
        name, [&](std::string_view spelling, EntryType) { there = there || spelling == name; });
    if (there) {
        return;
    }
    // Kept at most half full, counting removed names, which still take their slots.
    if (2 * (m_entries.size() + 1) > m_slots.size()) {
        // With 16 slots the ninth entry leads here. If five of the eight before it were removed,
        // slotsFor(3) gives 16 again and the rebuild just drops them.
        rebuild(slotsFor(m_entries.size() - m_removed));
    }
    const auto index = static_cast<std::uint32_t>(m_entries.size());
    append(name, type);
    const std::size_t mask = m_slots.size() - 1;
    std::size_t at = hashOf(name) & mask;
    while (m_slots[at] != kEmpty) {
        at = (at + 1) & mask;
    }
    m_slots[at] = index;
}

void NameIndex::remove(std::string_view name) {
    if (m_slots.empty()) {
        return;
    }
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t at = hashOf(name) & mask; m_slots[at] != kEmpty; at = (at + 1) & mask) {
        Entry& entry = m_entries[m_slots[at]];
        if (!entry.removed && nameOf(entry) == name) {
            // The slot stays filled: emptying it would end probes early and hide colliding names
            // placed after it.
            entry.removed = true;
            ++m_removed;
            return;
        }
    }
}

}  // namespace pelliwick
