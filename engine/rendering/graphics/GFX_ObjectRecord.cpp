/*
 * Reads the visual section of an object record, which is spread over a data stream and a key
 * stream, and the small blocks that go with it. The section is first parsed whole into a local
 * struct, so a record that is cut short changes nothing in the visual. Its values are then
 * applied, and the model, colour streams and texture are requested from the loader by key. The
 * model arrives as the source model, and a completion callback makes it the visual's model.
 */
#include "engine/rendering/graphics/detail/GFX_ObjectRecord.h"

#include "engine/rendering/graphics/detail/GFX_EffectResource.h"
#include "engine/rendering/graphics/detail/GFX_Visual.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"

namespace {

constexpr uint32_t k_ObrLastVersion = 4;
constexpr uint32_t k_ObrNoKey = 0xFFFFFFFFu;
constexpr uint32_t k_ObrSettingsNoTexture = 0x800;

// The section as the file holds it.
struct ObrVisualSection {
    uint32_t ulVersion;
    uint32_t ulFileFlags;
    uint32_t ulModelKey;
    uint16_t uwWord;
    uint16_t uwMask;
    uint8_t ucFileByte;
    bool bDrawFactor;
    float fDrawFactor;
    float afExtraFirst[3];
    uint32_t ulExtraByte;
    float afExtraSecond[4];
    uint32_t aulExtraWords[3];
    uint8_t ucStreamCount;
    // The count is read from one byte, so 255 slots hold the most a file can name.
    uint32_t aulStreamKeys[255];
    uint32_t ulSettings;
    uint32_t ulTextureKey;
    float fSecondSetting;
    uint8_t ucFileByte2;
};

// Reads the whole section; false when it runs past either stream.
bool ObrParse(ObrVisualSection* s, ByteReader& data, ByteReader& keys) {
    s->ulVersion = data.u32();
    s->ulFileFlags = data.u32();
    s->ulModelKey = keys.u32();
    if (data.ok() && s->ulVersion > k_ObrLastVersion)
        DBG_fn_vError("Visual: section version %u is newer than %u; read as %u\n", s->ulVersion, k_ObrLastVersion,
                      k_ObrLastVersion);
    // A newer section is read with the layout of version 4; whatever it adds after that is left
    // unread in the streams.
    const uint32_t version = s->ulVersion > k_ObrLastVersion ? k_ObrLastVersion : s->ulVersion;
    const uint32_t f = s->ulFileFlags;
    s->uwWord = data.u16();
    s->uwMask = data.u16();
    s->ucFileByte = (f & GFX_k_VisualKeepsGroupByte) ? data.u8() : 0;
    s->bDrawFactor = false;
    if (f & GFX_k_VisualLinkedToLights) {
        // Version 0 has four bytes here whenever the light flag is set, and they are dropped.
        // Later versions store the factor only if its own flag is set too.
        if (version == 0) {
            data.skip(4);
        } else if (f & GFX_k_VisualKeepsDrawFactor) {
            s->bDrawFactor = true;
            s->fDrawFactor = data.f32();
        }
    }
    if (f & GFX_k_VisualExtra) {
        for (float& x : s->afExtraFirst) x = data.f32();
        s->ulExtraByte = data.u32();
        for (float& x : s->afExtraSecond) x = data.f32();
        for (uint32_t& x : s->aulExtraWords) x = data.u32();
    }
    s->ucStreamCount = 0;
    if (f & GFX_k_VisualColorStreams) {
        s->ucStreamCount = data.u8();
        for (uint32_t i = 0; i < s->ucStreamCount; ++i) s->aulStreamKeys[i] = keys.u32();
        // The key stream carries a second run of words, one per colour stream, that is passed
        // over: 3 streams take 24 bytes in all.
        keys.skip(size_t(s->ucStreamCount) * 4u);
    }
    s->ulSettings = 887;
    s->ulTextureKey = k_ObrNoKey;
    if (version >= 2) {
        s->ulSettings = data.u32();
        s->ulTextureKey = keys.u32();
    }
    s->fSecondSetting = version >= 3 ? data.f32() : 1.0f;
    s->ucFileByte2 = version >= 4 ? data.u8() : 0;
    return data.ok() && keys.ok();
}

}  // namespace

// Load callback: the first value is the visual given when the group was opened. Without a source
// model the current model stays.
void GFX_fn_vCompleteVisualModel(uintptr_t ulVisual, uintptr_t, uintptr_t, uintptr_t) {
    auto* v = reinterpret_cast<GFX_st_Visual*>(ulVisual);
    if (v && v->m_pstSourceModel) GFX_fn_vSetVisualModel(v, v->m_pstSourceModel);
}

void GFX_fn_vSkipVisual(ByteReader& data, ByteReader& keys) {
    ObrVisualSection s{};
    if (!ObrParse(&s, data, keys)) DBG_fn_vError("Visual: the visual section of an object record is cut short\n");
}

