// Menu widgets as native objects run frame by frame: what each queues for drawing in every state, their
// timings, the carousel buttons' captions and box region, and the dialog panel's own input loop.
#include "engine/input/input.h"
#include "engine/math/maths.h"
#include "game/frontend/frontend.h"
#include "game/frontend/frontend_internal.h"
#include "game/frontend/widgets.h"
#include "tests/support/frontend_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using frontendtest::FONT_ADVANCE;
using frontendtest::Quad;
using frontendtest::ScreenDriver;

// A started engine with the menu fonts and an empty object list: each test creates its widgets.
class Widgets : public ::testing::Test {
  protected:
    // GTEST_SKIP returns from this function alone, so a fixture that extends this one must ask
    // IsSkipped itself before it touches the engine. Clearing the list last leaves the objects a
    // test creates as the sole source of quads and meshes.
    void SetUp() override {
        if (!driver.HasGl()) GTEST_SKIP() << "no headless GL";
        driver.Startup();
        LoadMenuFonts();
        ClearNativeObjects();
    }

    // T is not checked against the two functions, so the caller must pass the pair that belongs to
    // that payload type. The optional object argument hands back the native object itself, for
    // calls such as TextLabel_Align that take it instead of the payload.
    template <typename T>
    T *Create(NativeFunction create, NativeFunction main, NativeObject **object = nullptr) {
        NativeObject *created = CreateNativeObject(create, main);
        if (object) *object = created;
        return NativePayload<T>(created);
    }

    // A path without a texture slot gives 0, which is also the key QuadsOf uses for flat
    // rectangles. Ask for the id once the texture is loaded, otherwise the quads that come back
    // are of another kind.
    uint32_t TextureId(const char *path) {
        int slot = driver.TextureSlot(path);
        return slot < 0 ? 0 : textureList[slot].id;
    }
    // The texture of glyph 2 stands for the whole font. Counting letters by this id works as long
    // as the characters a test writes lie on that same texture.
    uint32_t FontTextureId(int font) { return textureList[fontList[font].glyphs[2].texture].id; }

    // Quads of the last frame drawn with a texture (0: flat rectangles).
    std::vector<Quad> QuadsOf(uint32_t textureId) {
        std::vector<Quad> out;
        // Draw order is kept, so tests can index the result by position, for example left cap,
        // middle, right cap. For id 0 the state must also have texturing switched off.
        for (const Quad &q : driver.Quads())
            if (renderStateList[q.state].textureId == textureId &&
                (textureId != 0 || !renderStateList[q.state].useTexture))
                out.push_back(q);
        return out;
    }

    // GoogleTest builds a new fixture object for every test, so each one gets its own driver.
    ScreenDriver driver;
};

// The font must be the one the widget will draw with, and size the length constant of the target
// array, such as LABEL_TEXT_SIZE for a label or DIALOG_TEXT_SIZE for a dialog message.
void SetText(uint16_t *glyphs, const char *text, int font, int size) {
    SetStringToFont8N(glyphs, text, font, size);
}

// Runs a fresh label for 120 frames per state, two seconds at 60 frames a second, and checks how
// many frames show it, how long it stays hidden first and, for the fast blink, how often it
// changes.
TEST_F(Widgets, TextLabelShowsBlinksOrHidesByState) {
    struct Case {
        const char *name;
        int32_t state;
        int minShown, maxShown; // of 120 frames
        int hiddenAtStart;      // frames that must be hidden first
    };
    const Case cases[] = {
        {"shown", LABEL_SHOWN, 120, 120, 0},
        {"slow-blink-half-of-each-second", LABEL_SLOW_BLINK, 58, 62, 29},
        {"fast-blink", LABEL_FAST_BLINK, 48, 72, 2},
        {"hidden", LABEL_HIDDEN, 0, 0, 120},
        {"unknown-state-hidden", 7, 0, 0, 120},
    };
    for (const Case &c : cases) {
        ClearNativeObjects();
        TextLabel *label = Create<TextLabel>(TextLabel_Create, TextLabel_Main);
        label->font = FONT_LABEL;
        label->scale = 0.5f;
        label->state = c.state;
        SetText(label->text, "AB", FONT_LABEL, LABEL_TEXT_SIZE);
        int shown = 0, firstShown = -1, changes = 0;
        bool last = false;
        for (int frame = 0; frame < 120; ++frame) {
            driver.Frame();
            // "AB" gives one quad per letter, so exactly two quads means the label was drawn
            // whole.
            bool visible = QuadsOf(FontTextureId(FONT_LABEL)).size() == 2;
            if (visible && firstShown < 0) firstShown = frame;
            // Frame 0 has no frame before it to compare with, so it never counts as a change.
            if (frame > 0 && visible != last) ++changes;
            last = visible;
            shown += visible;
        }
        EXPECT_GE(shown, c.minShown) << c.name;
        EXPECT_LE(shown, c.maxShown) << c.name;
        // A label that never showed keeps firstShown at -1. Its hiddenAtStart is then not
        // compared, and the maximum of 0 shown frames covers the case.
        if (firstShown >= 0) {
            EXPECT_GE(firstShown, c.hiddenAtStart) << c.name;
        }
        // The number of shown frames alone can't tell the two blinks apart, since 60 of 120 fits
        // both ranges. A slow blink changes about three times here (at 30, 60 and 90), so 30
        // changes prove the fast one.
        if (c.state == LABEL_FAST_BLINK) {
            EXPECT_GE(changes, 30) << c.name;
        }
    }
}

