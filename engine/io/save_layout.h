// The layout of the save data: what the words of saveRAM mean to the engine and the front-end, and
// the values a first run gives the settings block. Every word not named here is free for scripts.
// The engine's start-up (core) fills the defaults; the save, time attack, settings and pause screens
// and the virtual pad read and change the words by these names.
#pragma once

#include <stdint.h>

// ---- sizes ----
enum {
    SAVE_SLOT_COUNT = 4,
    SAVE_SLOT_WORDS = 8,      // slot s holds words 8s to 8s + 7
    SAVE_STAGE_SPECIAL = 128, // slot progress from here on resumes in the special stage list

    SAVE_RECORD_ENTRY_COUNT = 25,        // time attack records: the 19 regular stages, then 6 special
    SAVE_RECORD_SPECIAL_FIRST = 19,      // first special-stage entry
    SAVE_RECORD_RANK_COUNT = 3,          // times kept per entry, best first
    SAVE_RECORD_STAGE_DEFAULT = 60000,   // what an empty time (0) becomes: ten minutes, in hundredths
    SAVE_RECORD_SPECIAL_DEFAULT = 30000, // the same for a special stage
};

// ---- words ----

// Words of saveRAM. The slot words are offsets within a slot of SAVE_SLOT_WORDS.
enum SaveWord {
    SAVE_SLOT_CHARACTER = 0, // 0 first character, 1 second, 2 third, 3 first and second together
    SAVE_SLOT_LIVES = 1,
    SAVE_SLOT_SCORE = 2,
    SAVE_SLOT_SCOREBONUS = 3, // next extra-life score threshold
    SAVE_SLOT_STAGE = 4,      // 0 empty, 1-127 regular list position + 1, SAVE_STAGE_SPECIAL and above
                              // resume in the special stages
    SAVE_SLOT_EMERALDS = 5,   // collected special items, one bit each
    SAVE_SLOT_SPECIALPOS = 6, // special stage list position

    // The settings block, words 32-45.
    SAVE_SETTINGS_READY = 32, // 0 on the first run
    SAVE_MUSIC_VOLUME = 33,   // 0-100
    SAVE_SFX_VOLUME = 34,     // 0-100
    SAVE_SPINDASH = 35,       // 1 on, 0 off
    SAVE_BOX_REGION = 36,     // 0, 1 or 2
    SAVE_PAD_SIZE = 37,
    SAVE_PAD_OPACITY = 38,
    SAVE_PAD_X = 39,
    SAVE_PAD_Y = 40,
    SAVE_JUMP_X = 41,
    SAVE_JUMP_Y = 42,
    SAVE_UNLOCK_SECOND = 43,  // 1 once the second character can be played
    SAVE_UNLOCK_THIRD = 44,   // 1 once the third character can be played
    SAVE_FURTHEST_STAGE = 45, // the highest slot progress the time attack screen has seen
    SAVE_SETTINGS_END = 46,   // one past the block

    SAVE_RECORDS = 64 // entry k at words 64 + 3k to 66 + 3k
};

// ---- defaults ----

// The settings block as a first run writes it, word 32 first.
inline constexpr int32_t saveSettingsDefaults[SAVE_SETTINGS_END - SAVE_SETTINGS_READY] = {
    1,   // ready
    100, // music volume
    100, // sound-effect volume
    1,   // spin dash on
    0,   // box-art region
    64,  // pad size
    160, // pad opacity
    56,  // pad x
    184, // pad y
    -56, // jump button x
    188, // jump button y
    0,   // second character
    0,   // third character
    0    // furthest progress
};

// The first-run value of a word of the settings block.
inline constexpr int32_t SaveSettingDefault(SaveWord word) {
    return saveSettingsDefaults[word - SAVE_SETTINGS_READY];
}

// Words 39-42 in memory when the stored pad x is 0 (an older layout); never written back.
inline constexpr int32_t savePadFallback[SAVE_JUMP_Y + 1 - SAVE_PAD_X] = {60, 176, -56, 180};
