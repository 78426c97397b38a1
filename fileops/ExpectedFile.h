// The file a row was listed with, held for the platform's actions on its path while one
// action runs.
#pragma once

#include <optional>
#include <string>

#include "platform/Platform.h"

namespace corvane {

// For its lifetime the platform's actions on path take only the file listed there.
class ExpectedFileScope {
public:
    ExpectedFileScope(Platform& platform, const std::string& path,
                      const std::optional<ListedFile>& listed)
        : platform_(platform) {
        platform_.ExpectListed(path, listed);
    }
    ~ExpectedFileScope() { platform_.ExpectListed({}, std::nullopt); }
    ExpectedFileScope(const ExpectedFileScope&) = delete;
    ExpectedFileScope& operator=(const ExpectedFileScope&) = delete;

private:
    Platform& platform_;
};

}  // namespace corvane
