#include "platform/DosText.h"

namespace corvane::host {

std::string AsciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiUpper(c);
    return out;
}

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

bool IsDosVisibleName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\' || u < 0x20 || u == 0x7f) return false;
    }
    return true;
}

bool IsValidPattern(std::string_view pattern) {
    if (pattern.empty()) return false;
    for (char c : pattern) {
        if (c == ':' || c == '/') return false;
    }
    return IsDosVisibleName(pattern);
}

namespace {

// Length of the character starting at name[i]: one byte, or a whole UTF-8 sequence so that "?"
// stands for one character of a non-ASCII name.
std::size_t CharLength(std::string_view name, std::size_t i) {
    const auto lead = static_cast<unsigned char>(name[i]);
    std::size_t n = 1;
    if (lead >= 0xc2 && lead <= 0xdf)
        n = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
        n = 3;
    else if (lead >= 0xf0 && lead <= 0xf4)
        n = 4;
    if (i + n > name.size()) return 1;
    for (std::size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(name[i + k]) & 0xc0) != 0x80) return 1;
    }
    return n;
}

// Iterative glob match with one backtrack point (the last "*"), linear in practice.
bool GlobMatches(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0;
    std::size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += CharLength(name, n);
        } else if (p < pattern.size() && AsciiUpper(pattern[p]) == AsciiUpper(name[n])) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            starN += CharLength(name, starN);
            n = starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// "*" and then plain ASCII text ("*.DLL"): the name ends with that text. Every ASCII byte of a
// name starts a character, so the star reaches each of them and the match is the same.
bool IsStarThenAsciiText(std::string_view pattern) {
    if (pattern.size() < 2 || pattern[0] != '*') return false;
    for (char c : pattern.substr(1)) {
        if (c == '*' || c == '?' || static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

bool EndsWithIgnoringCase(std::string_view name, std::string_view text) {
    if (name.size() < text.size()) return false;
    const std::string_view tail = name.substr(name.size() - text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (AsciiUpper(tail[i]) != AsciiUpper(text[i])) return false;
    }
    return true;
}

}  // namespace

bool WildcardMatches(std::string_view pattern, std::string_view name) {
    // The patterns of every search, decided without the general match.
    if (pattern == "*" || pattern == "*.*") return true;
    if (IsStarThenAsciiText(pattern)) return EndsWithIgnoringCase(name, pattern.substr(1));
    if (GlobMatches(pattern, name)) return true;
    // DOS split a name into base and extension; an empty extension matched ".*".
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos) {
        return GlobMatches(pattern.substr(0, pattern.size() - 2), name);
    }
    return false;
}

}  // namespace corvane::host
