// What both hosts share: the command line, the calls that bring the engine up in the order the library
// expects, and acting on the requests the engine leaves for the host.
#pragma once

#include <string>

#include "host/common/engine_library.h"

struct HostOptions {
    std::string libraryPath; // empty: beside the executable
    std::string dataPath;    // empty: no pack, files are read loose from the current folder
    int dataOffset = 0;      // 0-255, where the pack starts inside the file
    std::string savePath;
    int width = 854;
    int height = 480;
    int language = 0;
    std::string version;
    bool online = false;
    bool quiet = false;

    bool headless = false;
    int frames = 600;
    std::string inputPath;
    std::string shotsDir;
    int every = 0;
    std::string wavPath;
};

// Fills *options from argv. Returns 0 to go on, 1 after printing an error, 2 after printing the help.
int ParseHostOptions(int argc, char **argv, HostOptions *options);
void PrintHostHelp();

// The demo pack built with the program (../data/Data.pack from the executable), or "" when absent.
std::string DefaultDataPack();

// Registers the pack and the save file, passes version, language, online flag and the surface size, starts
// the engine and its audio output: the order the library expects.
void StartEngine(const EngineLibrary &library, const HostOptions &options);

// Reads the three polled values once. Returns true when the engine asked the application to quit.
bool PollEngineRequests(const EngineLibrary &library, int frame, bool quiet);
