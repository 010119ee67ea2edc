// Textures from PNG files (factors, reuse, pixel formats, replacement, clearing) and meshes from
// mesh files (face order, broken files, vertex colours) with every path of the key-frame animator.
#include "engine/io/io.h"
#include "engine/render/device/device.h"
#include "tests/support/device_fixtures.h"
#include "tests/support/fixture_files.h"

#include <GLES/gl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The pixels of the last picture upload, caught on their way to the driver: this program's own
// glTexImage2D and glTexSubImage2D keep a copy and pass the call on. What a load leaves in texBuffer
// afterwards is nobody's business; what GL was given is.
namespace uploaded {
// Shared by the tests and replaced whole by the next upload that carries data, so a test has to
// compare it right after the load it is about.
std::vector<uint8_t> pixels;

// The size is worked out from the pixel type: four bytes per pixel for GL_UNSIGNED_BYTE, two for
// the packed 16-bit types. A 2 x 1 picture thus keeps 8 bytes or 4.
void Keep(GLsizei width, GLsizei height, GLenum type, const void *data) {
    // GL accepts a null pointer to allocate storage without filling it. Such a call has no pixels
    // to copy and leaves the earlier copy as it was.
    if (!data || width <= 0 || height <= 0) return;
    const size_t bytes = size_t(width) * size_t(height) * (type == GL_UNSIGNED_BYTE ? 4 : 2);
    pixels.assign(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + bytes);
}
} // namespace uploaded

extern "C" {
// C linkage and the exact GL signature let the symbol lookup find this definition ahead of the
// driver library's, so the engine's calls arrive here without a change to the engine.
GL_API void GL_APIENTRY glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                                     GLsizei height, GLint border, GLenum format, GLenum type,
                                     const void *data) {
    using Real =
        void(GL_APIENTRY *)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void *);
    // RTLD_NEXT looks for the next definition after this program's own. Calling glTexImage2D by
    // name here would recurse instead. The static keeps the address, so the lookup happens once.
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "glTexImage2D"));
    // The copy is taken while the caller's buffer still holds the pixels; the caller may reuse
    // that buffer as soon as GL returns.
    uploaded::Keep(width, height, type, data);
    real(target, level, internalFormat, width, height, border, format, type, data);
}

// A partial upload also replaces the whole copy: afterwards it holds just the width x height
// rectangle, without its position in the texture.
GL_API void GL_APIENTRY glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width,
                                        GLsizei height, GLenum format, GLenum type, const void *data) {
    using Real =
        void(GL_APIENTRY *)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void *);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "glTexSubImage2D"));
    uploaded::Keep(width, height, type, data);
    real(target, level, x, y, width, height, format, type, data);
}
}

namespace {

using devicefix::PixelAt;
using devicefix::Rgba;
using fixture::Bytes;
using fixture::ByteVector;

ByteVector SolidPng(int width, int height, Rgba colour) {
    std::vector<uint8_t> rgba;
    for (int i = 0; i < width * height; ++i) {
        rgba.push_back(uint8_t(colour.r));
        rgba.push_back(uint8_t(colour.g));
        rgba.push_back(uint8_t(colour.b));
        rgba.push_back(uint8_t(colour.a));
    }
    return devicefix::EncodePng(width, height, rgba);
}

// A PNG written byte by byte, for the kinds an encoder of RGBA pictures never makes: any colour type
// at 8 or 16 bits, a palette and transparency chunk, Adam7 interlacing. The image data goes into
// stored (uncompressed) deflate blocks; every scanline uses filter 0. samples holds each pixel's
// channels as bytes; at 16 bits each becomes the high byte beside a low byte of noise.
struct PngKind {
    uint8_t colourType; // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    uint8_t depth;      // 8 or 16
    bool interlaced;
    std::vector<uint8_t> palette, transparency; // PLTE and tRNS contents; empty: no chunk
};

// A palette picture has one channel because its sample is an index, not a colour. Type 6 falls to
// the default of four.
int Channels(uint8_t colourType) {
    switch (colourType) {
        case 0:
        case 3: return 1;
        case 2: return 3;
        case 4: return 2;
        default: return 4;
    }
}

// The CRC that PNG chunks carry, worked bit by bit. Passing an earlier result as crc continues it,
// because the inversion on entry undoes the one on return.
uint32_t Crc32(const uint8_t *data, size_t size, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is mixed in just for a set bit, without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Appends one chunk: length, type, data, CRC. The length counts the data alone while the CRC
// covers type and data, so IEND with no data has length 0 but still a CRC over its four letters.
void PngChunk(ByteVector &out, const char *type, const ByteVector &data) {
    ByteVector body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    const uint32_t length = uint32_t(data.size()), crc = Crc32(body.data(), body.size());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(length >> shift));
    out.insert(out.end(), body.begin(), body.end());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(crc >> shift));
}

