/*
 * Serialises a trail in the layout of its version, which is not itself written, so the reader must
 * learn it elsewhere.
 */
#include "tools/effect_writers/detail/TrailWriter.h"

namespace effectwriters {

void writeTrail(ByteWriter& w, const Trail& t) {
    w.u32(t.colourA);
    w.u32(t.colourB);
    w.f32(t.intensity);
    w.f32(t.lifetime);
    if (t.version >= 7) w.f32(t.rate);
    w.u8(static_cast<uint8_t>(t.anchors.size()));
    for (uint32_t id : t.anchors) w.u32(id);
    if (t.version >= 6) {
        w.u8(t.flags);
        w.u8(t.driftMode);
    } else {
        // Below version 6 only bit 0 survives, moved to 0x80: flags of 0x81 store 0x0080, and
        // driftMode is dropped.
        w.u16((t.flags & 1u) ? 0x80 : 0);
    }
    w.f32(t.stopSpeed);
    w.f32(t.spread);
    if (t.version >= 6 && (t.flags & 0x80u)) {
        w.u32(t.rampWord);
        // With bit 0 clear, the word stands alone and no ramp follows.
        if (t.rampWord & 1u) {
            w.u8(t.rampMode);
            w.u8(t.key1);
            w.u8(t.key2);
            for (uint32_t k : t.keys) w.u32(k);
        }
    }
}

std::vector<uint8_t> trailRecord(const Trail& t) {
    ByteWriter w;
    writeTrail(w, t);
    return w.take();
}

}  // namespace effectwriters
