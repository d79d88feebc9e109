#pragma once
// The microphone (the listener: at most one) with the four callbacks that
// place it each frame, the positional parameters of a request from its
// type's callbacks, and the roll-offs: their check, defaults and copy.
#include <cstdint>

#include "sound/events/detail/SND_Types.h"
#include "sound/renderer/SNDdsrenderer.h"

// A microphone: the renderer's listener record, then the list links.
struct SND_tdstMicroList;
struct SND_tdstMicro {
    SND_st_Micro* pListener;
    SND_tdstMicro* pNext;
    SND_tdstMicro* pPrevious;
    SND_tdstMicroList* pList;
};
struct SND_tdstMicroList {
    SND_tdstMicro* pFirst;
    SND_tdstMicro* pLast;
    uint32_t ulCount;
};

typedef void (*SND_tdpfnMicroCallback)(SND_tdstMicro* pMicro, _SND_tdstVectorFloat* pOut);
// Position, velocity, front and right; a null slot takes its default
// ((0,0,0), (0,0,0), (0,0,1), (1,0,0)).
struct SND_tdstMicroCallbacks {
    SND_tdpfnMicroCallback pfnPosition;
    SND_tdpfnMicroCallback pfnVelocity;
    SND_tdpfnMicroCallback pfnFront;
    SND_tdpfnMicroCallback pfnRight;
};

// The "none" answer of SND_fn_pAddMicro.
#define SND_k_pNoMicro (reinterpret_cast<SND_tdstMicro*>(static_cast<intptr_t>(-1)))

// ---- Public entries (take the sound lock) ----
// The new microphone, or SND_k_pNoMicro (error 8) when one exists already.
SND_tdstMicro* SND_fn_pAddMicro();
// Nothing for a pointer that names no microphone of the list.
void SND_fn_vKillMicro(SND_tdstMicro* pMicro);
void SND_fn_vKillAllMicros();
// Null: the defaults.
void SND_fn_vSetMicroCallbacks(const SND_tdstMicroCallbacks* pCallbacks);
void SND_fn_vSetSoundDopplerFactor(float fFactor);
// Refused with error 8 (the old default kept) when null or invalid.
void SND_fn_vSetDefaultSoundRollOff(const _RollOffParam* pRollOff);
// True with the event's own roll-off; false with the engine default, or
// false leaving the output alone when the event is not loaded.
bool SND_fn_bGetRollOffStaticParameter(const SND_tdhEventRef& hEvent, _RollOffParam* pOut);

// ---- With the sound lock held ----
SND_tdstMicroList* SND_fn_pGetMicroList();
// (SND_fn_ulGetMicroCount, the microphone count, is the listeners' count of
// SNDparamconv.h: one listener per microphone.)
bool SND_fn_bIsDopplerOn();
// Engine start: no microphone, default callbacks, Doppler on.
void SND_fn_vInitMicros();
// The per-frame microphone step: callbacks read, zero or badly scaled
// front and right repaired, the listener handed to the renderer.
void SND_fn_vUpdateMicros();
// Nothing when bPositional is false.
void SND_fn_vComputePositionalParams(int32_t lChannel, int32_t lTypeId, _SoundParam* pParam, bool bPositional,
                                     SND_tdhSoundObject hObject);
void SND_fn_vComputeTypeRollOff(SND_tdhSoundObject hObject, int32_t lTypeId, _SoundParam* pParam);
// False with the first broken rule's message (static text).
bool SND_fn_bCheckRollOff(const _RollOffParam* pRollOff, const char** pszMessage);
// The roll-off an event gives itself, false when it gives none (all four
// values -2.0, or an event type without one).
bool SND_fn_bGetEventRollOff(const _SND_tdstBlockEvent* pEvent, _RollOffParam* pOut);
// Checks (reporting error 8), copies whatever the outcome, then takes the
// engine default for each value of exactly -2.0.
void SND_fn_vCopyRollOff(const _RollOffParam* pSource, _RollOffParam* pDestination);
