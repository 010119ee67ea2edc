// Writes the seed corpus of fuzz_sfx: 8-bit WAVE files built in code (a plain one, one with a format
// chunk, one whose data chunk lies beyond the searched bytes, one claiming a huge size).
#include "tests/support/io_fixtures.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

iofix::Bytes Wave(const iofix::Bytes &before, size_t samples, uint32_t sizeWord) {
    iofix::Bytes out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    out.insert(out.end(), before.begin(), before.end());
    for (char c : {'d', 'a', 't', 'a'}) out.push_back((uint8_t)c);
    for (int shift = 0; shift < 32; shift += 8) out.push_back((uint8_t)(sizeWord >> shift));
    for (size_t i = 0; i < samples; ++i) out.push_back((uint8_t)(128 + 100 * ((i / 20) % 2 ? 1 : -1)));
    return out;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seed_sfx CORPUS_DIR\n");
        return 2;
    }
    const iofix::Bytes format = {'f',  'm',  't', ' ', 16,   0,    0, 0, 1, 0, 1, 0,
                                 0x44, 0xAC, 0,   0,   0x44, 0xAC, 0, 0, 1, 0, 8, 0};
    const std::vector<iofix::Bytes> files = {
        Wave({}, 300, 300),
        Wave(format, 2000, 2000),
        Wave(iofix::Bytes(440, ' '), 100, 100),
        Wave(format, 64, 0xFFFFFFF0u),
    };
    // mode: bit 0 enciphered, bit 1 looping, bit 2 store nearly full, bits 3-7 the number
    const uint8_t modes[] = {0, 2 | (5 << 3), 1 | (31 << 3), 4 | (7 << 3)};
    int written = 0;
    for (const auto &file : files)
        for (uint8_t mode : modes) {
            iofix::Bytes input = file;
            input.insert(input.begin(), mode);
            std::string path = std::string(argv[1]) + "/seed-" + std::to_string(written++);
            FILE *out = std::fopen(path.c_str(), "wb");
            if (!out || std::fwrite(input.data(), 1, input.size(), out) != input.size() ||
                std::fclose(out) != 0)
                return 1;
        }
    return 0;
}
