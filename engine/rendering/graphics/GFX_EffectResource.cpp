/*
 * Keeps the reference-counted resource that wraps a template effect set, and builds that template
 * from resource data. The load function opens a record and passes its data and key list to the
 * reader, which creates the resource, reads the components one by one and returns it, or releases
 * it again on failure. Effect sets hold counted references; the last release destroys the
 * template, makes the loader forget the address and then frees the record.
 */
#include "engine/rendering/graphics/detail/GFX_EffectResource.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"

uint32_t GFX_g_ulLiveEffectResources = 0;

namespace {

// Pointers below this are small values, not records.
constexpr uintptr_t kFxrSmallestRecordAddress = 8192;

}  // namespace

GFX_st_EffectResource* GFX_fn_pstNewEffect() {
    auto* r = static_cast<GFX_st_EffectResource*>(MEM_fn_pvAlloc(sizeof(GFX_st_EffectResource)));
    // The record starts with a reference count of 0 and no set, so creating a resource does not by
    // itself count as holding it.
    std::memset(static_cast<void*>(r), 0, sizeof(*r));
    ++GFX_g_ulLiveEffectResources;
    return r;
}

void GFX_fn_vAddEffectReference(GFX_st_EffectResource* pstResource) {
    if (pstResource) ++pstResource->m_uwReferenceCount;
}

void GFX_fn_vReleaseEffect(GFX_st_EffectResource* pstResource) {
    if (!pstResource) return;
    // Counts 0 and 1 both go on to destruction, 2 only drops to 1. A resource nobody has
    // referenced yet is therefore discarded by a single call, which the reader relies on when a
    // component is refused.
    if (pstResource->m_uwReferenceCount > 1) {
        --pstResource->m_uwReferenceCount;
        return;
    }
    pstResource->m_uwReferenceCount = 0;
    GFX_st_EffectSet* set = pstResource->m_pstSet;
    pstResource->m_pstSet = nullptr;
    GFX_fn_vDestroyEffectSet(set);
    // The loader must not hand out this address again.
    if (BIG_g_pstReader) LOA_fn_bForgetAddress(pstResource, BIG_g_pstReader);
    MEM_fn_vFree(pstResource);
    --GFX_g_ulLiveEffectResources;
}

GFX_st_EffectSet* GFX_fn_pstGetEffectSet(GFX_st_EffectResource* pstResource) {
    return pstResource ? pstResource->m_pstSet : nullptr;
}

void GFX_fn_vRelocateEffect(GFX_st_EffectResource* pstResource) {
    if (!MEM_fn_bBeginRelocation(pstResource)) return;
    // The pointer has to be adjusted first, because the test and the walk below use its relocated
    // value.
    MEM_fn_vRelocate(pstResource->m_pstSet);
    if (reinterpret_cast<uintptr_t>(pstResource->m_pstSet) > kFxrSmallestRecordAddress &&
        MEM_fn_bShouldFollow(pstResource->m_pstSet))
        GFX_fn_vRelocateFxSet(pstResource->m_pstSet);
}

void GFX_fn_vRelocateEffectField(GFX_st_EffectResource** ppstField) {
    MEM_fn_vRelocate(*ppstField);
    if (*ppstField && MEM_fn_bShouldFollow(*ppstField)) GFX_fn_vRelocateEffect(*ppstField);
}

GFX_st_EffectResource* GFX_fn_pstReadEffectResource(ByteReader& data, ByteReader* pstKeys) {
    // Empty data gives null without an error message, unlike data that ends inside the header.
    if (data.remaining() == 0) return nullptr;
    const uint32_t version = data.u32();
    if (!data.ok()) {
        DBG_fn_vError("Effect: the resource's version is cut short\n");
        return nullptr;
    }
    if (version > GFX_C_EffectLastVersion) {
        DBG_fn_vError("Effect: resource version %u is newer than %u\n", version, GFX_C_EffectLastVersion);
        return nullptr;
    }
    const uint16_t flags = data.u16();
    const uint8_t count = data.u8();
    if (!data.ok()) {
        DBG_fn_vError("Effect: the resource's header is cut short\n");
        return nullptr;
    }
    GFX_st_EffectResource* r = GFX_fn_pstNewEffect();
    r->m_pstSet = GFX_fn_pstCreateEffectSet(count);
    GFX_fn_vBindFxSetGlobal(r->m_pstSet, nullptr);
    // Creation has already set the flags to 1 and the OR keeps that bit: stored flags of 4 give 5.
    r->m_pstSet->m_uwResourceFlags |= flags;
    for (uint32_t i = 0; i < count; ++i) {
        if (!GFX_fn_bReadEffectComponent(&r->m_pstSet->m_pstComponents[i], data, version, pstKeys,
                                         r->m_pstSet->m_pstComponents, i)) {
            DBG_fn_vError("Effect: component %u of %u refused, the resource with it\n", i, count);
            // The set already counts all its components, so this release also destroys the
            // payloads read before the failure.
            GFX_fn_vReleaseEffect(r);
            return nullptr;
        }
    }
    return r;
}

void* GFX_fn_lLoadEffect(int32_t lEntry, const LOA_st_LoadContext&) {
    LOA_cl_Record record = LOA_fn_oOpenRecord(lEntry, GFX_C_EffectResourceType, "Effect", LOA_k_RecordView);
    if (!record.ok()) return nullptr;
    // The light components take their keys from the list.
    return GFX_fn_pstReadEffectResource(record.data(), &record.keys());
}

bool GFX_fn_bRequestEffectResource(GFX_st_EffectSet* pstSet, ByteReader& keys) {
    // The key is read before any check, so the reader moves past it even when the request is
    // turned down.
    const uint32_t key = keys.u32();
    if (!keys.ok() || !pstSet || !LOA_g_pstLoader) return false;
    // A resource held already keeps its reference until the new one replaces it.
    GFX_st_EffectResource* previous = pstSet->m_pstResource;
    const bool accepted = LOA_fn_bRequestLoadAs(key, GFX_C_EffectResourceType, LOA_k_AddReference,
                                                reinterpret_cast<uintptr_t>(pstSet),
                                                reinterpret_cast<void**>(&pstSet->m_pstResource));
    // A refused request puts the old pointer back, so the set still matches the reference it
    // holds.
    if (!accepted) pstSet->m_pstResource = previous;
    else if (previous && previous != pstSet->m_pstResource) GFX_fn_vReleaseEffect(previous);
    return accepted;
}

// Moves the reader past the same 32-bit key that GFX_fn_bRequestEffectResource would read, so that
// what follows is read from the right place.
void GFX_fn_vSkipEffectResourceKey(ByteReader& keys) { keys.u32(); }
