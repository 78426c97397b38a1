/*
 * Keeps the program's options in memory as a list of lines and in a text file beside the program.
 * StartUp leads to LoadSettings, which fills the list from the file, creating the file first when
 * it has to; SaveSettings writes the list back whole. At most one file handle is held between
 * calls, and the methods that append to or replace the file close it first. Platform failures
 * arrive as PlatformError; depending on the method they are shown to the user, passed on or
 * dropped.
 */
#include "app/core/Settings.h"

#include "platform/AppTitle.h"

namespace corvane {

namespace {

constexpr const char* OneCopyMessage = "You may only run one copy of ";
constexpr const char* SetupFirstMessage =
    "The setup program must be executed first, and you may not setup into the same directory!";
constexpr const char* SetupProgramName = "setup.exe";
constexpr const char* MainSection = "main";
constexpr const char* MainHeader = ".main";

// Without a settings file the option could not be kept, and the logs beside it could not be
// written either, so the program stops rather than run half-working.
std::string SettingsUnavailableMessage(const std::string& path, const std::string& reason) {
    return "The settings file " + path + " can neither be read nor created (" + reason +
           "). Corvane needs a program directory it may write to.";
}

std::string SettingsNotSavedMessage(const std::string& path, const std::string& reason) {
    return "The settings could not be written to " + path + " (" + reason +
           "); the file keeps the settings it had.";
}

std::string TrimBlanks(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool StartsWithDot(const std::string& line) { return !line.empty() && line.front() == '.'; }

}  // namespace

bool NonEmptyFileExists(Platform& platform, const std::string& path) {
    std::int64_t length = 0;
    try {
        length = platform.FileLength(path);
    } catch (const PlatformError&) {
    }
    return length != 0;
}

void ReadSettingsSection(Platform& platform, int handle, const std::string& section,
                         std::vector<std::string>& list) {
    if (list.empty()) list.resize(1);
    const std::string header = "." + TrimBlanks(section);
    while (!platform.AtEndOfFile(handle)) {
        // Entry 0 serves as the line buffer of the search, which is why its old content is lost
        // even when the section is not found.
        list[0] = platform.ReadLine(handle);
        if (StartsWithDot(list[0]) && TrimBlanks(list[0]) == header) break;
    }
    // A header on the last line opens no section either.
    if (platform.AtEndOfFile(handle)) {
        platform.Rewind(handle);
        return;
    }
    // The list's size is the limit: a list of 20 takes at most 20 lines, and further lines of the
    // section are not read.
    for (auto& entry : list) {
        if (platform.AtEndOfFile(handle)) {
            entry.clear();
            break;
        }
        entry = platform.ReadLine(handle);
        if (StartsWithDot(entry)) {
            entry.clear();
            break;
        }
    }
    platform.Rewind(handle);
}

AppSettings::AppSettings(Platform& platform, Prompt& prompt)
    : platform_(platform), prompt_(prompt), settings_(SettingsCount) {}

AppSettings::~AppSettings() { CloseSettingsFile(); }

void AppSettings::StartUp() {
    if (!settingsLoaded_) {
        if (platform_.PreviousInstance()) {
            ShowMessage(OneCopyMessage + std::string(AppTitle));
            platform_.EndProcess();
        }
        LoadSettings();
        // Set only after loading, so a load that throws is tried again by the next StartUp.
        settingsLoaded_ = true;
    }
    platform_.SetProgramTitle(AppTitle);
}

void AppSettings::LoadSettings() {
    const std::string setupProgram = ProgramDirectoryBase() + "\\" + SetupProgramName;
    bool created = false;
    // Runs at most twice, provided EndProcess does not return: a failed first read leads to
    // creating the file, and a failed second read finds created set and ends the process.
    for (;;) {
        try {
            OpenAndReadSettings();
            return;
        } catch (const PlatformError& error) {
            // The open may have worked and only the reading failed, so the handle is given up
            // before the file is opened again.
            CloseSettingsFile();
            if (created) {
                ShowMessage(SettingsUnavailableMessage(SettingsFilePath(), error.what()));
                platform_.EndProcess();
            }
        }
        if (NonEmptyFileExists(platform_, setupProgram)) {
            ShowMessage(SetupFirstMessage);
            // The program must not run from its distribution directory, whether or not setup
            // could be started.
            try {
                platform_.StartProgram(setupProgram);
            } catch (const PlatformError&) {
            }
            platform_.EndProcess();
        }
        try {
            // On the first start settings_ holds 20 empty entries, so a new file gets the header
            // and 20 empty lines, which the next pass reads back.
            AppendSettingsSection(MainSection, settings_);
        } catch (const PlatformError& error) {
            CloseSettingsFile();
            ShowMessage(SettingsUnavailableMessage(SettingsFilePath(), error.what()));
            platform_.EndProcess();
        }
        created = true;
    }
}

void AppSettings::OpenAndReadSettings() {
    settingsFileNumber_ = platform_.OpenTextFile(SettingsFilePath(), TextMode::Read);
    ReadSettingsSection(MainSection, settings_);
}

void AppSettings::ReadSettingsSection(const std::string& section, std::vector<std::string>& list) {
    if (!settingsFileNumber_) throw PlatformError("the settings file is not open");
    // The qualified name picks the free function; without it the lookup would stop at this member.
    corvane::ReadSettingsSection(platform_, *settingsFileNumber_, section, list);
}

void AppSettings::AppendSettingsSection(const std::string& section,
                                        const std::vector<std::string>& list) {
    CloseSettingsFile();
    settingsFileNumber_ = platform_.OpenTextFile(SettingsFilePath(), TextMode::Append);
    try {
        platform_.WriteLine(*settingsFileNumber_, "." + section);
        for (const auto& entry : list) platform_.WriteLine(*settingsFileNumber_, entry);
    } catch (const PlatformError&) {
        // Closed before the error is passed on, so a half-written file does not stay open under
        // settingsFileNumber_.
        CloseSettingsFile();
        throw;
    }
    CloseSettingsFile();
}

bool AppSettings::SaveSettings(bool closeAfter) {
    // The old handle is closed before the file it refers to is replaced.
    CloseSettingsFile();
    const std::string path = SettingsFilePath();
    std::vector<std::string> lines;
    lines.reserve(settings_.size() + 1);
    lines.emplace_back(MainHeader);
    lines.insert(lines.end(), settings_.begin(), settings_.end());
    try {
        platform_.ReplaceTextFile(path, lines);
    } catch (const PlatformError& error) {
        ShowMessage(SettingsNotSavedMessage(path, error.what()));
        return false;
    }
    if (!closeAfter) {
        // Left open after its last line, as a file just written would be.
        try {
            // A failure to reopen does not change the result: the settings are already written.
            settingsFileNumber_ = platform_.OpenTextFile(path, TextMode::Append);
        } catch (const PlatformError&) {
        }
    }
    return true;
}

std::string AppSettings::SettingsFilePath() {
    return ProgramDirectoryBase() + "\\" + AppBaseName + ".fil";
}

bool AppSettings::DontConfirmOnDelete() const {
    // Any text other than "1", the empty entry of a new file included, means that deletions are
    // confirmed. at() throws std::out_of_range if the list has been made shorter than 17 entries.
    return settings_.at(DontConfirmOnDeleteEntry) == "1";
}

void AppSettings::SetDontConfirmOnDelete(bool dontConfirm) {
    settings_.at(DontConfirmOnDeleteEntry) = dontConfirm ? "1" : "0";
}

std::string AppSettings::ProgramDirectoryBase() {
    std::string dir = platform_.ProgramDirectory();
    // SettingsFilePath adds a backslash of its own, so "D:\" must become "D:" here to give
    // D:\corvan.fil.
    if (!dir.empty() && dir.back() == '\\') dir.pop_back();
    return dir;
}

void AppSettings::CloseSettingsFile() {
    if (!settingsFileNumber_) return;
    const int handle = *settingsFileNumber_;
    // Cleared before the close, so a failing close is not tried again on the same handle, not even
    // by the destructor.
    settingsFileNumber_.reset();
    try {
        platform_.CloseFile(handle);
    } catch (const PlatformError&) {
        // Each line went to the system as it was written, so a failed close loses nothing.
    }
}

void AppSettings::ShowMessage(const std::string& text) {
    MessageRequest request;
    request.text = text;
    request.caption = AppTitle;
    prompt_.Message(request);
}

}  // namespace corvane
