// The program and its process: its directory, the single-instance lock, its title, starting
// other programs, event handling, ending, random numbers and the clock.

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/HostPlatform.h"
#include "platform/HostState.h"

namespace corvane {

using namespace hostplatform;

namespace {

std::string Canonical(const std::string& path) {
    char buf[PATH_MAX];
    if (realpath(path.c_str(), buf) != nullptr) return buf;
    return host::NormalizeHostPath(path);
}

std::string ParentOf(const std::string& hostPath) {
    const auto slash = hostPath.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return hostPath.substr(0, slash);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool EndsWithExe(const std::string& name) {
    return name.size() > 4 && AsciiUpper(name.substr(name.size() - 4)) == ".EXE";
}

// Holders of the single-instance locks of this process, by lock file: the lock belongs to the
// process, whichever HostPlatform took it.
std::mutex lockMutex;
std::map<std::string, int>& HeldLocks() {
    static std::map<std::string, int> held;
    return held;
}

}  // namespace

// --- The program directory of an installed copy ----------------------------------------------

namespace {

namespace fs = std::filesystem;

// The installed program's read-only files (share/corvane), seen from its executable's directory.
#ifndef CORVANE_INSTALLED_DATA_FROM_BIN
#define CORVANE_INSTALLED_DATA_FROM_BIN "../share/corvane"
#endif

bool IsDirectory(const std::string& hostPath) {
    struct stat st {};
    return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The user's home: $HOME, else the account's; "" when there is none.
std::string UserHome() {
    const char* homeEnv = std::getenv("HOME");
    if (homeEnv != nullptr && homeEnv[0] == '/') return homeEnv;
    if (const passwd* pw = getpwuid(geteuid());
        pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] == '/') {
        return pw->pw_dir;
    }
    return {};
}

// The base directory named by the variable, else home/fallback; "" when the user has no home.
// A relative value is not valid and is ignored, as the base directory rules say.
std::string UserBaseDirectory(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/') return value;
    const std::string home = UserHome();
    return home.empty() ? home : JoinHost(home, fallback);
}

// $XDG_DATA_HOME/corvane, else ~/.local/share/corvane; "" when the user has no home.
std::string UserDataDirectory() {
    const std::string data = UserBaseDirectory("XDG_DATA_HOME", ".local/share");
    return data.empty() ? data : JoinHost(data, "corvane");
}

// Creates the directory and any missing parents, private to the user (0700) as the base
// directory rules ask; an existing directory keeps its mode.
void MakePrivateDirectory(const std::string& hostPath) {
    std::size_t slash = 0;
    while (slash != std::string::npos) {
        slash = hostPath.find('/', slash + 1);
        const std::string part = hostPath.substr(0, slash);
        if (mkdir(part.c_str(), 0700) == 0 && slash == std::string::npos) {
            chmod(part.c_str(), 0700);  // whatever the umask took away
        }
    }
}

// Links each file of the installed directory into the user's, so that a path built from the
// program directory (the manual) leads to it. A file of the user's own of the same name is kept;
// a link left by another installation is pointed at this one.
void LinkInstalledFiles(const std::string& installed, const std::string& own) {
    std::error_code ec;
    std::error_code walk;
    for (fs::directory_iterator it(installed, walk), end; !walk && it != end; it.increment(walk)) {
        if (!it->is_regular_file(ec)) continue;
        const fs::path source = it->path();
        const fs::path target = fs::path(own) / source.filename();
        const fs::file_status status = fs::symlink_status(target, ec);
        if (fs::exists(status)) {
            if (!fs::is_symlink(status) || fs::read_symlink(target, ec) == source) continue;
            const fs::path fresh = fs::path(own) / ("." + source.filename().string() + ".link-" +
                                                    std::to_string(getpid()));
            fs::remove(fresh, ec);
            fs::create_symlink(source, fresh, ec);
            if (!ec) fs::rename(fresh, target, ec);
            if (ec) fs::remove(fresh, ec);
        } else {
            fs::create_symlink(source, target, ec);
        }
    }
}

// The host directory the program keeps its files in. Its own directory, unless that is an
// installed copy's: one the user may not write, or one with the installed read-only files
// beside it (an administrator's run must not leave settings and logs in bin/). Then the user's
// data directory, made on first use, with the installed files linked in.
std::string ProgramHostDirectory(const std::string& exeDir) {
    const std::string installed = Canonical(JoinHost(exeDir, CORVANE_INSTALLED_DATA_FROM_BIN));
    const bool hasInstalledFiles = installed != exeDir && IsDirectory(installed);
    // Only a directory that is there and refuses writing is read-only: for a missing one the
    // operations on its files report what is wrong.
    if (!hasInstalledFiles && (faccessat(AT_FDCWD, exeDir.c_str(), W_OK, AT_EACCESS) == 0 ||
                               (errno != EACCES && errno != EROFS && errno != EPERM))) {
        return exeDir;
    }
    const std::string own = UserDataDirectory();
    if (own.empty()) return exeDir;
    MakePrivateDirectory(own);
    std::string ownCanonical = Canonical(own);
    if (hasInstalledFiles && ownCanonical != installed) LinkInstalledFiles(installed, ownCanonical);
    return ownCanonical;
}

}  // namespace

namespace {

// The program directory as a host path.
std::string ProgramHostDirectoryOf(HostState& s) {
    std::string exe = s.options.programHostPath;
    if (exe.empty()) {
        char buf[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n > 0) {
            exe.assign(buf, static_cast<std::size_t>(n));
        } else {
            // Without /proc (a container, a chroot): the path the program was started by, as
            // the system handed it over. The auxiliary vector gives its address as a number.
            // NOLINTNEXTLINE(performance-no-int-to-ptr)
            const char* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
            if (started == nullptr || *started == '\0') FailErrno("cannot find the program", errno);
            exe = started;
            if (exe.front() != '/') {
                char cwd[PATH_MAX];
                if (getcwd(cwd, sizeof cwd) != nullptr) exe = JoinHost(cwd, exe);
            }
        }
    } else if (exe.front() != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) != nullptr) exe = JoinHost(cwd, exe);
    }
    return ProgramHostDirectory(Canonical(ParentOf(exe)));
}

}  // namespace

