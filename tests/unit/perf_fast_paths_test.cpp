// The renderer's fast paths against plain per-pixel versions written straight from the drawing rules,
// over generated inputs: the scaled samplers (a column table, a per-line colour cache and, where the
// processor has it, a byte-shuffle path that only applies from about scale 1 up), the vector palette
// rows of the blits on sprites wider than the 16-pixel groups they work in, and the blits drawn from
// the sprite cache's copies with every writer that must make a copy stale.
#include "engine/collision/collision.h"
#include "engine/io/io.h"
#include "engine/math/maths.h"
#include "engine/render/soft/soft.h"
#include "engine/stage/stage.h"
#include "tests/support/fixture_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// The blended blits (a select instead of a branch, the additive and alpha blends eight pixels at a time),
// the 3D floor (a span per line, a cell cache, eight pixels at a time) and the vertical line scroll
// (blocks of a tile column, tiles turned on their side) are compared with their rules the same way.
class PerfFastPaths : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        GenerateBlendLookupTable();
        CalculateTrigAngles();
    }
    void SetUp() override {
        rng.seed(11);
        SetScreenRenderSize(424, 432);
        for (int b = 0; b < PALETTE_BANK_COUNT; ++b) {
            for (int i = 0; i < 256; ++i) gfxPalette16_Data[b][i] = uint16_t(rng()) | 1;
        }
        for (int line = 0; line < 256; ++line) gfxPaletteLineBuffer[line] = uint8_t(rng() % 8);
        ClearGraphicsData();
    }
    void TearDown() override { SetScreenRenderSize(320, 320); }

    // A sheet of random indices, about a third of them transparent, at the start of graphicData.
    void RandomSheet(int width, int height) {
        GraphicsSurface &s = gfxSurface[0];
        s.width = width;
        s.height = height;
        s.widthShift = 0;
        s.dataPosition = 0;
        strcpy(s.name, "noise");
        for (int i = 0; i < width * height; ++i) graphicData[i] = (rng() % 3 == 0) ? 0 : uint8_t(rng());
    }

    // The frame filled with noise, returned as the reference's starting point.
    std::vector<uint16_t> NoisyFrame() {
        for (int i = 0; i < FRAMEBUFFER_SIZE; ++i) frameBuffer[i] = uint16_t(rng());
        return std::vector<uint16_t>(frameBuffer, frameBuffer + FRAMEBUFFER_SIZE);
    }

  public:
    std::mt19937 rng;
};

// The scaled sampler step by step as the drawing rules give it, one pixel at a time, from the sheet
// rectangle at (sprX, sprY) of a sheet `stride` wide at the start of graphicData (0: `width`).
void ReferenceScaled(bool tint, int direction, int xpos, int ypos, int pivotX, int pivotY, int scaleX,
                     int scaleY, int width, int height, std::vector<uint16_t> &fb, int sprX = 0, int sprY = 0,
                     int stride = 0) {
    const int64_t stepX = int64_t(2048.0f / float(int64_t(scaleX) * 4) * 2048.0f);
    const int64_t stepY = int64_t(2048.0f / float(int64_t(scaleY) * 4) * 2048.0f);
    int64_t x = xpos - ((int64_t(pivotX) * scaleX * 4) >> 11);
    int64_t drawWidth = (int64_t(width) * scaleX * 4) >> 11;
    if (x + drawWidth > GFX_LINESIZE) drawWidth = GFX_LINESIZE - x;
    int64_t count = drawWidth, fraction0 = 0, start = direction ? width - 1 : 0;
    if (x < 0) {
        const int64_t skip = -x * stepX;
        count = x + drawWidth;
        fraction0 = skip & 0x7FF;
        start = direction ? width - 1 - (skip >> 11) : skip >> 11;
        x = 0;
    }
    int64_t y = ypos - ((int64_t(pivotY) * scaleY * 4) >> 11);
    int64_t drawHeight = (int64_t(height) * scaleY * 4) >> 11;
    if (y + drawHeight > 240) drawHeight = 240 - y;
    int64_t row = 0, lineFraction = 0;
    if (y < 0) {
        row = (-y * stepY) >> 11;
        lineFraction = (-y * stepY) & 0x7FF;
        drawHeight += y;
        y = 0;
    }
    if (drawHeight <= 0 || count <= 0) return;
    for (int64_t j = 0; j < drawHeight; ++j) {
        const uint16_t *pal = gfxPalette16_Data[gfxPaletteLineBuffer[y + j]];
        int64_t col = start, fraction = fraction0;
        for (int64_t i = 0; i < count; ++i) {
            const uint8_t index = graphicData[(sprY + row) * (stride ? stride : width) + sprX + col];
            uint16_t &pixel = fb[size_t((y + j) * GFX_LINESIZE + x + i)];
            if (index) pixel = tint ? tintTable[pixel] : pal[index];
            fraction += stepX;
            col += direction ? -(fraction >> 11) : (fraction >> 11);
            fraction &= 0x7FF;
        }
        lineFraction += stepY;
        row += lineFraction >> 11;
        lineFraction &= 0x7FF;
    }
}