// samples must hold width * height * channels bytes in plain row order, also for interlaced
// pictures: the passes pick their pixels out of it. Scanlines are built first, since the checksum
// and the block lengths both need them complete.
ByteVector RawPng(int width, int height, const PngKind &kind, const ByteVector &samples) {
    const int channels = Channels(kind.colourType), bytes = kind.depth / 8;
    ByteVector scanlines;
    // Writes one pass: the pixels from (x0, y0) in steps of dx and dy, as if they were a small
    // picture of their own.
    auto pass = [&](int x0, int y0, int dx, int dy) {
        for (int y = y0; y < height; y += dy) {
            // A pass without columns must leave no filter bytes behind, or the decoder would read
            // them as the start of the next pass. In a 1 x 1 picture the second pass starts at x =
            // 4 and so writes nothing.
            if (x0 >= width) return;
            scanlines.push_back(0);
            for (int x = x0; x < width; x += dx) {
                for (int c = 0; c < channels; ++c) {
                    const uint8_t v = samples[size_t(y * width + x) * channels + c];
                    scanlines.push_back(v);
                    // The low byte differs from the high one, so a decoder that kept the wrong
                    // half of a 16-bit sample would not match the expected pixels, which come from
                    // v alone.
                    if (bytes == 2) scanlines.push_back(uint8_t(v * 7 + x));
                }
            }
        }
    };
    if (kind.interlaced) {
        // The Adam7 start positions and steps. In a 13 x 7 picture the first pass takes columns 0
        // and 8 of row 0, and the third, which starts at row 4, takes columns 0, 4, 8 and 12 of
        // that row.
        const int x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1};
        const int dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
        for (int p = 0; p < 7; ++p) pass(x0[p], y0[p], dx[p], dy[p]);
    } else {
        pass(0, 0, 1, 1);
    }
    // The zlib header: deflate with a 32 KB window. Read as one big-endian number the two bytes
    // must be a multiple of 31, and 0x7801 is 31 * 991.
    ByteVector zlib = {0x78, 0x01};
    uint32_t a = 1, b = 0;
    for (uint8_t v : scanlines) {
        // Adler-32 over the uncompressed bytes, the checksum that closes a zlib stream. Reducing
        // at each byte keeps both sums far from overflowing 32 bits.
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block's length field has 16 bits, hence the steps of 65535. A 1024 x 1024 RGBA
    // picture makes 1024 * 4097 bytes of scanlines and so 65 blocks. The at == 0 test gives empty
    // input one empty final block.
    for (size_t at = 0; at < scanlines.size() || at == 0; at += 65535) {
        const size_t n = std::min<size_t>(65535, scanlines.size() - at);
        // Bit 0 marks the last block and the two type bits stay 0 for stored. The rest of the byte
        // is padding, as a stored block's length starts on a byte boundary.
        zlib.push_back(at + n >= scanlines.size() ? 1 : 0);
        // The length goes low byte first, followed by its complement, which the decoder checks
        // against it.
        zlib.insert(zlib.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)});
        zlib.insert(zlib.end(), scanlines.begin() + long(at), scanlines.begin() + long(at + n));
        if (scanlines.empty()) break;
    }
    // Unlike the block lengths, this checksum is stored high byte first.
    const uint32_t adler = b << 16 | a;
    for (int shift = 24; shift >= 0; shift -= 8) zlib.push_back(uint8_t(adler >> shift));

    ByteVector out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    ByteVector header;
    for (uint32_t v : {uint32_t(width), uint32_t(height)})
        for (int shift = 24; shift >= 0; shift -= 8) header.push_back(uint8_t(v >> shift));
    // After width and height come depth, colour type, compression method 0, filter method 0 and
    // the interlace method, where 1 means Adam7.
    header.insert(header.end(), {kind.depth, kind.colourType, 0, 0, uint8_t(kind.interlaced ? 1 : 0)});
    PngChunk(out, "IHDR", header);
    // PNG requires this order: the palette before the transparency that refers to it, and both
    // before the image data.
    if (!kind.palette.empty()) PngChunk(out, "PLTE", kind.palette);
    if (!kind.transparency.empty()) PngChunk(out, "tRNS", kind.transparency);
    PngChunk(out, "IDAT", zlib);
    PngChunk(out, "IEND", {});
    return out;
}

// The RGBA pixels a picture of that kind shows.
ByteVector ExpectedRgba(int width, int height, const PngKind &kind, const ByteVector &samples) {
    // The depth plays no part here: at 16 bits a sample is the high byte, and that is what remains
    // after reduction to 8 bits.
    const int channels = Channels(kind.colourType);
    ByteVector rgba;
    for (int i = 0; i < width * height; ++i) {
        const uint8_t *s = &samples[size_t(i) * channels];
        // Starts as an opaque grey from the first channel; the colour types that hold more
        // override parts of it below.
        uint8_t r = s[0], g = s[0], b = s[0], alpha = 255;
        if (kind.colourType == 2 || kind.colourType == 6) g = s[1], b = s[2];
        if (kind.colourType == 6) alpha = s[3];
        if (kind.colourType == 4) alpha = s[1];
        if (kind.colourType == 3) {
            r = kind.palette[3 * s[0]], g = kind.palette[3 * s[0] + 1], b = kind.palette[3 * s[0] + 2];
            // A tRNS chunk may be shorter than the palette, and the entries past its end are
            // opaque. With 100 alpha values, index 99 has alpha 199 and index 100 has 255.
            if (s[0] < kind.transparency.size()) alpha = kind.transparency[s[0]];
        }
        rgba.insert(rgba.end(), {r, g, b, alpha});
    }
    return rgba;
}

