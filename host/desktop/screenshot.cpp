// Screenshot naming and PNG output.
#include "host/desktop/screenshot.h"

#include <dirent.h>

#include <charconv>
#include <cstdio>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

namespace {

// Rows are stored without PNG prediction filters: the pixels exactly, and encoding several times faster
// than trying every filter on every row. Set before any writer thread exists.
const bool pngFilterNone = (stbi_write_force_png_filter = 0, true);

} // namespace

// "pelta1-0007.png" counts as 7. Other names are skipped, as are numbers too large for an int,
// which from_chars reports as an error.
int NextScreenshotNumber(const std::vector<std::string> &names) {
    int highest = 0;
    for (const std::string &name : names) {
        const std::string prefix = "pelta1-", suffix = ".png";
        // The length must exceed both parts together, so that prefix and suffix cannot overlap and
        // at least one character lies between them.
        if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const char *first = name.data() + prefix.size(), *last = name.data() + name.size() - suffix.size();
        int number = 0;
        auto [end, ec] = std::from_chars(first, last, number);
        if (ec == std::errc() && end == last && number > highest) highest = number;
    }
    return highest + 1;
}

// Four digits is a minimum width: 7 gives "0007", 12345 is written in full.
std::string ScreenshotName(int number) {
    char name[32];
    std::snprintf(name, sizeof(name), "pelta1-%04d.png", number);
    return name;
}

// A folder that cannot be opened gives an empty list, so numbering starts at 1. "." and ".." are
// included and fail the name pattern.
std::vector<std::string> FolderEntries(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *folder = opendir(dir.c_str())) {
        while (dirent *entry = readdir(folder)) names.push_back(entry->d_name);
        closedir(folder);
    }
    return names;
}

bool WriteRgbPng(const std::string &path, int width, int height, const std::vector<uint8_t> &rgb) {
    // The product is taken in size_t so that large sizes do not overflow int.
    if (width < 1 || height < 1 || rgb.size() < size_t(width) * size_t(height) * 3) return false;
    // The encoder writes under the temporary name, so a half-written picture does not appear under
    // the final one.
    std::string temp = path + ".tmp";
    if (!stbi_write_png(temp.c_str(), width, height, 3, rgb.data(), width * 3)) {
        std::remove(temp.c_str());
        return false;
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}
