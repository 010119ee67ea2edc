// Drawing for the menu art generator: an RGBA canvas with anti-aliased shapes given by signed
// distances, gradients, text from TrueType fonts, and PNG output. Everything is deterministic: no
// clock, no global random state, the same calls give the same bytes.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace art {

struct Colour {
    float r = 0, g = 0, b = 0, a = 1; // 0..1, straight alpha
};

Colour Rgb(uint32_t rgb, float alpha = 1.0f);
Colour Mix(const Colour &a, const Colour &b, float t);
Colour Shade(const Colour &c, float factor); // multiplies red, green and blue
Colour WithAlpha(const Colour &c, float alpha);

struct Vec2 {
    float x = 0, y = 0;
};

// A paint gives the colour at a pixel centre.
using Paint = std::function<Colour(float x, float y)>;
Paint Solid(const Colour &c);
Paint LinearGradient(Vec2 from, Vec2 to, const Colour &a, const Colour &b);
Paint RadialGradient(Vec2 centre, float radius, const Colour &inner, const Colour &outer);

// Signed distance in pixels: negative inside.
using Sdf = std::function<float(float x, float y)>;
Sdf Circle(Vec2 centre, float radius);
Sdf Ring(Vec2 centre, float outer, float inner);
Sdf RoundedBox(float x0, float y0, float x1, float y1, float radius);
Sdf Capsule(Vec2 a, Vec2 b, float radius);
Sdf Polygon(std::vector<Vec2> points);
Sdf Union(Sdf a, Sdf b);
Sdf Subtract(Sdf a, Sdf b);
Sdf Intersect(Sdf a, Sdf b);
Sdf Grow(Sdf a, float amount); // outline: positive grows the shape
std::vector<Vec2> Star(Vec2 centre, float outer, float inner, int points, float turn = 0);
std::vector<Vec2> RegularPolygon(Vec2 centre, float radius, int sides, float turn = 0);

class Font {
  public:
    explicit Font(const std::string &path); // exits with a message when the file is missing
    ~Font();
    Font(const Font &) = delete;
    Font &operator=(const Font &) = delete;
    float Width(const std::u32string &text, float pixels) const;
    const void *Info() const { return info_; }
    const std::vector<unsigned char> &Data() const { return data_; }

  private:
    std::vector<unsigned char> data_;
    void *info_ = nullptr;
};

std::u32string Utf8(const std::string &text);

class Canvas {
  public:
    Canvas(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }

    void Clear(const Colour &c);
    // Blends paint over every pixel the shape covers, within the box (pixels), with extra alpha.
    void Fill(const Sdf &shape, const Paint &paint, float x0, float y0, float x1, float y1,
              float alpha = 1.0f);
    void FillRect(float x0, float y0, float x1, float y1, const Paint &paint);
    // Text with its baseline starting at (x, y); align 0 left, 1 centre, 2 right. The outline, when
    // wider than 0, is drawn under the text in its own colour.
    void Text(const Font &font, const std::string &utf8, float x, float y, float pixels, const Paint &paint,
              int align = 0, float outline = 0.0f, const Colour &outlineColour = {});
    // Copies another canvas into this one at (x, y), blended.
    void Draw(const Canvas &other, int x, int y);
    // Multiplies alpha by a coverage: pixels outside the shape become transparent.
    void Clip(const Sdf &shape);
    Colour At(int x, int y) const;
    void Set(int x, int y, const Colour &c);

    Canvas Half() const; // box filter to half size
    bool WritePng(const std::string &path) const;

  private:
    void Blend(int x, int y, const Colour &c, float coverage);
    int width_, height_;
    std::vector<float> rgba_; // premultiplied
};

// Small deterministic random numbers for texture noise.
class Random {
  public:
    explicit Random(uint32_t seed) : state_(seed * 2654435761u + 0x9E3779B9u) {}
    uint32_t Next();
    float Unit() { return float(Next() >> 8) / 16777216.0f; } // 0..1
    float Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }

  private:
    uint32_t state_;
};

} // namespace art
