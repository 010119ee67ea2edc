// `quill pack`: packs it writes read back through the engine's reader byte for byte (plain,
// enciphered, at an offset, across blocks, with skips, seeks and nested loads); list, extract and
// verify; and the inputs the format cannot hold, which must leave nothing behind.
#include "engine/io/io.h"
#include "tests/support/io_fixtures.h"
#include "tools/quill/common/pack_writer.h"
#include "tools/quill/pack/pack_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using iofix::Bytes;
namespace fs = std::filesystem;

// What one run of the command gave back. The tests expect status 0 for success, 1 for input or a
// pack that is refused, and 2 for a command line that is wrong in itself.
struct RunResult {
    int status;
    std::string out, err;
};

// Runs the command in the test process with both output streams captured, so tests can check
// messages as well as the status. args is a copy, and argv points into its strings until the
// command returns.
RunResult RunPack(std::vector<std::string> args) {
    args.insert(args.begin(), "pack");
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    // Ends the list as argv of a real program ends. The count passed below comes from args and
    // leaves this entry out.
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = quill::RunPackCommand(int(args.size()), argv.data());
    RunResult r{status, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
    return r;
}

// Gives paths relative to dir with forward slashes. A missing folder gives an empty list, and
// folders themselves are not listed, so an empty one does not show.
std::vector<std::string> FilesUnder(const std::string &dir) {
    std::vector<std::string> names;
    if (!fs::exists(dir)) return names;
    for (const auto &e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) names.push_back(fs::relative(e.path(), dir).generic_string());
    // Directory iteration has no fixed order, and the callers compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

// The content tree most tests pack: small and multi-block files, an empty one, mixed case.
struct Tree {
    iofix::TempDir dir;
    // The sizes sit around the reader's block size: far below it, three blocks and 517 bytes,
    // nothing, exactly one block, and one byte more. Tests pick files by index (0, 1 and 3), so
    // the order matters.
    std::vector<std::pair<std::string, Bytes>> files = {
        {"Data/Game/GameConfig.bin", iofix::Pattern(300, 1)},
        {"Data/Scripts/Global/Player.bin", iofix::Pattern(3 * FILE_BUFFER_SIZE + 517, 2)},
        {"Data/Scripts/Empty.bin", {}},
        {"Data/Music/Theme.ogg", iofix::Pattern(FILE_BUFFER_SIZE, 3)},
        {"Data/Sprites/Title.gif", iofix::Pattern(FILE_BUFFER_SIZE + 1, 4)},
    };
    // The content goes into a root subfolder, so packs and extracted files written beside it do
    // not become part of the next pack.
    Tree() {
        for (auto &[path, bytes] : files) dir.Write("root/" + path, bytes);
    }
    std::string Root() const { return dir.Path("root"); }
};

// The engine's reader keeps global state, so it is reset before and after each test. The tree is a
// member and is written anew for every test.
class PackTool : public ::testing::Test {
  protected:
    void SetUp() override { iofix::ResetReader(); }
    void TearDown() override { iofix::ResetReader(); }
    Tree tree;
};

TEST_F(PackTool, EngineReadsBackWhatCreateWrote) {
    // 0 and 255 are the ends of the range the tool accepts; the refusal test below covers 256.
    for (uint32_t offset : {0u, 17u, 255u}) {
        iofix::ResetReader();
        std::string out = tree.dir.Path("out/game" + std::to_string(offset) + ".pack");
        RunResult r = RunPack({"create", out, "--root", tree.Root(), "--encipher", "data/scripts/*",
                               "--encipher", "*.GIF", "--offset", std::to_string(offset)});
        ASSERT_EQ(r.status, 0) << r.err;
        // The reader must be given the same offset the pack was written with.
        ASSERT_TRUE(AddToCASKContainer(out.c_str(), uint8_t(offset)));
        for (auto &[path, bytes] : tree.files) {
            std::string label = path + " offset " + std::to_string(offset);
            FileInfo info;
            ASSERT_TRUE(LoadFile(path.c_str(), &info)) << label;
            bool enciphered =
                path.find("Scripts") != std::string::npos || path.find(".gif") != std::string::npos;
            // The value 2 marks a plain entry. Player.bin, Empty.bin and Title.gif are expected
            // enciphered, the other two plain.
            EXPECT_EQ(info.eNybbleSwap != 2, enciphered) << label;
            // odd chunk sizes so reads straddle every block boundary
            Bytes got;
            // The empty entry has to report its end at once, so that the loop does not run and got
            // stays empty.
            while (!ReachedEndOfFile()) {
                uint8_t chunk[1000];
                // The last chunk is cut to what is left, so a read never asks for more than the
                // entry holds: the 300-byte file is read in one chunk of 300.
                int32_t n = std::min<int32_t>(int32_t(sizeof(chunk)), info.fileSize - int32_t(got.size()));
                FileRead(chunk, n);
                got.insert(got.end(), chunk, chunk + n);
            }
            EXPECT_EQ(got, bytes) << label;
        }
    }
}

TEST_F(PackTool, SkipsSeeksAndNestedLoadsInsidePackedEntries) {
    std::string out = tree.dir.Path("game.pack");
    ASSERT_EQ(RunPack({"create", out, "--root", tree.Root(), "--encipher", "*.bin", "--offset", "3"}).status,
              0);
    ASSERT_TRUE(AddToCASKContainer(out.c_str(), 3));
    const Bytes &plain = tree.files[1].second; // enciphered, three blocks and a bit
    const int32_t B = FILE_BUFFER_SIZE;

    struct Case {
        const char *name;
        // Each case ends up at seekTo + skip. nestAt repeats that sum where another file is opened
        // in between, and an assertion below checks that the two agree.
        int32_t seekTo, skip, nestAt; // nestAt < 0: no nested load
    };
    const Case cases[] = {
        {"skip-to-just-before-a-block-end", 0, B - 1, -1},
        {"skip-across-two-blocks", 10, 2 * B, -1},
        {"seek-into-the-last-block", 3 * B + 5, 0, -1},
        {"seek-back-to-zero", 0, 0, -1},
        {"nested-at-a-block-end", 0, B, B},
        {"nested-one-past-a-block-end", B + 1, 0, B + 1},
        {"nested-after-seek-and-skip", 2 * B - 3, 5, 2 * B + 2},
    };
    for (const Case &c : cases) {
        FileInfo info;
        // The path is in another case than the packed one; the lookup must ignore that.
        ASSERT_TRUE(LoadFile("data/scripts/global/PLAYER.BIN", &info)) << c.name;
        uint8_t warm[700];
        FileRead(warm, int32_t(sizeof(warm))); // the seek must also undo earlier reading
        SetFilePosition(c.seekTo);
        FileSkip(c.skip);
        int32_t pos = c.seekTo + c.skip;
        if (c.nestAt >= 0) {
            ASSERT_EQ(pos, c.nestAt) << c.name;
            // The state has to be saved while the outer file is still open, and is put back once
            // the inner one is closed.
            GetFileInfo(&info);
            CloseFile();
            FileInfo inner;
            // Only *.bin was enciphered, so the inner file is plain while the outer one is not.
            // Restoring must bring back the cipher state and the block as well as the position.
            ASSERT_TRUE(LoadFile("Data/Sprites/Title.gif", &inner)) << c.name;
            FileSkip(B / 2);
            CloseFile();
            SetFileInfo(&info);
        }
        EXPECT_EQ(GetFilePosition(), pos) << c.name;
        // 300 bytes fit after every position used here. The furthest is 3 * B + 5, and the file
        // goes on to 3 * B + 517.
        Bytes got(300);
        FileRead(got.data(), 300);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), plain.begin() + pos)) << c.name;
    }
}

