/*
 * Reads and writes the state of the one renderer context behind GDRV_g_pstRenderer through free
 * functions. Each function that uses the context fetches it afresh and does nothing without one,
 * while getters then return a neutral value such as null, 0, 1.0 or -1. Lights and waves gather in
 * the context until a clear or begin call sets their counts back to zero. The clocks move once per
 * advance call, and the special pass swaps pass settings that a matching second call restores.
 * Overlay and single-element drawing bypass the context and go through the service table.
 */
#include "engine/rendering/graphics/detail/GFX_RendererAccess.h"

#include <cstring>

#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/graphics/detail/GFX_View.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/rendering/graphics/GFX_Services.h"

namespace {
// Reads the global on every call instead of caching it, so a context that is created, moved or
// destroyed is noticed by the next access.
GDRV_st_RendererContext* racc_pstContext() { return GDRV_g_pstRenderer; }
constexpr uint32_t kRaccMarkerA = 0xAA9C8800u;
constexpr uint32_t kRaccMarkerB = 0xFFFFD800u;
}  // namespace

void GFX_fn_vSetRendererView(GFX_st_View* pstView) {
    if (GDRV_st_RendererContext* c = racc_pstContext()) c->m_pstCurrentView = pstView;
}

// The projection kind is copied from the camera at this moment. Changing m_ucOrthographic
// afterwards has no effect on the context's copy until the camera is set again. A null camera
// keeps the previous one.
void GDRV_fn_vSetRendererCamera(GDRV_st_RendererContext* pstContext, GFX_st_Camera* pstCamera) {
    if (!pstContext || !pstCamera) return;
    pstContext->m_pstCurrentCamera = pstCamera;
    pstContext->m_ucProjectionKind = pstCamera->m_ucOrthographic;
}

void GFX_fn_vSetRendererCamera(GFX_st_Camera* pstCamera) { GDRV_fn_vSetRendererCamera(racc_pstContext(), pstCamera); }

// The rectangle is stored even when pstCamera is null; in that case the current camera and its
// projection kind stay as they were.
void GFX_fn_vSetRendererViewport(GFX_st_Camera* pstCamera, uint16_t uwX, uint16_t uwY, uint16_t uwWidth,
                                 uint16_t uwHeight) {
    GDRV_st_RendererContext* c = racc_pstContext();
    if (!c) return;
    c->m_stViewport = {uwX, uwY, uwWidth, uwHeight};
    GFX_fn_vSetRendererCamera(pstCamera);
}

GFX_st_Camera* GFX_fn_pGetRendererCamera() {
    const GDRV_st_RendererContext* c = racc_pstContext();
    return c ? c->m_pstCurrentCamera : nullptr;
}

MATH_st_Matrix* GFX_fn_pGetRendererCameraMatrix() {
    const GFX_st_Camera* camera = GFX_fn_pGetRendererCamera();
    return camera ? camera->m_pstMatrix : nullptr;
}

// Steps longer than GFX_k_RendererStepMax are cut to it, so a long hitch can't make time jump.
// While paused, the frame time is zero and m_fTime stands still, but m_fRealTime still gains the
// capped step. With a step of 0.01 below the cap, a paused call adds 0.01 to real time and nothing
// to game time.
void GFX_fn_vAdvanceRendererClocksBy(float fFrameTime, bool bPaused) {
    GDRV_st_RendererContext* c = racc_pstContext();
    if (!c) return;
    const float step = fFrameTime < GFX_k_RendererStepMax ? fFrameTime : GFX_k_RendererStepMax;
    c->m_fFrameTime = bPaused ? 0.0f : step;
    c->m_fTime += c->m_fFrameTime;
    c->m_fRealTime += step;
}

void GFX_fn_vAdvanceRendererClocks(bool bPaused) {
    GFX_fn_vAdvanceRendererClocksBy(TIM_g_pstTimer ? TIM_g_pstTimer->m_fRawFrameDelta : 0.0f, bPaused);
}

// Replaces the frame time without moving either clock. The value lasts until the next advance
// call, which writes the field again.
void GFX_fn_vSetRendererFrameStep(float fStep) {
    if (GDRV_st_RendererContext* c = racc_pstContext()) c->m_fFrameTime = fStep;
}

void GFX_fn_vGetRendererClocks(float* pfReal, float* pfGame) {
    const GDRV_st_RendererContext* c = racc_pstContext();
    if (pfReal) *pfReal = c ? c->m_fRealTime : 0.0f;
    if (pfGame) *pfGame = c ? c->m_fTime : 0.0f;
}