TEST_F(Widgets, TextLabelDrawsAlignedUnderItsMatrixAndHiddenStillResetsIt) {
    // Anchor for the pointer arithmetic below: the three labels are created back to back in an
    // emptied list, so first + 1 is the object of under and first + 2 that of plain. Creating
    // anything between them would shift these.
    NativeObject *first;
    TextLabel *hidden = Create<TextLabel>(TextLabel_Create, TextLabel_Main, &first);
    hidden->useMatrix = 1;
    hidden->state = LABEL_HIDDEN;
    SetIdentityMatrix(hidden->matrix);
    TextLabel *under = Create<TextLabel>(TextLabel_Create, TextLabel_Main);
    under->useMatrix = 1;
    SetIdentityMatrix(under->matrix);
    TextLabel *plain = Create<TextLabel>(TextLabel_Create, TextLabel_Main);
    for (TextLabel *label : {hidden, under, plain}) {
        label->font = FONT_TEXT;
        label->scale = 1.0f;
        label->x = 10.0f;
        label->alpha = 300;
        SetText(label->text, "ABCD", FONT_TEXT, LABEL_TEXT_SIZE);
    }
    // Four letters at scale 1. Mode 1 moves the text left by half of this and mode 2 by all of it,
    // so the first letter starts at 10 - width / 2 or 10 - width.
    const float width = 4 * FONT_ADVANCE[FONT_TEXT];
    struct Case {
        int32_t mode;
        float offset;
    };
    for (const Case &c : {Case{0, 0.0f}, Case{1, width / 2}, Case{2, width}, Case{9, width}}) {
        // mode 9 changes nothing: the offset of mode 2 stays
        TextLabel_Align(first + 1, c.mode);
        TextLabel_Align(first + 2, c.mode);
        driver.Frame();
        std::vector<Quad> quads = QuadsOf(FontTextureId(FONT_TEXT));
        // Two labels of four letters each; the hidden one adds none. Quads 0 to 3 belong to under
        // and 4 to 7 to plain, which the index 4 below relies on.
        ASSERT_EQ(quads.size(), 8u) << "mode " << c.mode;
        EXPECT_FLOAT_EQ(quads[0].v[0].x, 10.0f - c.offset) << "mode " << c.mode;
        EXPECT_EQ(renderStateList[quads[0].state].matrix, under->matrix);
        EXPECT_EQ(renderStateList[quads[4].state].matrix, nullptr) << "the label after a matrix label";
        EXPECT_EQ(quads[0].v[0].a, 255) << "alpha above 255 draws opaque";
    }
}