std::string HostPlatform::ProgramDirectory() {
    State& s = *state_;
    const std::string hostDir = ProgramHostDirectoryOf(s);
    std::string dos = host::DosPathOfHost(s.drives, hostDir);
    if (dos.empty()) Fail("the program's directory is on no drive");
    if (dos.size() == 2) dos += '\\';
    return dos;
}

namespace {

// A real directory (no link) of the effective user's that nobody else may write: a lock there
// can be neither replaced nor faked by another user.
bool IsPrivateDirectory(const std::string& hostPath) {
    struct stat st {};
    return lstat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The user's runtime directory, else corvane/ in the user's cache directory; "" when neither
// is to be had. Never a directory others can write, so the lock is the same for every start of
// the user's, whatever its temporary directory.
std::string LockDirectory(const HostPlatformOptions& options) {
    if (!options.lockDirectory.empty()) return options.lockDirectory;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && IsPrivateDirectory(runtime)) return runtime;
    const std::string cache = UserBaseDirectory("XDG_CACHE_HOME", ".cache");
    if (cache.empty()) return {};
    const std::string dir = JoinHost(cache, "corvane");
    MakePrivateDirectory(dir);
    return IsPrivateDirectory(dir) ? dir : std::string();
}

}  // namespace

namespace {

// Takes the lock file name in dir for the life of the process. True when another process holds
// it; false when this one has it now (or had it already), or it cannot be had at all.
bool LockHeldElsewhere(const std::string& dir, const std::string& name) {
    const std::string path = JoinHost(dir, name);
    std::lock_guard<std::mutex> guard(lockMutex);
    if (HeldLocks().count(path) != 0) return false;
    const int dirFd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return false;
    int fd = -1;
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        // Close-on-exec: a program started from here must not keep the lock after this one
        // ends. O_NOFOLLOW: a link at the lock's place leads to no lock of ours.
        fd = openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        struct stat st {};
        if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) break;
        if (fd >= 0) close(fd);
        fd = -1;
        // A link or someone else's file in the user's own directory is not used: it is put
        // aside and a lock of the user's own takes its place.
        if (unlinkat(dirFd, name.c_str(), 0) != 0) break;
    }
    close(dirFd);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        HeldLocks()[path] = fd;  // held until the process ends; the system then releases it
        return false;
    }
    const int err = errno;
    close(fd);
    return err == EWOULDBLOCK;
}

}  // namespace

bool HostPlatform::PreviousInstance() {
    State& s = *state_;
    // Where no lock can be had, nothing tells of another copy.
    const std::string dir = LockDirectory(s.options);
    if (!dir.empty() && LockHeldElsewhere(dir, "corvane-" + std::to_string(geteuid()) + ".lock")) {
        return true;
    }
    if (!s.options.lockDirectory.empty()) return false;
    // The files the lock guards (settings, logs) are the program directory's, so a copy started
    // with another runtime directory must see the lock there too.
    std::string program;
    try {
        program = ProgramHostDirectoryOf(s);
    } catch (const PlatformError&) {
        return false;
    }
    return LockHeldElsewhere(program, "corvane.lock");
}

void HostPlatform::SetProgramTitle(const std::string& title) {
    const std::string name = TruncateUtf8(title, 15);
    prctl(PR_SET_NAME, name.c_str(), 0, 0, 0);
    // The title goes to the process name only. Qt would append an application display name
    // to every window's caption, and the captions are the program's own texts.
}

