// Layers and backgrounds: the act layout (foreground grid, title card, placed objects, boundaries) and
// Backgrounds.bin (parallax tables and background layers), plus the per-start scroll resets.
#include "engine/io/io.h"         // to read act and background files
#include "engine/script/script.h" // for Entity, TEMP_ENTITY_START and objectEntityList
#include "engine/stage/stage.h"

#include <string.h>

// Layers, parallax and deformation: backgrounds per stage folder, the foreground per stage start;
// scripts and drawing change them during play.
TileLayer stageLayouts[LAYER_COUNT];
ParallaxTable hParallax;
ParallaxTable vParallax;
int32_t bgDeformationData0[DEFORMATION_SIZE];
int32_t bgDeformationData1[DEFORMATION_SIZE];
int32_t bgDeformationData2[DEFORMATION_SIZE];
int32_t bgDeformationData3[DEFORMATION_SIZE];
uint8_t activeTileLayers[DRAWLAYER_POSITION_COUNT];
uint8_t tLayerMidPoint;

// Set by every act layout load; boundaries are then moved by scripts and eased by the camera.
char titleCardText[TITLECARD_SIZE];
uint8_t titleCardWord2;
int32_t curXBoundary1;
int32_t curXBoundary2;
int32_t curYBoundary1;
int32_t curYBoundary2;
int32_t newXBoundary1;
int32_t newXBoundary2;
int32_t newYBoundary1;
int32_t newYBoundary2;
int32_t waterLevel;

enum {
    FIRST_PLACED_ENTITY = 32, // the act layout places objects from entity 32 up to the temporary zone
    CHUNK_PIXELS = 128,
    CHUNK_ROW_BYTES = 256 * 2, // one layer row of uint16 chunk numbers at the widest
    SCROLL_RUN_MARK = 0xFF
};

static uint8_t ReadByte() {
    uint8_t value = 0;
    FileRead(&value, 1);
    return value;
}

static uint16_t ReadUInt16() {
    uint8_t bytes[2] = {};
    FileRead(bytes, 2);
    return (uint16_t)(bytes[0] | bytes[1] << 8);
}

