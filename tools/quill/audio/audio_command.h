// `quill audio`, callable in-process (the subcommand registry calls it; so can tests).
#pragma once

namespace quill::audio {

// argv[0] is "audio", argv[1] the action (sfx, music, song); returns the process exit code:
// 0 done, 1 bad input (nothing written), 2 bad usage.
int RunAudioCommand(int argc, char **argv);

} // namespace quill::audio
