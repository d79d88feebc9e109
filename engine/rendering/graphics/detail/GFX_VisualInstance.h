#pragma once
// The per-visual instance record: one matrix per skeleton node (bone
// matrices, kept posed or in skinning form), one matrix and one fade entry per
// model element, a variable-length list of small entries that AI natives
// append to, and the per-element material parameters that the visual owns.
#include <cstdint>

#include "engine/rendering/models/GRO.h"
#include "engine/foundation/math/MATH.h"

struct GFX_st_InstanceFade {
    uint8_t ucFadeA;
    uint8_t ucFadeB;
    uint16_t uwProduct;
};

// Entries form groups: the third byte of a group's first entry is the number
// of entries that follow it in the group.
struct GFX_st_InstanceEntry {
    uint8_t ucFirst;
    uint8_t ucSecond;
    uint8_t ucThird;
    uint8_t ucFourth;
    uint16_t uwValue;
};

struct GFX_st_VisualInstance {
    uint8_t m_ucBoneCount;
    uint8_t m_ucElementCount;       // of the element matrices and of the fade entries, whichever exist
    uint8_t m_ucEntriesUsed;
    uint8_t m_ucEntryCapacity;
    MATH_st_Matrix* m_pstBones;     // bone i belongs to skeleton node i
    MATH_st_Matrix* m_pstElementMatrices;
    GFX_st_InstanceFade* m_pstFades;
    GFX_st_InstanceEntry* m_pstEntries;
    float (**m_ppfElementParams)[4];   // per element: two float4 values per material slot; the visual's
    uint32_t m_ulFlags;
};

constexpr uint32_t GFX_k_InstanceSkinningForm = 0x1;   // bone matrices are in skinning form
constexpr uint32_t GFX_k_InstanceEntryMax = 255;

GFX_st_VisualInstance* GFX_fn_pstCreateVisualInstance();
void GFX_fn_vDestroyVisualInstance(GFX_st_VisualInstance* pstInstance);
// Frees the bone and element matrices, the fade entries and the entry list;
// the element parameters stay (the visual frees them).
void GFX_fn_vClearVisualInstance(GFX_st_VisualInstance* pstInstance);

// Nothing when n is the bone count; 0 frees; otherwise n matrices refilled
// from the skeleton (node bind matrices, identity past its nodes or without one).
void GFX_fn_vSetBoneMatrixCount(GFX_st_VisualInstance* pstInstance, uint8_t ucCount, const GRO_st_Skeleton* pstSkeleton);
void GFX_fn_vFillBoneMatrices(GFX_st_VisualInstance* pstInstance, const GRO_st_Skeleton* pstSkeleton);
void GFX_fn_vSetElementMatrixCount(GFX_st_VisualInstance* pstInstance, uint8_t ucCount);
void GFX_fn_vSetElementEntryCount(GFX_st_VisualInstance* pstInstance, uint8_t ucCount);

// Variable-length list: capacity n (0 frees; the used count is cut to n).
void GFX_fn_vReserveInstanceEntries(GFX_st_VisualInstance* pstInstance, uint8_t ucCapacity);
// 0 becomes 4, otherwise doubled, at most 255.
void GFX_fn_vGrowInstanceEntries(GFX_st_VisualInstance* pstInstance);
// Appends one entry, growing a full list; false (nothing changed) when the
// list already holds 255 entries.
bool GFX_fn_bAppendInstanceEntry(GFX_st_VisualInstance* pstInstance, const GFX_st_InstanceEntry* pstEntry);

// To skinning form and back; each does nothing when already in that form or
// without a skeleton covering the bone count.
void GFX_fn_vInitInstanceBoneMatrices(GFX_st_VisualInstance* pstInstance, const GRO_st_Skeleton* pstSkeleton);
void GFX_fn_vRestoreInstanceBoneMatrices(GFX_st_VisualInstance* pstInstance, const GRO_st_Skeleton* pstSkeleton);
// The posed matrix of a node (converted back on a copy when needed); false
// past the bone count or without the skeleton a conversion needs.
bool GFX_fn_bGetNodeMatrix(uint8_t ucNode, const GFX_st_VisualInstance* pstInstance, MATH_st_Matrix* pstOut,
                           const GRO_st_Skeleton* pstSkeleton);
bool GFX_fn_bGetNodeSkinMatrix(uint8_t ucNode, const GFX_st_VisualInstance* pstInstance, MATH_st_Matrix* pstOut,
                               const GRO_st_Skeleton* pstSkeleton);

// The skinning form of one matrix and back: S = transpose(IB x P) in three
// rows with a fourth row (0, 0, 0, 1); P = B x transpose(S) as an affine product.
void GFX_fn_vToSkinningForm(MATH_st_Matrix* pstOut, const MATH_st_Matrix* pstInverseBind, const MATH_st_Matrix* pstPosed);
void GFX_fn_vFromSkinningForm(MATH_st_Matrix* pstOut, const MATH_st_Matrix* pstBind, const MATH_st_Matrix* pstSkin);

void GFX_fn_vCopyVisualInstance(const GFX_st_VisualInstance* pstSource, GFX_st_VisualInstance* pstDestination);
// Relocation step; the element count sizes the element-parameter array.
void GFX_fn_vRelocateVisualInstance(GFX_st_VisualInstance* pstInstance, uint8_t ucElementCount);
