// Bitmap fonts: descriptor loading, text to glyph conversion, time strings, measuring, and the quads
// and states text drawing queues. Texture slots are filled by hand; no GL is needed.
#include "engine/io/io.h"
#include "engine/render/device/device.h"
#include "tests/support/fixture_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Glyphs = std::vector<uint16_t>;

// The field order is the order of the braced numbers in the glyph lists below; the last one is the
// distance the pen moves on.
struct GlyphLine {
    int id, x, y, width, height, xOffset, yOffset, xAdvance;
};

// Writes one glyph line in the key=value form that LoadBitmapFont reads. The page is 0 throughout,
// so a glyph's texture can't be mistaken for a value from the file.
std::string GlyphText(const GlyphLine &g) {
    return "char id=" + std::to_string(g.id) + "   x=" + std::to_string(g.x) + " y=" + std::to_string(g.y) +
           " width=" + std::to_string(g.width) + " height=" + std::to_string(g.height) +
           " xoffset=" + std::to_string(g.xOffset) + " yoffset=" + std::to_string(g.yOffset) +
           " xadvance=" + std::to_string(g.xAdvance) + " page=0  chnl=15";
}

// A descriptor in the text form with one-character line ends; count may differ from the lines given.
std::string Descriptor(int lineHeight, int base, const std::vector<GlyphLine> &glyphs, int count = -1) {
    std::string text = "info face=\"Test\" size=32 bold=0 italic=0\n";
    text += "common lineHeight=" + std::to_string(lineHeight) + " base=" + std::to_string(base) +
            " scaleW=256 scaleH=256 pages=1 packed=0\n";
    text += "page id=0 file=\"test_0.png\"\n";
    // A negative count means the true number of lines. Passing 5 with two glyphs yields a
    // descriptor that promises more than it holds.
    text += "chars count=" + std::to_string(count < 0 ? int(glyphs.size()) : count) + "\n";
    for (const auto &g : glyphs) text += GlyphText(g) + "\n";
    return text;
}

fixture::ByteVector Bytes(const std::string &text) {
    // Copies the characters without a closing null, so the file holds just the text.
    return fixture::ByteVector(text.begin(), text.end());
}

// Codes of a loaded font by character.
uint16_t CodeOf(int font, int id) {
    // Codes start at 2 because 0 ends a string and 1 is a line break. glyphCount can run past the
    // table, hence the second bound. Both ids are cut to 16 bits, so -60 is matched as 0xFFC4 and
    // stays distinct from 196.
    for (int code = 2; code < fontList[font].glyphCount && code < FONT_GLYPH_COUNT; ++code)
        if (uint16_t(fontList[font].glyphs[code].id) == uint16_t(id)) return uint16_t(code);
    // 0 means not found. It is also the terminator, so a test that builds text from a code should
    // be sure the glyph exists.
    return 0;
}

// Takes its argument by value, so the caller's list stays without the terminator.
Glyphs Terminated(Glyphs g) {
    g.push_back(0);
    return g;
}

Glyphs Converted8(const char *text, int font) {
    // The filler 0xEEEE is not 0, so the scan below stops at a terminator that the conversion
    // wrote. The result, terminator included, must fit in 256 codes.
    std::vector<uint16_t> out(256, 0xEEEE);
    SetStringToFont8(out.data(), text, font);
    size_t end = 0;
    while (out[end] != 0) ++end;
    // Keeps the terminator, so expected lists compared with the result must end in 0 as well.
    out.resize(end + 1);
    return out;
}

// Fills what the text tests need: the GL name, the format and the factors that turn pixels into
// texture coordinates. The slot's width and height stay 0.
void SetSlot(int slot, uint32_t id, int32_t format, float width, float height) {
    textureList[slot] = TextureInfo{};
    textureList[slot].id = id;
    textureList[slot].format = format;
    textureList[slot].widthFactor = 1.0f / width;
    textureList[slot].heightFactor = 1.0f / height;
}

