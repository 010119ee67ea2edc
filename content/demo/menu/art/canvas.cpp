// Canvas, shapes, gradients, text and PNG output of the menu art generator.
#include "canvas.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <stb/stb_image_write.h>
#include <stb/stb_truetype.h>

namespace art {

// Rasterises shapes, gradients and TrueType text in software into a float RGBA canvas and saves it
// as PNG. Shape and gradient functions return closures over copied values, one giving the distance
// from an outline, the other a colour; Canvas::Fill samples both at pixel centres and turns
// distance into edge coverage. Text gathers its glyphs in a coverage mask instead, and both paths
// end in Blend, which composites over what is already there, so later calls cover earlier ones.
// Pixels are held premultiplied, while colours passed in and handed back by At are straight alpha.
Colour Rgb(uint32_t rgb, float alpha) {
    return {float((rgb >> 16) & 255) / 255.0f, float((rgb >> 8) & 255) / 255.0f, float(rgb & 255) / 255.0f,
            alpha};
}

// Clamping t makes both gradients hold their end colours beyond their ends. Alpha is mixed too, so
// a gradient can fade out.
Colour Mix(const Colour &a, const Colour &b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Colour Shade(const Colour &c, float f) {
    return {std::clamp(c.r * f, 0.0f, 1.0f), std::clamp(c.g * f, 0.0f, 1.0f), std::clamp(c.b * f, 0.0f, 1.0f),
            c.a};
}

Colour WithAlpha(const Colour &c, float alpha) {
    return {c.r, c.g, c.b, alpha};
}

Paint Solid(const Colour &c) {
    return [c](float, float) { return c; };
}

// The mix factor is the point's projection on the axis over the squared length. From (0, 0) to (0,
// 10), the point (3, 5) gives 50 / 100 = 0.5, whatever its x. With equal ends the floor on length2
// avoids a division by zero and the result is colour a.
Paint LinearGradient(Vec2 from, Vec2 to, const Colour &a, const Colour &b) {
    float dx = to.x - from.x, dy = to.y - from.y;
    float length2 = std::max(1e-6f, dx * dx + dy * dy);
    return [=](float x, float y) { return Mix(a, b, ((x - from.x) * dx + (y - from.y) * dy) / length2); };
}

// The radius is a plain divisor here, so it has to be above zero.
Paint RadialGradient(Vec2 centre, float radius, const Colour &inner, const Colour &outer) {
    return
        [=](float x, float y) { return Mix(inner, outer, std::hypot(x - centre.x, y - centre.y) / radius); };
}

Sdf Circle(Vec2 c, float r) {
    return [=](float x, float y) { return std::hypot(x - c.x, y - c.y) - r; };
}

// A ring is a band around its middle radius: outer 10 and inner 6 give mid 8 and half 2, so a
// point 9 from the centre gets 1 - 2 = -1, inside.
Sdf Ring(Vec2 c, float outer, float inner) {
    float mid = 0.5f * (outer + inner), half = 0.5f * (outer - inner);
    return [=](float x, float y) { return std::fabs(std::hypot(x - c.x, y - c.y) - mid) - half; };
}

Sdf RoundedBox(float x0, float y0, float x1, float y1, float radius) {
    float cx = 0.5f * (x0 + x1), cy = 0.5f * (y0 + y1);
    // The half sizes are those of an inner box shrunk by the radius, which the last subtraction
    // grows back with round corners. The radius may be at most half the shorter side, or they turn
    // negative.
    float hx = 0.5f * (x1 - x0) - radius, hy = 0.5f * (y1 - y0) - radius;
    return [=](float x, float y) {
        float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
        float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
        // The first term counts outside the inner box, the second inside it. For a box from 0 to
        // 10 with radius 2, the point (10, 5) gives 2 + 0 - 2 = 0, on the edge, and the centre
        // gives 0 - 3 - 2 = -5.
        return outside + std::min(std::max(qx, qy), 0.0f) - radius;
    };
}

Sdf Capsule(Vec2 a, Vec2 b, float r) {
    return [=](float x, float y) {
        float px = x - a.x, py = y - a.y, bx = b.x - a.x, by = b.y - a.y;
        // h is the nearest point's place along the segment, clamped so that the ends come out
        // round. Equal end points give h = 0 and so a circle.
        float h = std::clamp((px * bx + py * by) / std::max(1e-6f, bx * bx + by * by), 0.0f, 1.0f);
        return std::hypot(px - bx * h, py - by * h) - r;
    };
}

// Takes the distance to the nearest edge and its sign from an even-odd count, so the points may
// run either way round. The last point joins the first by itself; an empty list yields 1e30
// everywhere and covers nothing.
Sdf Polygon(std::vector<Vec2> p) {
    return [p](float x, float y) {
        float best = 1e30f;
        bool inside = false;
        for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
            float ex = p[j].x - p[i].x, ey = p[j].y - p[i].y;
            float wx = x - p[i].x, wy = y - p[i].y;
            float h = std::clamp((wx * ex + wy * ey) / std::max(1e-6f, ex * ex + ey * ey), 0.0f, 1.0f);
            best = std::min(best, std::hypot(wx - ex * h, wy - ey * h));
            // Counts edges crossed to the right of the point. Comparing with > on both ends counts
            // a shared corner once and skips level edges, which would otherwise divide by zero
            // below.
            if ((p[i].y > y) != (p[j].y > y) &&
                x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
                inside = !inside;
        }
        return inside ? -best : best;
    };
}

// Combining by min and max keeps the zero line right, though the values further off may not be
// true distances. Coverage needs them just near the edge.
Sdf Union(Sdf a, Sdf b) {
    return [=](float x, float y) { return std::min(a(x, y), b(x, y)); };
}
Sdf Subtract(Sdf a, Sdf b) {
    return [=](float x, float y) { return std::max(a(x, y), -b(x, y)); };
}
Sdf Intersect(Sdf a, Sdf b) {
    return [=](float x, float y) { return std::max(a(x, y), b(x, y)); };
}
Sdf Grow(Sdf a, float amount) {
    return [=](float x, float y) { return a(x, y) - amount; };
}

std::vector<Vec2> Star(Vec2 c, float outer, float inner, int points, float turn) {
    std::vector<Vec2> p;
    for (int i = 0; i < 2 * points; ++i) {
        // Odd steps take the inner radius, so five points make ten corners 36 degrees apart.
        // Starting at -90 degrees puts the first tip at the top, as y runs downwards.
        float angle = float(M_PI) * float(i) / float(points) - float(M_PI) / 2 + turn;
        float r = i % 2 ? inner : outer;
        p.push_back({c.x + r * std::cos(angle), c.y + r * std::sin(angle)});
    }
    return p;
}

std::vector<Vec2> RegularPolygon(Vec2 c, float r, int sides, float turn) {
    std::vector<Vec2> p;
    for (int i = 0; i < sides; ++i) {
        float angle = 2 * float(M_PI) * float(i) / float(sides) - float(M_PI) / 2 + turn;
        p.push_back({c.x + r * std::cos(angle), c.y + r * std::sin(angle)});
    }
    return p;
}

// ---- fonts ----

Font::Font(const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        std::fprintf(stderr, "menu_art: cannot open the font %s\n", path.c_str());
        std::exit(1);
    }
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    // stb_truetype reads glyphs straight from this buffer and keeps a pointer to it, so data_ must
    // stay unchanged for as long as the font is used.
    data_.resize(size_t(size));
    size_t got = std::fread(data_.data(), 1, data_.size(), f);
    std::fclose(f);
    auto *info = new stbtt_fontinfo;
    if (got != data_.size() ||
        !stbtt_InitFont(info, data_.data(), stbtt_GetFontOffsetForIndex(data_.data(), 0))) {
        std::fprintf(stderr, "menu_art: %s is no font\n", path.c_str());
        std::exit(1);
    }
    info_ = info;
}

Font::~Font() {
    // The cast back is needed, since deleting through a void pointer is undefined. Copying is
    // disabled in the class, so the block is freed once.
    delete static_cast<stbtt_fontinfo *>(info_);
}

// Sums advances and kerning exactly as the pen moves in Canvas::Text, which relies on this for
// alignment and for the size of its mask. Change both together.
float Font::Width(const std::u32string &text, float pixels) const {
    auto *info = static_cast<const stbtt_fontinfo *>(info_);
    float scale = stbtt_ScaleForPixelHeight(info, pixels);
    float width = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(info, int(text[i]), &advance, &bearing);
        width += float(advance) * scale;
        if (i + 1 < text.size())
            width += float(stbtt_GetCodepointKernAdvance(info, int(text[i]), int(text[i + 1]))) * scale;
    }
    return width;
}

