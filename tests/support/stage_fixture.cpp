// Stage fixtures: collision shapes from height profiles, the foreground builder and the boxed entity.
#include "tests/support/stage_fixture.h"

#include "engine/math/maths.h"
#include "engine/render/soft/soft.h"
#include "engine/stage/stage.h"
#include "engine/stage/stage_internal.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace stagefix {

// Builds collision terrain from code straight into the engine's global stage tables. A TileShape
// is packed into a 15-byte record and expanded by the engine's decoder into tileCollisions, while
// Foreground hands out tile numbers for such shapes and assigns them to cells of layer 0. The
// results live in those globals, so constructing another Foreground wipes the tiles and cells of
// the one before. The course builder samples surface functions column by column and places the
// resulting shapes through a single Foreground.
std::array<uint8_t, 15> MaskRecord(const TileShape &shape) {
    std::array<uint8_t, 15> record{};
    record[0] = uint8_t((shape.roof ? 0x10 : 0) | (shape.flags & 15));
    for (int i = 0; i < 4; ++i) record[1 + i] = shape.angles[i];
    for (int c = 0; c < 16; ++c) {
        // An empty column stores height 0, the same nibble as a column solid from row 0, so the
        // bit set below is what tells them apart.
        int h = shape.heights[c] == EMPTY_COLUMN ? 0 : shape.heights[c];
        // Two columns share a byte, the even one in the high nibble, and the solid bits of columns
        // 0-7 go to byte 14, those of 8-15 to byte 13. Height 5 at column 3 puts 5 in the low
        // nibble of byte 6 and sets bit 3 of byte 14.
        record[5 + c / 2] |= uint8_t((c & 1) ? (h & 15) : (h & 15) << 4);
        if (shape.heights[c] != EMPTY_COLUMN) record[c >= 8 ? 13 : 14] |= uint8_t(1 << (c & 7));
    }
    return record;
}

TileShape EmptyShape() {
    TileShape shape;
    shape.heights.fill(EMPTY_COLUMN);
    return shape;
}

TileShape FloorShape(int surface, int floorAngle) {
    TileShape shape;
    shape.heights.fill(surface);
    shape.angles = {uint8_t(floorAngle), 192, 64, 128};
    return shape;
}

int ChordAngle(int drop, int run) {
    // Rows grow downward, so a falling floor gets a positive angle: a drop of 15 over 15 gives 32,
    // a rise of 15 gives -32, masked to 224.
    return int(std::lround(std::atan2(double(drop), double(run)) * 128.0 / M_PI)) & 255;
}

TileShape SlopeShape(int left, int right) {
    TileShape shape;
    // Sixteen columns span 15 steps, so dividing by 15 makes column 15 land exactly on `right`.
    // Both ends have to be 0-15, as -1 would read as EMPTY_COLUMN and MaskRecord keeps just the
    // low four bits.
    for (int c = 0; c < 16; ++c) shape.heights[c] = int(std::lround(left + (right - left) * c / 15.0));
    uint8_t angle = uint8_t(ChordAngle(right - left, 15));
    shape.angles = {angle, angle, angle, angle};
    return shape;
}

TileShape CeilingShape(int bottom) {
    TileShape shape;
    shape.roof = true;
    shape.heights.fill(bottom);
    shape.angles = {0, 192, 64, 128};
    return shape;
}

TileShape ProfileShape(bool roof, const std::array<int, 16> &heights, int angle) {
    TileShape shape;
    shape.roof = roof;
    shape.heights = heights;
    shape.angles.fill(uint8_t(angle));
    return shape;
}

static void Install(int tile, int plane, const TileShape &shape) {
    std::array<uint8_t, 15> record = MaskRecord(shape);
    ExpandCollisionMask(&tileCollisions[plane], tile, record.data());
}

Foreground::Foreground(int widthChunks, int heightChunks) : widthChunks_(widthChunks) {
    TileLayer &layer = stageLayouts[0];
    std::memset(layer.chunkMap, 0, sizeof layer.chunkMap);
    layer.widthInChunks = uint8_t(widthChunks);
    layer.heightInChunks = uint8_t(heightChunks);
    layer.layerKind = LAYER_HSCROLL;
    // Map rows are 256 entries apart whatever the layer's width, while chunk numbers run on
    // without gaps: in a layer 14 chunks wide, chunk (2, 1) is entry 258 and holds 16.
    for (int cy = 0; cy < heightChunks; ++cy) {
        for (int cx = 0; cx < widthChunks; ++cx)
            layer.chunkMap[cy * 256 + cx] = uint16_t(cy * widthChunks + cx);
    }
    std::memset(&tile128x128, 0, sizeof tile128x128);
    // Has to follow the zero fill above, because 0 means SOLID_ALL and would leave every unset
    // cell solid.
    std::memset(tile128x128.collisionFlags, SOLID_NONE, sizeof tile128x128.collisionFlags);
    std::memset(tileCollisions, 0, sizeof tileCollisions);
    for (int tile = 0; tile < COLLISION_TILE_COUNT; ++tile) {
        Install(tile, 0, EmptyShape());
        Install(tile, 1, EmptyShape());
    }
}

