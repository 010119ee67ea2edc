// `quill font`: fonts baked by the tool and read back by the engine's font loader (glyph codes, ids,
// metrics, text conversion and width), the page picture checked glyph by glyph, the half-size page,
// and the character sets and fonts it must refuse.
#include "engine/render/device/device.h"
#include "tests/support/fixture_files.h"
#include "tools/quill/common/files.h"
#include "tools/quill/font/font_bake.h"
#include "tools/quill/font/font_command.h"

#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The font that the fixture reads before its tests. A machine without it gets a failed test with
// the package named, not a skipped one.
const char *kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A decoded page, four bytes per pixel, row after row. Alpha does no range check, so callers keep
// x and y inside the picture: with a width of 32, pixel (2, 1) has its alpha at byte (32 + 2) * 4
// + 3 = 139.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    uint8_t Alpha(int x, int y) const { return rgba[(size_t(y) * size_t(width) + size_t(x)) * 4 + 3]; }
};

// Asks stb for four channels whatever the PNG holds, which is what Picture's indexing relies on;
// `channels` receives the file's own count and is not used. If the decoding fails, rgba stays
// empty and Alpha must not be called.
Picture Decode(const std::vector<uint8_t> &png) {
    Picture p;
    int channels = 0;
    uint8_t *pixels = stbi_load_from_memory(png.data(), int(png.size()), &p.width, &p.height, &channels, 4);
    if (pixels) p.rgba.assign(pixels, pixels + size_t(p.width) * size_t(p.height) * 4);
    stbi_image_free(pixels);
    return p;
}

// Bakes in memory, hands the descriptor to the engine through a loose file, then reads the result
// from the engine's global fontList. Because that table outlives a test, font 0 is cleared before
// each test and again wherever one test loads several fonts.
class FontTool : public ::testing::Test {
  protected:
    // The ASSERT keeps the test body from running without font bytes. Line height and base are
    // zeroed by hand so that values left by an earlier font cannot satisfy a metric check.
    void SetUp() override {
        auto bytes = quill::ReadWholeFile(kFont);
        ASSERT_TRUE(bytes) << kFont << " comes with fonts-dejavu-core";
        ttf = *bytes;
        ResetBitmapFonts();
        fontList[0].lineHeight = 0;
        fontList[0].base = 0;
    }

    // Bakes the fixture's font and keeps the tool's messages out of the test output, passing them
    // on through err when it is given. A range that does not parse is recorded as a failure but
    // does not stop the helper, so callers still have to assert the returned optional before using
    // it.
    std::optional<quill::font::BakedFont> Bake(const std::string &ranges, double size, bool half = false,
                                               std::string *err = nullptr, int prefilter = 1) {
        quill::font::FontOptions options;
        options.prefilter = prefilter;
        std::string error;
        EXPECT_TRUE(quill::font::ParseCharacterRanges(ranges, options.characters, error)) << error;
        options.size = size;
        options.halfPage = half;
        options.pageFile = "T.png";
        quill::Diagnostics diag;
        testing::internal::CaptureStderr();
        auto baked = quill::font::BakeFont(ttf, "DejaVuSans.ttf", options, diag);
        std::string messages = testing::internal::GetCapturedStderr();
        if (err) *err = messages;
        return baked;
    }

    // The descriptor loaded by the engine into font 0 with texture slot 7.
    void Load(const quill::font::BakedFont &baked) {
        // Only the descriptor goes to disk. Tests that look at the picture decode it from the
        // baked PNG instead, using the rectangles the engine read from the descriptor.
        files.Write("Data/Game/Menu/T.fnt",
                    std::vector<uint8_t>(baked.descriptor.begin(), baked.descriptor.end()));
        LoadBitmapFont("Data/Game/Menu/T.fnt", 0, 7);
    }

    std::vector<uint8_t> ttf;
    fixture::LooseFiles files;
};

