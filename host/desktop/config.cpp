// Reading and writing the window host's settings file.
#include "host/desktop/config.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

// Settings travel both ways through here: text is parsed line by line into a DesktopConfig, and
// the defaults are written back out as commented text that the same parser can read. An action's
// index in this table ties everything together: it picks the default keys, the help line and the
// slot in config->keys, and for the first ENGINE_KEY_COUNT actions, the ones the game itself sees,
// the slot in config->pad. A new action therefore needs a matching entry in each table at the same
// place. Names must be lower case, since the parser lowers what it reads before comparing.
const std::array<const char *, ACTION_COUNT> actionNames = {
    "up",           "down",       "left",       "right",         "a",   "b", "c", "start",
    "fast_forward", "screenshot", "fullscreen", "frame_counter", "quit"};

namespace {

// Default keyboard layout, by action; order must match HostAction.
const std::array<const char *, ACTION_COUNT> defaultKeys = {
    "Up, W",                        // up
    "Down, S",                      // down
    "Left, A",                      // left
    "Right, D",                     // right
    "Z, Space, J",                  // a
    "X, K",                         // b
    "C, L",                         // c
    "Return, Escape, Keypad Enter", // start
    "Tab",                          // fast_forward
    "F12",                          // screenshot
    "F11, Alt+Return",              // fullscreen
    "F3",                           // frame_counter
    "Ctrl+Q",                       // quit
};

// Indexed by the game actions only. PadFromText reads these and silently drops a name it doesn't
// know, so a misspelling here would leave the action without that button.
const std::array<const char *, ENGINE_KEY_COUNT> defaultPad = {"DPUp",  "DPDown", "DPLeft",      "DPRight",
                                                               "South", "East",   "West, North", "Start"};

// Written as the comment line above each action in DefaultConfigText, in the order of actionNames.
const char *const actionHelp[ACTION_COUNT] = {"move up / look up",
                                              "move down / crouch",
                                              "move left",
                                              "move right",
                                              "jump, confirm (A)",
                                              "jump, back (B)",
                                              "jump (C)",
                                              "pause, start",
                                              "hold to run the game four times as fast",
                                              "save a picture of the frame",
                                              "switch between window and fullscreen",
                                              "show or hide the frame counter",
                                              "close the game"};

// Returns a view into the caller's text, which must outlive it. The casts matter because isspace
// is undefined for negative values, which bytes of non-English text can have as plain char. A
// carriage return is a space too, so files with Windows line ends read the same.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace((unsigned char)text.front())) text.remove_prefix(1);
    while (!text.empty() && std::isspace((unsigned char)text.back())) text.remove_suffix(1);
    return text;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char &c : out) c = char(std::tolower((unsigned char)c));
    return out;
}

