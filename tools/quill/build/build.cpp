// Running a manifest's jobs (from the cache where nothing changed, side by side where they may) and
// writing the pack.
#include "tools/quill/build/build.h"

#include "engine/audio/audio.h" // for the engine's sound size limit

#include "tools/quill/build/build_cache.h"
#include "tools/quill/build/build_internal.h"
#include "tools/quill/common/files.h"
#include "tools/quill/common/key_values.h"
#include "tools/quill/common/pack_writer.h"
#include "tools/quill/config/config_build.h"
#include "tools/quill/strings/strings.h"

#include <algorithm>
#include <cstring>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fnmatch.h>
#include <map>
#include <set>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace quill::build {

namespace {

// Outputs of the other tools are versioned by the program that made them.
const std::string &ToolBinaryHash() {
    // This link names the running program, so a rebuilt tool gets a new hash. It is computed once
    // per process.
    static const std::string hash = FileHash("/proc/self/exe");
    return hash;
}

struct JobResult {
    bool ran = false;
    bool ok = false;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> outputs;
    std::vector<std::string> notes;
    std::vector<FileNeed> needs;
    std::vector<std::pair<std::string, std::string>> inputs;
    std::vector<Diagnostics::Line> messages; // the job's problems, printed by the build
    bool reportedAtEntry = false;            // the problem is already said at the entry's line
};

JobResult RunJob(const Manifest &manifest, const Entry &entry) {
    JobContext job(manifest, entry);
    JobResult r;
    r.ran = true;
    // A source that is not there is reported at the entry that names it, and the job does not run.
    bool sourcesThere = true;
    for (const std::string &source : entry.sources) {
        if (FileReadable(source)) continue;
        job.Depend(source); // the entry runs again once it is there
        auto generated = GeneratedFolderOf(manifest, source);
        job.Error("cannot read " + source +
                  (generated ? ", which the manifest's generated folder '" + *generated +
                                   "' should hold: has its generator run? (quill build --generated names the "
                                   "folder the generated folders lie in)"
                             : std::string()));
        sourcesThere = false;
    }
    r.reportedAtEntry = !sourcesThere;
    bool done = sourcesThere && entry.kind->run(job);
    r.ok = done && job.Ok();
    r.outputs = std::move(job.outputs);
    r.notes = std::move(job.notes);
    r.needs = std::move(job.needs);
    r.inputs = std::move(job.inputs);
    r.messages = job.diag.Collected();
    return r;
}

// Facts about the whole game that no single job sees: sounds that overflow the engine's sample store,
// and texts that overflow the engine's string store together with the credits.
// The samples the engine's sound loader takes from a WAVE file: the size of the data chunk it finds.
size_t EngineSamples(const std::vector<uint8_t> &wav) {
    // Starts past the 12-byte RIFF header and tries every byte offset below 412 instead of
    // stepping from chunk to chunk. The size is little-endian, so bytes 0, 1, 0, 0 mean 256.
    // Finding no mark gives 0.
    for (size_t at = 12; at + 8 <= wav.size() && at < 12 + 400; ++at)
        if (!std::memcmp(&wav[at], "data", 4))
            return size_t(wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 | uint32_t(wav[at + 7]) << 24);
    return 0;
}

void CheckGame(const Manifest &m, const std::map<std::string, const std::vector<uint8_t> *> &bytes,
               Diagnostics &diag) {
    // Every source read here was built by its own job already, so these parses find no new problem.
    Diagnostics again(Diagnostics::Mode::Silent);
    auto samplesOf = [&](const std::string &file) -> size_t {
        auto it = bytes.find(Lower("Data/SoundFX/" + file));
        return it == bytes.end() ? 0 : EngineSamples(*it->second);
    };
    size_t globalSamples = 0;
    if (!m.config.empty()) {
        if (auto text = ReadTextFile(m.config))
            if (auto config = config::ParseGameConfig(m.config, *text, again)) {
                for (const auto &sound : config->sounds) globalSamples += samplesOf(sound.file);
            }
    }
    // The global sounds stay in the engine's sample store; each stage's own are loaded behind them.
    const size_t store = SFX_DATA_SIZE - 1;
    if (globalSamples > store)
        diag.Warning(m.config, 0,
                     "the global sounds hold " + std::to_string(globalSamples) +
                         " samples; the engine's sound store holds " + std::to_string(store) +
                         ", and the sounds past it stay silent");
    for (const std::string &stage : m.stages) {
        auto text = ReadTextFile(stage);
        auto doc = text ? JsonDocument::Parse(stage, *text, again) : nullptr;
        if (!doc) continue;
        size_t stageSamples = 0;
        for (const JsonNode &sound : doc->Root()["sounds"].Elements())
            if (sound.IsObject() && sound["file"].IsString())
                stageSamples += samplesOf(sound["file"].Value().get<std::string>());
        if (globalSamples <= store && globalSamples + stageSamples > store)
            diag.Warning(stage, 0,
                         "the global sounds and this stage's hold " +
                             std::to_string(globalSamples + stageSamples) +
                             " samples; the engine's sound store holds " + std::to_string(store) +
                             ", and the sounds past it stay silent");
    }
    if (!m.strings.empty() && !m.credits.empty()) {
        auto text = ReadTextFile(m.strings), creditText = ReadTextFile(m.credits);
        if (!text || !creditText) return;
        auto list = strings::ParseStringSource(*text, m.strings, again, false);
        auto credits = strings::ParseCredits(*creditText, m.credits, again, false);
        if (!list || !credits) return;
        for (const char *language : strings::kLanguages) {
            size_t units = strings::StoredUnits(*list, language) + strings::StoredUnits(*credits);
            bool used = language == std::string("en");
            for (const auto &e : list->entries) used = used || e.language == language;
            if (used && units > strings::kStringStoreUnits)
                diag.Error(m.strings, 0,
                           std::string(language) + " texts and the credits take " + std::to_string(units) +
                               " units together; the engine's string store holds " +
                               std::to_string(strings::kStringStoreUnits));
        }
    }
}

bool Matches(const std::vector<std::string> &patterns, const std::string &path) {
    for (const std::string &p : patterns)
        if (fnmatch(p.c_str(), path.c_str(), FNM_CASEFOLD) == 0) return true;
    return false;
}

} // namespace

