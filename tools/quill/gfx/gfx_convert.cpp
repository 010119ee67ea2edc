// Sprite sheets, tile sheets and their encodings.
#include "tools/quill/gfx/gfx_convert.h"

#include "tools/quill/common/gif_writer.h"

#include <cctype>
#include <filesystem>

namespace quill::gfx {

namespace {

// Converts loaded pictures into palette indices or 16-bit colours and lays them out as complete
// GIF, BMP or PVR files in memory. BuildSpriteSheet handles a single picture of free size, while
// TilesFromPictures cuts pictures into tiles that EncodeTileSheet then stacks into one sheet. Both
// map pixels through a PaletteChoice passed by reference, so its colour table has to be read after
// the mapping. Index 0, or the 16-bit value 0, stands for transparent throughout. Faults go to
// diag and give an empty result, so no partial sheet is returned.
enum { BMP_HEADER_SIZE = 14 + 40 + 256 * 4, PVR_HEADER_SIZE = 32, GIF_SIDE_LIMIT = 65535 };

// Appends the lowest byte first, whatever the byte order of the machine: 0x1234 in 2 bytes becomes
// 34 12. Bits above the requested bytes are dropped.
void PutLE(std::vector<uint8_t> &out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// The cast to uint8_t matters where char is signed: tolower is undefined for negative values,
// which bytes of non-ASCII names would give.
std::string Lower(std::string text) {
    for (char &c : text) c = char(std::tolower(uint8_t(c)));
    return text;
}

// Keeps the top five bits of each channel, with red in bits 11-15, green in 6-10, blue in 1-5 and
// the opaque mark in bit 0. For example (255, 128, 0) gives 31, 16 and 0, packed as 0xFC01.
// Because of bit 0, opaque black is 1 and stays distinct from the transparent 0.
uint16_t PackColour(uint8_t r, uint8_t g, uint8_t b) {
    return uint16_t((r >> 3) << 11 | (g >> 3) << 6 | (b >> 3) << 1 | 1);
}

} // namespace

std::optional<SheetFormat> SheetFormatFor(const std::string &path) {
    std::string ext = Lower(std::filesystem::path(path).extension().string());
    if (ext == ".gif") return SheetFormat::gif;
    if (ext == ".bmp") return SheetFormat::bmp;
    if (ext == ".pvr") return SheetFormat::pvr;
    return std::nullopt;
}

PaletteChoice SpritePaletteChoice() {
    return PaletteChoice{};
}

PaletteChoice TilePaletteChoice() {
    PaletteChoice choice;
    // The ranges stand in the order of lookup, so a colour held at both 130 and 5 is stored as
    // 130. Index 0 is in none of them, because it is kept for transparent pixels.
    choice.search = {{128, 255}, {96, 127}, {1, 95}};
    choice.autoFirst = TILE_SHEET_PALETTE_FIRST;
    choice.autoLast = 255;
    return choice;
}

// Writes the 14-byte file header, the 40-byte info header, 256 palette entries and then the
// pixels, 1078 bytes before the first pixel. The width must already be a multiple of 4, which
// BuildSpriteSheet sees to; the fields are positional, so adding or reordering one moves
// everything after it.
std::vector<uint8_t> EncodeBmp(const IndexedImage &image, const std::array<Rgb, 256> &palette) {
    const uint32_t size = uint32_t(image.width) * uint32_t(image.height);
    std::vector<uint8_t> out;
    out.reserve(BMP_HEADER_SIZE + size);
    out.push_back('B');
    out.push_back('M');
    PutLE(out, BMP_HEADER_SIZE + size, 4);
    PutLE(out, 0, 4);
    PutLE(out, BMP_HEADER_SIZE, 4);
    PutLE(out, 40, 4);
    PutLE(out, uint32_t(image.width), 4);  // the engine reads the width at byte 18
    PutLE(out, uint32_t(image.height), 4); // and the height at byte 22; lines are stored bottom-up
    // One plane and 8 bits per pixel, followed by 0 for no compression.
    PutLE(out, 1, 2);
    PutLE(out, 8, 2);
    PutLE(out, 0, 4);
    PutLE(out, size, 4);
    // The horizontal and vertical resolution in pixels per metre, about 72 dots per inch.
    PutLE(out, 2835, 4);
    PutLE(out, 2835, 4);
    PutLE(out, 256, 4);
    PutLE(out, 0, 4);
    for (const Rgb &c : palette) {
        // BMP palette entries are stored blue first and padded to four bytes.
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(0);
    }
    // The engine takes the last width x height bytes of the file as the pixels, without row padding,
    // so nothing may follow them and the width is a multiple of 4.
    for (int y = image.height - 1; y >= 0; --y)
        out.insert(out.end(), image.pixels.begin() + long(y) * image.width,
                   image.pixels.begin() + long(y + 1) * image.width);
    return out;
}

// The layout is a 32-byte header and then two bytes per pixel, row by row from the top. The width
// is at byte 28 and the height at byte 30, low byte first, so a width of 300 is stored as 2C 01.
// Two bytes hold at most 65535, the limit BuildSpriteSheet checks beforehand.
std::vector<uint8_t> EncodePvr(int width, int height, const std::vector<uint16_t> &colours) {
    std::vector<uint8_t> out(PVR_HEADER_SIZE, 0);
    const char tag[] = "quill 16-bit sheet";
    // The bound leaves out the string's terminating zero. The text has to end before byte 28,
    // where the sizes begin.
    for (size_t i = 0; i + 1 < sizeof tag; ++i) out[i] = uint8_t(tag[i]);
    out[28] = uint8_t(width);
    out[29] = uint8_t(width >> 8);
    out[30] = uint8_t(height);
    out[31] = uint8_t(height >> 8);
    for (uint16_t c : colours) PutLE(out, c, 2);
    return out;
}

// PVR sheets store colours and so skip MapToPalette; GIF and BMP sheets store indices and go
// through it. The palette may be changed by that mapping.
std::optional<std::vector<uint8_t>> BuildSpriteSheet(const SourceImage &image, SheetFormat format,
                                                     PaletteChoice &palette, Diagnostics &diag) {
    if (image.width < 1 || image.height < 1 || image.width > GIF_SIDE_LIMIT ||
        image.height > GIF_SIDE_LIMIT) {
        diag.Error(image.path, 0, "a sprite sheet is 1 to 65535 pixels wide and high");
        return std::nullopt;
    }
    if (format == SheetFormat::pvr) {
        // Starts as all zeros, the transparent value, so transparent pixels are simply skipped in
        // the loop.
        std::vector<uint16_t> colours(image.pixels.size());
        bool ok = true;
        for (size_t i = 0; i < image.pixels.size(); ++i) {
            const Pixel &p = image.pixels[i];
            int y = int(i / size_t(image.width)), x = int(i % size_t(image.width));
            if (IsTransparent(p)) continue;
            // A pixel that carries its own index takes its colour from the palette, not from its
            // r, g and b. An index without an entry is an error, as there would be no colour to
            // store.
            if (p.index > 0) {
                auto entry = palette.entries[size_t(p.index)];
                if (!entry) {
                    diag.Error(image.path, image.LineOf(y),
                               "palette index " + std::to_string(p.index) +
                                   " has no colour: a 16-bit sheet stores colours (give --palette)");
                    ok = false;
                    continue;
                }
                colours[i] = PackColour(entry->r, entry->g, entry->b);
                continue;
            }
            if (p.a != 255) {
                diag.Error(image.path, image.LineOf(y),
                           "the pixel at (" + std::to_string(x) + ", " + std::to_string(y) +
                               ") is half transparent: a pixel is either transparent or opaque");
                ok = false;
                // Stops at the first half transparent pixel, so a picture with soft edges gives
                // one message and not one for each such pixel.
                break;
            }
            colours[i] = PackColour(p.r, p.g, p.b);
        }
        if (!ok) return std::nullopt;
        return EncodePvr(image.width, image.height, colours);
    }

    auto indexed = MapToPalette(image, palette, diag);
    if (!indexed) return std::nullopt;
    if (format == SheetFormat::gif)
        return EncodeGif(indexed->width, indexed->height, indexed->pixels, palette.Table(), {true});

    if (indexed->width % 4 != 0) {
        // Rounds up to the next multiple of 4: 30 gives 33 / 4 = 8 in whole numbers, times 4 is
        // 32.
        int wide = (indexed->width + 3) / 4 * 4;
        diag.Warning(image.path, 0,
                     "the picture is " + std::to_string(indexed->width) + " pixels wide; it is stored " +
                         std::to_string(wide) +
                         " wide (transparent on the right), as BMP lines hold multiples of 4");
        IndexedImage widened;
        widened.width = wide;
        widened.height = indexed->height;
        // Filling with index 0 makes the added columns transparent. The pixels are then copied by
        // row and column, because the longer rows move every row after the first.
        widened.pixels.assign(size_t(wide) * size_t(indexed->height), 0);
        for (int y = 0; y < indexed->height; ++y)
            for (int x = 0; x < indexed->width; ++x)
                widened.pixels[size_t(y) * size_t(wide) + size_t(x)] =
                    indexed->pixels[size_t(y) * size_t(indexed->width) + size_t(x)];
        *indexed = std::move(widened);
    }
    return EncodeBmp(*indexed, palette.Table());
}

// Tile numbers follow from the order of the pictures, then the rows, then the columns within a
// row. Identical tiles are not merged, so a tile's number can be worked out from its place.
std::optional<std::vector<Tile>> TilesFromPictures(const std::vector<SourceImage> &pictures, bool blankFirst,
                                                   PaletteChoice &palette, Diagnostics &diag) {
    std::vector<Tile> tiles;
    // The blank tile takes number 0, moves all picture tiles up by one and counts towards the
    // limit.
    if (blankFirst) tiles.push_back(Tile{});
    bool ok = true;
    for (const SourceImage &picture : pictures) {
        // Zero sides need their own test, since 0 is a multiple of 16 and would pass as a picture
        // without tiles.
        if (picture.width % TILE_SIZE || picture.height % TILE_SIZE || picture.width == 0 ||
            picture.height == 0) {
            diag.Error(picture.path, 0,
                       "a tile picture's sides are multiples of 16 pixels; this one is " +
                           std::to_string(picture.width) + " x " + std::to_string(picture.height));
            ok = false;
            continue;
        }
        // All pictures share one palette, so a colour given an index in one picture is available
        // to the next.
        auto indexed = MapToPalette(picture, palette, diag);
        if (!indexed) {
            ok = false;
            continue;
        }
        for (int ty = 0; ty < picture.height / TILE_SIZE; ++ty) {
            for (int tx = 0; tx < picture.width / TILE_SIZE; ++tx) {
                // Tile pixels are stored row by row. In a picture 32 wide, pixel (0, 2) of the
                // tile at tx 1, ty 0 is read from 2 * 32 + 16 = 80.
                Tile tile;
                for (int y = 0; y < TILE_SIZE; ++y)
                    for (int x = 0; x < TILE_SIZE; ++x)
                        tile[size_t(y * TILE_SIZE + x)] =
                            indexed->pixels[size_t(ty * TILE_SIZE + y) * size_t(picture.width) +
                                            size_t(tx * TILE_SIZE + x)];
                tiles.push_back(tile);
            }
        }
    }
    if (!ok) return std::nullopt;
    if (tiles.size() > TILE_LIMIT) {
        diag.Error(pictures.empty() ? std::string("tiles") : pictures.back().path, 0,
                   std::to_string(tiles.size()) + " tiles do not fit: a stage holds at most 1024");
        return std::nullopt;
    }
    // Only the first pixel of the first tile matters here, as its index becomes the transparent
    // one for the whole sheet. With blankFirst it is 0 and the test passes.
    if (!tiles.empty() && tiles[0][0] != 0) {
        diag.Error(
            pictures.empty() ? std::string("tiles") : pictures.front().path, 0,
            "the first pixel of tile 0 is not transparent: the engine makes every pixel of its index (" +
                std::to_string(tiles[0][0]) + ") transparent (start with a blank tile, --blank-first)");
        return std::nullopt;
    }
    return tiles;
}

// The sheet is one tile wide, so tiles placed end to end already form its rows: three tiles make
// 16 x 48 pixels, and tile n starts at pixel n * 256.
std::vector<uint8_t> EncodeTileSheet(const std::vector<Tile> &tiles, const std::array<Rgb, 256> &palette) {
    std::vector<uint8_t> pixels;
    pixels.reserve(tiles.size() * TILE_PIXELS);
    for (const Tile &tile : tiles) pixels.insert(pixels.end(), tile.begin(), tile.end());
    int height = int(tiles.size()) * TILE_SIZE;
    if (height == 0) {
        // An empty sheet still holds the blank tile the engine's colour key reads.
        pixels.assign(TILE_PIXELS, 0);
        height = TILE_SIZE;
    }
    return EncodeGif(TILE_SIZE, height, pixels, palette, {false});
}

} // namespace quill::gfx
