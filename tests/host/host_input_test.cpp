// The window host's settings file and its key, button and stick mapping to the engine's eight keys.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>

#include <string>
#include <vector>

#include "host/desktop/config.h"
#include "host/desktop/input_map.h"

namespace {

// Checks how settings text becomes a DesktopConfig, and how held keys, pad buttons, triggers and
// sticks become a byte with one bit per engine key. The settings tests start from the defaults
// through Parsed and compare the result with literals or with a fresh default config; SameKeys
// makes that comparison sensitive to the order of the bindings. The mapping tests fill an
// InputSources by hand, pass it to EngineKeyMask and compare the byte with masks built by Bit.
// KeyLatch is driven apart from the mapping, by small scripts, because its answer depends on the
// calls made before.
bool SameKeys(const std::vector<KeyBinding> &a, const std::vector<KeyBinding> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].scancode != b[i].scancode || a[i].modifiers != b[i].modifiers) return false;
    return true;
}

// The parser writes into a config that already holds the defaults, so a text needs to name just
// the settings under test. EXPECT is used because gtest's ASSERT macros need a void function;
// after a failed parse the caller still gets the config and goes on.
DesktopConfig Parsed(const std::string &text) {
    DesktopConfig config = DefaultDesktopConfig();
    std::vector<std::string> errors;
    EXPECT_TRUE(ParseDesktopConfig("test.conf", text, &config, &errors)) << (errors.empty() ? "" : errors[0]);
    return config;
}

// Meant for engine keys 0 to 7. The shift is done in int and then cut to a byte, so a host action
// numbered 8 or more would give 0 here: 1 << 8 is 256, whose low byte is empty.
uint8_t Bit(int engineKey) {
    return uint8_t(1 << engineKey);
}

// Ties three things together: the text written out, the built-in defaults and the literals below.
// Changing a default means changing it in all three.
TEST(HostConfig, TheFileWrittenOnTheFirstRunReadsBackAsTheDefaults) {
    DesktopConfig defaults = DefaultDesktopConfig();
    DesktopConfig config = Parsed(DefaultConfigText());
    // Covers the host shortcuts as well as the game keys, so an action added without a default key
    // fails here.
    for (int a = 0; a < ACTION_COUNT; ++a) {
        EXPECT_FALSE(config.keys[a].empty()) << actionNames[a];
        EXPECT_TRUE(SameKeys(config.keys[a], defaults.keys[a])) << actionNames[a];
    }
    // Engine keys come first in the action numbering, which is why k can index both pad and
    // actionNames.
    for (int k = 0; k < ENGINE_KEY_COUNT; ++k) EXPECT_EQ(config.pad[k], defaults.pad[k]) << actionNames[k];
    EXPECT_EQ(config.scaling, Scaling::Integer);
    // 0 lies outside the 1-16 the file accepts for scale, as -1 below lies outside 0-10 for
    // language, so neither can be mistaken for a number the player chose.
    EXPECT_EQ(config.scale, 0);
    EXPECT_TRUE(config.vsync);
    EXPECT_FALSE(config.fullscreen);
    EXPECT_FLOAT_EQ(config.deadZone, 0.25f);
    EXPECT_EQ(config.language, -1);
    EXPECT_TRUE(config.achievements);
    EXPECT_TRUE(config.pauseOnFocusLoss);
}

TEST(HostConfig, SettingsAndRemappedKeysReplaceTheDefaults) {
    // The text also exercises leniency: a comment line, an indented setting with trailing blanks,
    // and a value in capitals.
    DesktopConfig remapped = Parsed("# a player's file\n"
                                    "[display]\n"
                                    "  scale = 3  \n"
                                    "scaling = SMOOTH\n"
                                    "fullscreen = on\n"
                                    "[keyboard]\n"
                                    "a = M, Comma\n"
                                    "start = none\n"
                                    "quit = Ctrl+Shift+Escape\n"
                                    "[gamepad]\n"
                                    "a = East, RightTrigger\n"
                                    "stick = both\n"
                                    "dead_zone = 0.4\n"
                                    "[game]\n"
                                    "language = de\n"
                                    "privacy = https://example.org/privacy\n");
    EXPECT_EQ(remapped.scale, 3);
    EXPECT_EQ(remapped.scaling, Scaling::Smooth);
    EXPECT_TRUE(remapped.fullscreen);
    // ASSERT, because the next two lines index the list and would read past its end if a binding
    // were missing.
    ASSERT_EQ(remapped.keys[ACTION_A].size(), 2u);
    EXPECT_EQ(remapped.keys[ACTION_A][0].scancode, SDL_SCANCODE_M);
    EXPECT_EQ(remapped.keys[ACTION_A][1].scancode, SDL_SCANCODE_COMMA);
    // "none" leaves an empty list; it does not fall back to the default keys.
    EXPECT_TRUE(remapped.keys[ACTION_START].empty());
    ASSERT_EQ(remapped.keys[ACTION_QUIT].size(), 1u);
    EXPECT_EQ(remapped.keys[ACTION_QUIT][0].modifiers, MOD_CTRL | MOD_SHIFT);
    // One list holds both SDL button numbers and the host's own codes for triggers, which SDL
    // reports as axes. East is SDL's button B, named by its place on the pad.
    EXPECT_EQ(remapped.pad[ACTION_A], (std::vector<int>{SDL_CONTROLLER_BUTTON_B, PAD_TRIGGER_RIGHT}));
    EXPECT_EQ(remapped.stick, STICK_LEFT | STICK_RIGHT);
    EXPECT_FLOAT_EQ(remapped.deadZone, 0.4f);
    EXPECT_EQ(remapped.language, 3);
    EXPECT_EQ(remapped.privacy, "https://example.org/privacy");
    // what the file does not mention keeps its default
    EXPECT_TRUE(SameKeys(remapped.keys[ACTION_LEFT], DefaultDesktopConfig().keys[ACTION_LEFT]));
    EXPECT_TRUE(remapped.vsync);
    // a binding written back reads the same
    EXPECT_EQ(KeyBindingName(remapped.keys[ACTION_QUIT][0]), "Ctrl+Shift+Escape");
    EXPECT_EQ(KeyBindingName(remapped.keys[ACTION_A][1]), "Comma");
}

