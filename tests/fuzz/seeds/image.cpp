// Writes the seed corpus of fuzz_image: sprite sheets in the three formats, a stage tile sheet and a
// palette file, made by the tool chain's writers, each with draw parameters that reach inside it.
#include "tests/fuzz/seeds/seed_writer.h"
#include "tools/quill/common/gif_writer.h"
#include "tools/quill/common/palette_source.h"
#include "tools/quill/gfx/gfx_convert.h"

int main(int argc, char **argv) {
    seeds::Corpus corpus(argc, argv, "image");
    std::array<quill::Rgb, 256> palette{};
    for (int i = 0; i < 256; ++i) palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
    quill::IndexedImage sheet{32, 24, {}};
    for (int y = 0; y < sheet.height; ++y)
        for (int x = 0; x < sheet.width; ++x)
            sheet.pixels.push_back(uint8_t((x / 4 + y / 4) % 5 ? x + y : 0));

    // draw parameters: position, size, sheet corner, pivot, scale, angle, direction, alpha (three rounds)
    seeds::Bytes draw;
    for (int round = 0; round < 3; ++round) {
        for (int v : {10 + round * 30, 20, 16, 12, 4 * round, 2, 8, 6, 512 - round * 128, round * 100})
            seeds::U16(draw, uint32_t(v));
        seeds::U8(draw, uint32_t(round));
        seeds::U16(draw, 160);
    }

    const seeds::Bytes gif = quill::EncodeGif(sheet.width, sheet.height, sheet.pixels, palette, {true});
    corpus.Add({0x00}, draw, 80, gif);
    corpus.Add({0x04}, draw, 80, gif); // enciphered
    corpus.Add({0x08}, draw, 80, gif); // the store nearly full
    corpus.Add({0x01}, draw, 80, quill::gfx::EncodeBmp(sheet, palette));
    std::vector<uint16_t> colours;
    for (uint8_t index : sheet.pixels) colours.push_back(index ? uint16_t(index << 6 | 1) : 0);
    corpus.Add({0x02}, draw, 80, quill::gfx::EncodePvr(sheet.width, sheet.height, colours));

    std::vector<quill::gfx::Tile> tiles(3);
    for (int t = 0; t < 3; ++t)
        for (int i = 0; i < quill::gfx::TILE_PIXELS; ++i)
            tiles[t][i] = uint8_t(t == 0 ? 0 : 128 + (i + t) % 100);
    seeds::Bytes copy;
    seeds::U16(copy, 5);
    seeds::U16(copy, 1);
    corpus.Add({0x10}, copy, 80, quill::gfx::EncodeTileSheet(tiles, palette));

    std::vector<quill::Rgb> colourList(palette.begin(), palette.begin() + 64);
    // bank, destination, first and end entry, then the palette calls' banks and ranges
    seeds::Bytes ranges;
    for (int v : {1, 16, 0, 32}) seeds::U16(ranges, uint32_t(v));
    for (int v : {1, 0, 0}) seeds::U8(ranges, uint32_t(v));
    seeds::U16(ranges, 0);
    seeds::U16(ranges, 240);
    for (int v : {1, 0, 2, 16, 32, 2, 4, 40, 1, 3, 255, 0, 0}) seeds::U8(ranges, uint32_t(v));
    for (int v : {128, 10, 60}) seeds::U16(ranges, uint32_t(v));
    corpus.Add({0x03}, ranges, 80, quill::RawPaletteBytes(colourList));
    return corpus.Finish();
}
