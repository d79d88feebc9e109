/*
 * Writes a shader object's keys, stage and variants as one stream, with optional damage, and
 * supplies a minimal function as variant code.
 */
#include "tools/material_writers/detail/ShaderObjectWriter.h"

#include "engine/foundation/base/ByteStream.h"

namespace shaderobjectwriters {

std::vector<uint8_t> writeShaderObject(const ShaderObject& object, ShaderObjectDamage damage) {
    ByteWriter w;
    w.u32(static_cast<uint32_t>(object.keys.size()) + (damage == ShaderObjectDamage::KeysPastEnd ? 1000u : 0u));
    for (uint32_t key : object.keys) w.u32(key);
    w.u8(object.stage);
    // A count of 0 or more is written as given, while the loop still writes all variants.
    w.u16(static_cast<uint16_t>(object.count < 0 ? object.variants.size() : static_cast<size_t>(object.count)));
    size_t lastSize = 0;
    for (const ShaderVariant& v : object.variants) {
        lastSize = w.size();
        w.u32(static_cast<uint32_t>(v.code.size()));
        if (v.code.empty()) continue;
        w.bytes(v.code.data(), v.code.size());
        w.u32(v.keyWord);
    }
    std::vector<uint8_t> bytes = w.take();
    if (damage == ShaderObjectDamage::Truncated && !bytes.empty()) bytes.pop_back();
    // lastSize marks the last variant's size word, which is patched in place, low byte first. With
    // 8 code bytes it becomes 72, though only the code and the 4-byte key word follow.
    if (damage == ShaderObjectDamage::SizePastEnd && !object.variants.empty()) {
        const uint32_t size = static_cast<uint32_t>(object.variants.back().code.size()) + 64;
        for (size_t i = 0; i < 4; ++i) bytes[lastSize + i] = static_cast<uint8_t>(size >> (8 * i));
    }
    return bytes;
}

std::vector<uint8_t> minimalFunction(uint8_t stage) {
    ByteWriter w;
    w.u32(stage == 0 ? 0xFFFE0200u : 0xFFFF0200u);
    w.u32(0x0000FFFFu);
    return w.take();
}

}  // namespace shaderobjectwriters