// Two descriptors: abc.fnt (A, B, C and two characters beyond ASCII) and ascii.fnt (the 95 printable
// ASCII characters, 8 pixels apart).
class Fonts : public ::testing::Test {
  protected:
    void SetUp() override {
        CloseCASKContainers();
        // ResetBitmapFonts rewinds the code counter but keeps glyphs and line metrics, so the
        // tables are wiped first to drop what an earlier test loaded. The wipe also zeroes the
        // counter, so the reset has to come second to set it to 2.
        memset(fontList, 0, sizeof(fontList));
        ResetBitmapFonts();
        memset(textureList, 0, sizeof(textureList));
        SetSlot(0, 900, 4, 512, 256);
        SetSlot(1, 901, 3, 64, 32);
        SetSlot(2, 902, 3, 128, 128);
        textureCount = 3;
        // Loaded into an empty font, these five take codes 2 to 6 in file order: A 2, B 3, C 4,
        // 196 at 5 and -60 at 6, which leaves glyphCount at 7.
        files.Write("data/game/fonts/abc.fnt",
                    Bytes(Descriptor(32, 26,
                                     {
                                         {65, 1, 2, 10, 20, -1, 6, 10}, // A
                                         {66, 12, 2, 11, 20, 0, 6, 12}, // B
                                         {67, 24, 2, 28, 20, 1, 6, 30}, // C
                                         {196, 0, 0, 5, 5, 0, 0, 7},    // 16-bit character 0xC4
                                         {-60, 0, 0, 5, 5, 0, 0, 9},    // 0xFFC4
                                     })));
        std::vector<GlyphLine> ascii;
        // In an empty font character c gets code c - 30: the space (32) becomes 2 and the tilde
        // (126) becomes 96.
        for (int c = 32; c < 127; ++c) ascii.push_back({c, c, 0, 8, 8, 0, 0, 8});
        files.Write("data/game/fonts/ascii.fnt", Bytes(Descriptor(16, 12, ascii)));
        ResetRenderStates();
    }
    // GoogleTest builds a new fixture object for each test, so this member exists before SetUp
    // writes the descriptors through it.
    fixture::LooseFiles files;
};

TEST_F(Fonts, DescriptorsFillTheGlyphTable) {
    // SetUp wrote this file under a lower-case name; the load has to find it despite the capitals.
    // The arguments after the path are the font slot and the texture slot.
    LoadBitmapFont("Data/Game/Fonts/ASCII.fnt", 1, 2);
    EXPECT_EQ(fontList[1].glyphCount, 97) << "95 glyphs take codes 2..96";
    EXPECT_EQ(fontList[1].glyphs[2].id, 32);
    EXPECT_EQ(fontList[1].glyphs[96].id, 126);
    EXPECT_FLOAT_EQ(fontList[1].lineHeight, 16);
    EXPECT_FLOAT_EQ(fontList[1].base, 12);

    LoadBitmapFont("data/game/fonts/abc.fnt", 0, 1);
    const FontGlyph &a = fontList[0].glyphs[2];
    EXPECT_EQ(a.id, 65);
    EXPECT_FLOAT_EQ(a.x, 1);
    EXPECT_FLOAT_EQ(a.y, 2);
    EXPECT_FLOAT_EQ(a.width, 10);
    EXPECT_FLOAT_EQ(a.height, 20);
    EXPECT_FLOAT_EQ(a.xOffset, -1);
    EXPECT_FLOAT_EQ(a.yOffset, 6);
    EXPECT_FLOAT_EQ(a.xAdvance, 10);
    EXPECT_EQ(a.texture, 1) << "the argument, not the file's page";
    // The id is kept signed, as the file gives it, and not widened to 65476.
    EXPECT_EQ(fontList[0].glyphs[6].id, -60);

    // A second descriptor appends; the first one's line metrics stay.
    LoadBitmapFont("data/game/fonts/ascii.fnt", 0, 2);
    EXPECT_EQ(fontList[0].glyphCount, 7 + 95);
    EXPECT_EQ(fontList[0].glyphs[7].id, 32);
    EXPECT_EQ(fontList[0].glyphs[7].texture, 2);
    EXPECT_FLOAT_EQ(fontList[0].lineHeight, 32);

    // Loads that must change nothing. Font slots run from 0 to 3, so 4 and -1 are both outside.
    struct Case {
        const char *name;
        const char *path;
        int font;
    } ignored[] = {{"missing-file", "data/none.fnt", 0},
                   {"font-slot-4", "data/game/fonts/abc.fnt", 4},
                   {"negative-font-slot", "data/game/fonts/abc.fnt", -1}};
    for (const auto &c : ignored) {
        LoadBitmapFont(c.path, c.font, 1);
        EXPECT_EQ(fontList[0].glyphCount, 7 + 95) << c.name;
    }

    ResetBitmapFonts();
    EXPECT_EQ(fontList[0].glyphCount, 2);
    EXPECT_FLOAT_EQ(fontList[0].lineHeight, 32) << "a reset keeps the line metrics";
}

