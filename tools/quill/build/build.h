// `quill build` as a library: a whole game from one manifest (docs/manifest.md) into one data pack.
// Every entry of the manifest is a job that runs one of the content tools in-process (game
// configuration, scripts, stages, sprites, palettes, animations, sounds, music, fonts, meshes,
// textures, strings, credits, plain files); the outputs become the pack's entries. Jobs whose
// settings and input files are unchanged since the last build take their outputs from the cache.
#pragma once

#include "tools/quill/common/diagnostics.h"
#include "tools/quill/script/script_compile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quill::build {

struct BuildOptions {
    std::string cacheFolder; // empty: OUT.cache beside the pack
    bool useCache = true;    // false: run every job (the cache is still refreshed)
    int threads = 0;         // jobs that may run side by side; 0: one per processor
    // Where the manifest's generated folders lie. Empty: the first of OUT's folder/generated, then the
    // roots below, then the generated root of the build that made quill, that holds all of them.
    std::string generatedRoot;
    std::vector<std::string> generatedFallbacks;
};

// The folder a build reads a manifest's generated folders from, as BuildOptions describes.
std::string ChooseGeneratedRoot(const std::string &manifestPath, const std::string &outPath,
                                const BuildOptions &options);

struct BuildReport {
    size_t jobs = 0;
    size_t built = 0;                   // jobs that ran
    size_t reused = 0;                  // jobs taken from the cache
    size_t entries = 0;                 // in the pack
    uint64_t bytes = 0;                 // of the pack
    bool written = false;               // false when the pack on disk already held exactly this
    std::vector<std::string> builtJobs; // ids of the jobs that ran, in manifest order
    std::vector<std::string> notes;     // facts makers need, e.g. "Data/Music/Title.ogg: loop point 88200"
};

// Builds the pack at outPath (and its path list outPath + ".index"). Every problem is reported
// (manifest problems as manifest:line); on any error nothing is written and false returned.
bool BuildGame(const std::string &manifestPath, const std::string &outPath, const BuildOptions &options,
               Diagnostics &diag, BuildReport *report = nullptr);

// Compiles only the scripts a manifest names, exactly as BuildGame does (the game configuration's
// and the stage sources' objects, or a script project). Each problem is reported once; false on any.
bool CompileManifestScripts(const std::string &manifestPath, Diagnostics &diag,
                            std::vector<script::OutputFile> &files);

// Command line: argv[0] is "build".
int RunBuildCommand(int argc, char **argv);

} // namespace quill::build
