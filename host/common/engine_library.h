// The library as a host sees it: libpelta1native.so opened with dlopen, every JNI entry resolved into a
// table, and the small JNIEnv native hosts pass (it implements only the two string calls the entries
// use). QUILL_ENTRIES lists the entries once, for the table and for anything that checks the exports.
#pragma once

#include <jni.h>

#include <string>

// X(class, method, result, argument types...)
#define QUILL_ENTRIES(X)                                                                                     \
    X(Pelta1Renderer, StartupQuillEngine, void)                                                              \
    X(Pelta1Renderer, ProcessMainLoop, void)                                                                 \
    X(Pelta1Renderer, SetScreenDimensions, void, jint, jint)                                                 \
    X(Pelta1Renderer, CreateDeviceTextures, void)                                                            \
    X(Pelta1Renderer, CreateAudioBufferQueue, void)                                                          \
    X(Pelta1Renderer, StartAudioBufferQueue, void)                                                           \
    X(Pelta1Renderer, StopAudioBufferQueue, void)                                                            \
    X(Pelta1Renderer, ReceiveCallbackID, jint)                                                               \
    X(Pelta1Renderer, GetAchievementID, jint)                                                                \
    X(Pelta1Renderer, GetHapticEffectNum, jint)                                                              \
    X(Pelta1Renderer, SetEngineGlobalVariable, void, jint, jint)                                             \
    X(Pelta1View, SetScreenDimensions, void, jint, jint)                                                     \
    X(Pelta1View, SetSaveFileName, void, jstring)                                                            \
    X(Pelta1View, SetAPKDirectory, void, jstring, jint)                                                      \
    X(Pelta1Activity, SetEngineGlobalVariable, void, jint, jint)                                             \
    X(Pelta1Activity, GetEngineGlobalVariable, jint, jint)                                                   \
    X(Pelta1Activity, ShutdownQuillEngine, void)                                                             \
    X(Pelta1Activity, SetEngineOnlineCapabilities, void, jint)                                               \
    X(Pelta1Activity, SetVersionNumber, void, jstring)                                                       \
    X(Pelta1Activity, SendGameMessage, void, jint)                                                           \
    X(Pelta1Activity, SetGameMode, void, jint)                                                               \
    X(Pelta1Activity, SetGameLanguage, void, jint)                                                           \
    X(Pelta1Activity, SetQuillBufferBitDepth, void, jint)                                                    \
    X(Pelta1Activity, AddTouch, void, jfloat, jfloat, jint)                                                  \
    X(Pelta1Activity, SetTouch, void, jfloat, jfloat, jint)                                                  \
    X(Pelta1Activity, RemoveTouch, void, jint)                                                               \
    X(Pelta1Activity, ClearTouchData, void)                                                                  \
    X(Pelta1Activity, SetKeyData, void, jint, jint)

#define QUILL_ENTRY_SYMBOL(cls, name) "Java_com_tovi_pelta1_" #cls "_" #name

struct EngineLibrary {
    void *handle = nullptr;
#define QUILL_ENTRY_FIELD(cls, name, result, ...)                                                            \
    result (*cls##_##name)(JNIEnv *, jobject __VA_OPT__(, ) __VA_ARGS__) = nullptr;
    QUILL_ENTRIES(QUILL_ENTRY_FIELD)
#undef QUILL_ENTRY_FIELD
};

// The library beside the running executable, as $ORIGIN finds it.
std::string DefaultEngineLibraryPath();

// Opens the library and resolves every entry. False, with the reason in *error and nothing left open,
// when the file cannot be loaded or an entry is missing.
bool LoadEngineLibrary(const std::string &path, EngineLibrary *library, std::string *error);
void UnloadEngineLibrary(EngineLibrary *library);

// Looks up a further symbol of the loaded process (the audio layer's pump, for one); null when absent.
void *FindHostSymbol(const EngineLibrary &library, const char *name);

// The JNIEnv handed to every entry. Strings are made with HostString and stay valid while it lives.
JNIEnv *HostJniEnv();

class HostString {
  public:
    explicit HostString(std::string text) : text_(std::move(text)) {}
    jstring get() { return reinterpret_cast<jstring>(this); }
    const char *utf() const { return text_.c_str(); }

  private:
    std::string text_;
};

// Calls of the two string functions so far; a host test checks every get is released.
struct HostJniCounts {
    int gets = 0;
    int releases = 0;
};
HostJniCounts HostJniCalls();
