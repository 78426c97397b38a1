/*
 * Checks that the manual's path is joined to the program directory with one backslash, and that
 * the help command line is built from that path.
 */
#include <gtest/gtest.h>

#include "accessories/HelpFile.h"

namespace corvane {
namespace {

TEST(HelpFile, PathJoinsTheProgramDirectoryWithOneBackslash) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\CORVANE", "C:\\CORVANE\\corvan.hlp"},
        {"C:\\", "C:\\corvan.hlp"},
        {"C:", "C:\\corvan.hlp"},
        {"D:\\MY TOOLS\\CORVANE", "D:\\MY TOOLS\\CORVANE\\corvan.hlp"},
    };
    // "C:" gains a backslash, while "C:\" gets no second one.
    for (const auto& [dir, path] : cases) EXPECT_EQ(HelpFilePath(dir), path) << dir;
}

TEST(HelpFile, CommandLineIsTheViewerOneBlankAndThePath) {
    EXPECT_EQ(HelpCommandLine("C:\\"), "winhelp.exe C:\\corvan.hlp");
}

}  // namespace
}  // namespace corvane
