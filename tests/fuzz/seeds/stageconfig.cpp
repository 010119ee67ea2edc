// Writes the seed corpus of fuzz_stageconfig: the StageConfig.bin and 16x16Tiles.gif that the tool
// chain's stage builder makes for small stage sources (with and without global objects, with stage
// colours, sounds the pack holds and object types), each at a few global sound counts.
#include "tests/fuzz/seeds/seed_writer.h"
#include "tools/quill/stage/stage_build.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

const char *kSources[] = {
    R"({"globalObjects": true, "palette": ["#203040", "#405060", "#a0b0c0"],
        "sounds": [{"name": "A", "file": "A.wav"}, {"name": "B", "file": "Fuzz/B.wav"}],
        "objects": [{"name": "Crab", "script": "Fuzz/Crab.txt"}, {"name": "Bee", "script": "Fuzz/Bee.txt"}],
        "tiles": {"sheets": ["tiles.pix"]},
        "acts": [{"id": "1", "layers": [{"rows": ["", "##"], "legend": {"#": 1}}]}]})",
    R"({"globalObjects": false, "sounds": [{"name": "Missing", "file": "Nowhere.wav"}],
        "tiles": {"sheets": ["tiles.pix"]},
        "acts": [{"id": "1", "layers": [{"rows": ["#"], "legend": {"#": 1}}]}]})",
};

} // namespace

int main(int argc, char **argv) {
    seeds::Corpus corpus(argc, argv, "stageconfig");
    char pattern[] = "/tmp/seed-stageconfig-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::filesystem::path dir = pattern;
    std::string tile = "legend:\n. transparent\n# #808080\n+ #40c040\npixels:\n";
    for (int y = 0; y < 16; ++y) tile += y < 4 ? "++++++++++++++++\n" : "################\n";
    std::ofstream(dir / "tiles.pix") << tile;

    for (const char *source : kSources) {
        quill::Diagnostics diag;
        auto stage = quill::stage::BuildStage((dir / "stage.json").string(), source, nullptr, diag);
        if (!stage) return 1;
        seeds::Bytes config, tiles;
        for (const auto &[name, bytes] : stage->files) {
            if (name == "StageConfig.bin") config = bytes;
            if (name == "16x16Tiles.gif") tiles = bytes;
        }
        if (config.empty() || tiles.empty()) return 1;
        for (int globalSounds : {2, 254}) {
            seeds::Bytes head = {uint8_t(globalSounds)};
            seeds::U16(head, uint32_t(config.size()));
            head.insert(head.end(), config.begin(), config.end());
            corpus.Add(head, {}, 0, tiles);
        }
    }
    std::filesystem::remove_all(dir);
    return corpus.Finish();
}
