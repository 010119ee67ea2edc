// The demo pack's menu assets, read through the engine's own loaders: every picture a screen draws
// from is there and large enough for the texel rectangles the screens use, every model has the key
// frames its screen animates through, and every text of every language the string list covers is
// non-empty and fully covered by the menu fonts of that language (the engine drops a character
// without a glyph silently, so a missing one would only show as a gap on screen).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/core.h"
#include "engine/io/io.h"
#include "engine/render/device/device.h"
#include "game/frontend/frontend.h"
#include "tests/support/device_fixtures.h"

namespace {

// The unit tests run in the build's tests folder; the demo pack is built beside it.
const char *const DEMO_PACK = "../data/Data.pack";

class MenuAssets : public ::testing::Test {
  protected:
    void SetUp() override {
        CloseCASKContainers();
        if (!AddToCASKContainer(DEMO_PACK, 0)) GTEST_FAIL() << "the demo pack " << DEMO_PACK << " is missing";
        if (!devicefix::EnsureGlContext()) GTEST_SKIP() << "no headless GL on this machine";
        devicefix::InitDevice(854, 480);
    }
    void TearDown() override {
        ClearTextures();
        ClearMeshData();
        CloseCASKContainers();
        gameLanguage = 0;
    }
};

TEST_F(MenuAssets, PicturesHoldTheRectanglesTheScreensDrawFrom) {
    struct Picture {
        const char *path;
        int width, height; // at least: the right and bottom edges of the rectangles drawn from it
    };
    const Picture pictures[] = {
        {"Data/Game/Menu/Tovi.png", 512, 256},         {"Data/Game/Menu/Tovi@2x.png", 1024, 512},
        {"Data/Game/Menu/ToviJP.png", 512, 256},       {"Data/Game/Menu/ToviJP@2x.png", 1024, 512},
        {"Data/Game/Menu/KeldenLogo.png", 1024, 512},  {"Data/Game/Menu/PeltaLogo.png", 512, 256},
        {"Data/Game/Menu/Symbols.png", 253, 256},      {"Data/Game/Menu/Circle.png", 512, 512},
        {"Data/Game/Menu/BG1.png", 512, 512},          {"Data/Game/Menu/ArrowButtons.png", 256, 256},
        {"Data/Game/Menu/VirtualDPad.png", 512, 512},  {"Data/Game/Menu/PlayerSelect.png", 512, 512},
        {"Data/Game/Menu/ToviID.png", 256, 128},       {"Data/Game/Menu/DevLogos.png", 504, 186},
        {"Data/Game/Menu/Intro.png", 959, 959},        {"Data/Game/Menu/HelpGraphics.png", 661, 496},
        {"Data/Game/Menu/TimeAttack1.png", 959, 479},  {"Data/Game/Menu/TimeAttack2.png", 959, 479},
        {"Data/Game/Menu/TimeAttack3.png", 959, 479},  {"Data/Game/Menu/TimeAttack4.png", 959, 479},
        {"Data/Game/Menu/Moga.png", 1024, 512},        {"Data/Game/Menu/MogaPro.png", 1024, 512},
        {"Data/Game/Models/Package_JP.png", 512, 512}, {"Data/Game/Models/Package_US.png", 512, 512},
        {"Data/Game/Models/Package_EU.png", 512, 512},
    };
    for (const Picture &p : pictures) {
        int slot = LoadTexture(p.path, 3);
        ASSERT_GT(slot, 0) << p.path << " is missing from the pack or is no picture";
        EXPECT_GE(textureList[slot].width, p.width) << p.path;
        EXPECT_GE(textureList[slot].height, p.height) << p.path;
        // the engine stages at most 1024 x 1024 pixels for an upload
        EXPECT_LE(textureList[slot].width * textureList[slot].height, 1024 * 1024) << p.path;
    }
}

TEST_F(MenuAssets, ModelsHaveTheKeyFramesTheirScreensPlay) {
    struct Model {
        const char *path;
        int frames; // the last key frame a screen asks for, plus one
    };
    const Model models[] = {
        {"Data/Game/Models/Box.bin", 17},        {"Data/Game/Models/JPBox.bin", 17},
        {"Data/Game/Models/Intro.bin", 37},      {"Data/Game/Models/BGLines.bin", 41},
        {"Data/Game/Models/TimeAttack.bin", 17}, {"Data/Game/Models/Cartridge.bin", 1},
        {"Data/Game/Models/JPCartridge.bin", 1}, {"Data/Game/Models/Achievements.bin", 1},
        {"Data/Game/Models/Options.bin", 1},     {"Data/Game/Models/BackArrow.bin", 1},
        {"Data/Game/Models/BGCircle1.bin", 1},   {"Data/Game/Models/BGCircle2.bin", 1},
        {"Data/Game/Models/Panel.bin", 1},       {"Data/Game/Models/Button.bin", 1},
        {"Data/Game/Models/ButtonH.bin", 1},
    };
    for (const Model &m : models) {
        MeshInfo *mesh = LoadMesh(m.path, 255);
        ASSERT_NE(mesh, nullptr) << m.path << " is missing from the pack or is no mesh";
        EXPECT_EQ(mesh->frameCount, m.frames) << m.path;
        EXPECT_GT(mesh->indexCount, 0) << m.path;
    }
}

// Every text the front-end reads, and whether the language gives it (the stage names and the
// developer menu are read in English whatever the language).
struct Text {
    const char *name;
    uint16_t **text;
};

TEST_F(MenuAssets, EveryLanguageHasEveryTextAndEveryGlyph) {
    const Text texts[] = {
        {"TouchToStart", &strTouchToStart},
        {"StartGame", &strStartGame},
        {"TimeAttack", &strTimeAttack},
        {"Achievements", &strAchievements},
        {"HelpAndOptions", &strHelpAndOptions},
        {"SaveSelect", &strSaveSelect},
        {"PlayerSelect", &strPlayerSelect},
        {"NoSave", &strNoSave},
        {"NewGame", &strNewGame},
        {"Delete", &strDelete},
        {"DeleteSavedGame", &strDeleteMessage},
        {"Yes", &strYes},
        {"No", &strNo},
        {"Pelta", &strPelta},
        {"Ferro", &strFerro},
        {"Maulwerk", &strMaulwerk},
        {"Pause", &strPause},
        {"Continue", &strContinue},
        {"Restart", &strRestart},
        {"Exit", &strExit},
        {"RestartMessage", &strRestartMessage},
        {"ExitMessage", &strExitMessage},
        {"NSRestartMessage", &strNSRestartMessage},
        {"NSExitMessage", &strNSExitMessage},
        {"ExitGame", &strExitGame},
        {"Records", &strRecords},
        {"NextAct", &strNextAct},
        {"Play", &strPlay},
        {"TotalTime", &strTotalTime},
        {"Instructions", &strInstructions},
        {"Settings", &strSettings},
        {"StaffCredits", &strStaffCredits},
        {"About", &strAbout},
        {"Music", &strMusic},
        {"SoundFX", &strSoundFX},
        {"SpinDash", &strSpindash},
        {"BoxArt", &strBoxArt},
        {"Controls", &strControls},
        {"On", &strOn},
        {"Off", &strOff},
        {"CustomizeDPad", &strCustomizeDPad},
        {"DPadSize", &strDPadSize},
        {"DPadOpacity", &strDPadOpacity},
        {"HelpText1", &strHelpText1},
        {"HelpText2", &strHelpText2},
        {"HelpText3", &strHelpText3},
        {"HelpText4", &strHelpText4},
        {"HelpText5", &strHelpText5},
        {"Version", &strVersionName},
        {"Privacy", &strPrivacy},
        {"Terms", &strTerms},
        {"DevMenu", &strDevMenu},
    };
    const uint8_t languages[] = {LANGUAGE_EN, LANGUAGE_FR, LANGUAGE_DE, LANGUAGE_ES, LANGUAGE_JA};
    for (uint8_t language : languages) {
        gameLanguage = language;
        InitLocalizedStrings();
        LoadMenuFonts();
        for (const Text &t : texts)
            EXPECT_NE((*t.text)[0], 0) << t.name << " is empty in language " << int(language);
        for (int i = 0; i < 8; ++i) EXPECT_NE(strStageList[i][0], 0) << "StageName" << i + 1;
        for (int i = 0; i < 25; ++i) EXPECT_NE(strSaveStageList[i][0], 0) << "SaveStageName" << i + 1;
        EXPECT_GE(creditsListSize, 16) << "the staff credits scroll at least 16 lines";

        // every character stored (texts and credits) has a glyph in each of the three menu fonts
        for (int font = 0; font < 3; ++font) {
            int missing = 0;
            for (int32_t i = 0; i < stringStorePos && missing < 5; ++i) {
                uint16_t c = stringStorage[i];
                if (c == 0 || c == 10 || c == 13) continue;
                bool found = false;
                for (int g = 2; g < fontList[font].glyphCount && g < FONT_GLYPH_COUNT && !found; ++g)
                    found = uint16_t(fontList[font].glyphs[g].id) == c;
                if (!found) {
                    ++missing;
                    ADD_FAILURE() << "language " << int(language) << ": font " << font
                                  << " has no glyph for U+" << std::hex << c << std::dec;
                }
            }
        }
        ClearTextures();
    }
}

} // namespace
