// `quill new NAME`: a folder with one stage, one player object and its sprite sheet, written from the
// templates below with the game's names filled in.
#include "tools/quill/new/new_game.h"

#include "tools/quill/common/cli_args.h"
#include "tools/quill/common/command.h"
#include "tools/quill/common/files.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace quill::newgame {

namespace {

// {TITLE} and {ID} are replaced by the game's names.
const char *const kReadme = R"(# {TITLE}

A new game made by `quill new`: one stage, a player who runs and jumps, and the player's sprite sheet.
It builds and runs as it is; change it from here. docs/making-a-game.md explains every file.

```sh
build/bin/quill build {FOLDER}/manifest.json -o build/{ID}/Data.pack
build/bin/pelta1 --dev-menu --data build/{ID}/Data.pack
```

The developer menu opens first: start chooses PLAY GAME. Left and right run, A (or B, C) jumps,
start opens the menu again.

| file | what it is |
|---|---|
| `manifest.json` | every source and where its output goes in the data pack |
| `game.json` | the game configuration: the object types, the stage list, the palette |
| `palettes/game.hex` | the colours sprites may use |
| `art/Player.pix` | the player's sprite sheet, as text pixel art |
| `anim/Player.json` | the player's animations and the hitbox tile collision uses |
| `scripts/Player.txt` | the player's behaviour |
| `stages/Field/stage.json` | the stage: its tiles and its one act, written as rows of characters |
| `stages/Field/tiles.pix` | the stage's tiles |
)";

// The paths here tie the other templates together. Every source must be a path that NewGameFiles
// lists, and the two outputs must agree with their users: kAnimation names the sheet as
// {ID}/Player.gif, and kPlayerScript attaches {ID}/Player.ani. Change one side and the other has
// to follow.
const char *const kManifest =
    R"(// manifest.json: every source of {TITLE} and where its output goes in the data pack
// (docs/manifest.md). Build the game with:
//   quill build {FOLDER}/manifest.json -o build/{ID}/Data.pack
{
  "config": "game.json",
  // the scripts named in game.json are files of this folder
  "scripts": {"folder": "scripts"},
  "stages": ["stages/Field/stage.json"],
  "sprites": [
    {"source": "art/Player.pix", "to": "Data/Sprites/{ID}/Player.gif", "palette": "palettes/game.hex"}
  ],
  "animations": [
    {"source": "anim/Player.json", "to": "Data/Animations/{ID}/Player.ani"}
  ],
  // the developer menu's font, built into quill
  "systemFont": true
}
)";

// The title goes into a JSON string as it is, without escaping; that works because NamesFor leaves
// quotes, backslashes and control characters out of it. Player here is the name kStage places,
// Player.txt is looked for in the manifest's scripts folder, and folder Field with act 1 must
// match the stage's folder and the id of its act.
const char *const kGameConfig =
    R"(// game.json: what the engine knows about the whole game (docs/content-formats.md, "quill config").
{
  "title": "{TITLE}",
  "palette": "palettes/game.hex",
  // object types 1, 2, ...: scripts name them TypeName.Player, stages place them by name
  "objects": [
    {"name": "Player", "script": "Player.txt"}
  ],
  "variables": [],
  "sounds": [],
  "players": ["PLAYER"],
  // a new game, and the developer menu's PLAY GAME, start the first presentation stage
  "stageLists": {
    "presentation": [{"folder": "Field", "act": "1", "name": "FIELD"}],
    "regular": [],
    "special": [],
    "bonus": []
  }
}
)";

// Six colours, indices 0 to 5. The legend of kSheet uses the last five by value, so a colour
// changed here has to be changed there too. The stage's tiles do not draw on this list: kTiles has
// colours of its own in its legend.
const char *const kPalette =
    R"(// game.hex: the colours sprites may use, palette indices 0, 1, 2, ... one a line.
// Index 0 is transparent.
000000
101018
ffffff
e05030
ffd040
902818
)";

// Both poses share one grid of 20 rows with 32 characters each. kAnimation cuts it at x = 0 and x
// = 16, so a pose that is moved or widened needs new frame rectangles there.
const char *const kSheet =
    R"(// Player.pix: the player's sprite sheet, 32 x 20: standing, then jumping (16 x 20 each).
