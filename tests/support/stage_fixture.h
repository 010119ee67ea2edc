// Stage fixtures built in code: tile collision shapes from height profiles (encoded as the mask file's
// records and expanded by the engine's own decoder), a foreground layer where every 16 x 16 cell has
// its own chunk tile, and a player-like entity with a hitbox per collision mode.
#pragma once

#include "engine/script/script.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace stagefix {

enum : int { EMPTY_COLUMN = -1, SOLID_ALL = 0, SOLID_TOP = 1, SOLID_SIDES = 2, SOLID_NONE = 3 };

// One tile's shape on one collision plane. Floor type: each column is solid from its height down to
// the tile's bottom row; roof type: from the top row down to its height.
struct TileShape {
    bool roof = false;
    std::array<int, 16> heights{};   // 0-15, or EMPTY_COLUMN
    std::array<uint8_t, 4> angles{}; // floor, left wall, right wall, roof
    uint8_t flags = 0;
};

// The 15-byte CollisionMasks.bin record of a shape.
std::array<uint8_t, 15> MaskRecord(const TileShape &shape);

// Shapes: all columns empty; solid from row `surface` down (the block's sides and underside keep the
// angles of a square block); a straight floor from height `left` at column 0 to `right` at column 15
// (angle from that chord); a ceiling whose underside is row `bottom`; any profile with its angle.
TileShape EmptyShape();
TileShape FloorShape(int surface, int floorAngle = 0);
TileShape SlopeShape(int left, int right);
TileShape CeilingShape(int bottom);
TileShape ProfileShape(bool roof, const std::array<int, 16> &heights, int angle);

// The chord angle (256 per turn) of a straight floor falling by `drop` rows over `run` columns.
int ChordAngle(int drop, int run);

// Rows of characters, one per 16 x 16 cell, laid out from the top-left of the foreground.
using CellRows = std::vector<std::string>;

// The foreground layer (layer 0) of widthChunks x heightChunks chunks. Cell (cx, cy) is chunk tile
// ((cy / 8) * widthChunks + cx / 8) * 64 + (cy % 8) * 8 + cx % 8, so every cell can hold its own tile.
// Creating one clears the layer, the mappings and both mask planes; tile 0 is empty and not solid.
class Foreground {
  public:
    Foreground(int widthChunks, int heightChunks);

    // Installs a shape (the same on both planes, or one per plane) as the next tile number.
    int AddTile(const TileShape &shape);
    int AddTile(const TileShape &plane0, const TileShape &plane1);

    void Set(int cellX, int cellY, int tile, int solidity = SOLID_ALL, int flip = 0);
    void SetPlanes(int cellX, int cellY, int tile, int solidity0, int solidity1, int flip = 0);
    void Fill(int cellX0, int cellY0, int cellX1, int cellY1, int tile, int solidity = SOLID_ALL);
    // Draws rows of cells: each character names a tile in legend (a space leaves the cell alone).
    void Draw(int cellX, int cellY, const CellRows &rows, const std::vector<std::pair<char, int>> &legend,
              int solidity = SOLID_ALL);

  private:
    int widthChunks_;
    int nextTile_ = 1;
};

// Hitbox edges per collision mode: box 2m is the main box, 2m+1 the spread of the outer sensors.
struct BoxEdges {
    int left, top, right, bottom;
};

// A player of 20 x 40 pixels: floor and roof boxes (-10, -20, 10, 20) with sensor spread (-8, 8);
// wall boxes rotated (-20, -10, 20, 10) with spread (-8, 8).
std::array<BoxEdges, 8> PlayerBoxes();

// Gives object type `type` an animation file whose only frame uses the boxes, and returns an entity
// of that type (reset to the defaults) at pixel position (x, y).
Entity MakeBoxedEntity(uint8_t type, const std::array<BoxEdges, 8> &boxes, int x, int y);

// Fills the trigonometry tables the collision code reads.
void PrepareTables();

// The scenario course, 14 x 4 chunks with the ground at row 384: a wall left of x 64, a ceiling block
// to jump into, a hill (up, plateau, down), a loop and a quarter pipe that leads into a wall on the
// right. The loop is a square ring around a circle with collision only on the cells that border the
// air inside; its upper half is on both planes, the lower-left quadrant only on plane 1 and the
// lower-right only on plane 0, so a player entering on plane 0 from the left runs up the right side
// and, switched to plane 1 at the top, comes down the left side and runs on (and the reverse).
namespace course {
constexpr int CHUNKS_X = 14, CHUNKS_Y = 4;
constexpr int GROUND = 384;   // ground surface
constexpr int LEFT_WALL = 64; // solid left of this
constexpr int CEILING_LEFT = 160, CEILING_RIGHT = 320, CEILING_TOP = 288, CEILING_BOTTOM = 320;
constexpr int HILL_START = 384, HILL_RISE = 64, HILL_TOP = 352, HILL_PLATEAU = 128; // up, flat, down
constexpr int LOOP_X = 896, LOOP_Y = 272, LOOP_R = 112; // the loop's inside circle
constexpr int LOOP_LEFT = 768, LOOP_RIGHT = 1024, LOOP_TOP = 144;
constexpr int PIPE_X = 1536, PIPE_Y = 256, PIPE_R = 128; // quarter pipe: circle centre and radius
constexpr int PIPE_WALL = PIPE_X + PIPE_R;               // solid right of this

// Angle (256 per turn) of a direction in radians.
int Angle256(double radians);
// The ground line under x (floor-type surfaces on both planes): flat, the hill, flat.
double GroundY(double x);
// Fills the foreground layer, its mappings and masks with the course.
void Build();
} // namespace course

} // namespace stagefix
