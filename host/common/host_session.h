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