// Empty items vanish: "Up,, W," gives Up and W, and an empty text gives an empty list. At the last
// item comma is npos, and substr then takes the rest. The items are views into the caller's text.
std::vector<std::string_view> SplitList(std::string_view text) {
    std::vector<std::string_view> items;
    while (true) {
        size_t comma = text.find(',');
        std::string_view item = Trim(text.substr(0, comma));
        if (!item.empty()) items.push_back(item);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return items;
}

// The comma expressions store the value and then return true. An unknown word leaves *out as it
// was.
bool ParseBool(std::string_view text, bool *out) {
    std::string value = Lower(text);
    if (value == "yes" || value == "on" || value == "true" || value == "1") return *out = true, true;
    if (value == "no" || value == "off" || value == "false" || value == "0") return *out = false, true;
    return false;
}

// Takes modifiers off the front one by one, in any order, then looks up what is left as the key.
// "Ctrl+Q" gives MOD_CTRL and then "Q". *binding is written only on success.
bool ParseKey(std::string_view text, KeyBinding *binding) {
    KeyBinding result;
    while (true) {
        size_t plus = text.find('+');
        // A plus at the very end belongs to the key's name, so "Keypad +" is not split.
        if (plus == std::string_view::npos || plus + 1 >= text.size()) break;
        std::string modifier = Lower(Trim(text.substr(0, plus)));
        if (modifier == "ctrl" || modifier == "control")
            result.modifiers |= MOD_CTRL;
        else if (modifier == "alt")
            result.modifiers |= MOD_ALT;
        else if (modifier == "shift")
            result.modifiers |= MOD_SHIFT;
        else
            return false;
        text = Trim(text.substr(plus + 1));
    }
    std::string name = Lower(text);
    // Names SDL spells with characters the file format uses, or that players write differently.
    if (name == "comma")
        name = ",";
    else if (name == "enter")
        name = "return";
    else if (name == "esc")
        name = "escape";
    // SDL compares names without regard to case, so the lowered name still matches. A scancode is
    // a place on the keyboard, not the letter printed there, so bindings keep their position on
    // other layouts.
    SDL_Scancode code = SDL_GetScancodeFromName(name.c_str());
    if (code == SDL_SCANCODE_UNKNOWN) return false;
    result.scancode = int(code);
    *binding = result;
    return true;
}

// Face buttons go by position, and SDL's A, B, X and Y stand for bottom, right, left and top. SDL
// reports triggers as axes, not buttons, so they have values of their own. Other names are left to
// SDL, whose own are lower case.
bool ParsePadInput(std::string_view text, int *input) {
    std::string name = Lower(text);
    if (name == "south") return *input = SDL_CONTROLLER_BUTTON_A, true;
    if (name == "east") return *input = SDL_CONTROLLER_BUTTON_B, true;
    if (name == "west") return *input = SDL_CONTROLLER_BUTTON_X, true;
    if (name == "north") return *input = SDL_CONTROLLER_BUTTON_Y, true;
    if (name == "lefttrigger") return *input = PAD_TRIGGER_LEFT, true;
    if (name == "righttrigger") return *input = PAD_TRIGGER_RIGHT, true;
    SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(name.c_str());
    if (button == SDL_CONTROLLER_BUTTON_INVALID) return false;
    return *input = int(button), true;
}

// Skips what it can't read without a word, which suits the built-in table. A player's file is
// parsed item by item in ParseDesktopConfig instead, so that each bad key is reported.
std::vector<KeyBinding> KeysFromText(std::string_view text) {
    std::vector<KeyBinding> keys;
    for (std::string_view item : SplitList(text)) {
        KeyBinding binding;
        if (ParseKey(item, &binding)) keys.push_back(binding);
    }
    return keys;
}

std::vector<int> PadFromText(std::string_view text) {
    std::vector<int> inputs;
    for (std::string_view item : SplitList(text)) {
        int input = 0;
        if (ParsePadInput(item, &input)) inputs.push_back(input);
    }
    return inputs;
}

// limit bounds the actions a section may bind: the gamepad section passes ENGINE_KEY_COUNT, so
// "quit" is found for the keyboard but not for a controller. The comparison is exact, so pass a
// lowered name.
int ActionByName(std::string_view name, int limit) {
    for (int a = 0; a < limit; ++a)
        if (name == actionNames[a]) return a;
    return -1;
}

// An empty list is written as "none", which the parser skips, so it reads back as an empty list.
std::string JoinKeys(const std::vector<KeyBinding> &keys) {
    std::string text;
    for (const KeyBinding &key : keys) text += (text.empty() ? "" : ", ") + KeyBindingName(key);
    return text.empty() ? "none" : text;
}

std::string JoinPad(const std::vector<int> &inputs) {
    std::string text;
    for (int input : inputs) text += (text.empty() ? "" : ", ") + PadInputName(input);
    return text.empty() ? "none" : text;
}

} // namespace

// Writes what ParseKey can read back, with modifiers always in the order Ctrl, Alt, Shift. The
// comma key has to be spelled out, because SplitList would cut the list at the character itself.
std::string KeyBindingName(const KeyBinding &binding) {
    std::string name;
    if (binding.modifiers & MOD_CTRL) name += "Ctrl+";
    if (binding.modifiers & MOD_ALT) name += "Alt+";
    if (binding.modifiers & MOD_SHIFT) name += "Shift+";
    // SDL returns an empty name, not null, for a scancode it has no name for.
    const char *key = SDL_GetScancodeName(SDL_Scancode(binding.scancode));
    std::string keyName = key && *key ? key : "Unknown";
    return name + (keyName == "," ? "Comma" : keyName);
}

