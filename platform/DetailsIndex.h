#pragma once

// The lookups of the details step (HostDetails.cpp), made for its main thread: a group of
// requests finds its directories and their names without a heap allocation per directory or
// per file.

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/HostState.h"

namespace corvane::hostplatform {

// Numbers by text (the directories of one group of requests and those above them): one array of
// slots with open addressing, so that finding or adding a text allocates nothing once room is
// reserved. The texts are not copied: each must outlive the index.
class TextIndex {
public:
    // Room for n texts before it grows; forgets every text.
    void Reset(std::size_t n);
    // The number of text, which is given number next when it is new (second: it was new).
    std::pair<std::size_t, bool> Emplace(std::string_view text, std::size_t next);

private:
    struct Slot {
        std::size_t hash = 0;
        std::string_view text;
        std::size_t number = SIZE_MAX;  // SIZE_MAX: the slot is free
    };
    void Grow();

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

// The position in d.upper of the first name equal to wanted, SIZE_MAX if none: a binary search
// of d.byName, which is built here on the first call after d was recorded.
std::size_t FindListedName(HostState::ListedDir& d, std::string_view wanted);
// The same, found at once at cursor while names are asked in listing order; cursor goes on past a
// name found.
std::size_t FindListedName(HostState::ListedDir& d, std::string_view wanted, std::size_t& cursor);

}  // namespace corvane::hostplatform