// Checks the engine's glyph table against the request, then the page against the glyph table:
// rectangles lie on the page, do not overlap, hold ink where they have a width, and leave no ink
// outside them.
TEST_F(FontTool, EngineLoadsEveryGlyphWithItsMetrics) {
    struct Case {
        const char *name;
        const char *ranges;
        double size;
        std::u32string chars; // in the order the glyph codes follow
        // Rows that leave this out get 1, the plain page.
        int prefilter = 1;
    } cases[] = {
        {"printable-ascii", "32-126", 24, U""},
        {"a-few-letters", "72,105,103", 40, U"Hgi"},
        {"latin-1-and-greek", "0xE9,0xFC,0x3A9", 18, U"éüΩ"},
        {"prefiltered-glyphs-grow-and-keep-apart", "32-126", 24, U"", 3},
    };
    for (const Case &c : cases) {
        ResetBitmapFonts();
        fontList[0].lineHeight = fontList[0].base = 0;
        auto baked = Bake(c.ranges, c.size, false, nullptr, c.prefilter);
        ASSERT_TRUE(baked) << c.name;
        Load(*baked);
        std::u32string chars = c.chars;
        // An empty list stands for printable ASCII, 32 to 126: 95 characters, so the engine must
        // report 97 glyphs, as characters start at code 2.
        if (chars.empty())
            for (char32_t ch = 32; ch <= 126; ++ch) chars += ch;
        // Glyph codes follow ascending character values, not the order of the request:
        // "72,105,103" asks for H, i, g, but the codes 2, 3, 4 belong to H, g, i.
        std::sort(chars.begin(), chars.end());
        const BitmapFont &f = fontList[0];
        ASSERT_EQ(f.glyphCount, 2 + chars.size()) << c.name;
        EXPECT_EQ(f.lineHeight, float(baked->lineHeight)) << c.name;
        EXPECT_EQ(f.base, float(baked->base)) << c.name;
        EXPECT_GE(f.lineHeight, float(c.size)) << c.name << ": a line holds ascenders and descenders";
        EXPECT_LT(f.base, f.lineHeight) << c.name;

        Picture page = Decode(baked->fullPng);
        ASSERT_EQ(page.width, baked->pageWidth) << c.name;
        ASSERT_EQ(page.height, baked->pageHeight) << c.name;
        // One flag per page pixel. The glyph loop sets the flags, which reveals overlaps at once,
        // and the scan after it uses the flags left unset to find stray ink.
        std::vector<bool> covered(size_t(page.width) * size_t(page.height), false);
        for (size_t i = 0; i < chars.size(); ++i) {
            const FontGlyph &g = f.glyphs[2 + i];
            std::string label = std::string(c.name) + " glyph " + std::to_string(uint32_t(chars[i]));
            EXPECT_EQ(uint16_t(g.id), uint16_t(chars[i])) << label;
            EXPECT_EQ(g.texture, 7) << label;
            EXPECT_GT(g.xAdvance, 0) << label;
            // These two are ASSERTs because the loop below indexes both covered and the page with
            // the glyph's coordinates; a rectangle past the edge would read outside the vectors.
            ASSERT_LE(g.x + g.width, float(page.width)) << label;
            ASSERT_LE(g.y + g.height, float(page.height)) << label;
            bool inked = false;
            for (int y = int(g.y); y < int(g.y + g.height); ++y)
                for (int x = int(g.x); x < int(g.x + g.width); ++x) {
                    size_t at = size_t(y) * size_t(page.width) + size_t(x);
                    EXPECT_FALSE(covered[at]) << label << " overlaps another glyph at " << x << "," << y;
                    covered[at] = true;
                    inked = inked || page.Alpha(x, y) > 0;
                }
            // A glyph with no picture, such as the space, may have an empty rectangle, so ink is
            // demanded only where there is a width.
            if (g.width > 0) {
                EXPECT_TRUE(inked) << label << ": its rectangle holds its picture";
            }
        }
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x)
                if (!covered[size_t(y) * size_t(page.width) + size_t(x)] && page.Alpha(x, y) != 0) {
                    ADD_FAILURE() << c.name << ": ink outside every glyph at " << x << "," << y;
                    // Ends the outer loop as well, so a faulty page gives one failure per case
                    // instead of one for every stray pixel.
                    y = page.height;
                    break;
                }
    }
}

