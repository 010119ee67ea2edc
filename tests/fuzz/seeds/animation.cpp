// Writes the seed corpus of fuzz_animation: animation files made by the tool chain's animation builder
// from small sources (one per rotation style, with hitboxes and a sheet the pack holds), in the
// target's modes.
#include "tests/fuzz/seeds/seed_writer.h"
#include "tools/quill/anim/anim_build.h"

int main(int argc, char **argv) {
    seeds::Corpus corpus(argc, argv, "animation");
    const char *sources[] = {
        R"({"sheets": ["Fuzz/Sheet.gif"], "hitboxes": [{"name": "body", "box": [-8, -16, 8, 16]}],
            "animations": [
              {"name": "Walk", "sheet": "Fuzz/Sheet.gif", "speed": 60, "loop": 1, "rotation": "none", "hitbox": "body",
               "frames": [[0, 0, 8, 8, -4, -4], [8, 0, 8, 8, -4, -4], [0, 8, 8, 8, -4, -4]]},
              {"name": "Spin", "sheet": "Fuzz/Sheet.gif", "speed": 120, "loop": 0, "rotation": "full", "frames": [[0, 0, 16, 16, -8, -8]]}]})",
        R"({"sheets": ["Fuzz/Sheet.gif", "Missing.gif"],
            "animations": [
              {"name": "Roll", "sheet": "Missing.gif", "speed": 240, "loop": 0, "rotation": "45", "frames": [[0, 0, 4, 4, -2, -2], [4, 4, 4, 4, -2, -2]]},
              {"name": "Turn", "sheet": "Fuzz/Sheet.gif", "speed": 30, "loop": 0, "rotation": "static",
               "frames": [[0, 0, 8, 8, -4, -4]], "rotatedFrames": [[8, 8, 8, 8, -4, -4]]}]})",
    };
    seeds::Bytes params;
    for (int v : {1, 90, 0, 2, 5, 7, 3, 9}) seeds::U16(params, uint32_t(v));
    for (const char *source : sources) {
        quill::Diagnostics diag;
        auto set = quill::anim::ParseAnimationSource("seed.json", source, diag);
        if (!set) return 1;
        seeds::Bytes file = quill::anim::EncodeAnimationFile(*set);
        for (uint8_t mode : {0x00, 0x01, 0x02, 0x04}) corpus.Add({mode}, params, 16, file);
    }
    return corpus.Finish();
}
