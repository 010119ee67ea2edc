// Baking TrueType glyphs through stb_truetype into one page and its BMFont descriptor.
#include "tools/quill/font/font_bake.h"

#include "tools/quill/common/utf8.h"

#include <stb/stb_image_write.h>
#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>

namespace quill::font {

namespace {

// Turns a set of code points into glyph bitmaps, places them on one page, and encodes that page
// and its text descriptor in memory. BakeFont drives the work: it checks font and options,
// rasterizes and optionally blurs each glyph, then hands PackShelves pointers to the PagePlace
// part of its glyphs. The packer's x and y so land in the very records that the pixel copy and the
// descriptor read afterwards. The two character parsers append to a caller's string, which
// BakeFont sorts and frees of duplicates. Coverage is one byte per pixel, row by row, and stays
// empty for a glyph without a box.
struct Glyph : PagePlace {
    char32_t id;
    int xOffset = 0, yOffset = 0;
    int xAdvance = 0;
    std::vector<uint8_t> coverage;
};

// Keeps messages plain ASCII: 65 becomes 'A' (65), while 0xE9 becomes U+00E9, padded to at least
// four hex digits.
std::string CodeText(char32_t c) {
    char text[32];
    if (c >= 32 && c < 127)
        std::snprintf(text, sizeof text, "'%c' (%u)", char(c), unsigned(c));
    else
        std::snprintf(text, sizeof text, "U+%04X", unsigned(c));
    return text;
}

// Box filter of k x k pixels over the glyph's coverage; the glyph grows by k - 1 pixels and its
// offsets move so that its centre stays (within half a pixel for an even k).
void Prefilter(Glyph &g, int k) {
    // An empty glyph has to stay empty. Growing it would give a space a box of k - 1 pixels a
    // side.
    if (k <= 1 || g.width == 0 || g.height == 0) return;
    const int w = g.width + k - 1, h = g.height + k - 1;
    auto at = [](int x, int y, int width) { return size_t(y) * size_t(width) + size_t(x); };
    // Summing along rows first and down columns second costs about 2k additions a pixel instead of
    // k * k. The sums stay unrounded ints, so rounding happens once, at the end.
    std::vector<int> across(size_t(w) * size_t(g.height), 0);
    // Output pixel x gathers source pixels x - k + 1 to x, clipped to the glyph. With k = 3 and a
    // width of 5 the row grows to 7: x = 0 reads source 0 alone and x = 6 reads source 4 alone.
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < w; ++x)
            for (int i = std::max(0, x - k + 1); i <= std::min(x, g.width - 1); ++i)
                across[at(x, y, w)] += g.coverage[at(i, y, g.width)];
    std::vector<uint8_t> out(size_t(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int j = std::max(0, y - k + 1); j <= std::min(y, g.height - 1); ++j)
                sum += across[at(x, j, w)];
            // The divisor is the full k * k even at the rim, where pixels outside the glyph count
            // as zero, so edges fade out. For k = 3 a solid area gives (2295 + 4) / 9 = 255 and a
            // lone full pixel gives 28.
            out[at(x, y, w)] = uint8_t((sum + k * k / 2) / (k * k));
        }
    g.coverage = std::move(out);
    g.width = w;
    g.height = h;
    // Half of the growth goes before the glyph: k = 3 moves it by 1, and k = 4 also by 1, leaving
    // 2 of its 3 new pixels on the far side. The advance is untouched, so text keeps its spacing.
    g.xOffset -= (k - 1) / 2;
    g.yOffset -= (k - 1) / 2;
}

// Callback for the PNG writer, with the destination vector as context. It appends, so the result
// does not depend on how many pieces arrive.
void WritePng(void *context, void *data, int size) {
    auto *out = static_cast<std::vector<uint8_t> *>(context);
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    out->insert(out->end(), bytes, bytes + size);
}

std::vector<uint8_t> EncodePng(const std::vector<uint8_t> &rgba, int width, int height) {
    std::vector<uint8_t> png;
    // The last argument is the row stride in bytes; rows are tightly packed at 4 bytes a pixel.
    stbi_write_png_to_func(WritePng, &png, width, height, 4, rgba.data(), width * 4);
    return png;
}

} // namespace