TEST_F(Widgets, PushButtonMeasuresOnceAndFlashesBackToNormal) {
    PushButton *button = Create<PushButton>(PushButton_Create, PushButton_Main);
    button->x = 20.0f;
    SetText(button->text, "OK", FONT_LABEL, LABEL_TEXT_SIZE);
    driver.Frame();
    // Text width at the body scale of 0.15. The caption is drawn at three quarters of that, 0.15 *
    // 0.75 = 0.1125, and half of the narrower width is width * 0.375, the expected halfWidth.
    const float width = 2 * FONT_ADVANCE[FONT_LABEL] * 0.15f;
    EXPECT_EQ(button->state, PUSHBUTTON_IDLE);
    EXPECT_FLOAT_EQ(button->halfWidth, width * 0.375f);
    EXPECT_FLOAT_EQ(button->textScale, 0.1125f);
    EXPECT_FLOAT_EQ(button->textOffsetY, 3.6f);
    std::vector<Quad> body = QuadsOf(TextureId("Data/Game/Menu/Symbols.png"));
    ASSERT_EQ(body.size(), 3u);
    // The body is three quads side by side. A cap is 64 texture units wide, 9.6 at scale 0.15, and
    // sits outside the measured middle part, so the left edge is x - halfWidth - 9.6.
    EXPECT_FLOAT_EQ(body[0].v[0].x, 20.0f - button->halfWidth - 0.15f * 64) << "left cap";
    // The width is a difference of two rounded floats, so it is compared with a tolerance.
    EXPECT_NEAR(body[1].v[1].x - body[1].v[0].x, 2 * button->halfWidth, 1e-5) << "middle";
    EXPECT_FLOAT_EQ(body[2].v[1].x, 20.0f + button->halfWidth + 0.15f * 64) << "right cap";
    EXPECT_EQ(body[0].v[0].r, 255);
    EXPECT_EQ(body[0].v[0].g, 0);

    // a new text keeps the measured width until the owner asks for a new layout
    SetText(button->text, "LONGER", FONT_LABEL, LABEL_TEXT_SIZE);
    driver.Frame();
    EXPECT_FLOAT_EQ(button->halfWidth, width * 0.375f);
    // Writing this state is how an owner asks for a new layout; one frame later the width fits the
    // six letters of "LONGER".
    button->state = PUSHBUTTON_MEASURE;
    driver.Frame();
    EXPECT_FLOAT_EQ(button->halfWidth, 6 * FONT_ADVANCE[FONT_LABEL] * 0.15f * 0.375f);

    button->state = PUSHBUTTON_FLASHING;
    int frames = 0, yellow = 0, white = 0;
    // The limit of 100 frames ends the loop if the button never leaves the flash; the range check
    // on frames then fails.
    while (button->state == PUSHBUTTON_FLASHING && frames < 100) {
        driver.Frame();
        ++frames;
        // The caption never disappears during the flash. It alternates between two colours, told
        // apart by the blue component: 0 counts as yellow, anything else as white.
        std::vector<Quad> text = QuadsOf(FontTextureId(FONT_LABEL));
        ASSERT_FALSE(text.empty());
        (text[0].v[0].b == 0 ? yellow : white)++;
        // This also holds in the frame that ends the flash: the state is already changed when the
        // check runs, yet the body was still drawn highlighted.
        EXPECT_EQ(QuadsOf(TextureId("Data/Game/Menu/Symbols.png"))[0].v[0].g, 64) << "highlighted body";
    }
    EXPECT_GE(frames, 30);
    EXPECT_LE(frames, 31);
    EXPECT_GT(yellow, 5);
    EXPECT_GT(white, 5);
}

TEST_F(Widgets, PushButtonHighlightHasAnOutlineOnlyWithControls) {
    PushButton *button = Create<PushButton>(PushButton_Create, PushButton_Main);
    SetText(button->text, "OK", FONT_LABEL, LABEL_TEXT_SIZE);
    // The layout has to be measured before the state is set to LIT below, because that assignment
    // would replace the request to measure.
    button->state = PUSHBUTTON_MEASURE;
    driver.Frame();
    for (uint8_t controls : {0, 1}) {
        usePhysicalControls = controls;
        button->state = PUSHBUTTON_LIT;
        driver.Frame();
        std::vector<Quad> body = QuadsOf(TextureId("Data/Game/Menu/Symbols.png"));
        // With controls on, the three outline quads come before the three body quads and so lie
        // behind them. That is why the body colour is read from the last quad, which works for
        // both counts.
        ASSERT_EQ(body.size(), controls ? 6u : 3u);
        if (controls) {
            EXPECT_EQ(body[0].v[0].r, 0) << "black outline first";
            // The y axis points up, so vertex 0 is above vertex 2. The outline is a tenth larger
            // than the body: 128 * 0.15 * 1.1 = 21.12.
            float capHeight = body[0].v[0].y - body[0].v[2].y;
            EXPECT_FLOAT_EQ(capHeight, 128 * 0.15f * 1.1f);
        }
        EXPECT_EQ(body.back().v[0].g, 64) << "body highlight colour";
    }
    // This flag is a global that outlives the fixture, so it is put back for the tests that
    // follow.
    usePhysicalControls = 0;
}