// Positions are measured downwards from the top of the line: a larger yOffset + height reaches
// lower, and a smaller yOffset starts higher.
TEST_F(FontTool, GlyphsSitOnTheBaselineAsTheEngineDrawsThem) {
    auto baked = Bake("65-90,97-122", 32);
    ASSERT_TRUE(baked);
    Load(*baked);
    uint16_t codes[8];
    SetStringToFont8(codes, "Hxg", 0);
    const BitmapFont &f = fontList[0];
    const FontGlyph &H = f.glyphs[codes[0]], &x = f.glyphs[codes[1]], &g = f.glyphs[codes[2]];
    EXPECT_EQ(uint16_t(H.id), 'H');
    EXPECT_EQ(uint16_t(g.id), 'g');
    // the engine ends a glyph whose yOffset + height equals base exactly on the baseline
    EXPECT_NEAR(H.yOffset + H.height, f.base, 1.0f);
    // H and x both stand flat on the baseline, so one pixel of tolerance is enough for them; the
    // descender below must go more than three pixels past it, well clear of that tolerance.
    EXPECT_NEAR(x.yOffset + x.height, f.base, 1.0f);
    EXPECT_GT(g.yOffset + g.height, f.base + 3) << "a descender reaches below it";
    EXPECT_LT(H.yOffset, x.yOffset) << "capitals rise above the x-height";
    // The width is the plain sum of the three advances, scaled: no pair adjustment is expected
    // between the letters.
    EXPECT_FLOAT_EQ(GetTextWidth(codes, 0, 0.5f), 0.5f * (H.xAdvance + x.xAdvance + g.xAdvance));
}

// For example 語 is 0x8A9E, or 35486, which reads as -30050 in 16 signed bits. A lookup comparing
// that with the unsigned character would miss it, whereas ゲ at 0x30B2 fits either way.
TEST_F(FontTool, JapaneseGlyphsAboveTheSignedRangeStillMatch) {
    // The engine keeps glyph ids in 16 signed bits; characters from U+8000 must still be found.
    const char *gothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
    auto bytes = quill::ReadWholeFile(gothic);
    ASSERT_TRUE(bytes) << gothic << " comes with fonts-ipafont-gothic";
    quill::font::FontOptions options;
    std::string error;
    // The text ends in a line break, which is not wanted as a glyph; the command test below counts
    // characters from a file with two line breaks and expects them left out too.
    ASSERT_TRUE(quill::font::CharactersOfText("ゲーム設定語\n", options.characters, error));
    options.size = 24;
    options.pageFile = "T.png";
    quill::Diagnostics diag;
    auto baked = quill::font::BakeFont(*bytes, "ipag.ttf", options, diag);
    ASSERT_TRUE(baked);
    Load(*baked);
    // Deliberately not in ascending order, so the codes cannot come out right by position alone;
    // each one has to be found by its id.
    const uint16_t text[] = {0x8A9E, 0x30B2, 0x8A2D, 0}; // 語 ゲ 設
    uint16_t codes[8];
    SetStringToFont(codes, text, 0);
    for (int i = 0; i < 3; ++i) {
        // Codes below 2 stand for no character, so the test stops here before using one as a glyph
        // index.
        ASSERT_GE(codes[i], 2) << i;
        EXPECT_EQ(uint16_t(fontList[0].glyphs[codes[i]].id), text[i]) << i;
    }
    EXPECT_EQ(codes[3], 0) << "every character was found";
}

// One glyph of a page as a screen shows it when the glyph is drawn `reduction` times smaller than
// its pixels: `sampled` through the engine's texture filter (bilinear, no smaller copies, 4-bit
// alpha), `averaged` the glyph's coverage over each screen pixel, as a smaller copy of the page
// would give it. The grid of screen pixel centres starts at phase (0..1 of a screen pixel) and
// reaches one pixel past the glyph on every side.
struct ReducedGlyph {
    // Both grids have the same shape and are stored row by row. At gives 0 outside them, which
    // lets LostStrokes look at the lines before the first and after the last without a special
    // case.
    int columns = 0, rows = 0;
    std::vector<float> sampled, averaged;
    float At(const std::vector<float> &v, int column, int row) const {
        if (column < 0 || row < 0 || column >= columns || row >= rows) return 0.0f;
        return v[size_t(row) * size_t(columns) + size_t(column)];
    }
};

