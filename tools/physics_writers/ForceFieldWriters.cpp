/*
 * Turns a force field into bytes in two forms around one shared body. The entry form puts the key
 * count and keys in front, while the bigfile form keeps the keys beside the payload. Damaged
 * variants are cut or patched copies of the entry form.
 */
#include "tools/physics_writers/detail/ForceFieldWriters.h"

#include "engine/foundation/base/ByteStream.h"
#include "engine/simulation/physics/PHY_Dynamics.h"

namespace ffwrite {

std::vector<uint8_t> forceFieldBody(const Field& f) {
    ByteWriter w;
    w.u8(f.kind);
    w.i32(f.words[0]);
    w.i32(f.words[1]);
    w.u16(PHY_fn_uwFloatToHalf(f.duration));
    w.u16(PHY_fn_uwFloatToHalf(f.strength));
    // No parameter count is written, so the caller must supply as many as the kind takes.
    for (float p : f.parameters) w.f32(p);
    return w.take();
}

std::vector<uint8_t> forceFieldEntry(const Field& f) {
    ByteWriter w;
    w.u32(static_cast<uint32_t>(f.keys.size()));
    for (uint32_t k : f.keys) w.u32(k);
    const std::vector<uint8_t> body = forceFieldBody(f);
    w.bytes(body.data(), body.size());
    return w.take();
}

bigbuild::Entry zoneEntry(uint32_t key, const Field& f) {
    bigbuild::Entry e;
    e.key = key;
    e.type = kDynamicsZoneType;
    e.keys = f.keys;
    e.payload = forceFieldBody(f);
    return e;
}

std::vector<Damaged> damagedForceFields(const Field& f) {
    std::vector<Damaged> out;
    const std::vector<uint8_t> good = forceFieldEntry(f);
    for (size_t n = 0; n < good.size(); ++n)
        out.push_back({"cut at " + std::to_string(n), std::vector<uint8_t>(good.begin(), good.begin() + n)});
    std::vector<uint8_t> kind = good;
    // The kind is the body's first byte, past the count and keys: with one key, at 4 + 4 = 8.
    kind[4 + 4 * f.keys.size()] = 4;
    out.push_back({"kind 4", kind});
    std::vector<uint8_t> keys = good;
    keys[0] = 0xFF;
    keys[1] = 0xFF;
    out.push_back({"key count past the entry", keys});
    return out;
}

}  // namespace ffwrite
