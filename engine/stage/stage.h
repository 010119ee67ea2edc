// Stage data: which stage is loaded, its chunk mappings (8 x 8 tiles of 16 x 16 pixels per chunk) and
// collision masks, the nine tile layers with their parallax and deformation tables, the act layout's
// placements, title card, boundaries and water level. Folder-wide data is reloaded only when the
// stage folder changes; mappings, the act layout and all entities are renewed at every stage start.
// The loaders trust the file formats but never the counts: a title longer than its buffer, more placed
// objects than the stage zone of the entity table, more than eight background layers, scroll index
// runs past their table and sound or type numbers past their tables are cut where the table ends.
#pragma once

#include <stdint.h>

struct FileInfo;

// ---- sizes ----
enum {
    LAYER_COUNT = 9,              // 0 foreground, 1-8 backgrounds
    DRAWLAYER_POSITION_COUNT = 4, // entries of activeTileLayers
    CHUNK_COUNT = 512,
    CHUNKTILE_COUNT = 32768, // CHUNK_COUNT x 64 chunk tiles
    COLLISION_TILE_COUNT = 1024,
    CHUNKMAP_SIZE = 65536, // 256 x 256 chunks per layer
    SCROLLINDEX_SIZE = 32768,
    PARALLAX_COUNT = 256,
    DEFORMATION_SIZE = 576,
    TITLECARD_SIZE = 24
};

enum LayerKind { LAYER_NONE = 0, LAYER_HSCROLL = 1, LAYER_VSCROLL = 2, LAYER_3DFLOOR = 3, LAYER_3DSKY = 4 };

// ---- records ----

// Chunk mappings, one element per chunk tile (chunk * 64 + row * 8 + column).
struct Tiles128x128 {
    int32_t tileGfxOffset[CHUNKTILE_COUNT]; // tileIndex * 256
    uint16_t tileIndex[CHUNKTILE_COUNT];
    uint8_t tileFlip[CHUNKTILE_COUNT];          // 0 none, 1 left-right, 2 top-bottom, 3 both
    uint8_t tilePlane[CHUNKTILE_COUNT];         // 0 low, 1 high
    uint8_t collisionFlags[2][CHUNKTILE_COUNT]; // solidity per collision plane
};

// Collision masks of one collision plane; 16 entries per tile.
struct CollisionMasks {
    int8_t floorMasks[COLLISION_TILE_COUNT * 16]; // 64 = empty column
    int8_t lWallMasks[COLLISION_TILE_COUNT * 16]; // 64 = empty row
    int8_t rWallMasks[COLLISION_TILE_COUNT * 16]; // -64 = empty row
    int8_t roofMasks[COLLISION_TILE_COUNT * 16];  // -64 = empty column
    uint32_t angles[COLLISION_TILE_COUNT];        // bytes: floor, left wall, right wall, roof
    uint8_t flags[COLLISION_TILE_COUNT];
};

struct TileLayer {
    uint16_t chunkMap[CHUNKMAP_SIZE]; // chunkRow * 256 + chunkColumn
    uint8_t scrollIndexMap[SCROLLINDEX_SIZE];
    int32_t relativeSpeed; // 256 = camera speed
    int32_t constantSpeed; // 16.16 per frame
    int32_t scrollOffset;  // 16.16
    int32_t floorAngle;    // 0-511
    int32_t floorX;
    int32_t floorY;
    int32_t floorZ;
    int32_t waveOffset;
    int32_t waveOffsetWater;
    uint8_t layerKind; // LayerKind
    uint8_t widthInChunks;
    uint8_t heightInChunks;
};

struct ParallaxTable {
    int32_t relativeSpeed[PARALLAX_COUNT];
    int32_t constantSpeed[PARALLAX_COUNT];
    int32_t scrollOffset[PARALLAX_COUNT];
    int32_t scrollPixel[PARALLAX_COUNT];
    uint8_t waveEnabled[PARALLAX_COUNT];
    uint8_t entryCount;
};

// ---- globals ----

// Stage selection.
extern uint8_t activeStageList; // 0 presentation, 1 regular, 2 bonus, 3 special
extern int32_t stageListPosition;
extern char currentStageFolder[16]; // empty: the next load reloads the folder data
extern int32_t actNumber;

// Tiles and masks: loaded per stage folder (masks) or per stage start (mappings).
extern Tiles128x128 tile128x128;
extern CollisionMasks tileCollisions[2];

// Layers, parallax and deformation.
extern TileLayer stageLayouts[LAYER_COUNT];
extern ParallaxTable hParallax;
extern ParallaxTable vParallax;
extern int32_t bgDeformationData0[DEFORMATION_SIZE];
extern int32_t bgDeformationData1[DEFORMATION_SIZE];
extern int32_t bgDeformationData2[DEFORMATION_SIZE];
extern int32_t bgDeformationData3[DEFORMATION_SIZE];
extern uint8_t activeTileLayers[DRAWLAYER_POSITION_COUNT]; // above 8 = none
extern uint8_t tLayerMidPoint;

// Act layout results.
extern char titleCardText[TITLECARD_SIZE];
extern uint8_t titleCardWord2;
extern int32_t curXBoundary1;
extern int32_t curXBoundary2;
extern int32_t curYBoundary1;
extern int32_t curYBoundary2;
extern int32_t newXBoundary1;
extern int32_t newXBoundary2;
extern int32_t newYBoundary1;
extern int32_t newYBoundary2;
extern int32_t waterLevel;

// ---- procedures ----

// Missing files are skipped: the data they would fill stays as it was.
void LoadStageFiles();
bool CheckCurrentStageFolder(int32_t index); // true: same folder; false and unchanged: no entry
void ResetCurrentStageFolder();
bool LoadStageFile(const char *name, int32_t index, FileInfo *info); // false: not found
bool LoadActFile(const char *suffix, int32_t index, FileInfo *info); // false: not found; sets actNumber
void Load128x128Mappings(); // a missing file keeps the previous mappings
void LoadStageCollisions(); // a missing file keeps the previous masks
void LoadActLayout();       // a missing file changes nothing
void LoadStageBackground(); // resets layer kinds and scroll offsets, then reads what it finds
void ResetBackgroundSettings();
