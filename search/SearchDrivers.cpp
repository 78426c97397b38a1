#include "search/SearchDrivers.h"

#include <exception>
#include <utility>

#include "platform/AppTitle.h"
#include "search/FileDetails.h"

namespace corvane {

namespace {

constexpr char TreeSearchFailedMessage[] = "Error reading subdirectories";
constexpr char DllPattern[] = "*.DLL";

constexpr char SortingStep[] = "Sorting list";
constexpr char RemovingUniqueStep[] = "Removing unique files";
constexpr char CompleteInfoStep[] = "Getting complete info";

std::chrono::steady_clock::time_point Now(const SearchContext& ctx) {
    return ctx.Now ? ctx.Now() : std::chrono::steady_clock::now();
}

// The step's text lets the events run as it is shown.
void ShowStep(SearchContext& ctx, const std::string& text) {
    if (!ctx.ShowWaitStatus) return;
    ctx.ShowWaitStatus(text);
    ctx.eventsRanAt = Now(ctx);
}

// The check boxes as they stand now; the template text stays the one the search started with.
void ReadOptions(SearchContext& ctx) {
    if (!ctx.ReadOptions) return;
    std::string templateText = std::move(ctx.options.templateText);
    ctx.ReadOptions(ctx.options);
    ctx.options.templateText = std::move(templateText);
}

void UpperCaseAscii(std::string& s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
}

void LetEventsRun(SearchContext& ctx, const std::string& dir) {
    if (ctx.WalkProgress) ctx.WalkProgress(ctx.table.FoundFileCount(), dir);
    ctx.platform.LetEventsRun();
    ctx.eventsRanAt = Now(ctx);
}

bool StopRequested(const SearchContext& ctx) { return ctx.StopRequested && ctx.StopRequested(); }

// Entries handled between two looks at the clock.
constexpr std::size_t EntriesPerClockLook = 256;

// Inside a large directory: the events run again once they have waited EventInterval. False
// once the user has asked to stop.
bool LetEventsRunWhenDue(SearchContext& ctx, const std::string& dir, std::size_t entry) {
    if (entry % EntriesPerClockLook != EntriesPerClockLook - 1) return true;
    if (Now(ctx) - ctx.eventsRanAt >= EventInterval) LetEventsRun(ctx, dir);
    return !StopRequested(ctx);
}

// Every entry of a directory ("DIR\" alone means the same on DOS).
constexpr char AllEntries[] = "*.*";

// The immediate subdirectories of dir, in listing order, hidden ones included.
std::vector<std::string> ListSubdirectories(SearchContext& ctx, const std::string& dir) {
    std::vector<std::string> subdirs;
    // The enumeration is read to its end first, then the entries' own attributes are asked for
    // all at once: the enumeration also yields files, and only the attributes tell them apart
    // (only the directory bit is used, so the read-only check is not paid for).
    std::vector<std::string> entries;
    for (std::string entry =
             ctx.platform.FirstEntry(dir + "\\" + AllEntries, MaskDirectoriesAndHidden);
         !entry.empty(); entry = ctx.platform.NextEntry()) {
        if (entry != "." && entry != "..") entries.push_back(std::move(entry));
    }
    if (ctx.SearchFailed) return subdirs;
    const std::vector<int> attrs = ctx.platform.ListedAttributesOf(dir, entries);
    for (std::size_t n = 0; n < entries.size(); ++n) {
        if ((attrs[n] & AttrDirectory) != 0) subdirs.push_back(std::move(entries[n]));
    }
    return subdirs;
}

}  // namespace

void SearchDirPattern(SearchContext& ctx, const std::string& dir, const std::string& pattern) {
    ctx.listingBuffer = ctx.platform.ListFiles(dir + "\\" + pattern, MaskFiles);
    for (std::size_t n = 0; n < ctx.listingBuffer.size(); ++n) {
        std::string& name = ctx.listingBuffer[n];
        UpperCaseAscii(name);
        ctx.table.AddFoundFile(dir, name);
        if (!LetEventsRunWhenDue(ctx, dir, n)) break;
    }
    ctx.listingBuffer.clear();
}

void SearchDirTree(SearchContext& ctx, const std::string& dir) {
    // A template with a path part would list another directory than the one being searched
    // and record its files under the wrong directory.
    if (ctx.options.other && !TemplateIsBareFileName(ctx.options.templateText)) return;
    // The template box may be checked only while the search runs; a template with a path part
    // is not listed then either.
    const bool templateUsable = TemplateIsBareFileName(ctx.options.templateText);

    // Directories still to search, the next one last. A directory's subdirectories are pushed
    // in reverse listing order, so they are searched in listing order and each one's whole
    // subtree before its next sibling, as a recursive search would, without its stack depth.
    std::vector<std::string> pending{dir};
    // The platform may read the tree ahead while subdirectories are to be searched.
    struct TreeWalk {
        Platform* platform = nullptr;
        ~TreeWalk() {
            if (platform != nullptr) platform->EndTreeWalk();
        }
    } walk;
    if (ctx.options.recurse) {
        // The files the walk is to find, so that their details may be read with their
        // directories.
        TreeWalkFiles files;
        if (ctx.options.dll) files.templates.emplace_back(DllPattern);
        if (ctx.options.other && templateUsable)
            files.templates.push_back(ctx.options.templateText);
        files.versioned = [](std::string_view name) { return HasVersionedExtension(name); };
        ctx.platform.BeginTreeWalk(dir, files);
        walk.platform = &ctx.platform;
    }
    try {
        while (!pending.empty() && !ctx.SearchFailed) {
            const std::string current = std::move(pending.back());
            pending.pop_back();
            LetEventsRun(ctx, current);
            if (StopRequested(ctx)) break;
            ReadOptions(ctx);
            if (ctx.options.dll) SearchDirPattern(ctx, current, DllPattern);
            if (ctx.options.other && templateUsable && !StopRequested(ctx)) {
                SearchDirPattern(ctx, current, ctx.options.templateText);
            }
            if (StopRequested(ctx)) break;
            // Unchecked during the search, the directories already listed are still searched,
            // each without its subdirectories.
            if (!ctx.options.recurse) continue;
            std::vector<std::string> subdirs = ListSubdirectories(ctx, current);
            for (auto it = subdirs.rbegin(); it != subdirs.rend(); ++it) {
                pending.push_back(current + "\\" + *it);
            }
        }
    } catch (const std::exception&) {
        ctx.listingBuffer.clear();
        ctx.prompt.Message({TreeSearchFailedMessage, AppTitle, MessageIcon::None,
                            MessageButtons::Ok, MessageAnswer::Ok});
        ctx.SearchFailed = true;
    }
}

std::unique_ptr<EventPacer> MakeEventPacer(SearchContext& ctx) {
    Platform* platform = &ctx.platform;
    return std::make_unique<EventPacer>([platform] { platform->LetEventsRun(); }, ctx.Now,
                                        &ctx.eventsRanAt);
}

void ProcessFoundFiles(SearchContext& ctx) {
    const std::unique_ptr<EventPacer> pacer = MakeEventPacer(ctx);
    ShowStep(ctx, SortingStep);
    SortFileTable(ctx.table, ctx.random, pacer.get());
    ReadOptions(ctx);
    if (ctx.options.dups) {
        ShowStep(ctx, RemovingUniqueStep);
        RemoveUniqueFiles(ctx.table, pacer.get());
    }
    ShowStep(ctx, CompleteInfoStep);
    const TablePosition before = ctx.table.FileCount;
    GetCompleteInfo(ctx.table, ctx.platform, ctx.prompt, ctx.SearchFailed, ctx.DetailProgress,
                    pacer.get());
    // A file gone before its details may leave the other of its pair alone: no duplicate now.
    if (ctx.options.dups && ctx.table.FileCount < before) RemoveUniqueFiles(ctx.table, pacer.get());
}

bool TemplateIsBareFileName(const std::string& templateText) {
    for (unsigned char c : templateText) {
        // Drive and path separators, and the control characters no listed name may hold.
        if (c == ':' || c == '\\' || c == '/' || c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

bool TemplateIsValid(Platform& platform, const std::string& templateText) {
    if (!TemplateIsBareFileName(templateText)) return false;
    try {
        platform.FirstEntry(templateText, 0);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

}  // namespace corvane
