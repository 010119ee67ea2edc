// Writes the seed corpus of fuzz_font: font descriptors baked by the tool chain's font baker from a
// TrueType font of the system (ASCII, and a few characters beyond it), and one written out by hand
// for machines without the font, each with texts to convert.
#include "tests/fuzz/seeds/seed_writer.h"
#include "tools/quill/font/font_bake.h"

#include <fstream>
#include <iterator>

int main(int argc, char **argv) {
    seeds::Corpus corpus(argc, argv, "font");
    const seeds::Bytes text = seeds::Text("Hello, world! 1:23");
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    seeds::Bytes ttf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!ttf.empty()) {
        for (const char32_t *characters :
             {U" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz",
              U"0123456789:\u00e9\u00fc"}) {
            quill::Diagnostics diag;
            quill::font::FontOptions options;
            options.size = 12;
            options.characters = characters;
            options.pageFile = "Fuzz.png";
            auto baked = quill::font::BakeFont(ttf, "DejaVuSans", options, diag);
            if (!baked) return 1;
            for (uint8_t mode : {0x00, 0x03, 0x0C})
                corpus.Add({mode}, text, 24, seeds::Text(baked->descriptor));
        }
    }
    corpus.Add(
        {0x00}, text, 24,
        seeds::Text("info face=\"Hand\" size=8\ncommon lineHeight=10 base=8 scaleW=64 scaleH=64 pages=1\n"
                    "page id=0 file=\"Hand.png\"\nchars count=3\n"
                    "char id=72 x=0 y=0 width=6 height=8 xoffset=0 yoffset=0 xadvance=7 page=0\n"
                    "char id=105 x=8 y=0 width=2 height=8 xoffset=1 yoffset=0 xadvance=3 page=0\n"
                    "char id=58 x=12 y=0 width=2 height=8 xoffset=0 yoffset=0 xadvance=3 page=0\n"));
    return corpus.Finish();
}