// Covers the three ways a count can disagree with the file or the table: too few lines, more codes
// than the table holds, and a sum beyond 16 bits.
TEST_F(Fonts, ShortOrOverlongDescriptorsStayInTheTable) {
    // count says 5 but two lines follow: the codes are taken, the missing glyphs are empty.
    LoadBitmapFont("data/game/fonts/ascii.fnt", 2, 1);
    // Rewinds to code 2 but leaves the 95 ASCII glyphs in place, so the short file is loaded over
    // old data.
    ResetBitmapFonts();
    files.Write("data/short.fnt",
                Bytes(Descriptor(10, 8, {{65, 0, 0, 1, 1, 0, 0, 1}, {66, 0, 0, 1, 1, 0, 0, 1}}, 5)));
    LoadBitmapFont("data/short.fnt", 2, 1);
    // The count in the file decides: 2 + 5 = 7, although two glyphs were read. Codes 4 to 6 must
    // be cleared, or the old glyphs there could still be found by a conversion.
    EXPECT_EQ(fontList[2].glyphCount, 7);
    EXPECT_EQ(fontList[2].glyphs[3].id, 66);
    EXPECT_EQ(fontList[2].glyphs[4].id, 0) << "no glyph of the earlier font survives";
    EXPECT_EQ(fontList[2].glyphs[6].id, 0);

    // Codes past the table are counted but never stored.
    fontList[3].glyphCount = 4090;
    LoadBitmapFont("data/game/fonts/ascii.fnt", 3, 1);
    EXPECT_EQ(fontList[3].glyphCount, 4090 + 95);
    EXPECT_EQ(fontList[3].glyphs[4095].id, 32 + 5);

    // A count that would wrap the 16-bit code counter reads nothing.
    fontList[3].glyphCount = 65500;
    LoadBitmapFont("data/game/fonts/ascii.fnt", 3, 1);
    EXPECT_EQ(fontList[3].glyphCount, 65500);
}

TEST_F(Fonts, TextBecomesGlyphCodes) {
    LoadBitmapFont("data/game/fonts/abc.fnt", 0, 1);
    const uint16_t A = CodeOf(0, 65), B = CodeOf(0, 66), C = CodeOf(0, 67);
    const uint16_t wide = CodeOf(0, 196), widened = CodeOf(0, -60);
    // CodeOf returns 0 for a missing glyph, which would end the expected strings early; the test
    // stops here instead.
    ASSERT_NE(A, 0);
    ASSERT_NE(widened, 0);
    struct Case {
        const char *name;
        Glyphs text; // 16-bit characters
        Glyphs expected;
    } cases[] = {
        {"line-feed-dropped-carriage-return-breaks", {'A', 13, 10, 'B'}, {A, 1, B}},
        {"missing-glyphs-dropped", {'A', 'Z', 'b', 'C'}, {A, C}},
        {"16-bit-character-matches-its-id", {196, 'A'}, {wide, A}},
        {"empty", {}, {}},
    };
    // In the first case 13 becomes the line break code 1 and 10 vanishes, so a CR LF pair gives
    // one break. In the second, Z and b have no glyph and are dropped; b does not fall back to B.
    for (const auto &c : cases) {
        Glyphs text = Terminated(c.text);
        Glyphs out(64, 0xEEEE);
        SetStringToFont(out.data(), text.data(), 0);
        Glyphs expected = Terminated(c.expected);
        // Cuts off the unused filler but keeps the place of the terminator, so output that is too
        // long fails as well.
        out.resize(expected.size());
        EXPECT_EQ(out, expected) << c.name;
    }

    // Bytes are signed: 0xC4 stands for 0xFFC4, not for 196.
    EXPECT_EQ(Converted8("A\xC4"
                         "B\r\nC",
                         0),
              (Glyphs{A, widened, B, 1, C, 0}));

    // The capacity-limited forms cut and still terminate.
    Glyphs text = Terminated({'A', 'B', 'C', 'A'});
    Glyphs out(8, 0xEEEE);
    // The capacity counts the terminator: 3 leaves room for two codes and the closing 0.
    SetStringToFontN(out.data(), text.data(), 0, 3);
    EXPECT_EQ(out[0], A);
    EXPECT_EQ(out[1], B);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 0xEEEE) << "nothing past the capacity";
    // A capacity of 1 has room for the terminator alone; out[1] still holds B from the call
    // before.
    SetStringToFont8N(out.data(), "CCCC", 0, 1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], B);
    SetStringToFont8(out.data(), "AB", 7);
    EXPECT_EQ(out[0], 0) << "an unknown font converts to an empty string";
}

