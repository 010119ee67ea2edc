// Writes the seed corpus of fuzz_gameconfig: configuration files built in code, loose and packed.
#include "tests/support/io_fixtures.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seed_gameconfig CORPUS_DIR\n");
        return 2;
    }
    std::vector<iofix::GameConfigSource> sources(3);
    // Source 0 keeps the fixture's defaults. Source 1 has its variables, sound effects and lists
    // emptied, to cover counts of zero.
    sources[1].variables.clear();
    sources[1].sfxNames.clear();
    sources[1].sfxPaths.clear();
    for (auto &list : sources[1].lists) list.clear();
    // Adds 70 entries, Folder0 to Folder69, behind whatever the first list holds by default.
    for (int i = 0; i < 70; ++i)
        sources[2].lists[0].push_back({"Folder" + std::to_string(i), "1", "NAME", 1});
    sources[2].variables.push_back({"player.lives", {0xFF, 0xFF, 0xFF, 0xFF}});
    sources[2].title = std::string(40, 'T');
    // mode byte: bit 0 packed, bit 1 enciphered, bits 2-7 sound effects already loaded
    const uint8_t modes[] = {0, 1, 3, 2 << 2};
    int written = 0;
    // Three sources in four modes give twelve files, seed-0 to seed-11, as the number runs on
    // across sources.
    for (const auto &source : sources)
        for (uint8_t mode : modes) {
            iofix::Bytes input = source.Build();
            // The mode must be the first byte, ahead of the configuration. For example, 2 << 2 is
            // 8: loose, not enciphered, two sound effects loaded.
            input.insert(input.begin(), mode);
            std::string path = std::string(argv[1]) + "/seed-" + std::to_string(written++);
            FILE *out = std::fopen(path.c_str(), "wb");
            if (!out || std::fwrite(input.data(), 1, input.size(), out) != input.size() ||
                std::fclose(out) != 0)
                return 1;
        }
    return 0;
}