TEST_F(Widgets, CreditTextMeasuresFirstThenDrawsTextOrLogos) {
    CreditText *credit = Create<CreditText>(CreditText_Create, CreditText_Main);
    credit->font = FONT_TEXT;
    credit->scale = 0.5f;
    credit->colour = 0xFF8000;
    SetText(credit->text, "ABC", FONT_TEXT, LABEL_TEXT_SIZE);
    driver.Frame();
    EXPECT_EQ(credit->state, CREDIT_TEXT);
    // The first 0.5 is the text scale and the second takes half the width, which centres the line.
    EXPECT_FLOAT_EQ(credit->alignOffset, 3 * FONT_ADVANCE[FONT_TEXT] * 0.5f * 0.5f);
    EXPECT_TRUE(QuadsOf(FontTextureId(FONT_TEXT)).empty()) << "nothing in the measuring frame";
    driver.Frame();
    std::vector<Quad> text = QuadsOf(FontTextureId(FONT_TEXT));
    ASSERT_EQ(text.size(), 3u);
    // The middle byte of 0xFF8000 is 0x80, so green is 128.
    EXPECT_EQ(text[0].v[0].g, 128);

    credit->state = CREDIT_LOGOS;
    credit->y = 100.0f;
    driver.Frame();
    std::vector<Quad> logos = QuadsOf(TextureId("Data/Game/Menu/DevLogos.png"));
    ASSERT_EQ(logos.size(), 2u);
    EXPECT_FLOAT_EQ(logos[0].v[0].y, 76.0f) << "clipped to the credits band";
    // The lower edge is not clipped: 100 - 0.35 * 77 = 73.05. With the top cut at 76, a strip
    // about 2.95 units high is left.
    EXPECT_FLOAT_EQ(logos[0].v[2].y, 100.0f - 0.35f * (154 - 77));
}

TEST_F(Widgets, SubMenuButtonTurnsIntoASaveSlot) {
    SubMenuButton *button = Create<SubMenuButton>(SubMenuButton_Create, SubMenuButton_Main);
    button->useMatrix = 1;
    // An identity parent matrix leaves the button's placement unaffected by a parent.
    SetIdentityMatrix(button->parentMatrix);
    button->textScale = 0.2f;
    button->characterIcon = 3;
    // Bits 0 and 2 are set, so the first and third emeralds are drawn as collected and the second
    // as missing. In the icon list below they are entries 2, 4 and 3, after the two character
    // pictures.
    button->emeraldFlags = 0x05;
    button->highlight = 1;
    SetText(button->text, "SLOT", FONT_LABEL, LABEL_TEXT_SIZE);
    button->state = SUBMENU_SLOT_FLASHING;
    const uint32_t symbols = TextureId("Data/Game/Menu/Symbols.png");
    int frames = 0;
    while (button->state == SUBMENU_SLOT_FLASHING && frames < 100) {
        driver.Frame();
        ++frames;
        // The state is read again after the frame, because the frame that ends the flash already
        // draws the slot and would fail this check.
        if (button->state == SUBMENU_SLOT_FLASHING) {
            EXPECT_TRUE(driver.MeshesDrawn().empty()) << "the slot flash draws nothing";
        }
    }
    EXPECT_GE(frames, 30);
    EXPECT_LE(frames, 31);
    ASSERT_EQ(button->state, SUBMENU_SLOT);
    // The first pass looks at the frame that ended the flash, with no new frame run, and the
    // second at the one after it. Both must show the complete slot.
    for (int frame = 0; frame < 2; ++frame) {
        std::vector<const MeshInfo *> meshes = driver.MeshesDrawn();
        ASSERT_EQ(meshes.size(), 1u);
        EXPECT_STREQ(meshes[0]->name, "Data/Game/Models/ButtonH.bin");
        std::vector<Quad> caption = QuadsOf(FontTextureId(FONT_LABEL));
        ASSERT_EQ(caption.size(), 4u) << "the caption stays visible";
        EXPECT_FLOAT_EQ(caption[0].v[0].x, -64.0f);
        std::vector<Quad> icons = QuadsOf(symbols);
        ASSERT_EQ(icons.size(), 8u) << "two character pictures and six emeralds";
        EXPECT_FLOAT_EQ(icons[1].v[0].x, -84.0f - 0.3f * 28) << "the second picture of icon 3";
        const Quad &set0 = icons[2], &unset1 = icons[3], &set2 = icons[4];
        EXPECT_EQ(set0.v[0].r, 128);
        EXPECT_EQ(set0.v[0].b, 255);
        EXPECT_FLOAT_EQ(set0.v[0].u, 188.0f / 16.0f);
        EXPECT_EQ(unset1.v[0].g, 255);
        EXPECT_FLOAT_EQ(unset1.v[0].u, 133.0f / 16.0f);
        EXPECT_EQ(set2.v[0].g, 96);
        // The last of the six emeralds, entry 7, has its left edge 28 texture units from its
        // position at scale 0.125: 20 - 3.5 = 16.5.
        EXPECT_FLOAT_EQ(icons[7].v[0].x, 20.0f - 0.125f * 28);
        driver.Frame();
    }
    // Drawing uses the button's own matrix, not the parent matrix the owner fills in.
    EXPECT_EQ(renderStateList[0].matrix, button->ownMatrix);
    EXPECT_EQ(currentRenderState.matrix, nullptr) << "the matrix is reset at the end";
}

