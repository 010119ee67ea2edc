// Reading and appending the achievements record.
#include "host/desktop/achievements.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// The whole text must be the number: "12x", " 12" and an empty text fail. *out may already have
// changed then (to 12 for "12x"), so use it only after true.
bool ParseNumber(std::string_view text, int *out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
    return ec == std::errc() && end == text.data() + text.size();
}

} // namespace

std::vector<EarnedAchievement> ReadAchievements(const std::string &path) {
    std::vector<EarnedAchievement> earned;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#') continue;
        size_t tab = line.find('\t');
        EarnedAchievement entry;
        // Without a tab the whole line is taken as the number and when stays empty.
        if (!ParseNumber(std::string_view(line).substr(0, tab), &entry.number)) continue;
        if (tab != std::string::npos) entry.when = line.substr(tab + 1);
        earned.push_back(entry);
    }
    return earned;
}

RecordResult RecordAchievement(const std::string &path, int number, const std::string &when) {
    std::vector<EarnedAchievement> earned = ReadAchievements(path);
    // A repeat returns before anything is written, so the first time earned stays.
    for (const EarnedAchievement &entry : earned)
        if (entry.number == number) return RecordResult::AlreadyEarned;
    earned.push_back({number, when});

    // The temporary file sits in the same folder, so the rename stays on one file system and swaps
    // the old record for the new in one step.
    std::string temp = path + ".tmp";
    std::FILE *file = std::fopen(temp.c_str(), "w");
    if (!file) return RecordResult::Failed;
    bool ok = std::fputs("# achievements earned in pelta1: number, then when (UTC)\n", file) >= 0;
    for (const EarnedAchievement &entry : earned)
        ok = ok && std::fprintf(file, "%d\t%s\n", entry.number, entry.when.c_str()) > 0;
    // fclose stands first so that it runs even after a failed write. It also flushes, which is
    // where a full disk may first show.
    ok = std::fclose(file) == 0 && ok;
    if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(temp.c_str());
    return ok ? RecordResult::Recorded : RecordResult::Failed;
}

// The name is everything after the first space, further spaces included. If a number comes twice,
// the later line wins.
std::map<int, std::string> ParseAchievementNames(std::string_view text) {
    std::map<int, std::string> names;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t space = line.find(' ');
        int number = 0;
        if (space == std::string::npos || !ParseNumber(std::string_view(line).substr(0, space), &number))
            continue;
        std::string name = line.substr(space + 1);
        if (!name.empty()) names[number] = name;
    }
    return names;
}
