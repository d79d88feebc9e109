#pragma once
// Sound mixes (bigfile type 19896): an offset per sound type over its base
// level, stacked by priority in the interface's ten slots. This file holds
// the record: its loader, release, copy, relocation step and accessors.
#include <cstdint>

#include "engine/foundation/bigfile/BIG.h"

class ByteReader;
struct SND_cl_MTParams;

constexpr uint16_t SND_k_TypeSoundMix = 19896;
constexpr uint32_t SND_k_MixParameters = 8;
constexpr uint32_t SND_k_MixOffsets = 40;
constexpr uint32_t SND_k_MixSlots = 10;

struct SND_tdstSoundMix {
    uint16_t uwReferenceCount;
    void* pvOwned;
    uint8_t ucActive;
    uint8_t ucSuspended;
    float afParameters[SND_k_MixParameters];
    float afOffsets[SND_k_MixOffsets];  // dB per sound type
    uint8_t ucParameterCount;
    uint8_t ucOffsetCount;
    double dActivationTime;
    double dSuspendTime;
    double dResumeTime;
    float fDuration;                    // -1 unlimited
    float fReleaseFadeTime;
    uint8_t ucReleaseCurve;
    uint8_t ucPriority;                 // slot 0 to 9
    uint8_t ucExtra;
    uint8_t ucFlags;                    // bit 0 always set after loading; bit 1 the AI's
};

// An inactive mix with no offsets, duration -1, flags 1.
SND_tdstSoundMix* SND_fn_poNewSoundMix();
void* SND_fn_pvLoadSoundMix(int32_t lEntry, const LOA_st_LoadContext& roContext);
// Reads the body. A record with more than 8 parameters, more than 40 offsets
// or a priority above 9 is refused (false, with a message).
bool SND_fn_bReadSoundMix(SND_tdstSoundMix* poMix, ByteReader& data);
// Lowers the count; at zero frees the owned block, forgets the mix in the
// loader and frees it.
void SND_fn_vReleaseSoundMix(SND_tdstSoundMix* poMix);
void SND_fn_vFixUpSoundMix(SND_tdstSoundMix* poMix);
void SND_fn_vCopySoundMix(SND_tdstSoundMix* poDestination, const SND_tdstSoundMix* poSource);

// A read past 8 gives 1.0.
float SND_fn_fGetMixParameter(const SND_tdstSoundMix* poMix, uint32_t ulIndex);
void SND_fn_vSetMixParameter(SND_tdstSoundMix* poMix, uint32_t ulIndex, float fValue);
// A read past 40 gives 0.
float SND_fn_fGetMixTypeOffset(const SND_tdstSoundMix* poMix, uint32_t ulType);
void SND_fn_vSetMixFlag1(SND_tdstSoundMix* poMix, bool bOn);
void SND_fn_vResetMixPriority(SND_tdstSoundMix* poMix);
// The level of a sound type of base level fBase under the mix, in -96..0 dB.
float SND_fn_fMixedLevel(const SND_tdstSoundMix* poMix, uint32_t ulType, float fBase);

// ---- The interface's ten slots (SND_cl_VeskInterface), under the mix mutex ----------------------
// Fade curves are the sound engine's 0 to 11, passed as signed bytes. Without
// the interface these do nothing (the top priority reads 0).
void SND_fn_vActivateSoundMix(SND_tdstSoundMix* poMix, int8_t cCurve, float fFade, float fDuration,
                              int8_t cReleaseCurve, float fReleaseFade);
void SND_fn_vApplySoundMixLevels(SND_tdstSoundMix* poMix, int8_t cCurve, float fFade);
void SND_fn_vResumeSoundMix(SND_tdstSoundMix* poMix, int8_t cCurve, float fFade);
void SND_fn_vSuspendSoundMix(SND_tdstSoundMix* poMix, int8_t cCurve, float fFade);
void SND_fn_vPushSoundMix(SND_tdstSoundMix* poMix, int8_t cCurve, float fFade);
void SND_fn_vSetMixSlot(uint32_t ulPriority, SND_tdstSoundMix* poMix);
void SND_fn_vClearMixSlot(uint32_t ulPriority);
void SND_fn_vStopSoundMix(SND_tdstSoundMix* poMix);
void SND_fn_vSuspendAllSoundMixes();
void SND_fn_vResumeAllSoundMixes(int8_t cCurve, float fFade);
void SND_fn_vClearAllMixSlots();
void SND_fn_vActivateDefaultMix();
int32_t SND_fn_lGetTopMixPriority();
void SND_fn_vSetTopMixPriority(uint32_t ulPriority);
// The mix mutex (a kernel mutex, so taken recursively); made on first use and
// kept for the life of the program.
void SND_fn_vLockMixes();
void SND_fn_vUnlockMixes();
// Master fade of sound type 0: a positive level is ignored; the time is at least 0.2 s.
void SND_fn_vSetMasterFadeTarget(float fLevel, float fTime);
// Offset 0; for sound type 0 the master level also fades to 0 dB over 0.2 s.
void SND_fn_vResetMixTypeOffset(SND_tdstSoundMix* poMix, uint32_t ulType);
void SND_fn_vMarkMixSuspended(SND_tdstSoundMix* poMix);
// The frame step's expiry of mixes whose duration has run out (slots 0 to 9).
void SND_fn_vExpireSoundMixes();
// Mix action (type 4): fire count + 1; a once action fires only the first time.
void SND_fn_vFireMixAction(SND_cl_MTParams* poAction);