std::string FirstDifference(const std::vector<uint16_t> &expected) {
    for (int i = 0; i < FRAMEBUFFER_SIZE; ++i) {
        if (expected[size_t(i)] != frameBuffer[i])
            return "first difference at line " + std::to_string(i / GFX_LINESIZE) + " pixel " +
                   std::to_string(i % GFX_LINESIZE) + ": expected " + std::to_string(expected[size_t(i)]) +
                   ", saw " + std::to_string(frameBuffer[i]);
    }
    return "";
}

// The plain or mirrored blit of sheet rectangle (sprX, sprY, w, h) of `surface` at (x, y), pixel by pixel
// as the drawing rules give it.
void ReferenceBlit(std::vector<uint16_t> &fb, int x, int y, int w, int h, int sprX, int sprY, int direction,
                   int surface) {
    const GraphicsSurface &s = gfxSurface[surface];
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            const int px = x + i, py = y + j;
            if (px < 0 || px >= GFX_LINESIZE || py < 0 || py >= 240) continue;
            const int col = (direction & 1) ? w - 1 - i : i, row = (direction & 2) ? h - 1 - j : j;
            const uint8_t index = graphicData[s.dataPosition + (sprY + row) * s.width + sprX + col];
            if (index)
                fb[size_t(py * GFX_LINESIZE + px)] = gfxPalette16_Data[gfxPaletteLineBuffer[py]][index];
        }
    }
}

TEST_F(PerfFastPaths, ScaledSamplersMatchThePerPixelRule) {
    // Scales below 512 leave gaps between the columns a group of eight reads, so the shuffle path must
    // step aside for them; widths past a group and partial last groups take the edges of every path.
    const struct {
        const char *name;
        int minScale, maxScale;
    } bands[] = {
        {"shrunk", 60, 511},
        {"around-one", 480, 560},
        {"enlarged", 512, 2600},
    };
    for (const auto &band : bands) {
        for (int n = 0; n < 150; ++n) {
            const int width = 1 + int(rng() % 70), height = 1 + int(rng() % 40);
            RandomSheet(width, height);
            const int direction = int(rng() % 2);
            const int scaleX = band.minScale + int(rng() % (band.maxScale - band.minScale + 1));
            const int scaleY = band.minScale + int(rng() % (band.maxScale - band.minScale + 1));
            const int pivotX = int(rng() % width), pivotY = int(rng() % height);
            const int x = int(rng() % 560) - 60, y = int(rng() % 340) - 50;
            const bool tint = n % 4 == 3;
            std::vector<uint16_t> expected = NoisyFrame();
            if (tint)
                DrawScaledTintMask(uint8_t(direction), x, y, pivotX, pivotY, scaleX, scaleY, width, height, 0,
                                   0, 0);
            else
                DrawScaledSprite(uint8_t(direction), x, y, pivotX, pivotY, scaleX, scaleY, width, height, 0,
                                 0, 0);
            ReferenceScaled(tint, direction, x, y, pivotX, pivotY, scaleX, scaleY, width, height, expected);
            const std::string difference = FirstDifference(expected);
            ASSERT_EQ(difference, "")
                << band.name << " case " << n << ": " << width << "x" << height << " scale " << scaleX << ","
                << scaleY << " at " << x << "," << y << " pivot " << pivotX << "," << pivotY << " dir "
                << direction << (tint ? " tint" : "");
        }
    }
}

TEST_F(PerfFastPaths, WideBlitsMatchThePerPixelRule) {
    // Rows of several 16-pixel groups, an 8-pixel group and single pixels, forwards and mirrored. A
    // sprite whose lines share one bank takes the bank once, and rows of 32 or a multiple of 32 then go
    // in 32-pixel steps: a third of the widths are such rows.
    const struct {
        const char *name;
        bool oneBank;
    } layouts[] = {
        {"bank-per-line", false},
        {"one-bank", true},
    };
    RandomSheet(96, 40);
    for (const auto &layout : layouts) {
        if (layout.oneBank) memset(gfxPaletteLineBuffer, int(1 + rng() % 7), sizeof(gfxPaletteLineBuffer));
        for (int n = 0; n < 300; ++n) {
            const int w = n % 3 == 0 ? 32 * int(1 + rng() % 3) : 1 + int(rng() % 96), h = 1 + int(rng() % 40);
            const int x = int(rng() % 560) - 100, y = int(rng() % 320) - 40;
            const int direction = int(rng() % 4);
            std::vector<uint16_t> expected = NoisyFrame();
            if (direction == 0 && n % 2)
                DrawSprite(x, y, w, h, 0, 0, 0);
            else
                DrawSpriteFlipped(x, y, w, h, 0, 0, direction, 0);
            ReferenceBlit(expected, x, y, w, h, 0, 0, direction, 0);
            const std::string difference = FirstDifference(expected);
            ASSERT_EQ(difference, "") << layout.name << " case " << n << ": " << w << "x" << h << " at " << x
                                      << "," << y << " dir " << direction;
        }
    }
}