// The parser returns false but reads on after each mistake, so thirteen bad lines give thirteen
// messages from a single call.
TEST(HostConfig, ProblemsAreReportedByLineAllInOnePass) {
    const std::string text = "scale = 2\n"             // 1: before any section
                             "[display]\n"             // 2
                             "scale = 0\n"             // 3
                             "vsync = maybe\n"         // 4
                             "[sound]\n"               // 5
                             "[keyboard]\n"            // 6
                             "jump = Space\n"          // 7
                             "a = Space, Hyperdrive\n" // 8
                             "b = Ctrl+X\n"            // 9
                             "c\n"                     // 10
                             "[gamepad]\n"             // 11
                             "a = Triangle\n"          // 12
                             "dead_zone = 1.5\n"       // 13
                             "[game\n"                 // 14
                             "[game]\n"                // 15
                             "language = klingon\n"    // 16
                             "[keyboard]\n"            // 17
                             "up = Tab\n";             // 18: Tab is the fast-forward key
    DesktopConfig config = DefaultDesktopConfig();
    std::vector<std::string> errors;
    EXPECT_FALSE(ParseDesktopConfig("p.conf", text, &config, &errors));
    const char *const expected[] = {
        "p.conf:1: 'scale' comes before any [section]",
        "p.conf:3: scale: expected auto or 1-16, got '0'",
        "p.conf:4: vsync: expected yes or no, got 'maybe'",
        "p.conf:5: unknown section [sound]",
        "p.conf:7: unknown key action 'jump'",
        "p.conf:8: a: unknown key 'Hyperdrive'",
        "p.conf:9: b: game keys take no Ctrl, Alt or Shift",
        "p.conf:10: expected 'name = value'",
        "p.conf:12: a: unknown controller button 'Triangle'",
        "p.conf:13: dead_zone: expected 0.05-0.95, got '1.5'",
        "p.conf:14: a section header ends with ']'",
        "p.conf:16: language: expected auto, 0-10 or a language code",
        "p.conf:18: 'Tab' is bound to both up and fast_forward",
    };
    std::string all;
    for (const std::string &error : errors) all += error + "\n";
    // Looks for each message anywhere in the joined text, so their order is not checked. The count
    // after the loop catches any additional message.
    for (const char *line : expected)
        EXPECT_NE(all.find(line), std::string::npos) << line << "\nall:\n" << all;
    EXPECT_EQ(errors.size(), std::size(expected)) << all;
    // a bad line changes nothing: the key that had a typo keeps its default
    EXPECT_TRUE(SameKeys(config.keys[ACTION_A], DefaultDesktopConfig().keys[ACTION_A]));
}