ReducedGlyph DrawReduced(const Picture &page, const FontGlyph &g, float reduction, float phaseX,
                         float phaseY) {
    // Anything outside the glyph's rectangle counts as empty, so neighbours on the page do not add
    // to the result. The shift keeps the upper 4 bits of alpha: 255 becomes 15/15 = 1, 143 becomes
    // 8/15, and 15 or less becomes 0.
    auto texel = [&](int x, int y) {
        if (x < g.x || y < g.y || x >= g.x + g.width || y >= g.y + g.height) return 0.0f;
        return float(page.Alpha(x, y) >> 4) / 15.0f;
    };
    // Texel centres lie at half coordinates, hence the 0.5: u = 10.5 gives texel 10 alone, u = 11
    // an equal mix of 10 and 11. Only a 2 x 2 block is read, so when samples lie 3.75 texels apart
    // a thin stroke can fall between them.
    auto bilinear = [&](float u, float v) {
        float fx = u - 0.5f, fy = v - 0.5f;
        int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
        float ax = fx - float(x0), ay = fy - float(y0);
        return (1 - ay) * ((1 - ax) * texel(x0, y0) + ax * texel(x0 + 1, y0)) +
               ay * ((1 - ax) * texel(x0, y0 + 1) + ax * texel(x0 + 1, y0 + 1));
    };
    // Weights each texel by how much of it the window covers. From 1.25 to 5, texel 1 counts 0.75
    // and texels 2, 3 and 4 count 1, together 3.75. The sum is divided by the whole window, so a
    // window hanging over the glyph's edge gives a lower coverage.
    auto average = [&](float u0, float v0, float u1, float v1) {
        float sum = 0;
        for (int y = int(std::floor(v0)); y < int(std::ceil(v1)); ++y)
            for (int x = int(std::floor(u0)); x < int(std::ceil(u1)); ++x) {
                float w = std::min(u1, x + 1.0f) - std::max(u0, float(x));
                float h = std::min(v1, y + 1.0f) - std::max(v0, float(y));
                if (w > 0 && h > 0) sum += w * h * texel(x, y);
            }
        return sum / ((u1 - u0) * (v1 - v0));
    };
    ReducedGlyph r;
    const float half = reduction / 2;
    for (float v = g.y + phaseY * reduction - reduction; v < g.y + g.height + reduction;
         v += reduction, ++r.rows)
        for (float u = g.x + phaseX * reduction - reduction; u < g.x + g.width + reduction; u += reduction) {
            // only screen pixels whose centre lies on the quad are drawn
            bool drawn = u >= g.x && u < g.x + g.width && v >= g.y && v < g.y + g.height;
            r.sampled.push_back(drawn ? bilinear(u, v) : 0.0f);
            // The average is kept even where nothing is drawn, so ink reaching a screen pixel
            // whose centre is off the quad still appears in the reference grid.
            r.averaged.push_back(average(u - half, v - half, u + half, v + half));
        }
    // Every row starts at the same u and takes the same steps, so the division is exact. The test
    // on rows avoids dividing by zero.
    r.columns = r.rows ? int(r.sampled.size()) / r.rows : 0;
    return r;
}

// Strokes of the averaged glyph (three or more screen pixels in a row or a column, each at least a
// quarter covered) that the samples miss: over the stroke and the lines either side of it they show
// less than 0.15 on average, so the stroke is gone from the screen.
int LostStrokes(const ReducedGlyph &r) {
    // Counts runs, not distinct strokes: a thick stroke that qualifies on two neighbouring lines
    // adds two, if both are lost. The result is therefore good for telling none from some, which
    // is how the caller uses it.
    int lost = 0;
    for (bool vertical : {false, true}) {
        const int lines = vertical ? r.columns : r.rows, length = vertical ? r.rows : r.columns;
        // Lets one loop serve both directions: `along` runs down the stroke and `line` across it,
        // whichever of them is the column.
        auto cell = [&](const std::vector<float> &v, int along, int line) {
            return vertical ? r.At(v, line, along) : r.At(v, along, line);
        };
        // i goes one step past the end, where inked is forced to false, so a run touching the
        // border is closed and judged like the others. start is -1 while no run is open.
        for (int line = 0; line < lines; ++line)
            for (int i = 0, start = -1; i <= length; ++i) {
                bool inked = i < length && cell(r.averaged, i, line) >= 0.25f;
                if (inked && start < 0) start = i;
                if (inked || start < 0) continue;
                if (i - start >= 3) {
                    // Takes the strongest of three lines at each position, since sampling may show
                    // the stroke one line to the side. Over a run of 4, a total of 0.4 averages
                    // 0.1 and is lost; 0.8 averages 0.2 and is kept.
                    float seen = 0;
                    for (int k = start; k < i; ++k)
                        seen += std::max({cell(r.sampled, k, line - 1), cell(r.sampled, k, line),
                                          cell(r.sampled, k, line + 1)});
                    if (seen / float(i - start) < 0.15f) ++lost;
                }
                start = -1;
            }
    }
    return lost;
}