TEST_F(Widgets, ZoneButtonShowsASymbolOrTheTimeAndFlashesBack) {
    ZoneButton *button = Create<ZoneButton>(ZoneButton_Create, ZoneButton_Main);
    button->hasTime = 0;
    SetText(button->name, "ZONE", FONT_TEXT, ZONE_TEXT_SIZE);
    // The time is filled in although hasTime is 0, so that a wrongly drawn time line would raise
    // the glyph count from 4 to 8.
    SetText(button->time, "1'00", FONT_TEXT, ZONE_TEXT_SIZE);
    const uint32_t symbols = TextureId("Data/Game/Menu/Symbols.png");
    driver.Frame();
    EXPECT_EQ(QuadsOf(symbols).size(), 1u);
    EXPECT_EQ(QuadsOf(FontTextureId(FONT_TEXT)).size(), 4u) << "the name only";
    std::vector<Quad> frame = QuadsOf(0);
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_EQ(frame[0].v[0].b, 255) << "normal frame colour";

    button->state = ZONE_FLASHING;
    int frames = 0;
    while (button->state == ZONE_FLASHING && frames < 100) {
        driver.Frame();
        ++frames;
        // The frame that ends the flash is counted but not checked, as the button is back in its
        // normal state by then.
        if (button->state != ZONE_FLASHING) break;
        EXPECT_TRUE(QuadsOf(symbols).empty());
        EXPECT_EQ(QuadsOf(FontTextureId(FONT_TEXT)).size(), 8u) << "the time line while flashing";
        EXPECT_EQ(QuadsOf(0)[0].v[0].b, 0) << "highlighted frame";
    }
    EXPECT_GE(frames, 30);
    EXPECT_LE(frames, 31);
    // The angle grows by 1 per second and keeps growing during the flash. The extra frame is the
    // one drawn before the flash began, so 30 flash frames give 31 / 60, about 0.517.
    EXPECT_NEAR(button->angle, float(frames + 1) / 60.0f, 1e-4);
}

TEST_F(Widgets, ToviIDButtonGrowsWhilePressed) {
    ToviIDButton *button = Create<ToviIDButton>(ToviIDButton_Create, ToviIDButton_Main);
    button->alpha = 200;
    const uint32_t texture = TextureId("Data/Game/Menu/ToviID.png");
    // Widths for unpressed (32) and pressed (38.4). The third value is not read: a pressed value
    // of 2 draws nothing.
    const float widths[3] = {128 * 0.25f, 128 * 0.3f, 0};
    for (int32_t pressed = 0; pressed < 3; ++pressed) {
        button->pressed = pressed;
        driver.Frame();
        std::vector<Quad> quads = QuadsOf(texture);
        ASSERT_EQ(quads.size(), pressed < 2 ? 1u : 0u);
        if (pressed < 2) {
            EXPECT_FLOAT_EQ(quads[0].v[1].x - quads[0].v[0].x, widths[pressed]);
            EXPECT_EQ(quads[0].v[0].a, 200);
        }
    }
}

