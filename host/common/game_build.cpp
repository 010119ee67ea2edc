// Building a game from its sources with quill, and watching them.
#include "host/common/game_build.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "host/common/engine_library.h"

// Turns a game path into a pack the engine can read, by running quill as a child process. Prepare
// has to come first, because it sets the paths, takes the folder lock and records the first source
// stamps. Build then writes Game.pack, and Install puts a link or copy of it at Running.pack.
// Stamps decide when there is work: SourcesChanged compares those of the source folder, Install
// those of the built pack.
extern char **environ;

namespace fs = std::filesystem;

namespace {

bool IsExecutable(const std::string &path) {
    struct stat info;
    // Folders can pass the X_OK test too, so the regular file check is what rules them out.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

SourceStamp Stamp(const std::string &path) {
    SourceStamp stamp;
    stamp.path = path;
    struct stat info;
    // A file that cannot be read keeps zero time, size and inode, which Install takes to mean that
    // there is no pack.
    if (stat(path.c_str(), &info) != 0) return stamp;
    // Seconds and nanoseconds become one number: 5 s and 20 ns give 5000000020.
    stamp.modifiedNs = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.size = int64_t(info.st_size);
    stamp.inode = uint64_t(info.st_ino);
    return stamp;
}

// FNV-1a: the same folder name for the same manifest in every run.
uint64_t Digest(const std::string &text) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : text) hash = (hash ^ c) * 0x100000001b3ull;
    return hash;
}

std::string CacheHome() {
    const char *cache = std::getenv("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is ignored, since it would move the cache with the working
    // directory. Without HOME either, the user id keeps different users' folders in /tmp apart.
    if (cache && cache[0] == '/') return cache;
    const char *home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.cache";
    return "/tmp/pelta1-cache-" + std::to_string(getuid());
}

bool CopyFile(const std::string &from, const std::string &to) {
    std::error_code error;
    return fs::copy_file(from, to, fs::copy_options::overwrite_existing, error) && !error;
}

} // namespace

bool ResolveGameSource(const std::string &path, GameSourceKind *kind, std::string *resolved,
                       std::string *error) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        *error = path + ": " + (errno == ENOENT ? "no such game, folder or manifest" : std::strerror(errno));
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        // path.back() needs a non-empty path, which holds here because stat fails on an empty one.
        std::string manifest = path + (path.back() == '/' ? "" : "/") + "manifest.json";
        if (stat(manifest.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            *error = path + ": no manifest.json in this folder (a game's sources start with one: see "
                            "docs/making-a-game.md)";
            return false;
        }
        *kind = GameSourceKind::Manifest;
        *resolved = manifest;
        return true;
    }
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    char magic[4] = {};
    // The content decides, not the file name. Anything that does not start with the four bytes,
    // even a shorter file, counts as a manifest.
    size_t got = std::fread(magic, 1, sizeof(magic), file);
    std::fclose(file);
    *kind = got == 4 && std::memcmp(magic, "CASK", 4) == 0 ? GameSourceKind::Pack : GameSourceKind::Manifest;
    *resolved = path;
    return true;
}

std::string FindQuillTool() {
    std::string library = DefaultEngineLibraryPath();
    std::string beside = library.substr(0, library.rfind('/')) + "/quill";
    if (IsExecutable(beside)) return beside;
    const char *path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && IsExecutable(dir + "/quill")) return dir + "/quill";
    return "";
}

std::vector<SourceStamp> ScanSources(const std::string &folder) {
    std::vector<SourceStamp> stamps;
    std::error_code error;
    // The error_code forms report trouble without throwing. A folder that cannot be opened gives
    // an empty list.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
    for (; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (!name.empty() && name[0] == '.') {
            // Skipping the entry alone would still walk into a hidden folder such as .git and list
            // its files.
            if (it->is_directory(error)) it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file(error)) stamps.push_back(Stamp(it->path().string()));
    }
    // Directory order is unspecified, and SourcesChanged compares the lists element by element, so
    // unsorted lists could differ with no file changed.
    std::sort(stamps.begin(), stamps.end(),
              [](const SourceStamp &a, const SourceStamp &b) { return a.path < b.path; });
    return stamps;
}

GameBuilder::~GameBuilder() {
    // Closing the descriptor gives up the lock. The shared folder stays for later runs; only a
    // private one is deleted.
    if (lockFd_ >= 0) close(lockFd_);
    if (privateDir_) {
        std::error_code error;
        fs::remove_all(buildDir_, error);
    }
}