std::string ChooseGeneratedRoot(const std::string &manifestPath, const std::string &outPath,
                                const BuildOptions &options) {
    if (!options.generatedRoot.empty()) return options.generatedRoot;
    std::vector<std::string> roots = {
        (fs::path(outPath).parent_path() / "generated").lexically_normal().string()};
    roots.insert(roots.end(), options.generatedFallbacks.begin(), options.generatedFallbacks.end());
#ifdef QUILL_BUILD_GENERATED_ROOT
    roots.push_back(QUILL_BUILD_GENERATED_ROOT);
#endif
    // only the names of the generated folders: the manifest's problems are reported when it is read
    // for the build
    Diagnostics quiet(Diagnostics::Mode::Silent);
    auto text = ReadTextFile(manifestPath);
    auto doc = text ? JsonDocument::Parse(manifestPath, *text, quiet) : nullptr;
    if (!doc) return roots[0];
    std::vector<std::string> folders;
    JsonNode generated = doc->Root()["generated"];
    for (const JsonNode &g : generated.IsArray() ? generated.Elements() : std::vector<JsonNode>{generated})
        if (g.IsString()) folders.push_back(g.Value().get<std::string>());
    if (folders.empty()) return roots[0];
    for (const std::string &root : roots) {
        bool holdsAll = true;
        std::error_code ec;
        for (const std::string &folder : folders)
            holdsAll = holdsAll && fs::is_directory(fs::path(root) / folder, ec);
        if (holdsAll) {
            if (root != roots[0]) Progress("build: the generated folders are read from " + root);
            return root;
        }
    }
    return roots[0];
}