TEST_F(Widgets, MenuBGFadesInOverOneAndAHalfSeconds) {
    MenuBG *bg = Create<MenuBG>(MenuBG_Create, MenuBG_Main);
    driver.Frame();
    std::vector<Quad> rect = QuadsOf(0);
    ASSERT_EQ(rect.size(), 1u);
    EXPECT_EQ(rect[0].v[0].r, 168);
    EXPECT_EQ(rect[0].v[0].g, 200);
    EXPECT_EQ(rect[0].v[0].b, 248);
    EXPECT_EQ(QuadsOf(TextureId("Data/Game/Menu/BG1.png"))[0].v[0].a, 16);
    EXPECT_EQ(driver.MeshesDrawn().size(), 3u);
    // One frame has already run, so it is added to the count. If the state is never reached,
    // RunUntil gives -1 and the sum of 0 fails the range check.
    int frames = 1 + driver.RunUntil([&] { return bg->state == MENUBG_STEADY; }, 200);
    EXPECT_GE(frames, 90);
    EXPECT_LE(frames, 91);
    EXPECT_EQ(bg->bgR, 248);
    EXPECT_EQ(bg->bgG, 248);
    // The stored alpha ends at 256, one above what a vertex can hold; the quad below is drawn with
    // 255.
    EXPECT_EQ(bg->pictureAlpha, 256);
    // The fade may stop slightly off its target, hence the tolerance of 1. The steady state then
    // places the circles at exactly 160, checked after the next frame.
    EXPECT_NEAR(bg->depth1, 160.0f, 1.0f);
    driver.Frame();
    EXPECT_EQ(QuadsOf(0)[0].v[0].r, 248);
    EXPECT_EQ(QuadsOf(TextureId("Data/Game/Menu/BG1.png"))[0].v[0].a, 255);
    EXPECT_FLOAT_EQ(bg->circleMatrix1[14], 160.0f) << "steady circles at the screen plane";
    // About 92 frames have run, some 1.5 seconds, which at 8 a second is around frame 12.
    EXPECT_GT(bg->linesAnimation.frame, 10) << "the lines animate at 8 frames a second";
}

TEST_F(Widgets, CarouselCaptionFollowsTheButtonAndFadesOutsideTheCentre) {
    CarouselButton *button = Create<CarouselButton>(StartGameButton_Create, StartGameButton_Main);
    ASSERT_NE(button->caption, nullptr);
    // The caption is a separate native object that the button owns a pointer to and updates, so
    // its fields are read through its own payload.
    TextLabel *caption = NativePayload<TextLabel>(button->caption);
    EXPECT_EQ(caption->font, FONT_HEADING);
    EXPECT_FLOAT_EQ(caption->alignOffset, GetTextWidth(caption->text, FONT_HEADING, 0.15f) / 2);
    int frames = driver.RunUntil([&] { return caption->alpha >= 256; }, 100);
    // 256 alpha levels in 32 frames is a step of 8 a frame, the same for fading in and out.
    EXPECT_EQ(frames, 32);
    EXPECT_FLOAT_EQ(button->ringScale, 0.2f);
    button->x = 8.0f; // the edge of the band is outside
    button->y = 40.0f;
    frames = driver.RunUntil([&] { return caption->alpha <= 0; }, 100);
    EXPECT_EQ(frames, 32);
    EXPECT_FLOAT_EQ(caption->x, 8.0f);
    EXPECT_FLOAT_EQ(caption->y, 40.0f - 72.0f);

    button->visible = 0;
    driver.Frame();
    EXPECT_TRUE(driver.MeshesDrawn().empty());
    EXPECT_EQ(caption->alpha, 0) << "a hidden button skips its whole frame";
}

TEST_F(Widgets, StartGameButtonLoadsTheModelOfTheBoxRegion) {
    struct Case {
        uint8_t region;
        const char *mesh;
        const char *package;
    };
    const Case cases[] = {
        {1, "Data/Game/Models/Cartridge.bin", "Data/Game/Models/Package_US.png"},
        {0, "Data/Game/Models/JPCartridge.bin", "Data/Game/Models/Package_JP.png"},
        {2, "Data/Game/Models/Cartridge.bin", "Data/Game/Models/Package_EU.png"},
    };
    // The region already matches the first case when the button is created, so that case runs
    // without a change; the next two cases each switch region on a live button.
    globalBoxRegion = 1;
    CarouselButton *button = Create<CarouselButton>(StartGameButton_Create, StartGameButton_Main);
    for (const Case &c : cases) {
        globalBoxRegion = c.region;
        driver.Frame(); // the very next frame shows the region's model
        ASSERT_NE(button->mesh, nullptr);
        EXPECT_STREQ(button->mesh->name, c.mesh) << int(c.region);
        EXPECT_EQ(button->boxRegion, c.region);
        EXPECT_GE(driver.TextureSlot(c.package), 1) << c.package;
        std::vector<const MeshInfo *> meshes = driver.MeshesDrawn();
        ASSERT_EQ(meshes.size(), 1u);
        EXPECT_EQ(meshes[0], button->mesh);
    }
    globalBoxRegion = 0;
}

