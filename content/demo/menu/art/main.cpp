// menu_art: draws every picture and model of the menus into a folder, as the build's first step
// before `quill build` packs them; and gives baked font pages their dark rim.
#include "art.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

static int Usage() {
    std::fprintf(stderr, "usage: menu_art draw OUT_FOLDER DEJAVU_FOLDER JAPANESE_FONT\n"
                         "       menu_art outline RADIUS IN.png OUT.png [RADIUS IN.png OUT.png ...]\n"
                         "example: menu_art draw art/out /usr/share/fonts/truetype/dejavu "
                         "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf\n"
                         "         menu_art outline 6 raw/Heading_EN.png art/out/Heading_EN.png\n");
    return 2;
}

int main(int argc, char **argv) {
    if (argc >= 2 && !std::strcmp(argv[1], "draw") && argc == 5) {
        std::error_code ec;
        std::filesystem::create_directories(argv[2], ec);
        art::Fonts fonts(argv[3], argv[4]);
        bool ok = art::WritePictures(argv[2], fonts);
        ok &= art::WriteModels(argv[2]);
        return ok ? 0 : 1;
    }
    if (argc >= 5 && !std::strcmp(argv[1], "outline") && (argc - 2) % 3 == 0) {
        bool ok = true;
        for (int i = 2; i + 2 < argc; i += 3)
            ok &= art::OutlineFontPage(argv[i + 1], argv[i + 2], float(std::atof(argv[i])));
        return ok ? 0 : 1;
    }
    return Usage();
}
