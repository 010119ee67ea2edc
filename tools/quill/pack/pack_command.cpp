// `quill pack`: builds data packs from a folder, lists, unpacks and verifies them.
#include "tools/quill/common/command.h"
#include "tools/quill/common/diagnostics.h"
#include "tools/quill/common/files.h"
#include "tools/quill/common/pack_writer.h"
#include "tools/quill/pack/pack_command.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fnmatch.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace quill {
namespace {

// The text repeats limits that the code takes from constants, 255 for the offset and 2 GiB for an
// entry, so a change to those constants has to be carried over here by hand.
const char *const kPackHelp =
    "usage: quill pack create OUT --root DIR [--encipher PATTERN]... [--offset N] [--no-index] [--quiet]\n"
    "       quill pack list PACK [--offset N] [--names LISTFILE]\n"
    "       quill pack extract PACK --to DIR [--names LISTFILE] [--offset N] [--quiet]\n"
    "       quill pack verify PACK --root DIR [--offset N] [--quiet]\n"
    "\n"
    "create   every file under DIR becomes the entry for its path relative to DIR\n"
    "         (DIR/Data/Game/GameConfig.bin is the entry Data/Game/GameConfig.bin). Entries whose\n"
    "         path matches a --encipher PATTERN are stored enciphered; a pattern is a shell glob\n"
    "         over that relative path, case-insensitive, where '*' also crosses '/'. --offset N\n"
    "         (0-255) puts N zero bytes before the pack, to be registered at that start offset.\n"
    "         The paths are also written one a line to OUT.index (not with --no-index).\n"
    "list     one line per entry: its path (from LISTFILE or PACK.index, else its digest), its size\n"
    "         and whether it is enciphered\n"
    "extract  writes every entry named in LISTFILE (one path a line; '#' starts a comment line;\n"
    "         default PACK.index) to DIR/path, deciphered\n"
    "verify   checks that every file under DIR is in the pack with the same bytes\n"
    "\n"
    "example: quill pack create build/Data.pack --root content/out --encipher 'Data/Scripts/*'\n"
    "         quill pack verify build/Data.pack --root content/out\n";

// One set of options for all verbs: offset matters to all four, root to create and verify, to only
// to extract, names to list and extract, encipher and index only to create. A verb passes over
// options it has no use for without a message. When ok is false the reason has been reported.
struct Arguments {
    std::vector<std::string> positional;
    std::string root, to, names;
    std::vector<std::string> encipher;
    uint32_t offset = 0;
    bool index = true;
    bool ok = true;
};

// Options are the same for every verb; each verb checks the ones it needs.
Arguments ParseArguments(int argc, char **argv, Diagnostics &diag) {
    Arguments args;
    // Takes the next argument and moves the caller's index onto it, so the loop does not read the
    // value as an option again. The value is not examined: in "--to --quiet" the folder is named
    // --quiet.
    auto value = [&](int &i) -> std::string {
        if (i + 1 >= argc) {
            diag.Error("pack", 0, std::string(argv[i]) + " needs a value");
            args.ok = false;
            return {};
        }
        return argv[++i];
    };
    // argv[0] is the command and argv[1] the verb, so options start at 2. Parsing goes on after a
    // mistake, to report the others in the same run.
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--root")
            args.root = value(i);
        else if (a == "--to")
            args.to = value(i);
        else if (a == "--names")
            args.names = value(i);
        else if (a == "--encipher")
            args.encipher.push_back(value(i));
        else if (a == "--no-index")
            args.index = false;
        else if (a == "--quiet")
            SetQuiet(true);
        else if (a == "--offset") {
            std::string text = value(i);
            char *end = nullptr;
            unsigned long n = std::strtoul(text.c_str(), &end, 10);
            // strtoul alone is too lenient: it stops quietly at the x of "12x" and turns "-1" into
            // a huge number. A number too large for it comes back as its maximum and falls to the
            // range check below.
            if (text.empty() || *end || text[0] == '-') {
                diag.Error("pack", 0, "--offset takes a number, not '" + text + "'");
                args.ok = false;
            } else if (n > kPackMaxOffset) {
                diag.Error("pack", 0,
                           "--offset " + text + " is above " + std::to_string(kPackMaxOffset) +
                               ": the engine takes a pack's start offset as one byte");
                args.ok = false;
            } else {
                args.offset = uint32_t(n);
            }
        } else if (a.size() > 1 && a[0] == '-') {
            // A single "-" does not get here: it counts as a positional argument.
            diag.Error("pack", 0, "unknown option " + a);
            args.ok = false;
        } else {
            args.positional.push_back(a);
        }
    }
    return args;
}

