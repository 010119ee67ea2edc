// The library's JNI entries: the only exported symbols. Each forwards to the engine; string arguments
// are copied and released before the entry returns, so the engine keeps no Java reference. Settings
// are posted to the engine's mailbox, which the render thread applies before its next frame; touches,
// keys and the polled requests are accessed whole.
#include <jni.h>

#include "engine/audio/audio.h" // for the buffer-queue entries
#include "engine/core/core.h"
#include "engine/core/core_internal.h"
#include "engine/render/device/device.h"
#include "engine/input/input.h" // for the touch and key entries
#include "engine/io/io.h"       // for the pack and save file entries
#include "engine/script/script.h"

#define ENTRY(cls, name) extern "C" JNIEXPORT void JNICALL Java_com_tovi_pelta1_##cls##_##name
#define ENTRY_INT(cls, name) extern "C" JNIEXPORT jint JNICALL Java_com_tovi_pelta1_##cls##_##name

// False, with dest unchanged, for a null string or one the JVM cannot give.
template <int N> static bool CopyJavaString(JNIEnv *env, jstring text, char (&dest)[N]) {
    if (!text) return false;
    const char *chars = env->GetStringUTFChars(text, nullptr);
    if (!chars) return false;
    // cut to the destination; the engine's own StrCopy does not check sizes
    int i = 0;
    for (; i < N - 1 && chars[i]; ++i) dest[i] = chars[i];
    dest[i] = 0;
    env->ReleaseStringUTFChars(text, chars);
    return true;
}

// ---- Pelta1Renderer ----
ENTRY(Pelta1Renderer, StartupQuillEngine)(JNIEnv *, jobject) {
    StartupQuillEngine();
}
ENTRY(Pelta1Renderer, ProcessMainLoop)(JNIEnv *, jobject) {
    ProcessMainLoop();
}
ENTRY(Pelta1Renderer, SetScreenDimensions)(JNIEnv *, jobject, jint width, jint height) {
    SetScreenDimensions(width, height);
}
ENTRY(Pelta1Renderer, CreateDeviceTextures)(JNIEnv *, jobject) {}
ENTRY(Pelta1Renderer, CreateAudioBufferQueue)(JNIEnv *, jobject) {
    CreateAudioBufferQueue();
}
ENTRY(Pelta1Renderer, StartAudioBufferQueue)(JNIEnv *, jobject) {
    StartAudioBufferQueue();
}
ENTRY(Pelta1Renderer, StopAudioBufferQueue)(JNIEnv *, jobject) {
    StopAudioBufferQueue();
}
ENTRY_INT(Pelta1Renderer, ReceiveCallbackID)(JNIEnv *, jobject) {
    return RelaxedExchange(callbackMessage, int32_t(CALLBACK_NONE));
}
ENTRY_INT(Pelta1Renderer, GetAchievementID)(JNIEnv *, jobject) {
    return RelaxedLoad(achievementNum);
}
ENTRY_INT(Pelta1Renderer, GetHapticEffectNum)(JNIEnv *, jobject) {
    return RelaxedExchange(hapticEffectNum, int32_t(-2));
}
ENTRY(Pelta1Renderer, SetEngineGlobalVariable)(JNIEnv *, jobject, jint index, jint value) {
    HostSetGlobalVariable(index, value);
}

// ---- Pelta1View ----
// The view's size arrives on the UI thread: it takes effect, GL viewport included, before the next frame.
ENTRY(Pelta1View, SetScreenDimensions)(JNIEnv *, jobject, jint width, jint height) {
    HostSetScreenDimensions(width, height);
}
ENTRY(Pelta1View, SetSaveFileName)(JNIEnv *env, jobject, jstring path) {
    CopyJavaString(env, path, saveFileName);
}
ENTRY(Pelta1View, SetAPKDirectory)(JNIEnv *env, jobject, jstring path, jint flag) {
    char packPath[CASK_PATH_SIZE] = {};
    CopyJavaString(env, path, packPath);
    AddToCASKContainer(packPath, uint8_t(flag));
}

// ---- Pelta1Activity ----
ENTRY(Pelta1Activity, SetEngineGlobalVariable)(JNIEnv *, jobject, jint index, jint value) {
    HostSetGlobalVariable(index, value);
}
ENTRY_INT(Pelta1Activity, GetEngineGlobalVariable)(JNIEnv *, jobject, jint index) {
    return HostGetGlobalVariable(index);
}
ENTRY(Pelta1Activity, ShutdownQuillEngine)(JNIEnv *, jobject) {
    ShutdownQuillEngine();
}
ENTRY(Pelta1Activity, SetEngineOnlineCapabilities)(JNIEnv *, jobject, jint online) {
    HostSetOnlineCapabilities(online);
}
ENTRY(Pelta1Activity, SetVersionNumber)(JNIEnv *env, jobject, jstring version) {
    char text[sizeof(gameVersion)];
    if (CopyJavaString(env, version, text)) HostSetVersionNumber(text);
}
ENTRY(Pelta1Activity, SendGameMessage)(JNIEnv *, jobject, jint message) {
    HostSendGameMessage(message);
}
ENTRY(Pelta1Activity, SetGameMode)(JNIEnv *, jobject, jint mode) {
    HostSetGameMode(mode);
}
ENTRY(Pelta1Activity, SetGameLanguage)(JNIEnv *, jobject, jint language) {
    HostSetGameLanguage(language);
}
ENTRY(Pelta1Activity, SetQuillBufferBitDepth)(JNIEnv *, jobject, jint bits) {
    HostSetBufferBitDepth(bits);
}
ENTRY(Pelta1Activity, AddTouch)(JNIEnv *, jobject, jfloat x, jfloat y, jint id) {
    AddTouch(x, y, id);
}
ENTRY(Pelta1Activity, SetTouch)(JNIEnv *, jobject, jfloat x, jfloat y, jint id) {
    SetTouch(x, y, id);
}
ENTRY(Pelta1Activity, RemoveTouch)(JNIEnv *, jobject, jint id) {
    RemoveTouch(id);
}
ENTRY(Pelta1Activity, ClearTouchData)(JNIEnv *, jobject) {
    ClearTouchData();
}
ENTRY(Pelta1Activity, SetKeyData)(JNIEnv *, jobject, jint key, jint value) {
    SetKeyData(key, value);
}
