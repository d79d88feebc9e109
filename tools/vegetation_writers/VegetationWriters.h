#pragma once
// Writers of vegetation sets (type 22756) and vegetation fields (type 22937)
// in the layout their loaders read (engine/rendering/vegetation/VGT_Field.h).
#include <array>
#include <cstdint>
#include <vector>

#include "tools/bigfile/BigfileBuilder.h"

namespace vegwrite {

constexpr uint16_t kSetType = 22756;
constexpr uint16_t kFieldType = 22937;
constexpr uint32_t kNoKey = 0xFFFFFFFFu;

struct Layer {
    uint8_t kind = 0;            // bit 0: a second model key follows
    uint32_t word = 0xFFFF;      // low 16 bits: the channel mask
    uint32_t modelKey = kNoKey;
    uint32_t secondKey = kNoKey;
};

// A cell at its grid place; its box relative to the field's origin.
struct Cell {
    uint32_t column = 0;
    uint32_t row = 0;
    std::array<float, 6> box{};  // min x, y, z, max x, y, z
};

struct Field {
    uint32_t version = 50;
    std::array<float, 3> origin{};
    uint32_t columns = 0;
    uint32_t rows = 0;
    uint32_t cellSize = 10;
    std::array<float, 4> distances{0.0f, 100.0f, 100.0f, 100.0f};   // as stored (0 and 100: defaults)
    uint32_t interactors = 1;                                     // as stored (1: the default)
    std::vector<Layer> layers;
    std::vector<Cell> cells;     // the cells that exist; every other place has none
};

// The keys the field's layers name, in the order the loader takes them.
std::vector<uint32_t> fieldKeys(const Field& f);
// The payload: the header, the layers, the cell table (version 49 and up)
// and one cell record per stored place. Versions 48 and 49 store the grid
// with the row count as stride: a cell whose place has no stored slot there
// is left out; version 48, which has no cell table, stores a cell in every
// place (those without one get a zero box).
std::vector<uint8_t> writeFieldData(const Field& f);
bigbuild::Entry fieldEntry(uint32_t key, const Field& f);

// A set naming fields by key.
std::vector<uint8_t> writeSetData(const std::vector<uint32_t>& fieldKeys);
bigbuild::Entry setEntry(uint32_t key, const std::vector<uint32_t>& fieldKeys);

}  // namespace vegwrite