// x and y are the next free corner and shelf is the tallest rectangle in the current row. The pass
// is greedy and never returns to gaps above shorter rectangles, which is why the order matters.
// Positions are written along the way, so after false some belong to the failed try; BakeFont
// calls again with a larger page and overwrites them.
bool PackShelves(std::vector<PagePlace *> &order, int width, int height, int spacing, bool even) {
    // Half-size pages take every glyph at an even position: the alignment comes first, so the
    // fit is tested where the glyph will stand and a glyph it pushes past the edge starts a shelf.
    auto align = [even](int v) { return even ? (v + 1) & ~1 : v; };
    int x = align(spacing), y = align(spacing), shelf = 0;
    for (PagePlace *g : order) {
        int w = g->width, h = g->height;
        // Empty rectangles use up neither room nor spacing.
        if (w == 0 || h == 0) {
            g->x = g->y = 0;
            continue;
        }
        x = align(x);
        if (x + w + spacing > width) {
            x = align(spacing);
            // With spacing 4, y = 4 and a shelf 9 high, the next shelf would start at 17 and is
            // moved to 18 when even.
            y = align(y + shelf + spacing);
            shelf = 0;
        }
        // The width is tested again because a rectangle can be too wide even at the start of a
        // fresh shelf.
        if (x + w + spacing > width || y + h + spacing > height) return false;
        g->x = x;
        g->y = y;
        x += w + spacing;
        shelf = std::max(shelf, h);
    }
    return true;
}

// Appends to out, so several calls build one set. Empty text succeeds and adds nothing; on a bad
// item the ranges before it have already been added.
bool ParseCharacterRanges(std::string_view text, std::u32string &out, std::string &error) {
    std::string s(text);
    for (char &c : s)
        if (c == ',') c = ' ';
    std::istringstream in(s);
    std::string item;
    auto number = [&](const std::string &t, unsigned long &v) {
        if (t.empty()) return false;
        char *end = nullptr;
        // Base 0 picks the base from the prefix: 0x for hex, a leading 0 for octal (010 is 8),
        // otherwise decimal.
        v = std::strtoul(t.c_str(), &end, 0);
        // The whole item must be consumed. strtoul accepts a minus sign and wraps the value round,
        // so the sign is refused separately; the upper limit also bounds the loop that expands a
        // range.
        return end && *end == 0 && t[0] != '-' && v <= 0x10FFFF;
    };
    while (in >> item) {
        // The search skips the first character, so "-5" is not split at its sign but goes whole to
        // number, which refuses it.
        size_t dash = item.find('-', 1);
        unsigned long a = 0, b = 0;
        // A single code point becomes a range of one: the comma expression sets b to a.
        bool ok = dash == std::string::npos
                      ? number(item, a) && (b = a, true)
                      : number(item.substr(0, dash), a) && number(item.substr(dash + 1), b);
        if (!ok || b < a) {
            error = "'" + item + "' is no character range (write 32-126, 0x3041-0x3096 or 65)";
            return false;
        }
        for (unsigned long c = a; c <= b; ++c) out.push_back(char32_t(c));
    }
    return true;
}

// Decodes into a local string first, so invalid text leaves out as it was.
bool CharactersOfText(std::string_view utf8, std::u32string &out, std::string &error) {
    std::u32string all;
    size_t bad = 0;
    if (!DecodeUtf8(utf8, all, &bad)) {
        error = "not valid UTF-8 at byte " + std::to_string(bad);
        return false;
    }
    for (char32_t c : all)
        if (c >= 32 && c != 127) out.push_back(c);
    return true;
}

