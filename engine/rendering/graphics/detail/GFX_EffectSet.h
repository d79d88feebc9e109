#pragma once
// Effect sets: the emitters (components) that belong together, bound to one
// matrix. A set is either the template inside an effect resource or the live
// set of a game object, instantiated from a resource and refreshed from it.
// A live set owns its components and their payloads, its arrays and one
// reference to its resource; its linked objects are plain pointers.
#include <cstdint>

#include "engine/rendering/graphics/detail/GFX_EffectComponent.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/foundation/base/BAS.h"
#include "engine/foundation/geometry/GEO.h"

struct GFX_st_EffectResource;

// Set flags.
constexpr uint32_t GFX_k_FxWorldSpace = 0x01;
constexpr uint32_t GFX_k_FxFadeByDistance = 0x04;
constexpr uint32_t GFX_k_FxScreenPlacement = 0x0A;
constexpr uint32_t GFX_k_FxUpdateBit4 = 0x10;          // handed to every component update
constexpr uint32_t GFX_k_FxRestarted = 0x80;           // refreshed from its resource
constexpr uint32_t GFX_k_FxAttachedToLight = 0x100;

struct GFX_st_EffectSet {
    uint32_t m_ulFlags;
    uint8_t m_ucComponentCount;
    uint8_t m_ucComponentCapacity;
    uint16_t m_uwResourceFlags;
    void* m_pvBinding;                      // the matrix (world space) or the position bound to
    float m_fStrength;
    GFX_st_EffectResource* m_pstResource;   // counted reference
    int64_t m_llCreationTime;               // engine clock, milliseconds
    GEO_st_Box m_stBox;                     // the set's own bounds
    void* m_pvBoundingVolume;               // the owner's bounding volume, not owned
    uint32_t m_ulStartTime;                 // whole seconds at the last reactivation
    BAS_st_Array<LIG_st_Light*> m_stKeys;   // linked objects (the owner's overlap links)
    GFX_st_EffectComponent** m_ppstComponents;
    GFX_st_EffectComponent* m_pstComponents;
    uint32_t m_ulRestartCount;              // refreshes asked by the owning object
    uint32_t m_ulResumeCount;               // reactivations when the owner is shown again
    uint32_t m_ulLastDrawnFrame;            // frame number of its last draw, written by the draw
};

// ---- Life ------------------------------------------------------------------------
GFX_st_EffectSet* GFX_fn_pstCreateEffectSet(uint8_t ucComponentCount);
void GFX_fn_vDestroyEffectSet(GFX_st_EffectSet* pstSet);
// Grows or shrinks the component arrays to n records. New records are
// initialised; the payloads of the records dropped are released first.
void GFX_fn_vSetEffectComponentCount(GFX_st_EffectSet* pstSet, uint8_t ucCount);
// Frees the linked objects and releases every component's payload; the
// count becomes 0, the records stay allocated.
void GFX_fn_vReleaseEffectComponents(GFX_st_EffectSet* pstSet);
void GFX_fn_vResetEffectSetHeader(GFX_st_EffectSet* pstSet);
void GFX_fn_vStampEffectSetTime(GFX_st_EffectSet* pstSet);
void GFX_fn_vRelocateFxSet(GFX_st_EffectSet* pstSet);
// The engine clock in milliseconds (0 before the clock exists).
int64_t GFX_fn_llEffectClockMs();

// ---- Binding, instantiation, refresh ---------------------------------------------
void GFX_fn_vBindFxSetGlobal(GFX_st_EffectSet* pstSet, const MATH_st_Matrix* pstMatrix);
void GFX_fn_vBindFxSetLocal(GFX_st_EffectSet* pstSet, const MATH_st_Vector* pstPosition);
void GFX_fn_vInstantiateEffectSet(GFX_st_EffectSet* pstSet, const GFX_st_EffectSet* pstSource);
void GFX_fn_vRefreshEffectSet(GFX_st_EffectSet* pstSet);
void GFX_fn_vRefreshEffectComponent(GFX_st_EffectSet* pstSet, uint8_t ucIndex);
void GFX_fn_vSetEffectResource(GFX_st_EffectSet* pstSet, GFX_st_EffectResource* pstResource);
// What the owning object asks when it is placed again: a refresh from the
// resource, the fades back to 1.
void GFX_fn_vRestartEffectSet(GFX_st_EffectSet* pstSet);
// Restarts the running entries when the set's object becomes visible again.
void GFX_fn_vResumeEffectSetEntries(GFX_st_EffectSet* pstSet);

// ---- Per frame -------------------------------------------------------------------
void GFX_fn_vUpdateEffectSet(GFX_st_EffectSet* pstSet, float fFrameTime);
// Empties every particle system of the set that still holds particles (its
// emission goes on); the other kinds are left as they are.
void GFX_fn_vEmptyEffectParticles(GFX_st_EffectSet* pstSet);
// Whether the set was last drawn more than the given number of frames before
// the frame number (unsigned difference, so a wrapped counter still counts).
bool GFX_fn_bEffectSetUndrawnFor(const GFX_st_EffectSet* pstSet, uint32_t ulFrame, uint32_t ulFrames);
void GFX_fn_vPlaceEffectComponents(GFX_st_EffectSet* pstSet);
void GFX_fn_vComputeEffectBounds(const GFX_st_EffectSet* pstSet, GEO_st_Box* pstBox);
void GFX_fn_vStopFlaggedEffects(GFX_st_EffectSet* pstSet);
void GFX_fn_vFreeFxParticleBuffers(GFX_st_EffectSet* pstSet);
void GFX_fn_vRestoreFxParticleBuffers(GFX_st_EffectSet* pstSet);
void GFX_fn_vReactivateEffectSet(GFX_st_EffectSet* pstSet);

// ---- Start and stop control --------------------------------------------------------
void GFX_fn_vStartStopEffectSet(GFX_st_EffectSet* pstSet, bool bStart);
// Raises the event on every component (GFX_fn_vRaiseEffectEvent): events of
// 32 and above name no bit of the masks and are ignored.
void GFX_fn_vTriggerEffectEvent(GFX_st_EffectSet* pstSet, uint32_t ulEvent);
// Every component: a pending start withdrawn and a kill requested (bit 8),
// which its next update carries out.
void GFX_fn_vForceStartEffectSet(GFX_st_EffectSet* pstSet);
bool GFX_fn_bEffectComponentRunning(const GFX_st_EffectSet* pstSet, uint32_t ulIndex);
bool GFX_fn_bEffectSetRunning(const GFX_st_EffectSet* pstSet);
bool GFX_fn_bEffectComponentFinished(const GFX_st_EffectSet* pstSet, uint32_t ulIndex);
bool GFX_fn_bEffectSetFinished(const GFX_st_EffectSet* pstSet);

// ---- Linked objects ----------------------------------------------------------------
void GFX_fn_vAddEffectLink(GFX_st_EffectSet* pstSet, LIG_st_Light* pstLight);
// Index of the removed entry, or the count when absent.
int32_t GFX_fn_lRemoveFxSetKey(GFX_st_EffectSet* pstSet, LIG_st_Light* pstLight);
void GFX_fn_vClearEffectLinks(GFX_st_EffectSet* pstSet);
// Removes every entry whose light kind is not 3.
void GFX_fn_vPruneEffectLinks(GFX_st_EffectSet* pstSet);
bool GFX_fn_bFxSetHasKey(const GFX_st_EffectSet* pstSet, const LIG_st_Light* pstLight);