TEST_F(FontTool, PrefilteredPageKeepsThinStrokesDrawnSmall) {
    // The help pages draw the text font at scale 0.14 on a panel 168 deep: on a 480-line screen one
    // screen pixel spans 3.75 pixels of the page. Noto Sans CJK Regular's horizontal strokes are
    // under 3 pixels thick at 56 pixels, and the tops of these syllables vanished there.
    const char *cjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    auto bytes = quill::ReadWholeFile(cjk);
    ASSERT_TRUE(bytes) << cjk << " comes with fonts-noto-cjk";
    struct Case {
        const char *name;
        int prefilter;
        float reduction;
        // True demands that no stroke is lost at any tried placement; false demands at least one
        // loss.
        bool whole;
    } cases[] = {
        {"prefiltered-korean-text-keeps-every-stroke", 3, 3.75f, true},
        {"prefiltered-korean-text-drawn-at-half-size", 3, 2.0f, true},
        // the check sees the fault: the plain page loses strokes at some placements
        {"plain-page-loses-the-tops-of-syllables", 1, 3.75f, false},
    };
    for (const Case &c : cases) {
        ResetBitmapFonts();
        fontList[0].lineHeight = fontList[0].base = 0;
        quill::font::FontOptions options;
        options.characters = U"구등액";
        options.size = 56;
        options.faceIndex = 1; // the Korean forms
        options.prefilter = c.prefilter;
        options.pageFile = "T.png";
        quill::Diagnostics diag;
        auto baked = quill::font::BakeFont(*bytes, "NotoSansCJK-Regular.ttc", options, diag);
        ASSERT_TRUE(baked) << c.name;
        Load(*baked);
        Picture page = Decode(baked->fullPng);
        uint16_t codes[4];
        const uint16_t text[] = {0xAD6C, 0xB4F1, 0xC561, 0}; // 구 등 액
        SetStringToFont(codes, text, 0);
        int lostAnywhere = 0;
        for (int i = 0; i < 3; ++i) {
            const FontGlyph &g = fontList[0].glyphs[codes[i]];
            int lost = 0;
            // Tries 256 placements per glyph, because whether a stroke is hit depends on where the
            // screen pixels fall. The phases run from 1/32 to 31/32, in steps of about 0.23 page
            // pixels at a reduction of 3.75.
            for (int py = 0; py < 16; ++py)
                for (int px = 0; px < 16; ++px)
                    lost +=
                        LostStrokes(DrawReduced(page, g, c.reduction, (px + 0.5f) / 16, (py + 0.5f) / 16));
            if (c.whole) {
                EXPECT_EQ(lost, 0) << c.name << ": strokes of U+" << std::hex << uint16_t(g.id) << " lost";
            }
            lostAnywhere += lost;
        }
        // The losses are summed over the three syllables, as the plain page need not fail on each
        // of them.
        if (!c.whole) {
            EXPECT_GT(lostAnywhere, 0) << c.name;
        }
    }
}