class Textures : public ::testing::Test {
  protected:
    // The device is released and set up again for each test, because the slot numbers the tests
    // expect count from a fresh texture table, where the first load takes slot 1.
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so no test touches GL without a
        // context.
        if (!devicefix::EnsureGlContext()) GTEST_SKIP() << "no EGL surfaceless platform on this machine";
        CloseCASKContainers();
        ReleaseRenderDevice();
        devicefix::InitDevice(devicefix::SURFACE_WIDTH, devicefix::SURFACE_HEIGHT);
        ResetRenderStates();
    }
    fixture::LooseFiles files;
};

// A factor turns source pixels into texture coordinates: the mark's scale divided by the size. The
// cases show @2 as 2, @1 as 0.5, no mark as 1, a mark at the very start of the path not counting,
// and @2 winning when both marks are present.
TEST_F(Textures, FactorsFollowTheSizeMarkInTheName) {
    struct Case {
        const char *path;
        int width, height;
        float widthFactor, heightFactor;
    } cases[] = {
        {"Data/Game/Menu.png", 64, 32, 1.0f / 64, 1.0f / 32},
        {"Data/Game/Title@2.png", 512, 256, 2.0f / 512, 2.0f / 256},
        {"Data/Game/Small@1.png", 32, 16, 0.5f / 32, 0.5f / 16},
        {"@2Mark-at-start.png", 16, 16, 1.0f / 16, 1.0f / 16},
        {"Data/Both@1@2.png", 8, 8, 2.0f / 8, 2.0f / 8},
    };
    // Slot 0 is already taken, so the five pictures land in slots 1 to 5 and the counter ends at
    // 6, which is also the expected textureCount.
    int32_t expectedSlot = 1;
    for (const auto &c : cases) {
        files.Write(c.path, SolidPng(c.width, c.height, {10, 20, 30, 255}));
        int32_t slot = LoadTexture(c.path, 3);
        EXPECT_EQ(slot, expectedSlot++) << c.path;
        const TextureInfo &t = textureList[slot];
        EXPECT_EQ(t.width, c.width) << c.path;
        EXPECT_EQ(t.height, c.height) << c.path;
        EXPECT_EQ(t.format, 3) << c.path;
        EXPECT_NE(t.id, 0u) << c.path;
        EXPECT_STREQ(t.name, c.path);
        EXPECT_FLOAT_EQ(t.widthFactor, c.widthFactor) << c.path;
        EXPECT_FLOAT_EQ(t.heightFactor, c.heightFactor) << c.path;
    }
    EXPECT_EQ(textureCount, expectedSlot);

    // A 256 x 128 source rectangle covers the whole double-size picture.
    RenderImage(0, 0, 160, 1, 1, 0, 0, 256, 128, 0, 0, 255, 2);
    EXPECT_FLOAT_EQ(drawVertexList[3].u, 1.0f);
    EXPECT_FLOAT_EQ(drawVertexList[3].v, 1.0f);
}

TEST_F(Textures, SlotsAreFoundAgainAndFailuresTakeNone) {
    files.Write("data/a.png", SolidPng(4, 4, {255, 0, 0, 255}));
    files.Write("data/b.png", SolidPng(4, 4, {0, 255, 0, 255}));
    files.Write("data/broken.png", Bytes().Raw("this is not a picture").data());
    ByteVector cut = SolidPng(16, 16, {1, 2, 3, 4});
    // Half the file still starts like a PNG but has lost its closing chunk, so this case fails at
    // another point than the file that is no picture at all.
    cut.resize(cut.size() / 2);
    files.Write("data/cut.png", cut);

    ASSERT_EQ(LoadTexture("data/a.png", 3), 1);
    // The lookup goes by name alone. Asking for format 2 returns the slot loaded with format 3 and
    // converts nothing.
    EXPECT_EQ(LoadTexture("data/a.png", 2), 1) << "same path, same slot";
    EXPECT_EQ(LoadTexture("DATA/A.PNG", 3), 1) << "names compare without case";
    EXPECT_EQ(textureCount, 2);

    struct Case {
        const char *name;
        const char *path;
        int32_t slot;
    } failures[] = {
        {"missing-file-gives-slot-0", "data/missing.png", 0},
        {"not-a-png-gives-last-slot", "data/broken.png", 1},
        {"truncated-png-gives-last-slot", "data/cut.png", 1},
    };
    for (const auto &c : failures) {
        // The two kinds of failure return different numbers: 0 when the file cannot be opened, the
        // last slot in use when its contents do not decode. A caller therefore cannot tell a
        // failed decode from the returned slot alone.
        EXPECT_EQ(LoadTexture(c.path, 3), c.slot) << c.name;
        EXPECT_EQ(textureCount, 2) << c.name;
    }
    EXPECT_EQ(LoadTexture("data/b.png", 3), 2) << "the failed loads left slot 2 free";
    EXPECT_STREQ(textureList[2].name, "data/b.png");
}

// The limit applies to the size after conversion. 1024 x 1024 at four bytes is exactly 4 MB and
// fits; 2048 x 1024 needs 8 MB at four bytes but 4 MB at two, so the same size loads as format 2.
TEST_F(Textures, PicturesMustFitTheStagingBuffer) {
    struct Case {
        const char *path;
        int width, height, format;
        bool loaded;
    } cases[] = {
        {"data/full32.png", 1024, 1024, 3, true},
        {"data/over32.png", 2048, 1024, 3, false},
        {"data/full16.png", 2048, 1024, 2, true},
    };
    for (const auto &c : cases) {
        files.Write(c.path, SolidPng(c.width, c.height, {9, 9, 9, 255}));
        // Slots count from 0, so the old count is also the slot a successful load must take, and
        // one less is the last slot in use, which a refused picture returns.
        int32_t before = textureCount;
        int32_t slot = LoadTexture(c.path, c.format);
        EXPECT_EQ(textureCount, before + (c.loaded ? 1 : 0)) << c.path;
        EXPECT_EQ(slot, c.loaded ? before : before - 1) << c.path;
    }
}