class Dialog : public Widgets {
  protected:
    void SetUp() override {
        Widgets::SetUp();
        // A skip in the base SetUp does not stop this one. Without the check the dialog would be
        // created although the engine was never started.
        if (IsSkipped()) return;
        dialog = Create<DialogPanel>(DialogPanel_Create, DialogPanel_Main);
        SetText(dialog->message, "QUIT?", FONT_TEXT, DIALOG_TEXT_SIZE);
        // RunUntil gives -1 when the condition never holds, so this stops the test if the dialog
        // fails to open. The tests that use this dialog start with it open and waiting for input.
        ASSERT_GT(driver.RunUntil([&] { return dialog->state == DIALOG_WAITING; }, 60), 0);
    }
    // Done here and not at the end of a test, so it also happens when an assertion ends the test
    // early.
    void TearDown() override { usePhysicalControls = 0; }
    // Index 0 is yes and 1 is no. The payload is looked up on every call, so it follows the dialog
    // when a test replaces it; it needs a dialog that still exists.
    PushButton *Button(int i) { return NativePayload<PushButton>(dialog->buttons[i]); }
    // frames until the result is set, -1 if never
    int UntilResult() {
        return driver.RunUntil([&] { return dialog->result != DIALOG_UNANSWERED; }, 120);
    }
    DialogPanel *dialog = nullptr;
};

TEST_F(Dialog, OpensWithFittedMessageAndGrowsForHalfASecond) {
    EXPECT_FLOAT_EQ(dialog->messageScale, 0.4f);
    EXPECT_FLOAT_EQ(dialog->messageX, -0.5f * 5 * FONT_ADVANCE[FONT_TEXT] * 0.4f);
    EXPECT_FLOAT_EQ(dialog->scale, 0.75f);
    EXPECT_FLOAT_EQ(dialog->matrix[14], 160.0f);
    // The buttons are drawn under the dialog's matrix, so the two must agree bit for bit after
    // each update, or the buttons would drift off the panel while it grows.
    EXPECT_EQ(std::memcmp(Button(0)->matrix, dialog->matrix, sizeof(dialog->matrix)), 0);
    EXPECT_EQ(Button(0)->bodyColour, 0x00A048);
    EXPECT_EQ(Button(1)->bodyColour, 0xFF0000);
    EXPECT_FLOAT_EQ(Button(0)->x, -48.0f);

    // a long message is scaled to 224 units
    ClearNativeObjects();
    DialogPanel *wide = Create<DialogPanel>(DialogPanel_Create, DialogPanel_Main);
    const std::string text(70, 'W');
    SetText(wide->message, text.c_str(), FONT_TEXT, DIALOG_TEXT_SIZE);
    driver.Frame();
    // The fit divides by the text width plus 1, so the scaled line ends just below 224 units. A
    // short text such as "QUIT?" keeps the scale of 0.4 checked above.
    EXPECT_FLOAT_EQ(wide->messageScale, 224.0f / (70 * FONT_ADVANCE[FONT_TEXT] + 1));
}

TEST_F(Dialog, CancelWithBReportsAtOnceAndTheDialogRemovesItself) {
    driver.PressKey(KEY_B);
    // Cancelling sets the result in the frame of the key press, while the closing animation still
    // has about 30 frames to run. Neither button flashes, unlike a confirmed answer.
    EXPECT_EQ(dialog->result, DIALOG_ANSWERED_NO);
    EXPECT_EQ(dialog->state, DIALOG_CLOSING);
    EXPECT_EQ(driver.LastSounds(), std::vector<int>{23});
    EXPECT_EQ(Button(0)->state, PUSHBUTTON_IDLE);
    EXPECT_EQ(Button(1)->state, PUSHBUTTON_IDLE);
    int frames = driver.RunUntil([&] { return driver.Count(DialogPanel_Main) == 0; }, 60);
    EXPECT_GE(frames, 29);
    EXPECT_LE(frames, 31);
    EXPECT_EQ(driver.Count(PushButton_Main), 0);
    EXPECT_FLOAT_EQ(dialog->scale, 0.0f);
}