TEST_F(FontTool, PrefilterAveragesEachGlyphAroundTheSameCentre) {
    // A box of k x k pixels grows a glyph by k - 1, keeps its ink and, for an odd k, its centre.
    struct Ink {
        double sum = 0, x = 0, y = 0; // total coverage and its centre in line coordinates
    };
    // Bakes and loads afresh for one prefilter size, returning the ink of "g" and, through the
    // reference, its glyph entry. A failed bake is an EXPECT with an early return, because ASSERT
    // cannot be used in a function that returns a value.
    auto inkOf = [&](int prefilter, FontGlyph &glyph) {
        ResetBitmapFonts();
        fontList[0].lineHeight = fontList[0].base = 0;
        quill::font::FontOptions options;
        options.characters = U"gW";
        options.size = 40;
        options.prefilter = prefilter;
        options.pageFile = "T.png";
        quill::Diagnostics diag;
        auto baked = quill::font::BakeFont(ttf, "DejaVuSans.ttf", options, diag);
        EXPECT_TRUE(baked);
        Ink ink;
        if (!baked) return ink;
        Load(*baked);
        Picture page = Decode(baked->fullPng);
        uint16_t codes[4];
        SetStringToFont8(codes, "g", 0);
        glyph = fontList[0].glyphs[codes[0]];
        for (int y = 0; y < int(glyph.height); ++y)
            for (int x = 0; x < int(glyph.width); ++x) {
                double a = page.Alpha(int(glyph.x) + x, int(glyph.y) + y);
                ink.sum += a;
                // Uses pixel centres, placed by the glyph's offset rather than by its corner on
                // the page, so bakes with different page layouts compare directly. With an xOffset
                // of 2, alpha 100 in column 0 and 300 in column 1 give (100 * 2.5 + 300 * 3.5) /
                // 400 = 3.25.
                ink.x += a * (glyph.xOffset + x + 0.5);
                ink.y += a * (glyph.yOffset + y + 0.5);
            }
        ink.x /= ink.sum;
        ink.y /= ink.sum;
        return ink;
    };
    FontGlyph plainGlyph, glyph;
    Ink plain = inkOf(1, plainGlyph);
    for (int k : {2, 3, 5}) {
        Ink filtered = inkOf(k, glyph);
        EXPECT_EQ(glyph.width, plainGlyph.width + float(k - 1)) << k;
        EXPECT_EQ(glyph.height, plainGlyph.height + float(k - 1)) << k;
        // The box widens the picture but not the spacing: a text must keep its width whichever
        // prefilter its font was baked with.
        EXPECT_EQ(glyph.xAdvance, plainGlyph.xAdvance) << k;
        // One percent leaves room for the averaged alphas being rounded to whole numbers.
        EXPECT_NEAR(filtered.sum, plain.sum, 0.01 * plain.sum) << k << ": the ink is kept";
        const double shift = k % 2 ? 0.0 : 0.5; // an even box leans half a pixel right and down
        EXPECT_NEAR(filtered.x, plain.x + shift, 0.05) << k;
        EXPECT_NEAR(filtered.y, plain.y + shift, 0.05) << k;
    }
}

TEST_F(FontTool, HalfPageIsTheFullPageAtHalfResolution) {
    auto baked = Bake("32-126", 30, true);
    ASSERT_TRUE(baked);
    Picture full = Decode(baked->fullPng), half = Decode(baked->halfPng);
    ASSERT_EQ(half.width * 2, full.width);
    ASSERT_EQ(half.height * 2, full.height);
    for (int y = 0; y < half.height; ++y)
        for (int x = 0; x < half.width; ++x) {
            // Each half-size pixel is the mean of a 2 x 2 block. Alphas of 255, 255, 0 and 0
            // average 127.5, so the tolerance of 1 accepts rounding either way.
            int sum = full.Alpha(2 * x, 2 * y) + full.Alpha(2 * x + 1, 2 * y) + full.Alpha(2 * x, 2 * y + 1) +
                      full.Alpha(2 * x + 1, 2 * y + 1);
            ASSERT_NEAR(half.Alpha(x, y), sum / 4.0, 1.0) << x << "," << y;
        }
    // glyphs start on even pixels and keep apart, so a half-size glyph does not take in its neighbour
    Load(*baked);
    for (int code = 2; code < fontList[0].glyphCount; ++code) {
        const FontGlyph &g = fontList[0].glyphs[code];
        if (g.width == 0) continue;
        // A glyph starting at column 17 would share column 8 of the half page with column 16 of
        // the full page, which lies outside it.
        EXPECT_EQ(int(g.x) % 2, 0);
        EXPECT_EQ(int(g.y) % 2, 0);
    }
}

