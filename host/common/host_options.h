// The command line of pelta1, shared by the window and the headless runner: what may be given and the
// parsing that turns the arguments into options or into one clear message. Nothing here opens a display
// or touches the engine, so all of it runs in unit tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// A switch the command line may set; Unset leaves the decision to the config file (window) or the
// runner's fixed default (headless).
enum class Toggle { Unset, Off, On };

enum class Scaling { Unset, Integer, Smooth };

struct HostOptions {
    std::string libraryPath; // empty: beside the executable
    std::string dataPath;    // empty: the demo pack built with the program, or loose files
    int dataOffset = 0;      // 0-255, where the pack starts inside the file
    std::string savePath;    // empty: the platform's place (window) or a fresh scratch file (headless)
    int width = 854;         // headless: the surface; window: the drawable size when sizeGiven
    int height = 480;
    bool sizeGiven = false;
    int scale = 0;     // window: game pixels per frame pixel for the window size; 0 = config or display
    int language = -1; // 0-10; -1: headless 0, window from the config or the system's locale
    std::string version;
    Toggle online = Toggle::Unset;
    bool quiet = false;
    bool devMenu = false; // start in the developer menu instead of the splash screens
    // A game given without an option: its manifest, a folder holding manifest.json (both built with
    // quill first), or a data pack.
    std::string gamePath;
    bool watch = false;    // rebuild and reload the game from gamePath whenever a source changes
    int scriptBudget = -1; // instructions an event may run per frame (0: no budget); -1: the engine's

    // window
    Toggle fullscreen = Toggle::Unset;
    Scaling scaling = Scaling::Unset;
    Toggle vsync = Toggle::Unset;
    std::string configPath; // empty: $XDG_CONFIG_HOME/pelta1/pelta1.conf
    std::string recordPath; // input recording in the headless replay format
    bool noDialogs = false; // start-up errors only on stderr, never in a message box

    // headless
    bool headless = false;
    int frames = 600;
    bool framesGiven = false;
    std::string inputPath;
    std::string shotsDir;
    int every = 0;
    std::string wavPath;
};

enum class ParseOutcome { Run, Help, Error };

// Fills *options from the arguments (without the program name). On Error, *message holds one line that
// names the bad option; on Help nothing is printed: the caller shows HostHelpText().
ParseOutcome ParseHostOptions(const std::vector<std::string> &args, HostOptions *options,
                              std::string *message);

std::string HostHelpText();

// The code of a language number ("en" for anything outside 0-10).
std::string_view LanguageCode(int language);

// The engine's language number for a number 0-10 or a code ("en", "fr", ...); -1 when neither.
int LanguageFromText(std::string_view text);

// The language a locale name like "fr_CA.UTF-8" asks for (LC_ALL / LC_MESSAGES / LANG); 0 (English)
// for anything the game has no language for.
int LanguageFromLocale(std::string_view locale);
