// `quill anim` as a library: animation files (read by the engine from Data/Animations/) from a JSON
// source, or from the JSON sheet export of Aseprite (frames, tags as animations, slices as hitboxes
// and pivot).
//
//   {
//     "sheets": ["Players/Pebble.gif"],                   // names under Data/Sprites/
//     "hitboxes": [{"name": "body", "box": [-8, -16, 8, 16]}],
//     "animations": [
//       {"name": "Walk", "speed": 60, "loop": 0, "rotation": "none", "hitbox": "body",
//        "frames": [{"x": 0, "y": 0, "w": 16, "h": 32}, [16, 0, 16, 32, -8, -16]]}
//     ]
//   }
//
// See docs/content-formats.md for every key.
#pragma once

#include "tools/quill/common/diagnostics.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quill::anim {

enum {
    ANIM_NAME_LIMIT = 15,
    ANIM_SHEET_LIMIT = 24,      // surfaces the engine has
    ANIM_SHEET_NAME_LIMIT = 50, // "Data/Sprites/" + name must fit a surface's 63 characters
    ANIM_HITBOX_LIMIT = 32,     // hitbox records of a whole stage
    ANIM_FRAME_TABLE_LIMIT = 4096,
    ANIM_COUNT_LIMIT = 255
};

enum RotationStyle : uint8_t { ROTATE_NONE = 0, ROTATE_FULL = 1, ROTATE_45 = 2, ROTATE_STATIC = 3 };

struct AnimFrame {
    uint8_t sheet = 0;
    uint8_t hitbox = 0;
    uint8_t x = 0, y = 0, w = 0, h = 0; // rectangle on the sheet
    int8_t pivotX = 0, pivotY = 0;      // offset of the rectangle's top-left from the object
};

// Eight boxes (left, top, right, bottom from the object's position): box 2m and 2m+1 serve the
// player's collision mode m, box 0 is the one object collision reads.
struct AnimHitbox {
    std::array<std::array<int8_t, 4>, 8> boxes{};
    bool operator==(const AnimHitbox &) const = default;
};

struct Animation {
    std::string name;
    uint8_t speed = 0; // added to the timer each step; a frame advances at 240
    uint8_t loopPoint = 0;
    uint8_t rotationStyle = ROTATE_NONE;
    std::vector<AnimFrame> frames;        // for ROTATE_STATIC: the upright set
    std::vector<AnimFrame> rotatedFrames; // ROTATE_STATIC only: the set drawn at 45 degrees
};

struct AnimationSet {
    std::vector<std::string> sheets;
    std::vector<int> sheetLines; // where the source names each sheet (0: not in the source)
    std::vector<Animation> animations;
    std::vector<AnimHitbox> hitboxes;
    std::vector<std::string> inputs; // files read besides the source
};

std::optional<AnimationSet> ParseAnimationSource(const std::string &path, const std::string &text,
                                                 Diagnostics &diag);

struct AsepriteOptions {
    std::string sheet; // the sheet's name in the game; empty: the export's image, as .gif
    std::string name;  // the animation's name when the export has no tags; empty: the file's stem
};

std::optional<AnimationSet> ImportAseprite(const std::string &path, const std::string &text,
                                           const AsepriteOptions &options, Diagnostics &diag);

std::vector<uint8_t> EncodeAnimationFile(const AnimationSet &set);

// Command line: argv[0] is "anim".
int RunAnimCommand(int argc, char **argv);

} // namespace quill::anim
