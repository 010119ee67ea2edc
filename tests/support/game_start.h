// Starting a game built by quill in the linked-in engine as a game without menus starts: the pack
// registered, a fresh save, the engine started at the frame size of a phone in landscape, and the game
// loop put on the first stage of the regular list, as a menu does once its fade is over.
#pragma once

#include <string>

namespace gamestart {

// False when the pack cannot be registered or the engine does not start; the engine is then left as
// far as it got, and Stop() puts it away.
bool StartAtFirstStage(const std::string &pack, const std::string &savePath);

// Shuts the engine down if it runs, and forgets the native objects, the packs and the save file's name.
void Stop();

} // namespace gamestart