TEST_F(PerfFastPaths, CachedBlitsMatchThePerPixelRule) {
    // A sheet announced as a loader announces it, so the blits keep converted copies of its rectangles: a
    // few rectangles drawn again and again (the first uncut draw of each converts it), cut by every edge,
    // mirrored every way, on lines of one bank or of several, with palette colours and sheet pixels
    // changed between draws by the engine's own writers. Rectangles past 256 pixels a side and ones
    // smaller than the cache takes are among them. Every third draw is an enlarged sprite, which reads
    // its colours from the same copies (and makes them when they are missing or stale). Each band of 24 sheet
    // lines uses one group of 16 palette entries, so most rectangles use a few groups and a write to the
    // others keeps their copies.
    RandomSheet(300, 280);
    for (int i = 0; i < 300 * 280; ++i)
        graphicData[i] = graphicData[i] ? uint8_t(((i / 300 / 24) % 16) * 16 + graphicData[i] % 16) : 0;
    SheetPixelsWritten(0);
    struct Rect {
        int sprX, sprY, w, h;
    } rects[12];
    for (int k = 0; k < 12; ++k) {
        const int w = k == 0   ? 300
                      : k == 1 ? 7
                               : 1 + int(rng() % 64),
                  h = k == 0   ? 9
                      : k == 1 ? 5
                               : 1 + int(rng() % 64);
        rects[k] = {int(rng() % uint32_t(301 - w)), int(rng() % uint32_t(281 - h)), w, h};
    }
    for (int i = 0; i < 256; ++i) gfxPalette[i] = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
    for (int n = 0; n < 1500; ++n) {
        const Rect &r = rects[rng() % 12];
        const bool cut = rng() % 4 == 0;
        const int x =
            cut ? int(rng() % uint32_t(432 + r.w)) - r.w : int(rng() % uint32_t(433 - std::min(r.w, 432)));
        const int y =
            cut ? int(rng() % uint32_t(240 + r.h)) - r.h : int(rng() % uint32_t(241 - std::min(r.h, 240)));
        const int direction = int(rng() % 4);
        if (n % 5 == 0) {
            for (int line = 0; line < 256; ++line) gfxPaletteLineBuffer[line] = uint8_t(rng() % 8);
        } else {
            const uint8_t bank = uint8_t(rng() % 8);
            SetActivePalette(bank, 0, 256);
            // One line of another bank at an edge of the visible lines, or just past the last: the check
            // for one bank looks at whole groups of lines and must neither miss the last nor count the
            // next.
            const int first = std::max(y, 0), last = std::min(y + r.h, 240) - 1;
            if (n % 5 == 1 && first <= last) {
                const int edges[3] = {first, last, last + 1};
                gfxPaletteLineBuffer[edges[rng() % 3]] = uint8_t((bank + 1 + rng() % 7) % 8);
            }
        }
        std::vector<uint16_t> expected = NoisyFrame();
        if (n % 3 == 2) {
            const int scale = 512 + int(rng() % 900);
            DrawScaledSprite(uint8_t(direction & 1), x, y, 0, 0, scale, scale, r.w, r.h, r.sprX, r.sprY, 0);
            ReferenceScaled(false, direction & 1, x, y, 0, 0, scale, scale, r.w, r.h, expected, r.sprX,
                            r.sprY, 300);
            ASSERT_EQ(FirstDifference(expected), "")
                << "case " << n << ": " << r.w << "x" << r.h << " from " << r.sprX << "," << r.sprY << " at "
                << x << "," << y << " scaled " << scale << " dir " << (direction & 1);
        } else {
            if (direction == 0 && n % 2)
                DrawSprite(x, y, r.w, r.h, r.sprX, r.sprY, 0);
            else
                DrawSpriteFlipped(x, y, r.w, r.h, r.sprX, r.sprY, direction, 0);
            ReferenceBlit(expected, x, y, r.w, r.h, r.sprX, r.sprY, direction, 0);
            ASSERT_EQ(FirstDifference(expected), "")
                << "case " << n << ": " << r.w << "x" << r.h << " from " << r.sprX << "," << r.sprY << " at "
                << x << "," << y << " dir " << direction;
            const int lastLine = std::min(y + r.h, 240) - 1;
            if (lastLine >= 0 && lastLine >= y && x < GFX_LINESIZE && x + r.w > 0) {
                ASSERT_EQ(gfxPalette16, gfxPalette16_Data[gfxPaletteLineBuffer[lastLine]])
                    << "case " << n << ": the bank of the last line drawn is left active";
            }
        }
        const uint8_t bank = uint8_t(rng() % 8), index = uint8_t(rng());
        // now and then, so that copies live long enough to be drawn from, cut or whole, many times
        switch (rng() % 40) {
            case 0: SetPaletteEntryPacked(bank, index, int32_t(rng())); break;
            case 1:
                RotatePalette(bank, index, uint8_t(std::min(255, index + int(rng() % 40))),
                              uint8_t(rng() % 2));
                break;
            case 2: CopyPalette(uint8_t(rng() % 8), uint8_t(rng()), bank, index, uint8_t(rng())); break;
            case 3:
                SetLimitedFade(bank, 200, 40, 90, int(rng() % 256), index, index + int(rng() % 60));
                break;
            case 4: {
                // new pixels in part of the sheet, announced as a loader would
                const int x0 = int(rng() % 300), y0 = int(rng() % 280);
                for (int j = y0; j < std::min(y0 + 30, 280); ++j) {
                    for (int i = x0; i < std::min(x0 + 30, 300); ++i)
                        graphicData[j * 300 + i] = (rng() % 3 == 0) ? 0 : uint8_t(rng());
                }
                SheetPixelsWritten(0);
                break;
            }
            default: break;
        }
    }
}

