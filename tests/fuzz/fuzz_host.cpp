// Fuzz target: the library's JNI entries called in any order with any arguments, as a host might:
// touches (down, moved, up, cleared, more than four), keys, the settings (mode, language, message,
// online flag, bit depth, version text, script globals set and read back), screen sizes from either
// class (zero, tiny and huge ones included), the polled requests, a lost and recreated surface, the
// audio queue stopped and started, and frames in between, up to 300 of them. The entries are this
// program's own copy of the library's entry file, so every argument goes through the real code.
// Input: a sequence of operations [kind][four argument bytes].
#include "tests/fuzz/fuzz_game.h"

#include <jni.h>

#include "engine/core/jni_entries.cpp"

using fuzzeng::Check;

namespace {

enum { FRAME_LIMIT = 300 };

// A jstring of this program is a pointer to its text.
const char *JNICALL GetChars(JNIEnv *, jstring text, jboolean *isCopy) {
    if (isCopy) *isCopy = JNI_FALSE;
    return reinterpret_cast<const char *>(text);
}
void JNICALL ReleaseChars(JNIEnv *, jstring, const char *) {}

JNIEnv *Env() {
    static JNINativeInterface_ functions = [] {
        JNINativeInterface_ f;
        memset(&f, 0, sizeof(f));
        f.GetStringUTFChars = GetChars;
        f.ReleaseStringUTFChars = ReleaseChars;
        return f;
    }();
    static JNIEnv env{&functions};
    return &env;
}

#define CALL(cls, name, ...) Java_com_tovi_pelta1_##cls##_##name(Env(), nullptr __VA_OPT__(, ) __VA_ARGS__)

int32_t Signed16(uint8_t a, uint8_t b) {
    return int32_t(int16_t(uint16_t(a | b << 8)));
}

// Sizes a host may report: ordinary ones, a minimised window, slivers and absurd ones.
int32_t ScreenSide(uint8_t a, uint8_t b) {
    switch (a & 7) {
        case 0: return 0;
        case 1: return b;
        case 2: return -b;
        case 3: return 0x7FFFFFFF - b;
        default: return 240 + (a | b << 8) % 3000;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzgame::Begin("");
    int frames = 0;
    for (size_t i = 0; i + 5 <= size && frames < FRAME_LIMIT; i += 5) {
        const uint8_t kind = data[i], a = data[i + 1], b = data[i + 2], c = data[i + 3], d = data[i + 4];
        const jint id = jint(int8_t(c)) % 6; // a few pointer ids, negative ones too
        switch (kind % 24) {
            case 0:
                for (int n = 0; n <= a % 8 && frames < FRAME_LIMIT; ++n, ++frames) fuzzgame::Frame();
                break;
            case 1: CALL(Pelta1Activity, AddTouch, fuzzgame::SurfaceX(a), fuzzgame::SurfaceY(b), id); break;
            case 2: CALL(Pelta1Activity, SetTouch, fuzzgame::SurfaceX(a), fuzzgame::SurfaceY(b), id); break;
            case 3: CALL(Pelta1Activity, RemoveTouch, id); break;
            case 4: CALL(Pelta1Activity, ClearTouchData); break;
            case 5: CALL(Pelta1Activity, SetKeyData, jint(int8_t(a)) % 10, jint(b)); break;
            case 6: CALL(Pelta1Activity, SetGameMode, jint(a)); break;
            case 7: CALL(Pelta1Activity, SetGameLanguage, Signed16(a, b)); break;
            case 8: CALL(Pelta1Activity, SendGameMessage, Signed16(a, b)); break;
            case 9: CALL(Pelta1Activity, SetEngineOnlineCapabilities, jint(a & 3)); break;
            case 10: CALL(Pelta1Activity, SetQuillBufferBitDepth, (a & 1) ? 32 : jint(b)); break;
            case 11: {
                char version[40];
                int n = a % 40;
                for (int k = 0; k < n; ++k) version[k] = char(' ' + (b + k * c) % 95);
                version[n < 40 ? n : 39] = 0;
                CALL(Pelta1Activity, SetVersionNumber, reinterpret_cast<jstring>(version));
                break;
            }
            case 12:
                CALL(Pelta1Activity, SetEngineGlobalVariable, Signed16(a, b) % 300, jint(c | d << 8));
                break;
            case 13:
                CALL(Pelta1Renderer, SetEngineGlobalVariable, Signed16(a, b) % 300, jint(c | d << 8));
                break;
            case 14: {
                jint index = Signed16(a, b) % 300;
                jint value = CALL(Pelta1Activity, GetEngineGlobalVariable, index);
                if (index < 0 || index >= GLOBALVAR_COUNT) Check(value == 0);
                break;
            }
            case 15: CALL(Pelta1Renderer, SetScreenDimensions, ScreenSide(a, b), ScreenSide(c, d)); break;
            case 16: CALL(Pelta1View, SetScreenDimensions, ScreenSide(a, b), ScreenSide(c, d)); break;
            case 17: {
                jint message = CALL(Pelta1Renderer, ReceiveCallbackID);
                Check(message >= 0 && message <= CALLBACK_ACHIEVEMENT_LIST);
                Check(CALL(Pelta1Renderer, ReceiveCallbackID) == 0);
                CALL(Pelta1Renderer, GetAchievementID);
                break;
            }
            case 18:
                CALL(Pelta1Renderer, GetHapticEffectNum);
                Check(CALL(Pelta1Renderer, GetHapticEffectNum) == -2);
                break;
            case 19: CALL(Pelta1Renderer, StartupQuillEngine); break; // the surface was recreated
            case 20: CALL(Pelta1Renderer, StopAudioBufferQueue); break;
            case 21: CALL(Pelta1Renderer, StartAudioBufferQueue); break;
            case 22: CALL(Pelta1Renderer, CreateDeviceTextures); break;
            default:
                // several fingers at once, past the four the host has
                for (jint f = 0; f < 6; ++f)
                    CALL(Pelta1Activity, AddTouch, fuzzgame::SurfaceX(uint8_t(a + 40 * f)),
                         fuzzgame::SurfaceY(b), f);
                break;
        }
    }
    for (int n = 0; n < 4; ++n) fuzzgame::Frame();
    Check(touchData.touches >= 0 && touchData.touches <= INPUT_TOUCH_COUNT);
    fuzzeng::CheckTerminated(gameVersion, sizeof(gameVersion));
    Check(SCREEN_XSIZE > 0 && SCREEN_XSIZE <= 424 && GFX_LINESIZE >= SCREEN_XSIZE && GFX_LINESIZE <= 432);
    fuzzgame::End();
    return 0;
}
