#pragma once
// Writers of the world grid's streams (layers, cells and their items) and of
// the small 16-byte world record, the mirror of their readers. Each writes
// into a data stream and a key list, as a record's two cursors read them.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/foundation/base/ByteStream.h"

namespace gridwriters {

constexpr uint32_t kNoKey = 0xFFFFFFFFu;

struct Layer {
    uint8_t kind = 0;
    uint32_t value = 0;
    uint32_t objectKey = kNoKey;
    uint32_t materialKey = kNoKey;          // kind 1
    std::array<uint16_t, 4> values{};       // kind 1
};
void writeLayer(ByteWriter& data, std::vector<uint32_t>& keys, const Layer& layer);

// g[0..8] as the reader stores them; the writer puts them in stream order.
struct Item {
    uint8_t kind = 0;
    std::array<uint16_t, 9> g{};
};
void writeItem(ByteWriter& data, std::vector<uint32_t>& keys, const Item& item);

struct Cell {
    std::array<float, 3> boxMin{};
    std::array<float, 3> boxMax{};
    std::vector<std::vector<Item>> layers;  // one list of items per layer
};
void writeCell(ByteWriter& data, std::vector<uint32_t>& keys, const Cell& cell);

struct SmallRecord {
    uint16_t value = 0;
    std::array<uint8_t, 4> bytes{};
};
void writeSmallRecord(ByteWriter& data, const SmallRecord& record);

}  // namespace gridwriters