static int32_t ReadInt32() {
    uint8_t bytes[4] = {};
    FileRead(bytes, 4);
    return (int32_t)((uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 |
                     (uint32_t)bytes[3] << 24);
}

// Width and height fields are two bytes each; only the first byte counts.
static uint8_t ReadSizeField() {
    uint8_t bytes[2] = {};
    FileRead(bytes, 2);
    return bytes[0];
}

static void ReadChunkRows(TileLayer *layer) {
    uint8_t row[CHUNK_ROW_BYTES];
    for (int32_t y = 0; y < layer->heightInChunks; ++y) {
        FileRead(row, layer->widthInChunks * 2);
        for (int32_t x = 0; x < layer->widthInChunks; ++x)
            layer->chunkMap[y * 256 + x] = (uint16_t)(row[x * 2] | row[x * 2 + 1] << 8);
    }
}

// Optional object fields in the order of their attribute bits (bit 15 carries none).
static void ReadObjectFields(Entity *entity, uint16_t attributes) {
    if (attributes & 0x0001) entity->state = ReadInt32();
    if (attributes & 0x0002) entity->direction = ReadByte();
    if (attributes & 0x0004) entity->scale = ReadInt32();
    if (attributes & 0x0008) entity->rotation = ReadInt32();
    if (attributes & 0x0010) entity->drawOrder = ReadByte();
    if (attributes & 0x0020) entity->priority = ReadByte();
    if (attributes & 0x0040) entity->alpha = ReadByte();
    if (attributes & 0x0080) entity->animation = ReadByte();
    if (attributes & 0x0100) entity->animationSpeed = ReadInt32();
    if (attributes & 0x0200) entity->frame = ReadByte();
    if (attributes & 0x0400) entity->inkEffect = ReadByte();
    if (attributes & 0x0800) entity->values[0] = ReadInt32();
    if (attributes & 0x1000) entity->values[1] = ReadInt32();
    if (attributes & 0x2000) entity->values[2] = ReadInt32();
    if (attributes & 0x4000) entity->values[3] = ReadInt32();
}

void LoadActLayout() {
    FileInfo info;
    if (!LoadActFile(".bin", stageListPosition, &info)) return;

    // Title card: the characters past the buffer are read to stay in step but not kept, and the
    // second-word index never points beyond the kept text.
    uint8_t length = ReadByte();
    int32_t kept = length < TITLECARD_SIZE - 1 ? length : TITLECARD_SIZE - 1;
    titleCardWord2 = (uint8_t)kept;
    for (int32_t i = 0; i < length; ++i) {
        char c = (char)ReadByte();
        if (i >= kept) continue;
        titleCardText[i] = c;
        if (c == '-') titleCardWord2 = (uint8_t)(i + 1);
    }
    titleCardText[kept] = 0;

    FileRead(activeTileLayers, DRAWLAYER_POSITION_COUNT);
    tLayerMidPoint = ReadByte();

    TileLayer *layer = &stageLayouts[0];
    layer->widthInChunks = ReadSizeField();
    layer->heightInChunks = ReadSizeField();
    curXBoundary1 = newXBoundary1 = 0;
    curYBoundary1 = newYBoundary1 = 0;
    curXBoundary2 = newXBoundary2 = layer->widthInChunks * CHUNK_PIXELS;
    curYBoundary2 = newYBoundary2 = layer->heightInChunks * CHUNK_PIXELS;
    waterLevel = layer->heightInChunks * CHUNK_PIXELS + CHUNK_PIXELS;

    ClearToZero(layer->chunkMap, sizeof layer->chunkMap);
    ReadChunkRows(layer);

    // Placements beyond the stage zone of the entity table are dropped.
    int32_t objectCount = ReadUInt16();
    if (objectCount > TEMP_ENTITY_START - FIRST_PLACED_ENTITY)
        objectCount = TEMP_ENTITY_START - FIRST_PLACED_ENTITY;
    for (int32_t k = 0; k < objectCount; ++k) {
        Entity *entity = &objectEntityList[FIRST_PLACED_ENTITY + k];
        uint16_t attributes = ReadUInt16();
        entity->type = ReadByte();
        entity->propertyValue = ReadByte();
        entity->xPos = ReadInt32();
        entity->yPos = ReadInt32();
        ReadObjectFields(entity, attributes);
    }

    layer->layerKind = LAYER_HSCROLL;
    CloseFile();
}

static void ReadParallaxTable(ParallaxTable *table) {
    table->entryCount = ReadByte();
    for (int32_t i = 0; i < table->entryCount; ++i) {
        table->relativeSpeed[i] = ReadUInt16();
        table->constantSpeed[i] = ReadByte() << 10;
        table->waveEnabled[i] = ReadByte();
        table->scrollOffset[i] = 0;
    }
}

// Run-length coded scroll indices: a byte other than 0xFF is one entry; 0xFF v n writes n - 1
// entries of v (n = 0 writes 255); 0xFF 0xFF ends the table. Entries past the table are dropped, and
// decoding also ends with the file so a stream without its end mark cannot run on.
static void ReadScrollIndices(uint8_t *map) {
    int32_t position = 0;
    while (!ReachedEndOfFile()) {
        uint8_t value = ReadByte();
        int32_t count = 1;
        if (value == SCROLL_RUN_MARK) {
            value = ReadByte();
            if (value == SCROLL_RUN_MARK) return;
            count = (uint8_t)(ReadByte() - 1);
        }
        for (int32_t i = 0; i < count && position < SCROLLINDEX_SIZE; ++i) map[position++] = value;
    }
}

void LoadStageBackground() {
    for (int32_t i = 0; i < LAYER_COUNT; ++i) {
        stageLayouts[i].layerKind = LAYER_NONE;
        stageLayouts[i].waveOffset = 0;
        stageLayouts[i].waveOffsetWater = 0;
    }
    for (int32_t i = 0; i < PARALLAX_COUNT; ++i) {
        hParallax.scrollOffset[i] = 0;
        vParallax.scrollOffset[i] = 0;
    }
    ClearToZero(stageLayouts[0].scrollIndexMap, sizeof stageLayouts[0].scrollIndexMap);

    FileInfo info;
    if (!LoadStageFile("Backgrounds.bin", stageListPosition, &info)) return;

    // Only layers 1-8 exist; further records are not read.
    int32_t layerCount = ReadByte();
    if (layerCount > LAYER_COUNT - 1) layerCount = LAYER_COUNT - 1;
    ReadParallaxTable(&hParallax);
    ReadParallaxTable(&vParallax);

    for (int32_t i = 1; i <= layerCount; ++i) {
        TileLayer *layer = &stageLayouts[i];
        layer->widthInChunks = ReadSizeField();
        layer->heightInChunks = ReadSizeField();
        layer->layerKind = ReadByte();
        layer->relativeSpeed = ReadUInt16();
        layer->constantSpeed = ReadByte() << 10;
        layer->scrollOffset = 0;
        ClearToZero(layer->chunkMap, sizeof layer->chunkMap);
        ClearToZero(layer->scrollIndexMap, sizeof layer->scrollIndexMap);
        ReadScrollIndices(layer->scrollIndexMap);
        ReadChunkRows(layer);
    }
    CloseFile();
}

void ResetBackgroundSettings() {
    for (int32_t i = 0; i < LAYER_COUNT; ++i) {
        stageLayouts[i].waveOffset = 0;
        stageLayouts[i].waveOffsetWater = 0;
        stageLayouts[i].scrollOffset = 0;
    }
    for (int32_t i = 0; i < PARALLAX_COUNT; ++i) {
        hParallax.scrollOffset[i] = 0;
        vParallax.scrollOffset[i] = 0;
    }
    memset(bgDeformationData0, 0, sizeof bgDeformationData0);
    memset(bgDeformationData1, 0, sizeof bgDeformationData1);
    memset(bgDeformationData2, 0, sizeof bgDeformationData2);
    memset(bgDeformationData3, 0, sizeof bgDeformationData3);
}
