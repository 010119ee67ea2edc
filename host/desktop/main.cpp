// pelta1: plays the game in a window, or headless with scripted input, screenshots and audio.
#include <cstdio>
#include <string>
#include <vector>

#include "host/common/pack_file.h"
#include "host/desktop/window.h"
#include "host/headless/headless.h"

int main(int argc, char **argv) {
    HostOptions options;
    std::string message;
    ParseOutcome outcome =
        ParseHostOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &message);
    if (outcome == ParseOutcome::Help) {
        std::fputs(HostHelpText().c_str(), stdout);
        return 0;
    }
    if (outcome == ParseOutcome::Error) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return 1;
    }

    // A pack that cannot be used is said in words, before any window opens to show nothing.
    bool given = !options.dataPath.empty();
    if (!given) options.dataPath = DefaultDataPack();
    if (!options.dataPath.empty()) {
        std::string problem = CheckDataPack(options.dataPath, options.dataOffset);
        if (!problem.empty()) {
            ReportStartupProblem(options, options.dataPath + ": " + problem);
            return 1;
        }
    } else if (!LooseGameFilesPresent()) {
        std::string looked;
        for (const std::string &candidate : DataPackCandidates()) looked += "\n  " + candidate;
        std::string text =
            "no data pack found; looked for:" + looked + "\ngive one with --data PATH[@OFFSET]";
        if (!options.headless) {
            ReportStartupProblem(options, text);
            return 1;
        }
        // a headless run may still be meant to run without data (engine checks, start-up timing)
        if (!options.quiet) std::fprintf(stderr, "pelta1: %s; running without game data\n", text.c_str());
    } else if (!options.quiet) {
        std::fputs("pelta1: no data pack; reading the game's files from the current folder\n", stderr);
    }
    return options.headless ? RunHeadless(options) : RunWindow(options);
}