TEST_F(PackTool, ListExtractAndVerify) {
    std::string out = tree.dir.Path("game.pack");
    ASSERT_EQ(RunPack({"create", out, "--root", tree.Root(), "--encipher", "Data/Music/*"}).status, 0);
    EXPECT_TRUE(fs::exists(out + ".index"));

    // names from the index, sizes, flags
    RunResult listed = RunPack({"list", out});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("Data/Music/Theme.ogg"), std::string::npos) << listed.out;
    // Theme.ogg is exactly one block long and the only entry enciphered here, so its size and flag
    // identify it.
    EXPECT_NE(listed.out.find(std::to_string(FILE_BUFFER_SIZE) + " enciphered"), std::string::npos)
        << listed.out;
    EXPECT_NE(listed.out.find("300 plain"), std::string::npos) << listed.out;

    // without an index the entries show as digests
    std::string bare = tree.dir.Path("bare.pack");
    ASSERT_EQ(RunPack({"create", bare, "--root", tree.Root(), "--no-index"}).status, 0);
    EXPECT_FALSE(fs::exists(bare + ".index"));
    RunResult digests = RunPack({"list", bare});
    EXPECT_EQ(digests.out.find("Data/"), std::string::npos) << digests.out;
    // The digest is computed from the path, so an entry can still be recognised when its name was
    // not stored.
    EXPECT_NE(digests.out.find(quill::PackDigestText(quill::PackPathDigest("Data/Music/Theme.ogg"))),
              std::string::npos)
        << digests.out;

    // extract with a name list: only the named entries, deciphered
    std::string names = tree.dir.Write("names.txt", Bytes{});
    {
        std::string text =
            "# two of them\nData/Music/Theme.ogg\n\ndata/game/gameconfig.bin\r\nData/Not/There.bin\n";
        tree.dir.Write("names.txt", Bytes(text.begin(), text.end()));
    }
    RunResult extracted = RunPack({"extract", out, "--to", tree.dir.Path("x"), "--names", names});
    // A listed name that is missing is reported but does not make the run fail.
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_NE(extracted.err.find("names.txt:5:"), std::string::npos) << extracted.err; // the missing name
    // Extracted files take the spelling of the name list, not that of the pack, hence the
    // lower-case path.
    EXPECT_EQ(FilesUnder(tree.dir.Path("x")),
              (std::vector<std::string>{"Data/Music/Theme.ogg", "data/game/gameconfig.bin"}));
    EXPECT_EQ(iofix::ReadFile(tree.dir.Path("x/Data/Music/Theme.ogg")), tree.files[3].second);

    // extract with the index restores the whole tree, and verify accepts it
    ASSERT_EQ(RunPack({"extract", out, "--to", tree.dir.Path("all")}).status, 0);
    ASSERT_EQ(RunPack({"verify", out, "--root", tree.dir.Path("all")}).status, 0);

    // verify refuses a changed byte and a file the pack does not have
    Bytes changed = tree.files[0].second;
    // Flipping one bit makes sure the byte differs whatever it was. Positions are counted from 0,
    // so the message must say 123.
    changed[123] ^= 1;
    tree.dir.Write("all/Data/Game/GameConfig.bin", changed);
    RunResult differs = RunPack({"verify", out, "--root", tree.dir.Path("all")});
    EXPECT_EQ(differs.status, 1);
    EXPECT_NE(differs.err.find("at byte 123"), std::string::npos) << differs.err;
    // Puts the right content back, so that the new file is the only difference left for the next
    // run.
    tree.dir.Write("all/Data/Game/GameConfig.bin", tree.files[0].second);
    tree.dir.Write("all/Data/New.bin", Bytes{1});
    EXPECT_EQ(RunPack({"verify", out, "--root", tree.dir.Path("all")}).status, 1);
}

