#include "platform/VersionResource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/VersionBlock.h"

namespace corvane {
namespace {

using namespace versionblock;

// Random access to the bytes of one file; every read is checked against its size.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Exactly length bytes at offset; nothing when the range leaves the file or the read fails.
    std::optional<std::vector<std::uint8_t>> Read(std::uint64_t offset, std::uint64_t length) {
        if (offset > Size() || length > Size() - offset) return std::nullopt;
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
        if (length != 0 && !ReadRaw(offset, bytes.data(), bytes.size())) return std::nullopt;
        return bytes;
    }
    std::optional<std::uint16_t> ReadU16(std::uint64_t offset) {
        auto bytes = Read(offset, 2);
        if (!bytes) return std::nullopt;
        return U16(bytes->data());
    }
    std::optional<std::uint32_t> ReadU32(std::uint64_t offset) {
        auto bytes = Read(offset, 4);
        if (!bytes) return std::nullopt;
        return U32(bytes->data());
    }

protected:
    // Called only with a range inside Size().
    virtual bool ReadRaw(std::uint64_t offset, std::uint8_t* out, std::size_t length) = 0;
};

class SpanSource final : public ByteSource {
public:
    explicit SpanSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t Size() const override { return bytes_.size(); }

protected:
    bool ReadRaw(std::uint64_t offset, std::uint8_t* out, std::size_t length) override {
        std::memcpy(out, bytes_.data() + offset, length);
        return true;
    }

private:
    std::span<const std::uint8_t> bytes_;
};

// A file read through a few windows of it: the reader asks for many small fields near each
// other (headers, section table, resource directories), which cost one read per window.
class FileSource final : public ByteSource {
public:
    FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    std::uint64_t Size() const override { return size_; }

protected:
    bool ReadRaw(std::uint64_t offset, std::uint8_t* out, std::size_t length) override {
        if (length > kWindow) return ReadDirect(offset, out, length);
        while (length > 0) {
            const Window* w = WindowAt(offset);
            if (w == nullptr) return false;
            const std::size_t at = static_cast<std::size_t>(offset - w->start);
            const std::size_t n = std::min(length, w->bytes.size() - at);
            std::memcpy(out, w->bytes.data() + at, n);
            out += n;
            offset += n;
            length -= n;
        }
        return true;
    }

private:
    static constexpr std::uint64_t kWindow = 16384;
    static constexpr std::size_t kMaxWindows = 8;
    struct Window {
        std::uint64_t start = 0;
        std::vector<std::uint8_t> bytes;
    };

    bool ReadDirect(std::uint64_t offset, std::uint8_t* out, std::size_t length) const {
        while (length > 0) {
            const ssize_t got = ::pread(fd_, out, length, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;  // an error, or the file shrank under us
            out += got;
            offset += static_cast<std::uint64_t>(got);
            length -= static_cast<std::size_t>(got);
        }
        return true;
    }

    // The window holding offset (inside Size()), read when it is not at hand.
    const Window* WindowAt(std::uint64_t offset) {
        const std::uint64_t start = offset - offset % kWindow;
        for (const Window& w : windows_) {
            if (w.start == start) return &w;
        }
        if (windows_.size() >= kMaxWindows) windows_.erase(windows_.begin());
        Window w;
        w.start = start;
        w.bytes.resize(static_cast<std::size_t>(std::min(kWindow, size_ - start)));
        if (!ReadDirect(start, w.bytes.data(), w.bytes.size())) return nullptr;
        windows_.push_back(std::move(w));
        return &windows_.back();
    }

    int fd_;
    std::uint64_t size_;
    std::vector<Window> windows_;
};

// --- NE --------------------------------------------------------------------------------------

std::vector<std::uint8_t> FromNe(ByteSource& file, std::uint64_t ne) {
    const auto rsrctab = file.ReadU16(ne + 0x24);
    const auto restab = file.ReadU16(ne + 0x26);
    if (!rsrctab || !restab || *restab <= *rsrctab) return {};  // equal: no resources
    // The resident-name table follows the resource table, so it marks the table's end.
    const auto table = file.Read(ne + *rsrctab, *restab - *rsrctab);
    if (!table || table->size() < 2) return {};
    const std::uint8_t* t = table->data();
    const std::size_t tableSize = table->size();
    const unsigned shift = U16(t);
    if (shift >= 32) return {};

    std::optional<std::size_t> chosen;  // position of the chosen NAMEINFO in the table
    std::size_t pos = 2;
    for (;;) {
        if (pos + 2 > tableSize) return {};  // no terminating type 0: a corrupt table
        const std::uint16_t typeId = U16(t + pos);
        if (typeId == 0) break;
        if (pos + 8 > tableSize) return {};
        const std::size_t count = U16(t + pos + 2);
        pos += 8;
        if (count * 12 > tableSize - pos) return {};
        if (typeId == kNeVersionType) {
            for (std::size_t i = 0; i < count; ++i) {
                const std::size_t entry = pos + 12 * i;
                if (!chosen ||
                    (U16(t + entry + 6) == kNeVersionId && U16(t + *chosen + 6) != kNeVersionId)) {
                    chosen = entry;
                }
            }
        }
        pos += 12 * count;
    }
    if (!chosen) return {};

    const std::uint64_t offset = static_cast<std::uint64_t>(U16(t + *chosen)) << shift;
    const std::uint64_t length = static_cast<std::uint64_t>(U16(t + *chosen + 2)) << shift;
    if (offset == 0 || length == 0) return {};
    if (offset > file.Size() || length > file.Size() - offset) return {};
    // The shifted length is rounded up to the alignment; the block's own wLength is the truth.
    auto block = file.Read(offset, std::min(length, kMaxBlock));
    if (!block) return {};
    return To16BitLayout(std::move(*block));
}

// --- PE --------------------------------------------------------------------------------------

struct Section {
    std::uint32_t virtualAddress;
    std::uint32_t rawSize;
    std::uint32_t rawPointer;
};

struct MappedRange {
    std::uint64_t offset;     // in the file
    std::uint64_t available;  // bytes from there to the end of the section's data in the file
};

class PeImage {
public:
    PeImage(ByteSource& file, std::vector<Section> sections)
        : file_(file), sections_(std::move(sections)) {}

