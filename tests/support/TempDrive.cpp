/*
 * Builds a throwaway Wine-style prefix on disk whose drive letters are symbolic links under
 * dosdevices. The constructor lays out drive C: and the program's directory, further drives add or
 * replace links, and Options hands the resulting paths to the platform under test. Every path
 * derives from one root string fixed at construction.
 */
#include "tests/support/TempDrive.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace corvane::testing {

TempDrives::TempDrives() {
    if (!dir_.isValid()) throw std::runtime_error("cannot create a temporary directory");
    // The canonical form has no symbolic links left in it, and computing it needs an existing
    // directory, hence the check first.
    root_ = fs::canonical(dir_.path().toStdString()).string();
    fs::create_directories(root_ + "/prefix/dosdevices");
    fs::create_directories(root_ + "/prefix/drive_c");
    // A relative link target counts from the link's own directory, so this one leads from
    // dosdevices to prefix/drive_c.
    fs::create_directory_symlink("../drive_c", root_ + "/prefix/dosdevices/c:");
    MakeDir(ProgramHostDir());
    WriteFile(ProgramHostDir() + "/corvane", "");
}

std::string TempDrives::Root() const { return root_; }

std::string TempDrives::AddDrive(char letter) {
    std::string host = root_ + "/drive_" + static_cast<char>(std::tolower(letter));
    MakeDir(host);
    AddDriveAt(letter, host);
    return host;
}

void TempDrives::AddDriveAt(char letter, const std::string& hostDir) {
    std::string link =
        root_ + "/prefix/dosdevices/" + static_cast<char>(std::tolower(letter)) + ":";
    // Removes the link alone, not the directory behind it; creating a link over an existing name
    // would throw.
    fs::remove(link);
    fs::create_directory_symlink(hostDir, link);
}

std::string TempDrives::DriveC() const { return root_ + "/prefix/drive_c"; }

std::string TempDrives::ProgramHostDir() const { return DriveC() + "/CORVANE"; }

HostPlatformOptions TempDrives::Options() const {
    HostPlatformOptions o;
    o.winePrefix = root_ + "/prefix";
    o.prefixFromEnvironment = false;
    o.programHostPath = ProgramHostDir() + "/corvane";
    o.lockDirectory = root_;
    return o;
}

void TempDrives::WriteFile(const std::string& hostPath, const std::string& contents) {
    fs::create_directories(fs::path(hostPath).parent_path());
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    out << contents;
    if (!out) throw std::runtime_error("cannot write " + hostPath);
}

std::string TempDrives::ReadFile(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + hostPath);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void TempDrives::MakeDir(const std::string& hostPath) { fs::create_directories(hostPath); }

}  // namespace corvane::testing
