// Writes the seed corpus of fuzz_texture: PNG pictures as the tool chain writes them (grey, grey with
// alpha, colour and colour with alpha, at a few sizes), in each pixel format and mode.
#include "tests/fuzz/seeds/seed_writer.h"

#include <stb/stb_image_write.h>

namespace {

void Append(void *context, void *data, int size) {
    auto *out = static_cast<seeds::Bytes *>(context);
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    out->insert(out->end(), bytes, bytes + size);
}

seeds::Bytes Png(int width, int height, int channels) {
    seeds::Bytes pixels;
    for (int i = 0; i < width * height * channels; ++i) pixels.push_back(uint8_t(i * 37 + i / channels));
    seeds::Bytes png;
    stbi_write_png_to_func(Append, &png, width, height, channels, pixels.data(), width * channels);
    return png;
}

} // namespace

int main(int argc, char **argv) {
    seeds::Corpus corpus(argc, argv, "texture");
    seeds::Bytes params;
    for (int v : {-40, 16, 32, 24}) seeds::U16(params, uint32_t(v));
    corpus.Add({0x03}, params, 8, Png(16, 8, 4));
    corpus.Add({0x01}, params, 8, Png(5, 3, 3));
    corpus.Add({0x02}, params, 8, Png(4, 4, 2));
    corpus.Add({0x06}, params, 8, Png(3, 7, 1));   // enciphered
    corpus.Add({0x0B}, params, 8, Png(8, 8, 4));   // the table nearly full
    corpus.Add({0x10}, params, 8, Png(32, 16, 4)); // replacing a smaller picture
    return corpus.Finish();
}
