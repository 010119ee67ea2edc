// Fuzz target: any bytes as the save file, read by the start-up (the first-run defaults, volumes, pad
// fallback and box-art region come from it), then the menus that read and write saves (save select,
// player select, time attack and records, settings, the pause menu in a running game) driven by the
// touches and keys the rest of the input gives, for up to 600 frames. Whatever the file held, the
// save file afterwards is whole.
// Input: [start][u16 length of the save file][the save file][events of 3 bytes]. Start bit 0: the
// game is running and the pause menu opens (else the main menu); bit 1: the menus are driven by keys.
// Event [kind][a][b]: 0 frames (a % 16 + 1), 1 finger down at (a, b), 2 finger moved, 3 finger up,
// 4 key a down, 5 key a up, 6 tap at (a, b) for one frame, 7 the pause menu opened again.
#include "tests/fuzz/fuzz_game.h"
#include "game/frontend/widgets.h"

#include <sys/stat.h>

using fuzzeng::Check;

namespace {

enum { FRAME_LIMIT = 600 };

void OpenPause() {
    gameMode = ENGINE_INITPAUSE;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3) return 0;
    const uint8_t start = data[0];
    size_t saveSize = size_t(data[1]) | size_t(data[2]) << 8;
    if (saveSize > size - 3) saveSize = size - 3;
    fuzzio::WriteWorkFile("save.bin", data + 3, saveSize);
    const uint8_t *events = data + 3 + saveSize;
    const size_t eventBytes = size - 3 - saveSize;
    static const std::string savePath = fuzzio::WorkDir() + "/save.bin";

    fuzzgame::Begin(savePath);
    usePhysicalControls = (start & 2) ? 1 : 0;
    if (start & 1) {
        ClearNativeObjects();
        CreateNativeObject(QuillGameLoop_Create, QuillGameLoop_Main);
        CreateNativeObject(VirtualDPad_Create, VirtualDPad_Main);
        fuzzgame::Frame();
        OpenPause();
    } else {
        LoadMenuFonts();
        ResetNativeObject(GetNativeObject(0), MenuControl_Create, MenuControl_Main);
    }

    int frames = 0;
    for (size_t i = 0; i + 3 <= eventBytes && frames < FRAME_LIMIT; i += 3) {
        const uint8_t kind = events[i] & 7, a = events[i + 1], b = events[i + 2];
        switch (kind) {
            case 0:
                for (int n = 0; n <= a % 16 && frames < FRAME_LIMIT; ++n, ++frames) fuzzgame::Frame();
                break;
            case 1: AddTouch(fuzzgame::SurfaceX(a), fuzzgame::SurfaceY(b), 0); break;
            case 2: SetTouch(fuzzgame::SurfaceX(a), fuzzgame::SurfaceY(b), 0); break;
            case 3: RemoveTouch(0); break;
            case 4: SetKeyData(a % KEY_COUNT, 1); break;
            case 5: SetKeyData(a % KEY_COUNT, 0); break;
            case 6:
                AddTouch(fuzzgame::SurfaceX(a), fuzzgame::SurfaceY(b), 1);
                fuzzgame::Frame();
                RemoveTouch(1);
                ++frames;
                break;
            default:
                if (start & 1) OpenPause();
                break;
        }
    }
    for (int n = 0; n < 8; ++n) fuzzgame::Frame();

    // the save file is whole: the engine writes all of it or leaves what was there
    struct stat st;
    if (stat(savePath.c_str(), &st) == 0 && size_t(st.st_size) != saveSize)
        Check(st.st_size == SAVERAM_WORD_COUNT * 4);
    fuzzgame::End();
    return 0;
}
