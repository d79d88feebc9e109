#pragma once
// The classic shader variant set (bigfile type 1233) as its loader reads it:
// a key count and keys (none is used), a stage byte (0 vertex, 1 pixel), a
// u16 variant count, then per variant a u32 byte size and, when the size is
// not 0, the function tokens and a u32 key word. Little-endian. Damaged
// variants are made on request.
#include <cstdint>
#include <vector>

namespace shaderobjectwriters {

constexpr uint16_t kShaderObjectType = 1233;

struct ShaderVariant {
    std::vector<uint8_t> code;  // empty: a variant of size 0 (no key word follows)
    uint32_t keyWord = 0;
};

struct ShaderObject {
    uint8_t stage = 0;
    std::vector<uint32_t> keys;
    std::vector<ShaderVariant> variants;
    // The count written; -1 writes the number of variants.
    int32_t count = -1;
};

enum class ShaderObjectDamage : uint8_t {
    None,
    Truncated,    // the last byte cut off
    SizePastEnd,  // the last variant's size made larger than what follows
    KeysPastEnd,  // a key count larger than the record holds
};

std::vector<uint8_t> writeShaderObject(const ShaderObject& object,
                                       ShaderObjectDamage damage = ShaderObjectDamage::None);

// The smallest function of the stage the device takes: its version token
// (shader model 2.0) and the end token.
std::vector<uint8_t> minimalFunction(uint8_t stage);

}  // namespace shaderobjectwriters
