// Writes the seed corpus of fuzz_save: save files of a first run (none, empty, short), of a player
// with saves in every slot state, records and changed settings, and one with values past what the
// menus set, each followed by touches and key presses through the menus.
#include "tests/fuzz/seeds/seed_writer.h"

namespace {

seeds::Bytes Words(const std::vector<std::pair<int, int32_t>> &set, int count = 8192) {
    std::vector<int32_t> words(size_t(count), 0);
    for (auto [index, value] : set) words[size_t(index)] = value;
    seeds::Bytes b;
    for (int32_t w : words) seeds::U32(b, uint32_t(w));
    return b;
}

} // namespace

int main(int argc, char **argv) {
    seeds::Corpus corpus(argc, argv, "save");
    // settings ready, volumes, spin dash, region, pad; slots: character, lives, score, next, progress
    const seeds::Bytes player =
        Words({{32, 1},      {33, 60},     {34, 80},   {35, 0},    {36, 2}, {37, 90},    {38, 200},
               {39, 70},     {40, 170},    {41, -60},  {42, 180},  {43, 1}, {44, 1},     {45, 12},
               {0, 0},       {1, 3},       {2, 12000}, {3, 50000}, {4, 5},  {8, 3},      {9, 5},
               {10, 999999}, {11, 100000}, {12, 130},  {13, 0x3F}, {14, 2}, {16, 1},     {17, 0},
               {20, 19},     {64, 4321},   {65, 5000}, {66, 0},    {67, 1}, {130, 29999}},
              160);
    const seeds::Bytes odd = Words({{32, 7},
                                    {33, 250},
                                    {34, -5},
                                    {36, 9},
                                    {37, -1},
                                    {38, 100000},
                                    {39, 0},
                                    {4, 127},
                                    {12, 255},
                                    {14, 90},
                                    {20, -3},
                                    {45, 1000},
                                    {64, -1},
                                    {100, 77}},
                                   140);
    // key-driven: right, A, frames, B back, down, A
    const seeds::Bytes keys = {0,  15, 0, 4, 3, 0, 0, 1, 0, 5, 3, 0,  4, 4, 0, 0, 2, 0, 5, 4, 0, 0,  15,
                               0,  4,  4, 0, 0, 2, 0, 5, 4, 0, 0, 15, 0, 4, 5, 0, 0, 2, 0, 5, 5, 0,  0,
                               15, 0,  4, 1, 0, 0, 1, 0, 5, 1, 0, 4,  4, 0, 0, 2, 0, 5, 4, 0, 0, 15, 0};
    // touch-driven: taps over the middle and the corners
    const seeds::Bytes taps = {0,   15,  0, 6,  128, 128, 0,   15, 0,  6,  128, 160, 0,   15,  0,  6,
                               40,  200, 0, 15, 0,   6,   220, 40, 0,  15, 0,   1,   100, 120, 2,  140,
                               120, 0,   3, 0,  3,   0,   0,   0,  15, 0,  6,   30,  30,  0,   15, 0};
    auto add = [&](uint8_t start, const seeds::Bytes &save, const seeds::Bytes &events) {
        seeds::Bytes head = {start};
        seeds::U16(head, uint32_t(save.size()));
        head.insert(head.end(), save.begin(), save.end());
        corpus.Add(head, {}, 0, events);
    };
    add(0x02, {}, keys);
    add(0x00, seeds::Bytes(100, 0), taps);
    add(0x02, player, keys);
    add(0x00, player, taps);
    add(0x01, player, taps);
    add(0x03, player, keys);
    add(0x02, odd, keys);
    add(0x01, odd, taps);
    return corpus.Finish();
}
