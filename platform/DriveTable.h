#pragma once

// The drive letters of the DOS view and the host directories they stand for.

#include <optional>
#include <string>
#include <vector>

namespace corvane::host {

struct Drive {
    char letter = 'C';  // upper case
    std::string root;   // canonical host path; lexical when the directory does not exist
};

// Drives of a Wine prefix's dosdevices/ (each "x:" entry), in letter order, with the file-system
// root given a letter of its own when the prefix gives it none. Without a prefix (empty, or no
// dosdevices/ in it) the only drive is C:, the file-system root.
std::vector<Drive> LoadDriveTable(const std::string& prefix);

// The drive whose root holds hostPath with the longest match, or nothing.
const Drive* DriveHolding(const std::vector<Drive>& drives, const std::string& hostPath);

// Host path to DOS path: "X:" for the root itself, else "X:\A\B", upper-cased; "" when no drive
// holds the path or one of its names cannot be carried by a DOS path.
std::string DosPathOfHost(const std::vector<Drive>& drives, const std::string& hostPath);

// Lexically normalised absolute path: no ".", "..", empty components or trailing slash.
std::string NormalizeHostPath(const std::string& path);

}  // namespace corvane::host
