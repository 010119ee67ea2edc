// Controllers in the window host, with SDL's virtual controllers standing in for real ones: plugging in
// and out while playing, buttons and sticks reaching the engine's keys, nothing left held after an
// unplug, the user's own mapping file teaching SDL a device, and rumble reaching the controller in use.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "host/desktop/gamepads.h"

namespace {

struct RumbleLog {
    int calls = 0;
    Uint16 low = 0, high = 0;
};

int SDLCALL RecordRumble(void *user, Uint16 low, Uint16 high) {
    auto *log = static_cast<RumbleLog *>(user);
    ++log->calls;
    log->low = low;
    log->high = high;
    return 0;
}

// A virtual device: a full controller, or an unknown joystick SDL has no mapping for. Returns its
// instance id (device indices move as devices come and go).
SDL_JoystickID Attach(const char *name, bool controller, RumbleLog *rumble = nullptr) {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = controller ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.vendor_id = 0x1234;
    desc.product_id = controller ? 0x0001 : 0x0002;
    desc.name = name;
    desc.userdata = rumble;
    if (rumble) desc.Rumble = RecordRumble;
    int index = SDL_JoystickAttachVirtualEx(&desc);
    return index < 0 ? -1 : SDL_JoystickGetDeviceInstanceID(index);
}

void Detach(SDL_JoystickID id) {
    for (int index = 0; index < SDL_NumJoysticks(); ++index)
        if (SDL_JoystickGetDeviceInstanceID(index) == id) SDL_JoystickDetachVirtual(index);
}

SDL_Joystick *Device(SDL_JoystickID id) {
    return SDL_JoystickFromInstanceID(id);
}

class HostGamepads : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(GamepadsInit(&pads_, "/nonexistent/gamecontrollerdb.txt", true)) << SDL_GetError();
    }
    void TearDown() override {
        GamepadsClose(&pads_, &sources_);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_HAPTIC | SDL_INIT_JOYSTICK);
        SDL_Quit();
    }
    // Delivers what SDL has queued, as the window's event loop does.
    void Pump() {
        SDL_JoystickUpdate();
        SDL_Event event;
        while (SDL_PollEvent(&event)) GamepadsHandleEvent(&pads_, event, &sources_);
    }
    int Connected() const {
        int count = 0;
        for (const PadState &pad : sources_.pads) count += pad.connected;
        return count;
    }
    uint8_t Keys() const { return EngineKeyMask(config_, sources_); }

    Gamepads pads_;
    InputSources sources_;
    DesktopConfig config_ = DefaultDesktopConfig();
};

TEST_F(HostGamepads, PluggingInAndOutWhilePlaying) {
    SDL_JoystickID first = Attach("pad one", true);
    ASSERT_GE(first, 0) << SDL_GetError();
    Pump();
    ASSERT_EQ(Connected(), 1);
    ASSERT_NE(pads_.open[0], nullptr);
    SDL_Joystick *one = Device(pads_.ids[0]);
    SDL_JoystickSetVirtualButton(one, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualAxis(one, SDL_CONTROLLER_AXIS_LEFTX, 30000);
    Pump();
    EXPECT_EQ(Keys(), (1 << ACTION_A) | (1 << ACTION_RIGHT));

    SDL_JoystickID second = Attach("pad two", true);
    ASSERT_GE(second, 0);
    Pump();
    ASSERT_EQ(Connected(), 2);
    SDL_JoystickSetVirtualButton(Device(pads_.ids[1]), SDL_CONTROLLER_BUTTON_START, 1);
    Pump();
    EXPECT_EQ(Keys(), (1 << ACTION_A) | (1 << ACTION_RIGHT) | (1 << ACTION_START)) << "both count at once";

    // pulled out while holding: what it held is let go, the other pad keeps its keys
    Detach(first);
    Pump();
    EXPECT_EQ(Connected(), 1);
    EXPECT_EQ(Keys(), 1 << ACTION_START);

    // plugged back in: a fresh slot, nothing held from before
    first = Attach("pad one", true);
    Pump();
    EXPECT_EQ(Connected(), 2);
    EXPECT_EQ(Keys(), 1 << ACTION_START);
    Detach(first);
    Detach(second);
    Pump();
    EXPECT_EQ(Connected(), 0);
    EXPECT_EQ(Keys(), 0);
}

TEST_F(HostGamepads, RumbleGoesToTheControllerInUse) {
    RumbleLog logOne, logTwo;
    SDL_JoystickID one = Attach("pad one", true, &logOne);
    SDL_JoystickID two = Attach("pad two", true, &logTwo);
    ASSERT_GE(one, 0);
    ASSERT_GE(two, 0);
    Pump();
    ASSERT_EQ(Connected(), 2);

    GamepadsRumble(&pads_, 0);
    EXPECT_EQ(logOne.calls, 1) << "before any button, the first controller";
    SDL_JoystickSetVirtualButton(Device(pads_.ids[1]), SDL_CONTROLLER_BUTTON_B, 1);
    Pump();
    GamepadsRumble(&pads_, 3);
    EXPECT_EQ(logTwo.calls, 1);
    EXPECT_EQ(logTwo.low, 0xFFFF) << "effect 3 is the strongest step";
    GamepadsRumble(&pads_, 0);
    EXPECT_EQ(logTwo.calls, 2);
    EXPECT_LT(logTwo.high, 0xFFFF) << "effect 0 is a light one";
    GamepadsRumble(&pads_, -1);
    EXPECT_EQ(logOne.calls + logTwo.calls, 3) << "no effect, no rumble";
    Detach(one);
    Detach(two);
    Pump();
}

TEST(HostGamepadMappings, TheUsersMappingFileTeachesSdlADevice) {
    // the device's identity first, then a mapping for it with south on its second button
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
    SDL_JoystickID stick = Attach("homemade stick", false);
    ASSERT_GE(stick, 0);
    ASSERT_EQ(SDL_NumJoysticks(), 1);
    char guid[64];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(0), guid, sizeof(guid));
    EXPECT_FALSE(SDL_IsGameController(0)) << "SDL does not know it by itself";
    Detach(stick);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);

    char pattern[] = "/tmp/pelta1-mappings-XXXXXX";
    int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    std::ofstream(pattern) << "# my controllers\n"
                           << guid << ",Homemade Stick,a:b1,b:b0,start:b6,dpleft:b13,platform:Linux,\n";
    Gamepads pads;
    InputSources sources;
    ASSERT_TRUE(GamepadsInit(&pads, pattern, true));
    stick = Attach("homemade stick", false);
    SDL_Event event;
    SDL_JoystickUpdate();
    while (SDL_PollEvent(&event)) GamepadsHandleEvent(&pads, event, &sources);
    ASSERT_NE(pads.open[0], nullptr) << "the mapping made it a controller";
    SDL_JoystickSetVirtualButton(SDL_JoystickFromInstanceID(pads.ids[0]), 1, 1);
    SDL_JoystickUpdate();
    while (SDL_PollEvent(&event)) GamepadsHandleEvent(&pads, event, &sources);
    EXPECT_EQ(EngineKeyMask(DefaultDesktopConfig(), sources), 1 << ACTION_A) << "its button 1 is south";

    Detach(stick);
    GamepadsClose(&pads, &sources);
    SDL_Quit();
    std::remove(pattern);
}

} // namespace
