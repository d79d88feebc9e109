/*
 * Defines the renderer's shared switches and numbers with their starting values, each of which
 * holds until other code writes it.
 */
#include "engine/rendering/driver/detail/GDRV_RendererGlobals.h"

uint8_t GDRV_g_bNoShadowPass = 0;
uint8_t GDRV_g_bHdrActive = 0;
uint8_t GDRV_g_bFreezeFrustum = 1;
uint8_t GDRV_g_bDepthOnly = 0;
uint8_t GDRV_g_bDrawHidden = 0;
uint32_t GDRV_g_ulShadowSampler = 3;
uint8_t GDRV_g_bPausedDraw = 0;
uint8_t GDRV_g_bViewGathered = 0;
uint8_t GDRV_g_bMainView = 0;
uint32_t GDRV_g_ulShadowOptions = GDRV_k_ShadowsEnabled;
float GDRV_g_fShellInvCount = 1.0f;
float GDRV_g_fShellOffset = 0.0f;
float GDRV_g_fShellAlphaScale = 0.0f;
float GDRV_g_fShellValue = 4.0f;
float GDRV_g_fShellExtent = 0.0f;
uint32_t GDRV_g_ulWideOutlineClass = 0;
// Starts with the same numbers as the second particle vector in
// GDRV_fn_vInitRendererContextFields, but the two are separate copies.
float GDRV_g_afShellDisplacement[3] = {0.025f, 0.05f, 0.025f};
int32_t GDRV_g_lSortedSystemCount = 0;
GFX_st_View* GDRV_g_pstSortedView = nullptr;
