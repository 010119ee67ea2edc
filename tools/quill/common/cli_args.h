// Command-line options of the content subcommands: positional names, options with a value (which
// may repeat) and plain flags; --help, -h and --quiet are understood everywhere.
#pragma once

#include "tools/quill/common/diagnostics.h"

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

struct CommandArgs {
    std::vector<std::string> positional;
    std::map<std::string, std::vector<std::string>> values; // option -> every value given, in order
    std::vector<std::string> flags;
    bool help = false;
    bool ok = true;

    bool Has(std::string_view flag) const;
    std::optional<std::string> Value(const std::string &option) const; // the last one given
};

// argv[first] onwards. Unknown options and missing values are reported under the command's name.
CommandArgs ParseCommandArgs(int argc, char **argv, int first, std::string_view command,
                             std::initializer_list<std::string_view> valueOptions,
                             std::initializer_list<std::string_view> flagOptions, Diagnostics &diag);

// Writes each file whole (temporary file, then rename); callers check everything before, so a
// failure here is the disk's. Reports the first file that cannot be written and stops there.
bool WriteOutputs(const std::vector<std::pair<std::string, std::vector<uint8_t>>> &files, Diagnostics &diag);

} // namespace quill
