// Writes the seed corpus of fuzz_stage: a small act layout with placed objects and a title, a
// Backgrounds.bin with parallax entries and a run-length coded layer, the first mask and mapping
// records of a floor, then motion bytes for a player running, falling and pushing.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void U8(Bytes &b, uint32_t v) {
    b.push_back(uint8_t(v));
}
void U16(Bytes &b, uint32_t v) {
    U8(b, v);
    U8(b, v >> 8);
}
void U32(Bytes &b, uint32_t v) {
    U16(b, v);
    U16(b, v >> 16);
}
void Str(Bytes &b, const std::string &s) {
    U8(b, uint32_t(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}

Bytes Act(int objects) {
    Bytes b;
    Str(b, "SEED-ZONE");
    for (uint32_t v : {0u, 1u, 9u, 9u, 1u}) U8(b, v);
    U16(b, 4);
    U16(b, 2);
    for (int i = 0; i < 8; ++i) U16(b, uint32_t(i % 3));
    U16(b, uint32_t(objects));
    for (int k = 0; k < objects; ++k) {
        U16(b, k % 2 ? 0x4001u : 0x7FFFu);
        U8(b, uint32_t(1 + k));
        U8(b, 0);
        U32(b, uint32_t(100 + 40 * k) << 16);
        U32(b, 200u << 16);
        if (k % 2) {
            U32(b, 3);
            U32(b, 4);
        } else {
            for (int f = 0; f < 15; ++f) U32(b, 1); // more than the fields need: the rest is skipped
        }
    }
    return b;
}

Bytes Backgrounds() {
    Bytes b;
    U8(b, 2);
    U8(b, 2), U16(b, 0x100), U8(b, 4), U8(b, 1), U16(b, 0x80), U8(b, 0), U8(b, 0);
    U8(b, 1), U16(b, 0x40), U8(b, 2), U8(b, 0);
    for (int layer = 0; layer < 2; ++layer) {
        U16(b, 2), U16(b, 1), U8(b, 1), U16(b, 0x80), U8(b, 2);
        for (uint32_t v : {1u, 0xFFu, 1u, 40u, 0xFFu, 0u, 0u, 0xFFu, 0xFFu}) U8(b, v);
        U16(b, 3), U16(b, 4);
    }
    return b;
}

// Floor masks: tile 1 solid from row 4, as both planes.
Bytes Masks() {
    Bytes b(15 * 2, 0);
    Bytes record = {0x00, 0x00, 0xC0, 0x40, 0x80, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0xFF, 0xFF};
    for (int plane = 0; plane < 2; ++plane) b.insert(b.end(), record.begin(), record.end());
    return b;
}

// Chunk 0 row 5 of tile 1, solid on both planes; everything else tile 0.
Bytes Mappings() {
    Bytes b(64 * 3, 0);
    for (int col = 0; col < 8; ++col) {
        b[size_t((5 * 8 + col) * 3 + 1)] = 1;
        b[size_t((5 * 8 + col) * 3 + 2)] = 0x00;
    }
    return b;
}

Bytes Seed(const Bytes &act, const Bytes &backgrounds, const Bytes &masks, const Bytes &mappings,
           const Bytes &motion) {
    Bytes b;
    for (const Bytes *part : {&act, &backgrounds, &masks, &mappings}) U16(b, uint32_t(part->size()));
    for (const Bytes *part : {&act, &backgrounds, &masks, &mappings})
        b.insert(b.end(), part->begin(), part->end());
    b.insert(b.end(), motion.begin(), motion.end());
    return b;
}

// One player round: type, position, velocities with shifts, speed, angle, mode, plane, gravity, ...
Bytes Motion(uint32_t x, uint32_t y, uint8_t gravity, uint8_t mode) {
    Bytes b;
    U8(b, 1);
    for (uint32_t v : {x << 16, y << 16})
        for (int i = 3; i >= 0; --i) U8(b, v >> (8 * i));
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) U8(b, 0x00);
        U8(b, 0x04);
        U8(b, 0);
    }
    U8(b, 0x01), U8(b, 0x00); // angle 0
    U8(b, mode), U8(b, 0), U8(b, gravity);
    b.insert(b.end(), 12, 0);
    U8(b, 1); // the hitbox type
    b.insert(b.end(), 40, 3);
    return b;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    const Bytes seeds[] = {
        Seed(Act(3), Backgrounds(), Masks(), Mappings(), Motion(60, 50, 0, 0)),
        Seed(Act(1), Backgrounds(), Masks(), Mappings(), Motion(60, 40, 1, 0)),
        Seed(Act(0), {}, Masks(), Mappings(), Motion(300, 60, 0, 1)),
    };
    int n = 0;
    for (const Bytes &seed : seeds) {
        std::string path = std::string(argv[1]) + "/seed-" + std::to_string(n++);
        FILE *f = std::fopen(path.c_str(), "wb");
        if (!f) return 1;
        std::fwrite(seed.data(), 1, seed.size(), f);
        std::fclose(f);
    }
    return 0;
}
