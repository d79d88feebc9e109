/*
 * Builds, reads and frees environment records and the counted holders that share them. A new
 * record is zeroed and then given its defaults; a new holder gets a record of its own and starts
 * with no references. Reading parses a versioned byte stream into locals and stores the values
 * once the reader has reported no failure.
 */
#include "engine/GraphicDRiVer/GDRV/GDRV_Environment.h"

#include <cstring>

#include "engine/MEMory/MEM.h"
#include "engine/base/ByteStream.h"

void GDRV_fn_vInitEnvironmentDefaults(GDRV_st_Environment* environment) {
    for (auto& slot : environment->aafColours)
        for (float& c : slot) c = 1.0f;
    environment->ulFogMode = 0;
    environment->fFogStart = 0.0f;
    environment->fFogColourScale = 1.0f;
    environment->fFogDensity = 0.3f;
    environment->ulFogColour = 0;
}

GDRV_st_Environment* GDRV_fn_pstNewEnvironment() {
    auto* environment = static_cast<GDRV_st_Environment*>(MEM_fn_pvAlloc(sizeof(GDRV_st_Environment)));
    // The defaults cover just the colour slots and the fog fields, so this clearing is what gives
    // the remaining fields their 0.
    std::memset(static_cast<void*>(environment), 0, sizeof(*environment));
    GDRV_fn_vInitEnvironmentDefaults(environment);
    return environment;
}

void GDRV_fn_vReadEnvironment(GDRV_st_Environment* environment, ByteReader* data, uint8_t* pucVersion) {
    *pucVersion = 0;
    const uint8_t flags = data->u8();
    const uint8_t version = (flags & 0x4) ? data->u8() : 0;
    // Fog colour, density, start and colour scale, then the ambient position.
    const uint32_t fogColour = data->u32();
    const float fogDensity = data->f32();
    const float fogStart = data->f32();
    const float fogColourScale = data->f32();
    data->skip(3 * 4);
    float colours[6][3];
    for (auto& colour : colours)
        for (float& c : colour) c = data->f32();
    if (version >= 1) data->skip(4 * 4);   // key masks A, B, C and E
    if (version >= 2) data->skip(4);       // key mask F
    if (version >= 3) data->skip(4);       // key mask D
    // The sixteen keys take 77 bytes each in version 1, 89 in version 2 and 93 from version 3 on.
    // Version 2 thus skips 16 + 4 + 16 x 89 = 1,444 bytes after the colours.
    if (version >= 1) data->skip(16u * (version >= 3 ? 93u : version == 2 ? 89u : 77u));
    if (version >= 4) data->f32();          // sky value
    // One check covers the whole record, which is why nothing is stored before it.
    if (!data->ok()) return;
    // Flags 0x0D (fog on, version byte present, kind 1) are stored as 0x09.
    environment->ulFogMode = flags & ~0x4u;   // bit 2 only announces the version byte
    environment->fFogStart = fogStart;
    environment->fFogColourScale = fogColourScale;
    environment->fFogDensity = fogDensity;
    environment->ulFogColour = fogColour;
    for (int slot = 0; slot < 6; ++slot) {
        for (int c = 0; c < 3; ++c) environment->aafColours[slot][c] = colours[slot][c];
        environment->aafColours[slot][3] = 0.0f;
    }
    *pucVersion = version;
}

WOR_st_EnvironmentHolder* GDRV_fn_pstNewLocalEnvironment() {
    auto* holder = static_cast<WOR_st_EnvironmentHolder*>(MEM_fn_pvAlloc(sizeof(WOR_st_EnvironmentHolder)));
    // The block is not cleared here, so a field added to the holder needs its own start value.
    holder->m_uwReferenceCount = 0;
    holder->m_ucByte = 0;
    holder->m_pstEnvironment = GDRV_fn_pstNewEnvironment();
    holder->m_ulKey = 0xFFFFFFFFu;
    return holder;
}

void GDRV_fn_vReleaseLocalEnvironment(WOR_st_EnvironmentHolder* holder) {
    if (!holder) return;
    // A holder nobody took a reference on goes too, rather than wrapping its count.
    if (holder->m_uwReferenceCount > 1) {
        --holder->m_uwReferenceCount;
        return;
    }
    // The environment goes first because its pointer is read out of the holder.
    MEM_fn_vFree(holder->m_pstEnvironment);
    MEM_fn_vFree(holder);
}

void GDRV_fn_vRelocateLocalEnvironment(WOR_st_EnvironmentHolder* holder) {
    if (!MEM_fn_bBeginRelocation(holder)) return;
    MEM_fn_vRelocate(holder->m_pstEnvironment);
}