// An engine key's bit stays set while at least one of the keys bound to it is down, so letting go
// of one of two must not clear it.
TEST(HostInput, KeysHeldAtOnceKeepTheirEngineKeyUntilTheLastIsReleased) {
    DesktopConfig config = DefaultDesktopConfig(); // Right and D are both right; Z, Space and J are A
    InputSources sources;
    struct Step {
        SDL_Scancode key;
        bool down;
        uint8_t expected;
    };
    // The steps build on each other because sources is kept between them; moving one changes what
    // the later ones should expect.
    const Step steps[] = {
        {SDL_SCANCODE_RIGHT, true, Bit(ACTION_RIGHT)},
        {SDL_SCANCODE_D, true, Bit(ACTION_RIGHT)},
        {SDL_SCANCODE_RIGHT, false, Bit(ACTION_RIGHT)}, // D still holds it
        {SDL_SCANCODE_SPACE, true, uint8_t(Bit(ACTION_RIGHT) | Bit(ACTION_A))},
        {SDL_SCANCODE_D, false, Bit(ACTION_A)},
        {SDL_SCANCODE_F5, true, Bit(ACTION_A)}, // bound to nothing
        {SDL_SCANCODE_SPACE, false, 0},
    };
    for (const Step &step : steps) {
        // keysHeld is indexed by scancode and written directly, so the mapping is tested without
        // SDL events or a window.
        sources.keysHeld[step.key] = step.down;
        EXPECT_EQ(EngineKeyMask(config, sources), step.expected)
            << SDL_GetScancodeName(step.key) << step.down;
    }
    EXPECT_TRUE(IsGameKey(config, SDL_SCANCODE_W));
    // Tab is bound, but to fast_forward, a host action; a binding alone does not make a game key.
    EXPECT_FALSE(IsGameKey(config, SDL_SCANCODE_TAB));
}

// What the engine's frames see of key 0 (A) and key 1 (B) for what the player does between them: a
// script of 'A'/'a' (A down/up), 'B'/'b', and '|' for a frame, which records the keys it saw.
TEST(HostInput, ATapShorterThanAFrameIsSeenByExactlyOneFrame) {
    struct Case {
        const char *name;
        const char *script;
        const char *framesSee; // per frame: '-' nothing, 'A', 'B', or '+' both
    };
    // Traced for "|Aa|||": the first frame sees nothing, then A goes down and up before the
    // second. The latch keeps the bit although held is 0 again, the second frame sees A, and
    // FrameRan(0) then lets it go, giving "-A--".
    const Case cases[] = {
        {"tap-between-two-frames", "|Aa|||", "-A--"},
        {"held-over-frames-then-let-go", "A|||a||", "AAA--"},
        {"let-go-after-a-frame-saw-it-goes-at-once", "A|a|", "A-"},
        {"two-taps-in-one-frame-count-once", "AaAa||", "A-"},
        {"tap-while-another-key-is-held", "B|Aa|b|", "B+-"},
        {"pressed-again-before-the-held-release", "Aa A||a|", "AA-"},
    };
    for (const Case &c : cases) {
        // A new latch per case, since a tap left pending by one script would show up in the next.
        KeyLatch latch;
        // held is what the player's fingers do now; engine is what the latch lets the engine see,
        // which may lag behind on a release.
        uint8_t held = 0, engine = 0;
        std::string seen;
        for (const char *p = c.script; *p; ++p) {
            switch (*p) {
                case 'A': held |= 1; break;
                case 'a': held &= uint8_t(~1); break;
                case 'B': held |= 2; break;
                case 'b': held &= uint8_t(~2); break;
                case '|':
                    // Record before calling FrameRan: the frame saw the mask in force until now,
                    // while the returned mask is for the frame after. The other way round, a short
                    // tap would be missing from the record.
                    seen += engine == 3 ? '+' : engine == 1 ? 'A' : engine == 2 ? 'B' : '-';
                    engine = latch.FrameRan(held);
                    // Continues the for loop, not the switch, so a frame does not also reach the
                    // Update call below. The blank in the last script is skipped the same way.
                    continue;
                default: continue;
            }
            // Called at every key change and not once per frame; otherwise "Aa" would look as if
            // nothing had happened.
            engine = latch.Update(held);
        }
        EXPECT_EQ(seen, c.framesSee) << c.name;
    }
    // Clear must drop a pending tap for good: the Update after it returns 0 as well, so the tap
    // does not come back after the pause.
    KeyLatch latch;
    latch.Update(1);
    latch.Update(0);
    EXPECT_EQ(latch.Clear(), 0) << "a pause lets go of a tap not yet seen";
    EXPECT_EQ(latch.Update(0), 0);
}

