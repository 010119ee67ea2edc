// Front-end: localised strings and credits, the menu widgets and one native object per screen (splash,
// title, main menu and its sub-screens, pause menu, virtual pad, settings), all drawn in 3D through the
// render device. Screens replace one another in native object slot 0; sub-screens find the menu there.
#pragma once

#include <stdint.h>

struct NativeObject;

// ---- sizes ----
enum {
    STRING_STORAGE_SIZE = 512000, // 16-bit units
    CREDITS_LIST_SIZE = 512
};

// ---- globals ----

// Shared by the menus, the settings screen and the main menu's box-art button.
extern uint8_t usePhysicalControls; // 1 while the menus are driven by keys instead of touches
extern uint8_t globalBoxRegion;     // 0, 1 or 2

extern uint16_t stringStorage[STRING_STORAGE_SIZE];
extern int32_t stringStorePos;

// ---- procedures ----

void InitLocalizedStrings();

// Screens the engine core creates.
void ToviSplash_Create(NativeObject *object);
void ToviSplash_Main(NativeObject *object);
void VirtualDPad_Create(NativeObject *object);
void VirtualDPad_Main(NativeObject *object);
void InitPauseMenu();