// Every colour is one of palettes/game.hex.
legend:
. transparent
k #101018
w #ffffff
r #e05030
y #ffd040
d #902818
pixels:
................kk..kkkkkkkk..kk
....kkkkkkkk....kyk.krrrrrrk.kyk
...krrrrrrrrk...kyykrrrrrrrrkyyk
..krrrrrrrrrrk...kkrrwwkrrwwkkk.
..krrwwkrrwwkk....krrwkkrrwkkk..
..krrwkkrrwkkk....krrrrrrrrrrk..
..krrrrrrrrrrk....krrrryyrrrrk..
..krrrryyrrrrk....krrrrrrrrrrk..
..krrrrrrrrrrk.....kkrrrrrrkk...
...kkrrrrrrkk.......krrrrrrk....
....krrrrrrk........krrrrrrk....
...kyrrrrrryk.......krrrrrrk....
..kyykrrrrkyyk......kkrrrrkk....
..kyk.krrk.kyk......kdkkkkdk....
...k..krrk..k......kddk..kddk...
......krrk.........kddk..kddk...
.....kdkkdk........kkkk..kkkk...
....kddkkddk....................
....kddkkddk....................
....kkkk.kkkk...................
)";

// The order of the animations is a contract with the script, whose ANI_STAND = 0 and ANI_JUMP = 1
// are positions in this list. Both share one hitbox, so the edges used for collision stay the same
// when the player leaves the ground or lands.
const char *const kAnimation =
    R"(// Player.json: the player's animations (docs/content-formats.md, "quill anim").
// Frames are [x, y, width, height] on the sheet, centred on the object's position.
{
  "sheets": ["{ID}/Player.gif"],
  // The engine's tile collision takes the player's edges from this box: 6 pixels to each side, 10 up
  // and 10 down, so the feet (the bottom of the 20-pixel frame) touch the ground.
  "hitboxes": [{"name": "body", "box": [-6, -10, 6, 10]}],
  "animations": [
    {"name": "Stand", "speed": 0, "hitbox": "body", "frames": [[0, 0, 16, 20]]},
    {"name": "Jump", "speed": 0, "hitbox": "body", "frames": [[16, 0, 16, 20]]}
  ]
}
)";

// The constants fit the stage. Gaining 0x0C00 a frame, the player needs 86 frames to reach four
// pixels a frame. A jump starts at 6 pixels a frame and loses 0x3800, about 0.22 pixels, each
// frame, so it rises for some 27 frames and about 85 pixels, enough for the plank 64 pixels above
// the ground. The shift by 23 in the fall test is 16 bits of fraction plus 7, so YSize counts
// steps of 128 pixels. The raw string ends at the first closing bracket followed directly by a
// double quote, so the script must not contain that pair.
const char *const kPlayerScript =
    R"(// Player.txt: the player runs, jumps and lands (docs/script-language.md).
//
// The engine's tile collision moves the player each frame (PlayerTileCollision): on the ground
// (Object.Gravity 0) by Object.Speed along the surface, in the air by Object.XVelocity and
// Object.YVelocity. Positions and speeds are 16.16 fixed point: 0x10000 is one pixel.

const ACCELERATION = 0x0C00      // speed gained per frame while a direction is held
const TOP_SPEED = 4 * 0x10000    // four pixels a frame
const GRAVITY = 0x3800           // added to the fall speed each frame in the air
const MAX_FALL = 12 * 0x10000
const JUMP_SPEED = -6 * 0x10000  // upwards, so negative

const ANI_STAND = 0              // the animations of anim/Player.json, in its order
const ANI_JUMP = 1

event startup {
    AttachAnimation("{ID}/Player.ani")   // brings the sheet, the frames and the hitbox
}

event main {
    if Object.State == 0 {
        // the first frame: stay active wherever the camera is, and have the camera follow
        Object.Priority = PRIORITY_ALWAYS
        Camera.Target = Object.EntityNo
        Camera.Enabled = 1
        Object.State = 1
    }

    PlayerInput()                         // the keys into Object.Left, Object.Right, Object.JumpPress, ...
    var direction = Object.Right - Object.Left    // -1, 0 or 1
    if Object.Gravity == 0 {
        Object.Speed = Approach(Object.Speed, direction * TOP_SPEED, ACCELERATION)
        if Object.JumpPress {
            Object.XVelocity = Object.Speed
            Object.YVelocity = JUMP_SPEED
            Object.Gravity = 1
        }
    } else {
        Object.XVelocity = Approach(Object.XVelocity, direction * TOP_SPEED, ACCELERATION / 2)
        Object.YVelocity = Min(Object.YVelocity + GRAVITY, MAX_FALL)
    }
    if direction != 0 {
        Object.Direction = direction < 0  // FLIP_X when running left
    }

    PlayerTileCollision()

    // below the stage: start it again
    if Object.YPos > TileLayer[0].YSize << 23 {
        print("fell off at x", Object.XPos >> 16)
        RestartStage()
    }

    if Object.Gravity == 0 {
        Object.Animation = ANI_STAND
    } else {
        Object.Animation = ANI_JUMP
    }
    StepAnimation()

    // the start key opens the engine's developer menu, which starts any stage
    if KeyPress.Start {
        Engine.State = 2
    }
}

