#include "search/FileDetails.h"

#include <array>
#include <cstdint>
#include <exception>
#include <string_view>
#include <vector>

#include "platform/AppTitle.h"

namespace corvane {

namespace {

constexpr char DetailsFailedMessage[] = "Error getting file info";
constexpr char NoVersion[] = "(n/a)";

constexpr std::array<std::string_view, 4> VersionedExtensions{"DLL", "VBX", "EXE", "VXD"};

// The version block's leading header (information header and fixed file information).
constexpr std::size_t VersionHeaderSize = 72;
constexpr std::size_t FileVersionHighOffset = 28;
constexpr std::size_t FileVersionLowOffset = 32;

std::uint32_t ReadUInt32(const std::vector<std::uint8_t>& block, std::size_t at) {
    return static_cast<std::uint32_t>(block[at]) | static_cast<std::uint32_t>(block[at + 1]) << 8 |
           static_cast<std::uint32_t>(block[at + 2]) << 16 |
           static_cast<std::uint32_t>(block[at + 3]) << 24;
}

// "#00": at least two digits.
std::string AtLeastTwoDigits(unsigned n) {
    std::string s = std::to_string(n);
    return s.size() < 2 ? "0" + s : s;
}

}  // namespace

bool HasVersionedExtension(const std::string& path) {
    if (path.size() < 3) return false;
    const std::string_view last3 = std::string_view(path).substr(path.size() - 3);
    for (auto e : VersionedExtensions) {
        if (last3 == e) return true;
    }
    return false;
}

std::string VersionText(Platform& platform, const std::string& path) {
    std::vector<std::uint8_t> block;
    try {
        std::uint32_t handle = 0;
        const std::uint32_t size = platform.VersionInfoSize(path, handle);
        if (size == 0) return NoVersion;
        block.resize(size);
        if (!platform.VersionInfo(path, handle, size, block.data())) return NoVersion;
    } catch (const PlatformError&) {
        // A version block that cannot be read means no version, like one that is missing.
        return NoVersion;
    }
    // A block too short to hold the fixed file information carries no usable version.
    if (block.size() < VersionHeaderSize) return NoVersion;
    const std::uint32_t high = ReadUInt32(block, FileVersionHighOffset);
    const std::uint32_t low = ReadUInt32(block, FileVersionLowOffset);
    return std::to_string(high >> 16) + "." + AtLeastTwoDigits(high & 0xFFFFu) + "." +
           AtLeastTwoDigits(low >> 16) + "." + AtLeastTwoDigits(low & 0xFFFFu);
}

void GetCompleteInfo(FileTable& table, Platform& platform, Prompt& prompt, bool& searchFailed) {
    try {
        for (int k = 1; k <= table.FileCount; ++k) {
            FoundFile& f = table.AtDisplay(k);
            const std::string full = f.Path + "\\" + f.Name;
            // All three are fetched before any is stored, so a failing entry keeps what it had.
            std::string stamp = StampText(platform.FileStamp(full));
            const std::int64_t size = platform.FileLength(full);
            std::string version =
                HasVersionedExtension(full) ? VersionText(platform, full) : NoVersion;
            f.Stamp = std::move(stamp);
            f.Size = size;
            f.Version = FitVersionField(version);
        }
    } catch (const std::exception&) {
        searchFailed = true;
        prompt.Message({DetailsFailedMessage, AppTitle, MessageIcon::None, MessageButtons::Ok,
                        MessageAnswer::Ok});
    }
}

}  // namespace corvane