// Quiet for fewer than 256 items, then a line at each multiple of 256 and at the end: 1000 files
// give 256, 512, 768 and 1000. done counts from 1, so callers pass i + 1.
void ReportProgress(const char *what, size_t done, size_t total) {
    if (total >= 256 && (done % 256 == 0 || done == total))
        Progress("pack: " + std::string(what) + " " + std::to_string(done) + "/" + std::to_string(total));
}

// path is the name an entry has in the pack and what its digest is made from; full is where the
// bytes are read from on disk.
struct TreeFile {
    std::string path; // relative to the root, '/' separated
    fs::path full;
    uint64_t size = 0;
};

// Every regular file under root in path order; skip names files that must not be taken (the output).
std::optional<std::vector<TreeFile>> ListTree(const std::string &root, const std::vector<fs::path> &skip,
                                              Diagnostics &diag) {
    // Create and Verify both walk the tree with this, so a file gets the same entry path in both,
    // and a pack can be checked against the folder it was made from.
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        diag.Error(root, 0, "not a folder");
        return std::nullopt;
    }
    std::vector<TreeFile> files;
    fs::recursive_directory_iterator it(root, ec), end;
    // A failed step of the walk leaves its error in ec and ends the loop; folders and other things
    // that are not regular files are passed over.
    for (; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        fs::path full = it->path();
        // Compared in canonical form because the skip list is too: the same file can be spelled
        // content/out/a.pack here and ./content/out/a.pack on the command line. Without this, a
        // pack written inside its own root would be packed into the next one.
        fs::path canon = fs::weakly_canonical(full, ec);
        if (std::find(skip.begin(), skip.end(), canon) != skip.end()) continue;
        TreeFile f;
        // With root content/out, the file content/out/Data/Game/GameConfig.bin becomes
        // Data/Game/GameConfig.bin.
        f.path = full.lexically_relative(root).generic_string();
        f.full = full;
        f.size = it->file_size(ec);
        files.push_back(std::move(f));
    }
    // A walk that broke off gives no list at all. A partial one would let create write a pack that
    // lacks files without saying so.
    if (ec) {
        diag.Error(root, 0, "cannot list the folder: " + ec.message());
        return std::nullopt;
    }
    // The order in which a folder is read is not defined, so sorting is what makes entries, index
    // and messages come in the same order each time.
    std::sort(files.begin(), files.end(), [](auto &a, auto &b) { return a.path < b.path; });
    return files;
}

// Paths of a list file: one a line, blank lines and '#' lines ignored.
struct NamedPath {
    std::string path;
    // Counted from 1, so that messages can point into the list file.
    int line;
};

// An empty list is a valid result; nullopt means that the file could not be read.
std::optional<std::vector<NamedPath>> ReadNameList(const std::string &file, Diagnostics &diag) {
    auto text = ReadTextFile(file);
    if (!text) {
        diag.Error(file, 0, "cannot read the name list");
        return std::nullopt;
    }
    std::vector<NamedPath> names;
    size_t start = 0;
    // The counter steps on for blank and comment lines as well, so the numbers match what an
    // editor shows. A last line without a newline is taken too.
    for (int line = 1; start < text->size(); ++line) {
        size_t stop = text->find('\n', start);
        if (stop == std::string::npos) stop = text->size();
        std::string entry = text->substr(start, stop - start);
        start = stop + 1;
        // Removes the carriage return of files with Windows line ends along with trailing blanks;
        // left in, it would change the digest and the entry would not be found. Blanks inside a
        // path stay.
        while (!entry.empty() && (entry.back() == '\r' || entry.back() == ' ' || entry.back() == '\t'))
            entry.pop_back();
        // Leading blanks are cut off too: "  Data/a.bin" gives Data/a.bin. An indented '#' still
        // starts a comment, so a path that begins with '#' cannot be listed.
        size_t first = entry.find_first_not_of(" \t");
        if (first == std::string::npos || entry[first] == '#') continue;
        names.push_back({entry.substr(first), line});
    }
    return names;
}

// The one place that knows the index name, shared by Create, which writes it, and by NamesFor,
// which looks for it: build/Data.pack goes with build/Data.pack.index.
std::string IndexPathFor(const std::string &pack) {
    return pack + ".index";
}

