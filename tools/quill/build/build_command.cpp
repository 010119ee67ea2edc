// `quill build MANIFEST -o OUT.pack`: a whole game from its manifest into one data pack.
#include "tools/quill/build/build.h"

#include "tools/quill/common/command.h"
#include "tools/quill/common/diagnostics.h"
#include "tools/quill/common/key_values.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace quill::build {

namespace {

// Turns the command line into BuildOptions and hands the whole build to BuildGame, which reports
// the problems itself. The exit code is 0 for a finished build or for help, 1 when the build
// failed and 2 when the arguments were unusable, in which case no build is started.
const char *const kUsage =
    "usage: quill build MANIFEST -o OUT.pack [--generated DIR] [--cache DIR] [--rebuild] [--jobs N]\n"
    "                   [--quiet]\n"
    "\n"
    "Builds everything MANIFEST lists (game configuration, scripts, stages, sprites, palettes,\n"
    "animations, sounds, music, fonts, meshes, textures, strings, credits, plain files) with the\n"
    "content tools and packs the results into OUT.pack, with the list of its paths in\n"
    "OUT.pack.index. Only what changed since the last build runs again: the cache (DIR, by default\n"
    "OUT.pack.cache) keeps every job's outputs with the hashes of the files it read. --rebuild runs\n"
    "every job. Up to N jobs run side by side (default: one per processor). Any error leaves the\n"
    "previous pack as it was. The files of the folders the manifest names as \"generated\" (made by\n"
    "a generator during the build, not kept with the sources) are read from DIR/<folder>; without\n"
    "--generated, from the folder \"generated\" beside OUT.pack when it holds them, else from the\n"
    "generated folder of the build that made this quill (where the demo's menu art is drawn), so\n"
    "-o can name any place. The manifest's format is described in docs/manifest.md.\n"
    "\n"
    "example: quill build content/demo/manifest.json -o build/data/Data.pack\n";

} // namespace

int RunBuildCommand(int argc, char **argv) {
    std::string manifest, out;
    BuildOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option that needs a value but stands last matches none of the branches below that
        // test this, and ends up in the unknown option message. When there is a next argument it
        // is taken as the value whatever it looks like, even with a leading dash.
        bool hasValue = i + 1 < argc;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "-o" && hasValue)
            out = argv[++i];
        else if (a == "--cache" && hasValue)
            options.cacheFolder = argv[++i];
        else if (a == "--generated" && hasValue)
            options.generatedRoot = argv[++i];
        else if (a == "--jobs" && hasValue) {
            double n = 0;
            // The number is parsed as a double, so the comparison with its int form rejects
            // fractions: 2.5 becomes 2 and differs. 0 is refused too; one thread per processor is
            // had by leaving the option out.
            if (!ParseNumber(argv[++i], n) || n < 1 || n > 256 || n != int(n)) {
                std::fprintf(stderr, "quill build: --jobs takes a number from 1 to 256, not '%s'\n", argv[i]);
                return 2;
            }
            options.threads = int(n);
        } else if (a == "--rebuild")
            options.useCache = false;
        else if (a == "--quiet")
            SetQuiet(true);
        else if (a.size() > 1 && a[0] == '-') {
            // Reached only by arguments longer than a lone dash; "-" by itself is taken as a
            // manifest name.
            std::fprintf(stderr, "quill build: unknown option or missing value '%s'\n\n%s", a.c_str(),
                         kUsage);
            return 2;
        } else if (manifest.empty())
            manifest = a;
        else {
            std::fprintf(stderr, "quill build: one manifest only ('%s' is a second)\n", a.c_str());
            return 2;
        }
    }
    // Checked after the loop because the manifest and -o may come in either order.
    if (manifest.empty() || out.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    Diagnostics diag;
    if (!BuildGame(manifest, out, options, diag)) {
        // Adds only the total to the problems already reported, with the plural dropped for
        // exactly one: "1 error", "2 errors".
        std::fprintf(stderr, "quill build: %d error%s, %s not written\n", diag.ErrorCount(),
                     diag.ErrorCount() == 1 ? "" : "s", out.c_str());
        return 1;
    }
    return 0;
}

} // namespace quill::build

QUILL_COMMAND(build, "builds a whole game from its manifest into one data pack",
              quill::build::RunBuildCommand);
