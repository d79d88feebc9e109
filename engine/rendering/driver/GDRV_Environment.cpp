/*
 * Creates, copies, edits and reads environment records, which hold current ambient, fog and sky
 * values beside tables of day keys. Each table has a mask whose bits tell which keys are set;
 * evaluation at a time of day turns the set keys into the current values. The reader accepts
 * several record versions and fills what older ones lack, mostly with defaults. A holder adds a
 * reference count and owns its environment, freeing it together with itself.
 */
#include "engine/rendering/driver/detail/GDRV_Environment.h"

#include <cstring>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"

void GDRV_fn_vInitEnvironmentDefaults(GDRV_st_Environment* environment) {
    GDRV_fn_vInitAmbientCube(&environment->stAmbient, 0xFF404040u);
    environment->ucFogFlags = 0;
    environment->fFogStart = 0.0f;
    environment->fFogColourScale = 1.0f;
    environment->fFogDensity = 0.3f;
    environment->ulFogColour = 0;
    environment->fSky = 0.5f;
    for (GDRV_st_ColourDayKeys& group : environment->astColourKeys) {
        // Only bit 0 is set, so evaluation finds key 0 alone and uses it at every time of day. The
        // other slots still get the same values, so a key whose bit is set later starts out
        // usable.
        group.ulMask = 1;
        for (uint32_t k = 0; k < GDRV_k_DayKeyCount; ++k) {
            for (int c = 0; c < 3; ++c) group.aafColours[k][c] = 0.25f;
            group.aafColours[k][3] = 1.0f;
            group.afIntensities[k] = 1.0f;
        }
    }
    environment->ulMaskD = environment->ulMaskE = environment->ulMaskF = 1;
    for (uint32_t k = 0; k < GDRV_k_DayKeyCount; ++k) {
        environment->afKeysD[k] = 0.5f;
        // Flags, start, colour scale, density and colour, matching the current fog defaults above.
        environment->astFogKeys[k] = GDRV_st_FogDayKey{0, 0.0f, 1.0f, 0.3f, 0};
        environment->aafKeysF[k][0] = 0.0f;
        environment->aafKeysF[k][1] = 0.5f;
        environment->aafKeysF[k][2] = 500.0f;
    }
}

GDRV_st_Environment* GDRV_fn_pstCreateEnvironment() {
    auto* environment = static_cast<GDRV_st_Environment*>(MEM_fn_pvAlloc(sizeof(GDRV_st_Environment)));
    // Clears the fields the defaults leave out, such as fCurrentD and afCurrentF, which hold zero
    // until the first evaluation.
    std::memset(static_cast<void*>(environment), 0, sizeof(*environment));
    GDRV_fn_vInitEnvironmentDefaults(environment);
    return environment;
}

void GDRV_fn_vDestroyEnvironment(GDRV_st_Environment* environment) { MEM_fn_vFree(environment); }

void GDRV_fn_vCopyEnvironment(GDRV_st_Environment* out, const GDRV_st_Environment* environment) {
    if (out != environment) *out = *environment;
}

// Copies the key tables and their masks only; the current ambient, fog and sky values of the
// target stay as they were.
void GDRV_fn_vCopyEnvironmentKeys(GDRV_st_Environment* out, const GDRV_st_Environment* e) {
    if (out == e) return;
    for (int g = 0; g < 3; ++g) out->astColourKeys[g] = e->astColourKeys[g];
    out->ulMaskD = e->ulMaskD;
    std::memcpy(out->afKeysD, e->afKeysD, sizeof out->afKeysD);
    out->ulMaskE = e->ulMaskE;
    std::memcpy(static_cast<void*>(out->astFogKeys), e->astFogKeys, sizeof out->astFogKeys);
    out->ulMaskF = e->ulMaskF;
    std::memcpy(out->aafKeysF, e->aafKeysF, sizeof out->aafKeysF);
}

void GDRV_fn_vSetSkyValue(GDRV_st_Environment* environment, float fValue) { environment->fSky = fValue; }

// This and the three setters below ignore an index past the last key. They leave ulMaskE alone, so
// a key whose bit is clear stores the value but has no effect on evaluation.
void GDRV_fn_vSetFogKeyStart(GDRV_st_Environment* e, uint32_t k, float v) {
    if (k < GDRV_k_DayKeyCount) e->astFogKeys[k].fStart = v;
}
void GDRV_fn_vSetFogKeyColourScale(GDRV_st_Environment* e, uint32_t k, float v) {
    if (k < GDRV_k_DayKeyCount) e->astFogKeys[k].fColourScale = v;
}
void GDRV_fn_vSetFogKeyDensity(GDRV_st_Environment* e, uint32_t k, float v) {
    if (k < GDRV_k_DayKeyCount) e->astFogKeys[k].fDensity = v;
}
void GDRV_fn_vSetFogKeyColour(GDRV_st_Environment* e, uint32_t k, uint32_t argb) {
    if (k < GDRV_k_DayKeyCount) e->astFogKeys[k].ulColour = argb;
}