// The lead byte tells how many bytes follow, each adding six bits: E3 83 88 starts as 3, becomes
// 195, then 12488 (U+30C8). Input is not validated; a sequence cut short by the end of the string
// yields the bits read so far.
std::u32string Utf8(const std::string &s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp = c;
        int extra = 0;
        if (c >= 0xF0)
            cp = c & 7, extra = 3;
        else if (c >= 0xE0)
            cp = c & 15, extra = 2;
        else if (c >= 0xC0)
            cp = c & 31, extra = 1;
        ++i;
        for (int k = 0; k < extra && i < s.size(); ++k, ++i)
            cp = cp << 6 | (static_cast<unsigned char>(s[i]) & 63);
        out.push_back(cp);
    }
    return out;
}

// ---- canvas ----

Canvas::Canvas(int width, int height)
    : width_(width), height_(height), rgba_(size_t(width) * height * 4, 0.0f) {}

void Canvas::Clear(const Colour &c) {
    for (size_t i = 0; i < rgba_.size(); i += 4) {
        rgba_[i] = c.r * c.a;
        rgba_[i + 1] = c.g * c.a;
        rgba_[i + 2] = c.b * c.a;
        rgba_[i + 3] = c.a;
    }
}

// Source-over on premultiplied values: white at half coverage over an empty pixel stores 0.5 in
// all four channels, which At turns back into white with alpha 0.5. The range test lets callers
// draw partly off the canvas.
void Canvas::Blend(int x, int y, const Colour &c, float coverage) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    float a = std::clamp(c.a * coverage, 0.0f, 1.0f);
    if (a <= 0) return;
    float *p = &rgba_[(size_t(y) * width_ + x) * 4];
    p[0] = c.r * a + p[0] * (1 - a);
    p[1] = c.g * a + p[1] * (1 - a);
    p[2] = c.b * a + p[2] * (1 - a);
    p[3] = a + p[3] * (1 - a);
}

