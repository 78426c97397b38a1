#pragma once

// The host platform on a temporary drive table, with the two services a unit test cannot let
// run for real replaced: starting a program is recorded (or fails on request), and the clock
// can be set.

#include <optional>
#include <string>
#include <vector>

#include "platform/HostPlatform.h"

namespace corvane::testing {

class RecordingPlatform : public HostPlatform {
public:
    using HostPlatform::HostPlatform;

    std::vector<std::string> started;
    bool failStart = false;
    std::optional<DateTime> clock;

    void StartProgram(const std::string& commandLine) override {
        started.push_back(commandLine);
        if (failStart) throw PlatformError("cannot start " + commandLine);
    }
    DateTime Now() override { return clock ? *clock : HostPlatform::Now(); }
};

}  // namespace corvane::testing