std::string PadInputName(int input) {
    // These come before the SDL lookup because SDL calls the face buttons by letters, and the
    // trigger values are not SDL buttons at all.
    switch (input) {
        case SDL_CONTROLLER_BUTTON_A: return "South";
        case SDL_CONTROLLER_BUTTON_B: return "East";
        case SDL_CONTROLLER_BUTTON_X: return "West";
        case SDL_CONTROLLER_BUTTON_Y: return "North";
        case PAD_TRIGGER_LEFT: return "LeftTrigger";
        case PAD_TRIGGER_RIGHT: return "RightTrigger";
        default: break;
    }
    const char *name = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(input));
    if (!name) return "Unknown";
    std::string text = name;
    // SDL's names are lower case; the file shows them as the defaults are written
    static const char *const pretty[][2] = {{"dpup", "DPUp"},
                                            {"dpdown", "DPDown"},
                                            {"dpleft", "DPLeft"},
                                            {"dpright", "DPRight"},
                                            {"start", "Start"},
                                            {"back", "Back"},
                                            {"guide", "Guide"},
                                            {"leftstick", "LeftStick"},
                                            {"rightstick", "RightStick"},
                                            {"leftshoulder", "LeftShoulder"},
                                            {"rightshoulder", "RightShoulder"}};
    // A button missing from the table keeps SDL's own spelling, which ParsePadInput also accepts.
    for (const auto &row : pretty)
        if (text == row[0]) return row[1];
    return text;
}

// Only the bindings are filled from the tables; every other setting keeps the value DesktopConfig
// starts with.
DesktopConfig DefaultDesktopConfig() {
    DesktopConfig config;
    for (int a = 0; a < ACTION_COUNT; ++a) config.keys[a] = KeysFromText(defaultKeys[a]);
    for (int k = 0; k < ENGINE_KEY_COUNT; ++k) config.pad[k] = PadFromText(defaultPad[k]);
    return config;
}

