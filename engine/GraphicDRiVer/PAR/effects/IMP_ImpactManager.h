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

// A kind of mark: the material key it is drawn with and how it is laid and
// ages. Two requests with equal values name one type.
struct IMP_st_ImpactType {
    uint32_t m_ulKey;
    float m_fSize = 0.0f;       // half-width of a mark
    float m_fTwist = 0.0f;      // random tilt of its axes
    float m_fLifetime = 0.0f;   // seconds a new mark lives
    float m_fFadeTime = 0.0f;   // the last seconds over which it fades
    uint8_t m_ucBlend = 0;      // 0 darkens, otherwise adds light
    uint8_t m_ucFlags = 0;      // IMP_k_TypeQuarter
};
constexpr uint8_t IMP_k_TypeQuarter = 0x04;   // each mark takes a random quarter of the texture

// The most marks alive at once: an adder makes room first.
constexpr uint32_t IMP_k_MaxLiveImpacts = 500;

struct IMP_st_ImpactManager {
    BAS_st_Array<IMP_st_Impact> m_stImpacts;   // count: the live count
    uint32_t m_ulSecondCount;                  // marks waiting to be drawn
    BAS_st_Array<IMP_st_ImpactType> m_stImpactTypes;   // in order of creation: a type's index names it
    float m_fLoad;                             // smoothed load of the marks, 0 to 3
    uint32_t m_ulBuffer;                       // 0 or 1: the buffer the next frame pass fills
    uint8_t m_bFrozen;                         // set: the frame pass does nothing
    uint32_t m_ulKeyCounter;                   // the last key handed out
    uint32_t m_ulNextChain;                    // the chain the next owner without one takes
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
// The index of the type equal to the request (key, the four values, blend
// byte and quarter flag), made when there is none; -1 without a manager.
int32_t IMP_fn_lGetImpactType(IMP_st_ImpactManager* pstManager, uint32_t ulKey, float fSize, float fTwist,
                              float fLifetime, float fFadeTime, uint8_t ucBlend, uint8_t ucQuarter);
// A mark of the type on the owner whose chain head is *plChain (an owner
// without a chain, -1, is given one). With bNewKey the mark takes the next key
// (never 0), else the key of the mark added before it. With 500 marks alive
// the one with the least life left goes first. The key, or 0 when no mark was
// made (no manager, no such type). The mark has no polygon yet: where it lies
// on the surface is not worked out.
uint32_t IMP_fn_ulAddImpactAtHit(IMP_st_ImpactManager* pstManager, int32_t* plChain, int32_t lType, uint8_t ucKind,
                                 bool bNewKey);
// A mark projected from a source onto the surfaces around a point; no
// surface is searched yet, so no mark is made: 0.
uint32_t IMP_fn_ulAddProjectedImpact(IMP_st_ImpactManager* pstManager, const float* pfPoint, const float* pfSource,
                                     int32_t lType, uint8_t ucKind);
// Every live mark with the key, whatever its chain.
void IMP_fn_vRemoveImpactsByKey(IMP_st_ImpactManager* pstManager, uint32_t ulKey);
// Every live mark.
void IMP_fn_vRemoveAllImpacts(IMP_st_ImpactManager* pstManager);
// The frozen byte: while set the frame pass does nothing.
void IMP_fn_vSetFrozen(IMP_st_ImpactManager* pstManager, uint8_t ucValue);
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
