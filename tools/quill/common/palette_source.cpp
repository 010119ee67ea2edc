// Colour texts and palette files.
#include "tools/quill/common/palette_source.h"

#include "tools/quill/common/files.h"
#include "tools/quill/common/image_source.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sstream>

namespace quill {

namespace {

// -1 marks a character that is no hex digit. ParseHex6 relies on it being negative, since 0 is a
// valid digit.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Takes exactly six digits in either case, without '#'; the callers deal with that sign. Each pair
// is high digit times 16 plus low digit, so "ff8000" gives 255, 128 and 0.
std::optional<Rgb> ParseHex6(std::string_view text) {
    if (text.size() != 6) return std::nullopt;
    uint8_t v[3];
    for (int i = 0; i < 3; ++i) {
        int hi = HexDigit(text[size_t(2 * i)]), lo = HexDigit(text[size_t(2 * i + 1)]);
        if (hi < 0 || lo < 0) return std::nullopt;
        v[i] = uint8_t(hi * 16 + lo);
    }
    return Rgb{v[0], v[1], v[2]};
}

// The cast to uint8_t matters: std::tolower is undefined for negative values, which a plain char
// can hold for letters outside ASCII.
std::string Lower(std::string text) {
    for (char &c : text) c = char(std::tolower(uint8_t(c)));
    return text;
}

// Drops the '\r' of CRLF files so that it does not reach the parsers or their messages. Blank
// lines are kept, which lets the readers report element i as line i + 1. A final newline does not
// add an empty line.
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string Extension(const std::string &path) {
    return Lower(std::filesystem::path(path).extension().string());
}

// GIMP palette: "GIMP Palette", optional Name:/Columns: lines, '#' comments, then "r g b [name]".
std::optional<std::vector<Rgb>> ReadGimpPalette(const std::string &path, const std::string &text,
                                                Diagnostics &diag) {
    std::vector<Rgb> colours;
    auto lines = Lines(text);
    bool ok = true;
    // Starts at 1 because ReadPaletteFile has already matched the first line. The list may come
    // out empty or longer than a palette can hold; PaletteFromJson applies the caller's limit.
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#' || line.rfind("Name:", 0) == 0 ||
            line.rfind("Columns:", 0) == 0)
            continue;
        int r, g, b;
        // sscanf stops after the third number, so a colour name behind it is ignored. The values
        // are read as int and checked before they are narrowed, otherwise 256 would turn into 0.
        if (std::sscanf(line.c_str(), "%d %d %d", &r, &g, &b) != 3 || r < 0 || r > 255 || g < 0 || g > 255 ||
            b < 0 || b > 255) {
            diag.Error(path, int(i + 1), "expected a colour as three numbers 0-255: '" + line + "'");
            ok = false;
            continue;
        }
        colours.push_back({uint8_t(r), uint8_t(g), uint8_t(b)});
    }
    if (!ok) return std::nullopt;
    return colours;
}

// JASC palette: "JASC-PAL", a version line, the entry count, then "r g b" lines.
std::optional<std::vector<Rgb>> ReadJascPalette(const std::string &path, const std::string &text,
                                                Diagnostics &diag) {
    auto lines = Lines(text);
    std::vector<Rgb> colours;
    bool ok = true;
    // The three heading lines are passed over by position. The length of the list comes from the
    // colour lines themselves.
    for (size_t i = 3; i < lines.size(); ++i) {
        if (lines[i].find_first_not_of(" \t") == std::string::npos) continue;
        int r, g, b;
        if (std::sscanf(lines[i].c_str(), "%d %d %d", &r, &g, &b) != 3 || r < 0 || r > 255 || g < 0 ||
            g > 255 || b < 0 || b > 255) {
            diag.Error(path, int(i + 1), "expected a colour as three numbers 0-255: '" + lines[i] + "'");
            ok = false;
            continue;
        }
        colours.push_back({uint8_t(r), uint8_t(g), uint8_t(b)});
    }
    if (!ok) return std::nullopt;
    return colours;
}

// One colour a line, "rrggbb" or "#rrggbb"; blank lines and ';' or '//' comments are skipped.
std::optional<std::vector<Rgb>> ReadHexPalette(const std::string &path, const std::string &text,
                                               Diagnostics &diag) {
    auto lines = Lines(text);
    std::vector<Rgb> colours;
    bool ok = true;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == ';' || line.compare(first, 2, "//") == 0) continue;
        size_t last = line.find_last_not_of(" \t");
        std::string word = line.substr(first, last - first + 1);
        // Here '#' belongs to a colour, so it cannot start a comment as it does in the GIMP form.
        // At most one is removed: "##ff0000" still has seven characters and fails in ParseHex6.
        if (!word.empty() && word[0] == '#') word.erase(0, 1);
        auto colour = ParseHex6(word);
        // lines[i] is quoted in the message instead of word, so the user sees the line as it
        // stands in the file. ok stays false while the loop goes on to report the other bad lines.
        if (!colour) {
            diag.Error(path, int(i + 1), "expected a colour rrggbb: '" + lines[i] + "'");
            ok = false;
            continue;
        }
        colours.push_back(*colour);
    }
    if (!ok) return std::nullopt;
    return colours;
}

