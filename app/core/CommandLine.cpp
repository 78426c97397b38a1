/*
 * Turns the arguments into one CommandLine value and supplies the texts for help and version.
 * Parsing goes from left to right and stops at the first argument that settles the outcome, so an
 * option after a folder still counts.
 */
#include "app/core/CommandLine.h"

#include "platform/AppTitle.h"

namespace corvane {

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine out;
    bool optionsEnded = false;
    for (const std::string& a : args) {
        // Everything after the first "--" is a directory name, so "-- -old" names the folder
        // "-old".
        if (!optionsEnded && a == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (a == "--help" || a == "-h")) {
            out.action = CommandLine::Action::Help;
            return out;
        } else if (!optionsEnded && (a == "--version" || a == "-V")) {
            out.action = CommandLine::Action::Version;
            return out;
        } else if (!optionsEnded && a.size() > 1 && a[0] == '-') {
            // A lone "-" is too short to be an option and is taken as a directory name.
            out.action = CommandLine::Action::Error;
            out.error = "unknown option " + a;
            return out;
        } else if (!out.folder.empty()) {
            out.action = CommandLine::Action::Error;
            out.error = "only one directory may be named (" + out.folder + ", " + a + ")";
            return out;
        } else if (a.empty()) {
            // Refusing empty names lets an empty out.folder mean that none was given yet, which
            // the test above relies on.
            out.action = CommandLine::Action::Error;
            out.error = "an empty directory name";
            return out;
        } else {
            out.folder = a;
        }
    }
    return out;
}

std::string UsageText(const std::string& programName) {
    return "Usage: " + programName +
           " [DIR]\n"
           "Finds the library files (*.DLL), or any files matching a template, under a\n"
           "directory, and deletes or archives the ones you choose.\n"
           "\n"
           "  DIR        the directory to start in: a DOS path (C:\\WINDOWS) or a path of\n"
           "             this system (/home/ann/lib, ../lib). Without it Corvane starts in\n"
           "             the last folder searched. When Corvane is already running, its\n"
           "             window shows DIR and comes to the front.\n"
           "  --help     prints this text and ends\n"
           "  --version  prints the version and ends\n";
}

std::string VersionText() {
    return std::string(AppTitle) +
           "\n"
           "Copyright (c) 2026 The Corvane developers. MIT licence.\n";
}

// The length is tested first, so short texts are never indexed out of range. Only ASCII letters
// count as drives: "c:" passes, "1:" does not. A host path such as "a:b" is taken for a DOS path
// too.
bool IsDosPathText(const std::string& text) {
    return text.size() >= 2 && text[1] == ':' &&
           ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

}  // namespace corvane
