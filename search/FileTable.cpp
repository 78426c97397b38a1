#include "search/FileTable.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <exception>
#include <limits>
#include <new>

#include "platform/AppTitle.h"
#include "search/Masks.h"

namespace corvane {

namespace {

constexpr char ExtensionLimitMessage[] = "You have exceeded the 100 extension limit.";
constexpr char FillFailedMessage[] = "Error,  out of memory, restrict your search!";

// One more than the records the extension statistics ever fill.
constexpr int ExtensionLimit = 100;

constexpr std::size_t NameColumn = 12;     // "@@@@@@@@@@@@"
constexpr std::size_t PathColumn = 24;     // "@@@@@@@@@@@@@@@@@@@@@@@@"
constexpr std::size_t SizeColumn = 11;     // "@@@@@@@@@@@"
constexpr std::size_t VersionColumn = 10;  // "@@@@@@@@@@"

// Every shown row formats six of these, so the common case avoids the formatting machinery.
std::string TwoDigits(int n) {
    if (n >= 0 && n < 100)
        return {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

void ShowMessage(Prompt& prompt, const char* text) {
    prompt.Message({text, AppTitle, MessageIcon::None, MessageButtons::Ok, MessageAnswer::Ok});
}

}  // namespace

std::uint64_t FileTable::NewGeneration() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

void FileTable::ClearFileTable() {
    FileCount = 0;
    std::vector<FoundFile>().swap(FoundFiles);
    generation_ = NewGeneration();
}

void FileTable::AddFoundFile(const std::string& dir, const std::string& name) {
    if (FileCount == std::numeric_limits<TablePosition>::max()) {
        throw FileTableFull("the file table has no position left");
    }
    try {
        if (FileCount % GrowStep == 0) {
            const std::size_t highest = static_cast<std::size_t>(FileCount) + GrowStep;
            // The table's capacity grows in steps of ten; the storage beneath grows
            // geometrically so that a large table is not copied at every step.
            if (FoundFiles.capacity() < highest + 1) {
                FoundFiles.reserve(std::max(highest + 1, FoundFiles.capacity() * 2));
            }
            FoundFiles.resize(highest + 1);
        }
        FoundFile& f = FoundFiles[static_cast<std::size_t>(FileCount) + 1];
        f = FoundFile{};
        f.Path = dir;
        f.Name = name;
    } catch (const std::bad_alloc&) {
        throw FileTableFull("no memory left for the file table");
    }
    ++FileCount;
}

RowTextSource FileTable::DisplayLines() const {
    return [this, generation = generation_](int k) -> std::string {
        if (generation != generation_ || k < 1 || k > FileCount) return {};
        return DisplayLine(k);
    };
}

std::string FileTable::FullPathOf(int k) const {
    const FoundFile& f = AtDisplay(k);
    return f.Path + "\\" + f.Name;
}

std::string FileTable::DisplayLine(int k) const {
    const FoundFile& f = AtDisplay(k);
    std::string date;
    std::string time;
    if (auto stamp = StampDateTime(f.Stamp)) {
        date = TwoDigits(stamp->month) + "/" + TwoDigits(stamp->day) + "/" +
               TwoDigits(stamp->year % 100);
        time = TwoDigits(stamp->hour) + ":" + TwoDigits(stamp->minute) + ":" +
               TwoDigits(stamp->second);
    }
    std::string line;
    line.reserve(96);
    line += RightAligned(f.Name, NameColumn);
    line += '\t';
    line += RightAligned(f.Path, PathColumn);
    line += '\t';
    line += RightAligned(FormatGrouped(f.Size), SizeColumn);
    line += '\t';
    line += date;
    line += '\t';
    line += RightAligned(f.Version, VersionColumn);
    line += '\t';
    line += time;
    return line;
}

void FileTable::FillFileList(ResultList& list, ExtensionStats& stats, Prompt& prompt) const {
    bool failed = false;
    try {
        list.Clear();
        std::vector<int> positions(static_cast<std::size_t>(FileCount));
        for (int k = 1; k <= FileCount; ++k) positions[static_cast<std::size_t>(k - 1)] = k;
        // One model reset for the whole list instead of one insertion per row.
        list.SetRows(std::move(positions), DisplayLines());
    } catch (const std::exception&) {
        failed = true;
    }

    // The statistics count the rows the list took, in their order.
    std::string previousName;
    bool limitShown = false;
    const int rows = list.RowCount();
    for (int row = 0; row < rows; ++row) {
        const FoundFile& f = AtDisplay(list.RowValue(row));
        const std::string e = ExtensionOf(f.Name);
        bool found = false;
        for (int j = 0; j < stats.ExtCount; ++j) {
            ExtStat& rec = stats.ExtStats[static_cast<std::size_t>(j)];
            if (rec.Ext != e) continue;
            rec.Size += f.Size;
            rec.Files += 1;
            if (previousName == f.Name) {
                rec.Dups += 1;
                rec.DupSize += f.Size;
            } else {
                previousName = f.Name;
            }
            found = true;
            break;
        }
        if (found) continue;
        previousName = f.Name;
        if (stats.ExtCount + 1 == ExtensionLimit) {
            // The statistics are what is limited, never the list: the file stays listed, its
            // extension gets no record, and the user is told once.
            if (!limitShown) ShowMessage(prompt, ExtensionLimitMessage);
            limitShown = true;
            continue;
        }
        ExtStat& rec = stats.ExtStats[static_cast<std::size_t>(stats.ExtCount)];
        rec = ExtStat{e, 1, f.Size, 0, 0};
        stats.ExtCount += 1;
    }
    if (failed) ShowMessage(prompt, FillFailedMessage);
}

std::string ExtensionOf(const std::string& name) {
    const auto dot = name.find('.');
    if (dot == std::string::npos || dot + 1 == name.size()) return {};
    return name.substr(dot + 1);
}

std::string StampText(const DateTime& s) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", s.year, s.month, s.day, s.hour,
                  s.minute, s.second);
    return buf;
}

std::optional<DateTime> StampDateTime(const std::string& text) {
    // Exactly the form StampText writes: YYYY-MM-DD HH:MM:SS.
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    auto field = [&text](std::size_t at, std::size_t len, int& out) {
        const char* first = text.data() + at;
        const char* last = first + len;
        auto [ptr, ec] = std::from_chars(first, last, out);
        return ec == std::errc() && ptr == last;
    };
    DateTime d;
    if (!field(0, 4, d.year) || !field(5, 2, d.month) || !field(8, 2, d.day) ||
        !field(11, 2, d.hour) || !field(14, 2, d.minute) || !field(17, 2, d.second)) {
        return std::nullopt;
    }
    return d;
}

std::string FitVersionField(const std::string& text) {
    // Never cut: today's versions (10.00.10240.16384) are longer than the field, and a cut one
    // shows a wrong build number.
    std::string v = text;
    if (v.size() < VersionWidth) v.resize(VersionWidth, ' ');
    return v;
}

}  // namespace corvane
