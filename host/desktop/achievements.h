// The achievements a player has earned on this computer: a small text file beside the save file, one
// line per achievement ("number<TAB>when", when in UTC), kept in the order they were earned.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

struct EarnedAchievement {
    int number = 0;
    std::string when;
};

// What the file lists; lines it cannot read are skipped. An absent file lists nothing.
std::vector<EarnedAchievement> ReadAchievements(const std::string &path);

enum class RecordResult { Recorded, AlreadyEarned, Failed };

// Adds the achievement unless it is listed already. The file is replaced whole (written beside it,
// then renamed), so a failed write keeps what was earned before.
RecordResult RecordAchievement(const std::string &path, int number, const std::string &when);

// Names a pack may bring for its achievements ("Data/Game/Achievements.txt"): lines "number name".
std::map<int, std::string> ParseAchievementNames(std::string_view text);
