#pragma once
// What the renderer keeps of the current world: its default light and its
// two distance-band thresholds.
struct LIG_st_Light;

// A light of kind 4 taken from the world's default game object; null: none.
extern LIG_st_Light* GFX_g_pstDefaultLight;
// The renderer's copies of the world's distance-band thresholds.
extern float GFX_g_afDistanceThresholds[2];
