#pragma once
// Accessors of the renderer context (GDRV_RendererContext.h) that the scene
// renderer, the UI, the world's frame tasks and the AI natives call instead
// of touching the context. Without a context (outside the render managers'
// life) setters do nothing and getters give null, 0 or false.
#include <cstdint>

struct GFX_st_View;
struct GFX_st_Visual;
struct GRO_st_ModelElement;
struct GFX_st_Camera;
struct GDRV_st_Environment;
struct GDRV_st_Viewport;
struct LIG_st_Light;
struct MATH_st_Matrix;
template <class T> struct BAS_st_Array;

void GFX_fn_vSetRendererView(GFX_st_View* pstView);
// Not null: the current camera and the projection kind (its orthographic flag).
void GFX_fn_vSetRendererCamera(GFX_st_Camera* pstCamera);
// The scene renderer's own form of the same, on a given context (nothing
// for a null context or camera). Here with the rendering layer because the
// camera record is this layer's.
struct GDRV_st_RendererContext;
void GDRV_fn_vSetRendererCamera(GDRV_st_RendererContext* pstContext, GFX_st_Camera* pstCamera);
// The viewport rectangle and, when not null, the camera as above.
void GFX_fn_vSetRendererViewport(GFX_st_Camera* pstCamera, uint16_t uwX, uint16_t uwY, uint16_t uwWidth,
                                 uint16_t uwHeight);
GFX_st_Camera* GFX_fn_pGetRendererCamera();
MATH_st_Matrix* GFX_fn_pGetRendererCameraMatrix();

// Frame step = 0 when paused, else min(the application timer's frame time,
// 0.2); the game clock advances by the step, the real clock by min(frame
// time, 0.2).
constexpr float GFX_k_RendererStepMax = 0.2f;
void GFX_fn_vAdvanceRendererClocks(bool bPaused);
// The same with the frame time given (the timer's, in the call above).
void GFX_fn_vAdvanceRendererClocksBy(float fFrameTime, bool bPaused);
void GFX_fn_vSetRendererFrameStep(float fStep);
void GFX_fn_vGetRendererClocks(float* pfReal, float* pfGame);
void GFX_fn_vSetRendererClocks(float fTime);
// The environment the draws use (the context's m_pstEnvironment).
void GFX_fn_vSetRendererEnvironment(GDRV_st_Environment* pstEnvironment);
// Evaluates the renderer's own environment (GDRV_g_stEnvironment) at day
// time 0.0, selects it for the draws and makes it the draws' default
// environment (no zone).
void GFX_fn_vResetRendererEnvironment();
// The same through GDRV_fn_vUseWhiteEnvironment: its first two colours and
// its intensity 1.0, a white environment.
void GFX_fn_vResetRendererEnvironmentWhite();

// The three object lists: the first ignores a null object, the other two
// append whatever they are given.
void GFX_fn_vAddRendererObject(void* pvObject);
void GFX_fn_vAddRendererObjectB(void* pvObject);
void GFX_fn_vAddRendererObjectC(void* pvObject);
// Appends a visual gathered for the view to the view's visual list, which
// the view render files into its pass lists; nothing for a null visual.
void GFX_fn_vAddViewVisual(GFX_st_Visual* pstVisual);
// Appends a non-null object to the list.
void GFX_fn_vPushToList(BAS_st_Array<void*>* pstList, void* pvObject);
// Appends {values, byte, pointer} when the pointer is not null.
void GFX_fn_vAddRendererEntry(const float afValues[4], uint8_t ucByte, void* pvPointer);

// Lights with flag bit 4 (0x10) take a shadow-light slot (ignored when all
// eight are used), others the plain light slot (ignored when it is used).
void GFX_fn_vAddRendererLight(LIG_st_Light* pstLight);
void GFX_fn_vPushShadowLight(LIG_st_Light* pstLight);
void GFX_fn_vClearRendererLights();

// The wave set: enabled and emptied, or disabled; a wave is seven words,
// kept while fewer than four are in the set.
void GFX_fn_vBeginWaveSet();
void GFX_fn_vEndWaveSet();
void GFX_fn_vAddWave(const uint32_t aulWave[7]);
bool GFX_fn_bWaveSetEnabled();
uint32_t GFX_fn_ulWaveCount();

// True: the pass kind and the two switch bytes are saved, then 6, 1 and 1;
// false: the saved values come back.
constexpr uint8_t GFX_k_SpecialPassKind = 6;
void GFX_fn_vBeginSpecialPass(bool bFlag);
// v from 0.5001 up, else 1.0.
void GFX_fn_vSetRendererFactor(float fValue);
float GFX_fn_fGetRendererFactor();
// Slots 1 to 3: red, green and blue = the colour's bytes x (1/256). The slot
// last given a marker colour (0xAA9C8800 or 0xFFFFD800) is remembered (-1
// none); the remembered slot given another colour is forgotten.
void GFX_fn_vSetColorSlot(uint32_t ulSlot, uint32_t ulARGB);
int32_t GFX_fn_lGetMarkerSlot();
// Two 3-float vectors of the particle module; GFX_fn_pGetParticleVector
// gives the address of default copy 0 or 1.
void GFX_fn_vSetParticleVectors(const float afFirst[3], const float afSecond[3]);
const float* GFX_fn_pGetParticleVector(uint32_t ulIndex);
void GFX_fn_vSetPixelScale(float fValue);
float GFX_fn_fGetPixelScale();
void GFX_fn_vSetRendererFloat(float fValue);
float GFX_fn_fGetRendererFloat();
void GFX_fn_vSetRendererBytes(uint8_t ucA, uint8_t ucB);
void GFX_fn_vSetRendererWord(uint32_t ulValue);
void GFX_fn_vSetRendererPointer(void* pvValue);
void GFX_fn_vSetRendererSwitchA(uint8_t ucValue);
void GFX_fn_vSetRendererSwitchB(uint8_t ucValue);
void GFX_fn_vSetRendererSwitchC(uint8_t ucValue);
// Empties the renderer's per-slot object lists.
void GFX_fn_vResetSlotObjectLists();
// The renderer's draw of the view's nine overlay slots as the cells of an
// atlas (GDRV_fn_bDrawScreenOverlays); nothing for a null view.
void GFX_fn_vDrawViewOverlays(GFX_st_View* pstView);
// The renderer's draw of one element of a visual (GDRV_fn_vDrawElement).
void GFX_fn_vDrawSingleElement(GRO_st_ModelElement* pstElement, GFX_st_Visual* pstVisual);

// Plain getters: the two words the setters above store (the word and the
// pointer), and the renderer's two rectangle records (the current view's
// pixel rectangle and the renderer's viewport). 0 or null without a context.
uint32_t GFX_fn_ulGetRendererWord();
void* GFX_fn_pGetRendererPointer();
GDRV_st_Viewport* GFX_fn_pGetRendererViewRect();
GDRV_st_Viewport* GFX_fn_pGetRendererViewport();