TEST_F(PerfFastPaths, CachedBlitsSeeAWriteToEachGroupTheyUse) {
    // A copy is checked against the write stamps of the groups of 16 palette entries between its lowest
    // and highest index, which are looked at four at a time. Each group in turn is the one a rectangle
    // mostly uses, with one pixel of another group, its lowest or its highest, in a column that moves
    // through the row's groups of 16 and of 8 pixels and its last few pixels (mirrored or not): a write
    // to either group must reach the next draw from the copy, every way round.
    SetActivePalette(0, 0, 256);
    const int w = 27, h = 10; // a group of 16, one of 8 and 3 more
    RandomSheet(w, h);
    auto drawEveryWay = [&](const char *when, int group) {
        for (int direction = 0; direction < 4; ++direction) {
            std::vector<uint16_t> expected = NoisyFrame();
            if (direction == 0)
                DrawSprite(30, 40, w, h, 0, 0, 0);
            else
                DrawSpriteFlipped(30, 40, w, h, 0, 0, direction, 0);
            ReferenceBlit(expected, 30, 40, w, h, 0, 0, direction, 0);
            ASSERT_EQ(FirstDifference(expected), "")
                << when << ", group " << group << ", direction " << direction;
        }
    };
    auto writeEntry = [](uint8_t index) {
        const uint16_t before = gfxPalette16_Data[0][index];
        SetPaletteEntryPacked(0, index, (before & 0x8000) ? 0x000000 : 0xFFFFFF); // red's top bit flips
        ASSERT_NE(gfxPalette16_Data[0][index], before) << "the write must change the colour";
    };
    for (int group = 0; group < 16; ++group) {
        for (int i = 0; i < w * h; ++i)
            graphicData[i] = (rng() % 3 == 0) ? 0 : uint8_t(16 * group + 1 + rng() % 15);
        const int other = 15 - group, column = 7 * group % w;
        const uint8_t odd = uint8_t(16 * other + 1 + rng() % 15), used = uint8_t(16 * group + 1);
        graphicData[(h / 2) * w + column] = odd;
        graphicData[(h / 2 + 1) * w + column] = used;
        SheetPixelsWritten(0);
        // seen, kept, then drawn from the copy
        for (int round = 0; round < 3; ++round) drawEveryWay("before the writes", group);
        writeEntry(odd);
        for (int round = 0; round < 2; ++round) drawEveryWay("after the other group's entry", group);
        writeEntry(used);
        drawEveryWay("after the group's own entry", group);
    }
}

// What every writer of the palettes and the sheets must do to the blits' converted copies. Each case
// loads its sheets through the loaders, draws a rectangle every way (the second sighting of each
// mirroring keeps a copy), changes something, and draws it again, compared with the drawing rules.
class SpriteCacheWriters : public PerfFastPaths {
  public:
    void SetUp() override {
        PerfFastPaths::SetUp();
        files.Write("Data/Sprites/Pad.gif", fixture::EncodeGif(24, 20, Noise(24 * 20)));
        files.Write("Data/Sprites/Sheet.gif", fixture::EncodeGif(24, 20, Noise(24 * 20, true)));
        files.Write("Data/Sprites/Other.gif", fixture::EncodeGif(24, 20, Noise(24 * 20)));
        fixture::Bytes pal;
        for (int i = 0; i < 256 * 3; ++i) pal.U8(uint32_t(rng() & 0xFF));
        files.Write("Data/Palettes/Pal.act", pal);
        for (int i = 0; i < 256; ++i) gfxPalette[i] = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
        ClearGraphicsData();
        AddGraphicsFile("Pad.gif");
        sheet = AddGraphicsFile("Sheet.gif");
        SetActivePalette(0, 0, 256);
    }

    // Random indices, a third of them 0; with `fewGroups` only 1..20 and 48..63, so the sheet uses three
    // groups of 16 palette entries (0, 1 and 3) and writes past them must not matter.
    fixture::ByteVector Noise(size_t count, bool fewGroups = false) {
        fixture::ByteVector v(count);
        for (auto &b : v) {
            const uint32_t r = rng();
            b = (r % 3 == 0) ? 0
                : fewGroups  ? uint8_t(r % 2 ? 1 + r / 6 % 20 : 48 + r / 6 % 16)
                             : uint8_t(1 + r % 255);
        }
        return v;
    }

    // An index from `least` to `most` that the rectangle the cases draw shows.
    int UsedIndex(int least = 1, int most = 255) const {
        const GraphicsSurface &s = gfxSurface[sheet];
        for (int j = 0; j < 12; ++j) {
            for (int i = 0; i < 16; ++i) {
                const uint8_t index = graphicData[s.dataPosition + (3 + j) * s.width + 2 + i];
                if (index >= least && index <= most) return index;
            }
        }
        return least;
    }

    fixture::LooseFiles files;
    int sheet = 0;
};

