#include "search/Masks.h"

namespace corvane {

std::string FormatGrouped(std::int64_t value) {
    // Work on the magnitude as unsigned so that the most negative value has a magnitude too.
    const std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const std::string digits = std::to_string(magnitude);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (value < 0) out += '-';
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::size_t CharacterCount(const std::string& text) {
    // Nearly every name and path is plain ASCII: one character per byte. The bytes are or-ed
    // together without a branch, which the compiler does many at a time.
    unsigned char high = 0;
    for (const char c : text) high |= static_cast<unsigned char>(c);
    if (high < 0x80) return text.size();
    // Names are UTF-8: a well-formed multi-byte sequence is one character; any other byte is
    // one character of its own, as the windows show it.
    std::size_t count = 0;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++count) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0xC2   ? 1
                             : lead < 0xE0 ? 2
                             : lead < 0xF0 ? 3
                             : lead < 0xF5 ? 4
                                           : 1;
        for (std::size_t k = 1; k < length; ++k) {
            if (i + k >= n || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                length = 1;
                break;
            }
        }
        i += length;
    }
    return count;
}

std::string RightAligned(const std::string& text, std::size_t width) {
    const std::size_t characters = CharacterCount(text);
    return characters >= width ? text : std::string(width - characters, ' ') + text;
}

}  // namespace corvane