std::optional<BakedFont> BakeFont(const std::vector<uint8_t> &fontFile, const std::string &fontName,
                                  const FontOptions &options, Diagnostics &diag) {
    // The caller's diag may already hold errors; comparing with this count shows whether this bake
    // added its own.
    int errorsBefore = diag.ErrorCount();
    int offset = stbtt_GetFontOffsetForIndex(fontFile.data(), options.faceIndex);
    stbtt_fontinfo info;
    if (fontFile.size() < 12 || offset < 0 || size_t(offset) >= fontFile.size() ||
        !stbtt_InitFont(&info, fontFile.data(), offset)) {
        diag.Error(fontName, 0,
                   "not a TrueType font (or no face " + std::to_string(options.faceIndex) + " in it)");
        return std::nullopt;
    }
    // Written as a negated range so that a NaN, which fails every comparison, is refused too.
    if (!(options.size >= 1 && options.size <= 512)) {
        diag.Error(fontName, 0,
                   "a size of " + std::to_string(options.size) + " pixels cannot be baked (1 to 512)");
        return std::nullopt;
    }
    if (options.prefilter < 1 || options.prefilter > kMaxPrefilter) {
        diag.Error(fontName, 0,
                   "a prefilter of " + std::to_string(options.prefilter) + " pixels cannot be baked (1 to " +
                       std::to_string(kMaxPrefilter) + ")");
        return std::nullopt;
    }
    // The lower clamp matches the 16 x 16 page the search starts with, so at least one size is
    // tried.
    int maxPage = std::clamp(options.maxPage, 16, kMaxPageSide);
    // Four pixels on the full page leave two between glyphs on the half page.
    int spacing = std::max(options.spacing, options.halfPage ? 4 : 0);

    // The set drops duplicates and yields ascending codes, the order the descriptor's lines keep.
    std::set<char32_t> wanted(options.characters.begin(), options.characters.end());
    std::vector<char32_t> missing;
    std::vector<Glyph> glyphs;
    const float scale = stbtt_ScaleForPixelHeight(&info, float(options.size));
    for (char32_t c : wanted) {
        if (c > 0xFFFF) {
            diag.Error(fontName, 0,
                       CodeText(c) + " lies outside the 16-bit characters the engine's text holds");
            continue;
        }
        if (c < 32) continue; // control characters are never drawn
        // Index 0 means that the font has no such glyph. Space is exempt, so a font is not faulted
        // for lacking it.
        if (stbtt_FindGlyphIndex(&info, int(c)) == 0 && c != 32) {
            missing.push_back(c);
            continue;
        }
        Glyph g;
        g.id = c;
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&info, int(c), &advance, &bearing);
        g.xAdvance = int(std::lround(advance * scale));
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        // The box is in pixels with y pointing down from the baseline, so y0 is negative above it.
        // A letter 20 pixels tall on the baseline has y0 = -20; with a base of 25 its yOffset ends
        // up as 5.
        stbtt_GetCodepointBitmapBox(&info, int(c), scale, scale, &x0, &y0, &x1, &y1);
        g.width = std::max(0, x1 - x0);
        g.height = std::max(0, y1 - y0);
        g.xOffset = x0;
        g.yOffset = y0; // relative to the baseline for now
        if (g.width && g.height) {
            g.coverage.assign(size_t(g.width) * size_t(g.height), 0);
            stbtt_MakeCodepointBitmap(&info, g.coverage.data(), g.width, g.height, g.width, scale, scale,
                                      int(c));
            // Has to run before packing, because it changes the glyph's size.
            Prefilter(g, options.prefilter);
        }
        // Glyphs without pixels are kept as well, since their descriptor line carries the advance.
        glyphs.push_back(std::move(g));
    }
    if (!missing.empty()) {
        std::string list;
        for (size_t i = 0; i < missing.size() && i < 12; ++i) list += (i ? ", " : "") + CodeText(missing[i]);
        if (missing.size() > 12) list += " and " + std::to_string(missing.size() - 12) + " more";
        std::string message = "the font has no glyph for " + list;
        if (options.skipMissing)
            diag.Warning(fontName, 0, message + "; left out");
        else
            diag.Error(fontName, 0, message + " (--skip-missing leaves them out)");
    }
    if (glyphs.size() > kMaxGlyphs)
        diag.Error(fontName, 0,
                   std::to_string(glyphs.size()) + " glyphs: a font slot of the engine holds at most " +
                       std::to_string(kMaxGlyphs));
    // Also reached when every wanted character was missing and skipped; stays quiet if an error
    // already explains the empty set.
    if (glyphs.empty() && diag.ErrorCount() == errorsBefore) diag.Error(fontName, 0, "no characters to bake");
    // Errors since the option checks are gathered and tested here, so one run reports them
    // together.
    if (diag.ErrorCount() != errorsBefore) return std::nullopt;

    int ascent = 0, descent = 0, lineGap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &lineGap);
    BakedFont baked;
    // For ascent 1900, descent -500, no line gap and a size of 24, the scale is 0.01: base 19,
    // line height 24.
    baked.base = int(std::lround(ascent * scale));
    baked.lineHeight = int(std::lround((ascent - descent + lineGap) * scale));
    for (Glyph &g : glyphs) g.yOffset += baked.base; // the engine measures from the line's top

    // These point into glyphs, which must not grow or be reordered from here on. Sorting the
    // pointers leaves glyphs in code order.
    std::vector<PagePlace *> order;
    for (Glyph &g : glyphs) order.push_back(&g);
    std::stable_sort(order.begin(), order.end(), [](const PagePlace *a, const PagePlace *b) {
        return a->height != b->height ? a->height > b->height : a->width > b->width;
    });
    // The smallest power-of-two page, growing wider first, then taller.
    int width = 0, height = 0;
    // Tries 16 x 16, 32 x 16, 32 x 32, 64 x 32 and so on, packing afresh each time. A maxPage of
    // 100 ends the search after 64 x 64.
    for (int w = 16, h = 16; w <= maxPage && h <= maxPage; (w <= h ? w : h) *= 2) {
        if (PackShelves(order, w, h, spacing, options.halfPage)) {
            width = w;
            height = h;
            break;
        }
    }
    if (!width) {
        diag.Error(fontName, 0,
                   std::to_string(glyphs.size()) + " glyphs at " + std::to_string(int(options.size)) +
                       " pixels do not fit a " + std::to_string(maxPage) + " x " + std::to_string(maxPage) +
                       " page: bake fewer characters or a smaller size");
        return std::nullopt;
    }
    baked.pageWidth = width;
    baked.pageHeight = height;
    baked.glyphCount = glyphs.size();

    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4, 0);
    // Colour is white even where alpha is 0, so filtered samples at a glyph's edge mix in no dark
    // fringe.
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 1] = rgba[i + 2] = 255;
    for (const Glyph &g : glyphs)
        for (int row = 0; row < g.height; ++row)
            for (int col = 0; col < g.width; ++col)
                rgba[(size_t(g.y + row) * size_t(width) + size_t(g.x + col)) * 4 + 3] =
                    g.coverage[size_t(row) * size_t(g.width) + size_t(col)];
    if (options.fullPage) baked.fullPng = EncodePng(rgba, width, height);
    if (options.halfPage) {
        // Both sides are powers of two from 16 up, so halving is exact.
        int hw = width / 2, hh = height / 2;
        std::vector<uint8_t> half(size_t(hw) * size_t(hh) * 4, 255);
        for (int y = 0; y < hh; ++y)
            for (int x = 0; x < hw; ++x) {
                // Glyphs stand at even positions at least 4 pixels apart, so a 2 x 2 block never
                // mixes two of them.
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        sum += rgba[(size_t(2 * y + dy) * size_t(width) + size_t(2 * x + dx)) * 4 + 3];
                // Adding 2 rounds to nearest: two full and two empty pixels give (510 + 2) / 4 =
                // 128.
                half[(size_t(y) * size_t(hw) + size_t(x)) * 4 + 3] = uint8_t((sum + 2) / 4);
            }
        baked.halfPng = EncodePng(half, hw, hh);
    }

    // One-character line ends: the engine's line reader would take "\r\n" as two lines.
    std::ostringstream d;
    // Without a slash, npos + 1 wraps to 0 and the whole name is kept.
    std::string face = fontName.substr(fontName.find_last_of('/') + 1);
    // A double quote inside the name would end the quoted value early.
    for (char &c : face)
        if (c == '"') c = '\'';
    d << "info face=\"" << face << "\" size=" << int(std::lround(options.size))
      << " bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1 padding=0,0,0,0 spacing="
      << spacing << "," << spacing << "\n";
    d << "common lineHeight=" << baked.lineHeight << " base=" << baked.base << " scaleW=" << width
      << " scaleH=" << height << " pages=1 packed=0\n";
    d << "page id=0 file=\"" << options.pageFile << "\"\n";
    d << "chars count=" << glyphs.size() << "\n";
    for (const Glyph &g : glyphs)
        d << "char id=" << uint32_t(g.id) << " x=" << g.x << " y=" << g.y << " width=" << g.width
          << " height=" << g.height << " xoffset=" << g.xOffset << " yoffset=" << g.yOffset
          << " xadvance=" << g.xAdvance << " page=0 chnl=15\n";
    baked.descriptor = d.str();
    return baked;
}

} // namespace quill::font