TEST_F(SpriteCacheWriters, EveryWriterReachesTheNextDraw) {
    // change: what happens between the draws; returns the surface the second draw takes.
    struct Case {
        const char *name;
        std::function<int(SpriteCacheWriters &)> change;
    };
    const Case cases[] = {
        {"packed-entry-in-the-bank",
         [](SpriteCacheWriters &t) {
             for (int i = 1; i < 256; i += 3) SetPaletteEntryPacked(0, uint8_t(i), 0x204080 + i);
             return t.sheet;
         }},
        {"entry-through-the-active-bank",
         [](SpriteCacheWriters &t) {
             SetActivePalette(0, 0, 256);
             for (int i = 1; i < 256; i += 2) SetPaletteEntry(uint8_t(i), uint8_t(i), 9, 200);
             return t.sheet;
         }},
        {"one-used-entry-packed",
         [](SpriteCacheWriters &t) {
             SetPaletteEntryPacked(0, uint8_t(t.UsedIndex()), 0x00FF00);
             return t.sheet;
         }},
        {"one-used-entry-of-a-high-group",
         [](SpriteCacheWriters &t) {
             SetPaletteEntryPacked(0, uint8_t(t.UsedIndex(48)), 0x00FF00);
             return t.sheet;
         }},
        {"entries-the-sheet-does-not-use",
         [](SpriteCacheWriters &t) {
             for (int i = 64; i < 256; ++i) SetPaletteEntryPacked(0, uint8_t(i), 0x0000FF);
             return t.sheet;
         }},
        {"bank-copied-over",
         [](SpriteCacheWriters &t) {
             CopyPalette(4, 0, 0, 0, 255);
             return t.sheet;
         }},
        {"copy-wrapping-past-entry-255-onto-a-used-entry",
         [](SpriteCacheWriters &t) {
             // entries 250 .. 255 and round to 0 .. used (the sheet's indices are at most 20 there)
             CopyPalette(2, 0, 0, 250, uint8_t(t.UsedIndex(1, 20) + 7));
             return t.sheet;
         }},
        {"bank-rotated",
         [](SpriteCacheWriters &t) {
             RotatePalette(0, 0, 255, 1);
             return t.sheet;
         }},
        {"rotation-with-its-start-past-its-end",
         [](SpriteCacheWriters &t) {
             // writes only its end entry, with the start entry's colour
             RotatePalette(0, 100, uint8_t(t.UsedIndex(1, 20)), 0);
             return t.sheet;
         }},
        {"limited-fade-into-the-bank",
         [](SpriteCacheWriters &t) {
             SetLimitedFade(0, 255, 0, 0, 100, 0, 255);
             return t.sheet;
         }},
        {"palette-file-into-the-bank",
         [](SpriteCacheWriters &t) {
             LoadPalette("Pal.act", 0, 0, 0, 256);
             return t.sheet;
         }},
        {"stage-tile-sheet-brings-the-upper-half",
         [](SpriteCacheWriters &t) {
             activeStageList = 1;
             strcpy(rStageList[0].folder, "Zone9");
             fixture::GifOptions options;
             options.palette.assign(768, 0);
             for (auto &b : options.palette) b = uint8_t(t.rng());
             t.files.Write("Data/Stages/Zone9/16x16Tiles.gif",
                           fixture::EncodeGif(16, 16, fixture::ByteVector(256, 1), options));
             SetActivePalette(0, 0, 256);
             LoadStageGIFFile(0);
             return t.sheet;
         }},
        {"lines-moved-to-another-bank",
         [](SpriteCacheWriters &t) {
             SetActivePalette(3, 0, 256);
             return t.sheet;
         }},
        {"one-line-of-the-sprite-in-another-bank",
         [](SpriteCacheWriters &t) {
             SetActivePalette(6, 57, 58);
             return t.sheet;
         }},
        {"sheet-loaded-again-in-the-same-place",
         [](SpriteCacheWriters &t) {
             t.files.Write("Data/Sprites/Sheet.gif", fixture::EncodeGif(24, 20, t.Noise(24 * 20)));
             ClearGraphicsData();
             AddGraphicsFile("Pad.gif");
             return AddGraphicsFile("Sheet.gif");
         }},
        {"removal-makes-room-for-another-sheet-where-it-was",
         [](SpriteCacheWriters &) {
             RemoveGraphicsFile("Data/Sprites/Pad.gif", -1);
             return AddGraphicsFile("Other.gif"); // slot 0, at the offset the sheet had
         }},
        {"removal-moves-the-sheet-onto-a-kept-rectangle",
         [](SpriteCacheWriters &t) {
             // the same rectangle of the sheet before it, kept (from its second sighting on)
             DrawSprite(40, 50, 16, 12, 2, 3, 0);
             DrawSprite(40, 50, 16, 12, 2, 3, 0);
             RemoveGraphicsFile("Data/Sprites/Pad.gif", -1);
             return t.sheet;
         }},
        {"pixels-written-by-hand-and-announced",
         [](SpriteCacheWriters &t) {
             const GraphicsSurface &s = gfxSurface[t.sheet];
             for (int i = 0; i < s.width * s.height; ++i) graphicData[s.dataPosition + i] = uint8_t(255 - i);
             SheetPixelsWritten(t.sheet);
             return t.sheet;
         }},
        {"sheet-made-by-hand-is-never-kept",
         [](SpriteCacheWriters &t) {
             // the slots freed, then the sheet's record made again by hand, drawn, and its pixels
             // changed without a word: only loaders announce pixels
             const GraphicsSurface kept = gfxSurface[t.sheet];
             ClearGraphicsData();
             gfxSurface[t.sheet] = kept;
             DrawSprite(40, 50, 16, 12, 2, 3, t.sheet);
             DrawSprite(40, 50, 16, 12, 2, 3, t.sheet);
             for (int i = 0; i < kept.width * kept.height; ++i) graphicData[kept.dataPosition + i] ^= 0x5A;
             return t.sheet;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        for (int direction = 0; direction < 4; ++direction) {
            const int x = 40 + direction, y = 50, sprX = 2, sprY = 3, w = 16, h = 12;
            std::vector<uint16_t> expected = NoisyFrame();
            DrawSpriteFlipped(x, y, w, h, sprX, sprY, direction, sheet);
            ReferenceBlit(expected, x, y, w, h, sprX, sprY, direction, sheet);
            ASSERT_EQ(FirstDifference(expected), "") << "first draw, direction " << direction;
        }
        const int surface = c.change(*this);
        for (int direction = 0; direction < 4; ++direction) {
            const int x = 40 + direction, y = 50, sprX = 2, sprY = 3, w = 16, h = 12;
            std::vector<uint16_t> expected = NoisyFrame();
            if (direction == 0)
                DrawSprite(x, y, w, h, sprX, sprY, surface);
            else
                DrawSpriteFlipped(x, y, w, h, sprX, sprY, direction, surface);
            ReferenceBlit(expected, x, y, w, h, sprX, sprY, direction, surface);
            ASSERT_EQ(FirstDifference(expected), "") << "second draw, direction " << direction;
        }
    }
}

TEST_F(PerfFastPaths, BlendedBlitsMatchThePerPixelRule) {
    RandomSheet(64, 40);
    const uint16_t *B = blendLookupTable, *S = subtractiveLookupTable;
    for (int n = 0; n < 200; ++n) {
        const int w = 1 + int(rng() % 64), h = 1 + int(rng() % 40);
        const int x = int(rng() % 500) - 40, y = int(rng() % 300) - 30;
        // a few alphas, so consecutive draws often share one
        const int ink = n % 4, alpha = (n / 4) % 3 == 0 ? 1 + int(rng() % 254) : 128;
        std::vector<uint16_t> expected = NoisyFrame();
        switch (ink) {
            case 0: DrawBlendedSprite(x, y, w, h, 0, 0, 0); break;
            case 1: DrawAlphaBlendedSprite(x, y, w, h, 0, 0, alpha, 0); break;
            case 2: DrawAdditiveBlendedSprite(x, y, w, h, 0, 0, alpha, 0); break;
            default: DrawSubtractiveBlendedSprite(x, y, w, h, 0, 0, alpha, 0); break;
        }
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) {
                const int px = x + i, py = y + j;
                if (px < 0 || px >= GFX_LINESIZE || py < 0 || py >= 240) continue;
                const uint8_t index = graphicData[j * 64 + i];
                if (!index) continue;
                const uint16_t src = gfxPalette16_Data[gfxPaletteLineBuffer[py]][index];
                uint16_t &dst = expected[size_t(py * GFX_LINESIZE + px)];
                if (ink == 0) {
                    dst = uint16_t(((src >> 1) & 0x7BDE) + ((dst >> 1) & 0x7BDE));
                    continue;
                }
                uint16_t out = 0;
                for (int shift : {11, 6, 1}) {
                    const int s = (src >> shift) & 31, d = (dst >> shift) & 31;
                    int c = ink == 1   ? B[alpha * 32 + s] + B[(255 - alpha) * 32 + d]
                            : ink == 2 ? std::min(d + B[alpha * 32 + s], 31)
                                       : std::max(d - S[alpha * 32 + s], 0);
                    out = uint16_t(out | c << shift);
                }
                dst = out;
            }
        }
        // The additive blit keeps its terms made from a bank between calls; a colour changed in between
        // must reach the next draw with the same alpha.
        const int entry = 1 + int(rng() % 255);
        for (int b = 0; b < PALETTE_BANK_COUNT; ++b) gfxPalette16_Data[b][entry] ^= 0x0842;
        const std::string difference = FirstDifference(expected);
        ASSERT_EQ(difference, "") << "case " << n << ": ink " << ink << " alpha " << alpha << " " << w << "x"
                                  << h << " at " << x << "," << y;
    }
}

