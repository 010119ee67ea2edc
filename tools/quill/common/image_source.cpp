// Reading pictures and pixel art text, and mapping their colours to palette indices.
#include "tools/quill/common/image_source.h"

#include "tools/quill/common/files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace quill {

namespace {

// Turns pixel art text or a picture file into a grid of pixels, and that grid into 8-bit palette
// indices. LoadSourceImage picks the reader by the file's ending; both give a SourceImage whose
// pixels hold either a colour with index -1 or a fixed index from a legend. CropImage cuts out a
// part and keeps its line numbers for messages. MapToPalette resolves the pixels against a
// PaletteChoice and also changes it: claimed colours, reserved indices and problems already
// reported carry over to the next image mapped with the same choice, so the order of calls
// matters.
bool EndsWith(const std::string &text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    // Only the text is lowered, so the suffix must be given in lower case. The uint8_t cast keeps
    // bytes above 127 from reaching tolower as negative numbers.
    for (size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(uint8_t(text[text.size() - suffix.size() + i])) != suffix[i]) return false;
    return true;
}

std::string Trim(std::string_view text) {
    size_t a = 0, b = text.size();
    while (a < b && (text[a] == ' ' || text[a] == '\t' || text[a] == '\r')) ++a;
    while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t' || text[b - 1] == '\r')) --b;
    return std::string(text.substr(a, b - a));
}

std::string PositionText(int x, int y) {
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

} // namespace

std::optional<SourceImage> ParsePixelArt(const std::string &path, const std::string &text,
                                         Diagnostics &diag) {
    enum class Section { none, legend, pixels } section = Section::none;
    std::map<char, Pixel> legend;
    SourceImage image;
    image.path = path;
    std::vector<std::string> rows;
    // The caller's diag may hold errors from earlier images, so success is judged by whether the
    // count grows from here.
    int errorsBefore = diag.ErrorCount();

    size_t start = 0;
    // With no newline left, stop is the text's size and start moves one past it, which ends the
    // loop. A last line without a newline is therefore still read.
    for (int line = 1; start <= text.size(); ++line) {
        size_t stop = text.find('\n', start);
        if (stop == std::string::npos) stop = text.size();
        std::string raw = text.substr(start, stop - start);
        start = stop + 1;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::string trimmed = Trim(raw);

        if (section == Section::pixels) {
            // Rows are taken as written: only trailing blanks are dropped.
            while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t')) raw.pop_back();
            // Comments and blank lines are not skipped in this section: "//" is two pixels here.
            // rowLines grows with rows, so entry y gives the source line of row y.
            rows.push_back(raw);
            image.rowLines.push_back(line);
            if (stop == text.size()) break;
            continue;
        }
        if (stop == text.size() && trimmed.empty()) break;
        if (trimmed.empty() || trimmed.rfind("//", 0) == 0) continue;
        if (trimmed == "legend:") {
            section = Section::legend;
            continue;
        }
        if (trimmed == "pixels:") {
            section = Section::pixels;
            continue;
        }
        if (section != Section::legend) {
            diag.Error(path, line, "expected 'legend:' or 'pixels:' before '" + trimmed + "'");
            continue;
        }
        // The key is a single character and the '=' is optional: "a = #ff0000" and "a #ff0000"
        // both give key 'a' and value "#ff0000". Because the line is trimmed, a blank cannot be a
        // key.
        char key = trimmed[0];
        std::string value = Trim(std::string_view(trimmed).substr(1));
        if (!value.empty() && value[0] == '=') value = Trim(std::string_view(value).substr(1));
        Pixel p;
        if (value == "transparent") {
            // Index -1 means no fixed index; alpha 0 then makes MapToPalette leave the pixel at 0.
            p = Pixel{0, 0, 0, 0, -1};
        } else if (auto colour = ParseColour(value)) {
            p = Pixel{colour->r, colour->g, colour->b, 255, -1};
        } else if (!value.empty() &&
                   std::all_of(value.begin(), value.end(), [](char c) { return std::isdigit(uint8_t(c)); }) &&
                   value.size() <= 3 && std::stoi(value) <= 255) {
            // The length test runs before std::stoi, so a long run of digits is refused without
            // overflowing it.
            p.index = int16_t(std::stoi(value));
            // Index 0 is the transparent one, so its alpha agrees with that.
            p.a = p.index == 0 ? 0 : 255;
        } else {
            diag.Error(path, line,
                       "the legend gives '" + std::string(1, key) +
                           "' as 'transparent', a colour #rrggbb or a palette index 0-255, not '" + value +
                           "'");
            continue;
        }
        if (legend.count(key)) diag.Error(path, line, "'" + std::string(1, key) + "' is in the legend twice");
        legend[key] = p;
    }
    // Blank lines at the end of the text are not part of the picture. Both lists shrink together
    // to stay in step. A blank line between rows stays and is reported as a row 0 pixels wide.
    while (!rows.empty() && rows.back().empty()) {
        rows.pop_back();
        image.rowLines.pop_back();
    }
    if (section != Section::pixels || rows.empty()) {
        diag.Error(path, 0, "no pixels: the picture's rows follow a line 'pixels:'");
        return std::nullopt;
    }
    image.width = int(rows[0].size());
    image.height = int(rows.size());
    image.pixels.resize(size_t(image.width) * size_t(image.height));
    for (int y = 0; y < image.height; ++y) {
        const std::string &row = rows[size_t(y)];
        if (int(row.size()) != image.width) {
            diag.Error(path, image.rowLines[size_t(y)],
                       "this row is " + std::to_string(row.size()) + " pixels wide; the first row is " +
                           std::to_string(image.width));
            continue;
        }
        for (int x = 0; x < image.width; ++x) {
            auto it = legend.find(row[size_t(x)]);
            if (it == legend.end()) {
                diag.Error(path, image.rowLines[size_t(y)],
                           "'" + std::string(1, row[size_t(x)]) + "' at " + PositionText(x, y) +
                               " is not in the legend");
                continue;
            }
            image.pixels[size_t(y) * size_t(image.width) + size_t(x)] = it->second;
        }
    }
    // Bad rows and unknown characters only skip ahead above, so all of them are reported before
    // the image is refused.
    if (diag.ErrorCount() != errorsBefore) return std::nullopt;
    return image;
}

std::optional<SourceImage> LoadSourceImage(const std::string &path, Diagnostics &diag) {
    if (EndsWith(path, ".pix") || EndsWith(path, ".txt")) {
        auto text = ReadTextFile(path);
        if (!text) {
            diag.Error(path, 0, "cannot read the file");
            return std::nullopt;
        }
        return ParsePixelArt(path, *text, diag);
    }
    auto bytes = ReadWholeFile(path);
    if (!bytes) {
        diag.Error(path, 0, "cannot read the file");
        return std::nullopt;
    }
    int w = 0, h = 0, channels = 0;
    // The final 4 asks for four bytes per pixel whatever the file holds, which the 4 * i steps
    // below rely on; channels only receives the file's own count.
    stbi_uc *data = stbi_load_from_memory(bytes->data(), int(bytes->size()), &w, &h, &channels, 4);
    if (!data) {
        diag.Error(path, 0,
                   std::string("not a picture this tool reads (PNG, GIF, BMP, TGA): ") +
                       stbi_failure_reason());
        return std::nullopt;
    }
    // rowLines stays empty for a picture file, as there are no text lines to point to.
    SourceImage image;
    image.path = path;
    image.width = w;
    image.height = h;
    image.pixels.resize(size_t(w) * size_t(h));
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = Pixel{data[4 * i], data[4 * i + 1], data[4 * i + 2], data[4 * i + 3], -1};
    stbi_image_free(data);
    return image;
}

// The rectangle must lie inside the image, since x, y, w and h are used as given.
SourceImage CropImage(const SourceImage &image, int x, int y, int w, int h) {
    SourceImage part;
    part.path = image.path;
    part.width = w;
    part.height = h;
    part.pixels.resize(size_t(w) * size_t(h));
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col)
            part.pixels[size_t(row) * size_t(w) + size_t(col)] = image.At(x + col, y + row);
        // Row 0 of a crop at y = 8 takes the source line of row 8, so later messages still name
        // the right line.
        if (!image.rowLines.empty()) part.rowLines.push_back(image.rowLines[size_t(y + row)]);
    }
    return part;
}