// The global colour table of a GIF.
std::optional<std::vector<Rgb>> ReadGifTable(const std::string &path, const std::vector<uint8_t> &bytes,
                                             Diagnostics &diag) {
    // Byte 10 is the packed field of the screen descriptor, and its top bit says that a global
    // table follows. The size is tested first so that this byte exists.
    if (bytes.size() < 13 || !(bytes[10] & 0x80)) {
        diag.Error(path, 0, "this GIF has no global colour table to take a palette from");
        return std::nullopt;
    }
    // The low three bits n stand for 2^(n+1) colours: 0 gives 2 and 7 gives 256. The table follows
    // the 13 bytes of signature and screen descriptor, so a full one needs 13 + 768 = 781 bytes.
    size_t count = size_t(2) << (bytes[10] & 7);
    if (bytes.size() < 13 + 3 * count) {
        diag.Error(path, 0, "the GIF ends inside its colour table");
        return std::nullopt;
    }
    std::vector<Rgb> colours(count);
    for (size_t i = 0; i < count; ++i) colours[i] = {bytes[13 + 3 * i], bytes[14 + 3 * i], bytes[15 + 3 * i]};
    return colours;
}

} // namespace

// Seven characters and the terminating zero fill the buffer exactly. ParseColour reads the result
// back to the same colour.
std::string ColourText(Rgb colour) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.r, colour.g, colour.b);
    return text;
}

// '#' is required here, unlike in hex palette files, so a bare "ff8000" is refused.
std::optional<Rgb> ParseColour(std::string_view text) {
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    return ParseHex6(text.substr(1));
}

// Every failure, whether a bad string, a wrong length or a bad component, falls through to the
// single message at the end, so a caller gets one error per colour and need not add its own.
std::optional<Rgb> ColourFromJson(const JsonNode &node, Diagnostics &diag, std::string_view what) {
    if (node.IsString()) {
        if (auto colour = ParseColour(node.Value().get<std::string>())) return colour;
    } else if (node.IsArray() && node.Size() == 3) {
        uint8_t v[3];
        bool ok = true;
        for (size_t i = 0; i < 3; ++i) {
            const Json &c = node.Value()[i];
            // Only integers count, so 255.0 is refused although it has no fraction. v is read only
            // when ok is still true, that is, when all three parts were set.
            if (!c.is_number_integer() || c.get<int64_t>() < 0 || c.get<int64_t>() > 255)
                ok = false;
            else
                v[i] = uint8_t(c.get<int64_t>());
        }
        if (ok) return Rgb{v[0], v[1], v[2]};
    }
    node.Error(diag,
               std::string(what) + " must be a colour \"#rrggbb\" or [red, green, blue] with values 0-255");
    return std::nullopt;
}

