/*
 * Builds an effect resource record by putting the counted key list in front of a versioned stream
 * of components, whose payloads arrive already serialised.
 */
#include "tools/effect_writers/detail/EffectResourceWriter.h"

namespace effectwriters {

void writeEffectStream(ByteWriter& w, const EffectResource& r) {
    w.u32(r.version);
    w.u16(r.flags);
    // The count takes one byte, so a resource may hold at most 255 components if it is to match
    // the records that follow.
    w.u8(static_cast<uint8_t>(r.components.size()));
    for (const EffectComponent& c : r.components) {
        w.u32(c.kind);
        w.u32(c.id);
        if (r.version >= 4) {
            for (const auto& row : c.offset)
                for (float f : row) w.f32(f);
        } else {
            for (float f : c.position) w.f32(f);
            for (float f : c.direction) w.f32(f);
        }
        for (float f : c.scale) w.f32(f);
        if (r.version >= 1) {
            w.u8(c.option);
            w.u32(c.startEvents);
            w.u32(c.stopEvents);
        }
        if (r.version >= 3) w.i32(c.extra);
        // No length precedes the payload, so its own format has to show where the next component
        // starts.
        w.bytes(c.payload.data(), c.payload.size());
    }
}

std::vector<uint8_t> effectResourceRecord(const EffectResource& r) {
    ByteWriter w;
    w.u32(static_cast<uint32_t>(r.keys.size()));
    for (uint32_t k : r.keys) w.u32(k);
    writeEffectStream(w, r);
    return w.take();
}

}  // namespace effectwriters