TEST(HostInput, ControllersCountByPositionAndTogether) {
    DesktopConfig config = DefaultDesktopConfig();
    InputSources sources;
    sources.pads[0].connected = true;
    sources.pads[3].connected = true;
    sources.pads[0].buttons[SDL_CONTROLLER_BUTTON_A] = true; // South
    sources.pads[3].buttons[SDL_CONTROLLER_BUTTON_Y] = true; // North: C by default
    sources.pads[3].buttons[SDL_CONTROLLER_BUTTON_DPAD_LEFT] = true;
    EXPECT_EQ(EngineKeyMask(config, sources), Bit(ACTION_A) | Bit(ACTION_C) | Bit(ACTION_LEFT));
    // Just the flag changes. The buttons stay true in the struct, so the mask has to skip the pad
    // by its connected flag.
    sources.pads[3].connected = false; // unplugged: what it held is gone
    EXPECT_EQ(EngineKeyMask(config, sources), Bit(ACTION_A));

    DesktopConfig triggers = Parsed("[gamepad]\nb = LeftTrigger\n");
    InputSources pad;
    pad.pads[1].connected = true;
    // A trigger's axis runs from 0 to 32767, so half way is about 16383: 16000 falls short and
    // 20000 is past it.
    pad.pads[1].axes[SDL_CONTROLLER_AXIS_TRIGGERLEFT] = 16000;
    EXPECT_EQ(EngineKeyMask(triggers, pad), 0) << "a trigger counts past half way";
    pad.pads[1].axes[SDL_CONTROLLER_AXIS_TRIGGERLEFT] = 20000;
    EXPECT_EQ(EngineKeyMask(triggers, pad), Bit(ACTION_B));
}

TEST(HostInput, StickDirectionsWithADeadZone) {
    struct Case {
        const char *name;
        int x, y;
        uint8_t expected;
    };
    const uint8_t up = Bit(ACTION_UP), down = Bit(ACTION_DOWN), left = Bit(ACTION_LEFT),
                  right = Bit(ACTION_RIGHT);
    // With full travel at 32767, a dead zone of 0.25 ends near 8192: 8000 is inside and 8300
    // outside. The diagonal 5700, -5700 has length 8061, about 0.246. In 30000, 10000 the smaller
    // axis alone is 0.31 of travel, yet down is not set, so the ratio of the axes counts too.
    // Positive y is down, as in SDL.
    const Case cases[] = {
        {"centre", 0, 0, 0},
        {"inside-the-dead-zone", 8000, 0, 0},
        {"inside-diagonally", 5700, -5700, 0}, // just under 0.25 of travel along the diagonal
        {"just-past-the-dead-zone", 8300, 0, right},
        {"full-left", -32768, 0, left},
        {"full-up", 0, -32768, up},
        {"full-down", 0, 32767, down},
        {"diagonal-holds-two", 23000, 23000, uint8_t(right | down)},
        {"mostly-right-is-only-right", 30000, 10000, right},
        {"mostly-up-is-only-up", -9000, -30000, up},
    };
    for (const Case &c : cases) EXPECT_EQ(StickDirections(c.x, c.y, 0.25f), c.expected) << c.name;

    DesktopConfig config = DefaultDesktopConfig(); // the left stick steers
    InputSources sources;
    sources.pads[0].connected = true;
    sources.pads[0].axes[SDL_CONTROLLER_AXIS_RIGHTX] = 32767;
    EXPECT_EQ(EngineKeyMask(config, sources), 0);
    // The right stick is still pushed fully right here, so getting left alone shows again that it
    // is ignored.
    sources.pads[0].axes[SDL_CONTROLLER_AXIS_LEFTX] = -32768;
    EXPECT_EQ(EngineKeyMask(config, sources), left);
}

TEST(HostInput, HostShortcutsNeedTheirModifiers) {
    DesktopConfig config = DefaultDesktopConfig(); // quit Ctrl+Q, fullscreen F11 and Alt+Return
    struct Case {
        const char *name;
        SDL_Scancode key;
        uint8_t modifiers;
        int action;
    };
    // Ctrl and Alt must match the binding exactly, while an extra Shift is tolerated, as with F12.
    // The result is -1 when no host action fits, which includes keys that belong to the game, such
    // as Z.
    const Case cases[] = {
        {"ctrl-q-quits", SDL_SCANCODE_Q, MOD_CTRL, ACTION_QUIT},
        {"q-alone-is-nothing", SDL_SCANCODE_Q, 0, -1},
        {"ctrl-alt-q-is-not-ctrl-q", SDL_SCANCODE_Q, MOD_CTRL | MOD_ALT, -1},
        {"alt-return-is-fullscreen", SDL_SCANCODE_RETURN, MOD_ALT, ACTION_FULLSCREEN},
        {"return-alone-is-for-the-game", SDL_SCANCODE_RETURN, 0, -1},
        {"shift-f12-still-a-screenshot", SDL_SCANCODE_F12, MOD_SHIFT, ACTION_SCREENSHOT},
        {"ctrl-f12-is-not", SDL_SCANCODE_F12, MOD_CTRL, -1},
        {"tab-fast-forwards", SDL_SCANCODE_TAB, 0, ACTION_FAST_FORWARD},
        {"f3-counter", SDL_SCANCODE_F3, 0, ACTION_FRAME_COUNTER},
        {"game-key-is-no-shortcut", SDL_SCANCODE_Z, 0, -1},
    };
    for (const Case &c : cases) EXPECT_EQ(HostActionForKey(config, c.key, c.modifiers), c.action) << c.name;
}

} // namespace
