/*
 * Manages the arrays behind one instance record: bone matrices, element matrices, fades and a
 * growing entry list. Element matrices and fades share m_ucElementCount, so resizing one also
 * resizes or replaces the other. Bone matrices are held either posed or in skinning form, and
 * GFX_k_InstanceSkinningForm tells which; code that rewrites them must keep that flag true to the
 * contents. The node getters convert on the fly without changing the record.
 */
#include "engine/rendering/graphics/detail/GFX_VisualInstance.h"

#include <cstring>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/math/MATH.h"

namespace {

// The third value is the product of the first two, 255 x 255.
constexpr GFX_st_InstanceFade k_VinNewFade{255, 255, 65025};

template <class T> T* VinAlloc(uint32_t n) { return static_cast<T*>(MEM_fn_pvAlloc(n * uint32_t(sizeof(T)))); }
template <class T> T* VinRealloc(T* p, uint32_t n) {
    return static_cast<T*>(MEM_fn_pvRealloc(p, n * uint32_t(sizeof(T))));
}
// Takes the pointer by reference to null it, so a second clear finds nothing to free and the null
// tests elsewhere stay valid.
template <class T> void VinFree(T*& p) {
    if (p) MEM_fn_vFree(p);
    p = nullptr;
}

MATH_st_Matrix* VinIdentities(uint32_t n) {
    MATH_st_Matrix* m = VinAlloc<MATH_st_Matrix>(n);
    for (uint32_t i = 0; i < n; ++i) m[i] = MATH_g_stIdentityMatrix;
    return m;
}

// Resizes the fade entries to n, new entries opaque.
void VinResizeFades(GFX_st_VisualInstance* r, uint8_t n) {
    const uint32_t had = r->m_pstFades ? r->m_ucElementCount : 0;
    r->m_pstFades = VinRealloc(r->m_pstFades, n);
    for (uint32_t i = had; i < n; ++i) r->m_pstFades[i] = k_VinNewFade;
}

bool VinPoseCovers(const GRO_st_Skeleton* skel, uint32_t n) { return skel && skel->m_ucNodeCount >= n; }

}  // namespace

GFX_st_VisualInstance* GFX_fn_pstCreateVisualInstance() {
    auto* r = static_cast<GFX_st_VisualInstance*>(MEM_fn_pvAlloc(sizeof(GFX_st_VisualInstance)));
    // Null pointers and zero counts are the empty state that the setters below test for.
    std::memset(r, 0, sizeof(GFX_st_VisualInstance));
    return r;
}

void GFX_fn_vDestroyVisualInstance(GFX_st_VisualInstance* pstInstance) {
    if (!pstInstance) return;
    GFX_fn_vClearVisualInstance(pstInstance);
    MEM_fn_vFree(pstInstance);
}

void GFX_fn_vClearVisualInstance(GFX_st_VisualInstance* r) {
    VinFree(r->m_pstBones);
    r->m_ucBoneCount = 0;
    VinFree(r->m_pstElementMatrices);
    VinFree(r->m_pstFades);
    r->m_ucElementCount = 0;
    // An entries pointer with zero capacity is neither freed nor nulled here.
    if (r->m_ucEntryCapacity) VinFree(r->m_pstEntries);
    r->m_ucEntryCapacity = 0;
    r->m_ucEntriesUsed = 0;
}

// The same count returns early and keeps the current matrices. Any other non-zero count resets all
// of them to bind pose, not just the added ones.
void GFX_fn_vSetBoneMatrixCount(GFX_st_VisualInstance* r, uint8_t n, const GRO_st_Skeleton* skel) {
    if (n == r->m_ucBoneCount) return;
    if (n == 0) {
        VinFree(r->m_pstBones);
        r->m_ucBoneCount = 0;
        return;
    }
    r->m_pstBones = VinRealloc(r->m_pstBones, n);
    r->m_ucBoneCount = n;
    GFX_fn_vFillBoneMatrices(r, skel);
}

void GFX_fn_vFillBoneMatrices(GFX_st_VisualInstance* r, const GRO_st_Skeleton* skel) {
    // Bind matrices are posed matrices: the record leaves skinning form.
    for (uint32_t i = 0; i < r->m_ucBoneCount; ++i)
        r->m_pstBones[i] = (skel && i < skel->m_ucNodeCount) ? skel->pstNodes()[i].m_stBind : MATH_g_stIdentityMatrix;
    r->m_ulFlags &= ~GFX_k_InstanceSkinningForm;
}

void GFX_fn_vSetElementMatrixCount(GFX_st_VisualInstance* r, uint8_t n) {
    // Matrices already at this count are kept, not reset to identity.
    if (n == r->m_ucElementCount && r->m_pstElementMatrices) return;
    if (r->m_ucElementCount != 0) {
        // A new non-zero count carries the fade entries along (made opaque
        // where new); 0 drops only the matrices, the fades keep their count.
        if (n != 0 && n != r->m_ucElementCount) VinResizeFades(r, n);
        VinFree(r->m_pstElementMatrices);
        // While fades remain they still need the count as their length.
        if (!r->m_pstFades) r->m_ucElementCount = 0;
    }
    if (n > 0) {
        r->m_pstElementMatrices = VinIdentities(n);
        r->m_ucElementCount = n;
    }
}