TEST_F(Fonts, ConversionSearchesTheWholeGlyphTableAfterAReset) {
    // A reset only rewinds the code counter: glyphs a shorter reload did not overwrite are still
    // found, at the codes they had.
    LoadBitmapFont("data/game/fonts/abc.fnt", 0, 1); // A 2, B 3, C 4
    ResetBitmapFonts();
    files.Write("data/c.fnt", Bytes(Descriptor(32, 26, {{67, 0, 0, 4, 4, 0, 0, 5}})));
    LoadBitmapFont("data/c.fnt", 0, 1); // C 2
    // C is now in the table twice, at 2 from the new file and at 4 from the old one, and the lower
    // code wins. B at 3 lies at the counter, where CodeOf would not look, so the expected codes
    // are written as numbers.
    ASSERT_EQ(fontList[0].glyphCount, 3);
    EXPECT_EQ(Converted8("BCA", 0), (Glyphs{3, 2, 0})) << "B keeps code 3; A's code 2 now holds C";
}

TEST_F(Fonts, TimeStrings) {
    LoadBitmapFont("data/game/fonts/ascii.fnt", 1, 1);
    struct Case {
        // The text is minutes, seconds and hundredths: 6543 is 1 minute, 5 seconds and 43
        // hundredths. Seconds and hundredths are padded to two digits; minutes have a leading
        // space and may grow to three digits.
        int32_t time; // hundredths
        const char *text;
    } cases[] = {
        {0, " 0'00\"00"},  {6543, " 1'05\"43"}, {59999, " 9'59\"99"}, {6000 * 100 + 905, " 100'09\"05"},
        {99, " 0'00\"99"},
    };
    for (const auto &c : cases) {
        Glyphs out(64, 0xEEEE);
        // The time is appended at the terminator, so the buffer must hold a valid string, here an
        // empty one.
        out[0] = 0;
        AddTimeStringToFont(out.data(), c.time, 1);
        // Compares one code per character plus the terminator; the rest of the buffer is filler.
        EXPECT_EQ(Glyphs(out.begin(), out.begin() + long(strlen(c.text)) + 1), Converted8(c.text, 1))
            << c.time;
    }

    // Appended to a text, whose line breaks become code 2 on the way.
    const uint16_t T = CodeOf(1, 'T');
    // Four codes and the terminator, then filler. The time adds 8 codes and a new terminator, so 4
    // + 9 = 13 of the 15 places are used.
    Glyphs out = {T,      1,      T,      1,      0,      0xEEEE, 0xEEEE, 0xEEEE,
                  0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE};
    AddTimeStringToFont(out.data(), 6543, 1);
    // In this font code 2 is the space, so the two breaks end up as spaces in front of the time.
    Glyphs expected = {T, 2, T, 2};
    for (uint16_t g : Converted8(" 1'05\"43", 1)) expected.push_back(g);
    out.resize(expected.size());
    EXPECT_EQ(out, expected);

    Glyphs limited(6, 0xEEEE);
    limited[0] = T;
    limited[1] = 0;
    // The capacity covers the text already there: of 4 places T takes one and the terminator one,
    // so two characters of the time fit and the last two places stay filler.
    AddTimeStringToFontN(limited.data(), 6543, 1, 4);
    EXPECT_EQ(limited, (Glyphs{T, CodeOf(1, ' '), CodeOf(1, '1'), 0, 0xEEEE, 0xEEEE}));
}

