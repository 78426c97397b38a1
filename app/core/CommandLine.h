#pragma once

// The program's command line: "corvane [DIR]", "--help", "--version". Read before any window or
// display is opened, so that the two options work without a graphical session.

#include <string>
#include <vector>

namespace corvane {

struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    std::string folder;  // DIR as given; empty when none was named
    std::string error;   // what was not understood, for Action::Error
};

// args without the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The text "--help" prints; programName as the user called it.
std::string UsageText(const std::string& programName);
// The text "--version" prints: the application title and the licence.
std::string VersionText();

// True when text is a DOS path ("C:", "c:\dir", "C:DIR"): a drive letter and a colon first.
bool IsDosPathText(const std::string& text);

}  // namespace corvane
