/*
 * Defines the renderer's shared switches and their start values; of the byte flags, only
 * GDRV_g_bFreezeFrustum starts at 1.
 */
#include "engine/GraphicDRiVer/GDRV/GDRV_RendererGlobals.h"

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
