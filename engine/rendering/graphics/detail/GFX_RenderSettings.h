#pragma once
// The rendering layer's copy of the current world's render settings: the
// seventeen words of the world's settings (its default key, then eight
// {id, key} pairs).
#include <cstdint>

constexpr uint32_t GFX_k_WorldRenderSettingWords = 17;

struct GFX_st_WorldRenderSettings {
    uint32_t aulSettings[GFX_k_WorldRenderSettingWords];
};

extern GFX_st_WorldRenderSettings GFX_g_stWorldRenderSettings;
