// The library through its entries in one process: the polled values, the script globals, the string
// entries' use of the JNIEnv, and a start-up, a restart after surface loss and a shutdown followed by a
// new start-up in an offscreen GL context.
#include <gtest/gtest.h>

#include <GLES/gl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/common/egl_context.h"
#include "host/common/engine_library.h"

namespace {

// Loads the engine library once for the process and calls its entries in the ways the app does.
// Every test shares that one library through Library(), so state left by one test is what the next
// one finds, which is why the check of starting values has to come first. HostLifecycle adds an
// offscreen GL context and a save file in a temporary folder. Its test tells a full start-up from
// a device-only restart by looking at GL state and at the words in that save file.
EngineLibrary &Library() {
    static EngineLibrary library;
    // The load is tried again on a later call while handle is still null. A failure is only
    // recorded here and does not stop the caller, so each test checks handle before calling
    // through it.
    if (!library.handle) {
        std::string error;
        if (!LoadEngineLibrary(QUILL_LIBRARY_PATH, &library, &error)) ADD_FAILURE() << error;
    }
    return library;
}

JNIEnv *env() {
    return HostJniEnv();
}

// A file that cannot be opened gives an empty vector, and a tail shorter than four bytes is
// dropped, so a size check of 8192 in the caller covers both a missing and a short file.
std::vector<int32_t> ReadWords(const std::string &path) {
    std::vector<int32_t> words;
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) return words;
    uint8_t bytes[4];
    // The first byte is the lowest: 0x92 0x10 0 0 becomes 0x1092, which is 4242.
    while (std::fread(bytes, 1, 4, file) == 4)
        words.push_back(int32_t(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24));
    std::fclose(file);
    return words;
}

// A save file from an older run: settings never initialised (word 32 is 0), one script word set.
void WriteUninitialisedSave(const std::string &path) {
    // 8192 words of four bytes make 32768 bytes, the full size the start-up itself writes.
    std::vector<uint8_t> bytes(8192 * 4, 0);
    bytes[100 * 4] = 0x92;
    bytes[100 * 4 + 1] = 0x10; // word 100 = 4242
    std::FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
}

// Must run first: the values the library starts with.
TEST(HostEntries, PolledValuesStartEmptyAndResetWhenRead) {
    EngineLibrary &l = Library();
    ASSERT_NE(l.handle, nullptr);
    EXPECT_EQ(l.Pelta1Renderer_ReceiveCallbackID(env(), nullptr), 0);
    EXPECT_EQ(l.Pelta1Renderer_ReceiveCallbackID(env(), nullptr), 0);
    EXPECT_EQ(l.Pelta1Renderer_GetAchievementID(env(), nullptr), 0);
    // The idle value here is -2, not 0, and the second read shows that polling leaves it in place.
    EXPECT_EQ(l.Pelta1Renderer_GetHapticEffectNum(env(), nullptr), -2);
    EXPECT_EQ(l.Pelta1Renderer_GetHapticEffectNum(env(), nullptr), -2);
}

TEST(HostEntries, GlobalVariablesBothWaysAndOutsideTheTable) {
    EngineLibrary &l = Library();
    ASSERT_NE(l.handle, nullptr);
    struct Case {
        const char *name;
        jint index;
        jint value;
        jint readBack;
    };
    const Case cases[] = {
        {"first", 0, 5, 5},
        {"last", 255, -9, -9},
        {"below-the-table-reads-0", -1, 77, 0},
        {"past-the-table-reads-0", 256, 77, 0},
        {"far-past-the-table-reads-0", 0x7FFFFFFF, 77, 0},
    };
    for (const Case &c : cases) {
        l.Pelta1Renderer_SetEngineGlobalVariable(env(), nullptr, c.index, c.value);
        EXPECT_EQ(l.Pelta1Activity_GetEngineGlobalVariable(env(), nullptr, c.index), c.readBack) << c.name;
        // The second store is one higher than the first, so the read after it cannot pass on the
        // old value: index 0 goes from 5 to 6. A non-zero readBack also marks the index as inside
        // the table.
        l.Pelta1Activity_SetEngineGlobalVariable(env(), nullptr, c.index, c.value + 1);
        EXPECT_EQ(l.Pelta1Activity_GetEngineGlobalVariable(env(), nullptr, c.index),
                  c.readBack ? c.value + 1 : 0)
            << c.name;
    }
    // Had an index been cut to eight bits, 256 would land on 0 and -1 on 255, leaving 78 in place
    // of 6 and -8.
    EXPECT_EQ(l.Pelta1Activity_GetEngineGlobalVariable(env(), nullptr, 0), 6)
        << "out-of-range stores hit nothing";
    EXPECT_EQ(l.Pelta1Activity_GetEngineGlobalVariable(env(), nullptr, 255), -8);
}

