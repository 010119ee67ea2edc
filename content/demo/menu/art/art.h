// The menu art generator's parts: the fonts it letters with, the shared drawing of characters and
// stage scenes, the pictures (one procedure per texture file) and the models (OBJ key frames).
#pragma once

#include "canvas.h"

#include <string>

namespace art {

struct Fonts {
    Font sans;      // DejaVu Sans
    Font bold;      // DejaVu Sans Bold
    Font serifBold; // DejaVu Serif Bold
    Font japanese;  // IPA P Gothic
    Fonts(const std::string &dejavuFolder, const std::string &japaneseFont)
        : sans(dejavuFolder + "/DejaVuSans.ttf"), bold(dejavuFolder + "/DejaVuSans-Bold.ttf"),
          serifBold(dejavuFolder + "/DejaVuSerif-Bold.ttf"), japanese(japaneseFont) {}
};

// The game's three characters, drawn into a square of side `size` with its top-left at (x, y).
enum Character { PELTA = 0, FERRO = 1, MAULWERK = 2 };
void DrawCharacter(Canvas &canvas, Character who, float x, float y, float size);

// Stage pictures: the demo's two zones, the end of the demo (and the zones it leaves out), and its
// two special stages; a variant changes the light and the details.
enum Scene {
    SCENE_CLOVER,
    SCENE_RUSTWATER,
    SCENE_DEMO_END,
    SCENE_ORBIT_RUN,
    SCENE_LANTERN_STEPS,
    SCENE_COUNT
};
void DrawScene(Canvas &canvas, Scene scene, int variant, float x, float y, float w, float h);
// The picture of a records entry: 0-18 the regular stages in list order, 19-24 the special stages.
Scene SceneOfEntry(int entry);

// The studio and game logos, each filling its canvas.
void DrawPublisherLogo(Canvas &canvas, const Fonts &fonts, bool japanese);
void DrawDeveloperLogo(Canvas &canvas, const Fonts &fonts, float x, float y, float w, float h, bool wordmark);
void DrawGameLogo(Canvas &canvas, const Fonts &fonts, float x, float y, float w, float h);

// Every texture of the menus, written as PNG files into the folder; false when one can't be written.
bool WritePictures(const std::string &folder, const Fonts &fonts);

// A baked font page with a dark rim inside every glyph, radius in texels.
bool OutlineFontPage(const std::string &in, const std::string &out, float radius);

// Every model of the menus as OBJ files (one per key frame) in the folder.
bool WriteModels(const std::string &folder);

} // namespace art
