#pragma once
// Visuals and effect sets of game objects, as far as the object module uses
// them: flags and state words, the transform and bounding-volume pointers,
// the model box, the per-visual light list and the effect set's light keys,
// components and binding.
#include <cstdint>

#include "engine/GraphicDRiVer/LIG/LIG_Light.h"
#include "engine/base/BAS_Array.h"
#include "engine/geometry/GEO_Shapes.h"

struct OBJ_cl_GameObject;
struct GRO_st_StaticGroup;

// ---- Visual -------------------------------------------------------------------
constexpr uint32_t GFX_k_VisualHidden = 0x100;
constexpr uint32_t GFX_k_VisualScreenPlacement = 0x400;
constexpr uint32_t GFX_k_VisualLitByLights = 0x4000;          // owns a light list
constexpr uint32_t GFX_k_VisualPositionOnly = 0x00100000;     // transform is a position vector
constexpr uint32_t GFX_k_VisualBoxFrozen = 0x00800000;
constexpr uint32_t GFX_k_VisualSmallWeight = 0x01000000;      // small-weight distance class
constexpr uint16_t GFX_k_VisualStateAttachedToLight = 0x0020;
constexpr uint32_t GFX_k_VisualLightMax = 255;

// A model as the visual reads it: its element count and its local box.
#include "engine/GraphicDRiVer/GRO/mesh/GRO_Model.h"

struct GFX_st_VisualLight {
    float fSquaredDistance;
    LIG_st_Light* pstLight;
};

struct GFX_st_Visual {
    uint32_t m_ulFlags;
    uint16_t m_uwState;
    void* m_pvTransform;            // the object's transform block (matrix, or position with 0x00100000)
    void* m_pvBoundingVolume;       // the object's bounding-volume block
    GRO_st_Model* m_pstModel;
    BAS_st_Array<GFX_st_VisualLight> m_stLights;   // sorted by kind, then squared distance
    uint8_t m_ucFade;               // 255 opaque, 0 faded out
    uint8_t m_ucAlpha;              // the visual's own alpha
    uint16_t m_uwCombinedAlpha;     // alpha x fade
    uint16_t m_uwMatrixCount;       // per-element matrices: the model's element count once shown
    float m_fLodMetric;             // camera distance x factor of the last level-of-detail choice
    uint8_t m_ucLod;                // level of detail chosen
    GRO_st_StaticGroup* m_pstStaticGroup;   // the static group it is drawn with; null when none
};

GFX_st_Visual* GFX_fn_pstNewVisual();
void GFX_fn_vDeleteVisual(GFX_st_Visual* pstVisual);
// Stores the flags; bit 0x4000 clearing frees the light list.
void GFX_fn_vSetVisualFlags(GFX_st_Visual* pstVisual, uint32_t ulFlags);
// Adds the light unless present, ordered by kind then squared distance from
// the visual's position; at most 255 lights.
void GFX_fn_vAddVisualLight(GFX_st_Visual* pstVisual, LIG_st_Light* pstLight, OBJ_cl_GameObject* poObject);
void GFX_fn_vRemoveVisualLight(GFX_st_Visual* pstVisual, LIG_st_Light* pstLight, uint32_t ulFlag);
void GFX_fn_vClearVisualLights(GFX_st_Visual* pstVisual);
bool GFX_fn_bVisualHasLight(const GFX_st_Visual* pstVisual, const LIG_st_Light* pstLight);
// The model's box placed by the visual's transform; false without a model.
bool GFX_fn_bGetVisualModelBox(const GFX_st_Visual* pstVisual, GEO_st_Box* pstOut);
// Fade byte: 255 from 1 up, 0 from 0 down, else value x 255 rounded; the
// combined alpha follows.
void GFX_fn_vSetVisualFade(GFX_st_Visual* pstVisual, float fValue);
// The fade as a value from 0 to 1.
inline float GFX_fn_fGetVisualFade(const GFX_st_Visual* v) { return float(v->m_ucFade) / 255.0f; }
void GFX_fn_vSetVisualMatrixCount(GFX_st_Visual* pstVisual, uint16_t uwCount);
// Chooses the level of detail from the camera distance times the factor and
// stores it; a model without levels keeps level 0.
uint8_t GFX_fn_ucSelectVisualLod(GFX_st_Visual* pstVisual, float fDistance, float fFactor);
void GFX_fn_vRelocateVisual(GFX_st_Visual* pstVisual);

// ---- Effect set -----------------------------------------------------------------
constexpr uint32_t GFX_k_FxWorldSpace = 0x01;
constexpr uint32_t GFX_k_FxFadeByDistance = 0x04;
constexpr uint32_t GFX_k_FxScreenPlacement = 0x0A;
constexpr uint32_t GFX_k_FxRestarted = 0x80;
constexpr uint32_t GFX_k_FxAttachedToLight = 0x100;
constexpr uint8_t GFX_k_FxKindParticles = 1;

struct GFX_st_FxComponent {
    uint8_t m_ucKind;              // 1: particle system
    float m_fFadeFactor;           // the particle payload's fade factor
    uint8_t m_ucHasParticleBuffers;
};

struct GFX_st_EffectSet {
    uint32_t m_ulFlags;
    uint8_t m_ucComponentCount;
    GFX_st_FxComponent* m_pstComponents;
    BAS_st_Array<LIG_st_Light*> m_stKeys;   // light keys
    void* m_pvBoundingVolume;
    void* m_pvBinding;                      // the matrix (world space) or the position bound to
    GEO_st_Box m_stBox;                     // the set's own bounds
    uint32_t m_ulRestartCount;
    uint32_t m_ulResumeCount;               // times its running entries were restarted on showing
    uint32_t m_ulStartTime;                 // game time (whole seconds) when it was last shown
};

// A set with the given number of components (kind 0, fade 1.0) and empty bounds.
GFX_st_EffectSet* GFX_fn_pstNewEffectSet(uint8_t ucComponentCount);
void GFX_fn_vDestroyEffectSet(GFX_st_EffectSet* pstSet);
// Frees the key list and releases each component.
void GFX_fn_vReleaseFxComponents(GFX_st_EffectSet* pstSet);
void GFX_fn_vBindFxSetGlobal(GFX_st_EffectSet* pstSet, const MATH_st_Matrix* pstMatrix);
void GFX_fn_vBindFxSetLocal(GFX_st_EffectSet* pstSet, const MATH_st_Vector* pstPosition);
void GFX_fn_vRestartEffectSet(GFX_st_EffectSet* pstSet);
// Restarts the running entries when the set's object becomes visible again:
// each particle component gets its buffers back and its fade reset.
void GFX_fn_vResumeEffectSetEntries(GFX_st_EffectSet* pstSet);
void GFX_fn_vFreeFxParticleBuffers(GFX_st_EffectSet* pstSet);
void GFX_fn_vAddFxSetKey(GFX_st_EffectSet* pstSet, LIG_st_Light* pstLight);
// Index of the removed key, or the count when absent.
int32_t GFX_fn_lRemoveFxSetKey(GFX_st_EffectSet* pstSet, LIG_st_Light* pstLight);
// Removes every key whose light kind is not 3.
void GFX_fn_vRemoveFxSetLightKeys(GFX_st_EffectSet* pstSet);
bool GFX_fn_bFxSetHasKey(const GFX_st_EffectSet* pstSet, const LIG_st_Light* pstLight);
void GFX_fn_vRelocateEffectSet(GFX_st_EffectSet* pstSet);
