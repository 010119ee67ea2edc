// ZoneButton: a zone's picture drifting in its frame, with the zone name and a time or a symbol.
#include "game/frontend/frontend_internal.h"
#include "game/frontend/widgets.h"

// Sets a zone widget's defaults, then animates and draws it on each call of the main procedure.
// The state selects the colours passed to one shared drawing helper, and only the flashing state
// ends by itself. Position, texts, picture centre and hasTime get no value at creation, so the
// owner has to write them.
void ZoneButton_Create(NativeObject *object) {
    ZoneButton *button = NativePayload<ZoneButton>(object);
    button->z = 160.0f;
    button->angleSpeed = 1.0f;
    button->state = ZONE_IDLE;
    button->textColour = 0xFFFFFF;
    button->textHighlightColour = 0xFFFF00;
    button->frameColour = 0xFFFFFF;
    button->frameHighlightColour = 0xFFFF00;
    button->pictureTexture = uint8_t(LoadTexture("Data/Game/Menu/Intro.png", 1));
    button->symbolTexture = uint8_t(LoadTexture("Data/Game/Menu/Symbols.png", 1));
}

static void Draw(const ZoneButton *button, int32_t frameColour, int32_t textColour, bool withTime) {
    const float x = button->x, y = button->y, z = button->z;
    // Drawn first so the picture lands on top. At 0.9 scale the picture is about 115 by 86,
    // leaving the 128 by 96 frame visible as a thin border.
    RenderRect(x - 64, y + 64, z, 128, 96, uint8_t(frameColour >> 16), uint8_t(frameColour >> 8),
               uint8_t(frameColour), 255);
    // a 128 x 96 window of the zone art, circling with radius 24 texels
    SetRenderVertexColor(255, 255, 255);
    // The source corner is the centre minus half the window, plus the drift: with centre x 200 and
    // angle 0 it is 200 - 64 + 24 = 160.
    RenderImage(x, y + 16, z, 0.9f, 0.9f, 64, 48, 128, 96,
                button->pictureCentreX - 64 + 24 * cosf(button->angle),
                button->pictureCentreY - 48 + 24 * sinf(button->angle), 255, button->pictureTexture);
    SetMenuColour(textColour);
    RenderText(button->name, FONT_TEXT, x - button->nameHalfWidth, y - 48, z, 0.25f, 255);
    if (withTime) {
        RenderText(button->time, FONT_TEXT, x - 56, y - 24, z, 0.25f, 255);
    } else {
        SetRenderVertexColor(255, 255, 255);
        RenderImage(x - 32, y - 6, z, 0.5f, 0.5f, 24, 32, 48, 64, 205, 68, 255, button->symbolTexture);
    }
}

void ZoneButton_Main(NativeObject *object) {
    ZoneButton *button = NativePayload<ZoneButton>(object);
    EndGlyphs(button->name, ZONE_TEXT_SIZE);
    EndGlyphs(button->time, ZONE_TEXT_SIZE);
    SetRenderBlendMode(1);
    BeginWidgetMatrix(button->useMatrix, button->matrix);
    button->angle += button->angleSpeed * deltaTime;
    // angleSpeed may be negative, so both directions wrap by one turn.
    if (button->angle > MENU_TWO_PI) button->angle -= MENU_TWO_PI;
    if (button->angle < -MENU_TWO_PI) button->angle += MENU_TWO_PI;

    const bool withTime = button->hasTime == 1;
    switch (button->state) {
        case ZONE_IDLE: Draw(button, button->frameColour, button->textColour, withTime); break;
        case ZONE_LIT:
            Draw(button, button->frameHighlightColour, button->textHighlightColour, withTime);
            break;
        case ZONE_FLASHING: {
            bool lit = MenuFastBlink(&button->flashTimer);
            Draw(button, button->frameHighlightColour, lit ? button->textHighlightColour : button->textColour,
                 true);
            button->stateTimer += deltaTime;
            if (button->stateTimer > 0.5f) {
                // Cleared on leaving, so the next flash gets its full half second.
                button->stateTimer = 0.0f;
                button->state = ZONE_IDLE;
            }
            break;
        }
        // An unknown state draws nothing, but the matrix is still ended below.
        default: break;
    }
    SetRenderVertexColor(255, 255, 255);
    EndWidgetMatrix(button->useMatrix);
}