// Sets both clocks to the same time, removing any gap that pauses have opened between them.
void GFX_fn_vSetRendererClocks(float fTime) {
    GDRV_st_RendererContext* c = racc_pstContext();
    if (!c) return;
    c->m_fRealTime = fTime;
    c->m_fTime = fTime;
}

void GFX_fn_vSetRendererEnvironment(GDRV_st_Environment* pstEnvironment) {
    if (GDRV_st_RendererContext* c = racc_pstContext()) c->m_pstEnvironment = pstEnvironment;
}

void GFX_fn_vResetRendererEnvironment() {
    // The shared environment is evaluated at time 0 before it becomes the context's current one.
    GDRV_fn_vEvaluateDayTime(&GDRV_g_stEnvironment, 0.0f);
    GFX_fn_vSetRendererEnvironment(&GDRV_g_stEnvironment);
    GDRV_fn_vSetDefaultEnvironment();
}

void GFX_fn_vResetRendererEnvironmentWhite() {
    GDRV_fn_vUseWhiteEnvironment();
    GDRV_fn_vSetDefaultEnvironment();
}

void GFX_fn_vPushToList(BAS_st_Array<void*>* pstList, void* pvObject) {
    // The array's elements are pointers, so the address of the pointer is passed, not the object's
    // own address. Null objects are dropped here.
    if (pstList && pvObject) BAS_fn_ulPushValue(pstList, &pvObject);
}

void GFX_fn_vAddRendererObject(void* pvObject) {
    if (GDRV_st_RendererContext* c = racc_pstContext()) GFX_fn_vPushToList(&c->m_astObjectLists[0], pvObject);
}

void GFX_fn_vAddViewVisual(GFX_st_Visual* pstVisual) {
    if (GDRV_st_RendererContext* c = racc_pstContext()) GFX_fn_vPushToList(&c->m_stViewVisuals, pstVisual);
}

void GFX_fn_vAddRendererObjectB(void* pvObject) {
    if (GDRV_st_RendererContext* c = racc_pstContext()) BAS_fn_ulPushValue(&c->m_astObjectLists[1], &pvObject);
}

void GFX_fn_vAddRendererObjectC(void* pvObject) {
    if (GDRV_st_RendererContext* c = racc_pstContext()) BAS_fn_ulPushValue(&c->m_astObjectLists[2], &pvObject);
}

// An entry without a pointer is ignored. Otherwise afValues must supply enough floats to fill
// m_afValues, because the copy length comes from the entry's field.
void GFX_fn_vAddRendererEntry(const float afValues[4], uint8_t ucByte, void* pvPointer) {
    GDRV_st_RendererContext* c = racc_pstContext();
    if (!c || !pvPointer) return;
    GDRV_st_RendererEntry entry{};
    std::memcpy(entry.m_afValues, afValues, sizeof entry.m_afValues);
    entry.m_ucByte = ucByte;
    entry.m_pvPointer = pvPointer;
    BAS_fn_ulPushValue(&c->m_stEntries, &entry);
}

void GFX_fn_vPushShadowLight(LIG_st_Light* pstLight) {
    GDRV_st_RendererContext* c = racc_pstContext();
    // A full list drops further lights, which keeps the index below GDRV_C_ShadowLightSlots.
    if (!c || c->m_ucCubeLightCount >= GDRV_C_ShadowLightSlots) return;
    c->m_apstCubeLights[c->m_ucCubeLightCount++] = pstLight;
}

void GFX_fn_vAddRendererLight(LIG_st_Light* pstLight) {
    GDRV_st_RendererContext* c = racc_pstContext();
    if (!c || !pstLight) return;
    // Flag 0x10 sends a light to the cube light list. Of the others only the first since the last
    // clear is kept, in the single probe slot; later ones are ignored.
    if (pstLight->m_uwFlags & 0x10) {
        GFX_fn_vPushShadowLight(pstLight);
    } else if (c->m_ucProbeCount == 0) {
        c->m_apstProbeSlot[0] = pstLight;
        c->m_ucProbeCount = 1;
    }
}

void GFX_fn_vClearRendererLights() {
    GDRV_st_RendererContext* c = racc_pstContext();
    if (!c) return;
    // Resetting the counts is enough to empty both lists. The old pointers remain in the arrays,
    // so readers must go by the counts.
    c->m_ucCubeLightCount = 0;
    c->m_ucProbeCount = 0;
}

