#pragma once
// The project settings store: the project's global values, copied in when a
// project is initialised and read by the event, voice and rendering layers
// through small getters. The engine start enables the store; before that its
// guarded setters store nothing and its getters answer 0.
#include <cstdint>

// Enables the store and clears its values, once (engine start).
bool SND_fn_bEnableProjectSettings();
// Disables and clears it again (engine stop, tests).
void SND_fn_vResetProjectSettings();

void SND_fn_vSetProjectLocalised(uint32_t ulValue);
void SND_fn_vSetProjectSettingA(uint32_t ulValue);
void SND_fn_vSetProjectSettingB(uint32_t ulValue);
void SND_fn_vSetObstructionFactor(float fValue);
// C1 to C8 (index 0 to 7).
void SND_fn_vSetProjectSettingC(uint32_t ulIndex, uint32_t ulValue);
void SND_fn_vSetProjectSettingD(uint32_t ulValue);
// Defaults and companions 1 to 6 (index 0 to 5); stored even while disabled.
// The event layer reads the default fade-in (default 1) and fade-out
// (default 2) for a stored fade time of -1.0, and default 4 for a volume
// event's fade; each value is 16.16 seconds, its companion the curve.
constexpr uint32_t SND_k_ulDefaultFadeIn = 0;
constexpr uint32_t SND_k_ulDefaultFadeOut = 1;
constexpr uint32_t SND_k_ulDefaultVolumeFade = 3;
void SND_fn_vSetProjectDefault(uint32_t ulIndex, uint32_t ulValue);
void SND_fn_vSetProjectDefaultCompanion(uint32_t ulIndex, uint32_t ulValue);
void SND_fn_vSetEventNameSupport(uint32_t ulValue);
void SND_fn_vSetProjectOverrideWord(uint32_t ulValue);

// Takes the sound mutex.
uint32_t SND_fn_bIsProjectLocalised();
uint32_t SND_fn_ulGetProjectSettingA();
// As the event layer reads it: -1 while the override word is set.
int32_t SND_fn_lGetProjectSettingB();
// Reports when the project gave none.
float SND_fn_fGetObstructionFactor();
uint32_t SND_fn_ulGetProjectSettingC(uint32_t ulIndex);
uint32_t SND_fn_ulGetProjectSettingD();
uint32_t SND_fn_ulGetProjectDefault(uint32_t ulIndex);
uint32_t SND_fn_ulGetProjectDefaultCompanion(uint32_t ulIndex);
uint32_t SND_fn_ulGetEventNameSupport();
uint32_t SND_fn_ulGetProjectOverrideWord();

// Platforms: the engine runs as platform 0, "PC".
const char* SND_fn_szGetPlatformNameById(uint32_t ulId);
int32_t SND_fn_lGetPlatformId(const char* szName);
uint32_t SND_fn_ulGetPlatformValue(uint32_t ulId);

// The engine's copy of the project's sound-texture records, which the event
// layer keeps; null without that layer.
struct _tdstSoundTextureList;
_tdstSoundTextureList* SND_fn_pstGetSoundTextureList();
// Sound-texture queries: the engine keeps no named textures.
int32_t SND_fn_lGetSoundTextureCount();
int32_t SND_fn_lGetSoundTextureId(const char* szName);
int32_t SND_fn_lGetSoundTextureName(int32_t lId, char* szBuffer, uint32_t ulSize);