TEST_F(Textures, PixelFormatsConvertAndUpload) {
    // Two pixels of one colour, the second with alpha below half; filtering between them then cannot
    // change the colour that is drawn.
    std::vector<uint8_t> rgba = {255, 128, 16, 200, 255, 128, 16, 100};
    // The same picture goes under three names, because a path that is already loaded would be
    // found again and its new format ignored.
    files.Write("data/pair.png", devicefix::EncodePng(2, 1, rgba));
    files.Write("data/pair16.png", devicefix::EncodePng(2, 1, rgba));
    files.Write("data/pair4.png", devicefix::EncodePng(2, 1, rgba));
    struct Case {
        const char *path;
        int32_t format;
        // Format 1 keeps the top four bits of each channel: 255, 128, 16, 200 become F, 8, 1, C.
        // Format 2 keeps five bits of colour and one of alpha: 31 << 11, 16 << 6, 2 << 1 and a set
        // alpha bit give 0xFC05, and alpha 100 clears that bit for 0xFC04.
        uint16_t staged[2]; // 16-bit formats: the converted pixels handed to GL
        // Expanding back to 8 bits multiplies by 17 for four bits, so 8 becomes 136, and by 255/31
        // for five bits, so 16 becomes about 132.
        Rgba shown;         // the first pixel drawn opaque, as the driver expands it
    } cases[] = {
        {"data/pair4.png", 1, {0xF81C, 0xF816}, {255, 136, 17, 255}},
        {"data/pair16.png", 2, {0xFC05, 0xFC04}, {255, 132, 16, 255}},
        {"data/pair.png", 3, {0, 0}, {255, 128, 16, 255}},
    };
    for (const auto &c : cases) {
        int32_t slot = LoadTexture(c.path, c.format);
        ASSERT_GT(slot, 0) << c.path;
        if (c.format == 3) {
            ASSERT_EQ(uploaded::pixels.size(), rgba.size()) << c.path;
            EXPECT_EQ(0, memcmp(uploaded::pixels.data(), rgba.data(), rgba.size()))
                << c.path << ": 32-bit pixels unchanged";
        } else {
            uint16_t staged[2];
            ASSERT_EQ(uploaded::pixels.size(), sizeof(staged)) << c.path;
            // GL reads the packed formats as 16-bit numbers in the machine's own byte order, so
            // the bytes are compared as such numbers and not one by one.
            memcpy(staged, uploaded::pixels.data(), sizeof(staged));
            EXPECT_EQ(staged[0], c.staged[0]) << c.path;
            EXPECT_EQ(staged[1], c.staged[1]) << c.path;
        }
        ResetRenderStates();
        // Only the left texel, stretched over the view.
        RenderImage(0, 0, 160, SCREEN_XCENTER_F * 2, 240, 0.5f, 0.5f, 1, 1, 0, 0, 255, uint8_t(slot));
        RenderScene();
        Rgba p = PixelAt(devicefix::ReadSurface(), 32, 24);
        // The tolerance of 1 leaves room for how a driver rounds when it expands 4 or 5 bits to 8.
        EXPECT_NEAR(p.r, c.shown.r, 1) << c.path;
        EXPECT_NEAR(p.g, c.shown.g, 1) << c.path;
        EXPECT_NEAR(p.b, c.shown.b, 1) << c.path;
    }
}

