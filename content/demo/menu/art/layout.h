// Where the models find their pictures: the regions of the package textures and of Intro.png that
// both the pictures and the models use, so that texture coordinates and drawings agree.
#pragma once

namespace art {

struct Rect {
    float x0, y0, x1, y1; // texels
};

// One region's package: the box with a hinged front cover and the cartridge inside it.
struct PackageLayout {
    float width, height; // of the texture
    Rect front, back, spine, side, inside, cartridgeLabel, cartridgeBody;
    float boxWidth, boxHeight, boxDepth; // menu units
    float cartridgeWidth, cartridgeHeight, cartridgeDepth;
    float labelWidth, labelHeight, labelY; // the label on the cartridge's front, its centre's height
};

// The tall case of the western packages (US and EU share the models, not the pictures).
inline constexpr PackageLayout kWestPackage = {
    512,
    512,
    {0, 0, 256, 360},
    {256, 0, 512, 360},
    {0, 368, 360, 400},
    {368, 368, 512, 400},
    {368, 408, 512, 512},
    {0, 408, 176, 512},
    {184, 408, 360, 512},
    100,
    140,
    20,
    72,
    84,
    12,
    60,
    36,
    14,
};

// The squarer case and the wide cartridge of the Japanese package.
inline constexpr PackageLayout kJapanPackage = {
    512,
    512,
    {0, 0, 240, 256},
    {256, 0, 496, 256},
    {0, 264, 256, 296},
    {264, 264, 512, 296},
    {368, 408, 512, 512},
    {0, 304, 228, 424},
    {240, 304, 360, 424},
    116,
    124,
    24,
    92,
    64,
    14,
    76,
    40,
    8,
};

// Intro.png, 1024 x 1024: a grid of 320 x 240 cells whose 318 x 238 pictures start one texel in.
inline constexpr float kIntroSize = 1024;
inline constexpr Rect IntroCell(int column, int row) {
    return {1.0f + 320.0f * float(column), 1.0f + 240.0f * float(row), 319.0f + 320.0f * float(column),
            239.0f + 240.0f * float(row)};
}
// The cell of each zone picture (zone 6, the last zone, sits where the records screen finds it).
inline constexpr int kZoneCell[8][2] = {{1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {2, 3}, {1, 2}};
// Pictures of the intro model and the carousel models.
inline constexpr Rect kIntroEmblem = {1, 1, 319, 239}; // cell (0, 0): the studio emblem card
inline constexpr Rect kIntroCard[3] = {{322, 722, 422, 847}, {426, 722, 526, 847}, {530, 722, 630, 847}};
inline constexpr Rect kIntroCardBack = {322, 852, 422, 977};
inline constexpr Rect kSkipButton = {704, 544, 768, 608};
inline constexpr Rect kWatchFace = {4, 724, 156, 876};
inline constexpr Rect kGold = {164, 724, 316, 876};
inline constexpr Rect kSteel = {4, 884, 156, 956};
inline constexpr Rect kRed = {164, 884, 236, 956};
inline constexpr Rect kGreen = {244, 884, 316, 956};
inline constexpr Rect kDark = {440, 852, 520, 932};

} // namespace art
