#pragma once

// Names for the cases of parameterised tests, so that a CTest line says which case it is and
// stays the same from build to build (the default is the case's index, or a dump of its bytes).

#include <cctype>
#include <string>
#include <string_view>

namespace corvane::testing {

// The text as a test-name identifier: letters and digits kept, "*" and "?" spelled out, every
// other run of characters one underscore.
inline std::string CaseIdentifier(std::string_view text) {
    std::string name;
    auto separate = [&name] {
        if (!name.empty() && name.back() != '_') name += '_';
    };
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            name += c;
        } else if (c == '*' || c == '?') {
            separate();
            name += c == '*' ? "Star" : "Any";
            name += '_';
        } else {
            separate();
        }
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name.empty() ? std::string("Empty") : name;
}

}  // namespace corvane::testing