namespace {

bool IsProgramFile(const std::string& hostPath) {
    struct stat st {};
    return stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           access(hostPath.c_str(), X_OK) == 0;
}

// Starts the program detached: the intermediate child starts a new session, forks the program
// and ends at once, so nothing is left to reap and nothing waits for the program.
// shownAs names the program in errors as the command line gave it, never by its host path.
void StartDetached(const std::string& program, const std::vector<std::string>& args,
                   const std::string& shownAs) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) FailErrno("cannot start " + shownAs, errno);
    const pid_t child = fork();
    if (child < 0) {
        const int err = errno;
        close(report[0]);
        close(report[1]);
        FailErrno("cannot start " + shownAs, err);
    }
    if (child == 0) {
        close(report[0]);
        setsid();
        const pid_t grandchild = fork();
        if (grandchild != 0) {
            if (grandchild < 0) {
                const int err = errno;
                (void)!write(report[1], &err, sizeof err);
            }
            _exit(0);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGPIPE, SIG_DFL);
        execv(program.c_str(), argv.data());
        const int err = errno;
        (void)!write(report[1], &err, sizeof err);
        _exit(127);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int err = 0;
    ssize_t n;
    do {
        n = read(report[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n == static_cast<ssize_t>(sizeof err)) FailErrno("cannot start " + shownAs, err);
}

std::string FindProgram(HostPlatform& platform, HostState& s, const std::string& name) {
    std::vector<std::string> names;
    if (EndsWithExe(name)) names.push_back(name.substr(0, name.size() - 4));
    names.push_back(name);
    for (const std::string& n : names) {
        if (n.find('\\') != std::string::npos || n.find(':') != std::string::npos) {
            const Resolved r = ResolvePath(s, n);
            if (r.exists && r.kind == EntryKind::File && IsProgramFile(r.host)) return r.host;
            continue;
        }
        if (n.find('/') != std::string::npos) continue;
        std::string own = platform.ProgramDirectory();
        if (own.back() == '\\') own.pop_back();
        const Resolved r = ResolvePath(s, own + "\\" + n);
        if (r.exists && r.kind == EntryKind::File && IsProgramFile(r.host)) return r.host;
        const char* pathEnv = std::getenv("PATH");
        const std::string path = pathEnv != nullptr ? pathEnv : "";
        std::size_t i = 0;
        while (i <= path.size() && !path.empty()) {
            std::size_t j = path.find(':', i);
            if (j == std::string::npos) j = path.size();
            const std::string dir = j == i ? std::string(".") : path.substr(i, j - i);
            i = j + 1;
            for (const std::string& candidate : {n, host::AsciiLower(n)}) {
                std::string full = JoinHost(dir, candidate);
                if (IsProgramFile(full)) return full;
            }
        }
    }
    return {};
}

}  // namespace

void HostPlatform::StartProgram(const std::string& commandLine) {
    std::size_t start = 0;
    while (start < commandLine.size() && IsBlank(commandLine[start])) ++start;
    if (start == commandLine.size()) Fail("no program to start");
    // The program is the shortest prefix ending at a blank, or the whole line, that names one.
    for (std::size_t end = start + 1; end <= commandLine.size(); ++end) {
        if (end < commandLine.size() && !IsBlank(commandLine[end])) continue;
        if (IsBlank(commandLine[end - 1])) continue;
        const std::string program =
            FindProgram(*this, *state_, commandLine.substr(start, end - start));
        if (program.empty()) continue;
        std::size_t argStart = end;
        while (argStart < commandLine.size() && IsBlank(commandLine[argStart])) ++argStart;
        std::vector<std::string> args;
        if (argStart < commandLine.size()) args.push_back(commandLine.substr(argStart));
        StartDetached(program, args, commandLine.substr(start, end - start));
        return;
    }
    Fail("program not found: " + commandLine);
}

void HostPlatform::LetEventsRun() {
    State& s = *state_;
    ++s.calls;
    s.memo.visit = false;  // the events may take any time and do anything
    if (QCoreApplication::instance() == nullptr) return;
    // A tree walk asks at every directory, and most take it less than this: a pass over the
    // event sources costs a few microseconds even when none has anything (8 % of this thread's
    // time in a search of 200,000 files). Within a walk the events wait this long at most.
    constexpr auto WalkEventInterval = std::chrono::microseconds(250);
    const auto now = std::chrono::steady_clock::now();
    if (s.treeWalk && now - s.eventsRan < WalkEventInterval) return;
    QCoreApplication::processEvents();
    s.eventsRan = std::chrono::steady_clock::now();
}

void HostPlatform::EndProcess() {
    // At once, as asked: no event loop, no destructors of windows that may be half built;
    // every text file line is already with the system, and the system closes the windows.
    std::fflush(nullptr);
    std::_Exit(0);
}

// --- Random numbers and the clock -------------------------------------------------------------

void HostPlatform::SeedRandom(std::uint32_t seed) { state_->random.seed(seed); }

double HostPlatform::Random() {
    // 53 random bits scaled into [0, 1): never 1, unlike some generate_canonical versions.
    return static_cast<double>(state_->random() >> 11) * 0x1.0p-53;
}

DateTime HostPlatform::Now() { return ToDateTime(std::time(nullptr)); }

}  // namespace corvane
