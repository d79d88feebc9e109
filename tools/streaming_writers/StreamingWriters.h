#pragma once
// Writers of the RevudOdoruva grid record (type 20659) and of its cell packs
// (type 21091), as the engine reads them.
//
// Grid body: minimum x, y, z and maximum x, y, z (floats), cell width and
// depth (floats), column and row counts (u32), then per cell, row by row, a
// block {pack key, N, N texture keys}.
// Cell pack body: per texture {key, S = body length + 4, the texture body
// (a type-20705 payload)}.
// Each damaged variant is the smallest change that breaks one rule.
#include <cstdint>
#include <vector>

#include "tools/bigfile/BigfileBuilder.h"

namespace stxwriters {

constexpr uint16_t kGridType = 20659;
constexpr uint16_t kCellPackType = 21091;
constexpr uint32_t kNoKey = 0xFFFFFFFFu;

struct Cell {
    uint32_t packKey = kNoKey;
    std::vector<uint32_t> textureKeys;
};

enum class GridDamage : uint8_t {
    None,
    CutBox,          // the body ends inside the 40-byte box
    CutCellBlock,    // the last cell's block loses its last key
    CountPastEnd,    // the last cell's count names more keys than follow
    ZeroWidth,       // a cell width of 0
    NaNDepth,        // a cell depth that is not a number
    TooManyCells,    // a cell size that cuts the box into more cells than blocks follow
    NegativeWidth,   // a cell width below 0
    InfiniteWidth,   // a cell width that is not finite
};

struct Grid {
    float min[3] = {0.0f, 0.0f, 0.0f};
    float max[3] = {0.0f, 0.0f, 0.0f};
    float cellWidth = 1.0f;
    float cellDepth = 1.0f;
    uint32_t columns = 0;            // written as given (the engine computes its own)
    uint32_t rows = 0;
    std::vector<Cell> cells;         // row by row
    std::vector<uint32_t> keys;      // the record's key list
};

// A grid of columns x rows cells of the given size from (x0, y0), z from z0
// to z1; cell i names pack packKeys[i] (kNoKey when the list is shorter) and
// the keys textureKeys[i].
Grid layout(float x0, float y0, float z0, float z1, float width, float depth, uint32_t columns, uint32_t rows);

std::vector<uint8_t> writeGridBody(const Grid& grid, GridDamage damage = GridDamage::None);
bigbuild::Entry gridEntry(uint32_t key, const Grid& grid, GridDamage damage = GridDamage::None);

struct PackItem {
    uint32_t key = kNoKey;
    std::vector<uint8_t> body;       // a texture payload (type 20705)
};

enum class PackDamage : uint8_t {
    None,
    CutItemHeader,   // the last item ends inside its key and size
    SizeBelowFour,   // the last item's S is 3
    SizePastEnd,     // the last item's S runs one byte past the record
};

std::vector<uint8_t> writeCellPackBody(const std::vector<PackItem>& items, PackDamage damage = PackDamage::None);
bigbuild::Entry cellPackEntry(uint32_t key, const std::vector<PackItem>& items, PackDamage damage = PackDamage::None);

// A side x side A8R8G8B8 texture of one level filled with one colour.
std::vector<uint8_t> solidTexture(uint16_t side, uint32_t argb);

}  // namespace stxwriters
