#pragma once

// Pieces of the tests of a shared machine: a volume of its own (a tmpfs mounted for the test), a
// second local user made for the test, and work done as that user in a child process.

#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace corvane::testing {

// A tmpfs mounted at a new directory for the life of the object; ok() false (with why()) where
// the test may not mount one.
class TmpfsMount {
public:
    TmpfsMount(const std::string& dir, const std::string& options) : dir_(dir) {
        std::filesystem::create_directories(dir);
        if (mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            why_ = "cannot mount a tmpfs at " + dir + ": " + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~TmpfsMount() {
        if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool ok() const { return mounted_; }
    const std::string& why() const { return why_; }

private:
    std::string dir_;
    std::string why_;
    bool mounted_ = false;
};

// A local user of its own made with useradd for the life of the object, removed with userdel;
// ok() false (with why()) where none can be made (no root, no useradd).
class SecondUser {
public:
    SecondUser() {
        if (geteuid() != 0) {
            why_ = "only root can add a user";
            return;
        }
        static int made = 0;
        name_ = "corvt" + std::to_string(getpid()) + "x" + std::to_string(++made);
        // Other tests may add users at the same time; useradd then fails on its lock.
        int status = -1;
        for (int attempt = 0; attempt < 100 && status != 0; ++attempt) {
            status = std::system(("useradd --system --no-create-home --shell /usr/sbin/nologin " +
                                  name_ + " >/dev/null 2>&1")
                                     .c_str());
            if (status != 0) usleep(20000);
        }
        if (status != 0) {
            why_ = "useradd failed (status " + std::to_string(status) + ")";
            return;
        }
        const std::string id = Output("id -u " + name_);
        const std::string gid = Output("id -g " + name_);
        if (id.empty() || gid.empty()) {
            why_ = "the new user has no id";
            return;
        }
        uid_ = static_cast<uid_t>(std::stoul(id));
        gid_ = static_cast<gid_t>(std::stoul(gid));
        ok_ = true;
    }
    ~SecondUser() {
        if (name_.empty()) return;
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (std::system(("userdel " + name_ + " >/dev/null 2>&1").c_str()) == 0) break;
            if (!ok_) break;
            usleep(20000);
        }
    }
    SecondUser(const SecondUser&) = delete;
    SecondUser& operator=(const SecondUser&) = delete;

    bool ok() const { return ok_; }
    const std::string& why() const { return why_; }
    uid_t uid() const { return uid_; }
    gid_t gid() const { return gid_; }

    // Runs work in a child process as this user; its result is the child's exit status (work's
    // return value), or -1 when the child could not become the user.
    int Run(const std::function<int()>& work) const {
        const pid_t child = fork();
        if (child == 0) {
            if (setgroups(0, nullptr) != 0 || setresgid(gid_, gid_, gid_) != 0 ||
                setresuid(uid_, uid_, uid_) != 0) {
                _exit(255);
            }
            _exit(work());
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
    }

    // Whether this user can open the file for reading.
    bool CanRead(const std::string& hostPath) const {
        return Run([&] {
                   const int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
                   if (fd < 0) return 1;
                   close(fd);
                   return 0;
               }) == 0;
    }

private:
    static std::string Output(const std::string& command) {
        const std::string file = std::filesystem::temp_directory_path().string() + "/corvt-" +
                                 std::to_string(getpid()) + ".out";
        if (std::system((command + " >" + file + " 2>/dev/null").c_str()) != 0) return {};
        std::ifstream in(file);
        std::string line;
        std::getline(in, line);
        std::filesystem::remove(file);
        return line;
    }

    std::string name_;
    std::string why_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    bool ok_ = false;
};

}  // namespace corvane::testing
