// The subcommand registry.
#include "tools/quill/common/command.h"

namespace quill {

std::vector<Command> &Commands() {
    static std::vector<Command> commands;
    return commands;
}

} // namespace quill