void Canvas::Fill(const Sdf &shape, const Paint &paint, float x0, float y0, float x1, float y1, float alpha) {
    // The box limits the work, not the shape: two spare pixels leave room for soft edges, and
    // whatever of the shape lies beyond them is cut off.
    int ix0 = std::max(0, int(std::floor(x0)) - 2), iy0 = std::max(0, int(std::floor(y0)) - 2);
    int ix1 = std::min(width_, int(std::ceil(x1)) + 2), iy1 = std::min(height_, int(std::ceil(y1)) + 2);
    for (int y = iy0; y < iy1; ++y)
        for (int x = ix0; x < ix1; ++x) {
            float px = float(x) + 0.5f, py = float(y) + 0.5f;
            // Coverage falls from 1 at half a pixel inside to 0 at half a pixel outside, and is
            // 0.5 on the edge itself.
            float coverage = std::clamp(0.5f - shape(px, py), 0.0f, 1.0f);
            if (coverage > 0) Blend(x, y, paint(px, py), coverage * alpha);
        }
}

void Canvas::FillRect(float x0, float y0, float x1, float y1, const Paint &paint) {
    // Edges on whole coordinates come out sharp, so one-pixel columns laid side by side neither
    // overlap nor leave a seam; fractional edges are blended.
    Fill(RoundedBox(x0, y0, x1, y1, 0.0f), paint, x0, y0, x1, y1);
}