int Foreground::AddTile(const TileShape &shape) {
    return AddTile(shape, shape);
}

int Foreground::AddTile(const TileShape &plane0, const TileShape &plane1) {
    // Tile 0 stays empty, so the first call returns 1; numbers have to stay below
    // COLLISION_TILE_COUNT.
    int tile = nextTile_++;
    Install(tile, 0, plane0);
    Install(tile, 1, plane1);
    return tile;
}

void Foreground::SetPlanes(int cellX, int cellY, int tile, int solidity0, int solidity1, int flip) {
    // In a layer 14 chunks wide, cell (17, 9) lies in chunk 14 + 2 = 16 and gets slot 16 * 64 + 8
    // + 1 = 1033. Coordinates must be inside the layer: cellX 112 would land in the chunk row
    // below.
    int chunk = (cellY / 8) * widthChunks_ + cellX / 8;
    int slot = chunk * 64 + (cellY % 8) * 8 + cellX % 8;
    tile128x128.tileIndex[slot] = uint16_t(tile);
    tile128x128.tileGfxOffset[slot] = tile * 256;
    tile128x128.tileFlip[slot] = uint8_t(flip);
    tile128x128.collisionFlags[0][slot] = uint8_t(solidity0);
    tile128x128.collisionFlags[1][slot] = uint8_t(solidity1);
}

void Foreground::Set(int cellX, int cellY, int tile, int solidity, int flip) {
    SetPlanes(cellX, cellY, tile, solidity, solidity, flip);
}

void Foreground::Fill(int cellX0, int cellY0, int cellX1, int cellY1, int tile, int solidity) {
    for (int y = cellY0; y <= cellY1; ++y) {
        for (int x = cellX0; x <= cellX1; ++x) Set(x, y, tile, solidity);
    }
}

void Foreground::Draw(int cellX, int cellY, const CellRows &rows,
                      const std::vector<std::pair<char, int>> &legend, int solidity) {
    for (size_t row = 0; row < rows.size(); ++row) {
        for (size_t col = 0; col < rows[row].size(); ++col) {
            for (const auto &[symbol, tile] : legend) {
                if (rows[row][col] == symbol) Set(cellX + int(col), cellY + int(row), tile, solidity);
            }
        }
    }
}

std::array<BoxEdges, 8> PlayerBoxes() {
    BoxEdges upright = {-10, -20, 10, 20};
    BoxEdges uprightSpread = {-8, -20, 8, 20};
    BoxEdges sideways = {-20, -10, 20, 10};
    BoxEdges sidewaysSpread = {-20, -8, 20, 8};
    return {upright, uprightSpread, sideways, sidewaysSpread,
            upright, uprightSpread, sideways, sidewaysSpread};
}

Entity MakeBoxedEntity(uint8_t type, const std::array<BoxEdges, 8> &boxes, int x, int y) {
    // One animation file per type, each with one animation of one frame using hitbox record `type`.
    Hitbox &hitbox = collisionBoxList[type % HITBOX_COUNT];
    // Edges are stored as signed bytes, so they have to lie within -128 to 127. Types that differ
    // by a multiple of HITBOX_COUNT share a record, and the later call replaces its boxes.
    for (int i = 0; i < 8; ++i) {
        hitbox.left[i] = int8_t(boxes[size_t(i)].left);
        hitbox.top[i] = int8_t(boxes[size_t(i)].top);
        hitbox.right[i] = int8_t(boxes[size_t(i)].right);
        hitbox.bottom[i] = int8_t(boxes[size_t(i)].bottom);
    }
    SpriteFrame &frame = animationFrames[type];
    frame = SpriteFrame{};
    frame.hitbox = 0;
    Animation &animation = animationList[type];
    animation = Animation{};
    animation.frameCount = 1;
    animation.frames = &frame;
    AnimationFile &file = animationFile[type];
    file.animationCount = 1;
    file.animations = &animation;
    file.hitboxes = &hitbox;
    objectScriptList[type].animationFile = &file;

    Entity entity{};
    entity.type = type;
    entity.drawOrder = 3;
    entity.scale = 512;
    entity.visible = 1;
    entity.tileCollisionsOn = 1;
    entity.objectInteractions = 1;
    // Positions are 16.16 fixed point: pixel 100 becomes 6553600, and pixels above 32767 overflow
    // an int.
    entity.xPos = x * 65536;
    entity.yPos = y * 65536;
    return entity;
}

