// The jobs of `quill build`: one function per kind of manifest entry, each running a content tool
// in-process on the entry's sources and handing its outputs to the pack.
#include "tools/quill/build/build_internal.h"

#include "tools/quill/anim/anim_build.h"
#include "tools/quill/audio/audio_tools.h"
#include "tools/quill/build/build_cache.h"
#include "tools/quill/common/files.h"
#include "tools/quill/common/image_source.h"
#include "tools/quill/common/key_values.h"
#include "tools/quill/common/palette_source.h"
#include "tools/quill/config/config_build.h"
#include "tools/quill/font/font_bake.h"
#include "tools/quill/gfx/gfx_command.h"
#include "tools/quill/gfx/gfx_convert.h"
#include "tools/quill/gfx/system_font.h"
#include "tools/quill/mesh/mesh.h"
#include "tools/quill/script/script_compile.h"
#include "tools/quill/script/script_project.h"
#include "tools/quill/stage/stage_build.h"
#include "tools/quill/strings/strings.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace quill::build {

// ---- the context ----

std::optional<std::vector<uint8_t>> JobContext::Read(const std::string &path) {
    // Reads a source and records it, with the hash of its bytes, among the job's inputs. The
    // record is made before the failure check, so an unreadable file is still listed, under the
    // hash "missing". The failure is reported here, so callers that get nullopt need only return
    // false.
    auto bytes = ReadWholeFile(path);
    inputs.push_back({path, bytes ? ContentHash(*bytes) : std::string("missing")});
    if (!bytes) {
        // A file under one of the manifest's generated folders gets a longer message, since there
        // the likely cause is a generator that has not run rather than a wrong path.
        auto generated = GeneratedFolderOf(manifest, path);
        diag.Error(path, 0,
                   generated ? "cannot read the file, which the manifest's generated folder '" + *generated +
                                   "' should hold: has its generator run? (quill build --generated names the "
                                   "folder the generated folders lie in)"
                             : std::string("cannot read the file"));
    }
    return bytes;
}