TEST_F(PerfFastPaths, BlendedRectanglesMatchThePerPixelRule) {
    const uint16_t *B = blendLookupTable;
    for (int n = 0; n < 200; ++n) {
        const int w = 1 + int(rng() % 90), h = 1 + int(rng() % 40);
        const int x = int(rng() % 500) - 40, y = int(rng() % 300) - 30;
        const int r = int(rng() % 256), g = int(rng() % 256), b = int(rng() % 256),
                  alpha = 1 + int(rng() % 254);
        std::vector<uint16_t> expected = NoisyFrame();
        DrawRectangle(x, y, w, h, r, g, b, alpha);
        for (int py = std::max(y, 0); py < std::min(y + h, 240); ++py) {
            for (int px = std::max(x, 0); px < std::min(x + w, GFX_LINESIZE); ++px) {
                uint16_t &dst = expected[size_t(py * GFX_LINESIZE + px)];
                const int src[3] = {r >> 3, g >> 3, b >> 3}, shifts[3] = {11, 6, 1};
                uint16_t out = 0;
                for (int k = 0; k < 3; ++k)
                    out = uint16_t(
                        out | (B[alpha * 32 + src[k]] + B[(255 - alpha) * 32 + ((dst >> shifts[k]) & 31)])
                                  << shifts[k]);
                dst = out;
            }
        }
        const std::string difference = FirstDifference(expected);
        ASSERT_EQ(difference, "") << "case " << n << ": alpha " << alpha << " " << w << "x" << h << " at "
                                  << x << "," << y;
    }
}