TEST_F(Fonts, TextIsMeasuredByAdvanceAndLineBreaks) {
    LoadBitmapFont("data/game/fonts/abc.fnt", 0, 1);
    const uint16_t A = CodeOf(0, 65), B = CodeOf(0, 66), C = CodeOf(0, 67);
    struct Case {
        const char *name;
        Glyphs glyphs;
        float scale;
        // Width is that of the widest line: for A, B, break, C it is max(10 + 12, 30) x 0.5 = 15.
        // Height is line breaks x line height x scale, 1 x 32 x 0.5 = 16, so a single line
        // measures 0.
        float width, height;
    } cases[] = {
        {"one-line", {A, B}, 0.5f, 11, 0},
        {"widest-line-counts", {A, B, 1, C}, 0.5f, 15, 16},
        {"two-lines", {A, 1, B}, 1, 12, 32},
        {"empty-lines-add-height", {A, 1, 1, B}, 0.5f, 6, 32},
        {"empty", {}, 1, 0, 0},
    };
    for (const auto &c : cases) {
        Glyphs g = Terminated(c.glyphs);
        EXPECT_FLOAT_EQ(GetTextWidth(g.data(), 0, c.scale), c.width) << c.name;
        EXPECT_FLOAT_EQ(GetTextHeight(g.data(), 0, c.scale), c.height) << c.name;
    }
}

struct Quad {
    float left, top, right, bottom, uLeft, vTop, uRight, vBottom;
};

// The argument is a vertex index, so quad n starts at 4 x n. Vertex 0 is the top-left corner and
// vertex 3 the bottom-right one, which is enough to describe an upright rectangle.
Quad QuadAt(int first) {
    const DrawVertex *v = &drawVertexList[first];
    return {v[0].x, v[0].y, v[3].x, v[3].y, v[0].u, v[0].v, v[3].u, v[3].v};
}

TEST_F(Fonts, DrawnGlyphsSitOnTheBaseline) {
    LoadBitmapFont("data/game/fonts/abc.fnt", 0, 1);
    const uint16_t A = CodeOf(0, 65), B = CodeOf(0, 66);
    SetRenderVertexColor(9, 8, 7);
    Glyphs text = Terminated({A, B, 1, A});
    // The arguments are x 100, y 50, z 150, scale 2 and alpha 300, which is clamped to 255 below.
    RenderText(text.data(), 0, 100, 50, 150, 2, 300);

    // Base 26 at scale 2: the baseline is at 50 + 52; A's yOffset 6 + height 20 = base, so it ends at y.
    Quad a = QuadAt(0);
    // The pen starts at 100 and xOffset -1 at scale 2 gives 98; width 10 x 2 makes the right edge
    // 118. The top is the baseline 102 - 6 x 2 = 90 and the bottom 90 - 20 x 2 = 50.
    EXPECT_FLOAT_EQ(a.left, 98);
    EXPECT_FLOAT_EQ(a.right, 118);
    EXPECT_FLOAT_EQ(a.top, 90);
    EXPECT_FLOAT_EQ(a.bottom, 50);
    EXPECT_FLOAT_EQ(a.uLeft, 1 / 64.0f);
    EXPECT_FLOAT_EQ(a.uRight, 11 / 64.0f);
    EXPECT_FLOAT_EQ(a.vTop, 2 / 32.0f);
    EXPECT_FLOAT_EQ(a.vBottom, 22 / 32.0f);
    EXPECT_FLOAT_EQ(drawVertexList[0].z, 150);
    EXPECT_EQ(drawVertexList[0].r, 9);
    EXPECT_EQ(drawVertexList[0].a, 255);
    EXPECT_FLOAT_EQ(QuadAt(4).left, 120) << "B starts one advance (10 x 2) later";

    // The line break is drawn as an empty quad with slot 0's texture, then A starts a line lower.
    Quad lineBreak = QuadAt(8);
    // Loading starts at code 2, so the entry for code 1 stays zeroed: no width, and texture slot
    // 0.
    EXPECT_FLOAT_EQ(lineBreak.left, lineBreak.right);
    Quad second = QuadAt(12);
    EXPECT_FLOAT_EQ(second.left, 98);
    // The pen is back at x, and one line height, 32 x 2 = 64, further down.
    EXPECT_FLOAT_EQ(second.top, 90 - 64);
    EXPECT_EQ(vertexListSize, 16);
    // The break's quad splits the batch: A and B share entry 0, the break is entry 1, and the
    // second A sits in the open state.
    ASSERT_EQ(renderStateCount, 2);
    EXPECT_EQ(renderStateList[0].textureId, 901u);
    EXPECT_EQ(renderStateList[0].indexCount, 12);
    EXPECT_EQ(renderStateList[1].textureId, 900u);
    EXPECT_EQ(renderStateList[1].indexCount, 6);
    EXPECT_EQ(currentRenderState.textureId, 901u);
    EXPECT_EQ(currentRenderState.indexCount, 6);
}

