// Where the window host keeps its files: the save, achievements and screenshots in the user's data
// folder, the settings and the controller mappings in the user's config folder, as the desktop's base
// directory rules place them.
#pragma once

#include <string>

struct HostPaths {
    std::string dataDir;   // .../pelta1: SaveData.bin, Achievements.txt, screenshots/
    std::string configDir; // .../pelta1: pelta1.conf, gamecontrollerdb.txt
};

// From the values of XDG_DATA_HOME, XDG_CONFIG_HOME and HOME (each may be null). A relative or empty
// XDG value is ignored, as the base directory rules ask; without HOME the current folder stands in.
HostPaths ResolveHostPaths(const char *xdgDataHome, const char *xdgConfigHome, const char *home);

// ResolveHostPaths from this process's environment (HOME falling back to the password database).
HostPaths HostPathsFromEnvironment();

// Creates every missing folder of path (mode 0755 for the ones it makes); false when one cannot be made.
bool MakeFolders(const std::string &path);

std::string DefaultSavePath(const HostPaths &paths);
std::string ConfigFilePath(const HostPaths &paths);
std::string ControllerMappingsPath(const HostPaths &paths);
std::string ScreenshotDir(const HostPaths &paths);

// The achievements record lives beside the save file it belongs to.
std::string AchievementsPathForSave(const std::string &savePath);