// Every kind of PNG reaches GL as the same RGBA pixels, or converted from them to 5551 in place: the
// decoder takes its blocks in a different order for each kind (the picture at once, or after a
// grey, palette or 16-bit image it then converts; interlaced passes, of which a 1 x 1 picture's
// first is as large as the picture; a one-column RGB picture whose inflated rows are exactly the
// picture's size), and one of those blocks is texBuffer itself. A second load of the same picture
// after the first gave texBuffer's pages back reads the same.
TEST_F(Textures, EveryKindOfPngUploadsTheSamePixels) {
    ByteVector palette, transparency;
    for (int i = 0; i < 256; ++i)
        palette.insert(palette.end(), {uint8_t(i * 3), uint8_t(255 - i), uint8_t(i * 7)});
    // The alphas run 1, 3, 5 up to 199, on both sides of the 5551 threshold: index 63 has 127 and
    // loses its alpha bit, index 64 has 129 and keeps it.
    for (int i = 0; i < 100; ++i) transparency.push_back(uint8_t(i * 2 + 1));
    struct Case {
        const char *name;
        int width, height;
        PngKind kind;
    } cases[] = {
        {"rgba-8", 13, 7, {6, 8, false, {}, {}}},
        {"rgb-8-gains-alpha-while-unfiltering", 13, 7, {2, 8, false, {}, {}}},
        {"grey-8-converted-after", 13, 7, {0, 8, false, {}, {}}},
        {"grey-alpha-8-converted-after", 13, 7, {4, 8, false, {}, {}}},
        {"palette-with-transparency", 13, 7, {3, 8, false, palette, transparency}},
        {"palette-opaque", 13, 7, {3, 8, false, palette, {}}},
        {"rgba-16-reduced-after", 13, 7, {6, 16, false, {}, {}}},
        {"rgb-16-reduced-after", 5, 3, {2, 16, false, {}, {}}},
        {"rgba-interlaced", 13, 7, {6, 8, true, {}, {}}},
        {"rgb-interlaced-1x1-pass-as-large-as-picture", 1, 1, {2, 8, true, {}, {}}},
        {"rgb-one-column-rows-as-large-as-picture", 1, 9, {2, 8, false, {}, {}}},
        {"rgba-filling-texbuffer", 1024, 1024, {6, 8, false, {}, {}}},
    };
    // A fixed seed makes each run use the same pixels; carrying it across the cases gives each
    // picture different ones.
    uint32_t seed = 1;
    for (const auto &c : cases) {
        ByteVector samples(size_t(c.width) * c.height * Channels(c.kind.colourType));
        // The byte comes from bits 16 to 23 because the low bits of such a generator repeat after
        // few steps. The product wraps at 32 bits, which is well defined for unsigned numbers.
        for (auto &v : samples) v = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
        if (c.kind.colourType == 3)
            for (auto &v : samples) v = uint8_t(v % 160); // indices with and without transparency
        const ByteVector rgba = ExpectedRgba(c.width, c.height, c.kind, samples);
        const std::string path = std::string("data/") + c.name + ".png";
        files.Write(path, RawPng(c.width, c.height, c.kind, samples));
        // Both formats load the same path, which works because ClearTextures at the end of the
        // round forgets the name. Otherwise the second load would return the old slot and upload
        // nothing.
        for (int32_t format : {3, 2}) {
            const int32_t slot = LoadTexture(path.c_str(), format);
            ASSERT_GT(slot, 0) << c.name << " format " << format;
            EXPECT_EQ(textureList[slot].width, c.width) << c.name;
            if (format == 3) {
                ASSERT_EQ(uploaded::pixels.size(), rgba.size()) << c.name;
                EXPECT_EQ(0, memcmp(uploaded::pixels.data(), rgba.data(), rgba.size())) << c.name;
            } else {
                ASSERT_EQ(uploaded::pixels.size(), rgba.size() / 2) << c.name;
                // Wrong pixels are counted and reported once; a check per pixel could print a
                // million failures for the largest picture.
                size_t wrong = 0;
                for (size_t i = 0; i < rgba.size() / 4; ++i) {
                    const uint8_t *p = &rgba[4 * i];
                    // Colours are cut, not rounded, and alpha turns into one bit at 128. For
                    // example (200, 100, 50, 127) gives 25 << 11, 12 << 6 and 6 << 1, together
                    // 0xCB0C with the alpha bit clear.
                    const uint16_t want = uint16_t((p[0] >> 3) << 11 | (p[1] >> 3) << 6 | (p[2] >> 3) << 1 |
                                                   (p[3] >= 128 ? 1 : 0));
                    uint16_t got;
                    memcpy(&got, &uploaded::pixels[2 * i], 2);
                    wrong += got != want;
                }
                EXPECT_EQ(wrong, 0u) << c.name << ": 5551 pixels converted wrongly";
            }
            ClearTextures();
        }
    }
}

// A picture as large as texBuffer touches all of it while it decodes; once GL has its copy, none of
// those 4 MB stay resident (a phone keeps them for nothing otherwise).
TEST_F(Textures, StagingPagesAreGivenBackAfterTheUpload) {
    files.Write("data/large.png", SolidPng(1024, 1024, {9, 9, 9, 255}));
    for (int32_t format : {3, 2}) {
        ASSERT_GT(LoadTexture("data/large.png", format), 0);
        // mincore writes one byte per page, so 4 MB in pages of 4096 bytes take 1024 entries.
        std::vector<unsigned char> pages(TEXBUFFER_SIZE / 4096);
        // mincore also fails when the address is not on a page boundary, so this check holds
        // texBuffer to that alignment.
        ASSERT_EQ(mincore(texBuffer, TEXBUFFER_SIZE, pages.data()), 0);
        size_t resident = 0;
        // Bit 0 says whether the page is in memory; the other bits carry no defined meaning and
        // are masked off.
        for (unsigned char p : pages) resident += p & 1;
        EXPECT_EQ(resident, 0u) << "format " << format;
        // Without this the second format would find the picture already loaded, and no staging
        // would take place to be measured.
        ClearTextures();
    }
}