std::optional<std::string> JobContext::ReadText(const std::string &path) {
    auto bytes = Read(path);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

// Records a file that some other code opens, for helpers that get only the diagnostics and so
// cannot call Read. A path already listed keeps its first hash, which for a file read through Read
// is the hash of the very bytes the job used. Paths are compared as plain text, so two spellings
// of one file count as two.
void JobContext::Depend(const std::string &path) {
    for (const auto &[file, hash] : inputs)
        if (file == path) return;
    inputs.push_back({path, FileHash(path)});
}

void JobContext::Output(const std::string &packPath, std::vector<uint8_t> bytes) {
    outputs.push_back({packPath, std::move(bytes)});
}

// An absent option gives the fallback silently; a value out of range is reported and gives the
// fallback too. The job therefore runs on with a usable number, and the job functions test Ok()
// before they build anything. The fallback itself is not held to lo and hi: BuildFont passes 0 for
// "size", whose range starts at 1.
double JobContext::Number(std::string_view key, double fallback, double lo, double hi) {
    JsonNode n = Option(key);
    if (!n.Exists()) return fallback;
    auto v = n.AsNumber(diag, "'" + std::string(key) + "'");
    if (!v) return fallback;
    if (*v < lo || *v > hi) {
        // The key is a string_view and need not end in a zero byte, hence the explicit length. A
        // very long key is cut off at the end of the buffer instead of running past it.
        char text[160];
        std::snprintf(text, sizeof text, "'%.*s' must lie from %g to %g", int(key.size()), key.data(), lo,
                      hi);
        n.Error(diag, text);
        return fallback;
    }
    return *v;
}

// Follows the same rule as Number, as do Flag and Text below: an absent option or an unusable
// value gives the fallback, so the return value alone does not tell whether the option was well
// formed.
int JobContext::Integer(std::string_view key, int fallback, int lo, int hi) {
    JsonNode n = Option(key);
    if (!n.Exists()) return fallback;
    auto v = n.AsInteger(diag, "'" + std::string(key) + "'", lo, hi);
    return v ? int(*v) : fallback;
}

bool JobContext::Flag(std::string_view key, bool fallback) {
    JsonNode n = Option(key);
    if (!n.Exists()) return fallback;
    auto v = n.AsBool(diag, "'" + std::string(key) + "'");
    return v ? *v : fallback;
}

std::string JobContext::Text(std::string_view key, const std::string &fallback) {
    JsonNode n = Option(key);
    if (!n.Exists()) return fallback;
    auto v = n.AsString(diag, "'" + std::string(key) + "'");
    return v ? *v : fallback;
}

// Lets the manifest give either one string or an array of strings, so "palette": "a.act" and
// "palette": ["a.act"] come out alike. An array entry that is not a string is left out while the
// rest are kept, and an absent option gives an empty list.
std::vector<std::string> JobContext::Texts(std::string_view key) {
    JsonNode n = Option(key);
    std::vector<std::string> out;
    if (!n.Exists()) return out;
    if (n.IsArray()) {
        for (const JsonNode &e : n.Elements())
            if (auto s = e.AsString(diag, "an entry of '" + std::string(key) + "'")) out.push_back(*s);
    } else if (auto s = n.AsString(diag, "'" + std::string(key) + "'")) {
        out.push_back(*s);
    }
    return out;
}

namespace {

// Cuts the extension off a pack path. A dot counts only after the last slash:
// "Data/Fonts/menu.fnt" gives "Data/Fonts/menu", while "Data/Fonts.v2/menu" comes back whole
// because its last dot belongs to a folder.
std::string StemOf(const std::string &packPath) {
    size_t dot = packPath.rfind('.');
    size_t slash = packPath.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return packPath;
    return packPath.substr(0, dot);
}

std::vector<uint8_t> Bytes(const std::string &text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// ---- the game configuration and the scripts ----

bool BuildConfig(JobContext &job) {
    // The job functions that work from a source take sources[0] without a check, so such an entry
    // must reach them with at least one source.
    const std::string &source = job.entry.sources[0];
    auto text = job.ReadText(source);
    if (!text) return false;
    auto config = config::ParseGameConfig(source, *text, job.diag);
    if (!config) return false;
    // The parser gets only the text and the diagnostics, so further files it lists as inputs have
    // to be recorded here for the job.
    for (const std::string &input : config->inputs) job.Depend(input);
    // What the configuration names must be in the pack as well. Each need carries the line that
    // named it, so that a problem can be traced to the configuration's text. A stage with folder
    // "Zone1" and act "2" needs "Data/Stages/Zone1/Act2.bin".
    for (const auto &sound : config->sounds)
        job.Need(source, sound.line, "Data/SoundFX/" + sound.file, "the sound '" + sound.name + "'");
    for (const auto &list : config->stageLists)
        for (const auto &stage : list)
            job.Need(source, stage.line, "Data/Stages/" + stage.folder + "/Act" + stage.act + ".bin",
                     "the stage '" + stage.name + "' (folder " + stage.folder + ", act " + stage.act + ")");
    job.Output(job.entry.to, config::EncodeGameConfig(*config));
    return true;
}

void ReportScriptMessages(JobContext &job, const script::CompileResult &result) {
    // The first argument of Add says whether the line is an error, so the compiler's warning flag
    // is turned round.
    for (const auto &m : result.messages) job.diag.Add(!m.warning, script::FormatMessage(m));
}

// Records each script of the collected game as an input. Scripts that came through ReadScript are
// listed already and Depend skips them; those of a script project were loaded without the job
// context, so this is where they get recorded. Objects without a script have an empty path and are
// passed over.
void DependOnSources(JobContext &job, const script::GameSources &game) {
    auto object = [&](const script::ObjectSource &o) {
        if (!o.script.path.empty()) job.Depend(o.script.path);
    };
    for (const auto &o : game.globalObjects) object(o);
    for (const auto &s : game.shared) job.Depend(s.path);
    for (const auto &stage : game.stages) {
        for (const auto &o : stage.objects) object(o);
        for (const auto &s : stage.shared) job.Depend(s.path);
    }
}

// The stage folder an entry builds: its "folder", else the name of the folder its source is in.
std::string StageFolder(const Manifest &m, const Entry &e, Diagnostics &diag) {
    // An entry may be a bare string instead of an object and then has no options to look up.
    // Without a "folder", the source "stages/Zone1/stage.json" gives "Zone1". A "folder" that is
    // no string gives an empty name, which BuildStage refuses.
    JsonNode folder = e.node.IsObject() ? e.node["folder"] : JsonNode();
    if (folder.Exists()) {
        auto name = folder.AsString(diag, "the stage's folder");
        return name.value_or("");
    }
    return fs::path(e.sources[0]).parent_path().filename().string();
}

// A script the configuration, a stage source or the manifest names at file:line; a missing one is
// reported there.
std::optional<std::string> ReadScript(JobContext &job, const std::string &path, const std::string &namedIn,
                                      int line, const std::string &what) {
    // Testing first lets the error point at the line that names the script. Going straight to
    // ReadText would report it against the script's own path, with no line to look at.
    if (!FileReadable(path)) {
        job.Depend(path); // the job runs again once it is there
        job.diag.Error(namedIn, line, "cannot read " + what + " (" + path + ")");
        return std::nullopt;
    }
    return job.ReadText(path);
}

// What the script compiler needs of a stage source: its objects with their scripts, its sounds and
// its global-objects flag, read as the stage tool reads them. Only a source that is no JSON object
// is reported here; everything else about it is the stage job's to report.
bool StageNames(JobContext &job, const Entry &e, script::StageSources &out, const std::string &scriptFolder) {
    auto text = job.ReadText(e.sources[0]);
    if (!text) return false;
    auto doc = JsonDocument::Parse(e.sources[0], *text, job.diag);
    if (!doc || !doc->Root().IsObject()) return false;
    JsonNode root = doc->Root();
    if (root["globalObjects"].IsBool()) out.usesGlobalObjects = root["globalObjects"].Value().get<bool>();
    for (const JsonNode &item : root["sounds"].Elements())
        if (item.IsObject() && item["name"].IsString())
            out.sounds.push_back(item["name"].Value().get<std::string>());
    for (const JsonNode &item : root["objects"].Elements()) {
        script::ObjectSource object;
        // An object may be given as a bare name or as an object with a "name"; anything else is
        // skipped in silence, since the stage job is the one to report it.
        if (item.IsString())
            object.name = item.Value().get<std::string>();
        else if (item.IsObject() && item["name"].IsString())
            object.name = item["name"].Value().get<std::string>();
        else
            continue;
        if (item.IsObject() && item["script"].IsString()) {
            // Normalising makes different spellings of one path equal, which Depend's text
            // comparison relies on: the folder "game/scripts" with "../shared/Ring.txt" becomes
            // "game/shared/Ring.txt".
            object.script.path = (fs::path(scriptFolder) / item["script"].Value().get<std::string>())
                                     .lexically_normal()
                                     .string();
            auto script = ReadScript(job, object.script.path, e.sources[0], item.Line(),
                                     "the script '" + item["script"].Value().get<std::string>() +
                                         "' of the object '" + object.name + "'");
            // The object is dropped, but ReadScript has reported an error by now, so
            // CompileScripts stops at its Ok() check before a list with a gap reaches the
            // compiler.
            if (!script) continue;
            object.script.text = std::move(*script);
        }
        out.objects.push_back(std::move(object));
    }
    return true;
}

// The scripts are compiled from a script project file, or from the game configuration's objects,
// variables and sounds with the script files found in a folder. The compiler's messages go to the
// job's diagnostics.
bool CompileScripts(JobContext &job, script::CompileResult &result) {
    // Gathers everything the compiler needs into one GameSources, by one of two routes, then
    // compiles it in a single call. An entry written as a bare string is taken as the project
    // file's name.
    JsonNode projectNode = job.entry.node.IsString() ? job.entry.node : job.Option("project");
    JsonNode folderNode = job.Option("folder");
    // The two are equal when neither is given and also when both are, so this one test refuses
    // both cases.
    if (projectNode.Exists() == folderNode.Exists()) {
        job.Error("'scripts' needs either \"project\" (a script project file) or \"folder\" (where the game "
                  "configuration's script names are found)");
        return false;
    }
    script::GameSources game;
    if (projectNode.Exists()) {
        if (!projectNode.IsString()) {
            projectNode.Error(job.diag, "'project' is the file name of a script project");
            return false;
        }
        std::string project = ResolveSource(job.manifest, projectNode.Value().get<std::string>());
        auto text = job.ReadText(project);
        if (!text) return false;
        if (!script::LoadProjectText(project, *text, game, job.diag)) return false;
    } else {
        // In this route the configuration supplies the global objects, variables and sounds, so
        // without one there is nothing to compile from.
        if (job.manifest.config.empty()) {
            job.Error("scripts from a \"folder\" take their object list from the game configuration: add "
                      "\"config\"");
            return false;
        }
        std::string folder = ResolveSource(job.manifest, job.Text("folder", ""));
        auto text = job.ReadText(job.manifest.config);
        if (!text) return false;
        auto config = config::ParseGameConfig(job.manifest.config, *text, job.diag);
        if (!config) return false;
        game.configPath = job.manifest.config;
        // Variables, sounds and objects are passed on in the order the configuration lists them.
        for (const auto &v : config->variables) game.globalVariables.push_back(v.name);
        for (const auto &s : config->sounds) game.globalSounds.push_back(s.name);
        for (const auto &o : config->objects) {
            script::ObjectSource object;
            object.name = o.name;
            if (!o.script.empty()) {
                object.script.path = (fs::path(folder) / o.script).lexically_normal().string();
                auto script = ReadScript(job, object.script.path, job.manifest.config, o.line,
                                         "the script '" + o.script + "' of the object '" + o.name + "'");
                // Goes on to the next object instead of returning, so that one run reports every
                // missing script. The Ok() check after the stages then ends the job.
                if (!script) continue;
                object.script.text = std::move(*script);
            }
            game.globalObjects.push_back(std::move(object));
        }
        // Takes a single file name or an array of them, by wrapping a lone node in a list of one.
        // These names are written in the manifest, so a missing file is reported at its line
        // there.
        auto readShared = [&](const JsonNode &list, std::vector<script::SourceText> &into) {
            for (const JsonNode &n : list.IsArray() ? list.Elements() : std::vector<JsonNode>{list}) {
                auto shared = n.AsString(job.diag, "a shared script file");
                if (!shared) continue;
                script::SourceText s;
                s.path = (fs::path(folder) / *shared).lexically_normal().string();
                auto t = ReadScript(job, s.path, job.manifest.path, n.Line(),
                                    "the shared script '" + *shared + "'");
                if (!t) continue;
                s.text = std::move(*t);
                into.push_back(std::move(s));
            }
        };
        if (job.Option("shared").Exists()) readShared(job.Option("shared"), game.shared);
        // Each stage's objects, sounds and global-objects flag, as its stage source gives them.
        JsonNode stageShared = job.Option("stageShared");
        if (stageShared.Exists() && !stageShared.IsObject())
            stageShared.Error(job.diag, "'stageShared' maps stage folders to lists of shared script files");
        // Collects the folders of the manifest's stages, against which the keys of "stageShared"
        // are checked below.
        std::set<std::string> folders;
        for (const Entry &e : job.manifest.entries) {
            if (std::string_view(e.kind->name) != "stages") continue;
            script::StageSources stageSources;
            stageSources.folder = StageFolder(job.manifest, e, job.diag);
            // The folder is noted before the stage source is read. A stage whose source fails
            // still counts as known, so its "stageShared" key does not draw a second, misleading
            // error.
            folders.insert(stageSources.folder);
            if (!StageNames(job, e, stageSources, folder)) continue;
            if (stageShared.IsObject() && stageShared[stageSources.folder].Exists())
                readShared(stageShared[stageSources.folder], stageSources.shared);
            game.stages.push_back(std::move(stageSources));
        }
        // Catches a misspelt key, which would otherwise leave a stage without its shared scripts
        // and give no hint why.
        if (stageShared.IsObject())
            for (const auto &[name, value] : stageShared.Members())
                if (!folders.count(name))
                    value.Error(job.diag, "'" + name + "' is no stage folder of the manifest");
        // The loops above carry on past their errors so as to report them together; this is where
        // those errors stop the job, before the compiler sees incomplete sources.
        if (!job.Ok()) return false;
    }
    DependOnSources(job, game);
    game.sourceRoot = job.manifest.folder; // the line maps name the scripts from the manifest's folder
    result = script::CompileGame(game);
    ReportScriptMessages(job, result);
    // The job is marked as failed explicitly, so the failure does not hang on the compiler's
    // messages containing an error.
    if (!result.ok) {
        job.Fail();
        return false;
    }
    return true;
}

// The compiler decides the pack path of each file it produces, so this job does not use the
// entry's "to". The uses it returns are pack paths the scripts refer to, each with the script file
// and line, and they become needs like those of the configuration.
bool BuildScripts(JobContext &job) {
    script::CompileResult result;
    if (!CompileScripts(job, result)) return false;
    for (auto &file : result.files) job.Output(file.path, std::move(file.bytes));
    for (const auto &use : result.uses) job.Need(use.file, use.line, use.packPath, use.what);
    return true;
}

// The game configuration as the stage tool needs it; nullopt (reported) when the manifest has one
// that does not read.
bool GameContextFor(JobContext &job, std::optional<stage::GameContext> &context) {
    // Having no configuration is not a failure: the result is true and the context stays empty,
    // which BuildStage hands on as a null pointer. Callers must therefore look at both the return
    // value and the context.
    if (job.manifest.config.empty()) return true;
    auto text = job.ReadText(job.manifest.config);
    if (!text) return false;
    // the config job reports the configuration's problems; a second parse only repeats its errors
    Diagnostics again(Diagnostics::Mode::Silent);
    auto config = config::ParseGameConfig(job.manifest.config, *text, again);
    if (!config) {
        job.Error("the stage needs the game configuration, which does not build");
        return false;
    }
    for (const std::string &input : config->inputs) job.Depend(input);
    context = stage::ContextFromConfig(*config);
    return true;
}

bool BuildStage(JobContext &job) {
    const std::string &source = job.entry.sources[0];
    std::string folder = StageFolder(job.manifest, job.entry, job.diag);
    // The name is pasted into a pack path below, so it must be one path component; "Zone1/Extra"
    // is refused, as is an empty name. The function goes on after this error so that trouble with
    // the configuration shows up in the same run, and the Ok() check below then stops it.
    if (folder.empty() || folder.find_first_of("/\\") != std::string::npos)
        job.Error("a stage's \"folder\" is the plain name of its folder under Data/Stages/");
    std::optional<stage::GameContext> context;
    if (!GameContextFor(job, context) || !job.Ok()) return false;
    auto text = job.ReadText(source);
    if (!text) return false;
    auto files = stage::BuildStage(source, *text, context ? &*context : nullptr, job.diag);
    if (!files) return false;
    for (const std::string &input : files->inputs) job.Depend(input);
    // the stage's own sounds, as the source names them
    Diagnostics again(Diagnostics::Mode::Silent);
    // stage::BuildStage has already parsed and judged this text, so the second parse is silent and
    // only collects the sound files. Entries without a string "file" and "name" are passed over.
    if (auto doc = JsonDocument::Parse(source, *text, again))
        for (const JsonNode &sound : doc->Root()["sounds"].Elements())
            if (sound.IsObject() && sound["file"].IsString() && sound["name"].IsString())
                job.Need(source, sound.Line(), "Data/SoundFX/" + sound["file"].Value().get<std::string>(),
                         "the sound '" + sound["name"].Value().get<std::string>() + "'");
    for (auto &[name, bytes] : files->files)
        job.Output("Data/Stages/" + folder + "/" + name, std::move(bytes));
    return true;
}

// ---- pictures ----

// "file@start" with the file resolved against the manifest.
std::string PaletteArgument(const Manifest &m, const std::string &argument) {
    size_t at = argument.rfind('@');
    if (at != std::string::npos && at + 1 < argument.size() &&
        argument.find_first_not_of("0123456789", at + 1) == std::string::npos)
        return ResolveSource(m, argument.substr(0, at)) + argument.substr(at);
    return ResolveSource(m, argument);
}

bool BuildSprite(JobContext &job) {
    const std::string &source = job.entry.sources[0];
    // The extension of the pack path, not that of the source, picks the output format.
    auto format = gfx::SheetFormatFor(job.entry.to);
    if (!format) {
        job.Error("a sprite sheet's \"to\" ends in .gif, .bmp or .pvr");
        return false;
    }
    std::vector<std::string> palettes;
    for (const std::string &p : job.Texts("palette")) palettes.push_back(PaletteArgument(job.manifest, p));
    int cell = job.Integer("cell", 1, 1, 4096);
    for (const std::string &p : palettes)
        job.Depend(p.substr(0, p.rfind('@') == std::string::npos ? p.size() : p.rfind('@')));
    // LoadSourceImage below opens the picture itself and knows nothing of the job. Recording the
    // source before the first return keeps it among the inputs even when the palettes or the
    // options fail.
    job.Depend(source);
    PaletteChoice choice = gfx::SpritePaletteChoice();
    if (!job.Ok() || !gfx::LoadPaletteArguments(palettes, choice, cell, job.diag)) return false;
    auto image = LoadSourceImage(source, job.diag);
    if (!image) return false;
    auto bytes = gfx::BuildSpriteSheet(*image, *format, choice, job.diag);
    if (!bytes) return false;
    job.Output(job.entry.to, std::move(*bytes));
    return true;
}

bool BuildSystemFont(JobContext &job) {
    // This job has no source file: the sheet depends on the highlight value alone, and a bad value
    // stops it before anything is drawn.
    int highlight = job.Integer("highlight", gfx::kSystemFontHighlight, 1, 255);
    if (!job.Ok()) return false;
    auto sheet = gfx::BuildSystemFontSheet(highlight, job.diag);
    if (!sheet) return false;
    job.Output(job.entry.to, std::move(*sheet));
    return true;
}

bool BuildPalette(JobContext &job) {
    const std::string &source = job.entry.sources[0];
    int cell = job.Integer("cell", 1, 1, 4096);
    int first = job.Integer("first", 0, 0, 65535);
    // The fallback 0 lies outside the allowed range and only holds the place until the palette's
    // size is known; an absent "count" then means all colours from "first" on.
    int count = job.Integer("count", 0, 1, 65535);
    if (!job.Ok()) return false;
    job.Depend(source);
    auto colours = ReadPaletteFile(source, job.diag, cell);
    if (!colours) return false;
    // With 256 colours and "first" 16 there are 240 left. With 16 colours and "first" 20 the
    // result is -4, and an absent "count" becomes -4 as well, so count > available would not catch
    // it. The separate test for available <= 0 does, and the slice below stays inside the vector.
    int available = int(colours->size()) - first;
    if (!job.Option("count").Exists()) count = available;
    if (available <= 0 || count > available) {
        job.Error("the palette has " + std::to_string(colours->size()) + " colours; entries " +
                  std::to_string(first) + " to " + std::to_string(first + count - 1) + " are not all there");
        return false;
    }
    std::vector<Rgb> picked(colours->begin() + first, colours->begin() + first + count);
    job.Output(job.entry.to, RawPaletteBytes(picked));
    return true;
}

bool BuildAnimation(JobContext &job) {
    const std::string &source = job.entry.sources[0];
    auto text = job.ReadText(source);
    if (!text) return false;
    std::optional<anim::AnimationSet> set;
    if (job.Flag("aseprite", false)) {
        anim::AsepriteOptions options;
        options.sheet = job.Text("sheet", "");
        options.name = job.Text("name", "");
        if (!job.Ok()) return false;
        set = anim::ImportAseprite(source, *text, options, job.diag);
    } else {
        // Refused rather than ignored, so that a forgotten "aseprite": true shows up as an error
        // about the options themselves.
        if (job.Option("sheet").Exists() || job.Option("name").Exists())
            job.Error("\"sheet\" and \"name\" belong to Aseprite exports (\"aseprite\": true)");
        if (!job.Ok()) return false;
        set = anim::ParseAnimationSource(source, *text, job.diag);
    }
    if (!set) return false;
    for (const std::string &input : set->inputs) job.Depend(input);
    for (size_t i = 0; i < set->sheets.size(); ++i) {
        // sheetLines may be shorter than sheets, and 0 stands for no known line. The need then
        // points at the manifest entry instead of at the animation source.
        int line = i < set->sheetLines.size() ? set->sheetLines[i] : 0;
        job.Need(line ? source : job.manifest.path, line ? line : job.entry.line,
                 "Data/Sprites/" + set->sheets[i], "the sprite sheet '" + set->sheets[i] + "'");
    }
    job.Output(job.entry.to, anim::EncodeAnimationFile(*set));
    return true;
}

// Any picture the image library reads, checked against what the engine can upload. PNG files are
// taken byte for byte; other pictures are written as PNG.
bool BuildTexture(JobContext &job) {
    const std::string &source = job.entry.sources[0];
    // The half-size copy is made only when this names a path. The test for a slash turns away a
    // bare file name, which would not be a full pack path.
    std::string half = job.Text("half", "");
    if (!half.empty() && half.find('/') == std::string::npos)
        job.Error("\"half\" is the pack path of the half-size copy");
    auto bytes = job.Read(source);
    if (!bytes || !job.Ok()) return false;
    int w = 0, h = 0, channels = 0;
    // Asking for 4 channels makes each pixel four bytes whatever the file holds, and the size
    // test, the PNG writer and the halving loop all count on that. PNG sources are decoded too,
    // both to check their size and to feed the half-size copy.
    uint8_t *pixels = stbi_load_from_memory(bytes->data(), int(bytes->size()), &w, &h, &channels, 4);
    if (!pixels) {
        job.diag.Error(source, 0, std::string("not a picture the engine can load: ") + stbi_failure_reason());
        return false;
    }
    // From here on a failure is kept in this flag instead of returning, so that every path reaches
    // stbi_image_free.
    bool ok = true;
    // The engine stages pictures of at most 1024 x 1024 (4 MiB of 32-bit pixels) before upload.
    if (uint64_t(w) * uint64_t(h) * 4 > 4u * 1024 * 1024) {
        job.diag.Error(source, 0,
                       std::to_string(w) + " x " + std::to_string(h) +
                           " pixels: a texture holds at most 1024 x 1024");
        ok = false;
    }
    // The writer takes a plain function pointer, so the lambda captures nothing and the target
    // vector travels through the context argument. Appending keeps the output whole however many
    // pieces it arrives in.
    auto writePng = [](void *context, void *data, int size) {
        auto *out = static_cast<std::vector<uint8_t> *>(context);
        out->insert(out->end(), static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
    };
    if (ok) {
        // The length is tested first so that the comparison with the 8-byte PNG signature cannot
        // read past a shorter file.
        bool isPng = bytes->size() >= 8 && !std::memcmp(bytes->data(), "\x89PNG\r\n\x1a\n", 8);
        if (isPng) {
            job.Output(job.entry.to, *bytes);
        } else {
            std::vector<uint8_t> png;
            stbi_write_png_to_func(writePng, &png, w, h, 4, pixels, w * 4);
            job.Output(job.entry.to, std::move(png));
        }
        if (!half.empty()) {
            // Halves round down but never reach 0, so a 1-pixel side stays 1. With an odd side the
            // last row or column is not sampled: 5 wide gives 2, taken from columns 0 to 3.
            int hw = std::max(1, w / 2), hh = std::max(1, h / 2);
            std::vector<uint8_t> small(size_t(hw) * size_t(hh) * 4);
            for (int y = 0; y < hh; ++y)
                for (int x = 0; x < hw; ++x)
                    for (int c = 0; c < 4; ++c) {
                        int sum = 0, n = 0;
                        for (int dy = 0; dy < 2; ++dy)
                            for (int dx = 0; dx < 2; ++dx) {
                                // The clamp matters for a side of 1 pixel, where 2 * x + 1 would
                                // step outside the picture; the same pixel is then counted twice.
                                int sx = std::min(w - 1, 2 * x + dx), sy = std::min(h - 1, 2 * y + dy);
                                sum += pixels[(size_t(sy) * size_t(w) + size_t(sx)) * 4 + size_t(c)];
                                ++n;
                            }
                        // Adding half the count rounds to the nearest value instead of down:
                        // samples adding up to 42 give (42 + 2) / 4 = 11, where plain division
                        // would give 10.
                        small[(size_t(y) * size_t(hw) + size_t(x)) * 4 + size_t(c)] =
                            uint8_t((sum + n / 2) / n);
                    }
            std::vector<uint8_t> png;
            stbi_write_png_to_func(writePng, &png, hw, hh, 4, small.data(), hw * 4);
            job.Output(half, std::move(png));
        }
    }
    stbi_image_free(pixels);
    return ok;
}

// ---- sound ----

bool BuildSound(JobContext &job) {
    audio::SoundOptions options;
    options.gainDb = job.Number("gain", 0, -60, 60);
    options.normalize = job.Flag("normalize", false);
    // The source is read before Ok() is tested, so a bad option and an unreadable file are
    // reported in the same run, and the file is listed as an input either way. BuildMusic and
    // BuildFont do the same.
    auto source = job.Read(job.entry.sources[0]);
    if (!source || !job.Ok()) return false;
    auto wav = audio::MakeSoundEffect(job.entry.sources[0], *source, options, job.diag);
    if (!wav) return false;
    job.Output(job.entry.to, std::move(*wav));
    return true;
}

bool BuildMusic(JobContext &job) {
    audio::MusicOptions options;
    // The fallback is the value MusicOptions starts with, so the default quality is set in one
    // place.
    options.quality = float(job.Number("quality", options.quality, -0.1, 1));
    options.gainDb = job.Number("gain", 0, -60, 60);
    // Set only when the manifest gives "loop"; otherwise MakeMusic gets the struct's own default.
    // Number is used because the limit of 4294967295 does not fit the int of Integer, while a
    // double holds it exactly. The cast drops a fraction, so 100.7 becomes 100.
    if (job.Option("loop").Exists()) options.loopFrame = uint32_t(job.Number("loop", 0, 0, 4294967295.0));
    auto source = job.Read(job.entry.sources[0]);
    if (!source || !job.Ok()) return false;
    auto music = audio::MakeMusic(job.entry.sources[0], *source, options, job.diag);
    if (!music) return false;
    if (music->loops) job.Note(job.entry.to + ": loop point " + std::to_string(music->loopFrame));
    job.Output(job.entry.to, std::move(music->ogg));
    return true;
}

// ---- fonts ----

bool BuildFont(JobContext &job) {
    font::FontOptions options;
    // The range does not apply to the fallback 0, so the separate check below is what makes "size"
    // compulsory.
    options.size = job.Number("size", 0, 1, 512);
    if (!job.Option("size").Exists())
        job.Error("a font needs \"size\": pixels from the highest ascender to the lowest descender");
    options.spacing = job.Integer("spacing", options.spacing, 0, 64);
    options.maxPage = job.Integer("maxPage", options.maxPage, 16, font::kMaxPageSide);
    options.faceIndex = job.Integer("face", 0, 0, 1000);
    options.skipMissing = job.Flag("skipMissing", false);
    options.halfPage = job.Flag("half", false);
    // Read after "half" and stronger than it: the half-size page is switched on and the full one
    // off, whatever "half" says.
    if (job.Flag("halfOnly", false)) {
        options.halfPage = true;
        options.fullPage = false;
    }
    // Set as soon as an option asks for characters, even if that option then fails or yields none,
    // so the default set applies only where the entry asks for nothing. All the character options
    // add to the same options.characters.
    bool anyChars = false;
    for (const std::string &ranges : job.Texts("chars")) {
        std::string error;
        if (!font::ParseCharacterRanges(ranges, options.characters, error)) job.Error("chars: " + error);
        anyChars = true;
    }
    for (const std::string &file : job.Texts("charsFiles")) {
        auto text = job.ReadText(ResolveSource(job.manifest, file));
        std::string error;
        if (text && !font::CharactersOfText(*text, options.characters, error)) job.diag.Error(file, 0, error);
        anyChars = true;
    }
    // ReadText makes the string source an input of this font as well, so the font depends on the
    // texts whose characters it holds. "languages" is passed on as a list, which is empty when the
    // option is absent.
    if (job.Flag("charsFromStrings", false)) {
        anyChars = true;
        if (job.manifest.strings.empty())
            job.Error("\"charsFromStrings\" needs the manifest's \"strings\"");
        else if (auto text = job.ReadText(job.manifest.strings)) {
            // the strings job reports the source's own warnings
            if (auto list = strings::ParseStringSource(*text, job.manifest.strings, job.diag, false))
                options.characters += strings::CharactersUsed(*list, job.Texts("languages"));
        }
    }
    if (job.Flag("charsFromCredits", false)) {
        anyChars = true;
        if (job.manifest.credits.empty())
            job.Error("\"charsFromCredits\" needs the manifest's \"credits\"");
        else if (auto text = job.ReadText(job.manifest.credits)) {
            if (auto lines = strings::ParseCredits(*text, job.manifest.credits, job.diag, false))
                options.characters += strings::CharactersUsed(*lines);
        }
    }
    // With no character option at all, the font gets the 95 printable ASCII characters, from space
    // to '~'. The range is fixed and valid, so the error text is not looked at.
    if (!anyChars) {
        std::string unused;
        font::ParseCharacterRanges("32-126", options.characters, unused);
    }
    const std::string stem = StemOf(job.entry.to);
    const std::string fullPath = stem + ".png", halfPath = stem + "@1x.png";
    // The page is named without its folder, and this must be set before BakeFont, which receives
    // it with the other options. The half-size page is named only when there is no full one.
    options.pageFile = fs::path(options.fullPage ? fullPath : halfPath).filename().string();
    auto ttf = job.Read(job.entry.sources[0]);
    if (!ttf || !job.Ok()) return false;
    auto baked = font::BakeFont(*ttf, job.entry.sources[0], options, job.diag);
    if (!baked) return false;
    job.Output(job.entry.to, Bytes(baked->descriptor));
    if (options.fullPage) job.Output(fullPath, std::move(baked->fullPng));
    if (options.halfPage) job.Output(halfPath, std::move(baked->halfPng));
    return true;
}

// ---- meshes ----

bool BuildMesh(JobContext &job) {
    std::optional<mesh::Mesh> m;
    const auto &sources = job.entry.sources;
    // More than one source means a mesh of several OBJ frames, whatever their extensions; a single
    // source is OBJ only by its extension, in either case, and otherwise a shape description.
    bool obj = sources.size() > 1 || Lower(fs::path(sources[0]).extension().string()) == ".obj";
    if (obj) {
        std::vector<mesh::ObjSource> frames;
        // Unreadable files are skipped so that all of them get reported. The Ok() check then stops
        // the job, as a missing frame would move the later ones forward.
        for (const std::string &s : sources)
            if (auto text = job.ReadText(s)) frames.push_back({s, std::move(*text)});
        if (!job.Ok()) return false;
        m = mesh::MeshFromObj(frames, job.diag);
    } else {
        auto text = job.ReadText(sources[0]);
        if (!text) return false;
        m = mesh::MeshFromShape(*text, sources[0], job.diag);
    }
    if (!m) return false;
    job.Output(job.entry.to, mesh::EncodeMesh(*m));
    return true;
}

// ---- text ----

bool BuildStrings(JobContext &job) {
    auto text = job.ReadText(job.entry.sources[0]);
    if (!text) return false;
    auto list = strings::ParseStringSource(*text, job.entry.sources[0], job.diag);
    if (!list) return false;
    // The encoder is also given the source's file name, without its folder.
    job.Output(job.entry.to,
               strings::EncodeStringList(*list, fs::path(job.entry.sources[0]).filename().string()));
    return true;
}

bool BuildCredits(JobContext &job) {
    auto text = job.ReadText(job.entry.sources[0]);
    if (!text) return false;
    auto lines = strings::ParseCredits(*text, job.entry.sources[0], job.diag);
    if (!lines) return false;
    job.Output(job.entry.to, strings::EncodeCredits(*lines));
    return true;
}

bool CopyFile(JobContext &job) {
    auto bytes = job.Read(job.entry.sources[0]);
    if (!bytes) return false;
    job.Output(job.entry.to, std::move(*bytes));
    return true;
}

} // namespace

// Runs the scripts job on its own, without the rest of the build. The caller's files are replaced
// only on success. If the manifest has several "scripts" entries, the last one is used.
bool CompileManifestScripts(const std::string &manifestPath, Diagnostics &diag,
                            std::vector<script::OutputFile> &files) {
    auto manifest = ReadManifest(manifestPath, diag);
    if (!manifest) return false;
    const Entry *entry = nullptr;
    for (const Entry &e : manifest->entries)
        if (std::string_view(e.kind->name) == "scripts") entry = &e;
    if (!entry) {
        diag.Error(manifestPath, 1, "the manifest names no \"scripts\"");
        return false;
    }
    JobContext job(*manifest, *entry);
    script::CompileResult result;
    // Ok() is tested as well because an error may be reported without CompileScripts returning
    // false.
    bool ok = CompileScripts(job, result) && job.Ok();
    // The job collects messages in its own diagnostics. They are copied to the caller's in order,
    // with each text passed on once, so a problem met twice, as when two stages name the same bad
    // file, is not printed twice.
    std::set<std::string> printed;
    for (const Diagnostics::Line &line : job.diag.Collected())
        if (printed.insert(line.text).second) diag.Add(line.error, line.text);
    if (!ok) {
        // Makes sure a failure comes with at least one error, even if the job gave no message of
        // that kind.
        if (diag.Ok()) diag.Error(manifest->path, entry->line, "the scripts could not be compiled");
        return false;
    }
    files = std::move(result.files);
    return true;
}

// The table that ties each kind of manifest entry to its job function. The last field lists the
// option keys of the kind, and must be kept in step with what the function looks up. The names
// matter beyond the table: CompileScripts looks for "stages" and CompileManifestScripts for
// "scripts" by text. The table is built on the first call and lasts for the whole run, so
// references and pointers into it stay valid.
const std::vector<JobKind> &JobKinds() {
    // In the order jobs are listed and run; the pack's order is its own (by path).
    static const std::vector<JobKind> kinds = {
        {"config", false, BuildConfig, "Data/Game/GameConfig.bin", false, false, {}},
        {"scripts",
         false,
         BuildScripts,
         nullptr,
         false,
         false,
         {"project", "folder", "shared", "stageShared"}},
        {"stages", true, BuildStage, nullptr, false, false, {"folder"}},
        {"sprites", true, BuildSprite, nullptr, false, false, {"palette", "cell"}},
        {"palettes", true, BuildPalette, nullptr, false, false, {"first", "count", "cell"}},
        {"systemFont", false, BuildSystemFont, "Data/Game/SystemText.gif", false, false, {"highlight"}},
        {"animations", true, BuildAnimation, nullptr, false, false, {"aseprite", "sheet", "name"}},
        {"sounds", true, BuildSound, nullptr, true, true, {"gain", "normalize"}},
        {"music", true, BuildMusic, nullptr, true, true, {"quality", "loop", "gain"}},
        {"fonts",
         true,
         BuildFont,
         nullptr,
         true,
         true,
         {"size", "chars", "charsFiles", "charsFromStrings", "languages", "charsFromCredits", "half",
          "halfOnly", "spacing", "maxPage", "face", "skipMissing"}},
        {"meshes", true, BuildMesh, nullptr, true, true, {"frames"}},
        // pictures are decoded on the main thread only: the image library keeps its error in a global
        {"textures", true, BuildTexture, nullptr, true, false, {"half"}},
        {"strings", false, BuildStrings, "Data/Game/StringList.txt", true, true, {}},
        {"credits", false, BuildCredits, "Data/Game/CreditsMobile.txt", true, true, {}},
        {"files", true, CopyFile, nullptr, true, true, {}},
    };
    return kinds;
}

} // namespace quill::build
