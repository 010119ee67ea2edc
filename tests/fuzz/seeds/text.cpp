// Writes the seed corpus of fuzz_text: 8-bit and 16-bit text files of several rows, a bitmap font file
// of a few records, and game configurations made by the configuration writer, each with view
// parameters that show every row.
#include "tests/fuzz/seeds/seed_writer.h"
#include "tests/support/io_fixtures.h"

int main(int argc, char **argv) {
    seeds::Corpus corpus(argc, argv, "text");
    // alignment, selection mode, selections, visible rows and offset, position, entries, bitmap text
    seeds::Bytes view = {2, 3};
    for (int v : {1, 2, 8, 0, 16, 8, 1, 0, 0}) seeds::U16(view, uint32_t(v));
    const seeds::Bytes plain =
        seeds::Text("DEVELOPER MENU\r\nSTAGE SELECT\r\n\r\nRow with ; and tabs\t!\r\nLAST");
    corpus.Add({0x00}, view, 24, plain);
    corpus.Add({0x01}, view, 24, plain);
    corpus.Add({0x0C}, view, 24, plain);
    seeds::Bytes wide = {0xFF, 0xFE};
    for (char c : std::string("WIDE\r\nTEXT \xe9")) {
        wide.push_back(uint8_t(c));
        wide.push_back(0);
    }
    wide.push_back(0x42);
    wide.push_back(0x30);
    corpus.Add({0x00}, view, 24, wide);
    corpus.Add({0x01}, view, 24, wide);

    seeds::Bytes font;
    for (int id : {65, 66, 67, 32}) {
        seeds::U32(font, uint32_t(id));
        for (int v : {id - 64, 0, 8, 8, 0, 0, 9, 0}) seeds::U16(font, uint32_t(v));
        seeds::U16(font, 0);
    }
    corpus.Add({0x02}, view, 24, font);

    iofix::GameConfigSource config;
    for (int list : {0, 1, 2, 3, 4}) {
        seeds::Bytes params = {uint8_t(list)};
        params.insert(params.end(), view.begin(), view.end());
        corpus.Add({0x03}, params, 24, config.Build());
    }
    return corpus.Finish();
}