event draw {
    DrawAnimationFrame()
}

// value, moved towards target by at most step
function Approach(value, target, step) {
    if value < target {
        return Min(value + step, target)
    }
    return Max(value - step, target)
}

function Min(a, b) {
    if a < b {
        return a
    }
    return b
}

function Max(a, b) {
    if a > b {
        return a
    }
    return b
}
)";

// Both layers are 48 x 16 tiles, 768 x 256 pixels. The ground's surface is row 13, y = 208, and
// the plank is row 9, y = 144. The player's feet start at 150 + 10 = 160, so the first drop is 48
// pixels. Columns 24 to 31 have no ground: that gap of 128 pixels is where the script's restart
// comes into play. The legend numbers are positions in kTiles.
const char *const kStage = R"(// stage.json: the stage folder Field (docs/content-formats.md, "quill stage").
{
  "globalObjects": true,
  // tiles 1, 2, 3 of tiles.pix; the plank is solid from the top only
  "tiles": {"sheets": ["tiles.pix"], "properties": {"3": {"solid": "top"}}},
  // the sky behind, layer 1, drawn over the whole screen before everything else
  "backgrounds": {"layers": [{
      "layer": 1,
      "legend": {"s": 4},
      "rows": [
        "ssssssssssssssssssssssssssssssssssssssssssssssss",
        "ssssssssssssssssssssssssssssssssssssssssssssssss",
        "ssssssssssssssssssssssssssssssssssssssssssssssss",
        "ssssssssssssssssssssssssssssssssssssssssssssssss",
        "ssssssssssssssssssssssssssssssssssssssssssssssss",
        "ssssssssssssssssssssssssssssssssssssssssssssssss",
        "ssssssssssssssssssssssssssssssssssssssssssssssss",
        "ssssssssssssssssssssssssssssssssssssssssssssssss",
        "ssssssssssssssssssssssssssssssssssssssssssssssss",
        "ssssssssssssssssssssssssssssssssssssssssssssssss",
        "ssssssssssssssssssssssssssssssssssssssssssssssss",
        "ssssssssssssssssssssssssssssssssssssssssssssssss",
        "ssssssssssssssssssssssssssssssssssssssssssssssss",
        "ssssssssssssssssssssssssssssssssssssssssssssssss",
        "ssssssssssssssssssssssssssssssssssssssssssssssss",
        "ssssssssssssssssssssssssssssssssssssssssssssssss"
      ]
  }]},
  "acts": [{
    "id": "1",
    "title": "FIELD",
    "layers": [{
      "legend": {"#": 1, "d": 2, "=": 3},
      "rows": [
        "d                                              d",
        "d                                              d",
        "d                                              d",
        "d                                              d",
        "d                                              d",
        "d                                              d",
        "d                                              d",
        "d                                              d",
        "d                                              d",
        "d                           ======             d",
        "d                                              d",
        "d                                        ##    d",
        "d                                        dd    d",
        "########################        ################",
        "dddddddddddddddddddddddd        dddddddddddddddd",
        "dddddddddddddddddddddddd        dddddddddddddddd"
      ]
    }],
    // the player drops onto the ground when the stage starts
    "objects": [{"type": "Player", "x": 48, "y": 150}]
  }]
}
)";