void Canvas::Text(const Font &font, const std::string &utf8, float x, float y, float pixels,
                  const Paint &paint, int align, float outline, const Colour &outlineColour) {
    auto *info = static_cast<const stbtt_fontinfo *>(font.Info());
    std::u32string text = Utf8(utf8);
    float scale = stbtt_ScaleForPixelHeight(info, pixels);
    float width = font.Width(text, pixels);
    float pen = x - (align == 1 ? width * 0.5f : align == 2 ? width : 0.0f);

    // coverage of the whole line in one mask, so that an outline can be grown around it
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(info, &ascent, &descent, &gap);
    // Leaves room around the line for the outline and its soft edge, so that growing the mask is
    // not cut at the border.
    int pad = int(std::ceil(outline)) + 2;
    int mx0 = int(std::floor(pen)) - pad, my0 = int(std::floor(y - float(ascent) * scale)) - pad;
    int mw = int(std::ceil(width)) + 2 * pad + 4,
        mh = int(std::ceil(float(ascent - descent) * scale)) + 2 * pad + 4;
    std::vector<float> mask(size_t(mw) * mh, 0.0f);
    for (size_t i = 0; i < text.size(); ++i) {
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(info, int(text[i]), &advance, &bearing);
        // Glyphs are rendered at the pen's fractional position and placed by its whole part: a pen
        // at 10.3 renders with a shift of 0.3 and is placed from 10.
        float shiftX = pen - std::floor(pen), shiftY = y - std::floor(y);
        int bx0, by0, bx1, by1;
        stbtt_GetCodepointBitmapBoxSubpixel(info, int(text[i]), scale, scale, shiftX, shiftY, &bx0, &by0,
                                            &bx1, &by1);
        int gw = bx1 - bx0, gh = by1 - by0;
        if (gw > 0 && gh > 0) {
            std::vector<unsigned char> glyph(size_t(gw) * gh);
            stbtt_MakeCodepointBitmapSubpixel(info, glyph.data(), gw, gh, gw, scale, scale, shiftX, shiftY,
                                              int(text[i]));
            int ox = int(std::floor(pen)) + bx0 - mx0, oy = int(std::floor(y)) + by0 - my0;
            for (int gy = 0; gy < gh; ++gy)
                for (int gx = 0; gx < gw; ++gx) {
                    int mx = ox + gx, my = oy + gy;
                    if (mx < 0 || my < 0 || mx >= mw || my >= mh) continue;
                    float &m = mask[size_t(my) * mw + mx];
                    // Adding with a limit of 1 lets neighbouring glyphs share a pixel without
                    // either wiping out the other's edge.
                    m = std::min(1.0f, m + float(glyph[size_t(gy) * gw + gx]) / 255.0f);
                }
        }
        pen += float(advance) * scale;
        if (i + 1 < text.size())
            pen += float(stbtt_GetCodepointKernAdvance(info, int(text[i]), int(text[i + 1]))) * scale;
    }
    if (outline > 0) {
        int r = int(std::ceil(outline));
        std::vector<float> grown(mask.size(), 0.0f);
        for (int my = 0; my < mh; ++my)
            for (int mx = 0; mx < mw; ++mx) {
                float best = 0;
                for (int dy = -r; dy <= r && best < 1; ++dy)
                    for (int dx = -r; dx <= r; ++dx) {
                        int sx = mx + dx, sy = my + dy;
                        if (sx < 0 || sy < 0 || sx >= mw || sy >= mh) continue;
                        float d = std::hypot(float(dx), float(dy));
                        // With an outline of 2, a full mask pixel counts fully up to 1.5 pixels
                        // away, half at 2 and not at all from 2.5.
                        float falloff = std::clamp(outline + 0.5f - d, 0.0f, 1.0f);
                        best = std::max(best, mask[size_t(sy) * mw + sx] * falloff);
                    }
                grown[size_t(my) * mw + mx] = best;
            }
        // The outline is laid under the letters as well, so their soft edges blend into its colour
        // and not into the background.
        for (int my = 0; my < mh; ++my)
            for (int mx = 0; mx < mw; ++mx)
                Blend(mx0 + mx, my0 + my, outlineColour, grown[size_t(my) * mw + mx]);
    }
    for (int my = 0; my < mh; ++my)
        for (int mx = 0; mx < mw; ++mx) {
            float m = mask[size_t(my) * mw + mx];
            // The paint is sampled in canvas coordinates, so one gradient runs across the whole
            // line and does not restart at each letter.
            if (m > 0) Blend(mx0 + mx, my0 + my, paint(float(mx0 + mx) + 0.5f, float(my0 + my) + 0.5f), m);
        }
}

