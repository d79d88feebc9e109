#pragma once
// The game's side of the sound engine's callbacks. The sound engine never
// looks at game objects: it asks for positions, velocities, orientations,
// switch values, parameters and roll-offs through callbacks, from its own
// threads. The callback manager keeps one info record per game object that
// plays sounds, refreshed once a frame, and up to three microphones; the
// callbacks answer from these under the manager's lock. Wave markers of
// playing sounds arrive here too and become talk, subtitle, lip and
// animation requests on the object's sound component.
//
// Lock order: the manager's lock first, the mix mutex second. Nothing that
// reaches the sound engine's mix levels runs under the manager's lock: the
// decision is taken under it and applied after it is released (the sound
// engine calls the callbacks with its own lock held).
#include <cstdint>

#include "engine/audio/gamesound/detail/SND_Component.h"
#include "engine/audio/gamesound/detail/SND_GaoRecord.h"
#include "engine/foundation/base/BAS.h"
#include "engine/foundation/math/MATH.h"
#include "sound/events/SND_Engine.h"
#include "sound/system/SNDsystem.h"

struct OBJ_cl_GameObject;

constexpr uint32_t SND_k_ulGaoInfoCapacity = 256;
constexpr uint32_t SND_k_ulMaxMicrophones = 3;
// Block flags of an info record: the parameter block copy is valid.
constexpr uint8_t SND_k_ucGaoInfoBlockValid = 0x02;
// Object status bits that end an info record: the object is being removed.
constexpr uint16_t SND_k_uwGaoInfoGoneStatus = 0x18;

// Marker states an info record carries from the marker callback to the next
// refresh.
enum : uint8_t {
    SND_k_ucMarkerNone = 0,
    SND_k_ucMarkerGR3Pause = 1,
    SND_k_ucMarkerGR3Resume = 2,
    SND_k_ucMarkerBlinkStart = 3,
    SND_k_ucMarkerBlinkStop = 4,
};

// The info record of a followed object is the manager's per-object record.
using SND_tdstGaoInfo = SND_tdstGaoRecord;

struct SND_tdstMicrophone {
    OBJ_cl_GameObject* poKey;
    MATH_st_Vector stPosition;
    MATH_st_Vector stVelocity;
    MATH_st_Matrix stOrientation;
    uint32_t ulValue;
};

// A position the AI keys by number (copied each frame from the interface).
struct SND_tdstKeyedPosition {
    int32_t lKey;
    float x, y, z;
};

class SND_CallbackMgr {
public:
    // 256 records taken once; a set bit of the free map marks a free record,
    // bit 0 being the most significant bit of word 0.
    SND_tdstGaoInfo* m_pstRecords;
    uint32_t m_aulFreeMap[SND_k_ulGaoInfoCapacity / 32];
    uint32_t m_ulCount;
    BAS_st_Array<SND_tdstKeyedPosition> m_stKeyedPositions;
    uint32_t m_ulMicroCount;
    SND_tdstMicrophone m_astMicros[SND_k_ulMaxMicrophones];
    // One further callback the game may set and read; never called here.
    void* m_pvUserCallback;
};

// ---- The manager ---------------------------------------------------------------------------
SND_CallbackMgr* SND_fn_poNewCallbackMgr();
// Keyed positions released, microphones cleared; the records stay.
void SND_fn_vResetCallbackMgr(SND_CallbackMgr* poMgr);
void SND_fn_vDeleteCallbackMgr(SND_CallbackMgr* poMgr);
// The manager's lock (recursive; made on first use and kept for the run).
// The source and line are kept as the last taker, for diagnostics.
void SND_fn_vLockCallbackMgr(const char* szSource, int lLine);
void SND_fn_vUnlockCallbackMgr();
const char* SND_fn_szCallbackMgrLastLocker(int* plLine);

// ---- Info records (of SND_g_poCallbackMgr) -------------------------------------------------
// Follows the object (a record made and refreshed at once); null or -1 does
// nothing. With the 256 records taken the object is not followed, with a message.
void SND_fn_vRegisterGaoInfo(OBJ_cl_GameObject* poObject);
void SND_fn_vRemoveGaoInfo(OBJ_cl_GameObject* poObject);
bool SND_fn_bHasGaoInfo(OBJ_cl_GameObject* poObject);
// Takes the lock and answers the record or null; the caller unlocks.
SND_tdstGaoInfo* SND_fn_pFindGaoInfo(OBJ_cl_GameObject* poObject);

