#pragma once

// Small text rules of the DOS view shared by the host platform's parts: ASCII-only case folding,
// the names a DOS path can carry, and file-name wildcards.

#include <string>
#include <string_view>

namespace corvane::host {

inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string AsciiUpper(std::string_view text);
std::string AsciiLower(std::string_view text);

// A host name holding a backslash or a control character would be split or misread by every
// DOS path, display line and log line built from it, so the DOS view never shows it.
bool IsDosVisibleName(std::string_view name);

// A file-name pattern: no drive or path part, no character that no listed name may hold.
bool IsValidPattern(std::string_view pattern);

// Whole-name match ignoring ASCII case: "*" any run, "?" exactly one character; a pattern that
// ends in ".*" also matches the names without that extension, so "*.*" matches every name.
bool WildcardMatches(std::string_view pattern, std::string_view name);

}  // namespace corvane::host
