#pragma once
// A request's sound parameters relative to the microphone: the microphone
// list, the conversion into a voice's private parameters, the level at
// which the microphone hears a source, the direction of a source around
// the microphone and the virtual speakers.
#include <cstdint>

#include "sound/dsp/SNDdsp.h"

// A microphone: the 48-byte block the public calls exchange (position,
// velocity, front, and the right direction), then its list links.
struct SND_st_Micro {
    _SND_tdstVectorFloat stPosition;
    _SND_tdstVectorFloat stVelocity;
    _SND_tdstVectorFloat stFront;
    _SND_tdstVectorFloat stRight;
    int32_t lInactive;  // 1 until a position was given
    SND_st_Micro* pPrevious;
    SND_st_Micro* pNext;
};

// A new microphone at the end of the list; inactive without a block.
SND_st_Micro* SND_fn_pNewMicroRecord(const void* pvBlock);
// Stores the block and activates the microphone when it is in the list.
void SND_fn_vSetMicroRecord(SND_st_Micro* pMicro, const void* pvBlock);
// Unlinks and frees a microphone of the list; nothing for another pointer.
void SND_fn_vFreeMicroRecord(SND_st_Micro* pMicro);
// Empties the list and sets the default track roll-off (voices start).
int32_t SND_fn_lResetMicros();
SND_st_Micro* SND_fn_pGetFirstMicro();
uint32_t SND_fn_ulGetMicroCount();
// 100, -1, 100.01, 100.02: the roll-off of speaker-placed tracks.
const _RollOffParam& SND_fn_rGetDefaultTrackRollOff();

// The private parameters of a record in the given position format.
void SND_fn_vSndParToPrivSndPar(const _SoundParam* pParam, _PrivateSoundParam* pPrivate, uint32_t ulFormat);
struct _tdstBlockResourceMem;
// The conversion a resource plays best with: pan (format 0) for a sample
// that is not mono and for a multitrack's track (lTrack not -1) of more than
// one channel, pan in place of an angle for a two-dimensional record; such a
// track, and a sample that is not mono with its pan switch at 0, play
// centred. The record's occlusion block goes to *pOcclusion when given.
void SND_fn_vBestConvertionForSndParToPrivSndPar(const _SoundParam* pParam, _PrivateSoundParam* pPrivate,
                                                uint32_t ulFormat, const _tdstBlockResourceMem* pResource,
                                                int32_t lTrack, SND_OcclusionDesc* pOcclusion = nullptr);
// SndReal dB: 0 for a two-dimensional record, -96 without microphones, else
// the loudest distance volume over the active microphones the record names.
SndReal SND_fn_rGetNormeSxd(const _SoundParam* pParam);
// The direction of a position around the first microphone, in turns [0, 1).
float SND_fn_fGetMicroAngle(const _SND_tdstVectorFloat* pPosition);

// Virtual speaker directions: 0, 30, 45, 90, 120 and 135 degrees.
constexpr uint32_t SND_k_ulSpeakerTableSize = 6;
// The position of speaker kind lKind (0 centre, 1 and 3 left, 2 and 4
// right, 5 the microphone plus its front; others the origin) with the
// table's direction ulIndex, around the first microphone.
_SND_tdstVectorFloat* SND_fn_pstGetSpeakerPosition(_SND_tdstVectorFloat* pOut, uint32_t ulIndex, int32_t lKind);

// ---- Positioning one track of a three-dimensional multitrack ----
// Fills the position of a track that follows the user bus (its bus id).
typedef void (*SND_tdpfnUserBusCallback)(uint32_t ulBusId, _SND_tdstVectorFloat* pPosition);
// The sound parameters of track ulTrack of a multitrack, from the request's
// record and the track's 48-byte entry: the track's position mode (speaker,
// user bus, extra position, two-dimensional), its roll-off, and no doppler.
// bRendererPlacesSpeakers: the renderer places the track's speaker kind
// itself. The record's counts of extra positions, occlusion overrides and
// track roll-offs come from the game: above 16 they read as 16.
void SND_fn_vMakeTrackParams(const _SoundParam* pParam, const uint8_t* pucTrackEntry, uint32_t ulTrack,
                             bool bRendererPlacesSpeakers, SND_tdpfnUserBusCallback pfnUserBus, _SoundParam* pOut);
