// Writes the seed corpus of fuzz_music: short Ogg Vorbis tracks encoded in code, behind header bytes
// that loop them, seek into them and lower their volume.
#include "tests/unit/audio_test_ogg.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seed_music CORPUS_DIR\n");
        return 2;
    }
    std::vector<std::vector<uint8_t>> tracks = {
        audiotest::EncodeOggVorbis(audiotest::TestTone(2000), 0.1f),
        audiotest::EncodeOggVorbis(audiotest::TestTone(6000, 200.0, 900.0), 0.0f)};
    if (tracks[0].empty() || tracks[1].empty()) {
        std::fprintf(stderr, "seed_music: libvorbisenc.so.2 is needed\n");
        return 1;
    }
    // mode, loop point / 16, start frame / 16
    const uint8_t headers[][5] = {
        {0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {1, 50, 0, 20, 0}, {5, 200, 1, 0, 0}, {3, 0, 0, 100, 0}};
    int written = 0;
    for (const auto &track : tracks)
        for (const auto &header : headers) {
            std::vector<uint8_t> input(header, header + 5);
            input.insert(input.end(), track.begin(), track.end());
            std::string path = std::string(argv[1]) + "/seed-" + std::to_string(written++);
            FILE *out = std::fopen(path.c_str(), "wb");
            if (!out || std::fwrite(input.data(), 1, input.size(), out) != input.size() ||
                std::fclose(out) != 0)
                return 1;
        }
    return 0;
}
