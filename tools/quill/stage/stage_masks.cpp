// Collision masks: a tile's solid pixels to the mask file's height profile, and the surface angles.
#include "tools/quill/stage/stage_model.h"

#include <cmath>

namespace quill::stage {

namespace {

enum { EMPTY = -1 };

// The angle of a straight surface piece going (dx, dy) in picture coordinates (y down), 256 per turn.
uint8_t Chord(int dy, int dx) {
    return uint8_t(std::lround(std::atan2(double(dy), double(dx)) * 128.0 / M_PI) & 255);
}

} // namespace

bool Shape::Contains(double px, double py) const {
    switch (kind) {
        case rectangle: return px >= x && px < x + w && py >= y && py < y + h;
        case ellipse: {
            if (w <= 0 || h <= 0) return false;
            double dx = (px - (x + w / 2)) / (w / 2), dy = (py - (y + h / 2)) / (h / 2);
            return dx * dx + dy * dy <= 1.0;
        }
        case polygon: {
            bool inside = false;
            for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
                auto [xi, yi] = points[i];
                auto [xj, yj] = points[j];
                if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) inside = !inside;
            }
            return inside;
        }
    }
    return false;
}

bool HasSolid(const MaskRecord &record) {
    for (int h : record.heights)
        if (h != EMPTY) return true;
    return false;
}

MaskRecord MaskFromSolid(const SolidGrid &solid) {
    std::array<int, 16> top, bottom;
    bool allReachBottom = true, allReachTop = true;
    for (int x = 0; x < 16; ++x) {
        top[size_t(x)] = bottom[size_t(x)] = EMPTY;
        for (int y = 0; y < 16; ++y) {
            if (!solid[size_t(y)][size_t(x)]) continue;
            if (top[size_t(x)] == EMPTY) top[size_t(x)] = y;
            bottom[size_t(x)] = y;
        }
        if (top[size_t(x)] == EMPTY) continue;
        allReachBottom = allReachBottom && bottom[size_t(x)] == 15;
        allReachTop = allReachTop && top[size_t(x)] == 0;
    }
    MaskRecord record;
    // A column holds one solid run from its height to the bottom (floor type) or from the top to its
    // height (roof type); a shape that is neither keeps the top of each column, which is what
    // standing on it needs.
    record.roof = !allReachBottom && allReachTop;
    record.heights = record.roof ? bottom : top;
    record.angles = SurfaceAngles(record);
    return record;
}

std::array<uint8_t, 4> SurfaceAngles(const MaskRecord &record) {
    // The masks the engine derives from the record.
    std::array<int, 16> floorRow{}, roofRow{}, leftColumn{}, rightColumn{};
    int firstColumn = EMPTY, lastColumn = EMPTY;
    for (int x = 0; x < 16; ++x) {
        int h = record.heights[size_t(x)];
        if (h == EMPTY) continue;
        floorRow[size_t(x)] = record.roof ? 0 : h;
        roofRow[size_t(x)] = record.roof ? h : 15;
        if (firstColumn == EMPTY) firstColumn = x;
        lastColumn = x;
    }
    int firstRow = EMPTY, lastRow = EMPTY;
    for (int y = 0; y < 16; ++y) {
        int left = EMPTY, right = EMPTY;
        for (int x = 0; x < 16; ++x) {
            if (record.heights[size_t(x)] == EMPTY) continue;
            bool covered = record.roof ? roofRow[size_t(x)] >= y : floorRow[size_t(x)] <= y;
            if (!covered) continue;
            if (left == EMPTY) left = x;
            right = x;
        }
        leftColumn[size_t(y)] = left;
        rightColumn[size_t(y)] = right;
        if (left == EMPTY) continue;
        if (firstRow == EMPTY) firstRow = y;
        lastRow = y;
    }

    // Each surface is walked with the solid part on its right: the floor left to right, the right
    // wall downwards, the roof right to left, the left wall upwards. Flat ones give 0, 64, 128, 192.
    std::array<uint8_t, 4> angles = {0, 192, 64, 128};
    if (firstColumn != EMPTY && lastColumn > firstColumn) {
        angles[0] =
            Chord(floorRow[size_t(lastColumn)] - floorRow[size_t(firstColumn)], lastColumn - firstColumn);
        angles[3] =
            Chord(roofRow[size_t(firstColumn)] - roofRow[size_t(lastColumn)], firstColumn - lastColumn);
    }
    if (firstRow != EMPTY && lastRow > firstRow) {
        angles[1] = Chord(firstRow - lastRow, leftColumn[size_t(firstRow)] - leftColumn[size_t(lastRow)]);
        angles[2] = Chord(lastRow - firstRow, rightColumn[size_t(lastRow)] - rightColumn[size_t(firstRow)]);
    }
    return angles;
}

std::array<uint8_t, 15> EncodeMaskRecord(const MaskRecord &record) {
    std::array<uint8_t, 15> out{};
    out[0] = uint8_t((record.roof ? 0x10 : 0) | (record.flags & 15));
    for (size_t i = 0; i < 4; ++i) out[1 + i] = record.angles[i];
    for (int x = 0; x < 16; ++x) {
        int h = record.heights[size_t(x)];
        if (h == EMPTY) continue;
        // Two columns per byte, the even one in the high nibble; the first solid-column byte covers
        // columns 8-15, the second columns 0-7.
        out[size_t(5 + x / 2)] |= uint8_t((x & 1) ? (h & 15) : (h & 15) << 4);
        out[x >= 8 ? 13 : 14] |= uint8_t(1 << (x & 7));
    }
    return out;
}

} // namespace quill::stage
