/*
 * Two lookups by text: a hash table that gives each distinct text a number, and a search for a
 * name in a recorded directory listing. Both return positions rather than copies, and SIZE_MAX
 * stands for a free slot in the first and for a missing name in the second.
 */
#include "platform/DetailsIndex.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <numeric>

namespace corvane::hostplatform {

// The size is a power of two because probing masks the hash instead of dividing: n = 100 gives 256
// slots. A larger table from earlier use is kept and only emptied.
void TextIndex::Reset(std::size_t n) {
    // At most half full, so that a probe ends soon.
    const std::size_t size = std::bit_ceil(std::max<std::size_t>(16, 2 * n));
    if (slots_.size() < size) {
        slots_.assign(size, Slot{});
    } else {
        std::fill(slots_.begin(), slots_.end(), Slot{});
    }
    used_ = 0;
}

std::pair<std::size_t, bool> TextIndex::Emplace(std::string_view text, std::size_t next) {
    // Growing comes before the mask is taken, as it changes the table size. With 16 slots the
    // ninth text triggers it; an index never reset starts from none and gets 16.
    if (2 * (used_ + 1) > slots_.size()) Grow();
    const std::size_t hash = std::hash<std::string_view>{}(text);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        Slot& slot = slots_[at];
        if (slot.number == SIZE_MAX) {
            slot = {hash, text, next};
            ++used_;
            return {next, true};
        }
        if (slot.hash == hash && slot.text == text) return {slot.number, false};
    }
}

void TextIndex::Grow() {
    std::vector<Slot> old(std::max<std::size_t>(16, 2 * slots_.size()));
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    // Stored hashes are reused, and no texts are compared since those in the table already differ.
    for (const Slot& slot : old) {
        if (slot.number == SIZE_MAX) continue;
        std::size_t at = slot.hash & mask;
        while (slots_[at].number != SIZE_MAX) at = (at + 1) & mask;
        slots_[at] = slot;
    }
}

std::size_t FindListedName(HostState::ListedDir& d, std::string_view wanted) {
    const std::vector<std::string>& upper = d.upper;
    // Equal lengths are the only sign that the order is built. Equal names sort by position, so
    // the search lands on the earliest.
    if (d.byName.size() != upper.size()) {
        d.byName.resize(upper.size());
        std::iota(d.byName.begin(), d.byName.end(), std::uint32_t{0});
        std::sort(d.byName.begin(), d.byName.end(), [&](std::uint32_t a, std::uint32_t b) {
            const int order = upper[a].compare(upper[b]);
            return order < 0 || (order == 0 && a < b);
        });
    }
    const auto it = std::lower_bound(
        d.byName.begin(), d.byName.end(), wanted,
        [&](std::uint32_t n, std::string_view name) { return std::string_view(upper[n]) < name; });
    if (it == d.byName.end() || upper[*it] != wanted) return SIZE_MAX;
    return *it;
}

std::size_t FindListedName(HostState::ListedDir& d, std::string_view wanted, std::size_t& cursor) {
    // A miss leaves the cursor where it was, so the next name in order is still found at once.
    const std::size_t found =
        cursor < d.upper.size() && d.upper[cursor] == wanted ? cursor : FindListedName(d, wanted);
    if (found != SIZE_MAX) cursor = found + 1;
    return found;
}

}  // namespace corvane::hostplatform