// 64 rows, 16 for each tile, and a tile's number is simply its place from the top. A tile put in
// between would shift the numbers that kStage uses in its two legends and in the properties of
// tile 3. The plank fills only its first four rows; the other twelve are there to keep the grid.
const char *const kTiles = R"(// tiles.pix: the stage's tiles, 16 x 16 pixels each, one below the other:
//   1 grass, 2 earth, 3 plank, 4 sky. Transparent pixels are empty; every other pixel of a
//   foreground tile is solid.
legend:
. transparent
s #88c8f8
S #a8d8ff
G #58c040
g #3c9a30
D #7a4a26
d #9a6434
w #c08040
b #704420
pixels:
GGGGGGGGGGGGGGGG
ggggGggggGggggGg
gggGggggGggggGgg
DggDggDggDggDggD
dddddDdddddddDdd
ddDdddddDddddddd
ddddddDdddddDddd
dDdddddddDdddddd
ddddDdddddddDddd
dddddddDdddddddD
dDddddddddDddddd
ddddDddddddddDdd
ddddddddDddddddd
dDdddDdddddddddd
ddddddddddDddDdd
dddDdddddddddddd
dddddDdddddddDdd
ddDdddddDddddddd
ddddddDdddddDddd
dDdddddddDdddddd
ddddDdddddddDddd
dddddddDdddddddD
dDddddddddDddddd
ddddDddddddddDdd
ddddddddDddddddd
dDdddDdddddddddd
ddddddddddDddDdd
dddDdddddddddddd
dddddDdddddddDdd
ddDdddddDddddddd
ddddddDdddddDddd
dDdddddddDdddddd
wwwwwwwwwwwwwwww
wbwwwwwwwbwwwwww
wwwwwwwwwwwwwwww
bbbbbbbbbbbbbbbb
................
................
................
................
................
................
................
................
................
................
................
................
Ssssssssssssssss
ssssssssssssssss
ssssssssssssssss
sssssssssssSssss
sssssSssssssssss
ssssssssssssssss
ssssssssssssssss
ssssssssssssssss
ssssssssssSsssss
ssssSsssssssssss
ssssssssssssssss
ssssssssssssssss
sssssssssssssssS
sssssssssSssssss
sssSssssssssssss
ssssssssssssssss
)";

// Works on its own copy of the template, one key after another, and replaces every occurrence.
// Text without keys comes back unchanged.
std::string Fill(std::string text, const GameNames &names, const std::string &folder) {
    const std::pair<std::string, std::string> keys[] = {
        {"{TITLE}", names.title}, {"{ID}", names.id}, {"{FOLDER}", folder}};
    // The search goes on behind the inserted value, so a value that contains its own key is not
    // expanded again and the loop ends. With the key at position 2 and the title Pebble, the next
    // search starts at 8.
    for (const auto &[key, value] : keys)
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
    return text;
}

const char *const kUsage =
    "usage: quill new NAME\n"
    "\n"
    "Makes the folder NAME with the sources of a small game that builds and runs as it is: one\n"
    "stage, a player who runs and jumps, its sprite sheet and animations, the game configuration\n"
    "and the manifest. The game's title is the folder's name. NAME must not exist yet (an empty\n"
    "folder is fine); nothing is written when anything fails.\n"
    "\n"
    "example:\n"
    "  quill new games/Pebble\n"
    "  quill build games/Pebble/manifest.json -o build/Pebble/Data.pack\n"
    "  pelta1 --dev-menu --data build/Pebble/Data.pack\n";

} // namespace

// Depends on the folder string alone, without looking at the disk, so WriteNewGame and
// RunNewCommand get the same names from separate calls. As an example, games/my-game 2 gives the
// title "my-game 2" and the id "Mygame2".
GameNames NamesFor(const std::string &folder) {
    fs::path p = fs::path(folder).lexically_normal();
    std::string last = p.filename().string();
    // A path that ends in a slash has an empty last part, so the name is taken from the part
    // before it: games/Pebble/ still gives Pebble. For a plain "." there is nothing before it, and
    // the defaults further down apply.
    if (last.empty() || last == ".") last = p.parent_path().filename().string();
    GameNames names;
    // Keeps printable ASCII except quotes and backslashes, which would break the JSON templates.
    // Characters beyond ASCII go byte by byte: they are negative where char is signed and fail the
    // last test where it is not.
    for (char c : last)
        if (names.title.size() < 31 && c >= 32 && c != '"' && c != '\\' && uint8_t(c) < 127) names.title += c;
    // The id becomes a folder name inside the pack, so spaces and punctuation go. The cast is
    // needed because isalnum is undefined for negative values.
    for (char c : last)
        if (names.id.size() < 24 && std::isalnum(static_cast<unsigned char>(c))) names.id += c;
    // Both defaults have to come before the next step, which touches the first character of the id
    // and needs one to be there. A folder named only with dashes keeps its title but gets the id
    // Game.
    if (names.title.empty()) names.title = "New Game";
    if (names.id.empty()) names.id = "Game";
    // Changes a leading letter only; an id that starts with a digit stays as it is.
    names.id[0] = char(std::toupper(static_cast<unsigned char>(names.id[0])));
    return names;
}

