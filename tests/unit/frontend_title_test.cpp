// From start-up to the main menu: the two splash screens and the title screen driven frame by frame
// with scripted touches and keys, their timings, pictures, fonts, models, music and the skip and start
// paths.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/input/input.h"
#include "game/frontend/frontend.h"
#include "game/frontend/frontend_internal.h"
#include "game/frontend/widgets.h"
#include "tests/support/frontend_driver.h"

#include <gtest/gtest.h>

namespace {

using frontendtest::ScreenDriver;

// The skip button's place at the top right.
float SkipX() {
    return SCREEN_XCENTER_F - 32.0f;
}
// Coordinates are measured from the screen's centre with y growing upwards, so a positive y lies
// in the upper half and (0, 0) is the middle of the screen.
const float SKIP_Y = 104.0f;

// Runs the real screens on one ScreenDriver per test. Each screen lives in object slot 0 and hands
// over by changing that slot's main function, so the tests follow progress by comparing `main` and
// by reading the slot's payload.
class Title : public ::testing::Test {
  protected:
    void SetUp() override {
        Fresh();
        // The driver has to exist before it can be asked for GL. Skipping here in SetUp also keeps
        // the test body from running.
        if (!driver->HasGl()) GTEST_SKIP() << "no headless GL";
    }
    void Fresh() {
        // The old driver is destroyed before the new one is built. Assigning the result of
        // make_unique alone would construct the second while the first was still alive.
        holder.reset();
        holder = std::make_unique<ScreenDriver>();
        driver = holder.get();
    }
    NativeObject *Slot0() { return GetNativeObject(0); }
    // The payload is read as whatever type the caller names, so this only makes sense while slot 0
    // runs the title. During the splashes the same slot holds a SplashScreen.
    TitleScreen *TitlePayload() { return NativePayload<TitleScreen>(Slot0()); }
    // The caption is an object of its own that the title points to. It is removed once the box
    // starts to open, so use this only before then.
    TextLabel *Caption() { return NativePayload<TextLabel>(TitlePayload()->caption); }
    // Start-up with the title screen in slot 0 in place of the splash; no frame run yet.
    void StartAtTitle() {
        // Start-up comes first because it fills slot 0 with the splash. The reset then swaps in
        // the title's create and main functions.
        driver->Startup();
        ResetNativeObject(Slot0(), TitleScreen_Create, TitleScreen_Main);
    }
    const char *TextureName(int slot) { return textureList[slot].name; }