TEST_F(Dialog, TouchConfirmsOnReleaseAndReportsAfterTheFlash) {
    driver.Touch(0.0f, -30.0f); // between the two
    driver.Frame();
    EXPECT_EQ(Button(0)->state, PUSHBUTTON_IDLE);
    EXPECT_EQ(Button(1)->state, PUSHBUTTON_IDLE);
    // The dialog is drawn at scale 0.75, so the yes button at x = -48 appears at -48 * 0.75 = -36
    // on screen.
    driver.Touch(-36.0f, -30.0f);
    driver.Frame();
    EXPECT_EQ(Button(0)->state, PUSHBUTTON_LIT);
    driver.Release();
    driver.Frame();
    EXPECT_EQ(dialog->state, DIALOG_CONFIRMED);
    EXPECT_EQ(Button(0)->state, PUSHBUTTON_FLASHING);
    EXPECT_EQ(driver.LastSounds(), std::vector<int>{22});
    // The state changes on release but the result stays unset during the flash of about half a
    // second, so an owner has to wait for the result and not for the state.
    EXPECT_EQ(dialog->result, DIALOG_UNANSWERED);
    int frames = UntilResult();
    EXPECT_GE(frames, 29);
    EXPECT_LE(frames, 32);
    EXPECT_EQ(dialog->result, DIALOG_ANSWERED_YES);
}

TEST_F(Dialog, KeysMoveTheSelectionAndConfirm) {
    struct Case {
        const char *name;
        std::vector<int> keys;
        int32_t result;
    };
    // The result is the selection plus 1: yes is selection 0 and gives 1, no is selection 1 and
    // gives 2. With two buttons, left from 0 wraps to 1, and a second left returns to 0.
    const Case cases[] = {
        {"a-takes-yes", {KEY_A}, 1},
        {"right-then-start-takes-no", {KEY_RIGHT, KEY_START}, 2},
        {"left-twice-wraps-back-to-yes", {KEY_LEFT, KEY_LEFT, KEY_A}, 1},
        {"left-takes-no", {KEY_LEFT, KEY_A}, 2},
    };
    for (const Case &c : cases) {
        ClearNativeObjects();
        dialog = Create<DialogPanel>(DialogPanel_Create, DialogPanel_Main);
        usePhysicalControls = 1;
        driver.RunUntil([&] { return dialog->state == DIALOG_WAITING; }, 60);
        // Reaching the waiting state is not enough; it takes one frame in that state to light the
        // selected button.
        driver.Frame();
        EXPECT_EQ(Button(0)->state, PUSHBUTTON_LIT) << c.name << ": yes is selected first";
        for (int key : c.keys) {
            driver.PressKey(key);
            // Direction keys move the highlight and play sound 21. The last key of each case
            // confirms instead, and is checked after the loop by sound 22 and the flashing button.
            if (key == KEY_LEFT || key == KEY_RIGHT) {
                EXPECT_EQ(driver.LastSounds(), std::vector<int>{21}) << c.name;
                EXPECT_EQ(Button(dialog->selection)->state, PUSHBUTTON_LIT) << c.name;
                EXPECT_EQ(Button(1 - dialog->selection)->state, PUSHBUTTON_IDLE) << c.name;
            }
        }
        EXPECT_EQ(driver.LastSounds(), std::vector<int>{22}) << c.name;
        EXPECT_EQ(Button(dialog->selection)->state, PUSHBUTTON_FLASHING) << c.name;
        // The lower limit shows that the answer waits for the flash, and it also rejects the -1 of
        // a result that never came.
        EXPECT_GT(UntilResult(), 25) << c.name;
        EXPECT_EQ(dialog->result, c.result) << c.name;
    }
}

TEST_F(Dialog, ModesSwitchByTouchAndByHeldKeys) {
    usePhysicalControls = 1;
    driver.Touch(-36.0f, -30.0f);
    // Key holds the key down until it is released explicitly, so touch and key reach the dialog in
    // the same frame.
    driver.Key(KEY_A, true);
    driver.Frame();
    EXPECT_EQ(usePhysicalControls, 0) << "a touch leaves controller mode";
    EXPECT_EQ(dialog->state, DIALOG_WAITING) << "and in that frame A does not count";
    driver.Key(KEY_A, false);
    driver.Release();
    driver.Frame(); // released over nothing highlighted yet
    driver.Frame();
    // A held direction key switches back to controller mode, and that one frame also leaves the
    // selection on no.
    driver.Key(KEY_LEFT, true);
    driver.Frame();
    EXPECT_EQ(usePhysicalControls, 1);
    EXPECT_EQ(dialog->selection, 1);
    driver.Key(KEY_LEFT, false);
}

} // namespace