// The names to show or extract: the given list, else the pack's index when it exists.
std::optional<std::vector<NamedPath>> NamesFor(const Arguments &args, const std::string &pack, bool required,
                                               std::string &listFile, Diagnostics &diag) {
    // listFile tells the caller which file was used, for its messages. A list given with --names
    // is final: if it cannot be read that is an error, and the index is not tried instead.
    listFile = args.names;
    if (listFile.empty()) {
        std::error_code ec;
        if (fs::exists(IndexPathFor(pack), ec)) listFile = IndexPathFor(pack);
    }
    if (listFile.empty()) {
        if (required)
            diag.Error(pack, 0, "no names: give --names LISTFILE (there is no " + IndexPathFor(pack) + ")");
        // List can do without names and gets an empty list, while Extract would have nothing to
        // write and gets nullopt. The optional is spelled out because the two arms of the
        // conditional need a common type.
        return required ? std::nullopt : std::optional<std::vector<NamedPath>>(std::vector<NamedPath>{});
    }
    return ReadNameList(listFile, diag);
}

// The whole pack stays in memory, because PackEntryData takes an entry's bytes out of file. The
// indices in byDigest point into records, so records must not be reordered once the map is filled.
struct OpenedPack {
    std::vector<uint8_t> file;
    std::vector<PackRecord> records;
    std::map<PackDigest, size_t> byDigest; // first record of each digest, as the engine finds it
};

// offset is the number of bytes before the pack and must be the one it was created with. The
// callers hand the same value to PackEntryData later.
std::optional<OpenedPack> OpenPack(const std::string &path, uint32_t offset, Diagnostics &diag) {
    OpenedPack pack;
    auto bytes = ReadWholeFile(path);
    if (!bytes) {
        diag.Error(path, 0, "cannot read the pack");
        return std::nullopt;
    }
    pack.file = std::move(*bytes);
    auto records = ReadPackRecords(pack.file, offset, diag, path);
    if (!records) return std::nullopt;
    pack.records = std::move(*records);
    // emplace leaves an existing key alone, which is what makes the first of two equal digests
    // win; assigning with [] would keep the last.
    for (size_t i = 0; i < pack.records.size(); ++i) pack.byDigest.emplace(pack.records[i].digest, i);
    return pack;
}

// Collects every file in memory, builds the pack from them and writes it, then the index. Returns
// 2 for wrong arguments, 1 for any failure and 0 for success, like the other verbs.
int Create(const Arguments &args, Diagnostics &diag) {
    if (args.positional.size() != 1 || args.root.empty()) {
        diag.Error("pack", 0, "create needs OUT and --root DIR (quill pack --help)");
        return 2;
    }
    const std::string &out = args.positional[0];
    std::error_code ec;
    // Both outputs are kept out of the tree. weakly_canonical is used because on a first run
    // neither file exists yet.
    std::vector<fs::path> skip = {fs::weakly_canonical(out, ec), fs::weakly_canonical(IndexPathFor(out), ec)};
    auto tree = ListTree(args.root, skip, diag);
    if (!tree) return 1;
    // Checked on the listing alone, before a single file is read.
    if (tree->size() > kPackMaxEntries) {
        diag.Error(args.root, 0,
                   std::to_string(tree->size()) + " files: a pack holds at most " +
                       std::to_string(kPackMaxEntries) + " entries");
        return 1;
    }

    std::vector<bool> patternUsed(args.encipher.size(), false);
    std::vector<PackSource> sources;
    sources.reserve(tree->size());
    for (size_t i = 0; i < tree->size(); ++i) {
        const TreeFile &f = (*tree)[i];
        PackSource source;
        source.path = f.path;
        source.origin = f.full.string();
        for (size_t p = 0; p < args.encipher.size(); ++p)
            if (fnmatch(args.encipher[p].c_str(), f.path.c_str(), FNM_CASEFOLD) == 0) {
                source.encipher = true;
                patternUsed[p] = true;
            }
        if (f.size > kPackMaxEntrySize) {
            // measured, never read: the format cannot hold it anyway
            diag.Error(source.origin, 0, std::to_string(f.size) + " bytes: an entry must stay below 2 GiB");
            // Goes on with the next file after an error, here and below, so that one run names all
            // the bad files. The check after the loop then stops before anything is built.
            continue;
        }
        auto bytes = ReadWholeFile(source.origin);
        if (!bytes) {
            diag.Error(source.origin, 0, "cannot read the file");
            continue;
        }
        source.data = std::move(*bytes);
        sources.push_back(std::move(source));
        ReportProgress("read", i + 1, tree->size());
    }
    for (size_t p = 0; p < args.encipher.size(); ++p)
        if (!patternUsed[p]) diag.Warning("pack", 0, "--encipher '" + args.encipher[p] + "' matches no file");
    if (!diag.Ok()) return 1;

    PackOptions options;
    options.offset = args.offset;
    auto bytes = BuildPack(sources, options, diag, out);
    if (!bytes) return 1;
    if (!WriteFileAtomic(out, *bytes)) {
        diag.Error(out, 0, "cannot write the pack");
        return 1;
    }
    if (args.index) {
        // The '#' makes ReadNameList pass over this heading when the index is read back.
        std::string index = "# paths in " + fs::path(out).filename().string() + ", one a line\n";
        for (const PackSource &s : sources) index += s.path + "\n";
        if (!WriteFileAtomic(IndexPathFor(out), index)) {
            diag.Error(IndexPathFor(out), 0, "cannot write the index");
            std::remove(out.c_str()); // a run that fails leaves no output behind
            return 1;
        }
    }
    Progress("pack: wrote " + out + " (" + std::to_string(sources.size()) + " entries, " +
             std::to_string(bytes->size()) + " bytes)");
    return 0;
}