TEST_F(PackTool, RefusesWhatTheFormatCannotHoldAndLeavesNothing) {
    struct Case {
        const char *name;
        std::vector<std::pair<std::string, Bytes>> extraFiles;
        std::vector<std::string> extraArgs;
        const char *message;
    };
    std::vector<std::pair<std::string, Bytes>> tooMany;
    // With the five files of the tree this makes 4097 entries, one more than allowed.
    for (int i = 0; i < 4092; ++i) tooMany.push_back({"Many/f" + std::to_string(i), Bytes{}});
    // The last case has a path of 60 + 6 = 66 characters against a limit of 63. The case with two
    // spellings of one path needs a file system that tells upper and lower case apart, or both
    // would be the same file.
    const Case cases[] = {
        {"more-than-4096-entries", tooMany, {}, "at most 4096"},
        {"paths-differing-only-in-case", {{"data/game/gameconfig.bin", Bytes{1}}}, {}, "differ only in case"},
        {"offset-above-255", {}, {"--offset", "256"}, "above 255"},
        {"offset-not-a-number", {}, {"--offset", "12x"}, "takes a number"},
        {"path-the-engine-cannot-open", {{std::string(60, 'p') + "/x.bin", Bytes{}}}, {}, "at most 63"},
    };
    for (const Case &c : cases) {
        // Each case gets its own tree, so extra files do not carry over into the next one.
        Tree local;
        for (auto &[path, bytes] : c.extraFiles) local.dir.Write("root/" + path, bytes);
        std::string out = local.dir.Path("out/game.pack");
        // A file that was there before shows both sides: the refused run must add no pack, index
        // or temporary file, and must not clear the folder either.
        local.dir.Write("out/keep.txt", Bytes{'k'});
        std::vector<std::string> args = {"create", out, "--root", local.Root()};
        args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
        RunResult r = RunPack(args);
        EXPECT_NE(r.status, 0) << c.name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(FilesUnder(local.dir.Path("out")), std::vector<std::string>{"keep.txt"}) << c.name;
    }

    // an entry of 2 GiB is refused from its size alone (a sparse file; it is never read)
    {
        Tree local;
        std::string huge = local.dir.Path("root/Data/Huge.bin");
        local.dir.Write("root/Data/Huge.bin", Bytes{});
        // 1 << 31 is 2147483648, one more than a signed 32-bit size can hold. The cast comes
        // before the shift so that the shift is done in the wider type. truncate needs an existing
        // file, which the write above provides.
        ASSERT_EQ(truncate(huge.c_str(), off_t(1) << 31), 0);
        std::string out = local.dir.Path("out/game.pack");
        RunResult r = RunPack({"create", out, "--root", local.Root()});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("below 2 GiB"), std::string::npos) << r.err;
        // Here the output folder did not exist before, so it must not exist after the refusal.
        EXPECT_FALSE(fs::exists(local.dir.Path("out")));
    }
}

