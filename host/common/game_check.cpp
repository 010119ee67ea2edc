// Checks of a game's files before start-up: front-end files, the string list's languages, the save
// file's folder.
#include "host/common/game_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "host/common/host_options.h"
#include "host/common/pack_file.h"

namespace {

std::string LowerCase(std::string_view path) {
    std::string lower(path);
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return lower;
}

// What the splash screens, the title and the main menu load first; without any one of them the
// screens wait forever on a blank picture.
constexpr const char *frontEndFiles[] = {
    "Data/Game/StringList.txt",    "Data/Game/Menu/Tovi.png",    "Data/Game/Menu/PeltaLogo.png",
    "Data/Game/Menu/Intro.png",    "Data/Game/Models/Intro.bin", "Data/Game/Menu/Heading_EN.fnt",
    "Data/Game/Menu/Label_EN.fnt", "Data/Game/Menu/Text_EN.fnt",
};

} // namespace

bool GameFileExists(const GameFiles &files, std::string_view path) {
    if (files.packPath.empty()) {
        struct stat info;
        return stat(LowerCase(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
    }
    PackTable table;
    return ReadPackTable(files.packPath, files.packOffset, &table).empty() && PackTableHas(table, path);
}

bool ReadGameFile(const GameFiles &files, std::string_view path, std::vector<uint8_t> *bytes) {
    bytes->clear();
    if (!files.packPath.empty()) return ReadPackEntry(files.packPath, files.packOffset, path, bytes);
    std::ifstream file(LowerCase(path), std::ios::binary);
    if (!file) return false;
    bytes->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

std::vector<std::string> MissingFrontEndFiles(const GameFiles &files) {
    std::vector<std::string> missing;
    PackTable table;
    bool packRead =
        !files.packPath.empty() && ReadPackTable(files.packPath, files.packOffset, &table).empty();
    for (const char *path : frontEndFiles) {
        bool present =
            files.packPath.empty() ? GameFileExists(files, path) : packRead && PackTableHas(table, path);
        if (!present) missing.push_back(path);
    }
    return missing;
}

std::vector<int> StringListLanguages(const std::vector<uint8_t> &utf16) {
    std::vector<int> languages;
    std::string line; // the line's units below 128, without spaces, tabs and semicolons
    bool wide = false;
    auto endLine = [&] {
        // "xx:" then a key and its colon
        if (!wide && line.size() >= 5 && line[2] == ':' && line.find(':', 4) != std::string::npos) {
            int language = LanguageFromText(line.substr(0, 2));
            if (language >= 0 && std::find(languages.begin(), languages.end(), language) == languages.end())
                languages.push_back(language);
        }
        line.clear();
        wide = false;
    };
    for (size_t at = 0; at + 1 < utf16.size(); at += 2) {
        unsigned unit = unsigned(utf16[at]) | unsigned(utf16[at + 1]) << 8;
        if (unit == 13 || unit == 10) {
            endLine();
        } else if (unit != 9 && unit != 32 && unit != 59) {
            // a text line starts with a tab, which is dropped here: only the first three units matter
            if (line.size() < 3 && unit >= 128) wide = true;
            line += char(unit < 128 ? unit : '?');
        } else if (unit == 9 && line.empty()) {
            wide = true; // a text line, never an entry line
        }
    }
    endLine();
    std::sort(languages.begin(), languages.end());
    return languages;
}

int PlayableLanguage(int wanted, const std::vector<int> &available) {
    if (available.empty() || std::find(available.begin(), available.end(), wanted) != available.end())
        return wanted;
    return 0;
}

std::string SaveFolderProblem(const std::string &savePath) {
    size_t slash = savePath.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : savePath.substr(0, slash);
    struct stat info;
    if (stat(folder.c_str(), &info) != 0) return errno == ENOENT ? "does not exist" : std::strerror(errno);
    if (!S_ISDIR(info.st_mode)) return "is not a folder";
    // the engine saves by writing a new file beside the old one and renaming it: try exactly that
    std::string probe = folder + "/.pelta1-save-check-XXXXXX";
    int fd = mkstemp(probe.data());
    if (fd < 0) return std::string("cannot be written to (") + std::strerror(errno) + ")";
    close(fd);
    unlink(probe.c_str());
    return "";
}
