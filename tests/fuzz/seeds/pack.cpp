// Writes the seed corpus of fuzz_pack: packs made by the tools' pack writer (plain, enciphered, at
// an offset, empty) behind operation bytes that read, skip, seek and nest across blocks.
#include "tests/support/io_fixtures.h"
#include "tools/quill/common/pack_writer.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seed_pack CORPUS_DIR\n");
        return 2;
    }
    auto text = [](const std::string &s) { return iofix::Bytes(s.begin(), s.end()); };
    auto entries = [&](bool encipher) {
        return std::vector<quill::PackSource>{
            {"Data/Game/GameConfig.bin", iofix::GameConfigSource().Build(), encipher, ""},
            {"Data/Big.bin", iofix::Pattern(20000, 1), encipher, ""},
            {"Data/Small.txt", text("line one\nline;two\r\n\tthree"), !encipher, ""},
            {"Data/Empty.bin", {}, encipher, ""},
        };
    };
    // operation bytes: kind in the top three bits (0 open, 1 read, 2 skip, 3 seek, 4 nested load,
    // 5 line, 6 end test, 7 register again), argument in the low five
    const std::vector<uint8_t> programs[] = {
        {0x01, 0x3F, 0x3F, 0x9F, 0x80, 0x2A, 0x5F, 0x27, 0xC0, 0x1F, 0x62, 0x22, 0x00, 0xA2, 0xA2, 0xA2},
        {0x21, 0x46, 0x90, 0x26, 0x6A, 0x31, 0x82, 0x2F, 0x7F, 0x21, 0xC5, 0x3F, 0x3F, 0x84, 0x25, 0xE3},
        {0x02, 0xA0, 0xA0, 0xA0, 0xA0, 0x6F, 0xA0, 0x02, 0x21, 0x80, 0x23, 0xC1, 0x03, 0x21, 0x81, 0xA0},
    };
    struct Seed {
        bool encipher;
        uint32_t offset;
        bool empty;
    };
    const Seed seeds[] = {{false, 0, false}, {true, 0, false}, {true, 37, false}, {false, 0, true}};
    int written = 0;
    for (const Seed &seed : seeds) {
        quill::Diagnostics diag;
        quill::PackOptions options;
        options.offset = seed.offset;
        auto pack = quill::BuildPack(seed.empty ? std::vector<quill::PackSource>{} : entries(seed.encipher),
                                     options, diag, "seed");
        if (!pack) return 1;
        for (const auto &program : programs) {
            iofix::Bytes input;
            input.push_back(uint8_t(seed.offset));
            input.insert(input.end(), program.begin(), program.end());
            input.insert(input.end(), pack->begin(), pack->end());
            std::string path = std::string(argv[1]) + "/seed-" + std::to_string(written++);
            FILE *out = std::fopen(path.c_str(), "wb");
            if (!out || std::fwrite(input.data(), 1, input.size(), out) != input.size() ||
                std::fclose(out) != 0)
                return 1;
        }
    }
    return 0;
}
