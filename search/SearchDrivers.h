#pragma once

// The search of a directory tree for the DLL set or a wildcard template, and the processing of
// what it found (sort, optional duplicate filter, details).

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/Prompt.h"
#include "search/EventPacing.h"
#include "search/FileTable.h"
#include "search/Sorting.h"

namespace corvane {

// The choices of the main window that steer a search.
struct SearchOptions {
    bool dll = false;          // chkdll: the pattern *.DLL
    bool other = false;        // chkother: the template below
    std::string templateText;  // txtother
    bool recurse = false;      // chkrecurse
    bool dups = false;         // chkdups
};

// What the drivers work with; the main window builds one per search.
struct SearchContext {
    Platform& platform;
    Prompt& prompt;
    FileTable& table;
    bool& SearchFailed;
    SearchOptions options;
    // Shows a step text in the wait window (and lets pending events run); may be empty.
    std::function<void(const std::string&)> ShowWaitStatus;
    RandomSource random;
    // lstfastfiles: the raw names of one listing, emptied after each use.
    std::vector<std::string> listingBuffer;
    // Reads the check boxes again (dll, other, recurse, dups), since the user may change them
    // while the search runs; may be empty. The template text is kept as it was at the start.
    std::function<void(SearchOptions&)> ReadOptions = {};
    // The clock that bounds the time between two runs of the pending events (steady clock when
    // empty), and when they ran last.
    std::function<std::chrono::steady_clock::time_point()> Now = {};
    std::chrono::steady_clock::time_point eventsRanAt = {};
    // The user's Stop, asked each time pending events have run: once it answers true the walk
    // ends at once and keeps what it found, without a message and without SearchFailed. May be
    // empty.
    std::function<bool()> StopRequested = {};
    // The walk's progress, told each time pending events run: the files found so far and the
    // directory being searched. The receiver decides how often it shows it. May be empty.
    std::function<void(TablePosition found, const std::string& dir)> WalkProgress = {};
    // The details' progress: files done of all to do (see GetCompleteInfo). May be empty.
    std::function<void(TablePosition done, TablePosition total)> DetailProgress = {};
};

// Adds every file of the one directory dir ("C:" for a root) that matches pattern to the table.
// Errors (the table full) are left to the caller.
void SearchDirPattern(SearchContext& ctx, const std::string& dir, const std::string& pattern);

// Searches dir for every selected pattern and, with recurse set, every subdirectory at every
// depth: depth-first, each directory's subdirectories collected completely before the first of
// them is searched. Pending events run once per directory, and the options are read again after
// them (ReadOptions). A stop asked for meanwhile (StopRequested) ends the walk there. Any error
// shows "Error reading subdirectories", sets SearchFailed and ends the whole search. A template
// that is not a bare file-name pattern (TemplateIsValid) is never listed: nothing is searched.
void SearchDirTree(SearchContext& ctx, const std::string& dir);

// Sorts the table, drops unique names when dups is set (read again first), and fetches the details
// of the rest, showing each step's text. Called only with a non-empty table and SearchFailed clear.
// Pending events run at least every EventInterval in each step (after ctx.eventsRanAt).
void ProcessFoundFiles(SearchContext& ctx);

// A pacer that lets ctx's platform run the pending events, on ctx's clock, sharing
// ctx.eventsRanAt.
std::unique_ptr<EventPacer> MakeEventPacer(SearchContext& ctx);

// True when templateText is a bare file-name pattern (no drive or path part, no character that
// no file name may hold) and a listing of the current directory with it raises no error. The
// pattern is checked before anything is listed.
bool TemplateIsValid(Platform& platform, const std::string& templateText);

// The first half of TemplateIsValid, without touching the platform.
bool TemplateIsBareFileName(const std::string& templateText);

}  // namespace corvane
