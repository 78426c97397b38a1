#include "search/FileTable.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <exception>
#include <limits>
#include <new>
#include <string_view>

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
void AppendTwoDigits(std::string& out, int n) {
    if (n >= 0 && n < 100) {
        out += static_cast<char>('0' + n / 10);
        out += static_cast<char>('0' + n % 10);
        return;
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", n);
    out += buf;
}

// text after blanks up to width characters, as RightAligned makes it.
void AppendRightAligned(std::string& out, const std::string& text, std::size_t width) {
    const std::size_t characters = CharacterCount(text);
    if (characters < width) out.append(width - characters, ' ');
    out += text;
}

constexpr int FieldCount = 6;

// Appends field (0..5) of the display line of f, whose stamp is stamp, to out.
void AppendField(std::string& out, int field, const FoundFile& f,
                 const std::optional<DateTime>& stamp) {
    switch (field) {
        case 0:
            AppendRightAligned(out, f.Name, NameColumn);
            break;
        case 1:
            AppendRightAligned(out, f.Path, PathColumn);
            break;
        case 2:
            AppendRightAligned(out, FormatGrouped(f.Size), SizeColumn);
            break;
        case 3:
            if (!stamp) break;
            AppendTwoDigits(out, stamp->month);
            out += '/';
            AppendTwoDigits(out, stamp->day);
            out += '/';
            AppendTwoDigits(out, stamp->year % 100);
            break;
        case 4:
            AppendRightAligned(out, f.Version, VersionColumn);
            break;
        default:
            if (!stamp) break;
            AppendTwoDigits(out, stamp->hour);
            out += ':';
            AppendTwoDigits(out, stamp->minute);
            out += ':';
            AppendTwoDigits(out, stamp->second);
            break;
    }
}

// ExtensionOf without a copy.
std::string_view ExtensionView(const std::string& name) {
    const auto dot = name.find('.');
    if (dot == std::string::npos || dot + 1 == name.size()) return {};
    return std::string_view(name).substr(dot + 1);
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
    ChunkedArray<FoundFile>().swap(FoundFiles);
    generation_ = NewGeneration();
}

void FileTable::AddFoundFile(const std::string& dir, const std::string& name) {
    if (FileCount == std::numeric_limits<TablePosition>::max()) {
        throw FileTableFull("the file table has no position left");
    }
    try {
        if (FileCount % GrowStep == 0) {
            const std::size_t highest = static_cast<std::size_t>(FileCount) + GrowStep;
            // The table's capacity grows in steps of ten; the storage beneath grows by chunks
            // and never moves the entries it has, so no step holds the walk up.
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

RowFieldsSource FileTable::DisplayFields() const {
    return [this, generation = generation_](int k, std::vector<std::string>& fields) {
        if (generation != generation_ || k < 1 || k > FileCount) {
            fields.assign(1, std::string());
            return;
        }
        DisplayFieldsOf(k, fields);
    };
}

std::string FileTable::DisplayLine(int k) const {
    const FoundFile& f = AtDisplay(k);
    const std::optional<DateTime> stamp = StampDateTime(f.Stamp);
    std::string line;
    line.reserve(96);
    for (int field = 0; field < FieldCount; ++field) {
        if (field > 0) line += '\t';
        AppendField(line, field, f, stamp);
    }
    return line;
}

void FileTable::DisplayFieldsOf(int k, std::vector<std::string>& fields) const {
    const FoundFile& f = AtDisplay(k);
    const std::optional<DateTime> stamp = StampDateTime(f.Stamp);
    fields.resize(FieldCount);
    for (int field = 0; field < FieldCount; ++field) {
        std::string& out = fields[static_cast<std::size_t>(field)];
        out.clear();
        AppendField(out, field, f, stamp);
    }
}

void FileTable::FillFileList(ResultList& list, ExtensionStats& stats, Prompt& prompt,
                             EventPacer* pacer) const {
    bool failed = false;
    try {
        list.Clear();
        std::vector<int> positions(static_cast<std::size_t>(FileCount));
        for (int k = 1; k <= FileCount; ++k) positions[static_cast<std::size_t>(k - 1)] = k;
        // One model reset for the whole list instead of one insertion per row.
        list.SetRows(std::move(positions), DisplayLines(), DisplayFields());
    } catch (const std::exception&) {
        failed = true;
    }

    // The statistics count the rows the list took, in their order. They are counted apart and
    // stored at the end: the events the pacer lets run meanwhile see them as they were.
    ExtensionStats counted = stats;
    std::string previousName;
    bool limitShown = false;
    const int rows = list.RowCount();
    for (int row = 0; row < rows; ++row) {
        if (pacer != nullptr) pacer->Tick();
        const FoundFile& f = AtDisplay(list.RowValue(row));
        const std::string_view e = ExtensionView(f.Name);
        bool found = false;
        for (int j = 0; j < counted.ExtCount; ++j) {
            ExtStat& rec = counted.ExtStats[static_cast<std::size_t>(j)];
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
        if (counted.ExtCount + 1 == ExtensionLimit) {
            // The statistics are what is limited, never the list: the file stays listed, its
            // extension gets no record, and the user is told once.
            if (!limitShown) ShowMessage(prompt, ExtensionLimitMessage);
            limitShown = true;
            continue;
        }
        ExtStat& rec = counted.ExtStats[static_cast<std::size_t>(counted.ExtCount)];
        rec = ExtStat{std::string(e), 1, f.Size, 0, 0};
        counted.ExtCount += 1;
    }
    stats = std::move(counted);
    if (failed) ShowMessage(prompt, FillFailedMessage);
}

std::string ExtensionOf(const std::string& name) { return std::string(ExtensionView(name)); }

std::string StampText(const DateTime& s) {
    // Every file found gets one: written two digits at a time (AppendTwoDigits writes any other
    // value as "%02d" would), the year in two such halves while it has four digits.
    if (s.year >= 0 && s.year <= 9999) {
        std::string out;
        out.reserve(19);
        AppendTwoDigits(out, s.year / 100);
        AppendTwoDigits(out, s.year % 100);
        out += '-';
        AppendTwoDigits(out, s.month);
        out += '-';
        AppendTwoDigits(out, s.day);
        out += ' ';
        AppendTwoDigits(out, s.hour);
        out += ':';
        AppendTwoDigits(out, s.minute);
        out += ':';
        AppendTwoDigits(out, s.second);
        return out;
    }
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
        // The fields are digits but for a sign at most: read digits directly, the rest as
        // from_chars reads them.
        int value = 0;
        const char* p = first;
        for (; p != last && *p >= '0' && *p <= '9'; ++p) value = value * 10 + (*p - '0');
        if (p == last) {
            out = value;
            return true;
        }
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
