#pragma once

// The main window offscreen on a temporary drive D:, for the window tests: a host platform that
// records the programs it would start and lets a test act while a search runs, and the window
// with a way to find its controls by name.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/MainWindow.h"
#include "platform/HostPlatform.h"
#include "platform/testing/ScriptedPrompt.h"
#include "tests/support/TempDrive.h"

namespace corvane::testing {

// A host platform whose companion program can be made missing or recorded.
class WindowTestPlatform : public HostPlatform {
public:
    using HostPlatform::HostPlatform;
    std::vector<std::string> started;
    bool failStart = false;
    std::function<void()> onEvents;  // what the user does while a search lets events run
    void LetEventsRun() override {
        if (onEvents) onEvents();
        HostPlatform::LetEventsRun();
    }
    void StartProgram(const std::string& commandLine) override {
        if (failStart) throw PlatformError("not found");
        started.push_back(commandLine);
    }
};

// The window in D:\ (open == false: the test prepares the drive first, then calls Open, which
// also opens it again after a change of the current directory).
struct MainWindowFixture {
    TempDrives drives;
    std::string d = drives.AddDrive('D');
    WindowTestPlatform platform{drives.Options()};
    ScriptedPrompt prompt;
    std::unique_ptr<MainWindow> window;

    explicit MainWindowFixture(bool open = true) {
        platform.ChangeDirectory("D:\\");
        if (open) Open();
    }
    void Open() {
        window = std::make_unique<MainWindow>(platform, prompt);
        window->Load();
    }
    template <typename T = QWidget>
    T* Get(const char* name) {
        auto* w = qobject_cast<T*>(window->Control(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
};

}  // namespace corvane::testing
