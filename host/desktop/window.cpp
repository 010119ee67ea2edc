// The window host: SDL2 events become the engine's input entries, one engine frame per 1/60 s.
#include "host/desktop/window.h"

#include <SDL.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Keyboard to the engine's eight keys: 0 up, 1 down, 2 left, 3 right, 4 A, 5 B, 6 C, 7 start.
struct KeyBinding {
    SDL_Keycode key;
    int engineKey;
};
const KeyBinding keyBindings[] = {
    {SDLK_UP, 0}, {SDLK_DOWN, 1}, {SDLK_LEFT, 2},   {SDLK_RIGHT, 3}, {SDLK_w, 0},
    {SDLK_s, 1},  {SDLK_a, 2},    {SDLK_d, 3},      {SDLK_z, 4},     {SDLK_SPACE, 4},
    {SDLK_x, 5},  {SDLK_c, 6},    {SDLK_RETURN, 7},
};

// The mouse is one finger.
constexpr int MOUSE_TOUCH_ID = 0;

std::string DefaultSavePath() {
    const char *data = std::getenv("XDG_DATA_HOME");
    const char *home = std::getenv("HOME");
    std::string dir = data && *data ? std::string(data) : std::string(home ? home : ".") + "/.local/share";
    std::string folder = dir + "/pelta1";
    // each level may be missing on a fresh account
    for (size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
        mkdir(folder.substr(0, at).c_str(), 0755);
        if (at == std::string::npos) break;
    }
    return folder + "/SaveData.bin";
}

struct Window {
    SDL_Window *window = nullptr;
    SDL_GLContext context = nullptr;
    int drawableWidth = 0;
    int drawableHeight = 0;
};

void DrawableSize(Window *w) {
    SDL_GL_GetDrawableSize(w->window, &w->drawableWidth, &w->drawableHeight);
}

// Window coordinates to surface pixels (they differ on high-density screens).
void ToSurface(const Window &w, int x, int y, float *sx, float *sy) {
    int ww = 1, wh = 1;
    SDL_GetWindowSize(w.window, &ww, &wh);
    *sx = float(x) * float(w.drawableWidth) / float(ww > 0 ? ww : 1);
    *sy = float(y) * float(w.drawableHeight) / float(wh > 0 ? wh : 1);
}

} // namespace

int RunWindow(HostOptions options) {
    if (options.savePath.empty()) options.savePath = DefaultSavePath();
    // GL ES through EGL also under X11, where SDL would otherwise ask GLX for a desktop context.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "pelta1: no display (%s); try --headless\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    Window w;
    w.window =
        SDL_CreateWindow("Pelta 1", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                         options.height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (w.window) w.context = SDL_GL_CreateContext(w.window);
    if (!w.window || !w.context) {
        std::fprintf(stderr, "pelta1: cannot open an OpenGL ES 1.1 window (%s)\n", SDL_GetError());
        if (w.window) SDL_DestroyWindow(w.window);
        SDL_Quit();
        return 1;
    }
    SDL_GL_SetSwapInterval(1);
    DrawableSize(&w);
    options.width = w.drawableWidth;
    options.height = w.drawableHeight;

    EngineLibrary library;
    std::string error;
    if (!LoadEngineLibrary(options.libraryPath.empty() ? DefaultEngineLibraryPath() : options.libraryPath,
                           &library, &error)) {
        std::fprintf(stderr, "pelta1: %s\n", error.c_str());
        SDL_GL_DeleteContext(w.context);
        SDL_DestroyWindow(w.window);
        SDL_Quit();
        return 1;
    }
    StartEngine(library, options);

    JNIEnv *env = HostJniEnv();
    using Clock = std::chrono::steady_clock;
    const auto framePeriod =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60.0));
    auto deadline = Clock::now();
    bool running = true;
    bool minimised = false;
    bool mouseDown = false;
    int frame = 0;
    while (running) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            switch (event.type) {
                case SDL_QUIT: running = false; break;
                case SDL_WINDOWEVENT:
                    if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                        DrawableSize(&w);
                        library.Pelta1Renderer_SetScreenDimensions(env, nullptr, w.drawableWidth,
                                                                   w.drawableHeight);
                    } else if (event.window.event == SDL_WINDOWEVENT_MINIMIZED) {
                        // as a phone app in the background: no frames, no sound
                        minimised = true;
                        library.Pelta1Renderer_StopAudioBufferQueue(env, nullptr);
                    } else if (event.window.event == SDL_WINDOWEVENT_RESTORED && minimised) {
                        minimised = false;
                        library.Pelta1Renderer_StartAudioBufferQueue(env, nullptr);
                        deadline = Clock::now();
                    }
                    break;
                case SDL_KEYDOWN:
                case SDL_KEYUP:
                    if (event.key.repeat) break;
                    for (const KeyBinding &binding : keyBindings)
                        if (binding.key == event.key.keysym.sym)
                            library.Pelta1Activity_SetKeyData(env, nullptr, binding.engineKey,
                                                              event.type == SDL_KEYDOWN ? 1 : 0);
                    break;
                case SDL_MOUSEBUTTONDOWN:
                    if (event.button.button == SDL_BUTTON_LEFT && !mouseDown) {
                        float x, y;
                        ToSurface(w, event.button.x, event.button.y, &x, &y);
                        library.Pelta1Activity_AddTouch(env, nullptr, x, y, MOUSE_TOUCH_ID);
                        mouseDown = true;
                    }
                    break;
                case SDL_MOUSEMOTION:
                    if (mouseDown) {
                        float x, y;
                        ToSurface(w, event.motion.x, event.motion.y, &x, &y);
                        library.Pelta1Activity_SetTouch(env, nullptr, x, y, MOUSE_TOUCH_ID);
                    }
                    break;
                case SDL_MOUSEBUTTONUP:
                    if (event.button.button == SDL_BUTTON_LEFT && mouseDown) {
                        library.Pelta1Activity_RemoveTouch(env, nullptr, MOUSE_TOUCH_ID);
                        mouseDown = false;
                    }
                    break;
                default: break;
            }
        }
        if (!running) break;
        if (minimised) {
            SDL_WaitEventTimeout(nullptr, 100);
            continue;
        }

        library.Pelta1Renderer_ProcessMainLoop(env, nullptr);
        SDL_GL_SwapWindow(w.window);
        if (PollEngineRequests(library, ++frame, options.quiet)) running = false;

        // One engine frame per 1/60 s whatever the display's refresh: wait for the next tick, and after
        // a stall start counting again from now instead of running frames back to back.
        deadline += framePeriod;
        auto now = Clock::now();
        if (deadline > now)
            std::this_thread::sleep_until(deadline);
        else
            deadline = now;
    }

    library.Pelta1Activity_ShutdownQuillEngine(env, nullptr);
    UnloadEngineLibrary(&library);
    SDL_GL_DeleteContext(w.context);
    SDL_DestroyWindow(w.window);
    SDL_Quit();
    return 0;
}