// Mirror of GFX_fn_vSetElementMatrixCount: 0 drops only the fades, and the count survives while
// matrices still use it.
void GFX_fn_vSetElementEntryCount(GFX_st_VisualInstance* r, uint8_t n) {
    if (n == r->m_ucElementCount && r->m_pstFades) return;
    if (n == 0) {
        VinFree(r->m_pstFades);
        if (!r->m_pstElementMatrices) r->m_ucElementCount = 0;
        return;
    }
    // Matrices must match the new count, so they are replaced by identities and their old values
    // are lost.
    if (r->m_pstElementMatrices && n != r->m_ucElementCount) {
        VinFree(r->m_pstElementMatrices);
        r->m_pstElementMatrices = VinIdentities(n);
    }
    // Must precede the count update below, as it reads the old count.
    VinResizeFades(r, n);
    r->m_ucElementCount = n;
}

void GFX_fn_vReserveInstanceEntries(GFX_st_VisualInstance* r, uint8_t n) {
    if (n == 0) {
        VinFree(r->m_pstEntries);
    } else {
        r->m_pstEntries = VinRealloc(r->m_pstEntries, n);
    }
    r->m_ucEntryCapacity = n;
    // Shrinking cuts off the entries beyond the new capacity.
    if (r->m_ucEntriesUsed > n) r->m_ucEntriesUsed = n;
}

void GFX_fn_vGrowInstanceEntries(GFX_st_VisualInstance* r) {
    // Capacity goes 0, 4, 8, 16 and so on. Doubling in 32 bits lets 128 become 256 and be capped
    // before it is narrowed to a byte.
    uint32_t n = r->m_ucEntryCapacity ? r->m_ucEntryCapacity * 2u : 4u;
    if (n > GFX_k_InstanceEntryMax) n = GFX_k_InstanceEntryMax;
    GFX_fn_vReserveInstanceEntries(r, static_cast<uint8_t>(n));
}

// The entry is copied in. pstEntry must not point into this same list, since growing may move the
// array before the copy is made.
bool GFX_fn_bAppendInstanceEntry(GFX_st_VisualInstance* r, const GFX_st_InstanceEntry* pstEntry) {
    // A byte counts the entries: a 256th would wrap the count and lose the list.
    if (r->m_ucEntriesUsed >= GFX_k_InstanceEntryMax) return false;
    if (r->m_ucEntriesUsed >= r->m_ucEntryCapacity) GFX_fn_vGrowInstanceEntries(r);
    r->m_pstEntries[r->m_ucEntriesUsed++] = *pstEntry;
    return true;
}

void GFX_fn_vToSkinningForm(MATH_st_Matrix* pstOut, const MATH_st_Matrix* pstInverseBind, const MATH_st_Matrix* pstPosed) {
    // The affine product stored transposed: three rows ready for the vertex
    // constants and a fourth row (0, 0, 0, 1).
    MATH_fn_vMulTransposeSse(pstOut, pstInverseBind, pstPosed);
}

// Undoes GFX_fn_vToSkinningForm: transposing back gives inverse bind x posed, and multiplying by
// the bind matrix in front cancels the inverse bind, leaving the posed matrix.
void GFX_fn_vFromSkinningForm(MATH_st_Matrix* pstOut, const MATH_st_Matrix* pstBind, const MATH_st_Matrix* pstSkin) {
    MATH_st_Matrix t;
    MATH_fn_vTransposeMatrixSse(pstSkin, &t);
    MATH_fn_vMulMatrix3x3Sse(pstOut, pstBind, &t);
}

void GFX_fn_vInitInstanceBoneMatrices(GFX_st_VisualInstance* r, const GRO_st_Skeleton* skel) {
    // The flag test keeps the inverse bind from being applied twice. A skeleton with too few nodes
    // leaves the whole record posed, so the two forms never mix within one record.
    if ((r->m_ulFlags & GFX_k_InstanceSkinningForm) || !VinPoseCovers(skel, r->m_ucBoneCount)) return;
    for (uint32_t i = 0; i < r->m_ucBoneCount; ++i) {
        // Copied first because the result is written over the same slot.
        const MATH_st_Matrix posed = r->m_pstBones[i];
        GFX_fn_vToSkinningForm(&r->m_pstBones[i], &skel->pstNodes()[i].m_stInverseBind, &posed);
    }
    r->m_ulFlags |= GFX_k_InstanceSkinningForm;
}

void GFX_fn_vRestoreInstanceBoneMatrices(GFX_st_VisualInstance* r, const GRO_st_Skeleton* skel) {
    if (!(r->m_ulFlags & GFX_k_InstanceSkinningForm) || !VinPoseCovers(skel, r->m_ucBoneCount)) return;
    for (uint32_t i = 0; i < r->m_ucBoneCount; ++i) {
        const MATH_st_Matrix skin = r->m_pstBones[i];
        GFX_fn_vFromSkinningForm(&r->m_pstBones[i], &skel->pstNodes()[i].m_stBind, &skin);
    }
    r->m_ulFlags &= ~GFX_k_InstanceSkinningForm;
}

