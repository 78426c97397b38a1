/*
 * Runs helper programs over pipes, drops and regains root's privileges, and reads the state of
 * files and watches for tests. A helper is started by the constructor, read line by line, and
 * ended by closing its stdin, which Stop does for both the caller and the destructor. The
 * remaining functions share no state with it.
 */
#include "platform/tests/host_test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace corvane::testing {

HelperProcess::HelperProcess(const std::vector<std::string>& argv) {
    int toChild[2];
    int fromChild[2];
    // Close-on-exec keeps the parent's pipe ends out of the child; if it inherited the write end
    // of its own stdin, it would never see end of file. The dup2 actions clear the flag on
    // descriptors 0 and 1.
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Without closing the child's ends here, ReadLine would not see end of file after the child
    // exits.
    close(toChild[0]);
    close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
    if (rc != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + argv[0]);
    }
}

HelperProcess::~HelperProcess() { Stop(); }

std::string HelperProcess::ReadLine() {
    std::string line;
    char c;
    // Reading single bytes leaves whatever follows the newline in the pipe for the next call.
    while (out_ >= 0 && read(out_, &c, 1) == 1) {
        if (c == '\n') return line;
        line += c;
    }
    return line;
}

int HelperProcess::Stop() {
    // This must precede waitpid, as the helper waits for end of file. The result is the raw wait
    // status, and a second call returns -1.
    if (in_ >= 0) close(in_);
    in_ = -1;
    int status = -1;
    if (pid_ > 0) {
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    if (out_ >= 0) close(out_);
    out_ = -1;
    return status;
}

UnprivilegedScope::UnprivilegedScope() {
    if (geteuid() != 0) return;
    // The group changes first, because it can no longer be changed freely once the user id is
    // dropped; the destructor goes the other way round.
    if (setresgid(65534, 65534, 0) != 0) {
        ok_ = false;
        return;
    }
    if (setresuid(65534, 65534, 0) != 0) {
        setresgid(0, 0, 0);
        ok_ = false;
        return;
    }
    switched_ = true;
}

UnprivilegedScope::~UnprivilegedScope() {
    if (!switched_) return;
    if (setresuid(0, 0, 0) != 0 || setresgid(0, 0, 0) != 0) std::abort();
}

void OpenToEveryone(const std::string& hostDir) {
    namespace fs = std::filesystem;
    // Walks from the directory up through its parents, since reaching a path needs search
    // permission on each of them.
    for (fs::path p = hostDir; !p.empty() && p != p.root_path(); p = p.parent_path()) {
        struct stat st {};
        if (stat(p.c_str(), &st) == 0 && (st.st_mode & 0005) != 0005) {
            chmod(p.c_str(), st.st_mode | 0005);
        }
    }
}

std::vector<std::string> InotifyWatchLines() {
    std::vector<std::string> lines;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fdinfo")) {
        std::ifstream in(e.path());
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("inotify wd:", 0) == 0) lines.push_back(line);
        }
    }
    return lines;
}

std::string WaitForFileContent(const std::string& hostPath) {
    // 3000 tries 10 ms apart give about 30 seconds, after which the result is empty.
    for (int i = 0; i < 3000; ++i) {
        std::ifstream in(hostPath, std::ios::binary);
        if (in) {
            std::ostringstream s;
            s << in.rdbuf();
            if (!s.str().empty()) return s.str();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

}  // namespace corvane::testing
