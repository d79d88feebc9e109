/*
 * Appends layers, cells, items and small records to streams the caller owns, with keys going to a
 * list apart from the data. writeCell writes its box and then passes each item to writeItem, so
 * the order of the appends is the format itself.
 */
#include "tools/world_writers/detail/GridWriters.h"

namespace gridwriters {

void writeLayer(ByteWriter& data, std::vector<uint32_t>& keys, const Layer& layer) {
    data.u8(layer.kind);
    data.u32(layer.value);
    keys.push_back(layer.objectKey);
    if (layer.kind == 1) {
        keys.push_back(layer.materialKey);
        for (uint16_t v : layer.values) data.u16(v);
    }
}

void writeItem(ByteWriter& data, std::vector<uint32_t>& keys, const Item& item) {
    data.u8(item.kind);
    for (int i = 0; i < 8; ++i) data.u8(0);
    keys.push_back(kNoKey);
    if (item.kind > 1) return;
    // Position i of the stream holds g[kOrder[i]], so g[4], g[5] and g[3] come first. Kind 0 stops
    // after seven values, which leaves out g[7] and g[8].
    static constexpr int kOrder[] = {4, 5, 3, 0, 1, 2, 6, 7, 8};
    const int n = item.kind == 0 ? 7 : 9;
    for (int i = 0; i < n; ++i) data.u16(item.g[kOrder[i]]);
    data.u32(0);
}

void writeCell(ByteWriter& data, std::vector<uint32_t>& keys, const Cell& cell) {
    for (float v : cell.boxMin) data.f32(v);
    for (float v : cell.boxMax) data.f32(v);
    for (const std::vector<Item>& items : cell.layers) {
        data.u32(static_cast<uint32_t>(items.size()));
        for (const Item& item : items) writeItem(data, keys, item);
    }
}

void writeSmallRecord(ByteWriter& data, const SmallRecord& record) {
    data.u32(record.value);
    for (uint8_t b : record.bytes) data.u8(b);
    data.u32(0);
    data.u32(0);
}

}  // namespace gridwriters
