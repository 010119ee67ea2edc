// Frame-by-frame driver of the front-end screens with fixture assets; see frontend_driver.h.
#include "tests/support/frontend_driver.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/audio/audio.h"
#include "engine/input/input.h"
#include "engine/io/io.h"
#include "game/frontend/frontend.h"
#include "game/frontend/widgets.h"
#include "tests/support/device_fixtures.h"

namespace frontendtest {

namespace {

// Every key InitLocalizedStrings reads (the numbered ones as prefix and count).
struct KeyRow {
    const char *key;
    // With 1 the key is written as it stands; with more, the numbers 1 to count are appended, so
    // StageName with 8 gives StageName1 to StageName8.
    int count;
};
const KeyRow keyRows[] = {
    {"PressStart", 1},
    {"TouchToStart", 1},
    {"StartGame", 1},
    {"TimeAttack", 1},
    {"Achievements", 1},
    {"Leaderboards", 1},
    {"HelpAndOptions", 1},
    {"SoundTest", 1},
    {"SaveSelect", 1},
    {"PlayerSelect", 1},
    {"NoSave", 1},
    {"NewGame", 1},
    {"Delete", 1},
    {"DeleteSavedGame", 1},
    {"Yes", 1},
    {"No", 1},
    {"Pelta", 1},
    {"Ferro", 1},
    {"Maulwerk", 1},
    {"Pause", 1},
    {"Continue", 1},
    {"Restart", 1},
    {"Exit", 1},
    {"DevMenu", 1},
    {"RestartMessage", 1},
    {"ExitMessage", 1},
    {"ExitGame", 1},
    {"NetworkMessage", 1},
    {"StageName", 8},
    {"SaveStageName", 25},
    {"NewBestTime", 1},
    {"Records", 1},
    {"NextAct", 1},
    {"Play", 1},
    {"TotalTime", 1},
    {"Instructions", 1},
    {"Settings", 1},
    {"StaffCredits", 1},
    {"About", 1},
    {"Music", 1},
    {"SoundFX", 1},
    {"SpinDash", 1},
    {"BoxArt", 1},
    {"Controls", 1},
    {"On", 1},
    {"Off", 1},
    {"CustomizeDPad", 1},
    {"DPadSize", 1},
    {"DPadOpacity", 1},
    {"HelpText1", 1},
    {"HelpText2", 1},
    {"HelpText3", 1},
    {"HelpText4", 1},
    {"HelpText5", 1},
    {"Version", 1},
    {"Privacy", 1},
    {"Terms", 1},
};

// Pictures every screen of the front-end loads.
const char *const texturePaths[] = {
    "Data/Game/Menu/ArrowButtons.png", "Data/Game/Menu/BG1.png",          "Data/Game/Menu/Circle.png",
    "Data/Game/Menu/DevLogos.png",     "Data/Game/Menu/HelpGraphics.png", "Data/Game/Menu/Intro.png",
    "Data/Game/Menu/KeldenLogo.png",   "Data/Game/Menu/Moga.png",         "Data/Game/Menu/MogaPro.png",
    "Data/Game/Menu/PeltaLogo.png",    "Data/Game/Menu/PlayerSelect.png", "Data/Game/Menu/Symbols.png",
    "Data/Game/Menu/TimeAttack1.png",  "Data/Game/Menu/TimeAttack2.png",  "Data/Game/Menu/TimeAttack3.png",
    "Data/Game/Menu/TimeAttack4.png",  "Data/Game/Menu/Tovi.png",         "Data/Game/Menu/Tovi@2x.png",
    "Data/Game/Menu/ToviID.png",       "Data/Game/Menu/ToviJP.png",       "Data/Game/Menu/ToviJP@2x.png",
    "Data/Game/Menu/VirtualDPad.png",  "Data/Game/Models/Package_EU.png", "Data/Game/Models/Package_JP.png",
    "Data/Game/Models/Package_US.png",
};

// Models with the key frames their screens animate through.
struct MeshRow {
    const char *path;
    // Passed to MeshFile as its frame count.
    int frames;
};
const MeshRow meshRows[] = {
    {"Data/Game/Models/Achievements.bin", 1}, {"Data/Game/Models/BGCircle1.bin", 1},
    {"Data/Game/Models/BGCircle2.bin", 1},    {"Data/Game/Models/BGLines.bin", 41},
    {"Data/Game/Models/BackArrow.bin", 1},    {"Data/Game/Models/Box.bin", 17},
    {"Data/Game/Models/Button.bin", 1},       {"Data/Game/Models/ButtonH.bin", 1},
    {"Data/Game/Models/Cartridge.bin", 1},    {"Data/Game/Models/Intro.bin", 37},
    {"Data/Game/Models/JPBox.bin", 17},       {"Data/Game/Models/JPCartridge.bin", 1},
    {"Data/Game/Models/Options.bin", 1},      {"Data/Game/Models/Panel.bin", 1},
    {"Data/Game/Models/TimeAttack.bin", 17},
};

// Font files by language suffix: the slots a language replaces, and the advance it adds.
struct FontSet {
    const char *suffix;
    // Added to the slot's FONT_ADVANCE, so the advance of a loaded font tells which language's
    // file it came from.
    float extraAdvance;
};
const FontSet fontSets[] = {{"EN", 0}, {"JA", 1}, {"RU", 2}, {"KO", 3}, {"ZH", 4}, {"ZHS", 5}};
// Indexed by font slot, in step with FONT_ADVANCE.
const char *const fontNames[3] = {"Heading", "Label", "Text"};

// One UTF-16 unit, low byte first. No byte order mark is written at the start of a file.
void AppendUnit(fixture::ByteVector &bytes, char16_t unit) {
    bytes.push_back(uint8_t(unit));
    bytes.push_back(uint8_t(unit >> 8));
}

void AppendAscii(fixture::ByteVector &bytes, const std::string &text) {
    // Going through uint8_t stops a negative char from being sign-extended into a unit such as
    // 0xFFE9.
    for (char c : text) AppendUnit(bytes, char16_t(uint8_t(c)));
}

void AppendFloat(fixture::Bytes &bytes, float value) {
    uint32_t bits;
    // Copies the bit pattern rather than converting the number: 1.0f becomes 0x3F800000, stored as
    // 00 00 80 3F.
    std::memcpy(&bits, &value, 4);
    bytes.U32(bits);
}

std::string Number(float value) {
    // Drops the fraction, so metrics given to FontFile should be whole numbers; 7.5 would be
    // written as 7.
    return std::to_string(int(value));
}

} // namespace

std::vector<StringEntry> DefaultStrings() {
    std::vector<StringEntry> entries;
    for (const KeyRow &row : keyRows) {
        for (int i = 1; i <= row.count; ++i) {
            std::string key = row.key;
            if (row.count > 1) key += std::to_string(i);
            // The text of each string is its own key, so a test can tell from the shown text which
            // string a screen picked. Widening char by char is enough because the keys are ASCII.
            entries.push_back({"en", key, {std::u16string(key.begin(), key.end())}});
        }
    }
    return entries;
}

fixture::ByteVector StringListFile(const std::vector<StringEntry> &entries) {
    fixture::ByteVector bytes;
    for (const StringEntry &entry : entries) {
        // An entry is a "language:key:" line followed by its text lines, each led by a tab. The
        // default Yes entry reads en:Yes: and then a tab and Yes, with two bytes per character.
        AppendAscii(bytes, entry.language + ":" + entry.key + ":\r\n");
        for (const std::u16string &line : entry.lines) {
            AppendUnit(bytes, u'\t');
            for (char16_t unit : line) AppendUnit(bytes, unit);
            AppendAscii(bytes, "\r\n");
        }
    }
    return bytes;
}

std::string DefaultCredits() {
    std::string text = "[3]\r\n\r\n";
    // Each group has a job, two names and a note, numbered so that lines can be told apart: the
    // second group holds Job 2, Name 2a, Name 2b and Note 2.
    for (int group = 0; group < 5; ++group) {
        std::string n = std::to_string(group + 1);
        text += "[1]Job " + n + "\r\n[2]Name " + n + "a\r\n[2]Name " + n + "b\r\n[0]Note " + n + "\r\n\r\n";
    }
    return text;
}

fixture::ByteVector MeshFile(int frameCount, float half) {
    fixture::Bytes bytes;
    bytes.Raw(std::string("Q3D", 3)).U8(0);
    // Top left, top right, bottom left, bottom right, with y pointing up. The texture coordinates,
    // the triangles and each frame's vertices rely on this order.
    const float corners[4][2] = {{-half, half}, {half, half}, {-half, -half}, {half, -half}};
    bytes.U16(4);
    for (const auto &corner : corners) {
        // Derived from the sign of the corner, so half must be positive. The top edge gets v = 0.
        // These coordinates are written once and shared by the frames.
        AppendFloat(bytes, corner[0] > 0 ? 1.0f : 0.0f);
        AppendFloat(bytes, corner[1] > 0 ? 0.0f : 1.0f);
    }
    // Two triangles, 0 1 2 and 2 1 3, which share the diagonal between corners 1 and 2.
    bytes.U16(2).U16(0).U16(1).U16(2).U16(2).U16(1).U16(3);
    bytes.U16(uint32_t(frameCount));
    for (int frame = 0; frame < frameCount; ++frame) {
        for (const auto &corner : corners) {
            // Each key frame moves the square one unit to the right, so a vertex's x shows how far
            // an animation has got: with half = 10 the left edge is at -10 in frame 0 and at -5 in
            // frame 5. The position is followed by a normal of (0, 0, -1).
            AppendFloat(bytes, corner[0] + float(frame));
            AppendFloat(bytes, corner[1]);
            AppendFloat(bytes, 0.0f);
            AppendFloat(bytes, 0.0f);
            AppendFloat(bytes, 0.0f);
            AppendFloat(bytes, -1.0f);
        }
    }
    return bytes.data();
}

fixture::ByteVector FontFile(float advance) {
    // one-character line ends, as the descriptor reader expects
    std::string text = "info face=\"Fixture\" size=16\n";
    text += "common lineHeight=" + Number(FONT_LINE_HEIGHT) + " base=" + Number(FONT_BASE) +
            " scaleW=128 scaleH=128 pages=1 packed=0\n";
    text += "page id=0 file=\"fixture.png\"\n";
    text += "chars count=95\n";
    // The 95 printable ASCII characters, space to tilde, matching the count above.
    for (int c = 32; c < 127; ++c) {
        int index = c - 32;
        // Cells of 8 x 16 pixels, 16 to a row of the 128-pixel page. The letter A is 65, index 33,
        // so it lies at x = 33 % 16 * 8 = 8 and y = 33 / 16 * 16 = 32.
        text += "char id=" + std::to_string(c) + " x=" + std::to_string(index % 16 * 8) +
                " y=" + std::to_string(index / 16 * 16) +
                " width=8 height=16 xoffset=0 yoffset=4 xadvance=" + Number(advance) + " page=0 chnl=15\n";
    }
    return fixture::ByteVector(text.begin(), text.end());
}

fixture::ByteVector TexturePng(int width, int height) {
    // Each byte is 255, which makes an opaque white picture.
    return devicefix::EncodePng(width, height, std::vector<uint8_t>(size_t(width) * height * 4, 255));
}

// The engine keeps its state in globals that outlive a test, so the constructor puts back what an
// earlier one may have left: a running engine, objects, meshes, fonts, input and save data. The
// assets are written first, and files_ exists by then because members are built before this body
// runs.
ScreenDriver::ScreenDriver() {
    // Set before the engine is started, and replaces a value already in the environment.
    setenv("QUILL_AUDIO_DRIVER", "pump", 1);
    // The loose fixture files are found only while no pack is registered.
    CloseCASKContainers();
    WriteDefaultAssets();
    // Remembered rather than reported as a failure, since a machine may have no EGL.
    hasGl_ = devicefix::EnsureGlContext();

    // Shut down before the objects and meshes it may still be using are cleared.
    if (engineInit) ShutdownQuillEngine();
    ClearNativeObjects();
    ClearMeshData();
    std::memset(fontList, 0, sizeof(fontList));
    ClearTouchData();
    for (int key = 0; key < KEY_COUNT; ++key) SetKeyData(key, 0);
    touchData = InputState{};
    gKeyDown = InputState{};
    gKeyPress = InputState{};
    inputPress = InputState{};
    callbackMessage = 0;
    usePhysicalControls = 0;
    globalBoxRegion = 0;
    gameLanguage = 0;
    gameOnlineActive = 0;
    std::memset(saveRAM, 0, sizeof(saveRAM));
    // Saves go into the temporary folder and vanish with it.
    StrCopy(saveFileName, (files_.root() + "/SaveData.bin").c_str());
}

ScreenDriver::~ScreenDriver() {
    // Done in the body because files_ is destroyed after it; the engine is thus stopped while its
    // folder still exists.
    if (engineInit) ShutdownQuillEngine();
    ClearNativeObjects();
    ClearMeshData();
    ClearTouchData();
    // The path points into the folder about to be deleted, so it must not be left for later code
    // in this process.
    saveFileName[0] = 0;
}

void ScreenDriver::WriteDefaultAssets() {
    files_.Write("Data/Game/StringList.txt", StringListFile(DefaultStrings()));
    std::string credits = DefaultCredits();
    files_.Write("Data/Game/CreditsMobile.txt", fixture::ByteVector(credits.begin(), credits.end()));

    // One picture serves for all the textures and font pages; tests tell them apart by path, not
    // by content.
    const fixture::ByteVector png = TexturePng();
    for (const char *path : texturePaths) files_.Write(path, png);
    for (const MeshRow &row : meshRows) files_.Write(row.path, MeshFile(row.frames));
    // Six languages with three slots each, and for each slot a descriptor and two pages: 54 files.
    for (const FontSet &set : fontSets) {
        for (int slot = 0; slot < 3; ++slot) {
            std::string base = std::string("Data/Game/Menu/") + fontNames[slot] + "_" + set.suffix;
            files_.Write(base + ".fnt", FontFile(FONT_ADVANCE[slot] + set.extraAdvance));
            files_.Write(base + ".png", png);
            files_.Write(base + "@1x.png", png);
        }
    }
}

void ScreenDriver::Startup() {
    SetScreenDimensions(DISPLAY_WIDTH, DISPLAY_HEIGHT);
    StartupQuillEngine();
}

// Goes straight to the menu: after start-up it loads the menu fonts itself and turns the object in
// slot 0 into the menu control.
void ScreenDriver::StartAtMainMenu() {
    Startup();
    LoadMenuFonts();
    ResetNativeObject(GetNativeObject(0), MenuControl_Create, MenuControl_Main);
}

void ScreenDriver::Frame() {
    // Channels are freed before the frame, so what holds a sound afterwards was started in it (no
    // mixer runs to end them: the audio output is never started).
    StopAllSFX();
    // Taken before the main loop so that PressKey can later tell whether the key was already down
    // when this frame began.
    for (int key = 0; key < KEY_COUNT; ++key) keysInLastFrame_[key] = touchData.keys[key];
    ProcessMainLoop();
    // Advanced before the logging below, so sounds and requests carry the number of the frame that
    // has just run.
    ++frame_;

    // Holds the sounds of this frame alone, while soundLog_ keeps growing over the run.
    lastSounds_.clear();
    for (const SfxChannel &channel : sfxChannels) {
        // A negative number marks a free channel.
        if (channel.soundNumber < 0) continue;
        lastSounds_.push_back(channel.soundNumber);
        soundLog_.push_back({frame_, channel.soundNumber});
    }
    // the host polls once a frame: only the latest request survives until then
    if (callbackMessage != 0) requests_.push_back({frame_, callbackMessage});
    // Cleared after recording; a request left standing would be logged again in the next frame.
    callbackMessage = 0;
}

void ScreenDriver::Frames(int count) {
    for (int i = 0; i < count; ++i) Frame();
}

// Runs a frame before each test, so a condition that already holds still costs one frame. Returns
// the number of frames run, from 1 to limit, or -1 if the condition never held; a limit of 0 runs
// nothing and gives -1.
int ScreenDriver::RunUntil(const std::function<bool()> &done, int limit) {
    for (int i = 1; i <= limit; ++i) {
        Frame();
        if (done()) return i;
    }
    return -1;
}

void ScreenDriver::Touch(float x, float y, int id) {
    // Turns screen coordinates, with the origin in the centre and y up, into surface coordinates
    // from the top left with y down. At a width of 320, x = 80 gives (80 + 160) / 320 = 0.75 of
    // the touch width.
    float surfaceX = (x + SCREEN_XCENTER_F) / SCREEN_XSIZE_F * touchWidthF;
    float surfaceY = (SCREEN_YCENTER_F - y) / SCREEN_YSIZE_F * touchHeightF;
    // A finger already down is moved; adding it again would treat it as a second touch.
    if (std::find(downIds_.begin(), downIds_.end(), id) != downIds_.end()) {
        SetTouch(surfaceX, surfaceY, id);
    } else {
        AddTouch(surfaceX, surfaceY, id);
        downIds_.push_back(id);
    }
}

void ScreenDriver::Release(int id) {
    RemoveTouch(id);
    // Keeps downIds_ in step, so the next Touch with this id counts as a new finger. An id that is
    // not in the list leaves it unchanged.
    downIds_.erase(std::remove(downIds_.begin(), downIds_.end(), id), downIds_.end());
}

void ScreenDriver::Key(int key, bool down) {
    // The state stays until it is set again, and the engine gets to act on it at the next Frame.
    SetKeyData(key, down ? 1 : 0);
}

void ScreenDriver::PressKey(int key) {
    // A key that was down in the last frame needs one frame up, or the engine would see it as held
    // instead of newly pressed. The call therefore takes one frame or two. The range test guards
    // the array index.
    if (key >= 0 && key < KEY_COUNT && keysInLastFrame_[key]) {
        Key(key, false);
        Frame();
    }
    Key(key, true);
    Frame();
    // Released after the frame, so the release is first seen by the next one.
    Key(key, false);
}

void ScreenDriver::Tap(float x, float y) {
    // Uses id 99 for its finger; a test that holds other fingers meanwhile should give them other
    // ids. As with PressKey, the release shows in the following frame.
    Touch(x, y, 99);
    Frame();
    Release(99);
}

std::vector<ScreenDriver::Request> ScreenDriver::TakeRequests() {
    std::vector<Request> taken;
    // Swapping empties the log, so each request is handed out once.
    taken.swap(requests_);
    return taken;
}

NativeObject *ScreenDriver::Find(NativeFunction main, int nth) const {
    for (int i = 0; i < objectCount; ++i) {
        NativeObject *object = &objectEntityBank[activeEntityList[i]];
        // nth counts from 0 in the order of the active list, and goes down only on a match because
        // && stops at the first false test. With fewer matches the result is null. The pointer
        // refers to the engine's own slot, not to a copy.
        if (object->main == main && nth-- == 0) return object;
    }
    return nullptr;
}

int ScreenDriver::Count(NativeFunction main) const {
    int count = 0;
    for (int i = 0; i < objectCount; ++i)
        if (objectEntityBank[activeEntityList[i]].main == main) ++count;
    return count;
}

std::vector<RenderState> ScreenDriver::States() const {
    std::vector<RenderState> states;
    // Copies, which stay valid after the next frame rebuilds the list. The second bound keeps the
    // reads inside the list should the count exceed its capacity.
    for (int i = 0; i < renderStateCount && i < RENDERSTATE_COUNT; ++i) states.push_back(renderStateList[i]);
    return states;
}

std::vector<Quad> ScreenDriver::Quads() const {
    std::vector<Quad> quads;
    for (int i = 0; i < renderStateCount && i < RENDERSTATE_COUNT; ++i) {
        const RenderState &state = renderStateList[i];
        // Quads are the states drawn through the shared index list; models bring their own indices
        // and are found by MeshesDrawn.
        if (state.indices != drawIndexList) continue;
        // A quad takes six indices but four vertices: 12 indices make two quads, the second
        // starting at vertex 4.
        for (int q = 0; q < state.indexCount / 6; ++q) {
            Quad quad;
            std::memcpy(quad.v, state.vertices + 4 * q, sizeof(quad.v));
            // Position in States(), so a test can look up the texture or blending a quad was drawn
            // with.
            quad.state = i;
            quads.push_back(quad);
        }
    }
    return quads;
}

std::vector<const MeshInfo *> ScreenDriver::MeshesDrawn() const {
    std::vector<const MeshInfo *> meshes;
    for (int i = 0; i < renderStateCount && i < RENDERSTATE_COUNT; ++i) {
        for (int m = 0; m < meshCount; ++m) {
            // A model is recognised by its index pointer. The null test keeps an empty mesh slot
            // from matching a state without indices. Results follow drawing order, and a model
            // drawn twice is listed twice.
            if (meshList[m].indices && renderStateList[i].indices == meshList[m].indices)
                meshes.push_back(&meshList[m]);
        }
    }
    return meshes;
}

int ScreenDriver::TextureSlot(const std::string &path) const {
    // The search starts at 1, as slot 0 belongs to the frame texture that FillFrameQuad sets up.
    // Returns -1 when no slot has the path.
    for (int i = 1; i < textureCount && i < TEXTURE_COUNT; ++i)
        if (StringComp(textureList[i].name, path.c_str())) return i;
    return -1;
}

} // namespace frontendtest