TEST_F(PerfFastPaths, FloorMatchesThePerPixelRule) {
    // Chunk tiles with every mirroring and some past the store or unmapped; layers smaller than the
    // plane, larger than it, and angles (the axes among them), heights and camera positions that leave
    // the area on any side.
    for (int i = 0; i < TILE_GFX_SIZE; ++i) tileGfx[i] = (rng() % 4 == 0) ? 0 : uint8_t(rng());
    for (int ct = 0; ct < CHUNKTILE_COUNT; ++ct) {
        tile128x128.tileGfxOffset[ct] = (rng() % 50 == 0) ? TILE_GFX_SIZE : int32_t(rng() % TILE_COUNT) * 256;
        tile128x128.tileFlip[ct] = uint8_t(rng() % 4);
    }
    TileLayer &layer = stageLayouts[0];
    for (int i = 0; i < 256 * 256; ++i)
        layer.chunkMap[i] = (rng() % 40 == 0) ? uint16_t(CHUNK_COUNT + 5) : uint16_t(rng() % CHUNK_COUNT);
    Init3DFloorBuffer(0);
    activeTileLayers[0] = 0;
    for (int n = 0; n < 120; ++n) {
        layer.widthInChunks = uint8_t(1 + rng() % 40);
        layer.heightInChunks = uint8_t(1 + rng() % 40);
        // now and then straight along an axis, where one of the steps is 0
        layer.floorAngle = n % 6 == 5 ? 128 * (n / 6 % 4) : int32_t(rng() % 512);
        // every tenth from any height up to the largest, where a pixel steps 2^24 along the plane
        layer.floorY = n % 10 == 9 ? int32_t(rng() % 0x7FFFFFFFu) : int32_t(rng() % (300 << 16));
        layer.floorX = int32_t(rng() % (5000u << 16)) - (400 << 16);
        layer.floorZ = int32_t(rng() % (5000u << 16)) - (400 << 16);
        std::vector<uint16_t> expected = NoisyFrame();
        Draw3DFloorLayer(0);
        const int64_t W = std::min(layer.widthInChunks * 128, 4096),
                      H = std::min(layer.heightInChunks * 128, 4096);
        const int64_t sin = SinValueM7[layer.floorAngle], cos = CosValueM7[layer.floorAngle];
        for (int i = 4; i < 112; ++i) {
            const int line = 128 + i;
            const uint16_t *pal = gfxPalette16_Data[gfxPaletteLineBuffer[line]];
            const int64_t dist = layer.floorY / (i * 512), S = sin * dist;
            const int64_t stepX = (-cos * dist) >> 8, stepZ = S >> 8;
            int64_t x = ((S * 3) >> 2) - SCREEN_CENTER * stepX + (layer.floorX >> 4);
            int64_t z = ((dist * cos * 3) >> 2) - SCREEN_CENTER * stepZ + (layer.floorZ >> 4);
            for (int px = 0; px < GFX_LINESIZE; ++px, x += stepX, z += stepZ) {
                if ((x >> 12) < 0 || (x >> 12) >= W || (z >> 12) < 0 || (z >> 12) >= H) continue;
                const uint16_t t = tile3DFloorBuffer[(z >> 16) * 256 + (x >> 16)];
                if (t >= CHUNKTILE_COUNT || tile128x128.tileGfxOffset[t] > TILE_GFX_SIZE - 256) continue;
                int tx = int((x >> 12) & 15), tz = int((z >> 12) & 15);
                if (tile128x128.tileFlip[t] & 1) tx = 15 - tx;
                if (tile128x128.tileFlip[t] & 2) tz = 15 - tz;
                const uint8_t index = tileGfx[tile128x128.tileGfxOffset[t] + tz * 16 + tx];
                if (index) expected[size_t(line * GFX_LINESIZE + px)] = pal[index];
            }
        }
        const std::string difference = FirstDifference(expected);
        ASSERT_EQ(difference, "") << "case " << n << ": " << int(layer.widthInChunks) << "x"
                                  << int(layer.heightInChunks) << " chunks, angle " << layer.floorAngle
                                  << " height " << layer.floorY << " at " << layer.floorX << ","
                                  << layer.floorZ;
    }
}