// Entries are printed in the order of the pack's records, under a path where one is known.
int List(const Arguments &args, Diagnostics &diag) {
    if (args.positional.size() != 1) {
        diag.Error("pack", 0, "list needs PACK (quill pack --help)");
        return 2;
    }
    const std::string &path = args.positional[0];
    auto pack = OpenPack(path, args.offset, diag);
    if (!pack) return 1;
    std::string listFile;
    auto names = NamesFor(args, path, false, listFile, diag);
    if (!names) return 1;
    // The records hold digests and no paths, so each listed path is digested and the records are
    // looked up among the results. When two listed paths have the same digest the first spelling
    // is shown; a listed path that is not in the pack is passed over.
    std::map<PackDigest, std::string> known;
    for (const NamedPath &n : *names) known.emplace(PackPathDigest(n.path), n.path);
    for (const PackRecord &r : pack->records) {
        auto it = known.find(r.digest);
        std::string name = it != known.end() ? it->second : PackDigestText(r.digest);
        std::printf("%-48s %10u %s\n", name.c_str(), r.size, r.enciphered ? "enciphered" : "plain");
    }
    return 0;
}

// A listed path must stay inside the target folder.
bool SafeRelativePath(const std::string &path) {
    // Looks at whole components: "a..b" is accepted, while "x/../y" is refused although it would
    // end up inside the folder. Backslashes are refused because some systems take them as
    // separators.
    fs::path p(path);
    if (p.empty() || p.is_absolute() || path.find('\\') != std::string::npos) return false;
    for (const auto &part : p)
        if (part == "..") return false;
    return true;
}

// Works in two passes. The first checks every name and takes the data out of the pack into memory,
// the second writes. A bad name in the list therefore stops the run before the first file appears.
int Extract(const Arguments &args, Diagnostics &diag) {
    if (args.positional.size() != 1 || args.to.empty()) {
        diag.Error("pack", 0, "extract needs PACK and --to DIR (quill pack --help)");
        return 2;
    }
    const std::string &path = args.positional[0];
    auto pack = OpenPack(path, args.offset, diag);
    if (!pack) return 1;
    std::string listFile;
    auto names = NamesFor(args, path, true, listFile, diag);
    if (!names) return 1;

    std::vector<std::pair<fs::path, std::vector<uint8_t>>> outputs;
    // One flag per record, in the order of pack->records. It catches repeated names and afterwards
    // shows how many entries no name led to.
    std::vector<bool> named(pack->records.size(), false);
    for (const NamedPath &n : *names) {
        if (!SafeRelativePath(n.path)) {
            diag.Error(listFile, n.line, "'" + n.path + "' would be written outside " + args.to);
            continue;
        }
        auto it = pack->byDigest.find(PackPathDigest(n.path));
        if (it == pack->byDigest.end()) {
            // Only a warning, unlike a path that leads outside: a list may name more than this
            // pack holds, and the rest can still be extracted.
            diag.Warning(listFile, n.line, "'" + n.path + "' is not in the pack");
            continue;
        }
        if (named[it->second]) continue; // listed again, perhaps in another case
        named[it->second] = true;
        outputs.emplace_back(fs::path(args.to) / n.path,
                             PackEntryData(pack->file, args.offset, pack->records[it->second]));
    }
    if (!diag.Ok()) return 1;
    size_t unnamed = std::count(named.begin(), named.end(), false);
    if (unnamed)
        diag.Warning(path, 0,
                     std::to_string(unnamed) + " entries are not named in " + listFile + "; not extracted");

    for (size_t i = 0; i < outputs.size(); ++i) {
        // an empty entry goes through the text overload: an empty vector has no data pointer to hand on
        const auto &bytes = outputs[i].second;
        bool written = bytes.empty() ? WriteFileAtomic(outputs[i].first.string(), std::string())
                                     : WriteFileAtomic(outputs[i].first.string(), bytes);
        if (!written) {
            diag.Error(outputs[i].first.string(), 0, "cannot write the file");
            // Takes back what this run has written so far: if the file at index 3 fails, those at
            // 0, 1 and 2 are removed.
            for (size_t k = 0; k < i; ++k) std::remove(outputs[k].first.c_str());
            return 1;
        }
        ReportProgress("extracted", i + 1, outputs.size());
    }
    Progress("pack: extracted " + std::to_string(outputs.size()) + " entries to " + args.to);
    return 0;
}