TEST(HostEntries, StringEntriesReleaseEveryStringTheyRead) {
    EngineLibrary &l = Library();
    ASSERT_NE(l.handle, nullptr);
    // The counts are compared as differences, so calls made by earlier tests do not matter.
    HostJniCounts before = HostJniCalls();
    HostString version("1.0.0");
    HostString longVersion(std::string(200, 'v'));
    HostString path("/nonexistent/pelta1-host-test.pack");
    l.Pelta1Activity_SetVersionNumber(env(), nullptr, version.get());
    l.Pelta1Activity_SetVersionNumber(env(), nullptr, longVersion.get());
    l.Pelta1View_SetAPKDirectory(env(), nullptr, path.get(), 0);
    l.Pelta1Activity_SetVersionNumber(env(), nullptr, nullptr);
    HostJniCounts after = HostJniCalls();
    // Four calls are made but only three carry a string; the null one must neither get nor release
    // anything.
    EXPECT_EQ(after.gets - before.gets, 3);
    EXPECT_EQ(after.releases - before.releases, 3);
}

class HostLifecycle : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name into this array, so it cannot be a string literal.
        char pattern[] = "/tmp/pelta1-host-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        savePath_ = dir_ + "/save.bin";
    }
    // The save file goes before the folder because rmdir removes only an empty one.
    void TearDown() override {
        DestroyEglContext(&egl_);
        std::remove(savePath_.c_str());
        rmdir(dir_.c_str());
    }
    bool NewSurface() {
        DestroyEglContext(&egl_);
        return CreateEglContext(&egl_, 640, 480);
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) Library().Pelta1Renderer_ProcessMainLoop(env(), nullptr);
    }

    EglContext egl_;
    std::string dir_;
    std::string savePath_;
};

TEST_F(HostLifecycle, StartupRestartAfterSurfaceLossShutdownAndStartupAgain) {
    EngineLibrary &l = Library();
    ASSERT_NE(l.handle, nullptr);
    // The context has to exist before the dimensions are set, since the viewport is read back from
    // it.
    ASSERT_TRUE(NewSurface()) << "no EGL surfaceless context";

    HostString save(savePath_);
    l.Pelta1View_SetSaveFileName(env(), nullptr, save.get());
    l.Pelta1Renderer_SetScreenDimensions(env(), nullptr, 640, 480);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 480);

    // a complete start-up: the device is set up and the first run writes the default settings
    l.Pelta1Renderer_StartupQuillEngine(env(), nullptr);
    l.Pelta1Renderer_CreateAudioBufferQueue(env(), nullptr);
    l.Pelta1Renderer_StartAudioBufferQueue(env(), nullptr);
    // GL starts with face culling off, so finding it on shows that the device set-up ran in this
    // context.
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE)) << "the render device was initialised";
    std::vector<int32_t> words = ReadWords(savePath_);
    ASSERT_EQ(words.size(), 8192u) << "the first run writes the whole save file";
    const int32_t defaults[14] = {1, 100, 100, 1, 0, 64, 160, 56, 184, -56, 188, 0, 0, 0};
    for (int w = 0; w < 14; ++w) EXPECT_EQ(words[32 + w], defaults[w]) << "word " << 32 + w;
    for (int w = 0; w < 8192; ++w) {
        if (w >= 32 && w <= 45) continue;
        ASSERT_EQ(words[w], 0) << "word " << w;
    }
    Frames(10);

    // the surface is lost and recreated: only the device is rebuilt, the save file is not read again
    WriteUninitialisedSave(savePath_);
    ASSERT_TRUE(NewSurface());
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE)) << "a new context starts with the GL defaults";
    // This is the same entry as the first start-up; with no shutdown in between it only rebuilds
    // the device.
    l.Pelta1Renderer_StartupQuillEngine(env(), nullptr);
    // Here the dimensions follow the start-up, while the other two starts set them before it.
    l.Pelta1Renderer_SetScreenDimensions(env(), nullptr, 640, 480);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE)) << "the restart rebuilt the device in the new context";
    words = ReadWords(savePath_);
    ASSERT_EQ(words.size(), 8192u);
    EXPECT_EQ(words[32], 0) << "a restart does not run the object system's start-up";
    Frames(10);

    // shutdown, then a start-up runs the whole sequence again
    l.Pelta1Renderer_StopAudioBufferQueue(env(), nullptr);
    l.Pelta1Activity_ShutdownQuillEngine(env(), nullptr);
    ASSERT_TRUE(NewSurface());
    l.Pelta1Renderer_SetScreenDimensions(env(), nullptr, 640, 480);
    l.Pelta1Renderer_StartupQuillEngine(env(), nullptr);
    l.Pelta1Renderer_CreateAudioBufferQueue(env(), nullptr);
    l.Pelta1Renderer_StartAudioBufferQueue(env(), nullptr);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    words = ReadWords(savePath_);
    ASSERT_EQ(words.size(), 8192u);
    EXPECT_EQ(words[32], 1) << "the full start-up found the settings uninitialised and wrote them";
    // Word 100 is set only by WriteUninitialisedSave, so finding it shows the file was read and
    // completed, not replaced by plain defaults.
    EXPECT_EQ(words[100], 4242) << "what it wrote back is what it read";
    Frames(10);
    l.Pelta1Activity_ShutdownQuillEngine(env(), nullptr);

    EXPECT_EQ(l.Pelta1Renderer_ReceiveCallbackID(env(), nullptr), 0);
    EXPECT_EQ(l.Pelta1Renderer_GetHapticEffectNum(env(), nullptr), -2);
}

} // namespace