TEST_F(Textures, ReplaceKeepsTheSlotsSizeAndFactors) {
    files.Write("data/en/logo.png", SolidPng(4, 4, {255, 0, 0, 255}));
    files.Write("data/fr/logo.png", SolidPng(2, 2, {0, 255, 0, 255}));
    int32_t slot = LoadTexture("data/en/logo.png", 2);
    ASSERT_EQ(slot, 1);

    ReplaceTexture("data/missing.png", uint8_t(slot));
    EXPECT_STREQ(textureList[slot].name, "data/en/logo.png") << "a missing file changes nothing";
    ReplaceTexture("data/fr/logo.png", 200); // outside the table: ignored

    ReplaceTexture("data/fr/logo.png", uint8_t(slot));
    EXPECT_STREQ(textureList[slot].name, "data/fr/logo.png");
    // The new picture is 2 pixels wide, yet width stays 4 and the factor 1/4: drawing code keeps
    // using source rectangles made for the first picture.
    EXPECT_EQ(textureList[slot].width, 4);
    EXPECT_FLOAT_EQ(textureList[slot].widthFactor, 0.25f);
    EXPECT_EQ(textureList[slot].format, 2);
    EXPECT_EQ(LoadTexture("data/fr/logo.png", 2), slot) << "found again by its new name";
    EXPECT_EQ(textureCount, 2);

    // The replaced 2 x 2 corner is green, the rest of the old picture stays red.
    struct Sample {
        // Texel 0 lies in the replaced corner beside another green one, and texel 3 lies outside
        // it beside a red one.
        float srcX;
        Rgba colour;
    } samples[] = {{0, {0, 255, 0, 255}}, {3, {255, 0, 0, 255}}};
    for (const auto &s : samples) {
        ResetRenderStates();
        RenderImage(0, 0, 160, SCREEN_XCENTER_F * 2, 240, 0.5f, 0.5f, 1, 1, s.srcX, 0, 255, uint8_t(slot));
        RenderScene();
        Rgba p = PixelAt(devicefix::ReadSurface(), 32, 24);
        EXPECT_NEAR(p.r, s.colour.r, 8) << "texel " << s.srcX;
        EXPECT_NEAR(p.g, s.colour.g, 8) << "texel " << s.srcX;
    }
}

TEST_F(Textures, ClearingKeepsOnlyTheFrameTexture) {
    files.Write("data/a.png", SolidPng(4, 4, {255, 0, 0, 255}));
    files.Write("data/b.png", SolidPng(4, 4, {0, 255, 0, 255}));
    LoadTexture("data/a.png", 3);
    LoadTexture("data/b.png", 3);
    uint32_t frameId = textureList[0].id;
    // The GL name is saved first, because clearing empties the slot and the name is needed
    // afterwards to ask GL whether the texture is gone.
    uint32_t oldId = textureList[2].id;
    ClearTextures();
    EXPECT_EQ(textureCount, 1);
    EXPECT_EQ(textureList[1].name[0], 0);
    EXPECT_EQ(textureList[2].name[0], 0);
    EXPECT_EQ(glIsTexture(oldId), GL_FALSE);
    EXPECT_EQ(textureList[0].id, frameId);
    EXPECT_EQ(textureList[0].format, 4);

    RenderImage(0, 0, 160, 1, 1, 0, 0, 4, 4, 0, 0, 255, 2);
    EXPECT_EQ(vertexListSize, 0) << "a cleared slot draws nothing";
    EXPECT_EQ(LoadTexture("data/b.png", 3), 1) << "loads again from slot 1";
}

// ---- meshes ----

Bytes &Float(Bytes &b, float value) {
    // The float's bits are written as an integer, so floats follow the same byte order as the
    // other numbers in the file.
    return b.U32(std::bit_cast<uint32_t>(value));
}

// A mesh file as plain lists that a test can bend before encoding. The vertex count comes from uv
// alone, so a test that adds a vertex must also extend each frame by six floats, or the file will
// not be consistent.
struct MeshSource {
    std::vector<float> uv;                      // u, v per vertex
    std::vector<std::array<uint16_t, 3>> faces; // as stored
    std::vector<std::vector<float>> frames;     // six floats per vertex per frame
    const char *signature = "Q3D";
    // The order is signature with a zero byte, vertex count, coordinates, face count, indices,
    // frame count, key frames. One triangle with two key frames makes 4 + 2 + 24 + 2 + 6 + 2 + 144
    // = 184 bytes.
    ByteVector Encode() const {
        Bytes b;
        b.Raw(signature).U8(0).U16(uint32_t(uv.size() / 2));
        for (float f : uv) Float(b, f);
        b.U16(uint32_t(faces.size()));
        for (const auto &face : faces) b.U16(face[0]).U16(face[1]).U16(face[2]);
        b.U16(uint32_t(frames.size()));
        for (const auto &frame : frames)
            for (float f : frame) Float(b, f);
        return b.data();
    }
};

// A triangle with one key frame per entry of xs: vertex i at (x + i, 2i, 3i) with normal (x / 10, 0, 1).
MeshSource Triangle(std::vector<float> xs) {
    MeshSource m;
    m.uv = {0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f};
    m.faces = {{0, 1, 2}};
    for (float x : xs) {
        std::vector<float> frame;
        // At x = 10 vertex 2 stands at (12, 4, 6) with normal x 1. Because the normal is tied to
        // x, the animation test can derive the expected normal from the position.
        for (int i = 0; i < 3; ++i) frame.insert(frame.end(), {x + i, 2.0f * i, 3.0f * i, x / 10, 0, 1});
        m.frames.push_back(frame);
    }
    return m;
}

class Meshes : public ::testing::Test {
  protected:
    // The mesh list is global, so it is emptied before and after each test; the tests count on
    // their first load making meshCount 1. No GL context is needed here.
    void SetUp() override {
        CloseCASKContainers();
        ClearMeshData();
    }
    void TearDown() override { ClearMeshData(); }
    fixture::LooseFiles files;
};

