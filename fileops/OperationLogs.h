#pragma once

// The archive log (archive.lst) and the deletion log (deleted.lst) in the program's directory:
// held open from start-up to shut-down, one CR LF line per operation, each line handed to the
// operating system as soon as it is written.
//
// A log that cannot be opened or written is reported once, naming the file and the reason; the
// operations go on without it, and every later line tries the file again (a message follows
// again only after the log has worked in between).

#include <optional>
#include <string>

#include "platform/Platform.h"
#include "platform/Prompt.h"

namespace corvane {

class OperationLogs {
public:
    OperationLogs(Platform& platform, Prompt& prompt);
    ~OperationLogs();
    OperationLogs(const OperationLogs&) = delete;
    OperationLogs& operator=(const OperationLogs&) = delete;

    // Opens both logs for appending, creating missing files: the archive log first.
    void Open();
    void AppendArchiveLine(const std::string& text);
    void AppendDeletionLine(const std::string& text);
    // The Options menu's initialize items: "Are you sure ?", and on Yes the log is emptied and
    // stays open for the lines that follow. True when the log was emptied.
    bool InitializeArchiveLog();
    bool InitializeDeletionLog();
    // Closes both logs: the deletion log first. Also done by the destructor (the platform must
    // outlive the logs).
    void Close();

    // DOS paths of the two files.
    std::string ArchiveLogPath() const { return archive_.path; }
    std::string DeletionLogPath() const { return deletion_.path; }

private:
    struct Log {
        std::string path;
        std::optional<int> handle;
        bool failureShown = false;
    };
    void OpenLog(Log& log, TextMode mode, bool alwaysReport);
    void Append(Log& log, const std::string& text);
    bool Initialize(Log& log);
    void CloseLog(Log& log);
    void ReportFailure(Log& log, const std::string& reason, bool alwaysReport);

    Platform& platform_;
    Prompt& prompt_;
    Log archive_;
    Log deletion_;
};

}  // namespace corvane
