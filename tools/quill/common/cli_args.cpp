// Command-line options of the content subcommands.
#include "tools/quill/common/cli_args.h"

#include "tools/quill/common/files.h"

#include <algorithm>
#include <cstdio>

namespace quill {

// Sorts a subcommand's arguments into option values, flags and positional names, and writes its
// output files as one group. ParseCommandArgs carries on after a bad argument, so a single run
// reports every problem, and it leaves ok false for the caller to test. Has and Value then query
// the result. WriteOutputs sends each file through WriteFileAtomic and stops at the first that
// fails.
bool CommandArgs::Has(std::string_view flag) const {
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

std::optional<std::string> CommandArgs::Value(const std::string &option) const {
    auto it = values.find(option);
    if (it == values.end() || it->second.empty()) return std::nullopt;
    return it->second.back();
}

CommandArgs ParseCommandArgs(int argc, char **argv, int first, std::string_view command,
                             std::initializer_list<std::string_view> valueOptions,
                             std::initializer_list<std::string_view> flagOptions, Diagnostics &diag) {
    CommandArgs args;
    std::string name(command);
    for (int i = first; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            args.help = true;
        } else if (a == "--quiet") {
            SetQuiet(true);
        } else if (std::find(valueOptions.begin(), valueOptions.end(), a) != valueOptions.end()) {
            if (i + 1 >= argc) {
                diag.Error(name, 0, a + " needs a value");
                args.ok = false;
            } else {
                // The next argument is taken whatever it looks like, so a value may begin with
                // '-'. Advancing i here keeps the loop from reading the value again as an argument
                // of its own.
                args.values[a].push_back(argv[++i]);
            }
        } else if (std::find(flagOptions.begin(), flagOptions.end(), a) != flagOptions.end()) {
            args.flags.push_back(a);
        } else if (a.size() > 1 && a[0] == '-') {
            diag.Error(name, 0, "unknown option " + a + " (see --help)");
            args.ok = false;
        } else {
            // A lone "-" lands here too, since the option test above needs more than one
            // character.
            args.positional.push_back(a);
        }
    }
    return args;
}

bool WriteOutputs(const std::vector<std::pair<std::string, std::vector<uint8_t>>> &files, Diagnostics &diag) {
    // all or nothing: the files written before one that fails are taken away again
    for (size_t i = 0; i < files.size(); ++i) {
        if (!WriteFileAtomic(files[i].first, files[i].second)) {
            diag.Error(files[i].first, 0, "cannot write the file");
            for (size_t k = 0; k < i; ++k) std::remove(files[k].first.c_str());
            return false;
        }
    }
    return true;
}

} // namespace quill