TEST_F(Meshes, LoadReversesFacesAndReadsTheStaticFrame) {
    MeshSource source = Triangle({5.0f});
    // The fourth vertex goes into both the coordinates and the key frame, and the second face then
    // uses it.
    source.uv.insert(source.uv.end(), {0.25f, 0.75f});
    source.frames[0].insert(source.frames[0].end(), {8, 9, 10, 0, 1, 0});
    source.faces.push_back({1, 2, 3});
    files.Write("Data/Game/Models/Tri.bin", source.Encode());

    MeshInfo *mesh = LoadMesh("Data/Game/Models/Tri.bin", 7);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(meshCount, 1);
    EXPECT_EQ(mesh->texture, 7);
    EXPECT_EQ(mesh->vertexCount, 4);
    EXPECT_EQ(mesh->frameCount, 1);
    // A single key frame goes straight into vertices, and no separate frame list is kept for it.
    EXPECT_EQ(mesh->frames, nullptr);
    ASSERT_EQ(mesh->indexCount, 6);
    // The corners are swapped within each face while the faces keep their order: 0, 1, 2 becomes
    // 2, 1, 0 and 1, 2, 3 becomes 3, 2, 1.
    const uint16_t reversed[6] = {2, 1, 0, 3, 2, 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(mesh->indices[i], reversed[i]) << "index " << i;
    EXPECT_FLOAT_EQ(mesh->vertices[2].u, 0.5f);
    EXPECT_FLOAT_EQ(mesh->vertices[2].v, 1.0f);
    EXPECT_FLOAT_EQ(mesh->vertices[1].x, 6.0f);
    EXPECT_FLOAT_EQ(mesh->vertices[2].z, 6.0f);
    EXPECT_FLOAT_EQ(mesh->vertices[0].nx, 0.5f);
    EXPECT_FLOAT_EQ(mesh->vertices[0].nz, 1.0f);
    EXPECT_EQ(mesh->vertices[3].r, 255);
    EXPECT_EQ(mesh->vertices[3].a, 255);

    EXPECT_EQ(LoadMesh("data/game/models/TRI.BIN", 9), mesh) << "found again by name";
    EXPECT_EQ(meshCount, 1);

    SetMeshVertexColors(mesh, 1, 2, 3, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(mesh->vertices[i].r, 1);
        EXPECT_EQ(mesh->vertices[i].a, 4);
    }
    EXPECT_FLOAT_EQ(mesh->vertices[2].u, 0.5f) << "colours leave the coordinates alone";
}

TEST_F(Meshes, BrokenFilesLoadNothing) {
    MeshSource good = Triangle({0.0f, 1.0f});
    ByteVector full = good.Encode();
    // The lengths below are sums of the file's parts. 4 + 2 + 10 stops inside the third of six
    // coordinates, 4 + 2 + 24 + 2 + 3 inside the second index of the face, and size - 4 drops the
    // last float of the last key frame.
    auto cutAt = [&](size_t length) { return ByteVector(full.begin(), full.begin() + long(length)); };
    MeshSource wrongSignature = good;
    wrongSignature.signature = "Q3E";
    struct Case {
        const char *name;
        ByteVector bytes;
    } cases[] = {
        {"wrong-signature", wrongSignature.Encode()},
        {"cut-in-the-texture-coordinates", cutAt(4 + 2 + 10)},
        {"cut-in-the-faces", cutAt(4 + 2 + 24 + 2 + 3)},
        {"cut-in-the-key-frames", cutAt(full.size() - 4)},
        {"only-a-signature", cutAt(4)},
    };
    for (const auto &c : cases) {
        std::string path = std::string("data/broken-") + c.name + ".bin";
        files.Write(path, c.bytes);
        EXPECT_EQ(LoadMesh(path.c_str(), 0), nullptr) << c.name;
        EXPECT_EQ(meshCount, 0) << c.name;
    }
    EXPECT_EQ(LoadMesh("data/missing.bin", 0), nullptr);

    // A face naming a vertex the mesh lacks is left out; the rest loads.
    MeshSource badFace = Triangle({0.0f});
    // Three vertices allow indices 0 to 2, so 3 is the first one out of range. This face adds no
    // indices and the count stays at 3.
    badFace.faces.push_back({0, 1, 3});
    files.Write("data/badface.bin", badFace.Encode());
    MeshInfo *mesh = LoadMesh("data/badface.bin", 255);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->indexCount, 3);
    EXPECT_EQ(meshCount, 1);

    ClearMeshData();
    EXPECT_EQ(meshCount, 0);
    EXPECT_EQ(meshList[0].vertices, nullptr);
    EXPECT_EQ(meshList[0].indexCount, 0);
    EXPECT_NE(LoadMesh("data/badface.bin", 255), nullptr) << "loads again after clearing";
}

TEST_F(Meshes, AnimationRangeIsClampedToTheFrames) {
    files.Write("data/long.bin", Triangle(std::vector<float>(41, 0.0f)).Encode());
    MeshInfo *mesh = LoadMesh("data/long.bin", 255);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->frameCount, 41);
    struct Case {
        // The last of 41 frames is 40. An end past it becomes 40, while a start past it goes back
        // to 0 and not to the last frame, as 41..41 turning into 0..40 shows.
        uint16_t loopStart, endFrame;
        uint16_t storedStart, storedEnd;
    } cases[] = {{0, 40, 0, 40}, {0, 50, 0, 40}, {60, 40, 0, 40}, {5, 10, 5, 10}, {41, 41, 0, 40}};
    for (const auto &c : cases) {
        MeshAnimator animator{};
        animator.progress = 0.25f;
        animator.loop = 1;
        SetMeshAnimation(mesh, &animator, c.loopStart, c.endFrame, 0.5f);
        EXPECT_EQ(animator.loopStart, c.storedStart) << c.loopStart << ".." << c.endFrame;
        EXPECT_EQ(animator.endFrame, c.storedEnd) << c.loopStart << ".." << c.endFrame;
        EXPECT_EQ(animator.frame, c.storedStart);
        EXPECT_FLOAT_EQ(animator.speed, 0.5f);
        EXPECT_FLOAT_EQ(animator.progress, 0.25f) << "progress is not touched";
    }
}

