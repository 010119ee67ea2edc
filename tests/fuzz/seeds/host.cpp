// Writes the seed corpus of fuzz_host: sequences of entry calls as hosts make them (settings, a screen
// size, touches and keys through a few hundred frames, polls, a lost surface, the audio queue
// paused), and one with the odd arguments a careless host might pass.
#include "tests/fuzz/seeds/seed_writer.h"

int main(int argc, char **argv) {
    seeds::Corpus corpus(argc, argv, "host");
    // [kind][a][b][c][d]: 0 frames, 1 touch down, 2 move, 3 up, 4 clear, 5 key, 6 mode, 7 language,
    // 8 message, 9 online, 10 bit depth, 11 version, 12/13 set global, 14 get global, 15/16 screen size,
    // 17 poll requests, 18 poll haptics, 19 surface recreated, 20 audio stop, 21 audio start
    const seeds::Bytes ordinary = {
        9,  1,  0,   0, 0, 7,  1,  0,   0, 0, 11, 5, 48, 3, 0, 15, 4,   0x56, 4, 0xE0, 0,  7, 0, 0, 0,
        0,  7,  0,   0, 0, 0,  7,  0,   0, 0, 0,  7, 0,  0, 0, 1,  128, 128,  0, 0,    0,  1, 0, 0, 0,
        3,  0,  0,   0, 0, 0,  7,  0,   0, 0, 5,  7, 1,  0, 0, 0,  1,   0,    0, 0,    5,  7, 0, 0, 0,
        0,  7,  0,   0, 0, 5,  4,  1,   0, 0, 0,  1, 0,  0, 0, 5,  4,   0,    0, 0,    0,  7, 0, 0, 0,
        1,  40, 200, 1, 0, 2,  60, 190, 1, 0, 0,  3, 0,  0, 0, 3,  0,   0,    1, 0,    12, 3, 0, 9, 0,
        14, 3,  0,   0, 0, 17, 0,  0,   0, 0, 18, 0, 0,  0, 0, 20, 0,   0,    0, 0,    0,  3, 0, 0, 0,
        21, 0,  0,   0, 0, 19, 0,  0,   0, 0, 0,  7, 0,  0, 0, 16, 5,   0x20, 4, 0x58, 0,  7, 0, 0, 0,
        8,  2,  0,   0, 0, 6,  2,  0,   0, 0, 0,  7, 0,  0, 0, 6,  1,   0,    0, 0,    0,  7, 0, 0, 0,
    };
    corpus.Add(ordinary);
    const seeds::Bytes odd = {
        15, 0,    0,    0,    0, 15, 2,    5,    3, 0, 16, 3,    0,    1, 7, 0,  1,    0,    0, 0,
        10, 0,    16,   0,    0, 10, 1,    0,    0, 0, 23, 10,   100,  0, 0, 0,  1,    0,    0, 0,
        12, 0xFF, 0xFF, 1,    1, 13, 0x2C, 0x01, 2, 2, 14, 0x2C, 0x01, 0, 0, 14, 0xFF, 0x7F, 0, 0,
        7,  0xFF, 0x7F, 0,    0, 6,  9,    0,    0, 0, 0,  2,    0,    0, 0, 6,  200,  0,    0, 0,
        0,  2,    0,    0,    0, 11, 39,   1,    7, 0, 5,  0xF6, 1,    0, 0, 5,  9,    1,    0, 0,
        3,  0,    0,    0xFB, 0, 4,  0,    0,    0, 0, 0,  7,    0,    0, 0,
    };
    corpus.Add(odd);
    return corpus.Finish();
}