// Changes only the settings the text names, so *config should come in holding the defaults. An
// error doesn't stop the parse: later lines are still read and good ones applied, so a false
// result goes with a usable config and the full list of complaints.
bool ParseDesktopConfig(std::string_view name, std::string_view text, DesktopConfig *config,
                        std::vector<std::string> *errors) {
    // *errors may already hold messages from elsewhere, so success is judged by whether the list
    // grew.
    size_t errorsBefore = errors->size();
    std::array<int, ACTION_COUNT> keyLine{}; // where each action's keys were set; 0 = the default
    std::string section;
    int lineNo = 0;
    // The last line may lack a newline: end is then the text's size, pos becomes one more, and the
    // loop ends. An empty text still passes once, as one empty line.
    for (size_t pos = 0; pos <= text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        // Captures by reference, so each message carries the current line number, as in "name:12:
        // message".
        auto error = [&](const std::string &message) {
            errors->push_back(std::string(name) + ":" + std::to_string(lineNo) + ": " + message);
        };
        line = Trim(line);
        // Only a '#' at the start makes a comment. Later in a line it is part of the value, so an
        // address with a '#' stays whole.
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // "[game]" is six characters, so four are taken from index 1. Without the closing
            // bracket the count runs past the end and substr stops there, so the name is still
            // found.
            std::string header = Lower(
                Trim(line.substr(1, line.size() >= 2 && line.back() == ']' ? line.size() - 2 : line.size())));
            if (line.back() != ']')
                error("a section header ends with ']'");
            else if (header != "display" && header != "keyboard" && header != "gamepad" && header != "game")
                error("unknown section [" + header + "] (display, keyboard, gamepad, game)");
            // Set even after an error. Lines under an unknown section then match no branch below
            // and pass quietly, giving one message for the section instead of one for each
            // setting.
            section = header;
            continue;
        }
        // Splits at the first '=', so a value may hold more of them.
        size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            error("expected 'name = value'");
            continue;
        }
        // The name is lowered but the value is not: paths and addresses must keep their case, and
        // each setting that ignores case lowers the value itself.
        std::string key = Lower(Trim(line.substr(0, equals)));
        std::string_view value = Trim(line.substr(equals + 1));
        bool flag = false;
        // A value that can't be read is reported and leaves the earlier setting standing.
        auto boolSetting = [&](bool *target) {
            if (ParseBool(value, &flag))
                *target = flag;
            else
                error(key + ": expected yes or no, got '" + std::string(value) + "'");
        };

        if (section.empty()) {
            error("'" + key + "' comes before any [section]");
        } else if (section == "display") {
            if (key == "fullscreen")
                boolSetting(&config->fullscreen);
            else if (key == "vsync")
                boolSetting(&config->vsync);
            else if (key == "renew_context_on_toggle")
                boolSetting(&config->renewContextOnToggle);
            else if (key == "scale") {
                int scale = 0;
                // The whole value must be the number: "3" is taken, while "3x", "0" and "17" are
                // refused. "auto" fails to parse too, but is tested first and stored as 0.
                auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), scale);
                if (Lower(value) == "auto")
                    config->scale = 0;
                else if (ec == std::errc() && p == value.data() + value.size() && scale >= 1 && scale <= 16)
                    config->scale = scale;
                else
                    error("scale: expected auto or 1-16, got '" + std::string(value) + "'");
            } else if (key == "scaling") {
                std::string mode = Lower(value);
                if (mode == "integer")
                    config->scaling = Scaling::Integer;
                else if (mode == "smooth")
                    config->scaling = Scaling::Smooth;
                else
                    error("scaling: expected integer or smooth, got '" + std::string(value) + "'");
            } else {
                error("unknown setting '" + key + "' in [display]");
            }
        } else if (section == "keyboard") {
            int action = ActionByName(key, ACTION_COUNT);
            if (action < 0) {
                error("unknown key action '" + key + "'");
            } else {
                // Keys are collected aside and stored only when each one is good. With "a = Z,
                // Foo" the error names Foo and the action keeps its former keys, not just Z. If an
                // action is given twice, the later good line replaces the earlier one.
                std::vector<KeyBinding> keys;
                bool ok = true;
                for (std::string_view item : SplitList(value)) {
                    // Adds nothing, so "none" alone, like an empty value, leaves the list empty
                    // and unbinds the action.
                    if (Lower(item) == "none") continue;
                    KeyBinding binding;
                    if (!ParseKey(item, &binding)) {
                        error(key + ": unknown key '" + std::string(item) + "'");
                        ok = false;
                    } else if (binding.modifiers && action < ENGINE_KEY_COUNT) {
                        error(key + ": game keys take no Ctrl, Alt or Shift ('" + std::string(item) + "')");
                        ok = false;
                    } else {
                        keys.push_back(binding);
                    }
                }
                if (ok) {
                    config->keys[action] = keys;
                    // Remembered for the clash check at the end, which runs when no line is
                    // current any more.
                    keyLine[action] = lineNo;
                }
            }
        } else if (section == "gamepad") {
            // Game actions are tried first; a name that isn't one falls through to the section's
            // other settings.
            int action = ActionByName(key, ENGINE_KEY_COUNT);
            if (action >= 0) {
                std::vector<int> inputs;
                bool ok = true;
                for (std::string_view item : SplitList(value)) {
                    int input = 0;
                    if (Lower(item) == "none") continue;
                    if (!ParsePadInput(item, &input)) {
                        error(key + ": unknown controller button '" + std::string(item) + "'");
                        ok = false;
                        continue;
                    }
                    inputs.push_back(input);
                }
                if (ok) config->pad[action] = inputs;
            } else if (key == "stick") {
                // The sticks are flags, so both is the two combined.
                std::string which = Lower(value);
                if (which == "left")
                    config->stick = STICK_LEFT;
                else if (which == "right")
                    config->stick = STICK_RIGHT;
                else if (which == "both")
                    config->stick = STICK_LEFT | STICK_RIGHT;
                else if (which == "none")
                    config->stick = STICK_NONE;
                else
                    error("stick: expected left, right, both or none, got '" + std::string(value) + "'");
            } else if (key == "dead_zone") {
                float zone = 0.0f;
                // from_chars always reads a dot as the decimal sign, whatever the locale, so
                // "0.25" works everywhere and "0,25" is refused. Writing the range as two tests
                // that must hold also turns away "nan".
                auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), zone);
                if (ec == std::errc() && p == value.data() + value.size() && zone >= 0.05f && zone <= 0.95f)
                    config->deadZone = zone;
                else
                    error("dead_zone: expected 0.05-0.95, got '" + std::string(value) + "'");
            } else if (key == "rumble") {
                boolSetting(&config->rumble);
            } else {
                error("unknown setting '" + key + "' in [gamepad]");
            }
        } else if (section == "game") {
            if (key == "language") {
                // -1 means auto in the config but also "not a language" from LanguageFromText.
                // That is why the next line asks about "auto" again before accepting a negative
                // number.
                int language = Lower(value) == "auto" ? -1 : LanguageFromText(Lower(value));
                if (language >= 0 || Lower(value) == "auto")
                    config->language = language;
                else
                    error("language: expected auto, 0-10 or a language code, got '" + std::string(value) +
                          "'");
            } else if (key == "achievements") {
                boolSetting(&config->achievements);
            } else if (key == "pause_on_focus_loss") {
                boolSetting(&config->pauseOnFocusLoss);
            } else if (key == "privacy") {
                // Stored as written and not checked here, so a missing file brings no error from
                // this parse.
                config->privacy = value;
            } else if (key == "terms") {
                config->terms = value;
            } else {
                error("unknown setting '" + key + "' in [game]");
            }
        }
    }

    // A key given to a host action would never reach the game: say so instead of losing the binding.
    for (int host = ENGINE_KEY_COUNT; host < ACTION_COUNT; ++host) {
        // Runs after all lines, because a clash may come from a default that the text never
        // mentions. At least one side is always a host action; two game actions that share a key
        // are not reported.
        for (const KeyBinding &hostKey : config->keys[host]) {
            for (int other = 0; other < ACTION_COUNT; ++other) {
                // Skips the action itself, and a later host action, since that pair comes up again
                // the other way round. fast_forward against quit is passed over when host is
                // fast_forward and reported when host is quit.
                if (other == host || (other > host && other >= ENGINE_KEY_COUNT)) continue;
                for (const KeyBinding &key : config->keys[other]) {
                    // Modifiers must be equal as well, so Return for start and Alt+Return for
                    // fullscreen, both defaults, do not clash.
                    if (key.scancode != hostKey.scancode || key.modifiers != hostKey.modifiers) continue;
                    int line = std::max(keyLine[host], keyLine[other]);
                    errors->push_back(std::string(name) + ":" + std::to_string(line) + ": '" +
                                      KeyBindingName(key) + "' is bound to both " + actionNames[other] +
                                      " and " + actionNames[host] + "; a key does one thing");
                }
            }
        }
    }
    // Clashes count as errors too, but the clashing bindings stay in *config.
    return errors->size() == errorsBefore;
}