TEST_F(Meshes, AnimatorSteps) {
    // Key frames 0, 1, 2 put the first vertex at x = 0, 10, 20 (normal x 0, 1, 2).
    files.Write("data/anim.bin", Triangle({0.0f, 10.0f, 20.0f}).Encode());
    files.Write("data/still.bin", Triangle({3.0f}).Encode());
    MeshInfo *mesh = LoadMesh("data/anim.bin", 255);
    ASSERT_NE(mesh, nullptr);
    // In the looping forward case, progress 0.5 and 1.0 from frame 0 give 5 and 10, then 1.5 moves
    // on to frame 1 at 0.5 and gives 15. After 20 the blend runs from the end frame back to the
    // start: 10, 0, and round again.
    struct Case {
        const char *name;
        uint8_t loop;
        // A negative speed steps below 0, which moves one frame back and adds 1 to the progress.
        // From frame 1 at -0.5 that is frame 0 at 0.5, hence 5, then 0, then the end frame
        // blending towards the start for 10.
        float speed;
        uint16_t frame;
        std::vector<float> xs; // first vertex x after each call
        uint16_t lastFrame;
        uint8_t finished;
    } cases[] = {
        // Progress 1.0 is not above 1: exactly the next key frame, then on from there.
        {"loop-forward-wraps-from-end-to-start", 1, 0.5f, 0, {5, 10, 15, 20, 10, 0, 5, 10}, 0, 0},
        {"once-forward-stops-on-end-frame", 0, 0.5f, 0, {5, 10, 15, 20, 20, 20, 20}, 2, 1},
        {"loop-backward-wraps-to-end-frame", 1, -0.5f, 1, {5, 0, 10, 20, 15}, 1, 0},
        {"once-backward-stops-on-loop-start", 0, -0.5f, 0, {0, 0}, 0, 1},
        {"quarter-steps", 1, 0.25f, 1, {12.5f, 15, 17.5f, 20, 15}, 2, 0},
    };
    for (const auto &c : cases) {
        MeshAnimator animator{};
        SetMeshAnimation(mesh, &animator, 0, 2, c.speed);
        // Set after SetMeshAnimation, which puts frame back to the loop start; in the other order
        // the case's own starting frame would be lost.
        animator.frame = c.frame;
        animator.loop = c.loop;
        std::vector<float> got;
        for (size_t i = 0; i < c.xs.size(); ++i) {
            // The blended result is written into the mesh itself, so it has to be read before the
            // next call overwrites it.
            AnimateMesh(mesh, &animator);
            got.push_back(mesh->vertices[0].x);
            EXPECT_FLOAT_EQ(mesh->vertices[0].nx, got.back() / 10) << c.name << ": normals follow";
            EXPECT_FLOAT_EQ(mesh->vertices[2].x, got.back() + 2) << c.name << ": every vertex moves";
        }
        // Comparing floats exactly works here because halves and quarters of these positions have
        // exact binary values.
        EXPECT_TRUE(got == c.xs) << c.name << ": call " << ::testing::PrintToString(got);
        EXPECT_EQ(animator.frame, c.lastFrame) << c.name;
        EXPECT_EQ(animator.finished, c.finished) << c.name;
    }

    // A finished looping animation spends one call clearing the flag, then moves on.
    MeshAnimator resumed{};
    SetMeshAnimation(mesh, &resumed, 0, 2, 0.5f);
    resumed.loop = 1;
    resumed.finished = 1;
    // No key frame or blend gives -1, so finding it afterwards proves that the call wrote no
    // vertices.
    mesh->vertices[0].x = -1;
    AnimateMesh(mesh, &resumed);
    EXPECT_EQ(resumed.finished, 0);
    EXPECT_FLOAT_EQ(mesh->vertices[0].x, -1);
    AnimateMesh(mesh, &resumed);
    EXPECT_FLOAT_EQ(mesh->vertices[0].x, 5);

    // An animator naming frames the mesh does not have reads nothing.
    MeshAnimator stray{};
    // The fields are set by hand because SetMeshAnimation would clamp them to the three frames.
    // The position must stay at the 5 left by the animator before.
    stray.frame = 7;
    stray.endFrame = 9;
    stray.loop = 1;
    stray.speed = 0.5f;
    AnimateMesh(mesh, &stray);
    EXPECT_FLOAT_EQ(mesh->vertices[0].x, 5);

    // One key frame: nothing to animate.
    MeshInfo *still = LoadMesh("data/still.bin", 255);
    ASSERT_NE(still, nullptr);
    MeshAnimator idle{};
    SetMeshAnimation(still, &idle, 0, 0, 0.5f);
    AnimateMesh(still, &idle);
    EXPECT_FLOAT_EQ(still->vertices[0].x, 3);
    // The progress still at 0 shows that the call returns before it steps the animator, not just
    // that it blends a frame with itself.
    EXPECT_FLOAT_EQ(idle.progress, 0.0f);
}

} // namespace