// Calls the packer directly, without a font. Rectangles go left to right with the spacing kept at
// the page edges too, and a new shelf starts below when one does not fit. In the low page the
// second shelf starts at 4 + 8 + 4 = 16 and would need 16 + 6 + 4 = 26 of the 24 rows.
TEST(FontPacker, PlacesEveryRectangleWhereItFits) {
    using quill::font::PagePlace;
    struct Case {
        const char *name;
        int pageWidth, pageHeight, spacing;
        bool even;
        // The initialisers give width and height first, then x and y, so {9, 8} is a size with no
        // position yet. With a spacing of 5 and even positions, the first corner moves from 5 to
        // 6, and the next lands at 6 + 7 + 5 = 18.
        std::vector<PagePlace> rects;  // sizes in
        std::vector<PagePlace> places; // expected corners (sizes unused); empty: they do not fit
    } cases[] = {
        // 4+9+4 = 17; 17+11+4 = 32 fits the width, but the even 18 would reach 33
        {"even-move-past-the-edge-starts-a-shelf",
         32,
         32,
         4,
         true,
         {{9, 8}, {11, 6}},
         {{0, 0, 4, 4}, {0, 0, 4, 16}}},
        {"even-glyph-reaching-the-edge-stays",
         32,
         32,
         4,
         true,
         {{10, 8}, {10, 6}},
         {{0, 0, 4, 4}, {0, 0, 18, 4}}},
        {"full-page-keeps-odd-positions", 32, 32, 4, false, {{9, 8}, {11, 6}}, {{0, 0, 4, 4}, {0, 0, 17, 4}}},
        {"odd-spacing-starts-even", 32, 32, 5, true, {{7, 7}, {7, 3}}, {{0, 0, 6, 6}, {0, 0, 18, 6}}},
        {"empty-glyph-takes-no-room",
         32,
         16,
         2,
         true,
         {{12, 4}, {0, 0}, {12, 4}},
         {{0, 0, 2, 2}, {0, 0, 0, 0}, {0, 0, 16, 2}}},
        {"second-shelf-too-low", 32, 24, 4, true, {{9, 8}, {11, 6}}, {}},
        {"wider-than-the-page", 32, 32, 4, true, {{25, 4}}, {}},
    };
    for (Case &c : cases) {
        // The packer takes pointers and writes the corners into the rectangles themselves, which
        // is why the cases are not const. Here they are passed in table order.
        std::vector<PagePlace *> order;
        for (PagePlace &r : c.rects) order.push_back(&r);
        bool fits = quill::font::PackShelves(order, c.pageWidth, c.pageHeight, c.spacing, c.even);
        ASSERT_EQ(fits, !c.places.empty()) << c.name;
        if (!fits) continue;
        for (size_t i = 0; i < c.rects.size(); ++i) {
            const PagePlace &r = c.rects[i];
            EXPECT_EQ(r.x, c.places[i].x) << c.name << " rectangle " << i;
            EXPECT_EQ(r.y, c.places[i].y) << c.name << " rectangle " << i;
            // A glyph without a picture takes no room, so the margins do not apply to it.
            if (r.width == 0) continue;
            EXPECT_LE(r.x + r.width + c.spacing, c.pageWidth) << c.name << " rectangle " << i;
            EXPECT_LE(r.y + r.height + c.spacing, c.pageHeight) << c.name << " rectangle " << i;
        }
    }
}