TEST_F(PerfFastPaths, VerticalScrollMatchesThePerPixelRule) {
    // Columns are drawn in blocks of a layer tile column: screens whose width and scroll leave partial
    // blocks at both edges, columns of different parallax entries and large deformations (so neighbours
    // read far-apart tile rows), layers short enough that a column wraps round them, every mirroring,
    // both planes, tiles past the store and chunks past the mapping table.
    const struct { int width, stride; } screens[] = {{424, 432}, {320, 320}, {100, 112}, {17, 32}, {1, 16}};
    for (int i = 0; i < TILE_GFX_SIZE; ++i) tileGfx[i] = (rng() % 4 == 0) ? 0 : uint8_t(rng());
    for (int ct = 0; ct < CHUNKTILE_COUNT; ++ct) {
        tile128x128.tileGfxOffset[ct] = (rng() % 50 == 0) ? TILE_GFX_SIZE : int32_t(rng() % TILE_COUNT) * 256;
        tile128x128.tileFlip[ct] = uint8_t(rng() % 4);
        tile128x128.tilePlane[ct] = uint8_t(rng() % 2);
    }
    TileLayer &layer = stageLayouts[0];
    activeTileLayers[0] = 0;
    for (int n = 0; n < 100; ++n) {
        const auto &screen = screens[n % 5];
        SetScreenRenderSize(screen.width, screen.stride);
        const int width = 1 + int(rng() % 4), height = 1 + int(rng() % 6), W = width * 128, H = height * 128;
        layer.widthInChunks = uint8_t(width);
        layer.heightInChunks = uint8_t(height);
        layer.layerKind = LAYER_VSCROLL;
        layer.waveOffset = int(rng() % 256);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                layer.chunkMap[y * 256 + x] =
                    (rng() % 30 == 0) ? uint16_t(CHUNK_COUNT + 1) : uint16_t(rng() % 64);
        }
        const int entries = 1 + int(rng() % 4);
        for (int col = 0; col < W; ++col) layer.scrollIndexMap[col] = uint8_t(n % 3 ? rng() % entries : 0);
        for (int e = 1; e < 4; ++e) {
            vParallax.scrollPixel[e] = int(rng() % uint32_t(H));
            vParallax.waveEnabled[e] = uint8_t(rng() % 2);
        }
        const int amplitude = n % 4 == 0 ? 0 : int(rng() % 120);
        for (int i = 0; i < 256; ++i)
            bgDeformationData0[i] = amplitude ? int(rng() % (2 * amplitude + 1)) - amplitude : 0;
        for (int i = 256; i < DEFORMATION_SIZE; ++i) bgDeformationData0[i] = bgDeformationData0[i - 256];
        xScrollOffset = int(rng() % 2000) - 500;
        yScrollOffset = int(rng() % uint32_t(H));
        tLayerMidPoint = uint8_t(rng() % 2);
        const int plane = tLayerMidPoint == 0 ? 1 : 0;
        lastYSize = -1;

        std::vector<uint16_t> expected = NoisyFrame();
        const uint16_t *pal = gfxPalette16_Data[gfxPaletteLineBuffer[0]];
        const int start = (xScrollOffset + layer.waveOffset) & 255;
        for (int c = 0; c < SCREEN_XSIZE; ++c) {
            const int column = ((xScrollOffset + c) % W + W) % W;
            const int e = layer.scrollIndexMap[column];
            int y = e == 0 ? yScrollOffset : vParallax.scrollPixel[e];
            if (e == 0 || vParallax.waveEnabled[e] == 1) y += bgDeformationData0[(start + c) % 256];
            if (y < 0) y += H;
            if (y >= H) y -= H;
            for (int s = 0; s < 240; ++s) {
                const int row = (y + s) % H;
                const int chunk = layer.chunkMap[(row >> 7) * 256 + (column >> 7)];
                if (chunk >= CHUNK_COUNT) continue;
                const int ct = chunk * 64 + ((row >> 4) & 7) * 8 + ((column >> 4) & 7);
                if (tile128x128.tilePlane[ct] != plane || tile128x128.tileGfxOffset[ct] > TILE_GFX_SIZE - 256)
                    continue;
                int tx = column & 15, ty = row & 15;
                if (tile128x128.tileFlip[ct] & 1) tx = 15 - tx;
                if (tile128x128.tileFlip[ct] & 2) ty = 15 - ty;
                const uint8_t index = tileGfx[tile128x128.tileGfxOffset[ct] + ty * 16 + tx];
                if (index) expected[size_t(s * GFX_LINESIZE + c)] = pal[index];
            }
        }
        DrawVLineScrollLayer(0);
        const std::string difference = FirstDifference(expected);
        ASSERT_EQ(difference, "") << "case " << n << ": screen " << screen.width << ", " << width << "x"
                                  << height << " chunks, scroll " << xScrollOffset << "," << yScrollOffset
                                  << " amplitude " << amplitude << " plane " << plane;
        ASSERT_EQ(gfxPalette16, pal) << "case " << n << ": the bank of line 0 is left active";
    }
}

} // namespace
