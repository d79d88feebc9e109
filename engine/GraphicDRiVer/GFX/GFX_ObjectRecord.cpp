/*
 * Takes the graphics sections of a game-object record off its data stream and key list, handing
 * back only the four 16-bit values, a variant key and whether the object's graphics key names
 * something.
 */
#include "engine/GraphicDRiVer/GFX/GFX_ObjectRecord.h"

#include "engine/GraphicDRiVer/GFX/GFX_Visual.h"
#include "engine/base/ByteStream.h"

void GFX_fn_vReadVisual(GFX_st_Visual* pstVisual, ByteReader& data, ByteReader& keys) {
    (void)pstVisual;
    (void)data;
    keys.u32();
}

void GFX_fn_vReadObjectBlock16(uint16_t* puwValues4, ByteReader& data) {
    uint16_t v[4];
    // The values wait in a local array, so a record that ends too early leaves the caller's four
    // untouched.
    for (uint16_t& x : v) x = data.u16();
    data.skip(8);
    if (puwValues4 && data.ok())
        for (int i = 0; i < 4; ++i) puwValues4[i] = v[i];
}

bool GFX_fn_bReadObjectGraphics(GFX_st_EffectSet* pstEffectSet, ByteReader& keys) {
    const uint32_t key = keys.u32();
    (void)pstEffectSet;
    return keys.ok() && key != 0xFFFFFFFFu;
}

uint32_t GFX_fn_ulReadVisualVariantKey(ByteReader& data) { return data.u32(); }
