// Running a game from its sources: what a path given to pelta1 names, where quill is, the folder a
// game is built into, running `quill build`, putting a built pack where the engine reads it, and
// telling when a source changed. The engine never reads the pack quill writes: it reads a copy that
// changes only between two frames, when the host reloads it.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

enum class GameSourceKind { Manifest, Pack };

// What PATH names: a manifest, a folder holding manifest.json, or a data pack (a file that starts with
// "CASK"). False, with one line in *error, when it is none of them.
bool ResolveGameSource(const std::string &path, GameSourceKind *kind, std::string *resolved,
                       std::string *error);

// quill beside the running executable, else the first on PATH; "" when there is none.
std::string FindQuillTool();

// One file of a game's source folder as last seen.
struct SourceStamp {
    std::string path;
    int64_t modifiedNs = 0;
    int64_t size = 0;
    uint64_t inode = 0;
    bool operator==(const SourceStamp &other) const = default;
};

// Every file under folder (hidden files and folders left out), sorted by path.
std::vector<SourceStamp> ScanSources(const std::string &folder);

struct BuildOutcome {
    bool ok = false;
    std::string output; // what quill printed (empty when it printed straight to stderr)
};

// The build of one game. Not thread-safe: one thread at a time uses it.
class GameBuilder {
  public:
    GameBuilder() = default;
    GameBuilder(const GameBuilder &) = delete;
    GameBuilder &operator=(const GameBuilder &) = delete;
    ~GameBuilder();

    // Makes the build folder, $XDG_CACHE_HOME/pelta1/builds/<folder>-<digest of the manifest's path>
    // (a private one beside it while another pelta1 builds the same game), and takes the first look at
    // the sources. False, with one line in *error, when there is no folder to build in.
    bool Prepare(const std::string &manifest, const std::string &quill, std::string *error);

    // Runs quill build. With `show`, quill's progress and problems go straight to stderr (the first
    // build: the player sees it happen); otherwise they are collected into the outcome.
    BuildOutcome Build(bool show, bool quiet);

    // Puts the pack the last good build wrote where the engine reads it. True when it put a pack there
    // that differs from the one before (the first time, or after a build that changed something).
    bool Install(std::string *error);

    // True when a source changed since the last call (or since Prepare); takes a new look each time.
    bool SourcesChanged();

    const std::string &RunningPack() const { return runningPack_; }
    const std::string &SourceFolder() const { return sourceFolder_; }
    const std::string &Manifest() const { return manifest_; }
    // A pack from an earlier good build is in place (possibly from an earlier run of pelta1).
    bool HasRunningPack() const;

  private:
    std::string manifest_, quill_, sourceFolder_, buildDir_, builtPack_, runningPack_;
    bool privateDir_ = false;
    int lockFd_ = -1;
    SourceStamp installed_; // the built pack as it was when last installed
    std::vector<SourceStamp> sources_;
};
