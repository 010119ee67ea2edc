// `quill script`: builds a game's bytecode files from its scripts, and lists bytecode files.
#include "tools/quill/build/build.h"
#include "tools/quill/common/cli_args.h"
#include "tools/quill/common/command.h"
#include "tools/quill/common/diagnostics.h"
#include "tools/quill/common/files.h"
#include "tools/quill/common/key_values.h"
#include "tools/quill/script/script_bytecode.h"
#include "tools/quill/script/script_command.h"
#include "tools/quill/script/script_compile.h"
#include "tools/quill/script/script_disasm.h"
#include "tools/quill/script/script_project.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>

namespace quill::script {

namespace {

// Runs the two script verbs from the command line. RunScriptCommand answers help requests and
// hands the arguments after the verb to Build or Disasm, whose results are exit statuses: 0 done,
// 1 bad input, 2 bad usage. Build gathers its output files in memory and writes them in one call
// after the compile has succeeded. Disasm decodes the global code if given, then the bytecode,
// then the line map, and stops at the first failure, so a listing is printed only when all that
// was needed could be read.
const char *kUsage =
    "usage: quill script build PROJECT.json|MANIFEST.json [-o DIR] [--quiet]\n"
    "       quill script disasm FILE [--after GLOBALCODE.bin] [--lines FILE.lines] [--sources DIR]\n"
    "\n"
    "build   compiles every script the project names and writes DIR/bytecode/globalcode.bin and\n"
    "        DIR/bytecode/<folder>.bin for each stage, in lower case as the engine opens files\n"
    "        that are not in a pack (DIR defaults to the current directory). Given a game's build\n"
    "        manifest instead (a file with \"scripts\", see docs/manifest.md), it compiles the\n"
    "        scripts exactly as `quill build` does, from the game configuration and the stage\n"
    "        sources, without building the rest of the game. Any error writes nothing; problems\n"
    "        are printed as file:line:col: message. Beside every .bin goes its line map, .lines,\n"
    "        which tells the source line of each instruction.\n"
    "disasm  prints a bytecode file as instructions. A stage file that uses the global objects is\n"
    "        loaded behind the global code: give that file with --after to see its positions.\n"
    "        The line map beside the file (or --lines) puts each instruction's source file and line\n"
    "        beside it, and the line's text above it when the sources are found: their paths are\n"
    "        relative to the manifest's (or project's) folder, which --sources names (default: the\n"
    "        current directory).\n"
    "\n"
    "The language and the project file are described in docs/script-language.md.\n"
    "\n"
    "example:\n"
    "  quill script build mygame/scripts/project.json -o build/data\n"
    "  quill script build mygame/manifest.json -o /tmp/check\n"
    "  quill script disasm build/data/Bytecode/Zone1.bin --after build/data/Bytecode/GlobalCode.bin\n";

// A build manifest names its "scripts"; a script project never has that key.
bool IsManifest(const std::string &path) {
    // A file that cannot be read counts as no manifest, so Build goes on to LoadProject with it.
    auto text = ReadTextFile(path);
    if (!text) return false;
    // Parses without exceptions and with comments allowed. Broken JSON gives a discarded value,
    // for which is_object() is false, so it takes the project path as well.
    nlohmann::json root = nlohmann::json::parse(*text, nullptr, false, true);
    return root.is_object() && root.contains("scripts");
}

int Build(int argc, char **argv) {
    std::string project, outDir = ".";
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        // The option needs a value after it: a trailing "-o" fails this test and ends below as an
        // unknown option. When it is given twice, the later folder wins.
        if (a == "-o" && i + 1 < argc)
            outDir = argv[++i];
        else if (a == "--quiet")
            SetQuiet(true);
        else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "quill script build: unknown option '%s'\n\n%s", a.c_str(), kUsage);
            return 2;
        } else if (project.empty())
            project = a;
        else {
            std::fprintf(stderr, "quill script build: one project file only\n");
            return 2;
        }
    }
    if (project.empty()) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    Diagnostics diag;
    std::vector<OutputFile> files;
    bool ok = false;
    // Both branches leave the same three things behind, ok, files and the problems in diag, so the
    // reporting and writing below serve either kind of input.
    if (IsManifest(project)) {
        ok = build::CompileManifestScripts(project, diag, files);
    } else {
        GameSources game;
        if (!LoadProject(project, game, diag)) return 1;
        CompileResult result = CompileGame(game);
        // Warnings are passed on too, but success is taken from result.ok, not from whether there
        // were messages.
        for (const auto &m : result.messages) diag.Add(!m.warning, FormatMessage(m));
        ok = result.ok;
        files = std::move(result.files);
    }
    if (!ok) {
        std::fprintf(stderr, "quill script build: %d error%s, nothing written\n", diag.ErrorCount(),
                     diag.ErrorCount() == 1 ? "" : "s");
        return 1;
    }
    // The engine lower-cases every path it opens; outside a pack the files must be named so.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> outputs;
    // Only the file's own path is lower-cased; the folder keeps the case the user typed, so "-o
    // Out" with "Bytecode/Zone1.bin" gives "Out/bytecode/zone1.bin". The bytes are moved, so the
    // entries in files are spent after this loop.
    for (auto &file : files)
        outputs.push_back(
            {(std::filesystem::path(outDir) / Lower(file.path)).string(), std::move(file.bytes)});
    // Comes before the progress lines, so that "wrote" is printed only once the writing has
    // succeeded.
    if (!WriteOutputs(outputs, diag)) return 1;
    for (const auto &[path, bytes] : outputs)
        Progress("wrote " + path + " (" + std::to_string(bytes.size()) + " bytes)");
    return 0;
}

