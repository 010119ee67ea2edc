// Pack discovery, engine start-up order and request reporting shared by the window and the headless host.
#include "host/common/host_session.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// True for a regular file or a link to one, since stat follows links. A missing path, a folder or
// a failed stat all give false, so callers treat them alike.
bool IsRegularFile(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

// The first two places are worked out from the engine library's path by cutting it at its last
// slash, so they follow the installed program and not the current folder. Nothing is checked here;
// DefaultDataPack does that.
std::vector<std::string> DataPackCandidates() {
    std::string library = DefaultEngineLibraryPath();
    std::string exeDir = library.substr(0, library.rfind('/'));
    std::vector<std::string> candidates = {exeDir + "/../data/Data.pack", exeDir + "/Data.pack"};
    const char *dataHome = std::getenv("XDG_DATA_HOME");
    const char *home = std::getenv("HOME");
    // An XDG variable that is set but empty counts as unset. At most one folder is added here:
    // HOME is only the fallback.
    if (dataHome && *dataHome)
        candidates.push_back(std::string(dataHome) + "/pelta1/Data.pack");
    else if (home && *home)
        candidates.push_back(std::string(home) + "/.local/share/pelta1/Data.pack");
    const char *dataDirs = std::getenv("XDG_DATA_DIRS");
    std::stringstream dirs(dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share");
    // Empty pieces are skipped, so "/a::/b" adds two places. Without the test the empty piece
    // would add "/pelta1/Data.pack" at the root of the file system.
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty()) candidates.push_back(dir + "/pelta1/Data.pack");
    return candidates;
}

// Order decides: the first file found wins, and its content is not looked at. The empty result
// fits StartEngine, which registers no pack for an empty dataPath.
std::string DefaultDataPack() {
    for (const std::string &candidate : DataPackCandidates())
        if (IsRegularFile(candidate)) return candidate;
    return "";
}

// The path is relative, so the answer changes with the current folder. This one file stands for
// the whole set.
bool LooseGameFilesPresent() {
    return IsRegularFile("data/game/gameconfig.bin");
}

// Every setting is passed before StartupQuillEngine, and the audio queue is created before it is
// started. Keep new settings above the start-up call.
void StartEngine(const EngineLibrary &library, const HostOptions &options) {
    JNIEnv *env = HostJniEnv();
    if (!options.dataPath.empty()) {
        HostString pack(options.dataPath);
        library.Pelta1View_SetAPKDirectory(env, nullptr, pack.get(), options.dataOffset);
    }
    HostString save(options.savePath);
    library.Pelta1View_SetSaveFileName(env, nullptr, save.get());
    HostString version(options.version);
    library.Pelta1Activity_SetVersionNumber(env, nullptr, version.get());
    // An undecided language (-1) goes in as 0, and only an explicit On enables online; Unset
    // counts as Off.
    library.Pelta1Activity_SetGameLanguage(env, nullptr, options.language < 0 ? 0 : options.language);
    library.Pelta1Activity_SetEngineOnlineCapabilities(env, nullptr, options.online == Toggle::On ? 1 : 0);
    library.Pelta1Renderer_SetScreenDimensions(env, nullptr, options.width, options.height);
    // Engine mode 2 asked for before start-up makes the engine open the developer menu first.
    if (options.devMenu) library.Pelta1Activity_SetGameMode(env, nullptr, 2);
    library.Pelta1Renderer_StartupQuillEngine(env, nullptr);
    library.Pelta1Renderer_CreateAudioBufferQueue(env, nullptr);
    library.Pelta1Renderer_StartAudioBufferQueue(env, nullptr);
}

bool PollEngineRequests(const EngineLibrary &library, int frame, bool quiet) {
    JNIEnv *env = HostJniEnv();
    // Both values are fetched before quiet is looked at, so a quiet run still polls them every
    // time and still learns of a quit.
    int message = library.Pelta1Renderer_ReceiveCallbackID(env, nullptr);
    int haptic = library.Pelta1Renderer_GetHapticEffectNum(env, nullptr);
    // The headless run has no pages, accounts or achievement service: it names what the game asked for.
    static const char *const requests[] = {
        nullptr,
        "show the privacy text",
        "show the terms text",
        "open the account service (first entry)",
        "open the account service (second entry)",
        "quit",
        "achievement earned",
        "show the achievements list",
    };
    if (message != 0 && !quiet) {
        // The table covers 1-7. A negative number or 8 and above must not index it: 9 in frame 120
        // prints "frame 120: unknown request (9)".
        const char *what = message > 0 && message < 8 ? requests[message] : "unknown request";
        if (message == 6)
            std::fprintf(stderr, "pelta1: frame %d: %s: %d\n", frame, what,
                         library.Pelta1Renderer_GetAchievementID(env, nullptr));
        else
            std::fprintf(stderr, "pelta1: frame %d: %s (%d)\n", frame, what, message);
    }
    if (haptic != -2 && !quiet) std::fprintf(stderr, "pelta1: frame %d: haptic effect %d\n", frame, haptic);
    return message == 5;
}

ReloadStep ChooseReloadStep(int engineMode, int stageMode) {
    // engine modes: 0 developer menu (stage mode 4 there: the error screen a stage's script led to),
    // 1 stage, 2 open the developer menu, 3 wait (the pause menu), 4 open the error screen, 5 open the
    // pause menu, 6 restart the stage; 7 and 8 go back to the front-end
    switch (engineMode) {
        case 0: return stageMode == 4 ? ReloadStep::Stage : ReloadStep::DevMenu;
        case 2: return ReloadStep::DevMenu;
        case 1:
        case 3:
        case 4:
        case 5:
        case 6: return ReloadStep::Stage;
        default: return ReloadStep::Restart;
    }
}

const char *ReloadStepText(ReloadStep step) {
    switch (step) {
        case ReloadStep::Stage: return "back in the stage";
        case ReloadStep::DevMenu: return "back in the developer menu";
        case ReloadStep::Restart: return "started again";
    }
    return "";
}

ReloadStep GameReload::Begin(const EngineLibrary &library, const HostOptions &options) {
    JNIEnv *env = HostJniEnv();
    ReloadStep step = ChooseReloadStep(
        library.Pelta1Activity_GetEngineGlobalVariable(env, nullptr, ENGINE_QUERY_ENGINE_MODE),
        library.Pelta1Activity_GetEngineGlobalVariable(env, nullptr, ENGINE_QUERY_STAGE_MODE));
    backToStage_ = false;
    if (step == ReloadStep::Restart) {
        library.Pelta1Renderer_StopAudioBufferQueue(env, nullptr);
        library.Pelta1Activity_ShutdownQuillEngine(env, nullptr);
        StartEngine(library, options); // registers the pack again, in its old place
        return step;
    }
    HostString pack(options.dataPath);
    library.Pelta1View_SetAPKDirectory(env, nullptr, pack.get(), options.dataOffset);
    // engine mode 2 reads the game configuration again and opens the developer menu
    library.Pelta1Activity_SetGameMode(env, nullptr, 2);
    backToStage_ = step == ReloadStep::Stage;
    return step;
}

void GameReload::AfterFrame(const EngineLibrary &library) {
    if (!backToStage_) return;
    backToStage_ = false;
    // the menu's opening left the stage list and position as they were and the stage to be loaded
    library.Pelta1Activity_SetGameMode(HostJniEnv(), nullptr, 1);
}