bool GameBuilder::Prepare(const std::string &manifest, const std::string &quill, std::string *error) {
    manifest_ = manifest;
    quill_ = quill;
    std::error_code failed;
    // Relative paths and symbolic links are resolved first, so different spellings of one manifest
    // lead to the same digest and build folder.
    fs::path absolute = fs::weakly_canonical(fs::absolute(manifest, failed), failed);
    sourceFolder_ = absolute.parent_path().string();
    std::string name = absolute.parent_path().filename().string();
    char digest[17];
    // Sixteen hex digits and the terminator fill the 17 bytes; the folder name uses the first
    // eight digits.
    std::snprintf(digest, sizeof(digest), "%016llx", (unsigned long long)Digest(absolute.string()));
    std::string builds = CacheHome() + "/pelta1/builds";
    buildDir_ = builds + "/" + (name.empty() ? "game" : name) + "-" + std::string(digest, 8);
    fs::create_directories(buildDir_, failed);
    if (failed) {
        *error = buildDir_ + ": cannot create the folder to build the game in (" + failed.message() + ")";
        return false;
    }
    // Two pelta1 building one game would write the same files: the second builds in a folder of its own.
    lockFd_ = open((buildDir_ + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // LOCK_NB makes a held lock fail at once instead of waiting for the other process. The
    // descriptor stays open because the lock lasts only as long as it does.
    if (lockFd_ < 0 || flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        std::string pattern = buildDir_ + "-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            *error = pattern + ": cannot create the folder to build the game in";
            return false;
        }
        buildDir_ = pattern;
        privateDir_ = true;
    }
    builtPack_ = buildDir_ + "/Game.pack";
    runningPack_ = buildDir_ + "/Running.pack";
    // Taken before any build, so an edit made while quill runs still shows up as a change
    // afterwards.
    sources_ = ScanSources(sourceFolder_);
    return true;
}

BuildOutcome GameBuilder::Build(bool show, bool quiet) {
    BuildOutcome outcome;
    std::vector<std::string> words = {quill_, "build", manifest_, "-o", builtPack_};
    if (quiet) words.push_back("--quiet");
    // argv points into the strings in words, so words must be complete by now: a later push_back
    // could move them and leave dangling pointers.
    std::vector<char *> argv;
    for (std::string &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    int fds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!show) {
        if (pipe2(fds, O_CLOEXEC) != 0) {
            outcome.output = "pelta1: cannot run quill (" + std::string(std::strerror(errno)) + ")\n";
            posix_spawn_file_actions_destroy(&actions);
            return outcome;
        }
        // The duplicates on stdout and stderr survive the exec, while the pipe's own descriptors
        // close there through O_CLOEXEC.
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    } else {
        posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO); // progress is not output
    }
    pid_t pid = -1;
    // posix_spawn returns the error number itself, so that value and not errno goes to strerror.
    // It does not search PATH, so quill_ has to be a usable path.
    int spawned = posix_spawn(&pid, quill_.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent holds a write end, the read loop below would never see end of file.
    if (fds[1] >= 0) close(fds[1]);
    if (spawned != 0) {
        if (fds[0] >= 0) close(fds[0]);
        outcome.output = "pelta1: cannot run " + quill_ + " (" + std::strerror(spawned) + ")\n";
        if (show) std::fputs(outcome.output.c_str(), stderr);
        return outcome;
    }
    if (fds[0] >= 0) {
        char buffer[4096];
        // The pipe is drained before waiting: a child blocked on a full pipe would never exit.
        for (ssize_t n; (n = read(fds[0], buffer, sizeof(buffer))) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            outcome.output.append(buffer, size_t(n));
        }
        close(fds[0]);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Success needs a normal exit with status 0; death by a signal also counts as failure.
    outcome.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!outcome.ok && WIFSIGNALED(status))
        outcome.output += "pelta1: quill build stopped by signal " + std::to_string(WTERMSIG(status)) + "\n";
    return outcome;
}

bool GameBuilder::Install(std::string *error) {
    SourceStamp built = Stamp(builtPack_);
    if (built.size == 0 && built.inode == 0) {
        *error = builtPack_ + ": the build wrote no pack";
        return false;
    }
    // installed_ is stored with an empty path too, so time, size and inode decide the comparison.
    built.path.clear();
    // quill leaves an unchanged pack untouched, and replaces a changed one with a new file
    if (built == installed_ && HasRunningPack()) return false;
    std::string temp = runningPack_ + ".tmp";
    // link fails when its target exists, so a leftover from an earlier attempt has to go first.
    unlink(temp.c_str());
    // A hard link avoids copying the data; where linking fails, a full copy takes its place.
    if (link(builtPack_.c_str(), temp.c_str()) != 0 && !CopyFile(builtPack_, temp)) {
        *error = runningPack_ + ": cannot put the built pack in place (" + std::strerror(errno) + ")";
        return false;
    }
    // The rename swaps the name in one step, so a reader opening Running.pack finds the old pack
    // or the new one, not a partial file.
    if (std::rename(temp.c_str(), runningPack_.c_str()) != 0) {
        *error = runningPack_ + ": cannot put the built pack in place (" + std::strerror(errno) + ")";
        unlink(temp.c_str());
        return false;
    }
    installed_ = built;
    return true;
}

bool GameBuilder::SourcesChanged() {
    std::vector<SourceStamp> now = ScanSources(sourceFolder_);
    if (now == sources_) return false;
    // The new look becomes the baseline, so one edit is reported once.
    sources_ = std::move(now);
    return true;
}

bool GameBuilder::HasRunningPack() const {
    struct stat info;
    return stat(runningPack_.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
