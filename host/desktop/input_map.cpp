// Key, button and stick bindings resolved to the engine's key states.
#include "host/desktop/input_map.h"

#include <cmath>

namespace {

// sin(22.5 degrees): past this share of its length a stick direction counts, giving eight sectors.
constexpr float SECTOR_SHARE = 0.38268343f;
constexpr int TRIGGER_HALF = 16384;

// The trigger codes 100 and 101 lie above the button range, so they never collide with a button.
// The range test matters because the bitset's [] does no checking of its own.
bool PadInputHeld(const PadState &pad, int input) {
    if (input == PAD_TRIGGER_LEFT) return pad.axes[4] > TRIGGER_HALF;
    if (input == PAD_TRIGGER_RIGHT) return pad.axes[5] > TRIGGER_HALF;
    return input >= 0 && input < PAD_BUTTON_COUNT && pad.buttons[size_t(input)];
}

} // namespace

// Each axis is compared with a share of the stick's length, so the angle alone picks the sector
// once past the dead zone. At (20000, -20000) the length is about 0.86 and the threshold 0.33;
// both axes reach 0.61, giving up and right.
uint8_t StickDirections(int x, int y, float deadZone) {
    float fx = float(x) / 32767.0f, fy = float(y) / 32767.0f;
    float length = std::sqrt(fx * fx + fy * fy);
    if (length < deadZone || length <= 0.0f) return 0;
    uint8_t mask = 0;
    if (fy < -SECTOR_SHARE * length) mask |= 1 << ACTION_UP;
    if (fy > SECTOR_SHARE * length) mask |= 1 << ACTION_DOWN;
    if (fx < -SECTOR_SHARE * length) mask |= 1 << ACTION_LEFT;
    if (fx > SECTOR_SHARE * length) mask |= 1 << ACTION_RIGHT;
    return mask;
}

uint8_t EngineKeyMask(const DesktopConfig &config, const InputSources &sources) {
    uint8_t mask = 0;
    for (int k = 0; k < ENGINE_KEY_COUNT; ++k)
        for (const KeyBinding &key : config.keys[k])
            if (key.scancode >= 0 && key.scancode < SCANCODE_COUNT && sources.keysHeld[size_t(key.scancode)])
                mask |= uint8_t(1 << k);
    for (const PadState &pad : sources.pads) {
        // Whatever state a disconnected pad still holds is ignored.
        if (!pad.connected) continue;
        for (int k = 0; k < ENGINE_KEY_COUNT; ++k)
            for (int input : config.pad[k])
                if (PadInputHeld(pad, input)) mask |= uint8_t(1 << k);
        // Both sticks may steer at once, and opposite directions are not cancelled.
        if (config.stick & STICK_LEFT) mask |= StickDirections(pad.axes[0], pad.axes[1], config.deadZone);
        if (config.stick & STICK_RIGHT) mask |= StickDirections(pad.axes[2], pad.axes[3], config.deadZone);
    }
    return mask;
}

// When several actions match, the lowest in HostAction order wins.
int HostActionForKey(const DesktopConfig &config, int scancode, uint8_t modifiers) {
    for (int a = ENGINE_KEY_COUNT; a < ACTION_COUNT; ++a)
        for (const KeyBinding &key : config.keys[a]) {
            if (key.scancode != scancode) continue;
            // a plain binding ignores Shift, so Shift+F12 is still a screenshot
            bool matches =
                key.modifiers ? modifiers == key.modifiers : (modifiers & (MOD_CTRL | MOD_ALT)) == 0;
            if (matches) return a;
        }
    return -1;
}

bool IsGameKey(const DesktopConfig &config, int scancode) {
    for (int k = 0; k < ENGINE_KEY_COUNT; ++k)
        for (const KeyBinding &key : config.keys[k])
            if (key.scancode == scancode) return true;
    return false;
}

// unseen_ must be updated first, as it compares held with the old sent_. A tap of key 0 between
// frames: Update(1) sends 1, Update(0) still sends 1, then FrameRan(0) sends 0.
uint8_t KeyLatch::Update(uint8_t held) {
    unseen_ = uint8_t(unseen_ | (held & ~sent_));
    sent_ = uint8_t(held | (sent_ & unseen_));
    return sent_;
}

uint8_t KeyLatch::FrameRan(uint8_t held) {
    unseen_ = 0;
    sent_ = held;
    return sent_;
}

// A key still down afterwards counts as a new press at the next Update.
uint8_t KeyLatch::Clear() {
    unseen_ = 0;
    sent_ = 0;
    return 0;
}