TEST_F(Fonts, GlyphTexturesSwitchStates) {
    LoadBitmapFont("data/game/fonts/abc.fnt", 0, 1);
    LoadBitmapFont("data/game/fonts/ascii.fnt", 0, 2);
    const uint16_t A = CodeOf(0, 65), x = CodeOf(0, 'x');
    // Codes up to 6 belong to abc.fnt, so a higher one proves that x comes from the second file
    // and uses texture slot 2.
    ASSERT_GT(x, 6);
    // Slot 3 is empty: its glyph adds no quad but the pen still moves.
    uint16_t empty = CodeOf(0, 'y');
    // SetUp zeroed this slot, so it has no texture to draw with.
    fontList[0].glyphs[empty].texture = 3;

    // Leaves an untextured state open, so the first glyph has to close it before text can be
    // queued.
    RenderRect(0, 0, 160, 4, 4, 1, 1, 1, 255);
    Glyphs text = Terminated({A, x, empty, A});
    RenderText(text.data(), 0, 0, 0, 160, 1, 255);
    // The rect state, A on slot 1, x on slot 2, then A on slot 1 again (open).
    ASSERT_EQ(renderStateCount, 3);
    EXPECT_EQ(renderStateList[0].useTexture, 0);
    EXPECT_EQ(renderStateList[1].textureId, 901u);
    EXPECT_EQ(renderStateList[2].textureId, 902u);
    EXPECT_EQ(renderStateList[2].indexCount, 6);
    EXPECT_EQ(currentRenderState.textureId, 901u);
    // The rect and three glyphs were queued, 4 + 3 x 4 = 16 vertices. The second A therefore
    // starts at vertex 12.
    EXPECT_EQ(vertexListSize, 4 + 12);
    EXPECT_FLOAT_EQ(QuadAt(12).left, 10 + 8 + 8 - 1) << "the empty slot's glyph still advanced";
}

// The band runs from -76 to 76. At scale 1 the glyph A covers y to y + 20, because its top is y +
// 26 - 6. An edge outside the band moves to the limit and v moves by the same number of pixels: at
// y 60, top 80 loses 4 and vTop becomes (2 + 4) / 32.
TEST_F(Fonts, ClippedTextKeepsToTheBand) {
    LoadBitmapFont("data/game/fonts/abc.fnt", 0, 1);
    const uint16_t A = CodeOf(0, 65);
    struct Case {
        const char *name;
        float y;
        bool drawn;
        float top, bottom, vTop, vBottom;
    } cases[] = {
        {"inside", 0, true, 20, 0, 2 / 32.0f, 22 / 32.0f},
        // Baseline 86: top 80 is lowered to 76, 4 pixels into the glyph.
        {"top-cut", 60, true, 76, 60, 6 / 32.0f, 22 / 32.0f},
        // Bottom -90 is raised to -76, 14 pixels off the glyph's bottom.
        {"bottom-cut", -90, true, -70, -76, 2 / 32.0f, 8 / 32.0f},
        {"above-the-band", 200, false, 0, 0, 0, 0},
        {"below-the-band", -200, false, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        ResetRenderStates();
        // The trailing line break is there on purpose: RenderText queues an empty quad for it,
        // while the clipped form must not.
        Glyphs text = Terminated({A, 1});
        RenderTextClipped(text.data(), 0, 0, c.y, 160, 1, 255);
        EXPECT_EQ(vertexListSize, c.drawn ? 4 : 0)
            << c.name << ": the line break's empty quad is dropped too";
        // Without a quad the vertex list still holds the corners of an earlier case, so there is
        // nothing to compare.
        if (!c.drawn) continue;
        Quad q = QuadAt(0);
        EXPECT_FLOAT_EQ(q.top, c.top) << c.name;
        EXPECT_FLOAT_EQ(q.bottom, c.bottom) << c.name;
        EXPECT_FLOAT_EQ(q.vTop, c.vTop) << c.name;
        EXPECT_FLOAT_EQ(q.vBottom, c.vBottom) << c.name;
    }
}

} // namespace