// ---- Microphones -------------------------------------------------------------------------
// The microphone of the key, or a new one filled from the object now; null
// (with a message) for a null key or when three exist.
SND_tdstMicrophone* SND_fn_pAddMicrophone(OBJ_cl_GameObject* poKey, uint32_t ulValue);
void SND_fn_vRemoveMicrophone(OBJ_cl_GameObject* poKey);

// ---- Per frame, markers, the talk mix ---------------------------------------------------------
// The frame task "Sound Update GaoInfo".
void SND_fn_vUpdateGaoInfo();
// The sound engine's wave-marker callback.
void SND_fn_vWaveMarkerHandler(const _SND_tdstWaveMarkerOccurence* pOccurrences, int32_t lCount);
// Parses a lip marker (first byte 0xFE) into the component's lip codes and
// values; a marker too short for its fields changes nothing. False then.
bool SND_fn_bReadLipMarker(const char* szText, SND_tdstObjectSoundComponent* poComponent);
// The levels of the sound types recomputed and the mix of the top occupied
// slot activated again, under the mix mutex. Called after a change of the
// talk mix, never under the callback manager's lock.
void SND_fn_vReapplyTalkMix();

// ---- The callbacks handed to the sound engine -------------------------------------------------
void SND_fn_vCbGetPosition(SND_tdhSoundObject hObject, _SND_tdstVectorFloat* pOut);
void SND_fn_vCbGetVelocity(SND_tdhSoundObject hObject, _SND_tdstVectorFloat* pOut);
int32_t SND_fn_lCbGetSwitchValue(SND_tdhSoundObject hObject, int32_t lKey);
float SND_fn_fCbGetGameParam(SND_tdhSoundObject hObject, uint32_t ulIndex);
bool SND_fn_bCbGetGameFlag(SND_tdhSoundObject hObject, uint32_t ulIndex);
// The component's roll-off when it does not use the default; false otherwise.
bool SND_fn_bCbGetRollOff(SND_tdhSoundObject hObject, _RollOffParam* pOut);
// The number of positions the auxiliary callback hands over, and of tracks
// the multitrack roll-off answers.
constexpr uint32_t SND_k_ulCbExtraPositions = 8;
// Auxiliary data: eight extra positions, each the object's position (as
// SND_fn_vCbGetPosition answers it) for the tracks 0 to 7.
void SND_fn_vCbGetEightPositions(SND_tdhSoundObject hObject, _SoundParam* pParam);
// The multitrack 3D roll-off: the component's roll-off (as
// SND_fn_bCbGetRollOff) for the tracks 0 to 7, at most ulCapacity; 0 entries
// when the object uses the default.
int32_t SND_fn_lCbGetTrackRollOffs(SND_tdhSoundObject hObject, SND_tdstMultitrackRollOff* pOut, uint32_t ulCapacity);
// Takes and releases the sound engine's lock: a synchronisation point.
void SND_fn_vCbSynchronise();
// 0 at or below the manager data's near distance, 1 at or above its far
// distance, linear between (6 and 20 without the data).
float SND_fn_fCbDistanceRatio(float fDistance);
// Kind 1, factor 1.0, mode 1, the interface's distance model and the
// distance ratio between microphone 0 and the object; false for an object
// without a record.
bool SND_fn_bCbGetRollOffInfo(SND_tdhSoundObject hObject, SND_tdstRollOffInfo* pOut);
// Microphone 0's position, first and second rows and their cross product
// (the origin and the identity axes without a microphone).
void SND_fn_vCbGetListenerFrame(SND_tdstListenerFrame* pOut);
// The information record of a type: 0.0, the roll-off information when
// asked for (null otherwise), the synchronisation and the listener frame.
SND_tdstSoundObjectTypeInfoCallbacks SND_fn_stGetSoundObjectTypeInfoCallbacks(bool bRollOffInfo);
// The table for a sound-object type: position, the eight extra positions as
// auxiliary data, velocity, switch, parameter, flag.
SND_tdstSoundObjectTypeCallbacks SND_fn_stGetSoundObjectTypeCallbacks();
// Microphone 0: position, velocity 0, its second row as front, its first row as right.
SND_tdstMicroCallbacks SND_fn_stGetMicroCallbacks();
// The position of a key in the manager's copy of the keyed positions.
bool SND_fn_bCbGetKeyedPosition(int32_t lKey, _SND_tdstVectorFloat* pOut);

// ---- Relocation -------------------------------------------------------------------------------
// Relocation step: the keyed positions' block, each microphone's key and
// each record's object pointer (the records themselves do not move).
void SND_fn_vRelocateCallbackMgr(SND_CallbackMgr* poMgr);