bool GFX_fn_bGetNodeMatrix(uint8_t ucNode, const GFX_st_VisualInstance* r, MATH_st_Matrix* pstOut,
                           const GRO_st_Skeleton* skel) {
    if (!r || ucNode >= r->m_ucBoneCount) return false;
    if (!(r->m_ulFlags & GFX_k_InstanceSkinningForm)) {
        *pstOut = r->m_pstBones[ucNode];
        return true;
    }
    // Only this node has to exist in the skeleton, unlike the whole-record conversions, which need
    // all bones covered.
    if (!VinPoseCovers(skel, ucNode + 1u)) return false;
    GFX_fn_vFromSkinningForm(pstOut, &skel->pstNodes()[ucNode].m_stBind, &r->m_pstBones[ucNode]);
    return true;
}

// Counterpart of GFX_fn_bGetNodeMatrix: a record in skinning form is copied as is and a posed one
// is converted. On false, pstOut is not written.
bool GFX_fn_bGetNodeSkinMatrix(uint8_t ucNode, const GFX_st_VisualInstance* r, MATH_st_Matrix* pstOut,
                               const GRO_st_Skeleton* skel) {
    if (!r || ucNode >= r->m_ucBoneCount) return false;
    if (r->m_ulFlags & GFX_k_InstanceSkinningForm) {
        *pstOut = r->m_pstBones[ucNode];
        return true;
    }
    if (!VinPoseCovers(skel, ucNode + 1u)) return false;
    GFX_fn_vToSkinningForm(pstOut, &skel->pstNodes()[ucNode].m_stInverseBind, &r->m_pstBones[ucNode]);
    return true;
}

void GFX_fn_vCopyVisualInstance(const GFX_st_VisualInstance* s, GFX_st_VisualInstance* d) {
    if (s->m_pstBones && s->m_ucBoneCount) {
        // No skeleton is needed, since the copy below overwrites whatever the fill put there.
        GFX_fn_vSetBoneMatrixCount(d, s->m_ucBoneCount, nullptr);
        std::memcpy(d->m_pstBones, s->m_pstBones, s->m_ucBoneCount * sizeof(MATH_st_Matrix));
    } else {
        GFX_fn_vSetBoneMatrixCount(d, 0, nullptr);
    }
    // Has to follow the bone setup, which may clear the skinning-form flag; the copied matrices
    // are in the source's form.
    d->m_ulFlags = s->m_ulFlags;
    if (s->m_pstElementMatrices) {
        VinFree(d->m_pstElementMatrices);
        d->m_pstElementMatrices = VinAlloc<MATH_st_Matrix>(s->m_ucElementCount);
        std::memcpy(d->m_pstElementMatrices, s->m_pstElementMatrices, s->m_ucElementCount * sizeof(MATH_st_Matrix));
    } else {
        VinFree(d->m_pstElementMatrices);
    }
    if (s->m_pstFades) {
        d->m_pstFades = VinRealloc(d->m_pstFades, s->m_ucElementCount);
        std::memcpy(d->m_pstFades, s->m_pstFades, s->m_ucElementCount * sizeof(GFX_st_InstanceFade));
    } else {
        VinFree(d->m_pstFades);
    }
    d->m_ucElementCount = s->m_ucElementCount;
    if (s->m_ucEntryCapacity) {
        // Sized to the entries in use, not to the source's capacity: 5 used of 8 gives a copy with
        // capacity 5.
        GFX_fn_vReserveInstanceEntries(d, s->m_ucEntriesUsed);
        d->m_ucEntriesUsed = s->m_ucEntriesUsed;
        if (s->m_ucEntriesUsed)
            std::memcpy(d->m_pstEntries, s->m_pstEntries, s->m_ucEntriesUsed * sizeof(GFX_st_InstanceEntry));
    } else {
        GFX_fn_vReserveInstanceEntries(d, 0);
        d->m_ucEntriesUsed = 0;
    }
}

void GFX_fn_vRelocateVisualInstance(GFX_st_VisualInstance* r, uint8_t ucElementCount) {
    if (!MEM_fn_bBeginRelocation(r)) return;
    MEM_fn_vRelocate(r->m_pstBones);
    MEM_fn_vRelocate(r->m_pstFades);
    MEM_fn_vRelocate(r->m_pstEntries);
    MEM_fn_vRelocate(r->m_pstElementMatrices);
    // The pointer array is relocated before its elements are reached through it. Their number
    // comes from the caller, not from m_ucElementCount.
    MEM_fn_vRelocate(r->m_ppfElementParams);
    if (r->m_ppfElementParams)
        for (uint32_t i = 0; i < ucElementCount; ++i) MEM_fn_vRelocate(r->m_ppfElementParams[i]);
}