void Canvas::Draw(const Canvas &other, int ox, int oy) {
    for (int y = 0; y < other.height_; ++y)
        for (int x = 0; x < other.width_; ++x) {
            int tx = ox + x, ty = oy + y;
            if (tx < 0 || ty < 0 || tx >= width_ || ty >= height_) continue;
            const float *s = &other.rgba_[(size_t(y) * other.width_ + x) * 4];
            float *d = &rgba_[(size_t(ty) * width_ + tx) * 4];
            // The source is already premultiplied, so it is added without another multiplication
            // by its alpha.
            for (int c = 0; c < 4; ++c) d[c] = s[c] + d[c] * (1 - s[3]);
        }
}

void Canvas::Clip(const Sdf &shape) {
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            float coverage = std::clamp(0.5f - shape(float(x) + 0.5f, float(y) + 0.5f), 0.0f, 1.0f);
            float *p = &rgba_[(size_t(y) * width_ + x) * 4];
            // All four channels shrink together, which keeps the straight colour of a half covered
            // pixel unchanged.
            for (int c = 0; c < 4; ++c) p[c] *= coverage;
        }
}

// Unlike Set and Blend this does no range check; the caller must pass a position on the canvas.
Colour Canvas::At(int x, int y) const {
    const float *p = &rgba_[(size_t(y) * width_ + x) * 4];
    if (p[3] <= 0) return {0, 0, 0, 0};
    return {p[0] / p[3], p[1] / p[3], p[2] / p[3], p[3]};
}

// Replaces the pixel without blending, so a transparent colour erases what was there.
void Canvas::Set(int x, int y, const Colour &c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    float *p = &rgba_[(size_t(y) * width_ + x) * 4];
    p[0] = c.r * c.a;
    p[1] = c.g * c.a;
    p[2] = c.b * c.a;
    p[3] = c.a;
}

// Averages premultiplied values, so transparent pixels add no colour to the edges. An odd last row
// or column is dropped; the index limits matter when a side is a single pixel.
Canvas Canvas::Half() const {
    Canvas out(std::max(1, width_ / 2), std::max(1, height_ / 2));
    for (int y = 0; y < out.height_; ++y)
        for (int x = 0; x < out.width_; ++x)
            for (int c = 0; c < 4; ++c) {
                float sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        sum += rgba_[(size_t(std::min(height_ - 1, 2 * y + dy)) * width_ +
                                      std::min(width_ - 1, 2 * x + dx)) *
                                         4 +
                                     c];
                out.rgba_[(size_t(y) * out.width_ + x) * 4 + c] = sum * 0.25f;
            }
    return out;
}

bool Canvas::WritePng(const std::string &path) const {
    std::vector<unsigned char> bytes(size_t(width_) * height_ * 4);
    for (size_t i = 0; i < bytes.size(); i += 4) {
        float a = rgba_[i + 3];
        for (int c = 0; c < 3; ++c) {
            // PNG stores straight alpha, so it is divided out first: 0.25 at alpha 0.5 becomes 0.5
            // and is written as 128.
            float v = a > 0 ? rgba_[i + c] / a : 0.0f;
            bytes[i + c] = static_cast<unsigned char>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
        }
        bytes[i + 3] = static_cast<unsigned char>(std::lround(std::clamp(a, 0.0f, 1.0f) * 255.0f));
    }
    if (!stbi_write_png(path.c_str(), width_, height_, 4, bytes.data(), width_ * 4)) {
        std::fprintf(stderr, "menu_art: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// A xorshift step. The shifts and their order fix the sequence, so changing them alters every
// picture that draws from it; a state of 0 would stay 0.
uint32_t Random::Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
}

} // namespace art