// Key and button lines are printed from the default config and so follow the tables. The other
// settings are plain text here: when a default changes in DesktopConfig, change its line here as
// well, or the promise about deleting a line no longer holds.
std::string DefaultConfigText() {
    DesktopConfig config = DefaultDesktopConfig();
    std::string text =
        "# pelta1 settings. Lines starting with '#' are comments; delete a line to get its default back.\n"
        "# Command-line options (pelta1 --help) win over this file.\n"
        "\n"
        "[display]\n"
        "# start in desktop fullscreen (F11 or Alt+Return switch while playing)\n"
        "fullscreen = no\n"
        "# window size as a multiple of the game's 424x240 frame, or auto for the largest that fits\n"
        "scale = auto\n"
        "# integer: whole-pixel scaling with black bars; smooth: fill the window keeping the shape\n"
        "scaling = integer\n"
        "# wait for the display's refresh when presenting a frame\n"
        "vsync = yes\n"
        "# rebuild the picture after each fullscreen switch, for drivers that lose it there\n"
        "renew_context_on_toggle = no\n"
        "\n"
        "[keyboard]\n"
        "# keys by their place on a US layout, as SDL names them; several separated by commas; none for "
        "none\n";
    // For the action "c" this writes "# jump (C)" and below it "c = C, L".
    for (int a = 0; a < ACTION_COUNT; ++a)
        text += std::string("# ") + actionHelp[a] + "\n" + actionNames[a] + " = " + JoinKeys(config.keys[a]) +
                "\n";
    text +=
        "\n"
        "[gamepad]\n"
        "# face buttons by position: South, East, West, North; also DPUp DPDown DPLeft DPRight Start Back\n"
        "# Guide LeftShoulder RightShoulder LeftTrigger RightTrigger LeftStick RightStick\n";
    // Only the game actions have controller buttons, so the loop stops at ENGINE_KEY_COUNT; "c"
    // comes out as "c = West, North".
    for (int k = 0; k < ENGINE_KEY_COUNT; ++k)
        text += std::string(actionNames[k]) + " = " + JoinPad(config.pad[k]) + "\n";
    // These lines still belong to [gamepad] until the [game] header. A setting moved across that
    // header would be reported as unknown when the file is read back.
    text +=
        "# the stick that steers: left, right, both or none\n"
        "stick = left\n"
        "# how far the stick moves before it counts (0.05-0.95 of its travel)\n"
        "dead_zone = 0.25\n"
        "# shake the controller when the game asks for it, if the controller can\n"
        "rumble = yes\n"
        "\n"
        "[game]\n"
        "# auto (from the system), 0-10, or en fr it de es ja pt ru ko zh zs\n"
        "language = auto\n"
        "# keep achievements in Achievements.txt beside the save file and show them as they are earned\n"
        "achievements = yes\n"
        "# stop the game and its sound while the window is not focused\n"
        "pause_on_focus_loss = yes\n"
        "# the privacy and terms texts: a text file or a web address; empty for the text the game brings\n"
        "privacy =\n"
        "terms =\n";
    return text;
}
