// What both hosts share: finding the data pack, the calls that bring the engine up in the order the
// library expects, and reporting the requests the engine leaves for the host.
#pragma once

#include <string>
#include <vector>

#include "host/common/engine_library.h"
#include "host/common/host_options.h"

// The places a pack is looked for when --data is not given, in order: the demo pack built with the
// program (../data/Data.pack from the executable), Data.pack beside the executable, and the shared
// data folders ($XDG_DATA_HOME, then $XDG_DATA_DIRS) under pelta1/Data.pack.
std::vector<std::string> DataPackCandidates();

// The first candidate that is a regular file, or "" when there is none.
std::string DefaultDataPack();

// True when the current folder holds loose game files (the engine's lower-case paths), which the engine
// reads when no pack is registered.
bool LooseGameFilesPresent();

// Registers the pack and the save file, passes version, language, online flag and the surface size, starts
// the engine and its audio output: the order the library expects.
void StartEngine(const EngineLibrary &library, const HostOptions &options);

// Reads the three polled values once and names them on stderr. Returns true when the engine asked the
// application to quit.
bool PollEngineRequests(const EngineLibrary &library, int frame, bool quiet);

// Where the game is, as the engine tells a host through two query indices of GetEngineGlobalVariable:
// the engine mode while the game loop object runs (-1 while the front-end's own screens run) and the
// stage mode. The values are part of the library's entries, as the engine defines them.
enum { ENGINE_QUERY_ENGINE_MODE = -65536, ENGINE_QUERY_STAGE_MODE = -65537 };

// How a reload brings the player back: the same stage loaded from the new pack, the developer menu
// opened again, or the whole engine started again (from the front-end's screens).
enum class ReloadStep { Stage, DevMenu, Restart };

// The step for where the game is: a stage (playing, paused, restarting, or its script error screen)
// gets the stage again, the developer menu gets the menu, anything else a new start.
ReloadStep ChooseReloadStep(int engineMode, int stageMode);

const char *ReloadStepText(ReloadStep step);

// A rebuilt pack taken in while the game runs, between two frames: the engine reads the pack again
// under its path, then the player is taken back. Going back to a stage takes two frames: the engine
// reloads the game configuration and leaves the stage for its developer menu, then starts the stage it
// was in (the stage list and position stay) with everything loaded anew.
class GameReload {
  public:
    // options: the running game's, with the surface's current size. Returns what it does.
    ReloadStep Begin(const EngineLibrary &library, const HostOptions &options);
    // Call after every frame.
    void AfterFrame(const EngineLibrary &library);

  private:
    bool backToStage_ = false;
};
