// pelta1: plays the game in a window, or headless with scripted input, screenshots and audio.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "host/desktop/window.h"
#include "host/headless/headless.h"

int main(int argc, char **argv) {
    HostOptions options;
    int parsed = ParseHostOptions(argc, argv, &options);
    if (parsed == 2) return 0;
    if (parsed != 0) return 1;

    if (options.dataPath.empty()) {
        options.dataPath = DefaultDataPack();
        if (options.dataPath.empty() && !options.quiet)
            std::fputs("pelta1: no data pack given and none built beside pelta1; reading loose files\n",
                       stderr);
    } else {
        struct stat info;
        if (stat(options.dataPath.c_str(), &info) != 0) {
            std::fprintf(stderr, "pelta1: %s: no such data pack\n", options.dataPath.c_str());
            return 1;
        }
    }
    return options.headless ? RunHeadless(options) : RunWindow(options);
}