// The lines of the sources a line map names, read once each, from a folder.
class SourceReader {
  public:
    explicit SourceReader(std::string folder) : folder(std::move(folder)) {}

    std::optional<std::string> Line(const std::string &file, uint32_t line) {
        // The entry is made before the read, so an unreadable file stays in the map with no lines
        // and is not tried again for every instruction.
        auto [it, added] = files.try_emplace(file);
        if (added)
            if (auto text = ReadTextFile((std::filesystem::path(folder) / file).string())) {
                size_t start = 0;
                // The test includes the end of the text, so what follows the last newline counts
                // as a line even when empty: "a\n" gives "a" and "". The step to end + 1 then
                // passes the size and ends the loop.
                while (start <= text->size()) {
                    size_t end = text->find('\n', start);
                    if (end == std::string::npos) end = text->size();
                    std::string l = text->substr(start, end - start);
                    // Files with CRLF line ends would otherwise carry a carriage return into the
                    // listing.
                    if (!l.empty() && l.back() == '\r') l.pop_back();
                    it->second.push_back(std::move(l));
                    start = end + 1;
                }
            }
        if (line == 0 || line > it->second.size()) return std::nullopt;
        return it->second[line - 1];
    }

  private:
    std::string folder;
    std::map<std::string, std::vector<std::string>> files;
};

int Disasm(int argc, char **argv) {
    std::string path, after, linesPath, sources = ".";
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--after" && i + 1 < argc)
            after = argv[++i];
        else if (a == "--lines" && i + 1 < argc)
            linesPath = argv[++i];
        else if (a == "--sources" && i + 1 < argc)
            sources = argv[++i];
        else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "quill script disasm: unknown option '%s'\n\n%s", a.c_str(), kUsage);
            return 2;
        } else if (path.empty())
            path = a;
        else {
            std::fprintf(stderr, "quill script disasm: one file only\n");
            return 2;
        }
    }
    if (path.empty()) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    Diagnostics diag;
    LoadBase base;
    if (!after.empty()) {
        auto bytes = ReadWholeFile(after);
        BytecodeFile global;
        std::string error;
        if (!bytes) {
            diag.Error(after, 0, "cannot read the file");
            return 1;
        }
        if (!DecodeBytecode(*bytes, global, error)) {
            diag.Error(after, 0, error);
            return 1;
        }
        // Only the sizes of the global file matter: a stage file is appended behind it, so after
        // 1200 words of global code the stage's first word is at position 1200. Without --after,
        // base keeps its initial values.
        base.code = int64_t(global.code.size());
        base.jump = int64_t(global.jumpTable.size());
    }
    auto bytes = ReadWholeFile(path);
    if (!bytes) {
        diag.Error(path, 0, "cannot read the file");
        return 1;
    }
    BytecodeFile file;
    std::string error;
    if (!DecodeBytecode(*bytes, file, error)) {
        diag.Error(path, 0, error);
        return 1;
    }
    // the line map beside the file, when there is one; one that was asked for must be there
    LineMap map;
    SourceLines lines;
    // Must be noted before linesPath gets its default, or a missing map beside the file would be
    // reported as an error.
    bool asked = !linesPath.empty();
    if (!asked) linesPath = LineMapPath(path);
    if (auto mapBytes = ReadWholeFile(linesPath)) {
        // A map that is found but does not decode ends the run even if it was not asked for; only
        // a missing default map is passed over.
        if (!DecodeLineMap(*mapBytes, map, error)) {
            diag.Error(linesPath, 0, error);
            return 1;
        }
        lines.map = &map;
    } else if (asked) {
        diag.Error(linesPath, 0, "cannot read the file");
        return 1;
    }
    SourceReader reader(sources);
    // The callback holds reader by reference and lines.map points at the local map, so both must
    // live until Disassemble returns.
    lines.text = [&](const std::string &file, uint32_t line) { return reader.Line(file, line); };
    std::fputs(Disassemble(file, base, lines).c_str(), stdout);
    return 0;
}

} // namespace

int RunScriptCommand(int argc, char **argv) {
    // Help that was asked for goes to stdout with status 0; a call without a verb gets the same
    // text on stderr with status 2.
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    // Looks through all the arguments before a verb starts, so "build p.json -h" compiles nothing.
    // An option's value is not told apart: "-o -h" asks for help too.
    for (int i = 2; i < argc; ++i)
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    // Skips the command name and the verb, so both functions count their own arguments from 0.
    if (!std::strcmp(argv[1], "build")) return Build(argc - 2, argv + 2);
    if (!std::strcmp(argv[1], "disasm")) return Disasm(argc - 2, argv + 2);
    std::fprintf(stderr, "quill script: unknown action '%s'\n\n%s", argv[1], kUsage);
    return 2;
}

} // namespace quill::script

// Stands outside the namespace, so the function needs its full name here.
QUILL_COMMAND(script, "compile object scripts to bytecode and list bytecode files",
              quill::script::RunScriptCommand);
