#include "search/FileDetails.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <exception>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/AppTitle.h"
#include "search/SearchDrivers.h"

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

// n in decimal after out, with at least digits digits ("#00": two).
void AppendDecimal(std::string& out, unsigned n, int digits) {
    char buf[8];  // the pieces of a version are 16 bits: five digits at most
    const char* const end = std::to_chars(std::begin(buf), std::end(buf), n).ptr;
    for (auto written = end - buf; written < digits; ++written) out += '0';
    out.append(buf, static_cast<std::size_t>(end - buf));
}

}  // namespace

bool HasVersionedExtension(std::string_view path) {
    if (path.size() < 3) return false;
    const std::string_view last3 = path.substr(path.size() - 3);
    for (auto e : VersionedExtensions) {
        if (last3 == e) return true;
    }
    return false;
}

std::string VersionTextOfBlock(const std::vector<std::uint8_t>& block) {
    // A block too short to hold the fixed file information carries no usable version.
    if (block.size() < VersionHeaderSize) return NoVersion;
    const std::uint32_t high = ReadUInt32(block, FileVersionHighOffset);
    const std::uint32_t low = ReadUInt32(block, FileVersionLowOffset);
    // Written in one string: every file found with a version has its text made here.
    std::string text;
    text.reserve(23);
    AppendDecimal(text, high >> 16, 1);
    text += '.';
    AppendDecimal(text, high & 0xFFFFu, 2);
    text += '.';
    AppendDecimal(text, low >> 16, 2);
    text += '.';
    AppendDecimal(text, low & 0xFFFFu, 2);
    return text;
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
    return VersionTextOfBlock(block);
}

namespace {

// Files asked for at once: a batch starts small and grows while batches take less than a
// quarter of the time the target allows, and shrinks when one takes longer, so that the events
// run between two batches in time whatever a file costs (a cold disk, a slow version read).
// Where the platform's time is mostly a cost per call, not per file, smaller batches only add
// calls: once a halved batch took not much less than the one before, batches stay at the most.
constexpr std::size_t FirstDetailBatch = 256;
constexpr std::size_t LeastDetailBatch = 16;
constexpr std::size_t MostDetailBatch = 2048;
constexpr auto DetailBatchTarget = EventInterval / 3;

class BatchSizer {
public:
    std::size_t Size() const { return size_; }
    void Took(EventPacer::Clock::duration took) {
        if (halved_ && took * 3 > lastTook_ * 2) perCall_ = true;
        halved_ = false;
        lastTook_ = took;
        if (perCall_) {
            size_ = MostDetailBatch;
        } else if (took > DetailBatchTarget && size_ > LeastDetailBatch) {
            size_ = std::max(LeastDetailBatch, size_ / 2);
            halved_ = true;
        } else if (took < DetailBatchTarget / 4) {
            size_ = std::min(MostDetailBatch, size_ * 2);
        }
    }

private:
    std::size_t size_ = FirstDetailBatch;
    bool halved_ = false;   // the last batch was half the one before
    bool perCall_ = false;  // the time does not follow the batch's size
    EventPacer::Clock::duration lastTook_{};
};

struct Detail {
    bool ok = false;
    bool gone = false;  // no longer there: dropped from the table
    std::int64_t size = 0;
    DateTime stamp;
    std::string version;  // fitted to the field
    ListedFile listed;
};

}  // namespace

