// quill: builds the engine's binary formats from editable sources, one subcommand per concern.
#include "tools/quill/common/command.h"
#include "tools/quill/common/diagnostics.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Looks up argv[1] among the registered commands and hands that command the rest of the line; its
// return value becomes the exit status. Usage goes to stdout when asked for, and to stderr with
// status 2 after a mistake.
static void PrintUsage(FILE *out) {
    std::fprintf(out,
                 "usage: quill <command> [options]   (quill <command> --help for details)\n\ncommands:\n");
    auto commands = quill::Commands();
    std::sort(commands.begin(), commands.end(), [](auto &a, auto &b) { return a.name < b.name; });
    for (const auto &c : commands)
        std::fprintf(out, "  %-10.*s %.*s\n", int(c.name.size()), c.name.data(), int(c.summary.size()),
                     c.summary.data());
}

int main(int argc, char **argv) {
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        PrintUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    // Shifting by one makes the command's own name its argv[0]: 'quill mesh obj a.obj' arrives as
    // mesh, obj, a.obj with argc 3.
    for (const auto &c : quill::Commands())
        if (c.name == argv[1]) return c.run(argc - 1, argv + 1);
    std::fprintf(stderr, "quill: unknown command '%s'\n\n", argv[1]);
    PrintUsage(stderr);
    return 2;
}