// The order of the tests decides the format. The two text signatures come first, so such a palette
// is recognised whatever its extension; then the extension chooses, and what is left is taken as
// raw bytes. The reader for the chosen format reports its own problems, so nullopt always comes
// with a message already given.
std::optional<std::vector<Rgb>> ReadPaletteFile(const std::string &path, Diagnostics &diag, int cell) {
    auto bytes = ReadWholeFile(path);
    if (!bytes) {
        diag.Error(path, 0, "cannot read the palette file");
        return std::nullopt;
    }
    std::string ext = Extension(path);
    std::string text(bytes->begin(), bytes->end());
    if (text.rfind("GIMP Palette", 0) == 0) return ReadGimpPalette(path, text, diag);
    if (text.rfind("JASC-PAL", 0) == 0) return ReadJascPalette(path, text, diag);
    if (ext == ".gif") return ReadGifTable(path, *bytes, diag);
    if (ext == ".hex" || ext == ".txt") return ReadHexPalette(path, text, diag);
    if (ext == ".json") {
        auto doc = JsonDocument::Parse(path, text, diag);
        if (!doc) return std::nullopt;
        // Names inside the JSON file are resolved against that file's own folder, not the
        // caller's. The colours are returned by value, so they outlive doc, which ends here.
        return PaletteFromJson(doc->Root(), FolderOf(path), 256, diag, nullptr, "the palette");
    }
    if (ext == ".png" || ext == ".pix" || ext == ".bmp" || ext == ".tga") {
        auto image = LoadSourceImage(path, diag);
        if (!image) return std::nullopt;
        // The colour is taken from the top left pixel of each cell, row by row, and alpha is
        // dropped. Cells cut off by the right or bottom edge are left out: with cell 8, an image
        // of 130 by 16 gives 16 columns and 2 rows, 32 colours.
        if (cell < 1) cell = 1;
        std::vector<Rgb> colours;
        for (int y = 0; y + cell <= image->height; y += cell)
            for (int x = 0; x + cell <= image->width; x += cell) {
                const Pixel &p = image->At(x, y);
                colours.push_back({p.r, p.g, p.b});
            }
        return colours;
    }
    // Raw entries; a 772-byte file is the form that also stores the entry count.
    size_t size = bytes->size();
    size_t count = size / 3;
    // 772 is not a multiple of 3, so this form cannot be confused with plain entries. The count
    // follows the 768 colour bytes, high byte first: 0x00 0x10 means 16 colours. A count of 0 or
    // above 256 falls back to all 256.
    if (size == 772) {
        count = size_t((*bytes)[768]) << 8 | (*bytes)[769];
        if (count == 0 || count > 256) count = 256;
    } else if (size % 3 != 0) {
        diag.Error(path, 0,
                   "a raw palette holds 3 bytes per colour; " + std::to_string(size) +
                       " bytes is not a whole number of colours");
        return std::nullopt;
    }
    std::vector<Rgb> colours(count);
    for (size_t i = 0; i < count; ++i)
        colours[i] = {(*bytes)[3 * i], (*bytes)[3 * i + 1], (*bytes)[3 * i + 2]};
    return colours;
}

// Accepts a file name or an inline list, and both meet in the size check at the end. A missing
// node or any other kind of value is reported as an error. An empty list is accepted.
std::optional<std::vector<Rgb>> PaletteFromJson(const JsonNode &node, const std::string &baseDir,
                                                size_t maxEntries, Diagnostics &diag,
                                                std::vector<std::string> *inputs, std::string_view what) {
    std::optional<std::vector<Rgb>> colours;
    if (node.IsString()) {
        std::string path = ResolvePath(baseDir, node.Value().get<std::string>());
        // Recorded before the file is tested, so the caller learns of the path even when it cannot
        // be read.
        if (inputs) inputs->push_back(path);
        if (!FileReadable(path)) {
            node.Error(diag, std::string(what) + ": cannot read the palette file '" +
                                 node.Value().get<std::string>() + "' (" + path + ")");
            return std::nullopt;
        }
        colours = ReadPaletteFile(path, diag); // its problems are reported at their own lines
        if (!colours) return std::nullopt;
    } else if (node.IsArray()) {
        std::vector<Rgb> list;
        bool ok = true;
        // Each bad entry is reported at its own line before the list is refused, so the indexes of
        // a returned list match those in the source.
        for (const JsonNode &entry : node.Elements()) {
            auto colour = ColourFromJson(entry, diag, "a palette entry");
            if (colour)
                list.push_back(*colour);
            else
                ok = false;
        }
        if (!ok) return std::nullopt;
        colours = std::move(list);
    } else {
        node.Error(diag, std::string(what) + " must be a list of colours or the name of a palette file");
        return std::nullopt;
    }
    if (colours->size() > maxEntries) {
        node.Error(diag, std::string(what) + " has " + std::to_string(colours->size()) +
                             " colours; it holds at most " + std::to_string(maxEntries));
        return std::nullopt;
    }
    return colours;
}

// Writes the plain raw form that ReadPaletteFile reads, without a count. The length is a multiple
// of 3, so it cannot be mistaken for the 772-byte form.
std::vector<uint8_t> RawPaletteBytes(const std::vector<Rgb> &colours) {
    std::vector<uint8_t> bytes;
    bytes.reserve(colours.size() * 3);
    for (const Rgb &c : colours) {
        bytes.push_back(c.r);
        bytes.push_back(c.g);
        bytes.push_back(c.b);
    }
    return bytes;
}

// Works on the text of the path alone, so the file need not exist: "art/ui" with "../pal/a.hex"
// gives "art/pal/a.hex". An empty baseDir leaves a relative path relative to the working
// directory.
std::string ResolvePath(const std::string &baseDir, const std::string &path) {
    std::filesystem::path p(path);
    if (p.is_absolute() || baseDir.empty()) return p.lexically_normal().string();
    return (std::filesystem::path(baseDir) / p).lexically_normal().string();
}

// A bare file name gives an empty string, which ResolvePath takes as having no base folder.
std::string FolderOf(const std::string &file) {
    return std::filesystem::path(file).parent_path().string();
}

} // namespace quill
