// pelta1: plays the game in a window, or headless with scripted input, screenshots and audio.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/common/game_build.h"
#include "host/common/game_check.h"
#include "host/common/pack_file.h"
#include "host/desktop/window.h"
#include "host/headless/headless.h"

namespace {

// Builds the game from its manifest before anything starts; the engine then reads the built pack. A
// failed first build stops pelta1, unless --watch has a good pack from an earlier build to go on with.
bool BuildFromSources(HostOptions *options, const std::string &manifest, GameBuilder *builder,
                      std::vector<std::string> *pendingErrors) {
    std::string quill = FindQuillTool();
    if (quill.empty()) {
        ReportStartupProblem(*options, "cannot build " + manifest +
                                           ": quill is neither beside pelta1 nor on PATH (build it with "
                                           "make build, or give a data pack with --data)");
        return false;
    }
    std::string error;
    if (!builder->Prepare(manifest, quill, &error)) {
        ReportStartupProblem(*options, error);
        return false;
    }
    if (!options->quiet) std::fprintf(stderr, "pelta1: building %s\n", manifest.c_str());
    BuildOutcome outcome = builder->Build(true, options->quiet);
    if (!outcome.ok) {
        if (options->watch && builder->HasRunningPack()) {
            std::fprintf(stderr, "pelta1: %s does not build; the last good build runs until it does\n",
                         manifest.c_str());
            pendingErrors->push_back(manifest + " does not build (see the log); the last good build runs");
        } else {
            ReportStartupProblem(*options, manifest + " does not build (the problems are above)");
            return false;
        }
    } else if (!builder->Install(&error) && !error.empty()) {
        ReportStartupProblem(*options, error);
        return false;
    }
    options->dataPath = builder->RunningPack();
    options->dataOffset = 0;
    return true;
}

} // namespace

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
    // the engine reads it once, when it starts
    if (options.scriptBudget >= 0)
        setenv("QUILL_SCRIPT_BUDGET", std::to_string(options.scriptBudget).c_str(), 1);

    GameBuilder builder;
    std::vector<std::string> pendingErrors;
    bool fromSources = false;
    if (!options.gamePath.empty()) {
        GameSourceKind kind;
        std::string resolved, error;
        if (!ResolveGameSource(options.gamePath, &kind, &resolved, &error)) {
            ReportStartupProblem(options, error);
            return 1;
        }
        if (kind == GameSourceKind::Pack) {
            if (options.watch) {
                ReportStartupProblem(options, options.gamePath +
                                                  " is a data pack: --watch needs the game's sources (its "
                                                  "manifest or folder)");
                return 1;
            }
            options.dataPath = resolved;
        } else {
            if (!BuildFromSources(&options, resolved, &builder, &pendingErrors)) return 1;
            fromSources = true;
        }
    }

    // A pack that cannot be used is said in words, before any window opens to show nothing.
    bool given = !options.dataPath.empty();
    if (!given) options.dataPath = DefaultDataPack();
    if (!options.dataPath.empty()) {
        std::string problem = CheckDataPackContents(options.dataPath, options.dataOffset);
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

    // A game made without the front-end would wait on a blank title screen: it gets the developer menu.
    bool haveGame = !options.dataPath.empty() || LooseGameFilesPresent();
    if (haveGame && !options.devMenu) {
        std::vector<std::string> missing = MissingFrontEndFiles({options.dataPath, options.dataOffset});
        if (!missing.empty()) {
            options.devMenu = true;
            std::string more = missing.size() > 1 ? " and " + std::to_string(missing.size() - 1) +
                                                        " more of the menus' files are missing"
                                                  : " is missing";
            std::fprintf(stderr, "pelta1: the game has no menus (%s%s); opening the developer menu\n",
                         missing.front().c_str(), more.c_str());
        }
    }
    GameBuilder *watched = fromSources && options.watch ? &builder : nullptr;
    return options.headless ? RunHeadless(options, watched) : RunWindow(options, watched, pendingErrors);
}
