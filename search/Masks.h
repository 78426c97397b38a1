#pragma once

// The number and text masks of the list lines and the analysis.

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvane {

// "###,###,##0": digits grouped by three with commas, at least one digit ("0" for zero).
std::string FormatGrouped(std::int64_t value);
// A run of width "@": text right-aligned in width characters; a longer text is kept whole.
// Characters, not bytes, are counted (CharacterCount).
std::string RightAligned(const std::string& text, std::size_t width);
// The characters of UTF-8 text; a byte that starts no well-formed sequence counts as one.
std::size_t CharacterCount(const std::string& text);

}  // namespace corvane