// The read order is the record layout and must not change. Version 1 adds the colour and fog keys,
// version 2 the F keys, version 3 the D keys and version 4 the sky value. The version reported is
// 0 both for a failed read and for a good version 0 record, so only the reader's state tells them
// apart.
void GDRV_fn_vReadEnvironment(GDRV_st_Environment* environment, ByteReader* data, uint8_t* pucVersion) {
    *pucVersion = 0;
    // Read into a copy: a record cut short changes nothing.
    GDRV_st_Environment next = *environment;
    const uint8_t flags = data->u8();
    // Flags of 0x05 followed by a byte 3 give version 3 and stored fog flags of 0x01.
    const uint8_t version = (flags & 0x4) ? data->u8() : 0;
    // Fog colour, density, start and colour scale, then the ambient position.
    next.ucFogFlags = uint8_t(flags & ~0x4u);   // bit 2 only announces the version byte
    next.ulFogColour = data->u32();
    next.fFogDensity = data->f32();
    next.fFogStart = data->f32();
    next.fFogColourScale = data->f32();
    // A braced list is evaluated from left to right, which keeps the three reads in stream order;
    // ordinary function arguments would not guarantee that.
    next.stAmbient.m_stPosition = {data->f32(), data->f32(), data->f32()};
    for (auto& colour : next.stAmbient.m_aafColors) {
        for (int c = 0; c < 3; ++c) colour[c] = data->f32();
        colour[3] = 0.0f;
    }
    GDRV_st_ColourDayKeys* colourKeys = next.astColourKeys;
    if (version >= 1) {
        for (GDRV_st_ColourDayKeys& group : next.astColourKeys) group.ulMask = data->u32();
        next.ulMaskE = data->u32();
    }
    // A record too old to carry a mask gets 1, so key 0 alone is used.
    next.ulMaskF = version >= 2 ? data->u32() : 1;
    next.ulMaskD = version >= 3 ? data->u32() : 1;
    // The copy started with the old environment's keys, so they are reset here in case the record
    // has none. The F keys get no such reset: below version 2 they keep their previous values.
    for (float& d : next.afKeysD) d = 0.5f;
    if (version >= 1) {
        for (uint32_t k = 0; k < GDRV_k_DayKeyCount; ++k) {
            if (version >= 3) next.afKeysD[k] = data->f32();
            for (int g = 0; g < 3; ++g)
                for (float& c : colourKeys[g].aafColours[k]) c = data->f32();
            for (int g = 0; g < 3; ++g) colourKeys[g].afIntensities[k] = data->f32();
            GDRV_st_FogDayKey& fog = next.astFogKeys[k];
            fog.ucFlags = data->u8();
            fog.fStart = data->f32();
            fog.fColourScale = data->f32();
            fog.fDensity = data->f32();
            fog.ulColour = data->u32();
            if (version >= 2) {
                // The stream stores the third component first, then the first and the second.
                next.aafKeysF[k][2] = data->f32();
                next.aafKeysF[k][0] = data->f32();
                next.aafKeysF[k][1] = data->f32();
            }
        }
    } else {
        // One key per group, made of what was just read.
        for (GDRV_st_ColourDayKeys& group : next.astColourKeys) group.ulMask = 1;
        next.ulMaskE = 1;
        // Every key slot receives the same values, so the result does not depend on the time of
        // day. Groups 0 and 1 repeat ambient colours 0 and 1, and group 2 is white.
        for (uint32_t k = 0; k < GDRV_k_DayKeyCount; ++k) {
            for (int c = 0; c < 4; ++c) {
                colourKeys[0].aafColours[k][c] = next.stAmbient.m_aafColors[0][c];
                colourKeys[1].aafColours[k][c] = next.stAmbient.m_aafColors[1][c];
                colourKeys[2].aafColours[k][c] = 1.0f;
            }
            for (int g = 0; g < 3; ++g) colourKeys[g].afIntensities[k] = 1.0f;
            next.astFogKeys[k] = GDRV_st_FogDayKey{uint8_t(flags), next.fFogStart, next.fFogColourScale,
                                                   next.fFogDensity, next.ulFogColour};
        }
    }
    // Older records leave the sky value the environment already had.
    if (version >= 4) next.fSky = data->f32();
    if (!data->ok()) return;
    *environment = next;
    *pucVersion = version;
}

WOR_st_EnvironmentHolder* GDRV_fn_pstNewLocalEnvironment() {
    auto* holder = static_cast<WOR_st_EnvironmentHolder*>(MEM_fn_pvAlloc(sizeof(WOR_st_EnvironmentHolder)));
    // The creator holds no counted reference: the count starts at 0, and a release at that point
    // frees the holder.
    holder->m_uwReferenceCount = 0;
    holder->m_ucByte = 0;
    holder->m_pstEnvironment = GDRV_fn_pstCreateEnvironment();
    holder->m_ulKey = 0xFFFFFFFFu;
    return holder;
}

// A count of 2 drops to 1 and the holder stays; a count of 1 or 0 frees it.
void GDRV_fn_vReleaseLocalEnvironment(WOR_st_EnvironmentHolder* holder) {
    if (!holder) return;
    // A holder nobody took a reference on goes too, rather than wrapping its count.
    if (holder->m_uwReferenceCount > 1) {
        --holder->m_uwReferenceCount;
        return;
    }
    // The environment goes first, because its pointer is stored in the holder.
    GDRV_fn_vDestroyEnvironment(holder->m_pstEnvironment);
    MEM_fn_vFree(holder);
}

void GDRV_fn_vRelocateLocalEnvironment(WOR_st_EnvironmentHolder* holder) {
    if (!MEM_fn_bBeginRelocation(holder)) return;
    MEM_fn_vRelocate(holder->m_pstEnvironment);
}