// Builds everything in memory and writes nothing. Four of the texts, the palette, the sheet, the
// stage and its tiles, contain no keys and skip Fill; a key added to one of them would stay in the
// output until it is wrapped too. The paths use '/' and may name folders that do not exist yet,
// which WriteNewGame creates.
std::vector<std::pair<std::string, std::string>> NewGameFiles(const GameNames &names,
                                                              const std::string &folder) {
    return {
        {"README.md", Fill(kReadme, names, folder)},
        {"manifest.json", Fill(kManifest, names, folder)},
        {"game.json", Fill(kGameConfig, names, folder)},
        {"palettes/game.hex", kPalette},
        {"art/Player.pix", kSheet},
        {"anim/Player.json", Fill(kAnimation, names, folder)},
        {"scripts/Player.txt", Fill(kPlayerScript, names, folder)},
        {"stages/Field/stage.json", kStage},
        {"stages/Field/tiles.pix", kTiles},
    };
}

// Checks the target, writes all files into a temporary folder and puts that in place with a single
// rename, so the target never shows a half-written game. Failures after the first check share one
// exit at the bottom, which clears the temporary folder and reports.
bool WriteNewGame(const std::string &folder, Diagnostics &diag) {
    std::error_code ec;
    fs::path target = fs::path(folder).lexically_normal();
    // A query that fails, for instance on a folder that may not be read, counts as "not an empty
    // folder", so existing content is left alone in doubt.
    if (fs::exists(target, ec) && !(fs::is_directory(target, ec) && fs::is_empty(target, ec))) {
        diag.Error(folder, 0,
                   "already exists and is not an empty folder: quill new makes a new game's folder");
        return false;
    }
    // The normalised path with forward slashes goes into the build commands inside the texts, so
    // ./games//Pebble appears there as games/Pebble.
    auto files = NewGameFiles(NamesFor(folder), target.generic_string());
    // Everything goes into a folder beside the target first, renamed into place at the end.
    fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    // The result is not looked at here: if the parent could not be made, creating the staging
    // folder inside it fails as well and sets ok to false. A bare name such as Pebble has no
    // parent part, hence the "." above.
    fs::create_directories(parent, ec);
    std::random_device random;
    // For games/Pebble this is a folder in games, on the same file system as the target, which the
    // rename needs: it cannot move a folder from one file system to another. The random number
    // keeps two runs apart.
    fs::path staging = parent / (".quill-new-" + std::to_string(random()));
    bool ok = fs::create_directories(staging, ec) && !ec;
    for (const auto &[path, text] : files) {
        if (!ok) break;
        // Makes the subfolder for each file, such as stages/Field. For a folder that is there
        // already this succeeds without doing anything.
        fs::create_directories((staging / path).parent_path(), ec);
        ok = !ec && WriteFileAtomic((staging / path).string(), text);
    }
    if (ok) {
        // An error from this removal is not kept, since the rename overwrites ec. If the old
        // folder is still in the way, it is the rename that decides and reports.
        if (fs::exists(target, ec)) fs::remove(target, ec); // the empty folder it replaces
        fs::rename(staging, target, ec);
        ok = !ec;
    }
    if (!ok) {
        // ec is passed only to keep the cleanup from throwing; the message below is about the
        // failed writing in any case.
        fs::remove_all(staging, ec);
        diag.Error(folder, 0, "cannot write the new game's files there");
        return false;
    }
    return true;
}

// Exit codes: 0 for success or help, 1 when the game could not be written, 2 for a wrong command
// line.
int RunNewCommand(int argc, char **argv) {
    Diagnostics diag;
    CommandArgs args = ParseCommandArgs(argc, argv, 1, "new", {}, {}, diag);
    if (args.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!args.ok || args.positional.size() != 1) {
        // The usage text appears only when the options parsed well but the number of names is
        // wrong.
        if (args.ok) std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string &folder = args.positional[0];
    if (!WriteNewGame(folder, diag)) return 1;
    // The names are worked out again for the message. The build command is put together from the
    // same normalised path and id as the one in the README, so the two agree.
    GameNames names = NamesFor(folder);
    Progress("new: " + folder + " holds the game '" + names.title + "'; build it with\n  quill build " +
             fs::path(folder).lexically_normal().generic_string() + "/manifest.json -o build/" + names.id +
             "/Data.pack");
    return 0;
}

} // namespace quill::newgame

QUILL_COMMAND(new, "a small game that builds and runs, to start a game from", quill::newgame::RunNewCommand);
