// Font pages with a rim: `quill font` bakes white glyphs; the menus draw text over light and dark
// backgrounds alike, so each glyph gets a dark rim inside its own outline (tints still colour the
// white core, the rim stays dark) without moving or growing any glyph rectangle. A radius of 0
// copies the page as it is, for fonts that are only drawn on dark panels.
#include "art.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

namespace art {

bool OutlineFontPage(const std::string &in, const std::string &out, float radius) {
    int w = 0, h = 0, channels = 0;
    unsigned char *pixels = stbi_load(in.c_str(), &w, &h, &channels, 4);
    if (!pixels) {
        std::fprintf(stderr, "menu_art: cannot read the font page %s\n", in.c_str());
        return false;
    }
    const int r = int(std::ceil(radius)) + 1;
    std::vector<unsigned char> result(pixels, pixels + size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char *p = &result[(size_t(y) * w + x) * 4];
            if (pixels[(size_t(y) * w + x) * 4 + 3] == 0 || radius <= 0) continue;
            // distance from this pixel to the glyph's outside (pixels less than half covered)
            float nearest = float(r) + 1;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    int sx = x + dx, sy = y + dy;
                    bool outside =
                        sx < 0 || sy < 0 || sx >= w || sy >= h || pixels[(size_t(sy) * w + sx) * 4 + 3] < 128;
                    if (outside) nearest = std::min(nearest, std::hypot(float(dx), float(dy)));
                }
            float core = std::clamp(nearest - radius, 0.0f, 1.0f);
            const float rim[3] = {20, 22, 44};
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<unsigned char>(std::lround(rim[c] + (255 - rim[c]) * core));
        }
    stbi_image_free(pixels);
    if (!stbi_write_png(out.c_str(), w, h, 4, result.data(), w * 4)) {
        std::fprintf(stderr, "menu_art: cannot write %s\n", out.c_str());
        return false;
    }
    return true;
}

} // namespace art