// Goes through the files on disk and looks each one up in the pack, then counts the records that
// were never reached. A difference does not end the run, so all of them are listed.
int Verify(const Arguments &args, Diagnostics &diag) {
    if (args.positional.size() != 1 || args.root.empty()) {
        diag.Error("pack", 0, "verify needs PACK and --root DIR (quill pack --help)");
        return 2;
    }
    const std::string &path = args.positional[0];
    auto pack = OpenPack(path, args.offset, diag);
    if (!pack) return 1;
    auto tree = ListTree(args.root, {}, diag);
    if (!tree) return 1;
    std::vector<bool> seen(pack->records.size(), false);
    for (size_t i = 0; i < tree->size(); ++i) {
        const TreeFile &f = (*tree)[i];
        std::string shown = f.full.string();
        auto it = pack->byDigest.find(PackPathDigest(f.path));
        if (it == pack->byDigest.end()) {
            diag.Error(shown, 0, "'" + f.path + "' is not in the pack");
            continue;
        }
        // Marked before the contents are compared, so an entry that differs is reported as
        // different and not counted as one without a file as well.
        seen[it->second] = true;
        const PackRecord &record = pack->records[it->second];
        auto bytes = ReadWholeFile(shown);
        if (!bytes) {
            diag.Error(shown, 0, "cannot read the file");
            continue;
        }
        std::vector<uint8_t> stored = PackEntryData(pack->file, args.offset, record);
        // The sizes have to be compared first: mismatch below is given no end for the second range
        // and would run past a shorter one.
        if (stored.size() != bytes->size()) {
            diag.Error(shown, 0,
                       "'" + f.path + "' is " + std::to_string(bytes->size()) + " bytes, the pack holds " +
                           std::to_string(stored.size()));
        } else if (stored != *bytes) {
            // The distance to the first unequal pair, counted from 0: stored bytes 1 2 3 against 1
            // 9 3 on disk give 1. The branch is entered only when the contents differ, so there is
            // such a pair.
            size_t at =
                size_t(std::mismatch(stored.begin(), stored.end(), bytes->begin()).first - stored.begin());
            diag.Error(shown, 0, "'" + f.path + "' differs from the pack at byte " + std::to_string(at));
        }
        ReportProgress("verified", i + 1, tree->size());
    }
    size_t extra = std::count(seen.begin(), seen.end(), false);
    // Entries without a file are a warning, not an error: the check asks whether the folder is in
    // the pack, not whether the pack holds nothing else.
    if (extra) diag.Warning(path, 0, std::to_string(extra) + " entries have no file under " + args.root);
    if (!diag.Ok()) return 1;
    Progress("pack: " + std::to_string(tree->size()) + " files match " + path);
    return 0;
}

} // namespace

// Handles help first, then parses the options and hands over to one verb. Exit code 2 stands for a
// wrong command line, 1 for work that failed.
int RunPackCommand(int argc, char **argv) {
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        // Help that was asked for goes to stdout with code 0. The same text after a call without a
        // verb is an error message, so it goes to stderr with code 2.
        std::fputs(kPackHelp, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    Diagnostics diag;
    // Looks for help anywhere behind the verb before the options are parsed, so it is shown even
    // when other arguments are wrong or missing.
    for (int i = 2; i < argc; ++i)
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kPackHelp, stdout);
            return 0;
        }
    Arguments args = ParseArguments(argc, argv, diag);
    if (!args.ok) return 2;
    // The verb is compared only after the options have been parsed, so with both an unknown verb
    // and a bad option only the option is reported.
    std::string verb = argv[1];
    if (verb == "create") return Create(args, diag);
    if (verb == "list") return List(args, diag);
    if (verb == "extract") return Extract(args, diag);
    if (verb == "verify") return Verify(args, diag);
    diag.Error("pack", 0, "unknown verb '" + verb + "' (create, list, extract or verify)");
    return 2;
}

QUILL_COMMAND(pack, "build, list, unpack and verify data packs", RunPackCommand);

} // namespace quill
