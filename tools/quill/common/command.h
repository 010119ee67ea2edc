// Subcommand registry: each subcommand's file registers itself with QUILL_COMMAND.
#pragma once

#include <string_view>
#include <vector>

namespace quill {

using CommandFunction = int (*)(int argc, char **argv); // argv[0] is the subcommand's name

struct Command {
    // Both views must point at text that outlives the registry, as string literals do.
    std::string_view name;
    std::string_view summary;
    CommandFunction run;
};

// Registrars run during static initialisation, in no fixed order between files; the function
// builds the list on its first call, whoever makes it.
std::vector<Command> &Commands();

struct CommandRegistrar {
    CommandRegistrar(std::string_view name, std::string_view summary, CommandFunction run) {
        Commands().push_back({name, summary, run});
    }
};

} // namespace quill

// name must be an identifier, as it is also pasted into the variable's name.
#define QUILL_COMMAND(name, summary, function)                                                               \
    static const quill::CommandRegistrar quillCommand_##name {                                               \
#name, summary, function                                                                             \
    }