TEST_F(FontTool, CharacterSetsAndFontsItRefuses) {
    struct Case {
        const char *name;
        const char *ranges;
        double size;
        const char *message;
    } cases[] = {
        {"missing-glyphs-are-named", "65,0x3042,0x3044", 20, "no glyph for U+3042, U+3044"},
        {"beyond-16-bits", "0x1F600", 20, "outside the 16-bit characters"},
        {"more-than-a-font-slot-holds", "0x20-0xFFFF", 4, "a font slot of the engine holds at most 4094"},
        {"does-not-fit-the-largest-page", "32-126", 400, "do not fit a 1024 x 1024 page"},
        {"prefilter-beyond-the-limit", "32-126", 20, "a prefilter of 9 pixels cannot be baked"},
    };
    for (const Case &c : cases) {
        std::string err;
        quill::font::FontOptions options;
        std::string error;
        // Parsing has to succeed for these rows, even for 0x1F600: the refusal under test comes
        // from BakeFont, not from the range parser.
        ASSERT_TRUE(quill::font::ParseCharacterRanges(c.ranges, options.characters, error));
        options.size = c.size;
        // The range 0x20-0xFFFF holds 65504 characters, many without a glyph in this font.
        // Skipping those lets the bake get as far as the limit on the number of glyphs instead of
        // stopping at the missing ones.
        options.skipMissing = std::string(c.name) == "more-than-a-font-slot-holds";
        if (std::string(c.name) == "prefilter-beyond-the-limit") options.prefilter = 9;
        quill::Diagnostics diag;
        testing::internal::CaptureStderr();
        auto baked = quill::font::BakeFont(ttf, "DejaVuSans.ttf", options, diag);
        err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(baked) << c.name;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
    }
    // with --skip-missing the missing ones are left out and named in a warning
    std::u32string chars = U"A\u3042";
    quill::font::FontOptions options;
    options.characters = chars;
    options.skipMissing = true;
    quill::Diagnostics diag;
    testing::internal::CaptureStderr();
    auto baked = quill::font::BakeFont(ttf, "DejaVuSans.ttf", options, diag);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("warning: the font has no glyph for U+3042"),
              std::string::npos);
    ASSERT_TRUE(baked);
    // Only A remains. This count covers the baked characters alone, unlike the engine's
    // glyphCount, which is 2 higher.
    EXPECT_EQ(baked->glyphCount, 1u);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(quill::font::BakeFont(std::vector<uint8_t>(100, 7), "junk.ttf", options, diag));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("junk.ttf: not a TrueType font"),
              std::string::npos);

    std::string error;
    std::u32string out;
    // A reversed range, text that is no number, a range without a start, and a value just past the
    // last Unicode character, 0x10FFFF.
    for (const char *bad : {"12-5", "abc", "-3", "0x110000"}) {
        out.clear();
        EXPECT_FALSE(quill::font::ParseCharacterRanges(bad, out, error)) << bad;
    }
}

// Runs the command in this process and returns its exit status. The name goes in front as argv[0],
// and the pointers are taken after that insertion because it moves the strings. Standard output is
// captured and dropped; err receives the messages.
int RunFont(std::vector<std::string> args, std::string *err) {
    args.insert(args.begin(), "font");
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = quill::font::RunFontCommand(int(argv.size()), argv.data());
    testing::internal::GetCapturedStdout();
    *err = testing::internal::GetCapturedStderr();
    return status;
}

TEST_F(FontTool, CommandWritesDescriptorAndPagesOrNothing) {
    namespace fs = std::filesystem;
    // The test itself does not make this folder, so the first run also needs the command to create
    // it.
    const std::string dir = files.root() + "/out";
    { std::ofstream(files.root() + "/chars.txt") << "Héllo\nWorld\n"; }
    std::string err;
    ASSERT_EQ(RunFont({kFont, "--size", "20", "--chars-file", files.root() + "/chars.txt", "--half", "-o",
                       dir + "/Label.fnt"},
                      &err),
              0)
        << err;
    EXPECT_TRUE(fs::exists(dir + "/Label.png"));
    EXPECT_TRUE(fs::exists(dir + "/Label@1x.png"));
    auto descriptor = quill::ReadTextFile(dir + "/Label.fnt");
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(descriptor->find('\r'), std::string::npos) << "one-character line ends";
    EXPECT_NE(descriptor->find("chars count=7\n"), std::string::npos)
        << "H, é, l, o, W, r and d: " << *descriptor;
    EXPECT_NE(descriptor->find("file=\"Label.png\""), std::string::npos);

    // The font lacks this character, so the bake fails with status 1, and neither a descriptor nor
    // a page may be left behind. A missing --size below is a usage mistake and gives 2 instead.
    EXPECT_EQ(RunFont({kFont, "--size", "20", "--chars", "0x3042", "-o", dir + "/Bad.fnt"}, &err), 1);
    EXPECT_FALSE(fs::exists(dir + "/Bad.fnt"));
    EXPECT_FALSE(fs::exists(dir + "/Bad.png"));
    EXPECT_EQ(RunFont({kFont, "-o", dir + "/NoSize.fnt"}, &err), 2);
    EXPECT_EQ(RunFont({"--help"}, &err), 0);
}

} // namespace