// Opening a set discards the previous count. Closing it only clears the open flag, so the count
// can still be read afterwards.
void GFX_fn_vBeginWaveSet() {
    GDRV_st_RendererContext* c = racc_pstContext();
    if (!c) return;
    c->m_ucWaveSetOpen = 1;
    c->m_ulWaveCount = 0;
}

void GFX_fn_vEndWaveSet() {
    if (GDRV_st_RendererContext* c = racc_pstContext()) c->m_ucWaveSetOpen = 0;
}

void GFX_fn_vAddWave(const uint32_t aulWave[7]) {
    if (!aulWave) return;
    // The caller's record is seven 32-bit words; copied as a block.
    GDRV_st_Wave wave;
    std::memcpy(&wave, aulWave, sizeof wave);
    GDRV_fn_vAddWave(&wave);
}

bool GFX_fn_bWaveSetEnabled() {
    const GDRV_st_RendererContext* c = racc_pstContext();
    return c && c->m_ucWaveSetOpen;
}

uint32_t GFX_fn_ulWaveCount() {
    const GDRV_st_RendererContext* c = racc_pstContext();
    return c ? c->m_ulWaveCount : 0;
}

void GFX_fn_vBeginSpecialPass(bool bFlag) {
    GDRV_st_RendererContext* c = racc_pstContext();
    if (!c) return;
    // There is one level of saved state, so calls must alternate: true saves the pass kind and
    // both switches before overwriting them, false puts them back. A second true in a row would
    // save the special values over the original ones.
    if (bFlag) {
        c->m_aucSavedPass[0] = c->m_ucPassKind;
        c->m_aucSavedPass[1] = c->m_aucPassSwitches[0];
        c->m_aucSavedPass[2] = c->m_aucPassSwitches[1];
        c->m_ucPassKind = GFX_k_SpecialPassKind;
        c->m_aucPassSwitches[0] = 1;
        c->m_aucPassSwitches[1] = 1;
    } else {
        c->m_ucPassKind = c->m_aucSavedPass[0];
        c->m_aucPassSwitches[0] = c->m_aucSavedPass[1];
        c->m_aucPassSwitches[1] = c->m_aucSavedPass[2];
    }
}

void GFX_fn_vSetRendererFactor(float fValue) {
    // Values below 0.5001 are replaced by 1.0 rather than clamped: 0.5 becomes 1.0, while 0.75 is
    // kept. NaN fails the comparison and also becomes 1.0.
    if (GDRV_st_RendererContext* c = racc_pstContext()) c->m_fRendererFactor = fValue >= 0.5001f ? fValue : 1.0f;
}

float GFX_fn_fGetRendererFactor() {
    const GDRV_st_RendererContext* c = racc_pstContext();
    return c ? c->m_fRendererFactor : 1.0f;
}

// Slots 1 to 3 are accepted; slot 0 is refused. Channels are divided by 256, not 255, so 0xFF
// gives 0.99609375 and never quite 1.0. For example 0x00804000 is stored as 0.5, 0.25, 0.
void GFX_fn_vSetColorSlot(uint32_t ulSlot, uint32_t ulARGB) {
    GDRV_st_RendererContext* c = racc_pstContext();
    if (!c || ulSlot < 1 || ulSlot > 3) return;
    constexpr float kScale = 1.0f / 256.0f;
    c->m_aafColorSlots[ulSlot][0] = static_cast<float>((ulARGB >> 16) & 0xFF) * kScale;
    c->m_aafColorSlots[ulSlot][1] = static_cast<float>((ulARGB >> 8) & 0xFF) * kScale;
    c->m_aafColorSlots[ulSlot][2] = static_cast<float>(ulARGB & 0xFF) * kScale;
    // The whole word is compared, alpha included, although alpha isn't stored with the colour. The
    // latest slot given a marker is remembered, and only a plain colour in that same slot forgets
    // it. A marker in slot 2 gives 2, a plain colour in slot 3 leaves 2, and a plain colour in
    // slot 2 gives -1.
    if (ulARGB == kRaccMarkerA || ulARGB == kRaccMarkerB)
        c->m_lMarkerSlot = static_cast<int32_t>(ulSlot);
    else if (c->m_lMarkerSlot == static_cast<int32_t>(ulSlot))
        c->m_lMarkerSlot = -1;
}