    // Only bytes the file holds count: past SizeOfRawData a section is zero-fill in memory.
    std::optional<MappedRange> Map(std::uint32_t rva) const {
        for (const Section& s : sections_) {
            if (rva < s.virtualAddress || rva - s.virtualAddress >= s.rawSize) continue;
            const std::uint64_t delta = rva - s.virtualAddress;
            const std::uint64_t offset = std::uint64_t{s.rawPointer} + delta;
            if (offset >= file_.Size()) return std::nullopt;
            return MappedRange{offset,
                               std::min<std::uint64_t>(s.rawSize - delta, file_.Size() - offset)};
        }
        return std::nullopt;
    }

    std::optional<std::vector<std::uint8_t>> ReadAt(std::uint32_t rva, std::uint64_t length) const {
        const auto range = Map(rva);
        if (!range || length > range->available) return std::nullopt;
        return file_.Read(range->offset, length);
    }

    ByteSource& File() const { return file_; }

private:
    ByteSource& file_;
    std::vector<Section> sections_;
};

struct DirectoryEntry {
    std::uint32_t nameOrId;
    std::uint32_t offset;
};

// The entries of the directory table at rva, as many as its claimed count and the section allow.
std::vector<DirectoryEntry> ReadDirectory(const PeImage& image, std::uint32_t rva) {
    const auto head = image.ReadAt(rva, 16);
    if (!head) return {};
    const std::uint64_t claimed =
        std::uint64_t{U16(head->data() + 12)} + std::uint64_t{U16(head->data() + 14)};
    if (rva > 0xFFFFFFFFu - 16) return {};
    const auto range = image.Map(rva + 16);
    if (!range) return {};
    const std::uint64_t count = std::min(claimed, range->available / 8);
    const auto bytes = image.File().Read(range->offset, count * 8);
    if (!bytes) return {};
    std::vector<DirectoryEntry> entries;
    entries.reserve(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        entries.push_back({U32(bytes->data() + 8 * i), U32(bytes->data() + 8 * i + 4)});
    }
    return entries;
}

std::optional<std::uint32_t> SubdirectoryRva(std::uint32_t root, const DirectoryEntry& entry) {
    if ((entry.offset & kPeSubdirectoryBit) == 0) return std::nullopt;
    const std::uint64_t rva = std::uint64_t{root} + (entry.offset & ~kPeSubdirectoryBit);
    if (rva > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<std::uint32_t>(rva);
}

std::vector<std::uint8_t> FromPe(ByteSource& file, std::uint64_t pe) {
    const auto sectionCount = file.ReadU16(pe + 6);
    const auto optionalSize = file.ReadU16(pe + 20);
    const std::uint64_t opt = pe + 24;
    const auto magic = file.ReadU16(opt);
    if (!sectionCount || !optionalSize || !magic) return {};
    std::uint64_t countField = 0;
    std::uint64_t directories = 0;
    if (*magic == kPe32Magic) {
        countField = 92;
        directories = 96;
    } else if (*magic == kPe32PlusMagic) {
        countField = 108;
        directories = 112;
    } else {
        return {};
    }
    const std::uint64_t resourceField = directories + 8 * kPeResourceDirectory;
    if (*optionalSize < resourceField + 8) return {};
    const auto directoryCount = file.ReadU32(opt + countField);
    if (!directoryCount || *directoryCount <= kPeResourceDirectory) return {};
    const auto root = file.ReadU32(opt + resourceField);
    if (!root || *root == 0) return {};

    const auto table = file.Read(opt + *optionalSize, std::uint64_t{*sectionCount} * 40);
    if (!table) return {};
    std::vector<Section> sections;
    sections.reserve(*sectionCount);
    for (std::size_t i = 0; i < *sectionCount; ++i) {
        const std::uint8_t* s = table->data() + 40 * i;
        sections.push_back({U32(s + 12), U32(s + 16), U32(s + 20)});
    }
    const PeImage image(file, std::move(sections));

    // Exactly three levels (type, name, language): with no recursion a looping tree cannot hang.
    std::optional<std::uint32_t> names;
    for (const DirectoryEntry& e : ReadDirectory(image, *root)) {
        if (e.nameOrId == kPeVersionType) {
            names = SubdirectoryRva(*root, e);
            break;
        }
    }
    if (!names) return {};

    const auto nameEntries = ReadDirectory(image, *names);
    if (nameEntries.empty()) return {};
    const DirectoryEntry* name = &nameEntries.front();
    for (const DirectoryEntry& e : nameEntries) {
        if (e.nameOrId == kPeVersionName) {
            name = &e;
            break;
        }
    }
    const auto languages = SubdirectoryRva(*root, *name);
    if (!languages) return {};

    const auto languageEntries = ReadDirectory(image, *languages);
    if (languageEntries.empty() || (languageEntries.front().offset & kPeSubdirectoryBit) != 0) {
        return {};
    }
    const std::uint64_t dataEntryRva = std::uint64_t{*root} + languageEntries.front().offset;
    if (dataEntryRva > 0xFFFFFFFFu) return {};
    const auto dataEntry = image.ReadAt(static_cast<std::uint32_t>(dataEntryRva), 16);
    if (!dataEntry) return {};

    // DataRVA is an image address, not an offset from the resource root.
    const std::uint32_t dataRva = U32(dataEntry->data());
    const std::uint32_t dataSize = U32(dataEntry->data() + 4);
    const auto range = image.Map(dataRva);
    if (!range || dataSize == 0) return {};
    auto block =
        file.Read(range->offset, std::min({std::uint64_t{dataSize}, range->available, kMaxBlock}));
    if (!block) return {};
    return To16BitLayout(std::move(*block));
}

// --- MZ --------------------------------------------------------------------------------------

std::vector<std::uint8_t> FromExecutable(ByteSource& file) {
    const auto mz = file.Read(0, 0x40);
    if (!mz || (*mz)[0] != 'M' || (*mz)[1] != 'Z') return {};
    const std::uint64_t lfanew = U32(mz->data() + 0x3C);
    const auto signature = file.Read(lfanew, 2);
    if (!signature) return {};
    if ((*signature)[0] == 'N' && (*signature)[1] == 'E') return FromNe(file, lfanew);
    if ((*signature)[0] == 'P' && (*signature)[1] == 'E' && file.ReadU16(lfanew + 2) == 0) {
        return FromPe(file, lfanew);
    }
    return {};  // LE, LX and anything else carry no version we read
}

}  // namespace

std::vector<std::uint8_t> ExtractVersionBlock16(std::span<const std::uint8_t> fileBytes) {
    SpanSource source(fileBytes);
    return FromExecutable(source);
}

std::vector<std::uint8_t> ReadVersionBlock16(const std::string& hostPath) {
    // Only regular files: a FIFO or a device must neither block nor be read. The open does not
    // block (O_NONBLOCK), and fstat decides on the file actually opened.
    struct stat info {};
    if (::stat(hostPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return {};
    std::vector<std::uint8_t> block;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        block = ReadVersionBlock16(fd, static_cast<std::uint64_t>(info.st_size));
    }
    ::close(fd);
    return block;
}

std::vector<std::uint8_t> ReadVersionBlock16(int fd, std::uint64_t size) {
    if (size == 0) return {};
    FileSource source(fd, size);
    return FromExecutable(source);
}

}  // namespace corvane
