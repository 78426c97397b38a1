#pragma once

// The start-up checks (one running copy, an installed program) and the settings list kept in
// corvan.fil in the program's directory. No window: the user is told through a Prompt, and the
// process is ended through the Platform.

#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/Prompt.h"

namespace corvane {

// Base name of the settings file (corvan.fil).
inline constexpr const char* AppBaseName = "corvan";
// Entries 0..19 of the settings list; the file holds one line per entry after its header.
inline constexpr int SettingsCount = 20;
// "1": no confirmation before a deletion; "0": confirm.
inline constexpr int DontConfirmOnDeleteEntry = 16;

// True when the file's length can be read and is not 0; a missing and an empty file give false.
bool NonEmptyFileExists(Platform& platform, const std::string& path);

// Reads the lines of one section of an open text file into list, in place. Any line whose first
// character is "." is a section header; the section's header equals "." + section once blanks
// are trimmed from both. When the section is missing, entry 0 holds the last line of the file.
// Reading stops at the next header or the end of the file; the entry reached there becomes empty
// and the later ones keep what they held. The file is left open and rewound to its first byte.
// An empty list is given entry 0. Raises PlatformError when a line cannot be read.
void ReadSettingsSection(Platform& platform, int handle, const std::string& section,
                         std::vector<std::string>& list);

class AppSettings {
public:
    AppSettings(Platform& platform, Prompt& prompt);
    AppSettings(const AppSettings&) = delete;
    AppSettings& operator=(const AppSettings&) = delete;
    ~AppSettings();

    // Once per process: refuses a second running copy (message, then the process ends) and loads
    // the settings. Every call sets the program's title.
    void StartUp();

    // Opens corvan.fil and reads its "main" section into Settings(); the file stays open,
    // rewound. A missing file is created with its header and empty entries, unless a non-empty
    // setup.exe in the program directory shows the program was never installed: then the user
    // is told, setup.exe is started and the process ends. A file that can neither be read nor
    // created ends the process after a message.
    void LoadSettings();

    // Reads one section of the open settings file into list (see ReadSettingsSection).
    void ReadSettingsSection(const std::string& section, std::vector<std::string>& list);

    // Appends "." + section and every entry of list to the settings file, creating it when
    // missing, and closes it. Raises PlatformError when the file cannot be written.
    void AppendSettingsSection(const std::string& section, const std::vector<std::string>& list);

    // Replaces the settings file by ".main" and every entry of Settings() in one step, so a
    // failure leaves the previous file as it was. closeAfter false keeps the file open after its
    // last line. A failure is shown to the user; returns whether the file was written.
    bool SaveSettings(bool closeAfter);

    // DOS path of the settings file: the program directory, one backslash, corvan.fil.
    std::string SettingsFilePath();

    std::vector<std::string>& Settings() { return settings_; }
    const std::vector<std::string>& Settings() const { return settings_; }
    // Handle of the open settings file; none while it is closed.
    std::optional<int> SettingsFileNumber() const { return settingsFileNumber_; }
    bool SettingsLoaded() const { return settingsLoaded_; }

    bool DontConfirmOnDelete() const;
    void SetDontConfirmOnDelete(bool dontConfirm);

private:
    // The program directory without a trailing backslash (a drive root as "X:").
    std::string ProgramDirectoryBase();
    void CloseSettingsFile();
    void OpenAndReadSettings();
    void ShowMessage(const std::string& text);

    Platform& platform_;
    Prompt& prompt_;
    std::vector<std::string> settings_;
    std::optional<int> settingsFileNumber_;
    bool settingsLoaded_ = false;
};

}  // namespace corvane
