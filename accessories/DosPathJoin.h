#pragma once

#include <string>

namespace corvane::accessories {

// A directory and a name joined with exactly one backslash, also at a drive root ("C:" and
// "C:\" both give "C:\NAME").
inline std::string JoinDosPath(std::string directory, const std::string& name) {
    while (!directory.empty() && directory.back() == '\\') directory.pop_back();
    return directory + '\\' + name;
}

}  // namespace corvane::accessories
