// The drawings the menu pictures share: the three characters, the stage landscapes and the logos.
#include "art.h"

#include <algorithm>
#include <cmath>

namespace art {

namespace {

// Draws the characters, the stage pictures and the logos entirely from distance shapes on a
// Canvas, working from back to front, so the order of the calls decides what hides what.
// Characters are laid out in fractions of their square and scaled to any size. DrawScene looks up
// a palette, seeds a Random from scene and variant, and draws the sky and then one of three kinds
// of foreground into a canvas of its own, which it copies to the target. Sky and landscape share
// that Random, so an extra draw in the first shifts everything random in the second.
struct Box {
    float x0, y0, x1, y1;
};

void FillShape(Canvas &c, const Sdf &shape, const Paint &paint, Box box, float alpha = 1.0f) {
    c.Fill(shape, paint, box.x0, box.y0, box.x1, box.y1, alpha);
}

// A shape with a darker rim drawn first, as a line around it.
void FillOutlined(Canvas &c, const Sdf &shape, const Paint &paint, const Colour &ink, float line, Box box) {
    // The ink lies under the whole shape and shows just where it sticks out by `line`; the box
    // grows by the same amount so that the rim is not cut.
    FillShape(c, Grow(shape, line), Solid(ink), {box.x0 - line, box.y0 - line, box.x1 + line, box.y1 + line});
    FillShape(c, shape, paint, box);
}

// Both radii must be above zero. The result is exact along the shorter one and too small along the
// longer: with radii 30 and 10, a point 3 pixels past the long end gives (1.1 - 1) * 10 = 1, so
// the edge is softer there.
Sdf Ellipse(Vec2 c, float rx, float ry) {
    // a scaled circle: close enough to a distance for anti-aliasing at these sizes
    float k = std::min(rx, ry);
    return [=](float x, float y) {
        float dx = (x - c.x) / rx, dy = (y - c.y) / ry;
        return (std::sqrt(dx * dx + dy * dy) - 1.0f) * k;
    };
}

// The game logo spells out the same colour by itself, so a change here does not reach it.
const Colour kInk = Rgb(0x101018);

void DrawEye(Canvas &c, Vec2 at, float r, float lookX, const Colour &iris) {
    FillOutlined(c, Ellipse(at, r * 0.8f, r), Solid(Rgb(0xF4F4FA)), kInk, r * 0.12f,
                 {at.x - r, at.y - r * 1.2f, at.x + r, at.y + r * 1.2f});
    // lookX slides the iris sideways, positive to the right; 0.3 moves it by 0.09 of the radius.
    // Up to 1 its middle row stays within the white, 0.3 + 0.42 against about 0.8.
    Vec2 p{at.x + lookX * r * 0.3f, at.y + r * 0.1f};
    FillShape(c, Ellipse(p, r * 0.42f, r * 0.55f), Solid(iris), {p.x - r, p.y - r, p.x + r, p.y + r});
    // The glint is placed from the iris, not from the eye, so it follows the look.
    Vec2 g{p.x + r * 0.12f, p.y - r * 0.22f};
    FillShape(c, Circle(g, r * 0.16f), Solid(Rgb(0xFFFFFF)), {g.x - r, g.y - r, g.x + r, g.y + r});
}

} // namespace

// Any value other than PELTA and FERRO draws the third character. Within each branch parts are
// drawn from back to front, so moving a call changes what covers what.
void DrawCharacter(Canvas &c, Character who, float x, float y, float s) {
    const Box all{x, y, x + s, y + s};
    // Turns fractions of the square into pixels, with v running downwards: at x = 10 and s = 100,
    // u = 0.5 lands on 60. Radii are not converted by it and need their own factor of s.
    auto P = [&](float u, float v) { return Vec2{x + u * s, y + v * s}; };
    const float line = s * 0.018f;
    if (who == PELTA) {
        // a pangolin: a cream face under a cap of bronze scales, a narrow snout, a red scarf
        Colour scale = Rgb(0xC0803C), dark = Rgb(0x7C4A24), light = Rgb(0xE8B062), skin = Rgb(0xF4E0B8);
        Sdf ears = Union(Circle(P(0.2f, 0.5f), s * 0.07f), Circle(P(0.8f, 0.5f), s * 0.07f));
        // The ears come before the head, which then hides their inner halves.
        FillOutlined(c, ears, Solid(dark), kInk, line, all);
        Sdf head = Ellipse(P(0.5f, 0.55f), s * 0.3f, s * 0.31f);
        FillOutlined(c, head, Solid(skin), kInk, line, all);
        // the cap: rows of overlapping scales, the lower rows laid over the upper ones
        const float rows[3][2] = {{0.22f, 2}, {0.32f, 3}, {0.42f, 4}};
        for (const auto &row : rows) {
            int n = int(row[1]);
            for (int k = 0; k < n; ++k) {
                // Centres the row on 0.5: two plates sit at 0.43 and 0.57, three at 0.36, 0.5 and
                // 0.64. The step of 0.14 is less than a plate's width of 0.16, so neighbours
                // overlap.
                float u = 0.5f + (float(k) - float(n - 1) * 0.5f) * 0.14f;
                // Cutting each plate with the head makes the cap follow the skull's curve instead
                // of jutting out at the sides.
                Sdf plate = Intersect(Polygon({P(u - 0.08f, row[0] - 0.07f), P(u + 0.08f, row[0] - 0.07f),
                                               P(u + 0.075f, row[0] + 0.02f), P(u, row[0] + 0.075f),
                                               P(u - 0.075f, row[0] + 0.02f)}),
                                      head);
                // The dark copy is drawn per plate, not once for the row, so each plate's rim
                // shows on top of the neighbour drawn before it.
                FillShape(c, Grow(plate, line * 0.8f), Solid(dark), all);
                FillShape(c, plate, LinearGradient(P(u, row[0] - 0.07f), P(u, row[0] + 0.07f), light, scale),
                          all);
            }
        }
        DrawEye(c, P(0.39f, 0.57f), s * 0.07f, 0.3f, Rgb(0x2A2A40));
        DrawEye(c, P(0.61f, 0.57f), s * 0.07f, 0.3f, Rgb(0x2A2A40));
        Sdf snout = Capsule(P(0.5f, 0.63f), P(0.5f, 0.75f), s * 0.055f);
        // Has no ink rim, and its gradient begins in the skin colour, so the top of the snout
        // melts into the face.
        FillShape(c, snout, LinearGradient(P(0.5f, 0.6f), P(0.5f, 0.8f), skin, Rgb(0xD8B890)), all);
        FillShape(c, Ellipse(P(0.5f, 0.785f), s * 0.04f, s * 0.028f), Solid(Rgb(0x5A3020)), all);
        FillShape(c, Capsule(P(0.455f, 0.72f), P(0.47f, 0.66f), s * 0.008f), Solid(Rgb(0xC8A478)), all);
        // the scarf: a band under the chin, the knot and a tail blowing out to the side
        Sdf band = Capsule(P(0.27f, 0.87f), P(0.73f, 0.87f), s * 0.05f);
        Sdf tail = Polygon({P(0.62f, 0.86f), P(0.9f, 0.8f), P(0.94f, 0.9f), P(0.66f, 0.95f)});
        // Band and tail are joined before the outline is drawn, so the ink runs round both and no
        // line crosses where they meet. The knot then covers that spot.
        FillOutlined(c, Union(band, tail),
                     LinearGradient(P(0.5f, 0.82f), P(0.5f, 0.95f), Rgb(0xE02838), Rgb(0x901828)), kInk, line,
                     all);
        FillOutlined(c, Circle(P(0.6f, 0.88f), s * 0.045f), Solid(Rgb(0xE02838)), kInk, line * 0.8f, all);
    } else if (who == FERRO) {
        // a clockwork automaton: an iron head with rivets, two lamp eyes in a visor, a brass grille,
        // a knurled winding crown on top and the bow of the key on its back showing behind it
        Colour iron = Rgb(0x8C96A4), ironLight = Rgb(0xC8D2DC), brass = Rgb(0xE0B040),
               brassDark = Rgb(0xA07818);
        // The key's shaft starts at a point inside the head's box, and the head, drawn later,
        // hides that end. This is what makes the key appear to be behind.
        FillOutlined(c, Capsule(P(0.6f, 0.44f), P(0.86f, 0.17f), s * 0.03f), Solid(brassDark), kInk, line,
                     all);
        Sdf bow = Union(Union(Ellipse(P(0.79f, 0.1f), s * 0.075f, s * 0.06f),
                              Ellipse(P(0.93f, 0.24f), s * 0.06f, s * 0.075f)),
                        Circle(P(0.86f, 0.17f), s * 0.05f));
        FillOutlined(c, bow, LinearGradient(P(0.75f, 0.05f), P(0.95f, 0.3f), Rgb(0xF8D060), brass), kInk,
                     line, all);
        FillShape(c, Circle(P(0.86f, 0.17f), s * 0.018f), Solid(brassDark), all);
        // The neck overlaps both the crown above and the head below, and both are drawn after it,
        // so no gap shows at either joint.
        Vec2 n0 = P(0.45f, 0.15f), n1 = P(0.55f, 0.22f);
        FillOutlined(c, RoundedBox(n0.x, n0.y, n1.x, n1.y, 0), Solid(Rgb(0x4A5262)), kInk, line, all);
        Vec2 k0 = P(0.4f, 0.06f), k1 = P(0.6f, 0.17f);
        FillOutlined(c, RoundedBox(k0.x, k0.y, k1.x, k1.y, s * 0.025f),
                     LinearGradient(P(0.4f, 0.06f), P(0.6f, 0.06f), Rgb(0xF8D060), brassDark), kInk, line,
                     all);
        for (int k = 0; k < 4; ++k) {
            float u = 0.43f + 0.047f * float(k);
            FillShape(c, Capsule(P(u, 0.08f), P(u, 0.15f), s * 0.007f), Solid(brassDark), all);
        }
        Sdf bolts = Union(Circle(P(0.15f, 0.54f), s * 0.06f), Circle(P(0.85f, 0.54f), s * 0.06f));
        // Drawn before the head, so just the outer part of each bolt stays visible.
        FillOutlined(c, bolts, Solid(brass), kInk, line, all);
        // RoundedBox takes its corners as plain pixel coordinates, hence the two converted points.
        Vec2 a = P(0.19f, 0.2f), b = P(0.81f, 0.88f);
        Sdf head = RoundedBox(a.x, a.y, b.x, b.y, s * 0.1f);
        FillOutlined(c, head, LinearGradient(P(0.3f, 0.2f), P(0.7f, 0.88f), ironLight, iron), kInk, line,
                     all);
        Vec2 v0 = P(0.27f, 0.36f), v1 = P(0.73f, 0.58f);
        FillShape(c, RoundedBox(v0.x, v0.y, v1.x, v1.y, s * 0.06f), Solid(Rgb(0x203040)), all);
        for (int side = 0; side < 2; ++side) {
            Vec2 e = P(side ? 0.62f : 0.38f, 0.47f);
            FillShape(c, Circle(e, s * 0.075f), RadialGradient(e, s * 0.075f, Rgb(0xFFFFFF), Rgb(0xA0F0FF)),
                      all);
        }
        for (int k = 0; k < 4; ++k) {
            // Gives 0.38, 0.46, 0.54 and 0.62, centred on the face; another number of bars needs
            // another start value.
            float u = 0.38f + 0.08f * float(k);
            FillShape(c, Capsule(P(u, 0.69f), P(u, 0.79f), s * 0.018f), Solid(Rgb(0xA07818)), all);
        }
        const float rivets[4][2] = {{0.26f, 0.27f}, {0.74f, 0.27f}, {0.26f, 0.8f}, {0.74f, 0.8f}};
        for (const auto &r : rivets)
            FillShape(c, Circle(P(r[0], r[1]), s * 0.018f), Solid(Rgb(0x4A5262)), all);
    } else {
        // a purple face with a big pink snout, small eyes and yellow claws held up
        Colour mid = Rgb(0x7A58A8), light = Rgb(0xA888D8);
        Sdf head = Ellipse(P(0.5f, 0.52f), s * 0.36f, s * 0.34f);
        // The gradient's centre lies up and to the left of the head's, which makes the head look
        // lit from there.
        FillOutlined(c, head, RadialGradient(P(0.42f, 0.4f), s * 0.45f, light, mid), kInk, line, all);
        FillShape(c, Ellipse(P(0.5f, 0.7f), s * 0.24f, s * 0.15f), Solid(Rgb(0xE8B8A0)), all);
        FillOutlined(c, Ellipse(P(0.5f, 0.6f), s * 0.1f, s * 0.075f), Solid(Rgb(0xFF8FA8)), kInk, line, all);
        for (int side = 0; side < 2; ++side) {
            float ex = side ? 0.64f : 0.36f;
            FillShape(c, Capsule(P(ex - 0.05f, 0.45f), P(ex + 0.05f, 0.45f), s * 0.022f), Solid(kInk), all);
        }
        for (int side = 0; side < 2; ++side) {
            float m = side ? -1.0f : 1.0f;
            // Mirrors a point about the middle for the second paw: 0.16 becomes 0.84 when m is -1.
            // The layout below is written for the left side.
            auto Q = [&](float u, float v) { return P(0.5f + m * (u - 0.5f), v); };
            Sdf paw = Ellipse(Q(0.16f, 0.82f), s * 0.12f, s * 0.1f);
            FillOutlined(c, paw, Solid(mid), kInk, line, all);
            // The claws stand at 0.08, 0.16 and 0.24, around the paw's centre, and come after the
            // paw so that their bases lie over its upper edge.
            for (int k = 0; k < 3; ++k) {
                float u = 0.08f + 0.08f * float(k);
                Sdf claw = Polygon({Q(u - 0.025f, 0.76f), Q(u + 0.025f, 0.76f), Q(u, 0.64f)});
                FillOutlined(c, claw, Solid(Rgb(0xFFD040)), kInk, line * 0.7f, all);
            }
        }
    }
}

// ---- stage scenes ----

namespace {

// DrawScene indexes the table below by Scene, so its rows must keep the order of the enum. `night`
// swaps sun and clouds for stars; `water` and `bricks` are read by DrawLand alone. `top` and
// `accent` change their role with the drawing: `top` colours the ground's edge, the orbs or the
// lit slabs, `accent` the plants and machines or the moon.
struct ScenePalette {
    uint32_t skyTop, skyBottom, far, mid, ground, groundDark, top, accent;
    bool water, night, bricks;
};

// Clover Cliffs, Rustwater Works, the demo's end, Orbit Run, Lantern Steps
const ScenePalette kScenes[SCENE_COUNT] = {
    {0x58A8F8, 0xD0F0FF, 0x88C8A0, 0x48A848, 0xA07850, 0x785030, 0x58C838, 0xF8F8F8, false, false, false},
    {0x3878D8, 0xA8E0F8, 0x907060, 0x705040, 0x8A5A38, 0x5A3418, 0x808890, 0xF0A020, true, false, true},
    {0x302850, 0xD08860, 0x585070, 0x403858, 0x605068, 0x403048, 0x706880, 0xFFE0A0, false, true, false},
    {0x180838, 0x6020A0, 0x402070, 0x301060, 0xFF60D0, 0xA040FF, 0x40FFA0, 0xFFE0FF, false, true, true},
    {0x060A1E, 0x2C3C70, 0x1A2244, 0x0A0E22, 0x465480, 0x222846, 0xFFD66E, 0xF0ECCE, false, true, false},
};

// The weights add up to 1, so the result stays within -1 to 1 and a caller's amplitude is a true
// limit. The waves are measured in pixels, the longest about 570 at scale 1, so a wider picture
// shows more hills, not wider ones.
float Hill(float x, float seed, float scale) {
    return std::sin(x * 0.011f * scale + seed) * 0.5f + std::sin(x * 0.023f * scale + seed * 2.3f) * 0.3f +
           std::sin(x * 0.047f * scale + seed * 0.7f) * 0.2f;
}

void DrawSky(Canvas &c, const ScenePalette &p, Random &random, int variant, float x, float y, float w,
             float h) {
    c.FillRect(x, y, x + w, y + h,
               LinearGradient({x, y}, {x, y + h * 0.7f}, Rgb(p.skyTop), Rgb(p.skyBottom)));
    if (p.night) {
        for (int i = 0; i < 40; ++i) {
            // Inside braces the two random draws are made from left to right. As arguments of a
            // function call their order would be open, and the picture could differ between
            // compilers.
            Vec2 s{x + 3 + random.Unit() * (w - 6), y + 3 + random.Unit() * h * 0.55f};
            float r = 0.6f + random.Unit() * 1.4f;
            c.Fill(Circle(s, r), Solid(Rgb(0xFFFFF0, 0.9f)), s.x - 3, s.y - 3, s.x + 3, s.y + 3);
        }
        // Night scenes stop here, so sun and clouds use up no random numbers in them.
        return;
    }
    // Variants 0, 1 and 2 put the sun at 0.2, 0.45 and 0.7 of the width, then the cycle repeats.
    Vec2 sun{x + w * (0.2f + 0.25f * float(variant % 3)), y + h * 0.18f};
    // The glow reaches alpha 0 exactly at its circle's radius, so no edge shows around it. The
    // solid disc at half that radius goes on top.
    c.Fill(Circle(sun, h * 0.12f), RadialGradient(sun, h * 0.12f, Rgb(0xFFFFF0, 0.9f), Rgb(0xFFFFC0, 0.0f)),
           sun.x - h * 0.13f, sun.y - h * 0.13f, sun.x + h * 0.13f, sun.y + h * 0.13f);
    c.Fill(Circle(sun, h * 0.06f), Solid(Rgb(0xFFF8D0)), sun.x - h * 0.07f, sun.y - h * 0.07f,
           sun.x + h * 0.07f, sun.y + h * 0.07f);
    for (int i = 0; i < 4; ++i) {
        Vec2 cl{x + w * (0.15f + 0.7f * random.Unit()), y + h * (0.1f + 0.25f * random.Unit())};
        float r = h * (0.04f + 0.03f * random.Unit());
        // The puffs are joined into one shape because the white is translucent; filled one by one,
        // they would show brighter patches where they overlap.
        Sdf cloud = Union(Union(Circle(cl, r), Circle({cl.x + r * 1.2f, cl.y + r * 0.2f}, r * 0.8f)),
                          Circle({cl.x - r * 1.1f, cl.y + r * 0.25f}, r * 0.7f));
        c.Fill(cloud, Solid(Rgb(0xFFFFFF, 0.85f)), cl.x - r * 2.5f, cl.y - r * 1.2f, cl.x + r * 2.5f,
               cl.y + r * 1.2f);
    }
}

// A landscape: hills far and near, water, and a strip of ground with its plants or machines.
void DrawLand(Canvas &c, Scene scene, const ScenePalette &p, Random &random, int variant, float x, float y,
              float w, float h) {
    // Shifts the phase of all the waves, so that scenes and variants get different outlines from
    // the same formula.
    const float seed = float(scene) * 1.7f + float(variant) * 0.9f;
    for (int layer = 0; layer < 2; ++layer) {
        float base = y + h * (layer == 0 ? 0.5f : 0.62f);
        float amp = h * (layer == 0 ? 0.12f : 0.08f);
        Colour colour = Rgb(layer == 0 ? p.far : p.mid);
        for (int px = int(x); px < int(x + w); ++px) {
            // Hills rise by subtraction, since y grows downwards.
            float top = base - amp * Hill(float(px - x), seed + float(layer) * 3.0f, 1.0f);
            if (scene == SCENE_RUSTWATER && layer == 1)
                top = base - amp * (float((px / 26) % 3) * 0.9f); // sheds
            if (scene == SCENE_CLOVER && layer == 1)
                top = base - amp * 2.2f * std::fabs(Hill(float(px - x), seed, 0.6f)); // cliffs
            // On the near layer every other band of 18 pixels is darkened to 0.92; multiplying by
            // `layer` leaves the far hills plain.
            c.FillRect(float(px), top, float(px + 1), y + h,
                       Solid(Shade(colour, 1.0f - 0.08f * float((px / 18) % 2) * float(layer))));
        }
    }
    float groundTop = y + h * 0.75f;
    if (p.water) {
        c.FillRect(x, y + h * 0.66f, x + w, y + h,
                   LinearGradient({x, y + h * 0.66f}, {x, y + h}, Rgb(0x5890C8), Rgb(0x183870)));
        for (int i = 0; i < 14; ++i) {
            // A glint starts at 0.92 of the width at most and is 0.06 long, so it ends before the
            // right edge.
            float sy = y + h * (0.68f + 0.3f * random.Unit()), sx = x + random.Unit() * w * 0.92f;
            c.Fill(Capsule({sx, sy}, {sx + w * 0.06f, sy}, 1.0f), Solid(Rgb(0xC8F0FF, 0.8f)), sx - 2, sy - 2,
                   sx + w * 0.07f, sy + 2);
        }
        // Lowers the ground from 0.75 to 0.82 of the height, so that a strip of the water, which
        // starts at 0.66, stays in view.
        groundTop = y + h * 0.82f;
    }
    Colour g = Rgb(p.ground), gd = Rgb(p.groundDark);
    for (int px = int(x); px < int(x + w); ++px) {
        float top = groundTop - h * 0.04f * std::sin(float(px - x) * 0.02f + seed);
        // Set overwrites whole pixels, which leaves a stepped upper edge. The blended strip drawn
        // after this loop starts 2 pixels higher and hides the steps.
        for (int py = int(top); py < int(y + h); ++py) {
            // rivets and plates for the works, layered rock elsewhere
            int row = (py - int(top)) / 10;
            // Horizontal seams lie 12 pixels apart below the surface, vertical ones 30 apart
            // across the picture.
            bool seam = p.bricks ? ((py - int(top)) % 12 == 0 || (px % 30) == 0) : false;
            bool band = !p.bricks && (row % 3) == 1;
            c.Set(px, py, seam ? Shade(gd, 0.7f) : band ? gd : g);
        }
        c.FillRect(float(px), top - 2.0f, float(px + 1), top + h * 0.03f, Solid(Rgb(p.top)));
    }
    for (int i = 0; i < 6; ++i) {
        float fx = x + w * (0.08f + 0.16f * float(i)) + random.Range(-6, 6);
        // Repeats the wave of the ground at the shifted position, so that each piece stands on the
        // surface. Both formulas have to change together.
        float fy = groundTop - h * 0.04f * std::sin((fx - x) * 0.02f + seed) - 2.0f;
        float r = h * 0.03f;
        if (scene == SCENE_CLOVER) {
            // a clover: three round leaves on a stem
            c.Fill(Capsule({fx, fy}, {fx, fy - r * 2.2f}, r * 0.22f), Solid(Rgb(0x2E7C28)), fx - r,
                   fy - r * 3.5f, fx + r, fy + 1);
            for (int leaf = 0; leaf < 3; ++leaf) {
                // The leaves point straight up and 1.2 radians, about 69 degrees, to either side.
                float a = -float(M_PI) / 2 + (float(leaf) - 1) * 1.2f;
                Vec2 l{fx + r * 0.75f * std::cos(a), fy - r * 2.4f + r * 0.75f * std::sin(a)};
                c.Fill(Circle(l, r * 0.55f), Solid(Rgb(0x40B030)), l.x - r, l.y - r, l.x + r, l.y + r);
            }
        } else if (scene == SCENE_RUSTWATER) {
            c.FillRect(fx - r * 0.4f, fy - r * 3.5f, fx + r * 0.4f, fy, Solid(Rgb(0x707880)));
            c.Fill(Circle({fx, fy - r * 3.6f}, r * 0.7f), Solid(Rgb(p.accent)), fx - r, fy - r * 4.5f, fx + r,
                   fy - r * 2.7f);
        } else {
            c.Fill(Polygon({{fx - r, fy}, {fx + r, fy}, {fx, fy - r * 3.0f}}),
                   Solid(Shade(Rgb(p.accent), 0.7f + 0.1f * float(i % 3))), fx - r * 1.2f, fy - r * 3.2f,
                   fx + r * 1.2f, fy + 1);
        }
    }
}

// The floor stage: a chequered floor running to the horizon under a starry sky, with orbs on it.
void DrawOrbitRun(Canvas &c, const ScenePalette &p, int variant, float x, float y, float w, float h) {
    float horizon = y + h * 0.45f;
    for (int py = int(horizon); py < int(y + h); ++py) {
        // Runs from nearly 0 at the horizon to about 1 at the bottom. The first row can lie up to
        // a pixel above the horizon because of the truncation; adding 1 keeps depth above 0 there,
        // so the division that follows stays finite.
        float depth = (float(py) - horizon + 1) / (y + h - horizon);
        float z = 1.0f / depth;
        for (int px = int(x); px < int(x + w); ++px) {
            // At the bottom, where z is about 1, u spans -4 to 4, eight tiles across; further up
            // more tiles crowd in. The variant moves the floor by whole tiles, so an odd one swaps
            // light and dark.
            float u = (float(px) - (x + w / 2)) * z / w * 8, v = z * 2 + float(variant);
            // Comparing with 0 also holds for negative sums, where the remainder is 0 or -1.
            bool light = (int(std::floor(u)) + int(std::floor(v))) % 2 == 0;
            Colour col =
                Mix(Rgb(light ? p.ground : p.groundDark), Rgb(p.mid), 1.0f - std::min(1.0f, depth * 2.2f));
            c.Set(px, py, col);
        }
    }
    for (int i = 0; i < 5; ++i) {
        float t = 0.15f + 0.17f * float(i);
        // The same remainder sets height and size, so lower orbs are larger and look nearer: 0.03
        // of the height across the radius at the top position, 0.06 at the lowest.
        Vec2 o{x + w * t, horizon + h * (0.12f + 0.08f * float((i + variant) % 3))};
        float r = h * (0.03f + 0.015f * float((i + variant) % 3));
        c.Fill(Circle(o, r),
               RadialGradient({o.x - r * 0.3f, o.y - r * 0.3f}, r * 1.3f, Rgb(0xFFFFFF), Rgb(p.top)),
               o.x - r - 1, o.y - r - 1, o.x + r + 1, o.y + r + 1);
    }
}

// The lattice stage: stone slabs hanging in rows under a night sky and a crescent moon, seen from
// behind and above, a trail of them lit gold with their lanterns burning.
void DrawLanternSteps(Canvas &c, const ScenePalette &p, int variant, float x, float y, float w, float h) {
    float horizon = y + h * 0.4f;
    c.FillRect(x, horizon, x + w, y + h, LinearGradient({x, horizon}, {x, y + h}, Rgb(p.mid), Rgb(p.far)));
    c.FillRect(x, horizon - h * 0.02f, x + w, horizon + h * 0.03f, Solid(Rgb(0x465484, 0.5f)));
    Vec2 moon{x + w * (0.78f - 0.1f * float(variant % 2)), y + h * 0.14f};
    float mr = h * 0.07f;
    // The crescent is a disc with a slightly smaller one, shifted up and to the right, cut out of
    // it.
    c.Fill(Subtract(Circle(moon, mr), Circle({moon.x + mr * 0.45f, moon.y - mr * 0.2f}, mr * 0.9f)),
           Solid(Rgb(p.accent)), moon.x - mr - 2, moon.y - mr - 2, moon.x + mr + 2, moon.y + mr + 2);
    // rows from the far end to the viewer; the lit trail wanders towards the far end
    const int rows = 9, columns = 7;
    const float eye = h * 0.5f;
    // Goes from the far row to the near one, so that nearer slabs and lanterns cover those behind.
    for (int r = rows - 1; r >= 0; --r) {
        // Near and far edge of a row as distances: row 0 spans 1 to 1.42 and row 1 starts at 1.55,
        // which leaves a gap. Dividing by them puts row 0 between about 0.75 and 0.9 of the
        // height.
        float z0 = 1.0f + float(r) * 0.55f, z1 = z0 + 0.42f;
        float y0 = horizon + eye / z1, y1 = horizon + eye / z0;
        // Three rows in a run share a column: in variant 0, rows 0 to 2 use column 3 and rows 3 to
        // 5 column 2.
        const int trail = 3 - ((r + variant) / 3) % 2;
        for (int k = 0; k < columns; ++k) {
            // This test comes before the trail's, so a gap can break the trail: in variant 1, row
            // 3, column 2 gives 15 + 6 + 1 = 22, and that slab is left out.
            if ((r * 5 + k * 3 + variant) % 11 == 0) continue; // a gap
            float u0 = (float(k) - float(columns) / 2) * 0.9f, u1 = u0 + 0.72f;
            // a and b are the far corners, divided by z1, and d and e the near ones, divided by
            // z0, so each slab narrows towards the horizon.
            Vec2 a{x + w / 2 + u0 * w * 0.32f / z1, y0}, b{x + w / 2 + u1 * w * 0.32f / z1, y0};
            Vec2 d{x + w / 2 + u0 * w * 0.32f / z0, y1}, e{x + w / 2 + u1 * w * 0.32f / z0, y1};
            bool lit = k == trail && r < 6;
            float fog = std::min(1.0f, float(r) / float(rows));
            // Distance pulls slabs towards the `far` colour, lit ones half as strongly, so the
            // trail still stands out in the back rows.
            Colour top = Mix(lit ? Rgb(p.top) : Rgb(p.ground), Rgb(p.far), fog * (lit ? 0.35f : 0.7f));
            Colour front = Shade(top, 0.5f);
            float thick = h * 0.05f / z0;
            c.Fill(Polygon({d, e, {e.x, e.y + thick}, {d.x, d.y + thick}}), Solid(front), x, y, x + w, y + h);
            c.Fill(Polygon({a, b, e, d}), Solid(top), x, y, x + w, y + h);
            if (lit) {
                // the lantern standing on its slab
                Vec2 base{(d.x + e.x + a.x + b.x) / 4, (a.y + d.y) / 2};
                float s = h * 0.09f / z0;
                c.Fill(
                    Circle({base.x, base.y - s}, s * 1.6f),
                    RadialGradient({base.x, base.y - s}, s * 1.6f, Rgb(0xFFE890, 0.6f), Rgb(0xFFC040, 0.0f)),
                    x, y, x + w, y + h);
                c.Fill(RoundedBox(base.x - s * 0.45f, base.y - s * 1.7f, base.x + s * 0.45f,
                                  base.y - s * 0.2f, s * 0.15f),
                       Solid(Rgb(0xFFE060)), x, y, x + w, y + h);
                c.Fill(Circle({base.x, base.y - s * 0.95f}, s * 0.22f), Solid(Rgb(0xFFFFFF)), x, y, x + w,
                       y + h);
            }
        }
    }
}

} // namespace

// The same scene, variant and size give the same picture, as the seed depends on nothing else.
// `scene` must be below SCENE_COUNT, since it indexes the table directly.
void DrawScene(Canvas &c, Scene scene, int variant, float x, float y, float w, float h) {
    const ScenePalette &p = kScenes[scene];
    Random random(uint32_t(scene * 31 + variant * 7 + 1));
    // draw into a canvas of the picture's own size, so that nothing reaches past its edges
    Canvas picture(int(std::ceil(w)), int(std::ceil(h)));
    // The sky comes first: it paints the background, and its random draws precede those of the
    // land.
    DrawSky(picture, p, random, variant, 0, 0, w, h);
    if (scene == SCENE_ORBIT_RUN)
        DrawOrbitRun(picture, p, variant, 0, 0, w, h);
    else if (scene == SCENE_LANTERN_STEPS)
        DrawLanternSteps(picture, p, variant, 0, 0, w, h);
    else
        DrawLand(picture, scene, p, random, variant, 0, 0, w, h);
    if (scene == SCENE_DEMO_END) {
        // not part of the demo: the picture is veiled
        picture.FillRect(0, 0, w, h, Solid(Rgb(0x202030, 0.45f)));
    }
    // The position is cut to whole pixels, so the picture is copied without being resampled.
    c.Draw(picture, int(x), int(y));
}

// Entries 0 and 1 show the first zone, 2 and 3 the second, 4 to 18 the end picture. From 19 on the
// two special stages alternate: 19 the floor, 20 the lanterns. The tests rely on running in rising
// order.
Scene SceneOfEntry(int entry) {
    if (entry < 2) return SCENE_CLOVER;
    if (entry < 4) return SCENE_RUSTWATER;
    if (entry < 19) return SCENE_DEMO_END;
    return (entry - 19) % 2 == 0 ? SCENE_ORBIT_RUN : SCENE_LANTERN_STEPS;
}

// ---- logos ----

void DrawPublisherLogo(Canvas &c, const Fonts &fonts, bool japanese) {
    // the emblem: a blue rounded square holding a white drop, beside the word "tovi"
    float s = float(c.Height());
    // Everything is measured from the canvas height, so the canvas must be wide enough for the
    // word. The Japanese version moves the emblem and word up to make room for the second line.
    float cx = s * 0.55f, cy = s * (japanese ? 0.42f : 0.5f), r = s * 0.28f;
    c.Fill(RoundedBox(cx - r, cy - r, cx + r, cy + r, r * 0.35f),
           LinearGradient({cx, cy - r}, {cx, cy + r}, Rgb(0x3C8CF0), Rgb(0x1848B0)), cx - r, cy - r, cx + r,
           cy + r);
    // The triangle's base corners lie inside the circle, at 0.36 against about 0.38 of the radius,
    // so the two join without a notch.
    Sdf drop = Union(Circle({cx, cy + r * 0.18f}, r * 0.42f),
                     Polygon({{cx - r * 0.36f, cy}, {cx, cy - r * 0.72f}, {cx + r * 0.36f, cy}}));
    c.Fill(drop, Solid(Rgb(0xFFFFFF)), cx - r, cy - r, cx + r, cy + r);
    c.Fill(Circle({cx - r * 0.12f, cy + r * 0.1f}, r * 0.12f), Solid(Rgb(0x3C8CF0)), cx - r, cy - r, cx + r,
           cy + r);
    c.Text(fonts.bold, "tovi", cx + r * 1.25f, cy + s * 0.16f, s * 0.5f, Solid(Rgb(0x1C2C50)));
    if (japanese)
        c.Text(fonts.japanese, "トーヴィ", cx + r * 1.3f, cy + s * 0.42f, s * 0.2f, Solid(Rgb(0x3C6CC0)));
}

void DrawDeveloperLogo(Canvas &c, const Fonts &fonts, float x, float y, float w, float h, bool wordmark) {
    // a white hexagon with a stylised "k" leaf, and the studio's name beside or under it
    float r = std::min(w, h) * (wordmark ? 0.32f : 0.46f);
    Vec2 centre{wordmark ? x + r * 1.15f : x + w * 0.5f, y + h * 0.5f};
    // A turn of 30 degrees moves the first corner off the top, so the hexagon has flat sides above
    // and below and points to the left and right.
    c.Fill(Polygon(RegularPolygon(centre, r, 6, float(M_PI) / 6)), Solid(Rgb(0xFFFFFF)), centre.x - r,
           centre.y - r, centre.x + r, centre.y + r);
    Colour orange = Rgb(0xFF9000);
    c.Fill(Capsule({centre.x - r * 0.3f, centre.y - r * 0.5f}, {centre.x - r * 0.3f, centre.y + r * 0.5f},
                   r * 0.1f),
           Solid(orange), centre.x - r, centre.y - r, centre.x + r, centre.y + r);
    // The overlap of two equal circles is a lens with two pointed ends, which serves as the leaf.
    Sdf leaf = Intersect(Circle({centre.x + r * 0.55f, centre.y - r * 0.55f}, r * 0.75f),
                         Circle({centre.x - r * 0.25f, centre.y + r * 0.25f}, r * 0.75f));
    c.Fill(leaf, Solid(orange), centre.x - r, centre.y - r, centre.x + r, centre.y + r);
    c.Fill(Capsule({centre.x - r * 0.15f, centre.y + r * 0.05f}, {centre.x + r * 0.4f, centre.y + r * 0.5f},
                   r * 0.1f),
           Solid(orange), centre.x - r, centre.y - r, centre.x + r, centre.y + r);
    if (wordmark) {
        // as large as the height allows, but never past the right edge
        float start = centre.x + r * 1.2f;
        // Width grows in proportion to size, so the width at 1 pixel tells which size fills the
        // room, less a margin of 4: with a width of 4 and a room of 120, h = 100 gives min(42, 30)
        // = 30. The box must leave some room to the right of the hexagon.
        float size = std::min(h * 0.42f, (x + w - start - 4) / fonts.bold.Width(Utf8("KELDEN"), 1.0f));
        c.Text(fonts.bold, "KELDEN", start, centre.y + size * 0.36f, size, Solid(Rgb(0xFFFFFF)));
    }
}

void DrawGameLogo(Canvas &c, const Fonts &fonts, float x, float y, float w, float h) {
    // PELTA in heavy letters on a shield, with the "1" on a badge
    float cx = x + w * 0.5f;
    // The corners run round the outline in order, as Polygon joins each to the next.
    Sdf shield = Polygon({{cx - w * 0.46f, y + h * 0.18f},
                          {cx + w * 0.46f, y + h * 0.18f},
                          {cx + w * 0.42f, y + h * 0.62f},
                          {cx, y + h * 0.96f},
                          {cx - w * 0.42f, y + h * 0.62f}});
    c.Fill(Grow(shield, h * 0.03f), Solid(Rgb(0x101018)), x, y, x + w, y + h);
    c.Fill(shield, LinearGradient({cx, y + h * 0.18f}, {cx, y + h * 0.96f}, Rgb(0x5CE0C8), Rgb(0x0E6E70)), x,
           y, x + w, y + h);
    // The letters scale with h alone while the shield also follows w, so the box's proportions
    // decide whether the word fits. The gradient is given in canvas coordinates and has to move
    // with the baseline.
    c.Text(fonts.bold, "PELTA", cx, y + h * 0.62f, h * 0.5f,
           LinearGradient({cx, y + h * 0.25f}, {cx, y + h * 0.62f}, Rgb(0xFFF8A0), Rgb(0xF0A020)), 1,
           h * 0.035f, Rgb(0x101018));
    Vec2 badge{cx + w * 0.33f, y + h * 0.2f};
    // With its rim the badge reaches 0.185 of the height above its centre at 0.2, so it stays just
    // inside the top of the box. Being drawn after the word, it covers any letter it touches.
    float br = h * 0.16f;
    c.Fill(Circle(badge, br + h * 0.025f), Solid(Rgb(0x101018)), badge.x - br * 2, badge.y - br * 2,
           badge.x + br * 2, badge.y + br * 2);
    c.Fill(Circle(badge, br), Solid(Rgb(0xE02838)), badge.x - br * 2, badge.y - br * 2, badge.x + br * 2,
           badge.y + br * 2);
    // The baseline sits below the badge's centre because text is placed by its baseline; the
    // offset brings the digit to about the middle.
    c.Text(fonts.bold, "1", badge.x, badge.y + br * 0.55f, br * 1.6f, Solid(Rgb(0xFFFFFF)), 1);
}

} // namespace art
