#pragma once

// A temporary Wine-style prefix whose dosdevices/ gives a test any drive table it needs.
// Everything lives under one temporary directory that is removed at the end of the test.

#include <QTemporaryDir>
#include <string>

#include "platform/HostPlatform.h"

namespace corvane::testing {

class TempDrives {
public:
    // Creates the prefix with drive C: (prefix/drive_c) and the program at C:\CORVANE\corvane.
    TempDrives();

    // Host path of the temporary root.
    std::string Root() const;
    // Adds drive letter as a new empty host directory; returns its host path.
    std::string AddDrive(char letter);
    // Adds drive letter pointing at an existing (or missing) host directory.
    void AddDriveAt(char letter, const std::string& hostDir);
    // Host path of drive C:'s root.
    std::string DriveC() const;
    // Host directory of the program (C:\CORVANE).
    std::string ProgramHostDir() const;
    // Options for a HostPlatform that sees only this prefix; the lock lives in the temp root.
    HostPlatformOptions Options() const;

    // Helpers for building fixtures (host paths, parents created as needed).
    static void WriteFile(const std::string& hostPath, const std::string& contents);
    static std::string ReadFile(const std::string& hostPath);
    static void MakeDir(const std::string& hostPath);

private:
    QTemporaryDir dir_;
    std::string root_;
};

}  // namespace corvane::testing