// ---- palettes ----

void PaletteChoice::Set(int start, const std::vector<Rgb> &colours) {
    // From now on MapToPalette may only match existing entries; it no longer claims free indices
    // for new colours.
    exact = true;
    // Colours that would pass index 255 are dropped: ten colours from start 250 fill 250 to 255
    // and the last four are ignored.
    for (size_t i = 0; i < colours.size() && start + int(i) < 256; ++i)
        entries[size_t(start) + i] = colours[i];
}

std::array<Rgb, 256> PaletteChoice::Table() const {
    // Indices with no colour keep this zeroed value, so the table is complete whatever has been
    // set.
    std::array<Rgb, 256> table{};
    for (size_t i = 0; i < 256; ++i)
        if (entries[i]) table[i] = *entries[i];
    return table;
}

std::optional<IndexedImage> MapToPalette(const SourceImage &image, PaletteChoice &choice, Diagnostics &diag) {
    enum { MAX_LISTED = 8 };
    IndexedImage out;
    out.width = image.width;
    out.height = image.height;
    out.pixels.assign(image.pixels.size(), 0);
    // Reserving comes before any colour is placed. Otherwise a colour near the top could claim an
    // index that a legend pixel further down uses by number.
    for (const Pixel &p : image.pixels)
        if (p.index > 0) choice.reserved[size_t(p.index)] = true;

    struct Missing {
        int x, y;
    };
    std::map<uint32_t, Missing> missing; // colour -> first place
    int halfTransparent = 0;
    bool full = false, anyMissing = false;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const Pixel &p = image.At(x, y);
            uint8_t &dest = out.pixels[size_t(y) * size_t(image.width) + size_t(x)];
            if (p.index >= 0) {
                dest = uint8_t(p.index);
                continue;
            }
            // The output was filled with 0, so a transparent pixel needs no write.
            if (p.a == 0) continue;
            if (p.a != 255) {
                // Only the first is described; the rest are counted and summed up after the scan.
                // Five such pixels give one full message and "4 more".
                if (halfTransparent++ == 0)
                    diag.Error(image.path, image.LineOf(y),
                               "the pixel at " + PositionText(x, y) + " is half transparent (alpha " +
                                   std::to_string(p.a) + "): a pixel is either transparent or opaque");
                continue;
            }
            Rgb colour{p.r, p.g, p.b};
            int found = -1;
            // Ranges are tried in their listed order with both ends included, so a colour present
            // in two of them gets its index from the earlier one.
            for (auto [first, last] : choice.search) {
                for (int i = first; i <= last && found < 0; ++i)
                    if (choice.entries[size_t(i)] == colour) found = i;
                if (found >= 0) break;
            }
            if (found < 0 && !choice.exact) {
                // The whole automatic range is searched for the colour before a free index is
                // claimed. Claiming in the same pass would give a colour a second index whenever a
                // gap lies before its entry.
                for (int i = choice.autoFirst; i <= choice.autoLast && found < 0; ++i)
                    if (choice.entries[size_t(i)] == colour) found = i;
                for (int i = choice.autoFirst; i <= choice.autoLast && found < 0; ++i) {
                    if (!choice.entries[size_t(i)] && !choice.reserved[size_t(i)]) {
                        choice.entries[size_t(i)] = colour;
                        found = i;
                    }
                }
                // One message is enough for a full palette: full silences the rest of this image,
                // and reportedFull silences later images that share the choice.
                if (found < 0 && !full && !choice.reportedFull) {
                    full = true;
                    diag.Error(image.path, image.LineOf(y),
                               "colour " + ColourText(colour) + " at " + PositionText(x, y) +
                                   " finds no free palette index: indices " +
                                   std::to_string(choice.autoFirst) + " to " +
                                   std::to_string(choice.autoLast) + " are all taken");
                }
            }
            if (found < 0) {
                uint32_t key = uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b;
                bool reported = std::find(choice.reportedMissing.begin(), choice.reportedMissing.end(),
                                          key) != choice.reportedMissing.end();
                // The scan runs row by row, so the first place stored is the topmost, then
                // leftmost, one.
                if (choice.exact && !reported && !missing.count(key)) missing[key] = {x, y};
                // Set even when the message is held back, so an image with a colour reported
                // earlier still fails.
                anyMissing = true;
                continue;
            }
            dest = uint8_t(found);
        }
    }
    if (halfTransparent > 1)
        diag.Error(image.path, 0, std::to_string(halfTransparent - 1) + " more half transparent pixels");
    if (!missing.empty()) {
        // Report in picture order so the first one named is the first one met.
        std::vector<std::pair<Missing, uint32_t>> ordered;
        for (auto &[key, place] : missing) ordered.push_back({place, key});
        // The map is ordered by colour value, not by position, hence the sort.
        std::sort(ordered.begin(), ordered.end(), [](auto &a, auto &b) {
            return a.first.y != b.first.y ? a.first.y < b.first.y : a.first.x < b.first.x;
        });
        size_t before = choice.reportedMissing.size();
        for (size_t i = 0; i < ordered.size(); ++i) {
            auto [place, key] = ordered[i];
            // Colours past the limit are recorded as well, since the size of this list is what
            // decides when to stop listing.
            choice.reportedMissing.push_back(key);
            if (before + i >= MAX_LISTED) continue;
            Rgb colour{uint8_t(key >> 16), uint8_t(key >> 8), uint8_t(key)};
            diag.Error(image.path, image.LineOf(place.y),
                       "colour " + ColourText(colour) + " at " + PositionText(place.x, place.y) +
                           " is not in the palette");
        }
        // True for just one call per choice. With 6 reported before and 4 new, two are listed and
        // this line follows; the list then holds 10, so later calls add nothing.
        if (before <= MAX_LISTED && before + ordered.size() > MAX_LISTED)
            diag.Error(image.path, 0, "more colours are not in the palette; the first 8 are listed");
    }
    if (full) choice.reportedFull = true;
    if (anyMissing || halfTransparent) return std::nullopt;
    return out;
}

} // namespace quill