TEST_F(PackTool, DamagedPacksAreReportedNotRead) {
    std::string out = tree.dir.Path("game.pack");
    ASSERT_EQ(RunPack({"create", out, "--root", tree.Root(), "--no-index"}).status, 0);
    Bytes pack = iofix::ReadFile(out);
    struct Case {
        const char *name;
        Bytes file;
        std::vector<std::string> args;
        const char *message;
    };
    Bytes badMagic = pack;
    badMagic[1] = 'X';
    Bytes cutTable(pack.begin(), pack.begin() + 30);
    // One missing byte is enough: the table is whole, but the data it describes no longer fits in
    // the file.
    Bytes cutData(pack.begin(), pack.end() - 1);
    const Case cases[] = {
        {"wrong-magic", badMagic, {}, "not a pack"},
        {"table-cut-short", cutTable, {}, "cut short"},
        {"data-cut-short", cutData, {}, "past the end"},
        {"wrong-offset", pack, {"--offset", "4"}, "not a pack"},
    };
    for (const Case &c : cases) {
        std::string path = tree.dir.Write("damaged.pack", c.file);
        // Both commands must notice the damage. They are run on the same file, which is written
        // again for each case.
        for (const char *verb : {"list", "verify"}) {
            std::vector<std::string> args = {verb, path, "--root", tree.Root()};
            // list works on the pack alone, so the --root arguments are left out for it.
            if (std::string(verb) == "list") args = {verb, path};
            args.insert(args.end(), c.args.begin(), c.args.end());
            RunResult r = RunPack(args);
            EXPECT_EQ(r.status, 1) << c.name << " " << verb;
            EXPECT_NE(r.err.find(path + ": "), std::string::npos) << c.name << " " << verb << ": " << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << " " << verb << ": " << r.err;
        }
    }
}

TEST_F(PackTool, ProgressAndUsage) {
    // 300 small files and the five of the tree make 305, enough to pass the progress line expected
    // at 256.
    for (int i = 0; i < 300; ++i) tree.dir.Write("root/Many/f" + std::to_string(i), Bytes{uint8_t(i)});
    RunResult r = RunPack({"create", tree.dir.Path("many.pack"), "--root", tree.Root()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("read 256/305"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("305 entries"), std::string::npos) << r.err;

    RunResult help = RunPack({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("example:"), std::string::npos);
    // A missing option and an unknown verb are mistakes in the command line and give 2, while the
    // bad name list below gives 1.
    EXPECT_EQ(RunPack({"create", tree.dir.Path("x.pack")}).status, 2); // no --root
    EXPECT_EQ(RunPack({"squash", "x"}).status, 2);
    EXPECT_EQ(RunPack({"extract", tree.dir.Path("many.pack"), "--to", tree.dir.Path("x"), "--names",
                       tree.dir.Write("bad.txt", Bytes{'.', '.', '/', 'x', '\n'})})
                  .status,
              1);
    // The listed name ../x would lie outside the target folder. It is refused before that folder
    // is created.
    EXPECT_FALSE(fs::exists(tree.dir.Path("x")));
}

} // namespace