void GetCompleteInfo(FileTable& table, Platform& platform, Prompt& prompt, bool& searchFailed,
                     const std::function<void(TablePosition, TablePosition)>& progress,
                     EventPacer* pacer) {
    const int count = table.FileCount;
    if (count <= 0) return;
    std::unique_ptr<EventPacer> ownPacer;
    if (pacer == nullptr) {
        ownPacer = std::make_unique<EventPacer>([&platform] { platform.LetEventsRun(); });
        pacer = ownPacer.get();
    }
    if (progress) progress(0, count);
    // Made one by one: a million of them take longer to make than the events may wait.
    std::vector<Detail> details;
    std::size_t goneCount = 0;
    details.reserve(static_cast<std::size_t>(count) + 1);
    for (int k = 0; k <= count; ++k) {
        pacer->Tick();
        details.emplace_back();
    }
    try {
        // The files are read in the order the search found them, which keeps each directory's
        // files together, and stored by display position.
        std::vector<int> positionOf(table.FoundFiles.size(), 0);
        for (int k = 1; k <= count; ++k) {
            positionOf[static_cast<std::size_t>(table.SortOrder[static_cast<std::size_t>(k)])] = k;
        }
        std::vector<int> positions;
        positions.reserve(static_cast<std::size_t>(count));
        for (int k : positionOf) {
            if (k != 0) positions.push_back(k);
        }
        // The events see the table as the search left it: the details are stored at the end.
        std::vector<FileDetailRequest> requests;
        BatchSizer batches;
        // What one file took in the last batch: the next batch is expected to take as long.
        EventPacer::Clock::duration perFile{};
        for (std::size_t from = 0; from < positions.size();) {
            const std::size_t to = std::min(positions.size(), from + batches.Size());
            pacer->RunWhenDue(perFile * static_cast<int>(to - from));
            const auto started = pacer->Now();
            requests.clear();
            for (std::size_t n = from; n < to; ++n) {
                const FoundFile& f = table.AtDisplay(positions[n]);
                // Only the last three characters of the path count; the name ends it.
                const bool program = f.Name.size() >= 3
                                         ? HasVersionedExtension(f.Name)
                                         : HasVersionedExtension(f.Path + "\\" + f.Name);
                requests.push_back({&f.Path, &f.Name, program});
            }
            std::vector<FileDetailResult> results = platform.ReadFileDetails(requests);
            for (std::size_t n = from; n < to; ++n) {
                FileDetailResult& r = results[n - from];
                Detail& d = details[static_cast<std::size_t>(positions[n])];
                d.ok = r.ok;
                d.gone = !r.ok && r.gone;
                if (d.gone) ++goneCount;
                if (!r.ok) continue;
                d.size = r.size;
                d.stamp = r.stamp;
                d.listed = r.listed;
                d.version =
                    FitVersionField(requests[n - from].version ? VersionTextOfBlock(r.versionBlock)
                                                               : std::string(NoVersion));
            }
            if (progress) progress(static_cast<TablePosition>(to), count);
            const auto took = pacer->Now() - started;
            perFile = took / static_cast<int>(to - from);
            batches.Took(took);
            from = to;
        }
        pacer->RunWhenDue();
    } catch (const std::exception&) {
        // The files not read by then count as failing.
    }
    // Stored in display order up to the first file that could not be measured or dated; that
    // one and all later ones keep what they had. A file gone since the search found it is no
    // error: it is dropped from the table, whose count is then that of the files listed.
    for (int k = 1; k <= count; ++k) {
        // Nothing shows the table while the search runs, so the events may run half-way.
        pacer->Tick();
        Detail& d = details[static_cast<std::size_t>(k)];
        if (d.gone) continue;
        if (!d.ok) {
            searchFailed = true;
            prompt.Message({DetailsFailedMessage, AppTitle, MessageIcon::None, MessageButtons::Ok,
                            MessageAnswer::Ok});
            break;
        }
        FoundFile& f = table.AtDisplay(k);
        f.Stamp = StampText(d.stamp);
        f.Size = d.size;
        f.Version = std::move(d.version);
        f.Listed = d.listed;
    }
    if (goneCount > 0) {
        std::size_t kept = 1;
        for (int k = 1; k <= count; ++k) {
            pacer->Tick();
            if (details[static_cast<std::size_t>(k)].gone) continue;
            table.SortOrder[kept++] = table.SortOrder[static_cast<std::size_t>(k)];
        }
        table.SortOrder.resize(kept);
        table.FileCount = static_cast<TablePosition>(kept - 1);
    }
    // A million details take longer to free at once than the events may wait.
    while (!details.empty()) {
        pacer->Tick();
        details.pop_back();
    }
}

}  // namespace corvane
