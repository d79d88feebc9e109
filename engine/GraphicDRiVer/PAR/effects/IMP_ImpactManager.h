#pragma once
// The impact-mark manager: the marks that hits leave on surfaces, kept in
// chains by the effects that make them. One manager exists while the
// rendering layer runs. Marks are listed live first; removing one moves the
// last live mark into its place.
#include <cstdint>

#include "engine/base/BAS_Array.h"

struct IMP_st_Impact {
    uint32_t m_ulKey;    // the key its maker gave it
    uint8_t m_ucChain;   // chain index
    uint8_t m_ucKind;
    float m_fLife = 0.0f;   // seconds left; the mark goes once it falls below 0
};

struct IMP_st_ImpactManager {
    BAS_st_Array<IMP_st_Impact> m_stImpacts;   // count: the live count
    uint32_t m_ulSecondCount;                  // marks waiting to be drawn
    BAS_st_Array<uint32_t> m_stImpactTypes;    // the types known, by key
    float m_fLoad;                             // smoothed load of the marks, 0 to 3
    uint32_t m_ulBuffer;                       // 0 or 1: the buffer the next frame pass fills
    uint8_t m_bFrozen;                         // set: the frame pass does nothing
};

// The load measure never grows past this.
constexpr float IMP_k_MaxLoad = 3.0f;

extern IMP_st_ImpactManager* IMP_g_pstImpactManager;

IMP_st_ImpactManager* IMP_fn_pstCreateImpactManager();
void IMP_fn_vDestroyImpactManager(IMP_st_ImpactManager* pstManager);
uint32_t IMP_fn_ulLiveCount(const IMP_st_ImpactManager* pstManager);
// Removes the live mark at the index; an index past the live count is ignored.
void IMP_fn_vRemoveImpact(IMP_st_ImpactManager* pstManager, uint32_t ulIndex);
// Forgets the impact types.
void IMP_fn_vClearImpactTypes(IMP_st_ImpactManager* pstManager);
// A world restart: every live mark removed by index, none waiting to be
// drawn, the impact types forgotten; the manager stays. Nothing for null.
void IMP_fn_vResetImpactManager(IMP_st_ImpactManager* pstManager);
// Removals from one chain of the global manager (nothing when there is none).
// Every impact of the chain.
void IMP_fn_vRemoveImpactChain(int32_t lChain);
// Every impact of the chain with that kind.
void IMP_fn_vRemoveImpactsOfKind(int32_t lChain, uint8_t ucKind);
// The first impact of the chain with that key.
void IMP_fn_vRemoveImpactByKey(int32_t lChain, uint32_t ulKey);
// The first impact of the chain with that key and kind.
void IMP_fn_vRemoveImpactByKeyAndKind(int32_t lChain, uint32_t ulKey, uint8_t ucKind);
// The frame pass of the global manager, dt seconds after the last one: every
// live mark ages by dt x (load + 1) and goes once its life falls below 0,
// then the load measure follows the live count and the manager turns to its
// other buffer. Nothing without a manager, while it is frozen or while it
// knows no impact type (no mark can then be drawn). Marks hold no polygons
// yet, so the pass writes no vertex.
void IMP_fn_vBuildImpactVertices(float fTimeStep);
// Relocation step of the manager's lists.
void IMP_fn_vRelocateImpactManager(IMP_st_ImpactManager* pstManager);