void PrepareTables() {
    CalculateTrigAngles();
}

namespace course {

namespace {

constexpr int CELL = 16;
constexpr int CELLS_X = CHUNKS_X * 8, CELLS_Y = CHUNKS_Y * 8;

// Height profile of one cell from a surface function per column: floor type (solid below the surface)
// or roof type (solid above it). Returns false when no column of the cell is solid.
bool Profile(int cellX, int cellY, bool roof, const std::function<double(double)> &surfaceAt,
             TileShape *shape) {
    int top = cellY * CELL;
    bool any = false;
    shape->roof = roof;
    for (int c = 0; c < 16; ++c) {
        double s = surfaceAt(cellX * CELL + c + 0.5) - top;
        int h;
        if (!roof) {
            h = int(std::lround(s));
            // A surface above the cell is clamped to 0, since -1 would read as an empty column.
            // Flat ground at 384 leaves cell row 23 (top 368, h 16) empty and fills row 24 (h 0).
            h = h >= 16 ? EMPTY_COLUMN : (h < 0 ? 0 : h);
        } else {
            // The height is the last solid row: a surface 5 rows into the cell leaves rows 0-4
            // solid and gives 4.
            h = int(std::lround(s)) - 1;
            h = h < 0 ? EMPTY_COLUMN : (h > 15 ? 15 : h);
        }
        shape->heights[size_t(c)] = h;
        any = any || h != EMPTY_COLUMN;
    }
    return any;
}

// Floor height 0 or roof height 15 in all 16 columns makes the whole square solid, which lets Put
// swap either type for the shared floor-type block.
bool Full(const TileShape &shape) {
    for (int h : shape.heights) {
        if (h != (shape.roof ? 15 : 0)) return false;
    }
    return true;
}

// Inside surface of a circle, as the angle a player running along it clockwise has there.
int CircleAngle(double px, double py, double cx, double cy) {
    // The tangent is a quarter turn from the outward direction: straight below the centre gives 64
    // - 64 = 0, a level floor; to the right 192, above 128, to the left 64.
    return (Angle256(std::atan2(py - cy, px - cx)) - 64) & 255;
}

bool InsideLoop(int x, int y) {
    double dx = x + 0.5 - LOOP_X, dy = y + 0.5 - LOOP_Y;
    return dx * dx + dy * dy < double(LOOP_R) * LOOP_R;
}

bool LoopSolid(int x, int y) {
    return x >= LOOP_LEFT && x < LOOP_RIGHT && y >= LOOP_TOP && y < GROUND && !InsideLoop(x, y);
}

class Builder {
  public:
    Builder() : fg_(CHUNKS_X, CHUNKS_Y) { block_ = fg_.AddTile(FloorShape(0)); }

    // Full cells use the shared block; others get their own tile with the given angle on all sides.
    void Put(int cx, int cy, TileShape shape, int angle, int solidity0, int solidity1) {
        int tile = block_;
        if (!Full(shape)) {
            shape.angles.fill(uint8_t(angle));
            tile = fg_.AddTile(shape);
        }
        fg_.SetPlanes(cx, cy, tile, solidity0, solidity1);
    }

    void Ground() {
        for (int cx = 0; cx < CELLS_X; ++cx) {
            double x0 = cx * CELL;
            // The hill's corners lie on cell borders, so the chord is exact: uphill the ground
            // rises 8 over 16 columns, giving -19, stored as 237; downhill gives 19.
            int angle = Angle256(std::atan2(GroundY(x0 + 16) - GroundY(x0), 16.0));
            for (int cy = 0; cy < CELLS_Y; ++cy) {
                TileShape shape;
                if (Profile(cx, cy, false, GroundY, &shape)) Put(cx, cy, shape, angle, SOLID_ALL, SOLID_ALL);
            }
        }
    }