    std::unique_ptr<ScreenDriver> holder;
    // Borrowed from `holder` and refreshed by Fresh(). Pointers into the game's objects taken
    // before a Fresh() must be fetched again after it.
    ScreenDriver *driver = nullptr;
};

// One continuous run: each block starts from the state the previous one left, so the frame counts
// depend on the order of the steps.
TEST_F(Title, StartUpGoesSplashSplashTitleMainMenu) {
    driver->Startup();
    NativeObject *slot0 = Slot0();
    ASSERT_EQ(slot0->main, ToviSplash_Main);
    EXPECT_EQ(objectCount, 1);
    int kelden = driver->TextureSlot("Data/Game/Menu/KeldenLogo.png");
    // Stops the test if the picture is not loaded, because a slot of -1 would index outside
    // textureList on the next line.
    ASSERT_GE(kelden, 1);
    EXPECT_EQ(textureList[kelden].format, 3) << "cached in the format of its first load";

    // the publisher's splash: white, the logo, the veil (black for the first 0.22 s)
    driver->Frame();
    std::vector<frontendtest::Quad> quads = driver->Quads();
    ASSERT_EQ(quads.size(), 3u);
    EXPECT_EQ(quads[0].v[0].g, 255);
    EXPECT_STREQ(TextureName(NativePayload<SplashScreen>(slot0)->logoTexture), "Data/Game/Menu/Tovi.png");
    EXPECT_EQ(quads[2].v[0].r, 0);
    EXPECT_EQ(quads[2].v[0].a, 255);
    // The 1 adds the frame already run above to check the quads. At 60 frames a second, 294 frames
    // are 4.9 s and the upper limit of 297 is 4.95 s.
    int frames = 1 + driver->RunUntil([&] { return slot0->main != ToviSplash_Main; }, 400);
    EXPECT_GE(frames, 294) << "about 4.9 s";
    EXPECT_LE(frames, 297);
    EXPECT_EQ(slot0->main, KeldenSplash_Main);

    // the developer's splash on orange, then every texture is released
    driver->Frame();
    EXPECT_EQ(driver->Quads()[0].v[0].g, 144);
    frames = 1 + driver->RunUntil([&] { return slot0->main != KeldenSplash_Main; }, 400);
    EXPECT_GE(frames, 294);
    EXPECT_LE(frames, 297);
    // Fatal on failure, since everything below reads slot 0's payload as a TitleScreen.
    ASSERT_EQ(slot0->main, TitleScreen_Main);
    EXPECT_EQ(driver->TextureSlot("Data/Game/Menu/KeldenLogo.png"), -1);
    EXPECT_EQ(driver->TextureSlot("Data/Game/Menu/Tovi.png"), -1);
    EXPECT_GE(driver->TextureSlot("Data/Game/Menu/ToviID.png"), 1)
        << "the title preloads the menus' pictures";
    EXPECT_EQ(objectCount, 2) << "the title and its caption";

    // the title: intro music, the intro fading in, the intro model, the box growing in
    TitleScreen *title = TitlePayload();
    driver->Frame();
    EXPECT_EQ(title->state, TITLE_FADE_IN);
    EXPECT_EQ(musicStatus, MUSIC_REQUESTED);
    EXPECT_EQ(currentMusicTrack, 0);
    // Both tracks are set up when the title begins: the intro plays once from track 0, while the
    // menu music is ready in track 1 with its loop point.
    EXPECT_STREQ(musicTracks[0].fileName, "Data/Music/MenuIntro.ogg");
    EXPECT_EQ(musicTracks[0].loop, 0);
    EXPECT_STREQ(musicTracks[1].fileName, "Data/Music/MainMenu.ogg");
    EXPECT_EQ(musicTracks[1].loopPoint, 106596u);
    // The fade-in state lasts about 128 frames. The skip tests rely on this: 80 frames of waiting
    // is still inside it, and 200 is past it.
    frames = driver->RunUntil([&] { return title->state != TITLE_FADE_IN; }, 400);
    EXPECT_GE(frames, 127);
    EXPECT_LE(frames, 129);
    EXPECT_EQ(title->skipAlpha, 256);
    EXPECT_EQ(title->logoAlpha, 0);
    frames = driver->RunUntil([&] { return title->state != TITLE_INTRO; }, 400);
    EXPECT_EQ(title->state, TITLE_BOX_GROWS);
    EXPECT_EQ(title->animation.frame, 27) << "the intro model passed frame 26";
    frames = driver->RunUntil([&] { return title->state != TITLE_BOX_GROWS; }, 400);
    // Growing from nothing to full scale at 0.75 a second takes 1 / 0.75 = 1.33 s, which is 80
    // frames at 60 a second. One frame either way is allowed for rounding.
    EXPECT_GE(frames, 79) << "the box grows at 0.75 a second";
    EXPECT_LE(frames, 81);
    EXPECT_FLOAT_EQ(title->horizon, -48.0f);
    EXPECT_EQ(Caption()->state, LABEL_SLOW_BLINK);

    // the box moves aside, then the logo and the caption fade in; input is read only after that
    driver->Touch(0.0f, 0.0f);
    int arrived = driver->RunUntil([&] { return title->boxX <= -96.0f; }, 400);
    EXPECT_GT(arrived, 0);
    EXPECT_EQ(title->logoAlpha, 0) << "the logo waits for the box";
    frames = driver->RunUntil([&] { return title->logoAlpha > 255; }, 100);
    // Going from 0 to 256 in 32 frames is 8 a frame. The full value is 256 rather than 255, which
    // is why the condition above tests for more than 255.
    EXPECT_EQ(frames, 32);
    EXPECT_EQ(Caption()->alpha, 256);
    EXPECT_EQ(title->state, TITLE_WAITING) << "no input is read until the logo is in";
    driver->Frame();
    EXPECT_EQ(title->state, TITLE_BOX_TURNS)
        << "without a skip the latch is clear: the touch held starts at once";
    EXPECT_EQ(driver->LastSounds(), std::vector<int>{22});
    EXPECT_EQ(musicStatus, MUSIC_STOPPED);
    EXPECT_EQ(Caption()->state, LABEL_FAST_BLINK);
    driver->Release();

    // the box turns to face the player for a second, opens, and drops away with the horizon
    frames = driver->RunUntil([&] { return title->state != TITLE_BOX_TURNS; }, 100);
    EXPECT_GE(frames, 59);
    EXPECT_LE(frames, 61);
    EXPECT_EQ(title->state, TITLE_BOX_OPENS);
    EXPECT_EQ(driver->Count(TextLabel_Main), 0) << "the caption is removed";
    EXPECT_EQ(title->animation.frame, 16);
    // A quarter turn, minus pi / 2, compared with a tolerance because the angle is built up in
    // floating point.
    EXPECT_NEAR(title->cartridgeAngle, -1.5707964f, 1e-6);
    // Set inside the condition below, which runs on each frame. A fall that began too soon would
    // no longer be told apart from a proper one after the loop.
    bool fellEarly = false;
    int opened = driver->RunUntil(
        [&] {
            if (title->animation.frame > 7 && title->boxY != 0.0f) fellEarly = true;
            return title->animation.frame <= 7 || slot0->main != TitleScreen_Main;
        },
        200);
    // Opening plays the animation backwards, from the closed pose at frame 16 down to 7. Those 9
    // frames at 16 a second take about 0.56 s, or 34 screen frames, so 30 is a loose lower limit.
    EXPECT_GE(opened, 30) << "the box opens at 16 frames a second";
    EXPECT_FALSE(fellEarly) << "the box only falls once it is open";
    EXPECT_LT(title->boxY, 0.0f);
    frames = driver->RunUntil([&] { return slot0->main != TitleScreen_Main; }, 400);
    EXPECT_GT(frames, 30);
    ASSERT_EQ(slot0->main, MenuControl_Main);

    // the main menu, playing the menu music
    EXPECT_EQ(currentMusicTrack, 0);
    EXPECT_EQ(musicStatus, MUSIC_REQUESTED);
    // The track number is 0 for the title's intro as well, so only the file name shows that the
    // menu music has replaced it in that track.
    EXPECT_STREQ(musicTracks[0].fileName, "Data/Music/MainMenu.ogg");
    EXPECT_EQ(NativePayload<MenuControl>(slot0)->count, 3);
    driver->Frames(2);
    EXPECT_EQ(driver->Count(MenuBG_Main), 1);
    EXPECT_EQ(driver->Count(StartGameButton_Main), 1);
    EXPECT_TRUE(driver->TakeRequests().empty());
}

// Only language 5 has its own publisher logo; 0 and 1 share one. The high resolution flag changes
// the publisher's picture but not the developer's. No frame is run, so the choice is seen to be
// made in the create functions.
TEST_F(Title, PublisherLogoFollowsLanguageAndResolution) {
    struct Case {
        uint8_t language;
        uint8_t highRes;
        const char *logo;
    };
    const Case cases[] = {
        {0, 0, "Data/Game/Menu/Tovi.png"},    {0, 1, "Data/Game/Menu/Tovi@2x.png"},
        {5, 0, "Data/Game/Menu/ToviJP.png"},  {5, 1, "Data/Game/Menu/ToviJP@2x.png"},
        {1, 1, "Data/Game/Menu/Tovi@2x.png"},
    };
    driver->Startup();
    for (const Case &c : cases) {
        gameLanguage = c.language;
        useHighResAssets = c.highRes;
        // The globals are set before this reset because the create function reads them when it
        // picks the picture.
        ResetNativeObject(Slot0(), ToviSplash_Create, ToviSplash_Main);
        EXPECT_STREQ(TextureName(NativePayload<SplashScreen>(Slot0())->logoTexture), c.logo);
        ResetNativeObject(Slot0(), KeldenSplash_Create, KeldenSplash_Main);
        EXPECT_STREQ(TextureName(NativePayload<SplashScreen>(Slot0())->logoTexture),
                     "Data/Game/Menu/KeldenLogo.png");
    }
    // This global outlives the test, so it is put back for whatever runs next in the same process.
    useHighResAssets = 0;
}

// Skipping the intro: which touches and keys skip while the intro model shows, and the finished title
// after.
TEST_F(Title, IntroSkipsByStartKeyOrTouchOnTheSkipButton) {
    struct Case {
        const char *name;
        int waitFrames;                            // frames of the title before the input
        std::function<void(ScreenDriver *)> input; // one frame of input
        bool skips;
    };
    // The coordinates are captured by value because the returned function is called long after
    // touchAt has returned.
    auto touchAt = [](float x, float y) { return [x, y](ScreenDriver *d) { d->Tap(x, y); }; };
    auto start = [](ScreenDriver *d) { d->PressKey(KEY_START); };
    // The offsets mark out the touch area: 10 to the right and 10 down still hits the button,
    // while 20 to the left misses it. The start key needs no fade, so it already works after 5
    // frames.
    const Case cases[] = {
        {"start-key-skips-while-still-fading-in", 5, start, true},
        {"touch-on-skip-before-the-fade-is-through-does-nothing", 5, touchAt(SkipX(), SKIP_Y), false},
        {"touch-on-skip-once-faded-in-skips", 80, touchAt(SkipX(), SKIP_Y), true},
        {"touch-near-but-outside-skip-does-nothing", 80, touchAt(SkipX() - 20.0f, SKIP_Y), false},
        {"touch-elsewhere-does-nothing", 80, touchAt(0.0f, 0.0f), false},
        {"touch-on-skip-during-the-intro-skips", 200, touchAt(SkipX() + 10.0f, SKIP_Y - 10.0f), true},
        {"start-key-during-the-intro-skips", 200, start, true},
        {"other-keys-do-nothing", 200, [](ScreenDriver *d) { d->PressKey(KEY_A); }, false},
    };
    for (const Case &c : cases) {
        // A new driver for each case, so that no held input, latch or title state carries over
        // from the one before.
        Fresh();
        StartAtTitle();
        TitleScreen *title = TitlePayload();
        driver->Frames(c.waitFrames);
        // Left alone, the title reaches TITLE_WAITING by itself. Without this guard a wait that
        // was too long would look like a successful skip.
        ASSERT_TRUE(title->state == TITLE_FADE_IN || title->state == TITLE_INTRO) << c.name;
        c.input(driver);
        EXPECT_EQ(title->state == TITLE_WAITING, c.skips) << c.name << " (state " << title->state << ")";
        if (!c.skips) continue;
        // A skip has to land on the same resting values that the full intro reaches: box at -96,
        // horizon at -48, logo and caption at 256.
        EXPECT_FLOAT_EQ(title->boxX, -96.0f) << c.name;
        EXPECT_FLOAT_EQ(title->boxScale, 1.0f) << c.name;
        EXPECT_FLOAT_EQ(title->horizon, -48.0f) << c.name;
        EXPECT_EQ(title->logoAlpha, 256) << c.name << ": the logo shows at once";
        EXPECT_EQ(Caption()->alpha, 256) << c.name;
        EXPECT_EQ(Caption()->state, LABEL_SLOW_BLINK) << c.name;
        // The latch makes the title ignore input until everything is released, so the press that
        // skipped cannot also start the game.
        EXPECT_EQ(title->keyLatch, 1) << c.name;
        EXPECT_EQ(title->whiteFlash, 256) << c.name;
        driver->Frame();
        // One frame takes 32 off the flash: 256 - 32 = 224.
        EXPECT_EQ(title->whiteFlash, 224) << c.name << ": the white flash fades";
        EXPECT_EQ(title->state, TITLE_WAITING) << c.name << ": the skip does not also start";
    }
}

// Follows the latch through a held touch, a held key, a full release and then a fresh touch, which
// alone may start the game.
TEST_F(Title, HoldingTheSkippingTouchDoesNotStartTheGame) {
    StartAtTitle();
    TitleScreen *title = TitlePayload();
    driver->Frames(80);
    driver->Touch(SkipX(), SKIP_Y);
    driver->Frame();
    ASSERT_EQ(title->state, TITLE_WAITING);
    driver->Frames(60);
    EXPECT_EQ(title->state, TITLE_WAITING);
    driver->Release();
    driver->Key(KEY_START, true); // the start key held keeps the latch as well
    // No frame ran between letting go of the touch and pressing the key, so the title never saw a
    // moment without input and the latch stays set.
    driver->Frames(10);
    EXPECT_EQ(title->state, TITLE_WAITING);
    driver->Key(KEY_START, false);
    driver->Frame();
    // A single frame with nothing held clears the latch. That frame starts nothing; a new press is
    // needed.
    EXPECT_EQ(title->keyLatch, 0);
    EXPECT_EQ(title->state, TITLE_WAITING);
    driver->Touch(-100.0f, -50.0f);
    driver->Frame();
    // This touch is far from the skip button: once the title is waiting, the touch need not be on
    // the button to start the game.
    EXPECT_EQ(title->state, TITLE_BOX_TURNS);
    EXPECT_EQ(driver->LastSounds(), std::vector<int>{22});
    EXPECT_FLOAT_EQ(title->fade, 0.0f);
}

// Recreates the title for each language on one driver and checks the three font slots and the
// caption built from them.
TEST_F(Title, MenuFontsAndCaptionScaleFollowTheLanguage) {
    struct Case {
        const char *name;
        uint8_t language;
        uint8_t highRes;
        // One count for each font slot. 97 is the English set alone and 192 is that set plus a
        // language's own 95 glyphs. Russian adds its own to slots 0 and 1 only, hence 192, 192,
        // 97.
        uint16_t glyphCounts[3];
        const char *headingPicture; // of the glyphs loaded last into slot 0
        const char *textPicture;    // and slot 2
        float captionScale;
    };
    // The resolution flag does not act alike on all languages: English headings switch from the
    // @1x picture to the plain one, while Japanese uses its @1x picture even with the flag set.
    const Case cases[] = {
        {"english-small",
         0,
         0,
         {97, 97, 97},
         "Data/Game/Menu/Heading_EN@1x.png",
         "Data/Game/Menu/Text_EN.png",
         0.15f},
        {"english-large",
         0,
         1,
         {97, 97, 97},
         "Data/Game/Menu/Heading_EN.png",
         "Data/Game/Menu/Text_EN.png",
         0.15f},
        {"spanish",
         4,
         0,
         {97, 97, 97},
         "Data/Game/Menu/Heading_EN@1x.png",
         "Data/Game/Menu/Text_EN.png",
         0.125f},
        {"japanese",
         5,
         1,
         {192, 192, 192},
         "Data/Game/Menu/Heading_JA@1x.png",
         "Data/Game/Menu/Text_JA@1x.png",
         0.1f},
        {"russian-keeps-the-english-text-font",
         7,
         1,
         {192, 192, 97},
         "Data/Game/Menu/Heading_RU.png",
         "Data/Game/Menu/Text_EN.png",
         0.08f},
        {"korean",
         8,
         0,
         {192, 192, 192},
         "Data/Game/Menu/Heading_KO@1x.png",
         "Data/Game/Menu/Text_KO.png",
         0.15f},
        {"chinese",
         9,
         0,
         {192, 192, 192},
         "Data/Game/Menu/Heading_ZH@1x.png",
         "Data/Game/Menu/Text_ZH@1x.png",
         0.15f},
        {"simplified-chinese",
         10,
         0,
         {192, 192, 192},
         "Data/Game/Menu/Heading_ZHS@1x.png",
         "Data/Game/Menu/Text_ZHS@1x.png",
         0.15f},
    };
    driver->Startup();
    for (const Case &c : cases) {
        gameLanguage = c.language;
        useHighResAssets = c.highRes;
        ResetNativeObject(Slot0(), TitleScreen_Create, TitleScreen_Main);
        for (int slot = 0; slot < 3; ++slot)
            EXPECT_EQ(fontList[slot].glyphCount, c.glyphCounts[slot]) << c.name << " " << slot;
        // The last glyph belongs to the set loaded last, so its texture names that set's picture.
        // With 192 glyphs this is index 191; with English alone it is 96.
        EXPECT_STREQ(TextureName(fontList[0].glyphs[fontList[0].glyphCount - 1].texture), c.headingPicture)
            << c.name;
        EXPECT_STREQ(TextureName(fontList[2].glyphs[fontList[2].glyphCount - 1].texture), c.textPicture)
            << c.name;
        // a language's own glyphs come after the English ones: their advance tells them apart
        float extra = fontList[1].glyphs[fontList[1].glyphCount - 1].xAdvance - frontendtest::FONT_ADVANCE[1];
        // Slot 1 has no picture in the table, so the advance stands in: it equals the English
        // value when the count is 97 and is larger when a further set was added.
        EXPECT_EQ(extra > 0.0f, c.glyphCounts[1] > 97) << c.name;
        EXPECT_FLOAT_EQ(Caption()->scale, c.captionScale) << c.name;
        EXPECT_FLOAT_EQ(Caption()->x, 64.0f) << c.name;
        // Half the text's width at this scale, which centres the caption on x = 64 however long
        // the translation is.
        EXPECT_FLOAT_EQ(Caption()->alignOffset, GetTextWidth(Caption()->text, 0, c.captionScale) / 2)
            << c.name;
        // The title's create function makes a new caption object each time, so this one is removed
        // while the payload still points to it.
        RemoveNativeObject(TitlePayload()->caption);
    }
    useHighResAssets = 0;
}

// Regions 1 and 2 share the box and cartridge models and differ only in the package picture;
// region 0 has models of its own.
TEST_F(Title, BoxModelsFollowTheBoxRegion) {
    struct Case {
        uint8_t region;
        const char *box, *cartridge, *package;
    };
    const Case cases[] = {
        {0, "Data/Game/Models/JPBox.bin", "Data/Game/Models/JPCartridge.bin",
         "Data/Game/Models/Package_JP.png"},
        {1, "Data/Game/Models/Box.bin", "Data/Game/Models/Cartridge.bin", "Data/Game/Models/Package_US.png"},
        {2, "Data/Game/Models/Box.bin", "Data/Game/Models/Cartridge.bin", "Data/Game/Models/Package_EU.png"},
    };
    for (const Case &c : cases) {
        Fresh();
        driver->Startup();
        // Set after start-up and before the reset, because the title's create function chooses the
        // models from it.
        globalBoxRegion = c.region;
        ResetNativeObject(Slot0(), TitleScreen_Create, TitleScreen_Main);
        TitleScreen *title = TitlePayload();
        // The names are read through the mesh pointers next, so a missing model must end the test
        // here.
        ASSERT_NE(title->boxMesh, nullptr);
        EXPECT_STREQ(title->boxMesh->name, c.box);
        EXPECT_STREQ(title->cartridgeMesh->name, c.cartridge);
        EXPECT_STREQ(TextureName(title->boxMesh->texture), c.package);
        EXPECT_STREQ(title->introMesh->name, "Data/Game/Models/Intro.bin");
        // the box is posed closed (key frame 16) before the intro runs on the animator
        EXPECT_FLOAT_EQ(title->boxMesh->vertices[0].x, -16.0f + 16.0f);
        // The intro plays once towards frame 36, but the title moves on as soon as frame 26 is
        // passed, before the animation ends.
        EXPECT_EQ(title->animation.endFrame, 36);
        EXPECT_EQ(title->animation.loop, 0);
    }
    // a region outside 0-2 leaves the title without its models, and it still runs
    Fresh();
    driver->Startup();
    globalBoxRegion = 3;
    ResetNativeObject(Slot0(), TitleScreen_Create, TitleScreen_Main);
    EXPECT_EQ(TitlePayload()->boxMesh, nullptr);
    driver->Frame();
    driver->PressKey(KEY_START);
    // Enough frames for the skipped title to settle and draw without its models. It stays waiting
    // because the key that skipped does not also start the game.
    driver->Frames(40);
    EXPECT_EQ(TitlePayload()->state, TITLE_WAITING);
    // Put back to a region that has models, since the global is shared with later tests.
    globalBoxRegion = 0;
}

} // namespace
