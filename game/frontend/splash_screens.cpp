// The two splash screens: the publisher's logo on white, then the developer's on orange, each faded in
// and out through a black veil; the second releases every texture and becomes the title screen.
#include "engine/core/core.h"            // for native objects
#include "engine/render/device/device.h" // for the logos and ClearTextures
#include "game/frontend/frontend.h"
#include "game/frontend/frontend_internal.h"

// Advances the veil; true once the screen is over (it then draws nothing more).
static bool RunSplashFade(SplashScreen *splash) {
    if (splash->state == SPLASH_SHOWING) {
        splash->fade -= 300.0f * deltaTime;
        if (splash->fade < -320.0f) splash->state = SPLASH_LEAVING;
    } else if (splash->state == SPLASH_LEAVING) {
        splash->fade += 300.0f * deltaTime;
        if (splash->fade > 512.0f) return true;
    }
    return false;
}

static void DrawVeil(const SplashScreen *splash) {
    RenderFullScreenRect(0, 0, 0, int32_t(splash->fade));
}

void ToviSplash_Create(NativeObject *object) {
    SplashScreen *splash = NativePayload<SplashScreen>(object);
    splash->state = SPLASH_SHOWING;
    splash->fade = 320.0f;
    // in the cache already for the next screen
    LoadTexture("Data/Game/Menu/KeldenLogo.png", 3);
    const char *logo;
    if (useHighResAssets == 1)
        logo = gameLanguage == LANGUAGE_JA ? "Data/Game/Menu/ToviJP@2x.png" : "Data/Game/Menu/Tovi@2x.png";
    else
        logo = gameLanguage == LANGUAGE_JA ? "Data/Game/Menu/ToviJP.png" : "Data/Game/Menu/Tovi.png";
    splash->logoTexture = uint8_t(LoadTexture(logo, 1));
}

void ToviSplash_Main(NativeObject *object) {
    SplashScreen *splash = NativePayload<SplashScreen>(object);
    if (RunSplashFade(splash)) {
        ResetNativeObject(object, KeldenSplash_Create, KeldenSplash_Main);
        return;
    }
    SetRenderBlendMode(1);
    RenderFullScreenRect(255, 255, 255, 255);
    RenderImage(0, 0, 160, 0.4f, 0.4f, 256, 128, 512, 256, 0, 0, 255, splash->logoTexture);
    DrawVeil(splash);
}

void KeldenSplash_Create(NativeObject *object) {
    SplashScreen *splash = NativePayload<SplashScreen>(object);
    splash->state = SPLASH_SHOWING;
    splash->fade = 320.0f;
    splash->logoTexture = uint8_t(LoadTexture("Data/Game/Menu/KeldenLogo.png", 1));
}

void KeldenSplash_Main(NativeObject *object) {
    SplashScreen *splash = NativePayload<SplashScreen>(object);
    if (RunSplashFade(splash)) {
        // the splash pictures are not needed again
        ClearTextures();
        ResetNativeObject(object, TitleScreen_Create, TitleScreen_Main);
        return;
    }
    SetRenderBlendMode(0);
    RenderFullScreenRect(255, 144, 0, 255);
    SetRenderBlendMode(1);
    RenderImage(0, 0, 160, 0.25f, 0.25f, 512, 256, 1024, 512, 0, 0, 255, splash->logoTexture);
    DrawVeil(splash);
}
