/*
 * Builds cube-map test records in two stages: each slot becomes a block of bytes, then the blocks
 * are joined into a set. Every face is filled with one flat colour, whose red can differ by face.
 * One chosen face can be given a row count that does not fit its level. A separate helper writes a
 * record of four variant keys.
 */
#include "tools/light_writers/detail/CubeMapSets.h"

#include "engine/foundation/base/ByteStream.h"

namespace lightwriters {

namespace {

uint32_t LevelEdge(uint32_t edge, uint32_t level) {
    // Shifting a 32-bit value by 32 or more is undefined, hence the level test. An edge of 4 gives
    // 4, 2, 1, 1 and so on, never 0.
    const uint32_t e = level < 32 ? edge >> level : 0;
    return e ? e : 1;
}

}  // namespace

std::vector<uint8_t> cubeSlotData(const CubeSlot& slot) {
    ByteWriter w;
    w.u32(0);
    w.u32(slot.levels);
    w.u32(slot.edge);
    for (uint32_t level = 0; level < slot.levels; ++level)
        for (uint32_t face = 0; face < 6; ++face) {
            // The signed comparison lets a negative wrongLevel or wrongFace match no face. The
            // altered count sets both the stored size and the number of texels, so the two agree.
            const bool wrong = int32_t(level) == slot.wrongLevel && int32_t(face) == slot.wrongFace;
            const uint32_t n = wrong ? slot.wrongRowCount : LevelEdge(slot.edge, level);
            // The slot's very first face takes its size from the edge.
            if (level != 0 || face != 0) w.u32(n);
            for (uint32_t texel = 0; texel < n * n; ++texel) {
                w.u16(uint16_t(slot.red + slot.faceStep * face));
                w.u16(slot.green);
                w.u16(slot.blue);
                w.u16(0);
            }
        }
    return w.take();
}

std::vector<uint8_t> cubeMapSetRecord(const std::vector<std::vector<uint8_t>>& slots) {
    ByteWriter w;
    for (uint32_t i = 0; i < kCubeMapSlots; ++i) {
        const std::vector<uint8_t> empty;
        // The set has a fixed number of slots: missing ones are written with size 0, and surplus
        // ones are ignored.
        const std::vector<uint8_t>& bytes = i < slots.size() ? slots[i] : empty;
        w.u32(0);
        w.u32(uint32_t(bytes.size()));
        w.bytes(bytes.data(), bytes.size());
    }
    return w.take();
}

std::vector<uint8_t> variantRecord(uint32_t variant1, uint32_t variant8, uint32_t variant4, uint32_t variant2) {
    ByteWriter w;
    // The keys are stored in the order 1, 8, 4, 2, not in numeric order.
    for (uint32_t key : {variant1, variant8, variant4, variant2}) w.u32(key);
    return w.take();
}

}  // namespace lightwriters
