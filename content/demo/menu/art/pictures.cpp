// Every texture of the menus, one procedure per file; the texel rectangles are the ones the screens
// draw from, so each picture puts its parts exactly there.
#include "art.h"
#include "layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace art {

namespace {

// Paints each menu texture on its own Canvas and writes it as a PNG into one folder. WritePictures
// calls the texture procedures in turn; each builds shapes as Sdf values, fills them in
// back-to-front order and ends in Save, whose result travels back up as a bool. The small Draw
// helpers paint into a canvas they are handed, so one symbol can serve several sheets. The
// procedures share no canvas, only the layout constants, the fonts and the output folder, which
// has to exist before the first save.
const Colour kWhite = Rgb(0xFFFFFF);
const Colour kInk = Rgb(0x101018);

// The four numbers are the left, top, right and bottom edges of the area to paint, not a position
// and a size as in DrawGem or DrawPadlock. Several shapes are larger than their area, sunburst
// rays for example, and count on it to keep them out of the neighbouring regions of a sheet.
void FillBox(Canvas &c, const Sdf &shape, const Paint &paint, float x0, float y0, float x1, float y1) {
    c.Fill(shape, paint, x0, y0, x1, y1);
}

Sdf RectSdf(const Rect &r, float radius = 0) {
    return RoundedBox(r.x0, r.y0, r.x1, r.y1, radius);
}

// The rectangle is both the shape and the painted area, so a region is filled right up to its
// edges. A radius above 0 leaves the corners outside the rounding as they were on the canvas.
void FillRegion(Canvas &c, const Rect &r, const Paint &paint, float radius = 0) {
    c.Fill(RectSdf(r, radius), paint, r.x0, r.y0, r.x1, r.y1);
}

// The name has to carry its own extension; only the slash is added here.
bool Save(const Canvas &c, const std::string &folder, const std::string &name) {
    return c.WritePng(folder + "/" + name);
}

// ---- small pieces ----

// A white star shard in the box: a leaning crystal splinter with a lit face, a shaded face and a
// glint; `lit` draws it solid, else as a faint outline.
void DrawGem(Canvas &c, float x, float y, float w, float h, bool lit) {
    // Maps fractions of the box to canvas positions, so the crystal stretches with w and h. For
    // the box at (266, 0) of 112 x 140, P(0.56, 0.04) is (328.72, 5.6).
    auto P = [&](float u, float v) { return Vec2{x + u * w, y + v * h}; };
    std::vector<Vec2> outline = {P(0.56f, 0.04f), P(0.84f, 0.36f), P(0.7f, 0.95f), P(0.36f, 0.96f),
                                 P(0.16f, 0.5f)};
    if (lit) {
        FillBox(c, Polygon(outline), Solid(Rgb(0xF0F0F0)), x, y, x + w, y + h);
        // The shaded face reuses the tip and the two right-hand corners of the outline, so its
        // outer edge coincides with the crystal's. If one of those points moves in the outline, it
        // has to move here too.
        FillBox(c, Polygon({P(0.56f, 0.04f), P(0.84f, 0.36f), P(0.7f, 0.95f), P(0.54f, 0.9f)}),
                Solid(Rgb(0xB8B8B8)), x, y, x + w, y + h);
        FillBox(c, Polygon({P(0.56f, 0.04f), P(0.54f, 0.9f), P(0.5f, 0.9f), P(0.52f, 0.08f)}), Solid(kWhite),
                x, y, x + w, y + h);
        // The glints reach 0.1 w from their centres, so across the box they run from 0.04 w to
        // 0.94 w and stay inside it.
        for (const Vec2 &g : {P(0.84f, 0.12f), P(0.14f, 0.86f)}) {
            FillBox(c, Polygon(Star(g, w * 0.1f, w * 0.025f, 4)), Solid(kWhite), x, y, x + w, y + h);
        }
    } else {
        FillBox(c, Polygon(outline), Solid(Rgb(0x606070, 0.55f)), x, y, x + w, y + h);
        // Shrinking the same outline by 3 leaves a lighter rim 3 texels wide. Both layers are
        // translucent, so the inside is a blend of the two fills and not the second colour alone.
        FillBox(c, Grow(Polygon(outline), -3.0f), Solid(Rgb(0x303038, 0.5f)), x, y, x + w, y + h);
    }
}

// A spark: a four-pointed star of light over a soft glow.
void DrawSpark(Canvas &c, Vec2 at, float r) {
    // The layers go from back to front: glow, blue rim, bright star, small inner star. Drawing the
    // rim after the star would cover it.
    FillBox(c, Circle(at, r * 0.55f), RadialGradient(at, r * 0.55f, Rgb(0xC8F0FF, 0.9f), Rgb(0x60D0FF, 0.0f)),
            at.x - r, at.y - r, at.x + r, at.y + r);
    // The rim reaches 3 texels beyond the star's points, which is why this area is 4 wider on each
    // side than the others. A caller has to leave that much room around r.
    FillBox(c, Grow(Polygon(Star(at, r, r * 0.2f, 4)), 3), Solid(Rgb(0x2088C0)), at.x - r - 4, at.y - r - 4,
            at.x + r + 4, at.y + r + 4);
    FillBox(c, Polygon(Star(at, r, r * 0.2f, 4)), RadialGradient(at, r, Rgb(0xFFFFFF), Rgb(0x60D0FF)),
            at.x - r, at.y - r, at.x + r, at.y + r);
    // 0.785398 is a quarter of pi, an eighth of a turn, so the small star's points fall between
    // those of the large one.
    FillBox(c, Polygon(Star(at, r * 0.5f, r * 0.15f, 4, 0.785398f)), Solid(Rgb(0xC8F0FF)), at.x - r, at.y - r,
            at.x + r, at.y + r);
}

void DrawPadlock(Canvas &c, float x, float y, float w, float h) {
    float cx = x + w / 2;
    // The box cuts the ring off at 0.4 h, just below its centre at 0.36 h, which leaves the arch
    // of the shackle. The two legs that follow span 0.19 w to 0.32 w from the middle, the ring's
    // own inner and outer radius, so they continue the arch without a step.
    FillBox(
        c,
        Intersect(Ring({cx, y + h * 0.36f}, w * 0.32f, w * 0.19f), RoundedBox(x, y, x + w, y + h * 0.4f, 0)),
        Solid(Rgb(0xC8C8D0)), x, y, x + w, y + h * 0.5f);
    c.FillRect(cx - w * 0.32f, y + h * 0.34f, cx - w * 0.19f, y + h * 0.5f, Solid(Rgb(0xC8C8D0)));
    c.FillRect(cx + w * 0.19f, y + h * 0.34f, cx + w * 0.32f, y + h * 0.5f, Solid(Rgb(0xC8C8D0)));
    // The body comes after the legs and hides their ends: they run down to 0.5 h while it starts
    // at 0.46 h. For the padlock at y 136 with height 128, the legs end at 200 and the body starts
    // at about 195.
    FillBox(c, RoundedBox(x + 3, y + h * 0.46f, x + w - 3, y + h - 3, 5),
            LinearGradient({x, y + h * 0.46f}, {x, y + h}, Rgb(0xF8D040), Rgb(0xB08000)), x, y, x + w, y + h);
    FillBox(c, Circle({cx, y + h * 0.66f}, w * 0.09f), Solid(kInk), x, y, x + w, y + h);
    c.FillRect(cx - w * 0.04f, y + h * 0.66f, cx + w * 0.04f, y + h * 0.84f, Solid(kInk));
}

// A round button face with a soft rim, in the box.
void DrawRoundButton(Canvas &c, float cx, float cy, float r, const Colour &top, const Colour &bottom) {
    // The dark disc shows as a rim 4 texels wide around the face. The insets of 4 and 8 are fixed
    // and do not scale, so r has to be well above 8.
    FillBox(c, Circle({cx, cy}, r), Solid(Rgb(0x101018, 0.85f)), cx - r, cy - r, cx + r, cy + r);
    FillBox(c, Circle({cx, cy}, r - 4), LinearGradient({cx, cy - r}, {cx, cy + r}, top, bottom), cx - r,
            cy - r, cx + r, cy + r);
    // The second circle has its centre 0.9 r above the button's and a radius of 0.9 r, so its
    // lowest point is exactly the button's centre. The highlight therefore stays in the upper
    // half.
    FillBox(c, Intersect(Circle({cx, cy}, r - 8), Circle({cx, cy - r * 0.9f}, r * 0.9f)),
            Solid(Rgb(0xFFFFFF, 0.25f)), cx - r, cy - r, cx + r, cy + r);
}

void DrawRightArrow(Canvas &c, float cx, float cy, float r, const Colour &colour) {
    // The points go round the arrow from the shaft's upper left corner: along the top to the head,
    // out to the tip at 0.55 r, and back along the bottom. The two lists of y offsets mirror each
    // other about cy, which keeps the tip level.
    std::vector<Vec2> arrow = {{cx - r * 0.5f, cy - r * 0.18f},  {cx + r * 0.05f, cy - r * 0.18f},
                               {cx + r * 0.05f, cy - r * 0.45f}, {cx + r * 0.55f, cy},
                               {cx + r * 0.05f, cy + r * 0.45f}, {cx + r * 0.05f, cy + r * 0.18f},
                               {cx - r * 0.5f, cy + r * 0.18f}};
    FillBox(c, Grow(Polygon(arrow), 3), Solid(kInk), cx - r, cy - r, cx + r, cy + r);
    FillBox(c, Polygon(arrow), Solid(colour), cx - r, cy - r, cx + r, cy + r);
}

void DrawBackArrow(Canvas &c, float cx, float cy, float r, const Colour &colour) {
    // The two boxes are the right half and the lower half around (cx, cy), so together they leave
    // out only the upper left quarter of the ring.
    Sdf hook = Intersect(
        Ring({cx + r * 0.05f, cy + r * 0.05f}, r * 0.42f, r * 0.22f),
        Union(RoundedBox(cx, cy - r, cx + r, cy + r, 0), RoundedBox(cx - r, cy, cx + r, cy + r, 0)));
    // The stem lies over the bottom of the ring: the ring's centre is at 0.05 r and its radii are
    // 0.22 r and 0.42 r, which gives 0.27 r to 0.47 r, the stem's own edges. The head is centred
    // on the same band, at 0.37 r. Changing the ring means changing all three.
    Sdf stem = RoundedBox(cx - r * 0.2f, cy + r * 0.27f, cx + r * 0.1f, cy + r * 0.47f, 0);
    Sdf head = Polygon({{cx - r * 0.55f, cy + r * 0.37f},
                        {cx - r * 0.15f, cy + r * 0.05f},
                        {cx - r * 0.15f, cy + r * 0.69f}});
    // The parts are joined before they are grown, so the ink rim follows the outside of the whole
    // arrow and draws no line where the hook, stem and head meet.
    Sdf arrow = Union(Union(hook, stem), head);
    FillBox(c, Grow(arrow, 3), Solid(kInk), cx - r, cy - r, cx + r, cy + r);
    FillBox(c, arrow, Solid(colour), cx - r, cy - r, cx + r, cy + r);
}

// ---- the textures ----

bool PublisherLogos(const std::string &folder, const Fonts &fonts) {
    bool ok = true;
    for (int japanese = 0; japanese < 2; ++japanese) {
        Canvas big(1024, 512);
        DrawPublisherLogo(big, fonts, japanese != 0);
        std::string name = japanese ? "ToviJP" : "Tovi";
        // One drawing gives both files: the @2x picture at 1024 x 512 and the plain one from its
        // half. A change to the logo therefore reaches both sizes.
        ok &= Save(big, folder, name + "@2x.png");
        ok &= Save(big.Half(), folder, name + ".png");
    }
    return ok;
}

bool DeveloperLogo(const std::string &folder, const Fonts &fonts) {
    Canvas c(1024, 512);
    DrawDeveloperLogo(c, fonts, 40, 96, 944, 320, true);
    return Save(c, folder, "KeldenLogo.png");
}

bool GameLogo(const std::string &folder, const Fonts &fonts) {
    Canvas c(1024, 512);
    DrawGameLogo(c, fonts, 24, 8, 976, 496);
    // Only the halved picture is written, 512 x 256, so the margins of 24 and 8 texels above
    // become 12 and 4 in the file.
    return Save(c.Half(), folder, "PeltaLogo.png");
}

bool Symbols(const std::string &folder) {
    Canvas c(512, 512); // drawn at twice the size, saved at 256 x 256
    // the pill: one circle, its left half the left cap and its right half the right cap; the
    // column at 63 is stretched into the middle
    FillBox(c, Circle({128, 128}, 126), LinearGradient({0, 0}, {0, 256}, Rgb(0xFFFFFF), Rgb(0xD8D8D8)), 0, 0,
            256, 256);
    FillBox(c, Intersect(Circle({128, 128}, 116), RoundedBox(0, 0, 256, 96, 0)), Solid(Rgb(0xFFFFFF, 0.5f)),
            0, 0, 256, 256);
    // The two gem boxes overlap by 2 texels, 266 to 378 and 376 to 488, but the drawings do not
    // meet: the faint crystal ends at 0.84 of its width, about 360, and the lit one's leftmost
    // glint starts at about 380.
    DrawGem(c, 266, 0, 112, 140, false);
    DrawGem(c, 376, 0, 112, 140, true);
    DrawPadlock(c, 410, 136, 96, 128);
    // Left edges and sizes of the three heads; both arrays run in the order of `who`. The widths
    // differ, so the slots are 0 to 112, 116 to 252 and 260 to 376, before halving.
    const float iconX[3] = {0, 116, 260}, iconW[3] = {112, 136, 116};
    const Character who[3] = {PELTA, FERRO, MAULWERK};
    for (int i = 0; i < 3; ++i) {
        float size = iconW[i];
        // Centres each head in the strip from y 340 to 512, which is 172 high. A size of 112
        // starts at 370 and a size of 136 at 358.
        DrawCharacter(c, who[i], iconX[i], 340 + (172 - size) * 0.5f, size);
    }
    return Save(c.Half(), folder, "Symbols.png");
}

bool CarouselRing(const std::string &folder) {
    Canvas c(512, 512);
    FillBox(c, Circle({256, 256}, 236),
            RadialGradient({256, 256}, 236, Rgb(0xFFFFFF, 0.0f), Rgb(0xFFFFFF, 0.3f)), 0, 0, 512, 512);
    FillBox(c, Ring({256, 256}, 252, 222), Solid(kWhite), 0, 0, 512, 512);
    // The 24 dots sit 15 degrees apart at radius 205 and reach out to 211, so a gap of 11 texels
    // remains before the ring's inner edge at 222.
    for (int i = 0; i < 24; ++i) {
        float a = 2 * float(M_PI) * float(i) / 24;
        Vec2 p{256 + 205 * std::cos(a), 256 + 205 * std::sin(a)};
        FillBox(c, Circle(p, 6), Solid(Rgb(0xFFFFFF, 0.8f)), p.x - 8, p.y - 8, p.x + 8, p.y + 8);
    }
    return Save(c, folder, "Circle.png");
}

bool MenuBackground(const std::string &folder) {
    Canvas c(512, 512);
    Vec2 centre{256, 256};
    for (int i = 0; i < 16; ++i) {
        // A step is an eighth of pi and a ray covers a sixteenth, so rays and gaps are equally
        // wide, 11.25 degrees each.
        float a0 = 2 * float(M_PI) * float(i) / 16, a1 = a0 + float(M_PI) / 16;
        // The rays are 400 long because the corners are about 362 from the centre; the straight
        // outer edge of each triangle thus falls outside the picture.
        FillBox(c,
                Polygon({centre,
                         {256 + 400 * std::cos(a0), 256 + 400 * std::sin(a0)},
                         {256 + 400 * std::cos(a1), 256 + 400 * std::sin(a1)}}),
                Solid(Rgb(0xB0B0B0, 0.35f)), 0, 0, 512, 512);
    }
    for (int r = 60; r < 360; r += 60)
        FillBox(c, Ring(centre, float(r), float(r) - 14), Solid(Rgb(0xA0A0A0, 0.4f)), 0, 0, 512, 512);
    FillBox(c, Polygon({{256, 120}, {360, 160}, {345, 290}, {256, 380}, {167, 290}, {152, 160}}),
            Solid(Rgb(0xC8C8C8, 0.55f)), 0, 0, 512, 512);
    FillBox(c, Circle(centre, 256), RadialGradient(centre, 256, Rgb(0xFFFFFF, 0.0f), Rgb(0xFFFFFF, 0.6f)), 0,
            0, 512, 512);
    // fade out towards the rim, so that the picture has no edge on the plain background
    c.Clip([](float x, float y) { return (std::hypot(x - 256, y - 256) - 200) * 0.02f - 0.5f; });
    // The clip value rises by 0.02 a texel where a true distance would rise by 1: it is -0.5 at
    // radius 200 and 0.5 at radius 250. The soft edge is thereby spread over 50 texels and ends
    // before the border at 256. Clipping has to stay the last step, since anything drawn after it
    // would not fade.
    return Save(c, folder, "BG1.png");
}

bool ArrowButtons(const std::string &folder) {
    Canvas c(256, 256);
    // The sheet is two rows of two buttons, the normal state centred at y 64 and the pressed state
    // at y 192. The normal colours differ between the columns; when pressed, both columns share
    // the same yellow.
    for (int pressed = 0; pressed < 2; ++pressed) {
        float y = 64 + 128 * float(pressed);
        Colour top = pressed ? Rgb(0xFFE060) : Rgb(0x5898F0),
               bottom = pressed ? Rgb(0xE09000) : Rgb(0x1C48B0);
        DrawRoundButton(c, 64, y, 56, top, bottom);
        DrawRightArrow(c, 66, y, 56, kWhite);
        DrawRoundButton(c, 192, y, 56, pressed ? top : Rgb(0xF06060), pressed ? bottom : Rgb(0xA01818));
        // The hook arrow is not centred on its own origin: with r = 56 it reaches about 21 above
        // it and 39 below. Moving it up by 8 makes that about 29 and 31, so it looks centred on
        // the button.
        DrawBackArrow(c, 192, y - 8, 56, kWhite);
    }
    return Save(c, folder, "ArrowButtons.png");
}

bool VirtualPad(const std::string &folder) {
    Canvas c(512, 512);
    // pad base: a dark disc with a cross
    FillBox(c, Circle({128, 128}, 122), Solid(Rgb(0x202030, 0.55f)), 0, 0, 256, 256);
    FillBox(c, Ring({128, 128}, 124, 116), Solid(Rgb(0xFFFFFF, 0.8f)), 0, 0, 256, 256);
    // The two bars are joined into one shape because the fill is translucent. Filled one after the
    // other, the square where they cross would be painted twice and come out brighter.
    Sdf cross = Union(RoundedBox(92, 24, 164, 232, 12), RoundedBox(24, 92, 232, 164, 12));
    FillBox(c, cross, Solid(Rgb(0xFFFFFF, 0.35f)), 0, 0, 256, 256);
    // One triangle per arm, in the order up, down, left, right, each with its outward point first.
    const Vec2 tips[4][3] = {{{128, 36}, {112, 60}, {144, 60}},
                             {{128, 220}, {112, 196}, {144, 196}},
                             {{36, 128}, {60, 112}, {60, 144}},
                             {{220, 128}, {196, 112}, {196, 144}}};
    for (const auto &t : tips)
        FillBox(c, Polygon({t[0], t[1], t[2]}), Solid(Rgb(0xFFFFFF, 0.8f)), 0, 0, 256, 256);
    // jump button base
    FillBox(c, Circle({384, 128}, 122), Solid(Rgb(0x202030, 0.55f)), 256, 0, 512, 256);
    FillBox(c, Ring({384, 128}, 124, 116), Solid(Rgb(0xFFFFFF, 0.8f)), 256, 0, 512, 256);
    // direction highlights over the square at (256, 256): each arm lit towards its edge
    const float hx = 256, hy = 256;
    // The corners and the gradient's ends are given relative to the highlight square, and hx and
    // hy are added here. The light is strongest at `from`, the arm's outer end, and nearly gone at
    // `to`.
    auto lit = [&](float x0, float y0, float x1, float y1, Vec2 from, Vec2 to) {
        FillBox(c, RoundedBox(hx + x0, hy + y0, hx + x1, hy + y1, 12),
                LinearGradient({hx + from.x, hy + from.y}, {hx + to.x, hy + to.y}, Rgb(0xFFE060, 0.9f),
                               Rgb(0xFFE060, 0.1f)),
                hx, hy, hx + 256, hy + 256);
    };
    // each arm's light stays narrow: the four highlight rectangles overlap in the square's corners
    lit(104, 24, 152, 104, {0, 24}, {0, 104});   // up
    lit(104, 152, 152, 232, {0, 232}, {0, 152}); // down
    lit(24, 108, 104, 148, {24, 0}, {104, 0});   // left
    lit(152, 108, 232, 148, {232, 0}, {152, 0}); // right
    // the stick, also the jump button's top
    FillBox(c, Circle({100, 412}, 80), Solid(Rgb(0x101018, 0.6f)), 16, 328, 184, 496);
    // The gradient's centre lies up and to the left of the stick's, which makes the top look
    // domed. The stick's far edge is about 99.6 from that point, so the radius of 100 just covers
    // the whole disc.
    FillBox(c, Circle({100, 412}, 74),
            RadialGradient({84, 392}, 100, Rgb(0xFFFFFF, 0.95f), Rgb(0xA8B0C8, 0.9f)), 16, 328, 184, 496);
    FillBox(c, Ring({100, 412}, 52, 46), Solid(Rgb(0x8088A0, 0.6f)), 16, 328, 184, 496);
    // the pause icon
    FillBox(c, Circle({192, 290}, 30), Solid(Rgb(0x202030, 0.7f)), 160, 258, 224, 322);
    FillBox(c, Ring({192, 290}, 30, 26), Solid(kWhite), 160, 258, 224, 322);
    // The bars mirror each other about the icon's centre at x 192: each ends 14 texels from it,
    // with a gap of 10 between them.
    c.FillRect(178, 276, 187, 304, Solid(kWhite));
    c.FillRect(197, 276, 206, 304, Solid(kWhite));
    return Save(c, folder, "VirtualDPad.png");
}

bool PlayerSelectPicture(const std::string &folder) {
    Canvas c(512, 512);
    DrawCharacter(c, PELTA, 20, 12, 216);
    DrawCharacter(c, FERRO, 276, 12, 216);
    DrawCharacter(c, MAULWERK, 20, 268, 216);
    // The fourth quarter holds a plain disc in place of a character. It is shades of grey only,
    // and its ring reaches 126 from the centre, 2 texels short of the quarter's edge.
    FillBox(c, Circle({384, 384}, 120), RadialGradient({360, 350}, 170, Rgb(0xFFFFFF), Rgb(0xB0B0B0)), 256,
            256, 512, 512);
    FillBox(c, Ring({384, 384}, 126, 116), Solid(Rgb(0x101018, 0.8f)), 256, 256, 512, 512);
    return Save(c, folder, "PlayerSelect.png");
}

bool AccountButtons(const std::string &folder) {
    Canvas c(256, 128);
    DrawRoundButton(c, 64, 64, 60, Rgb(0x5898F0), Rgb(0x1C48B0));
    FillBox(c, Circle({64, 48}, 16), Solid(kWhite), 0, 0, 128, 128);
    // The shoulders are the top of a circle cut flat by the box: the circle starts at y 70 and the
    // box ends it at 96, above the circle's centre.
    FillBox(c, Intersect(Circle({64, 100}, 30), RoundedBox(20, 68, 108, 96, 0)), Solid(kWhite), 0, 0, 128,
            128);
    DrawRoundButton(c, 192, 64, 60, Rgb(0x60D080), Rgb(0x188040));
    // Two smaller figures stand 16 to either side of the button's centre. Their shoulders overlap
    // by 12 texels, which does not show because both are opaque white.
    for (int k = 0; k < 2; ++k) {
        float cx = 176 + 32 * float(k);
        FillBox(c, Circle({cx, 50}, 12), Solid(kWhite), 128, 0, 256, 128);
        FillBox(c, Intersect(Circle({cx, 96}, 22), RoundedBox(cx - 24, 68, cx + 24, 94, 0)), Solid(kWhite),
                128, 0, 256, 128);
    }
    return Save(c, folder, "ToviID.png");
}

bool DevLogos(const std::string &folder, const Fonts &fonts) {
    Canvas c(512, 256);
    DrawDeveloperLogo(c, fonts, 2, 2, 314, 154, true);
    // the engine's quill: a feather in a circle
    Vec2 centre{412, 94};
    FillBox(c, Ring(centre, 88, 80), Solid(kWhite), 320, 2, 504, 186);
    // The feather is the lens where two large circles overlap. Their centres are about 144 apart
    // and their radii add up to 205, so it is about 61 thick, and it leans to the upper right
    // because the centres lie on the other diagonal.
    Sdf vane =
        Intersect(Circle({centre.x + 70, centre.y + 40}, 110), Circle({centre.x - 50, centre.y - 40}, 95));
    FillBox(c, vane,
            LinearGradient({centre.x - 60, centre.y + 60}, {centre.x + 60, centre.y - 60}, Rgb(0xFF9000),
                           Rgb(0xFFE0A0)),
            320, 2, 504, 186);
    FillBox(c, Capsule({centre.x - 52, centre.y + 58}, {centre.x + 40, centre.y - 50}, 3), Solid(kWhite), 320,
            2, 504, 186);
    return Save(c, folder, "DevLogos.png");
}

// The intro model's cards and the carousel models' colours share Intro.png with the zone pictures.
bool IntroPicture(const std::string &folder, const Fonts &fonts) {
    Canvas c(1024, 1024);
    // the zone buttons' pictures: each zone's first entry (zone 6 is the records picture of entry 18)
    const int firstEntry[8] = {0, 3, 6, 9, 12, 15, 18, 19};
    // The zone pictures leave the cells (0, 0), (2, 2), (0, 3) and (1, 3) free. The emblem, the
    // skip button, the plain colours with the watch face, and the cards are drawn there further
    // down, so a change to kZoneCell must not hand one of these cells to a zone. Zone 3, for
    // example, takes cell (1, 1), from (321, 241) to (639, 479).
    for (int zone = 0; zone < 8; ++zone) {
        Rect r = IntroCell(kZoneCell[zone][0], kZoneCell[zone][1]);
        DrawScene(c, SceneOfEntry(firstEntry[zone]), zone, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
    }
    // the emblem card: the game's logo on a sunburst
    Rect e = kIntroEmblem;
    FillRegion(c, e, LinearGradient({e.x0, e.y0}, {e.x0, e.y1}, Rgb(0x58A8F8), Rgb(0xD0F0FF)));
    Vec2 mid{(e.x0 + e.x1) / 2, (e.y0 + e.y1) / 2};
    for (int i = 0; i < 12; ++i) {
        float a0 = 2 * float(M_PI) * float(i) / 12, a1 = a0 + float(M_PI) / 12;
        // A length of 300 carries each ray past the card's corners, about 199 from the middle. The
        // card's own edges limit the fill, which matters here because the neighbouring zone
        // pictures are already drawn.
        FillBox(c,
                Polygon({mid,
                         {mid.x + 300 * std::cos(a0), mid.y + 300 * std::sin(a0)},
                         {mid.x + 300 * std::cos(a1), mid.y + 300 * std::sin(a1)}}),
                Solid(Rgb(0xFFFFFF, 0.3f)), e.x0, e.y0, e.x1, e.y1);
    }
    DrawGameLogo(c, fonts, e.x0 + 20, e.y0 + 30, e.x1 - e.x0 - 40, e.y1 - e.y0 - 60);
    // character cards and their back
    const uint32_t cardColour[3] = {0x1AA8A0, 0xF08A24, 0x7A58A8};
    const Character who[3] = {PELTA, FERRO, MAULWERK};
    // cardColour, who, names and kIntroCard are matched by index, so reordering one of them means
    // reordering all. The pale ring goes on before the character and so stays behind the figure.
    for (int i = 0; i < 3; ++i) {
        Rect r = kIntroCard[i];
        FillRegion(c, r,
                   LinearGradient({r.x0, r.y0}, {r.x0, r.y1}, Shade(Rgb(cardColour[i]), 1.3f),
                                  Shade(Rgb(cardColour[i]), 0.6f)),
                   8);
        FillBox(c, Ring({(r.x0 + r.x1) / 2, r.y0 + 56}, 46, 40), Solid(Rgb(0xFFFFFF, 0.7f)), r.x0, r.y0, r.x1,
                r.y1);
        DrawCharacter(c, who[i], r.x0 + 6, r.y0 + 8, 88);
        const char *names[3] = {"PELTA", "FERRO", "MAULWERK"};
        // The eight letters of the third name get size 17 where the five-letter names get 20, to
        // suit a card only 100 texels wide.
        c.Text(fonts.bold, names[i], (r.x0 + r.x1) / 2, r.y1 - 10, i == 2 ? 17 : 20, Solid(kWhite), 1, 2,
               kInk);
    }
    Rect b = kIntroCardBack;
    FillRegion(c, b, LinearGradient({b.x0, b.y0}, {b.x1, b.y1}, Rgb(0x283060), Rgb(0x101830)), 8);
    FillBox(c, Polygon(Star({(b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2}, 36, 16, 5)), Solid(Rgb(0xF8E060)), b.x0,
            b.y0, b.x1, b.y1);
    // the skip button
    Rect s = kSkipButton;
    DrawRoundButton(c, (s.x0 + s.x1) / 2, (s.y0 + s.y1) / 2, 30, Rgb(0x606878), Rgb(0x202430));
    // Each triangle is 14 wide and the second starts 14 further on, so the first one's tip touches
    // the back of the second.
    for (int k = 0; k < 2; ++k) {
        float x = s.x0 + 20 + 14 * float(k);
        FillBox(c, Polygon({{x, s.y0 + 20}, {x + 14, s.y0 + 32}, {x, s.y0 + 44}}), Solid(kWhite), s.x0, s.y0,
                s.x1, s.y1);
    }
    // the stopwatch face
    Rect w = kWatchFace;
    Vec2 wc{(w.x0 + w.x1) / 2, (w.y0 + w.y1) / 2};
    FillRegion(c, w, Solid(Rgb(0xF8F8F0)));
    for (int i = 0; i < 12; ++i) {
        float a = 2 * float(M_PI) * float(i) / 12;
        Vec2 p0{wc.x + 58 * std::cos(a), wc.y + 58 * std::sin(a)},
            p1{wc.x + 70 * std::cos(a), wc.y + 70 * std::sin(a)};
        // Every third mark is thicker, which picks out the four quarters of the dial. The marks
        // end at 70 from the centre plus a radius of at most 4, inside the face's half width of
        // 76.
        FillBox(c, Capsule(p0, p1, i % 3 ? 2.0f : 4.0f), Solid(kInk), w.x0, w.y0, w.x1, w.y1);
    }
    c.Text(fonts.bold, "60", wc.x, wc.y - 30, 22, Solid(Rgb(0x303040)), 1);
    // plain colours for the models' other faces
    FillRegion(c, kGold,
               LinearGradient({kGold.x0, kGold.y0}, {kGold.x1, kGold.y1}, Rgb(0xFFF0A0), Rgb(0xD09010)));
    FillRegion(c, kSteel,
               LinearGradient({kSteel.x0, kSteel.y0}, {kSteel.x1, kSteel.y1}, Rgb(0xE0E4F0), Rgb(0x70748C)));
    FillRegion(c, kRed, Solid(Rgb(0xE02838)));
    FillRegion(c, kGreen, Solid(Rgb(0x30B050)));
    FillRegion(c, kDark, Solid(Rgb(0x303040)));
    return Save(c, folder, "Intro.png");
}

bool HelpGraphics(const std::string &folder, const Fonts &fonts) {
    Canvas c(1024, 512);
    // page 1: Pelta, and a spark
    DrawCharacter(c, PELTA, 4, 4, 144);
    DrawSpark(c, {384, 372}, 62);
    // page 4: the strip along the top of the play screen: sparks, clock, points
    Rect hud{155, 10, 661, 100};
    FillRegion(c, hud, Solid(Rgb(0x303860, 0.85f)), 12);
    DrawSpark(c, {hud.x0 + 36, hud.y0 + 45}, 24);
    Vec2 clock{hud.x0 + 176, hud.y0 + 45};
    FillBox(c, Circle(clock, 21), Solid(kInk), clock.x - 24, clock.y - 24, clock.x + 24, clock.y + 24);
    FillBox(c, Circle(clock, 18), Solid(Rgb(0xC8F0FF)), clock.x - 24, clock.y - 24, clock.x + 24,
            clock.y + 24);
    FillBox(c, Capsule(clock, {clock.x, clock.y - 13}, 2.5f), Solid(kInk), clock.x - 24, clock.y - 24,
            clock.x + 24, clock.y + 24);
    FillBox(c, Capsule(clock, {clock.x + 10, clock.y}, 2.5f), Solid(kInk), clock.x - 24, clock.y - 24,
            clock.x + 24, clock.y + 24);
    Vec2 medal{hud.x0 + 316, hud.y0 + 45};
    FillBox(c, Circle(medal, 21), Solid(kInk), medal.x - 24, medal.y - 24, medal.x + 24, medal.y + 24);
    FillBox(c, Circle(medal, 18), Solid(Rgb(0xF8D830)), medal.x - 24, medal.y - 24, medal.x + 24,
            medal.y + 24);
    FillBox(c, Ring(medal, 11, 6), Solid(Rgb(0xB88810)), medal.x - 24, medal.y - 24, medal.x + 24,
            medal.y + 24);
    const char *labels[3] = {"042", "1:05", "0001200"};
    // The labels advance by 140, the same step as the three icons at 36, 176 and 316 from the
    // strip's left edge, so each text starts 30 texels to the right of its icon.
    for (int i = 0; i < 3; ++i)
        c.Text(fonts.bold, labels[i], hud.x0 + 66 + 140 * float(i), hud.y0 + 58, 26, Solid(Rgb(0xF8F8F8)), 0,
               2, kInk);
    // The gradient runs across the width and not down the height, which makes the post look round.
    // The ball and the foot are drawn later and cover its two ends.
    c.FillRect(22, 200, 34, 340, LinearGradient({22, 0}, {34, 0}, Rgb(0xE0E4F0), Rgb(0x70748C)));
    FillBox(c, Circle({28, 180}, 20), RadialGradient({22, 172}, 30, Rgb(0xFFFFFF), Rgb(0x4080F0)), 4, 152, 52,
            344);
    c.FillRect(12, 330, 44, 344, Solid(Rgb(0x40445C)));
    // page 5: a special stage, the six star shards, and four play pieces
    Rect special{152, 104, 476, 296};
    DrawScene(c, SCENE_ORBIT_RUN, 2, special.x0, special.y0, special.x1 - special.x0,
              special.y1 - special.y0);
    const uint32_t gems[6] = {0x8080FF, 0xFFFF00, 0xFF60C0, 0xA0FF00, 0xFF4060, 0xFFFFFF};
    for (int i = 0; i < 6; ++i) {
        // Each shard is drawn in greys on a canvas of its own, so the tint below touches only its
        // texels and nothing already on the sheet.
        Canvas gem(56, 70);
        DrawGem(gem, 0, 0, 56, 70, true);
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 56; ++x) {
                Colour p = gem.At(x, y);
                Colour t = Rgb(gems[i]);
                // Multiplying gives white texels the full tint and grey ones a darker shade of it,
                // so the lit and shaded faces survive the colouring. Alpha is kept as it was,
                // which preserves the soft edges.
                gem.Set(x, y, {p.r * t.r, p.g * t.g, p.b * t.b, p.a});
            }
        Canvas small(28, 35);
        small.Draw(gem.Half(), 0, 0);
        // The shard is halved to 28 x 35 and the copies are 68 texels apart: the first is at x 28,
        // the last at x 368.
        c.Draw(small, 28 + 68 * i, 454);
    }
    // a spring, a shield bubble, a drone and the goal bell in its arch
    c.FillRect(12, 410, 68, 424, Solid(Rgb(0xB01818)));
    for (int k = 0; k < 3; ++k)
        c.FillRect(22, 382 + 9 * float(k), 58, 388 + 9 * float(k), Solid(Rgb(0xA8ACC0)));
    c.FillRect(8, 366, 72, 382, Solid(Rgb(0xFF3030)));
    FillBox(c, Circle({98, 194}, 36), RadialGradient({88, 184}, 44, Rgb(0xC8F0FF, 0.5f), Rgb(0x4080F0, 0.8f)),
            56, 152, 140, 236);
    FillBox(c, Circle({116, 396}, 24), Solid(Rgb(0xE05098)), 80, 360, 152, 432);
    FillBox(c, Circle({108, 392}, 6), Solid(kWhite), 80, 360, 152, 432);
    FillBox(c, Circle({124, 392}, 6), Solid(kWhite), 80, 360, 152, 432);
    c.FillRect(86, 418, 146, 426, Solid(Rgb(0x3C3C3C)));
    // The posts stand on either side of x 232, the middle line that the bell, its hook and its
    // clapper share. The beam is drawn after them and covers their tops.
    c.FillRect(172, 372, 182, 432, Solid(Rgb(0x8A5A30)));
    c.FillRect(282, 372, 292, 432, Solid(Rgb(0x8A5A30)));
    FillBox(c, RoundedBox(162, 362, 302, 376, 4), Solid(Rgb(0x5A3418)), 156, 360, 308, 432);
    c.FillRect(229, 376, 235, 382, Solid(Rgb(0x3C3C3C)));
    // the bell: a dome over a skirt that widens to the lip, and the clapper under it
    FillBox(c, Circle({232, 394}, 13), LinearGradient({219, 394}, {245, 394}, Rgb(0xE8B062), Rgb(0xA07818)),
            156, 360, 308, 432);
    // Twelve strips, each 2 texels high, build the skirt from y 394 to 418 without gaps. The first
    // has a half width of 13 at the height of the dome's centre, equal to the dome's radius, so
    // the two join smoothly. Each strip gets its own gradient, which stretches the shading to its
    // width.
    for (int k = 0; k < 12; ++k) {
        const float half = 13.0f + 1.2f * float(k);
        c.FillRect(232 - half, 394 + 2 * float(k), 232 + half, 396 + 2 * float(k),
                   LinearGradient({232 - half, 0}, {232 + half, 0}, Rgb(0xE8B062), Rgb(0xA07818)));
    }
    c.FillRect(214, 418, 250, 422, Solid(Rgb(0xE8B062)));
    FillBox(c, Circle({232, 426}, 4), Solid(Rgb(0xFFD020)), 156, 360, 308, 432);
    return Save(c, folder, "HelpGraphics.png");
}

bool TimeAttackPictures(const std::string &folder) {
    bool ok = true;
    for (int sheet = 0; sheet < 4; ++sheet) {
        Canvas c(1024, 512);
        for (int i = 0; i < 6; ++i) {
            // The first three sheets hold the entries 0 to 17 and the fourth holds 19 to 24, so
            // entry 18 is left out of these sheets. Numbering the last sheet as 6 * sheet + i
            // would start it at 18 and shift its pictures by one.
            int entry = sheet == 3 ? 19 + i : 6 * sheet + i;
            // The same grid as IntroCell, three columns by two rows here; i / 3 is meant as a
            // whole-number division. Picture 4 starts at (321, 241).
            float x = 1 + 320 * float(i % 3), y = 1 + 240 * float(i / 3);
            DrawScene(c, SceneOfEntry(entry), entry, x, y, 318, 238);
        }
        char name[32];
        std::snprintf(name, sizeof name, "TimeAttack%d.png", sheet + 1);
        ok &= Save(c, folder, name);
    }
    return ok;
}

// The box's printed sheet: front and back covers, spine, edges, inside, cartridge label and body.
bool PackagePicture(const std::string &folder, const Fonts &fonts, int region) {
    // Region 0 is the Japanese package, 1 the US and 2 the EU one. The number also indexes `band`
    // and `names`, so it has to stay within 0 to 2. Positions below are mostly fractions of the
    // chosen layout's rectangles, which lets one procedure serve both box shapes.
    const PackageLayout &l = region == 0 ? kJapanPackage : kWestPackage;
    const uint32_t band[3] = {0xE02838, 0x2050C0, 0x20A050};
    Canvas c(int(l.width), int(l.height));
    // front cover
    Rect f = l.front;
    float fw = f.x1 - f.x0, fh = f.y1 - f.y0;
    FillRegion(c, f, LinearGradient({f.x0, f.y0}, {f.x0, f.y1}, Rgb(0x58A8F8), Rgb(0x2040A0)));
    for (int i = 0; i < 10; ++i) {
        Vec2 mid{f.x0 + fw * 0.5f, f.y0 + fh * 0.62f};
        float a0 = 2 * float(M_PI) * float(i) / 10, a1 = a0 + float(M_PI) / 10;
        FillBox(c,
                Polygon({mid,
                         {mid.x + 400 * std::cos(a0), mid.y + 400 * std::sin(a0)},
                         {mid.x + 400 * std::cos(a1), mid.y + 400 * std::sin(a1)}}),
                Solid(Rgb(0xFFFFFF, 0.15f)), f.x0, f.y0, f.x1, f.y1);
    }
    c.FillRect(f.x0, f.y0, f.x1, f.y0 + fh * 0.1f, Solid(Rgb(band[region])));
    c.Text(fonts.bold, region == 0 ? "TOVI" : "TOVI  GAMES", f.x0 + fw * 0.5f, f.y0 + fh * 0.075f, fh * 0.06f,
           Solid(kWhite), 1);
    DrawGameLogo(c, fonts, f.x0 + fw * 0.06f, f.y0 + fh * 0.12f, fw * 0.88f, fh * 0.3f);
    // The figure is limited by whichever side is tighter. On the tall 256 x 360 cover the width
    // decides, 158.7 against 162; on the 240 x 256 cover the height does, 115.2 against 148.8.
    float size = std::min(fw * 0.62f, fh * 0.45f);
    DrawCharacter(c, PELTA, f.x0 + fw * 0.5f - size * 0.5f, f.y1 - size - fh * 0.05f, size);
    // The two companions are half the size and are drawn later, so they stand in front of the
    // large figure where they overlap it.
    DrawCharacter(c, FERRO, f.x0 + fw * 0.02f, f.y1 - size * 0.6f - fh * 0.03f, size * 0.5f);
    DrawCharacter(c, MAULWERK, f.x1 - fw * 0.02f - size * 0.5f, f.y1 - size * 0.6f - fh * 0.03f, size * 0.5f);
    if (region == 0)
        c.Text(fonts.japanese, "ペルタ", f.x0 + fw * 0.5f, f.y0 + fh * 0.5f, fh * 0.09f, Solid(kWhite), 1, 3,
               kInk);
    // back cover: two scenes and lines of text
    Rect b = l.back;
    float bw = b.x1 - b.x0, bh = b.y1 - b.y0;
    FillRegion(c, b, LinearGradient({b.x0, b.y0}, {b.x0, b.y1}, Rgb(0x283060), Rgb(0x101830)));
    DrawScene(c, SCENE_CLOVER, 0, b.x0 + bw * 0.06f, b.y0 + bh * 0.06f, bw * 0.56f, bh * 0.26f);
    DrawScene(c, SCENE_RUSTWATER, 1, b.x0 + bw * 0.38f, b.y0 + bh * 0.36f, bw * 0.56f, bh * 0.26f);
    for (int i = 0; i < 6; ++i)
        c.FillRect(b.x0 + bw * 0.08f, b.y0 + bh * (0.7f + 0.04f * float(i)),
                   b.x0 + bw * (0.6f + 0.05f * float(i % 3)), b.y0 + bh * (0.715f + 0.04f * float(i)),
                   Solid(Rgb(0xC8C8E0)));
    // The white panel starts at 70 percent of the cover's width, exactly where the longest of the
    // text bars ends, so the two meet without overlapping.
    c.FillRect(b.x1 - bw * 0.3f, b.y1 - bh * 0.12f, b.x1 - bw * 0.06f, b.y1 - bh * 0.04f, Solid(kWhite));
    // Stripes are 0.016 of the cover's width apart, about 4.1 texels on the tall cover and 3.8 on
    // the squarer one. The widest stripe is 3 texels, so white always remains between them.
    for (int i = 0; i < 14; ++i)
        c.FillRect(b.x1 - bw * 0.29f + float(i) * bw * 0.016f, b.y1 - bh * 0.115f,
                   b.x1 - bw * 0.29f + float(i) * bw * 0.016f + (i % 3 ? 1.5f : 3.0f), b.y1 - bh * 0.06f,
                   Solid(kInk));
    // spine: the title along it
    Rect s = l.spine;
    FillRegion(c, s, Solid(Rgb(0x2040A0)));
    c.FillRect(s.x0, s.y0, s.x0 + (s.x1 - s.x0) * 0.12f, s.y1, Solid(Rgb(band[region])));
    c.Text(fonts.bold, "PELTA 1", s.x0 + (s.x1 - s.x0) * 0.2f, s.y1 - (s.y1 - s.y0) * 0.25f,
           (s.y1 - s.y0) * 0.7f, Solid(kWhite));
    FillRegion(c, l.side, Solid(Rgb(0x2848A8)));
    FillRegion(
        c, l.inside,
        LinearGradient({l.inside.x0, l.inside.y0}, {l.inside.x1, l.inside.y1}, Rgb(0x383848), Rgb(0x202028)));
    // the cartridge's label and its plastic
    Rect k = l.cartridgeLabel;
    float kw = k.x1 - k.x0, kh = k.y1 - k.y0;
    FillRegion(c, k, LinearGradient({k.x0, k.y0}, {k.x0, k.y1}, Rgb(0x58A8F8), Rgb(0x2040A0)));
    c.FillRect(k.x0, k.y0, k.x1, k.y0 + kh * 0.14f, Solid(Rgb(band[region])));
    DrawGameLogo(c, fonts, k.x0 + kw * 0.05f, k.y0 + kh * 0.16f, kw * 0.5f, kh * 0.7f);
    // The figure starts at 58 percent and is at most 40 percent wide, which keeps it clear of the
    // logo, whose box ends at 55 percent, and inside the label's right edge.
    DrawCharacter(c, PELTA, k.x0 + kw * 0.58f, k.y0 + kh * 0.2f, std::min(kw * 0.4f, kh * 0.75f));
    Rect p = l.cartridgeBody;
    FillRegion(c, p, LinearGradient({p.x0, p.y0}, {p.x0, p.y1}, Rgb(0x9098A8), Rgb(0x606878)));
    for (int i = 0; i < 5; ++i)
        c.FillRect(p.x0 + 8, p.y1 - 12 - 8 * float(i), p.x1 - 8, p.y1 - 9 - 8 * float(i),
                   Solid(Rgb(0x505868)));
    const char *names[3] = {"Package_JP.png", "Package_US.png", "Package_EU.png"};
    return Save(c, folder, names[region]);
}

// A generic controller seen from above, with its buttons named as the game knows them.
bool ControllerPicture(const std::string &folder, const Fonts &fonts, bool pro) {
    Canvas c(1024, 512);
    Colour body = pro ? Rgb(0x303038) : Rgb(0x505860);
    // The body and both grips form one shape, so the grown copy below gives a single rim around
    // the outside and the gradient runs unbroken across the joins.
    Sdf shell =
        Union(RoundedBox(200, 120, 824, 360, 90), Union(Circle({250, 330}, 120), Circle({774, 330}, 120)));
    // The shoulder buttons come before the shell, whose top edge at y 120 then covers part of
    // their lower end at 140, and they appear to sit behind it.
    if (pro) {
        FillBox(c, RoundedBox(230, 80, 400, 140, 24), Solid(Rgb(0x202028)), 220, 70, 410, 150);
        FillBox(c, RoundedBox(624, 80, 794, 140, 24), Solid(Rgb(0x202028)), 614, 70, 804, 150);
        c.Text(fonts.bold, "L", 315, 118, 30, Solid(kWhite), 1);
        c.Text(fonts.bold, "R", 709, 118, 30, Solid(kWhite), 1);
    }
    FillBox(c, Grow(shell, 6), Solid(kInk), 100, 100, 924, 470);
    FillBox(c, shell, LinearGradient({0, 120}, {0, 450}, Shade(body, 1.4f), body), 100, 100, 924, 470);
    // direction pad
    Sdf cross = Union(RoundedBox(260, 160, 316, 320, 8), RoundedBox(208, 212, 368, 268, 8));
    FillBox(c, Grow(cross, 4), Solid(kInk), 200, 150, 380, 330);
    FillBox(c, cross, Solid(Rgb(0x202028)), 200, 150, 380, 330);
    // face buttons
    const char *faces[3] = {"A", "B", "C"};
    const uint32_t colours[3] = {0x30B050, 0xE02838, 0x2060E0};
    const Vec2 at[3] = {{700, 280}, {770, 220}, {630, 220}};
    for (int i = 0; i < 3; ++i) {
        DrawRoundButton(c, at[i].x, at[i].y, 34, Shade(Rgb(colours[i]), 1.3f), Rgb(colours[i]));
        c.Text(fonts.bold, faces[i], at[i].x, at[i].y + 12, 34, Solid(kWhite), 1);
    }
    FillBox(c, RoundedBox(470, 180, 554, 208, 14), Solid(Rgb(0x202028)), 460, 170, 564, 218);
    c.Text(fonts.bold, "START", 512, 240, 22, Solid(kWhite), 1);
    // The larger model has two sticks, 108 to either side of the middle at x 512; the other has a
    // single smaller one in the middle.
    if (pro) {
        for (int i = 0; i < 2; ++i) {
            Vec2 stick{i ? 620.0f : 404.0f, 330};
            FillBox(c, Circle(stick, 46), Solid(kInk), stick.x - 50, stick.y - 50, stick.x + 50,
                    stick.y + 50);
            FillBox(c, Circle(stick, 38),
                    RadialGradient({stick.x - 10, stick.y - 10}, 50, Rgb(0x707880), Rgb(0x303038)),
                    stick.x - 50, stick.y - 50, stick.x + 50, stick.y + 50);
        }
    } else {
        Vec2 stick{512, 320};
        FillBox(c, Circle(stick, 40), Solid(kInk), stick.x - 50, stick.y - 50, stick.x + 50, stick.y + 50);
        FillBox(c, Circle(stick, 32), Solid(Rgb(0x303038)), stick.x - 50, stick.y - 50, stick.x + 50,
                stick.y + 50);
    }
    return Save(c, folder, pro ? "MogaPro.png" : "Moga.png");
}

} // namespace

bool WritePictures(const std::string &folder, const Fonts &fonts) {
    // `ok &=` still makes each call after an earlier one has failed, so one unwritable file does
    // not hold back the others, yet the result is false if a single one failed. Writing `ok = ok
    // && ...` would stop at the first failure.
    bool ok = true;
    ok &= PublisherLogos(folder, fonts);
    ok &= DeveloperLogo(folder, fonts);
    ok &= GameLogo(folder, fonts);
    ok &= Symbols(folder);
    ok &= CarouselRing(folder);
    ok &= MenuBackground(folder);
    ok &= ArrowButtons(folder);
    ok &= VirtualPad(folder);
    ok &= PlayerSelectPicture(folder);
    ok &= AccountButtons(folder);
    ok &= DevLogos(folder, fonts);
    ok &= IntroPicture(folder, fonts);
    ok &= HelpGraphics(folder, fonts);
    ok &= TimeAttackPictures(folder);
    for (int region = 0; region < 3; ++region) ok &= PackagePicture(folder, fonts, region);
    ok &= ControllerPicture(folder, fonts, false);
    ok &= ControllerPicture(folder, fonts, true);
    return ok;
}

} // namespace art