bool BuildGame(const std::string &manifestPath, const std::string &outPath, const BuildOptions &options,
               Diagnostics &diag, BuildReport *reportOut) {
    BuildReport report;
    std::string generatedRoot = ChooseGeneratedRoot(manifestPath, outPath, options);
    auto manifest = ReadManifest(manifestPath, diag, generatedRoot);
    if (!manifest) return false;
    const Manifest &m = *manifest;
    const size_t count = m.entries.size();
    report.jobs = count;

    BuildCache cache(options.cacheFolder.empty() ? outPath + ".cache" : options.cacheFolder);
    std::vector<JobResult> results(count);
    std::vector<std::string> keys(count);
    std::vector<size_t> parallel, serial;
    for (size_t i = 0; i < count; ++i) {
        const Entry &e = m.entries[i];
        keys[i] =
            ContentHash(std::string(e.kind->ownVersion ? kVersion : ToolBinaryHash()) + "\n" + e.settings);
        std::vector<std::string> notes;
        std::vector<FileNeed> needs;
        auto cached = options.useCache ? cache.Lookup(e.id, keys[i], &notes, &needs) : std::nullopt;
        if (cached) {
            results[i].ok = true;
            results[i].outputs = std::move(*cached);
            results[i].notes = std::move(notes);
            results[i].needs = std::move(needs);
            ++report.reused;
        } else {
            (e.kind->parallel ? parallel : serial).push_back(i);
        }
    }

    const size_t toRun = parallel.size() + serial.size();
    std::atomic<size_t> finished{0};
    auto run = [&](size_t i) {
        results[i] = RunJob(m, m.entries[i]);
        size_t n = ++finished;
        const Entry &e = m.entries[i];
        const std::string what = e.to.empty() ? (e.sources.empty() ? std::string() : e.sources[0]) : e.to;
        Progress("build: [" + std::to_string(n) + "/" + std::to_string(toRun) + "] " + e.kind->name +
                 (what.empty() ? "" : " " + what) + (results[i].ok ? "" : " FAILED"));
    };
    // Jobs of our own tools run side by side; the others one at a time on this thread meanwhile.
    int threads =
        options.threads > 0 ? options.threads : int(std::max(1u, std::thread::hardware_concurrency()));
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads && size_t(t) < parallel.size(); ++t)
        workers.emplace_back([&] {
            for (size_t k; (k = next++) < parallel.size();) run(parallel[k]);
        });
    for (size_t i : serial) run(i);
    for (std::thread &w : workers) w.join();

    bool ok = true;
    std::set<std::string> live;
    std::map<std::string, std::string> made; // lower-case pack path -> the job that makes it
    std::vector<PackSource> sources;
    // Jobs that read the same source (the scripts and the stages read the configuration and the
    // stage sources too) find the same problems in it: each message is printed once, in manifest order.
    std::set<std::string> printed;
    for (size_t i = 0; i < count; ++i) {
        const Entry &e = m.entries[i];
        JobResult &r = results[i];
        live.insert(e.id);
        for (const Diagnostics::Line &line : r.messages)
            if (printed.insert(line.text).second) diag.Add(line.error, line.text);
        if (!r.ok) {
            if (!r.reportedAtEntry)
                diag.Error(m.path, e.line,
                           std::string("this ") + e.kind->name + " entry could not be built (see above)");
            ok = false;
            continue;
        }
        if (r.ran) {
            report.builtJobs.push_back(e.id);
            ++report.built;
            CacheRecord record;
            record.key = keys[i];
            record.inputs = r.inputs;
            record.notes = r.notes;
            record.needs = r.needs;
            cache.Store(e.id, std::move(record), r.outputs);
        }
        for (const std::string &n : r.notes) report.notes.push_back(n);
        for (auto &[path, bytes] : r.outputs) {
            auto [it, added] = made.emplace(Lower(path), e.id);
            if (!added) {
                diag.Error(m.path, e.line, "'" + path + "' is made twice (also by " + it->second + ")");
                ok = false;
                continue;
            }
            PackSource s;
            s.path = path;
            s.data = std::move(bytes);
            s.encipher = Matches(m.encipher, path);
            s.origin = m.path + ":" + std::to_string(e.line) + " (" + path + ")";
            sources.push_back(std::move(s));
        }
    }
    // Even a failed build keeps what its good jobs made, so the next run redoes only the rest.
    if (!cache.Save(live))
        diag.Warning(options.cacheFolder.empty() ? outPath + ".cache" : options.cacheFolder, 0,
                     "cannot write the build cache; the next build starts afresh");
    if (!ok) return false;
    std::map<std::string, const std::vector<uint8_t> *> bytesOf;
    for (const PackSource &source : sources) bytesOf[Lower(source.path)] = &source.data;
    // Files the built data asks for that nothing makes: the engine would go on without them, silently.
    std::set<std::string> warned;
    for (const JobResult &r : results)
        for (const FileNeed &n : r.needs) {
            if (made.count(Lower(n.packPath))) continue;
            std::string text =
                n.what + " is loaded from " + n.packPath + ", which the manifest does not make";
            if (warned.insert(n.file + ":" + std::to_string(n.line) + text).second)
                diag.Warning(n.file, n.line, text);
        }
    CheckGame(m, bytesOf, diag);
    if (!diag.Ok()) return false;

    PackOptions packOptions;
    packOptions.offset = m.offset;
    auto pack = BuildPack(sources, packOptions, diag, outPath);
    if (!pack) return false;
    report.entries = sources.size();
    report.bytes = pack->size();
    std::string index = "# paths in " + fs::path(outPath).filename().string() + ", one a line\n";
    std::vector<std::string> paths;
    for (const PackSource &s : sources) paths.push_back(s.path);
    std::sort(paths.begin(), paths.end());
    for (const std::string &p : paths) index += p + "\n";

    auto existing = ReadWholeFile(outPath);
    auto existingIndex = ReadTextFile(outPath + ".index");
    if (existing && *existing == *pack && existingIndex && *existingIndex == index) {
        report.written = false;
    } else {
        if (!WriteFileAtomic(outPath, *pack)) {
            diag.Error(outPath, 0, "cannot write the pack");
            return false;
        }
        if (!WriteFileAtomic(outPath + ".index", index)) {
            diag.Error(outPath + ".index", 0, "cannot write the pack's path list");
            std::remove(outPath.c_str());
            return false;
        }
        report.written = true;
    }
    for (const std::string &n : report.notes) Progress("build: " + n);
    Progress("build: " + outPath + (report.written ? " written" : " up to date") + " (" +
             std::to_string(report.entries) + " entries, " + std::to_string(report.bytes) + " bytes; " +
             std::to_string(report.built) + " built, " + std::to_string(report.reused) + " from the cache)");
    if (reportOut) *reportOut = std::move(report);
    return true;
}

} // namespace quill::build