int32_t GFX_fn_lGetMarkerSlot() {
    const GDRV_st_RendererContext* c = racc_pstContext();
    return c ? c->m_lMarkerSlot : -1;
}

// Either pointer may be null, which leaves that vector unchanged, so one can be updated alone.
void GFX_fn_vSetParticleVectors(const float afFirst[3], const float afSecond[3]) {
    GDRV_st_RendererContext* c = racc_pstContext();
    if (!c) return;
    if (afFirst) std::memcpy(c->m_aafParticleVectors[0], afFirst, sizeof c->m_aafParticleVectors[0]);
    if (afSecond) std::memcpy(c->m_aafParticleVectors[1], afSecond, sizeof c->m_aafParticleVectors[1]);
}

const float* GFX_fn_pGetParticleVector(uint32_t ulIndex) {
    GDRV_st_RendererContext* c = racc_pstContext();
    return c && ulIndex < 2 ? c->m_aafParticleDefaults[ulIndex] : nullptr;
}

void GFX_fn_vSetPixelScale(float fValue) {
    if (GDRV_st_RendererContext* c = racc_pstContext()) c->m_fPixelScale = fValue;
}

float GFX_fn_fGetPixelScale() {
    const GDRV_st_RendererContext* c = racc_pstContext();
    return c ? c->m_fPixelScale : 0.0f;
}

void GFX_fn_vSetRendererFloat(float fValue) {
    if (GDRV_st_RendererContext* c = racc_pstContext()) c->m_fStoredFloat = fValue;
}

float GFX_fn_fGetRendererFloat() {
    const GDRV_st_RendererContext* c = racc_pstContext();
    return c ? c->m_fStoredFloat : 1.0f;
}

void GFX_fn_vSetRendererBytes(uint8_t ucA, uint8_t ucB) {
    GDRV_st_RendererContext* c = racc_pstContext();
    if (!c) return;
    c->m_aucBytes[0] = ucA;
    c->m_aucBytes[1] = ucB;
}

void GFX_fn_vSetRendererWord(uint32_t ulValue) {
    if (GDRV_st_RendererContext* c = racc_pstContext()) c->m_ulWord = ulValue;
}

void GFX_fn_vSetRendererPointer(void* pvValue) {
    if (GDRV_st_RendererContext* c = racc_pstContext()) c->m_pvPointer = pvValue;
}

void GFX_fn_vSetRendererSwitchA(uint8_t ucValue) {
    if (GDRV_st_RendererContext* c = racc_pstContext()) c->m_ucSwitchA = ucValue;
}

void GFX_fn_vSetRendererSwitchB(uint8_t ucValue) {
    if (GDRV_st_RendererContext* c = racc_pstContext()) c->m_ucSwitchB = ucValue;
}

void GFX_fn_vSetRendererSwitchC(uint8_t ucValue) {
    if (GDRV_st_RendererContext* c = racc_pstContext()) c->m_ucSwitchC = ucValue;
}

void GFX_fn_vResetSlotObjectLists() { GDRV_fn_vResetSlotObjectLists(); }

void GFX_fn_vDrawViewOverlays(GFX_st_View* pstView) {
    // The result of the draw call is discarded, so callers can't tell whether anything was drawn.
    if (pstView) GFX_g_stServices.m_pfnDrawScreenOverlays(pstView->m_astOverlaySlots);
}

void GFX_fn_vDrawSingleElement(GRO_st_ModelElement* pstElement, GFX_st_Visual* pstVisual) {
    GFX_g_stServices.m_pfnDrawElement(pstElement, pstVisual);
}

uint32_t GFX_fn_ulGetRendererWord() {
    const GDRV_st_RendererContext* c = racc_pstContext();
    return c ? c->m_ulWord : 0;
}

void* GFX_fn_pGetRendererPointer() {
    const GDRV_st_RendererContext* c = racc_pstContext();
    return c ? c->m_pvPointer : nullptr;
}

// Hands out the address of a field inside the context, so writes through it change the context
// directly, and it must not outlive the context.
GDRV_st_Viewport* GFX_fn_pGetRendererViewRect() {
    GDRV_st_RendererContext* c = racc_pstContext();
    return c ? &c->m_stViewRect : nullptr;
}

GDRV_st_Viewport* GFX_fn_pGetRendererViewport() {
    GDRV_st_RendererContext* c = racc_pstContext();
    return c ? &c->m_stViewport : nullptr;
}
