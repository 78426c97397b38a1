#pragma once

// Where the manual lies and how its viewer is started.

#include <string>

namespace corvane {

// The manual's file name in the program's directory.
inline constexpr const char* HelpFileName = "corvan.hlp";
// The viewer's program name and one blank; the help file's path follows.
inline constexpr const char* HelpViewerCommand = "winhelp.exe ";

// The DOS path of the manual: programDirectory and corvan.hlp joined with one backslash.
std::string HelpFilePath(const std::string& programDirectory);
// "winhelp.exe " followed by HelpFilePath(programDirectory).
std::string HelpCommandLine(const std::string& programDirectory);

}  // namespace corvane
