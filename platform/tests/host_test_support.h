#pragma once

// Pieces shared by the host-platform tests: a helper process on pipes, and a guard that drops
// root's privileges so that permission checks mean something in a test run as root.

#include <sys/types.h>

#include <string>
#include <vector>

namespace corvane::testing {

// A child process whose stdin and stdout are pipes: it ends when its stdin is closed.
class HelperProcess {
public:
    explicit HelperProcess(const std::vector<std::string>& argv);
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // The next line the helper writes, without its line end; "" when it ended instead.
    std::string ReadLine();
    // Closes its stdin and waits for it to end; returns its exit status.
    int Stop();

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
};

// While alive, the process runs as user and group "nobody" (65534) when it was root, keeping
// root as the saved id so the destructor can return to it. Does nothing for other users.
class UnprivilegedScope {
public:
    UnprivilegedScope();
    ~UnprivilegedScope();
    UnprivilegedScope(const UnprivilegedScope&) = delete;
    UnprivilegedScope& operator=(const UnprivilegedScope&) = delete;

    // False when root could not give up its privileges (no CAP_SETUID): permissions mean
    // nothing then, and a test of them has to be skipped.
    bool ok() const { return ok_; }

private:
    bool switched_ = false;
    bool ok_ = true;
};

// Makes a directory tree readable and searchable by every user (the temporary root is private).
void OpenToEveryone(const std::string& hostDir);

// The inotify watches this process holds now, a line each as /proc/self/fdinfo shows them
// ("inotify wd:1 ino:... sdev:... mask:...").
std::vector<std::string> InotifyWatchLines();

// Waits (up to a generous limit, for slow machines) until the file exists and has content.
std::string WaitForFileContent(const std::string& hostPath);

}  // namespace corvane::testing