    void Blocks() {
        for (int cy = 0; cy < GROUND / CELL; ++cy) {
            for (int cx = 0; cx < LEFT_WALL / CELL; ++cx) fg_.Set(cx, cy, block_);
            for (int cx = PIPE_WALL / CELL; cx < CELLS_X; ++cx) fg_.Set(cx, cy, block_);
        }
        fg_.Fill(CEILING_LEFT / CELL, CEILING_TOP / CELL, CEILING_RIGHT / CELL - 1, CEILING_BOTTOM / CELL - 1,
                 block_);
    }

    // Searches on ceilings and left-hand walls look into the solid side first, so the ring's interior
    // has no collision, as level art leaves it.
    void Loop() {
        for (int cx = LOOP_LEFT / CELL; cx < LOOP_RIGHT / CELL; ++cx) {
            for (int cy = LOOP_TOP / CELL; cy < GROUND / CELL; ++cy) {
                bool border = false;
                for (int y = cy * CELL; y < cy * CELL + CELL && !border; ++y) {
                    for (int x = cx * CELL; x < cx * CELL + CELL && !border; ++x) {
                        border = LoopSolid(x, y) && (InsideLoop(x - 1, y) || InsideLoop(x + 1, y) ||
                                                     InsideLoop(x, y - 1) || InsideLoop(x, y + 1));
                    }
                }
                if (!border) continue;
                // Upper half: each column solid from the top down to its last solid row; lower half:
                // from its first solid row down.
                bool upper = cy * CELL < LOOP_Y;
                TileShape shape;
                shape.roof = upper;
                for (int c = 0; c < 16; ++c) {
                    int h = EMPTY_COLUMN;
                    for (int r = 0; r < 16; ++r) {
                        if (!LoopSolid(cx * CELL + c, cy * CELL + r)) continue;
                        // Rows run downward, so in the upper half each solid row replaces the one
                        // before, and in the lower half the first one stays: solid rows 0-5 give
                        // 5, rows 10-15 give 10.
                        if (upper || h == EMPTY_COLUMN) h = r;
                    }
                    shape.heights[size_t(c)] = h;
                }
                int angle = CircleAngle(cx * CELL + 8, cy * CELL + 8, LOOP_X, LOOP_Y);
                // LOOP_X and LOOP_Y are multiples of 16, so no cell straddles two quadrants and
                // its top-left corner decides.
                bool left = cx * CELL < LOOP_X;
                int plane0 = upper || !left ? SOLID_ALL : SOLID_NONE;
                int plane1 = upper || left ? SOLID_ALL : SOLID_NONE;
                Put(cx, cy, shape, angle, plane0, plane1);
            }
        }
    }

    // The quarter pipe: the lower-right quarter of a circle leading from the ground into the wall.
    void Pipe() {
        auto below = [](double x) {
            double dx = x - PIPE_X;
            if (dx < 0) return 1e9;
            // The lower arc meets the ground at 384 under the centre; at dx = 76.8 it is at 256 +
            // 102.4 = 358.4.
            return dx >= PIPE_R ? -1e9 : PIPE_Y + std::sqrt(double(PIPE_R * PIPE_R) - dx * dx);
        };
        for (int cx = PIPE_X / CELL; cx < PIPE_WALL / CELL; ++cx) {
            for (int cy = PIPE_Y / CELL; cy < GROUND / CELL; ++cy) {
                TileShape shape;
                if (Profile(cx, cy, false, below, &shape))
                    Put(cx, cy, shape, CircleAngle(cx * CELL + 8, cy * CELL + 8, PIPE_X, PIPE_Y), SOLID_ALL,
                        SOLID_ALL);
            }
        }
    }

  private:
    Foreground fg_;
    int block_;
};

} // namespace

int Angle256(double radians) {
    return int(std::lround(radians * 128.0 / M_PI)) & 255;
}

double GroundY(double x) {
    double up = HILL_START, top = HILL_START + HILL_RISE, down = top + HILL_PLATEAU, end = down + HILL_RISE;
    double height = GROUND - HILL_TOP;
    // Each piece includes its left end, where neighbouring pieces give the same height, so the
    // line has no step. At x = 416 it is 384 - 16 = 368.
    if (x >= up && x < top) return GROUND - height * (x - up) / HILL_RISE;
    if (x >= top && x < down) return HILL_TOP;
    if (x >= down && x < end) return HILL_TOP + height * (x - down) / HILL_RISE;
    return GROUND;
}

void Build() {
    // The four calls write separate cells, so their order changes just the tile numbers. The
    // builder can go afterwards because the engine's tables hold the course.
    Builder builder;
    builder.Ground();
    builder.Blocks();
    builder.Loop();
    builder.Pipe();
}

} // namespace course

} // namespace stagefix
