// The script compiler: turns a game's object scripts into Bytecode/GlobalCode.bin and one bytecode
// file per stage folder. It works on texts and name lists only, so `quill script build` and the whole
// game build can both feed it; it never touches the file system.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quill::script {

struct SourceText {
    std::string path; // as shown in messages
    std::string text;
};

// One object type as the game or stage configuration lists it.
struct ObjectSource {
    std::string name;  // spaces are dropped, as the engine does when it names the type
    SourceText script; // an empty path means the type has no script
};

struct StageSources {
    std::string folder;            // the stage folder; the output is Bytecode/<folder>.bin
    bool usesGlobalObjects = true; // the stage configuration's global objects flag
    std::vector<std::string> sounds;
    std::vector<ObjectSource> objects;
    std::vector<SourceText> shared; // functions, constants, aliases and tables for this stage's code
};

struct GameSources {
    std::string configPath; // named in messages that belong to no source line
    // The folder the line maps name source files from (the manifest's or the project file's);
    // empty: the paths as given.
    std::string sourceRoot;
    std::vector<std::string> globalVariables;
    std::vector<std::string> globalSounds;
    std::vector<ObjectSource> globalObjects;
    std::vector<SourceText> shared; // seen by the global objects and by stages that use them
    std::vector<StageSources> stages;
};

struct Message {
    std::string file;
    int line = 0; // 0: the message is about the file as a whole
    int column = 0;
    std::string text;
    bool warning = false;
};

// Each bytecode file "Bytecode/<Name>.bin" comes with its line map "Bytecode/<Name>.lines", which
// tells the source file and line of every instruction.
struct OutputFile {
    std::string path; // relative to the data root, e.g. "Bytecode/GlobalCode.bin"
    std::vector<uint8_t> bytes;
};

// A file a script asks the engine to load (a sheet, an animation, music...), where it names it.
struct FileUse {
    std::string file; // the script
    int line = 0;
    int column = 0;
    std::string packPath; // where the engine looks: "Data/Sprites/Players/Pebble.gif"
    std::string what;     // for messages: "the sprite sheet 'Players/Pebble.gif'"
    bool operator==(const FileUse &) const = default;
};

struct CompileResult {
    bool ok = false;               // no errors; files holds every output
    std::vector<OutputFile> files; // empty when there is any error
    std::vector<Message> messages; // errors and warnings in the order found
    std::vector<FileUse> uses;     // every file the scripts load, each place once
};

CompileResult CompileGame(const GameSources &game);

// "file:line:col: message" (or "file: message"), with "warning: " before warnings.
std::string FormatMessage(const Message &message);

} // namespace quill::script
