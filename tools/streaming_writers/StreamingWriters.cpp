/*
 * Builds grid records and cell packs as byte vectors, either well formed or with one chosen
 * damage. layout derives the box and makes empty cells, which the caller then fills with pack and
 * texture keys. The two body writers turn the structures into bytes, and the two entry functions
 * wrap those bytes with a key and a type for the bigfile builder. solidTexture makes a body that
 * can go into a pack item.
 */
#include "tools/streaming_writers/StreamingWriters.h"

#include <limits>

#include "engine/foundation/base/ByteStream.h"
#include "tools/texture_writers/TextureWriter.h"

namespace stxwriters {

// The upper corner is derived from the cell size, so box and counts agree: x0 = 0, width 32 and 4
// columns give a maximum x of 128.
Grid layout(float x0, float y0, float z0, float z1, float width, float depth, uint32_t columns, uint32_t rows) {
    Grid g;
    g.min[0] = x0;
    g.min[1] = y0;
    g.min[2] = z0;
    g.max[0] = x0 + width * float(columns);
    g.max[1] = y0 + depth * float(rows);
    g.max[2] = z1;
    g.cellWidth = width;
    g.cellDepth = depth;
    g.columns = columns;
    g.rows = rows;
    // Each cell starts with kNoKey and no texture keys. The cast widens the product to size_t
    // before multiplying.
    g.cells.resize(size_t(columns) * rows);
    return g;
}

std::vector<uint8_t> writeGridBody(const Grid& grid, GridDamage damage) {
    ByteWriter w;
    for (float v : grid.min) w.f32(v);
    for (float v : grid.max) w.f32(v);
    w.f32(damage == GridDamage::ZeroWidth       ? 0.0f
          : damage == GridDamage::NegativeWidth ? -grid.cellWidth
          : damage == GridDamage::InfiniteWidth ? std::numeric_limits<float>::infinity()
                                                : grid.cellWidth);
    // TooManyCells shrinks the depth but leaves box, counts and blocks alone: a depth of 32
    // becomes 0.5, so 64 times as many rows fit the same box.
    w.f32(damage == GridDamage::NaNDepth ? std::numeric_limits<float>::quiet_NaN()
          : damage == GridDamage::TooManyCells ? grid.cellDepth / 64.0f
                                               : grid.cellDepth);
    w.u32(grid.columns);
    w.u32(grid.rows);
    for (size_t i = 0; i < grid.cells.size(); ++i) {
        const Cell& c = grid.cells[i];
        const bool last = i + 1 == grid.cells.size();
        w.u32(c.packKey);
        // CountPastEnd raises the number without adding a key, so a reader looks for four bytes
        // that do not follow.
        w.u32(static_cast<uint32_t>(c.textureKeys.size()) + (last && damage == GridDamage::CountPastEnd ? 1 : 0));
        for (size_t k = 0; k < c.textureKeys.size(); ++k) {
            // The count above still includes the dropped key. The last cell needs at least one key
            // for this damage to change anything.
            if (last && damage == GridDamage::CutCellBlock && k + 1 == c.textureKeys.size()) break;
            w.u32(c.textureKeys[k]);
        }
    }
    std::vector<uint8_t> bytes = w.take();
    // Eight floats and the column count make 36 bytes, so the row count is the first field lost.
    if (damage == GridDamage::CutBox) bytes.resize(36);
    return bytes;
}

bigbuild::Entry gridEntry(uint32_t key, const Grid& grid, GridDamage damage) {
    bigbuild::Entry e;
    e.key = key;
    e.type = kGridType;
    // The key list is copied as given; keys named in the cells are not added to it.
    e.keys = grid.keys;
    e.payload = writeGridBody(grid, damage);
    return e;
}

std::vector<uint8_t> writeCellPackBody(const std::vector<PackItem>& items, PackDamage damage) {
    ByteWriter w;
    for (size_t i = 0; i < items.size(); ++i) {
        const bool last = i + 1 == items.size();
        // The size counts its own four bytes: a body of 100 bytes gives 104.
        const uint32_t s = static_cast<uint32_t>(items[i].body.size()) + 4;
        w.u32(items[i].key);
        // Four bytes of key and two of size remain of the eight-byte item header.
        if (last && damage == PackDamage::CutItemHeader) {
            w.u16(static_cast<uint16_t>(s));
            break;
        }
        // Both size damages change the number alone; the body still follows in full.
        w.u32(last && damage == PackDamage::SizeBelowFour ? 3u : last && damage == PackDamage::SizePastEnd ? s + 1 : s);
        w.bytes(items[i].body.data(), items[i].body.size());
    }
    return w.take();
}

bigbuild::Entry cellPackEntry(uint32_t key, const std::vector<PackItem>& items, PackDamage damage) {
    bigbuild::Entry e;
    e.key = key;
    e.type = kCellPackType;
    e.payload = writeCellPackBody(items, damage);
    return e;
}

std::vector<uint8_t> solidTexture(uint16_t side, uint32_t argb) {
    texwriters::Texture t;
    t.width = t.height = side;
    t.levels = 1;
    t.formatClass = 5;
    // Bytes go in lowest first: 0x11223344 is stored as 44 33 22 11.
    for (uint32_t i = 0; i < uint32_t(side) * side; ++i)
        t.levelData.insert(t.levelData.end(), {uint8_t(argb), uint8_t(argb >> 8), uint8_t(argb >> 16), uint8_t(argb >> 24)});
    return texwriters::writeTexture(t);
}

}  // namespace stxwriters