// True means only that the model request was accepted; without a loader the result is false
// although the other values were applied. A null visual still moves both streams past the section.
bool GFX_fn_bReadVisual(GFX_st_Visual* v, uintptr_t ulCallerValue, ByteReader& data, ByteReader& keys) {
    ObrVisualSection s{};
    if (!ObrParse(&s, data, keys)) {
        DBG_fn_vError("Visual: the visual section of an object record is cut short\n");
        return false;
    }
    if (!v) return false;
    const uint32_t f = s.ulFileFlags;
    GFX_fn_vSetVisualFlags(v, v->m_ulFlags | f);
    v->m_uwFileWord = s.uwWord;
    v->m_uwCurrentWord = s.uwWord;
    // The file holds the upper eight group bits inverted: 0x0003 becomes 0xFF03, which admits
    // groups 1, 2 and 9 to 16.
    v->m_uwLightMask = uint16_t(s.uwMask ^ 0xFF00u);

    bool accepted = false;
    if (LOA_g_pstLoader) {
        LOA_fn_vOpenLoadGroup(GFX_fn_vCompleteVisualModel, 1, reinterpret_cast<uintptr_t>(v), 0, 0, ulCallerValue);
        void** destination = reinterpret_cast<void**>(&v->m_pstSourceModel);
        // A source model held already keeps its reference until the new one replaces it.
        GRO_st_Model* previous = v->m_pstSourceModel;
        accepted = LOA_fn_bRequestLoadAs(s.ulModelKey, GRO_C_ModelType, LOA_k_AddReference, reinterpret_cast<uintptr_t>(v),
                                         destination);
        if (!accepted) v->m_pstSourceModel = previous;
        else if (previous && previous != v->m_pstSourceModel) GRO_fn_vReleaseModel(previous);
    }
    if (f & GFX_k_VisualKeepsGroupByte) {
        v->m_ucFileByte = s.ucFileByte;
        v->m_ucGroupByte = s.ucFileByte;
    }
    if (s.bDrawFactor) v->m_fDrawFactor = s.fDrawFactor;
    v->m_ulFileFlags = f;
    if ((f & GFX_k_VisualExtra) && v->m_pstExtra) {
        GFX_st_VisualExtra* e = v->m_pstExtra;
        for (int i = 0; i < 3; ++i) e->m_afFirst[i] = s.afExtraFirst[i];
        e->m_ucByte0 = s.ulExtraByte != 0 ? 1 : 0;
        for (int i = 0; i < 4; ++i) e->m_afSecond[i] = s.afExtraSecond[i];
        for (int i = 0; i < 3; ++i) e->m_aulWords[i] = s.aulExtraWords[i];
    }
    if (f & GFX_k_VisualColorStreams) {
        // Streams of an earlier read go first: the array is the file's.
        GFX_fn_vReleaseVisualColorStreams(v);
        // Set after the release, so that the flag stands even if the file names no streams.
        v->m_ulFlags |= GFX_k_VisualColorStreams;
        v->m_ulFileFlags |= GFX_k_VisualColorStreams;
        if (s.ucStreamCount) {
            v->m_ppstColorStreams = static_cast<GDRV_st_BufferHandle**>(
                MEM_fn_pvAlloc(s.ucStreamCount * uint32_t(sizeof(GDRV_st_BufferHandle*))));
            v->m_ucColorStreamCount = s.ucStreamCount;
            for (uint32_t i = 0; i < s.ucStreamCount; ++i) {
                v->m_ppstColorStreams[i] = nullptr;
                if (LOA_g_pstLoader)
                    LOA_fn_bRequestLoadAs(s.aulStreamKeys[i], GRO_C_ColorStreamType, LOA_k_AddReference,
                                          reinterpret_cast<uintptr_t>(v),
                                          reinterpret_cast<void**>(&v->m_ppstColorStreams[i]));
            }
        }
    }
    // Tests the version as stored, so newer sections pass as well. For older ones the visual keeps
    // its present settings and texture; the defaults from ObrParse are not applied.
    if (s.ulVersion >= 2) {
        v->m_ulSettingsWord = s.ulSettings;
        if (v->m_pvTexture) MAT_fn_vReleaseTexture(v->m_pvTexture);
        v->m_pvTexture = nullptr;
        if (!(s.ulSettings & k_ObrSettingsNoTexture) && s.ulTextureKey != k_ObrNoKey && LOA_g_pstLoader)
            LOA_fn_bRequestLoadAs(s.ulTextureKey, LOA_k_TypeTexture, LOA_k_AddReference, reinterpret_cast<uintptr_t>(v),
                                  reinterpret_cast<void**>(&v->m_pvTexture));
    }
    if (s.ulVersion >= 3) v->m_fSecondSetting = s.fSecondSetting;
    if (s.ulVersion >= 4) v->m_ucFileByte2 = s.ucFileByte2;
    return accepted;
}

void GFX_fn_vReadObjectBlock16(uint16_t* puwValues4, ByteReader& data) {
    uint16_t v[4];
    for (uint16_t& x : v) x = data.u16();
    data.skip(8);
    // The block takes 16 bytes whatever the caller passes; the four values are handed over only
    // when all of it could be read.
    if (puwValues4 && data.ok())
        for (int i = 0; i < 4; ++i) puwValues4[i] = v[i];
}

bool GFX_fn_bReadObjectGraphics(GFX_st_EffectSet* pstEffectSet, ByteReader& keys) {
    // A copy of the reader looks at the key without using it up, since the effect calls below are
    // given the stream with the key still in it. Only the no-key case consumes it here.
    ByteReader peek = keys;
    const uint32_t key = peek.u32();
    if (!peek.ok() || key == 0xFFFFFFFFu) {
        keys.u32();
        return false;
    }
    if (!pstEffectSet) {
        GFX_fn_vSkipEffectResourceKey(keys);
        return true;
    }
    GFX_fn_bRequestEffectResource(pstEffectSet, keys);
    // True says that a key was present, not that the request succeeded.
    return true;
}

uint32_t GFX_fn_ulReadVisualVariantKey(ByteReader& data) { return data.u32(); }
