#pragma once
// Effect resources: a shared, reference-counted template effect set loaded
// from the bigfile (record type 19672, versions 0 to 7).
#include <cstdint>

#include "engine/rendering/graphics/detail/GFX_EffectSet.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"

constexpr uint16_t GFX_C_EffectResourceType = 19672;
constexpr uint32_t GFX_C_EffectLastVersion = 7;

struct GFX_st_EffectResource {
    uint16_t m_uwReferenceCount;
    GFX_st_EffectSet* m_pstSet;   // the template, owned
};

GFX_st_EffectResource* GFX_fn_pstNewEffect();
void GFX_fn_vAddEffectReference(GFX_st_EffectResource* pstResource);
// One reference less; the last destroys the template and the resource.
void GFX_fn_vReleaseEffect(GFX_st_EffectResource* pstResource);
GFX_st_EffectSet* GFX_fn_pstGetEffectSet(GFX_st_EffectResource* pstResource);
void GFX_fn_vRelocateEffect(GFX_st_EffectResource* pstResource);
void GFX_fn_vRelocateEffectField(GFX_st_EffectResource** ppstField);

// The typed stream of a record (after its keys): null, with a message, for a
// version above 7, an empty or cut stream, or a component that cannot be
// read; nothing is kept then.
GFX_st_EffectResource* GFX_fn_pstReadEffectResource(ByteReader& data, ByteReader* pstKeys = nullptr);
// Bigfile loader of type 19672.
void* GFX_fn_lLoadEffect(int32_t lEntry, const LOA_st_LoadContext& roContext);

// Reads one key of the load cursor's key stream and asks for its load into
// the set's resource field; the skip form only consumes the key.
bool GFX_fn_bRequestEffectResource(GFX_st_EffectSet* pstSet, ByteReader& keys);
void GFX_fn_vSkipEffectResourceKey(ByteReader& keys);

extern uint32_t GFX_g_ulLiveEffectResources;
