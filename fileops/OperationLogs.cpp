/*
 * Both logs run through the same private helpers, which work on a record of path, open handle and
 * whether a failure has been shown. A line goes through Append, which opens a log that has no
 * handle, writes, and on an exception closes the log and hands the reason to ReportFailure.
 * Initialize asks first and then reopens the file in write mode. An empty handle is the sign of a
 * closed log throughout, so a failed open simply leaves it empty for the next line to try again.
 */
#include "fileops/OperationLogs.h"

#include <exception>

#include "platform/AppTitle.h"

namespace corvane {

namespace {

constexpr const char* ArchiveLogName = "archive.lst";
constexpr const char* DeletionLogName = "deleted.lst";
constexpr const char* InitializeQuestion = "Are you sure ?";

std::string LogFailedMessage(const std::string& path, const std::string& reason) {
    return "Unable to write the log file " + path + "\r" + reason;
}

// One backslash between directory and name, also at a root ("C:\").
std::string InDirectory(const std::string& dir, const std::string& name) {
    if (!dir.empty() && dir.back() == '\\') return dir + name;
    return dir + "\\" + name;
}

}  // namespace

OperationLogs::OperationLogs(Platform& platform, Prompt& prompt)
    : platform_(platform), prompt_(prompt) {
    const std::string dir = platform_.ProgramDirectory();
    archive_.path = InDirectory(dir, ArchiveLogName);
    deletion_.path = InDirectory(dir, DeletionLogName);
}

OperationLogs::~OperationLogs() { Close(); }

void OperationLogs::Open() {
    OpenLog(archive_, TextMode::Append, false);
    OpenLog(deletion_, TextMode::Append, false);
}

void OperationLogs::AppendArchiveLine(const std::string& text) { Append(archive_, text); }

void OperationLogs::AppendDeletionLine(const std::string& text) { Append(deletion_, text); }

bool OperationLogs::InitializeArchiveLog() { return Initialize(archive_); }

bool OperationLogs::InitializeDeletionLog() { return Initialize(deletion_); }

void OperationLogs::Close() {
    CloseLog(deletion_);
    CloseLog(archive_);
}

void OperationLogs::OpenLog(Log& log, TextMode mode, bool alwaysReport) {
    // A log that is already open is closed first, so a second Open cannot lose a handle. If the
    // open below throws, the handle stays empty.
    CloseLog(log);
    try {
        log.handle = platform_.OpenTextFile(log.path, mode);
    } catch (const std::exception& e) {
        ReportFailure(log, e.what(), alwaysReport);
    }
}

void OperationLogs::Append(Log& log, const std::string& text) {
    if (!log.handle) OpenLog(log, TextMode::Append, false);
    if (!log.handle) return;
    try {
        platform_.WriteLine(*log.handle, text);
        // Cleared by a finished write, not by a mere open: a file that opens but refuses its lines
        // would otherwise bring up a box per line.
        log.failureShown = false;
    } catch (const std::exception& e) {
        // The handle may be in any state now; the next line opens the file afresh.
        CloseLog(log);
        ReportFailure(log, e.what(), false);
    }
}

bool OperationLogs::Initialize(Log& log) {
    const MessageAnswer answer =
        prompt_.Message({InitializeQuestion, AppTitle, MessageIcon::Question,
                         MessageButtons::YesNoCancel, MessageAnswer::No});
    if (answer != MessageAnswer::Yes) return false;
    OpenLog(log, TextMode::Write, true);
    if (!log.handle) return false;
    log.failureShown = false;
    return true;
}

void OperationLogs::CloseLog(Log& log) {
    if (!log.handle) return;
    const int handle = *log.handle;
    // Emptied before the close, so a close that throws still leaves the log marked closed and the
    // same handle is not closed twice.
    log.handle.reset();
    try {
        platform_.CloseFile(handle);
    } catch (const std::exception&) {
        // Every line was handed over when it was written; nothing is left to lose here.
    }
}

void OperationLogs::ReportFailure(Log& log, const std::string& reason, bool alwaysReport) {
    if (log.failureShown && !alwaysReport) return;
    log.failureShown = true;
    prompt_.Message({LogFailedMessage(log.path, reason), AppTitle, MessageIcon::None,
                     MessageButtons::Ok, MessageAnswer::Ok});
}

}  // namespace corvane
