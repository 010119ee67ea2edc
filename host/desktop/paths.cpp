// Base-directory resolution and folder creation for the window host's files.
#include "host/desktop/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

// A usable base directory is absolute; anything else falls back to the default under home.
std::string BaseDir(const char *value, const std::string &home, const char *fallback) {
    // Null, empty and relative values all fail this test and take the fallback.
    if (value && value[0] == '/') return value;
    return home + fallback;
}

} // namespace

// Trailing slashes are cut from home but a lone "/" is kept. With home "/home/u/" and no XDG
// values, dataDir becomes "/home/u/.local/share/pelta1".
HostPaths ResolveHostPaths(const char *xdgDataHome, const char *xdgConfigHome, const char *home) {
    std::string homeDir = home && *home ? home : ".";
    while (homeDir.size() > 1 && homeDir.back() == '/') homeDir.pop_back();
    HostPaths paths;
    paths.dataDir = BaseDir(xdgDataHome, homeDir, "/.local/share") + "/pelta1";
    paths.configDir = BaseDir(xdgConfigHome, homeDir, "/.config") + "/pelta1";
    return paths;
}

HostPaths HostPathsFromEnvironment() {
    const char *home = std::getenv("HOME");
    if (!home || !*home) {
        // The entry belongs to the C library and a later lookup may overwrite it; ResolveHostPaths
        // copies the text straight away.
        struct passwd *entry = getpwuid(getuid());
        if (entry) home = entry->pw_dir;
    }
    return ResolveHostPaths(std::getenv("XDG_DATA_HOME"), std::getenv("XDG_CONFIG_HOME"), home);
}

bool MakeFolders(const std::string &path) {
    // Searching from index 1 skips the root slash. "/a/b" tries "/a", then finds no further slash
    // and tries the whole path.
    for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        std::string part = path.substr(0, at);
        if (!part.empty() && mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        if (at == std::string::npos) break;
    }
    // EEXIST is also what mkdir reports for a plain file of that name, so the end result is
    // checked to be a folder.
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string DefaultSavePath(const HostPaths &paths) {
    return paths.dataDir + "/SaveData.bin";
}

std::string ConfigFilePath(const HostPaths &paths) {
    return paths.configDir + "/pelta1.conf";
}

std::string ControllerMappingsPath(const HostPaths &paths) {
    return paths.configDir + "/gamecontrollerdb.txt";
}

std::string ScreenshotDir(const HostPaths &paths) {
    return paths.dataDir + "/screenshots";
}

std::string AchievementsPathForSave(const std::string &savePath) {
    // "/d/s.bin" gives "/d/Achievements.txt"; a bare file name gives a path in the current folder.
    size_t slash = savePath.rfind('/');
    return (slash == std::string::npos ? std::string() : savePath.substr(0, slash + 1)) + "Achievements.txt";
}
