#pragma once
// Volumetric sound objects: an area sound made alive around the listener by
// a few followers (sounds that keep near the listener, or on the area's
// outline facing the listener when it is outside) and by short random
// effects spawned in a ring around the listener, clipped to the area. Both
// switch on and off with the listener's distance (with hysteresis), fade,
// share the object's volume and pause together. Every sound goes through one
// row of sound-object functions: the engine's own or the propagation's.
#include <cstdint>

#include "sound/core/SNDcore.h"
#include "sound/events/SND_Engine.h"
#include "sound/include/SNDinclude.h"
#include "sound/spatial/detail/VPSP_Interface.h"

class SNDVolumetricObject;

// The volumetric entries of the sound engine core's table (the two rows of
// the sound API table, the event of an editor id, an event's track position
// modes), which the program hands over when it fills that table.
void SND_fn_vFillVolumetricServices(SND_st_CoreServices* pServices);

// ---- The game's callbacks (the spatial description), each with the game word first ----
struct VPVS_tdstSpatialDesc {
    // Out axis vector Y, out axis vector X.
    void (*pfnGetOrientation)(void* pvGame, float* pfAxisY, float* pfAxisX);
    void (*pfnGetPosition)(void* pvGame, float* pfOut);
    void (*pfnGetVelocity)(void* pvGame, float* pfOut);
    // Each out pointer is null when that parameter is not wanted.
    void (*pfnGetExtraParams)(void* pvGame, float* pfPitch, float* pfPan, float* pfVolume);
    int32_t (*pfnGetSwitchValue)(void* pvGame, int32_t lSwitch);
    float (*pfnGetGameParam)(void* pvGame, uint32_t ulIndex);
    bool (*pfnGetGameFlag)(void* pvGame, uint32_t ulIndex);
    bool (*pfnIsAudible)(void* pvGame);
    // Non-null enables the engine's source-effect query for the type.
    bool (*pfnGetSourceEffectData)(void* pvGame, _SoundParam* pParam);
    void* (*pfnGetZone)(void* pvGame);
    // Propagated sounds: the game's conversion of a position; called with the
    // sound's record (not the game word), its zone, the position and the out vector.
    void (*pfnConvert)(void* pvRecord, void* pvZone, const float* pfPosition, float* pfOut);
    // Propagated sounds: a record's new position (x, y, height) in its zone.
    void (*pfnNewPropagatedPosition)(void* pvGame, const float* pfPosition, void* pvZone, void* pvRecord);
};

// A spatial type: the game's description, copied, and the type it is
// registered as.
struct VPVS_tdstSpatialType {
    VPVS_tdstSpatialDesc stDesc;
    intptr_t lTypeHandle;  // sound-object type id or propagated type handle; -1 none
    uint32_t bPropagated;
    VPVS_tdstSpatialType* pNext;
};

// ---- Descriptions given by the game ----
enum : int32_t { VPVS_k_lShapeSphere = 0, VPVS_k_lShapeBox = 1, VPVS_k_lShapeAlways = 2 };
// Follower events: kind 0 one editor id for every follower (the tracks of one
// 3D multitrack event), kind 1 one editor id per follower.
struct VPVS_tdstFollowerEvents {
    uint32_t ulKind;
    union {
        uint32_t ulEditorId;
        const uint32_t* pulEditorIds;
    };
};
struct SNDVolumetricParams {
    uint32_t ulRandomFXMaxInstances;
    float fRandomFXRate;  // spawns per second
    float fFollowerSmoothing;  // 0 to 1
    float fRandomFXMinRadius;
    float fRandomFXMaxRadius;
    float fFollowerDistance;
};
struct SNDVolumetricDesc {
    uint32_t ulPointCount;
    const float* pfPoints;  // {x, y} per corner, in object coordinates
    float fHeight;
    int32_t lActivationShape;
    float a_fFollowerOuterSize[3];
    float fFollowerFadeOut;
    int32_t lFollowerFadeOutCurve;
    float a_fFollowerInnerSize[3];
    float fFollowerFadeIn;
    int32_t lFollowerFadeInCurve;
    float fFollowerSpread;
    uint32_t ulFollowerCount;
    const float* pfFollowerAngles;
    uint32_t bFollowersTurnWithListener;
    VPVS_tdstFollowerEvents stFollowerEvents;
    float a_fRandomFXOuterSize[3];
    float fRandomFXFadeOut;
    int32_t lRandomFXFadeOutCurve;
    float a_fRandomFXInnerSize[3];
    float fRandomFXFadeIn;
    int32_t lRandomFXFadeInCurve;
    int32_t lRandomFXEventId;  // -1 none
    float fVolume;             // dB
    SNDVolumetricParams stParams;
    uint32_t bUsePropagation;
};

// The record whose address the engine receives as a sound's object.
struct SNDVolumetricSoundObject {
    uintptr_t a_ulWord[2];
    float a_fPropagationPosition[3];  // x, y, height
    float a_fDirectPosition[3];
    SNDVolumetricObject* pOwner;
};

struct SNDFollower {
    uint32_t ulState;  // 0 idle, 1 playing, 2 stopping
    int32_t lEventId;  // -1 none
    int32_t lRequest;  // -1 none
    float a_fPosition[3];  // object space
    float a_fLastOutline[2];
    float a_fOffset[2];
    uint32_t ulPlacement;  // 0 none, 1 inside, 2 on the distance circle, 3 on the outline
    uint32_t bSettled;
    uint32_t bOffsetSet;
    SNDVolumetricSoundObject stRecord;
    float fCos, fSin;
};

struct SNDRandomFX {
    uint32_t bStopping;
    int32_t lRequest;
    float a_fPosition[3];
    SNDVolumetricSoundObject stRecord;
    SNDRandomFX* pNext;
};

class SNDVolumetricObject {
public:
    explicit SNDVolumetricObject(void* pvGame);
    ~SNDVolumetricObject();
    SNDVolumetricObject(const SNDVolumetricObject&) = delete;
    SNDVolumetricObject& operator=(const SNDVolumetricObject&) = delete;

    // The listener vectors are {position, direction}, three floats each.
    bool Init(const SNDVolumetricDesc* pDesc, const float (*pListener)[3], VPVS_tdstSpatialType* pType);
    void Update(const float (*pListener)[3]);
    void Pause(const float (*pListener)[3], float fFade, uint32_t ulCurve);
    void Resume(const float (*pListener)[3], float fFade, uint32_t ulCurve);
    void StartTimedStop(float fDuration, uint32_t ulCurve);
    bool IsFinished() const { return m_bFinished != 0; }
    void ChangeVolume(float fVolume, float fFade, uint32_t ulCurve);
    void SetParams(const SNDVolumetricParams* pParams);
    bool SetRandomFXEvent(int32_t lEditorId);
    bool ResetFollowers(const VPVS_tdstFollowerEvents* pEvents, float fFade, uint32_t ulCurve);
    void ForceFollowersOff(float fFade, uint32_t ulCurve);
    void ReleaseFollowers(float fFade, uint32_t ulCurve);
    void Destroy();

    // ---- Queries of the spatial type's callbacks ----
    void GetVelocity(_SND_tdstVectorFloat* pOut) const;
    void GetExtraParams(float* pfPitch, float* pfPan, float* pfVolume);
    int32_t GetSwitchValue(int32_t lSwitch) const;
    float GetGameParam(uint32_t ulIndex) const;
    bool GetGameFlag(uint32_t ulIndex) const;
    bool GetSourceEffectData(_SoundParam* pParam) const;
    bool IsAudible() const { return m_bAudible != 0; }
    void* GetZone() const { return m_pvZone; }
    // Count, then {x, y, z, index} per follower, into the parameter block.
    void GetFollowerPositions(_SoundParam* pParam) const;
    char GetKindLetter(const SNDVolumetricSoundObject* pRecord) const;
    void* GetGameWord() const { return m_pvGame; }
    VPVS_tdstSpatialType* GetSpatialType() const { return m_pType; }

    // ---- Read by tests and the interface ----
    uint32_t GetFollowerCount() const { return m_ulFollowerCount; }
    const SNDFollower* GetFollower(uint32_t i) const { return i < m_ulFollowerCount ? &m_pFollowers[i] : nullptr; }
    uint32_t GetRandomFXCount() const;
    const SNDRandomFX* GetFirstRandomFX() const { return m_pFirstFX; }
    bool AreFollowersInactive() const { return m_bFollowersInactive != 0; }
    bool IsRandomFXInactive() const { return m_bRandomFXInactive != 0; }
    bool IsPaused() const { return m_bPaused != 0; }
    float GetRandomFXMinRadius() const { return m_fFXMinRadius; }
    float GetStopOffset() const { return m_fStopOffset; }
    float GetVolume() const { return m_fVolume; }
    // The level every sound of the object plays at: volume with the stop
    // offset, floored at -96 dB.
    float GetPlayLevel() const;

    SNDVolumetricObject* m_pNext = nullptr;  // the interface's list

private:
    void applyParams(const SNDVolumetricParams* pParams);
    int32_t setupFollowerEvent(uint32_t i, const VPVS_tdstFollowerEvents* pEvents);
    bool checkMultitrack3D(int32_t lEventId);
    void evaluate(const float* pfInner, const float* pfOuter, uint32_t* pbInactive) const;
    void placeFollower(uint32_t f);
    void writeRecord(SNDVolumetricSoundObject* pRecord, const float* pfPosition);
    void startFollower(uint32_t f, bool bWithFade);
    void stopFollower(uint32_t f);
    void clearFollower(uint32_t f);
    void placeAndRunFollowers(bool bStart);
    void removeFinishedFX();
    void stopAllFX();
    void runScheduler();
    void spawnFX();
    void dropFX(SNDRandomFX* pFX);
    void stepTimedStop();
    void setAllRecordLevels(float fFade, uint32_t ulCurve);
    void releaseAll();
    float randomFraction();
    void nearestOutline(float fX, float fY, float* pfOut) const;
    bool insidePolygon(float fX, float fY) const;
    SND_tdhEventRef eventOf(int32_t lEditorId) const;
    intptr_t typeHandle() const { return m_pType ? m_pType->lTypeHandle : -1; }

    void* m_pvGame;
    float m_aObjectPosition[3] = {};
    float m_aListener[3] = {};
    float m_aListenerDir[3] = {};
    float m_aVelocity[3] = {};
    float m_aExtra[3] = {};
    uint32_t m_abExtraFetched[3] = {};
    uint32_t m_bAudible = 1;
    uint32_t m_bWarned = 0;
    float m_fVolume = 0.f;
    float* m_pfPoints = nullptr;  // {x, y} per corner
    uint32_t m_ulPointCount = 0;
    float m_fHeight = 0.f;
    int32_t m_lShape = 0;
    float m_aFollowerInner[3] = {}, m_aFollowerOuter[3] = {};
    float m_fFollowerFadeIn = 0.f, m_fFollowerFadeOut = 0.f;
    uint32_t m_ulFollowerFadeInCurve = 0, m_ulFollowerFadeOutCurve = 0;
    float m_fSmoothing = 0.f;
    float m_fFollowerDistance = 0.f;
    float m_fSpread = 0.f;
    uint32_t m_ulFollowerCount = 0;
    uint32_t m_bSharedEvent = 0;
    SNDFollower* m_pFollowers = nullptr;
    float m_aFXInner[3] = {}, m_aFXOuter[3] = {};
    float m_fFXFadeIn = 0.f, m_fFXFadeOut = 0.f;
    uint32_t m_ulFXFadeInCurve = 0, m_ulFXFadeOutCurve = 0;
    uint32_t m_ulFXMaxInstances = 0;
    int32_t m_lFXEventId = -1;
    float m_fFXMinRadius = 0.f, m_fFXMaxRadius = 0.f, m_fFXRate = 0.f;
    SNDRandomFX* m_pFirstFX = nullptr;  // spawn order
    float m_aLastAxisY[3] = {}, m_aLastAxisX[3] = {};
    uint32_t m_bStep = 1, m_bForcedOff = 0;
    float m_fForcedFade = 0.f;
    uint32_t m_ulForcedCurve = 0;
    uint32_t m_bFollowersInactive = 0, m_bRandomFXInactive = 0;
    float m_fSpawnInterval = 0.f;
    int32_t m_lSpawnsInPeriod = 0, m_lMaxSpawnsPerPeriod = 0;
    float m_fPeriod = 10.f;
    SND_hTimer m_hSpawnTimer = SND_k_hNoTimer;
    float m_fNextSpawn = -2.f;
    uint32_t m_bInitialised = 0, m_bPaused = 0;
    float m_aAxes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    float m_aAxesT[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const SND_tdstSoundApiTable* m_pRow = nullptr;
    uint32_t m_bUsePropagation = 0;
    void* m_pvZone = nullptr;
    VPVS_tdstSpatialType* m_pType = nullptr;
    SND_hTimer m_hStopTimer = SND_k_hNoTimer;
    float m_fStopDuration = 0.f, m_fStopOffset = 0.f;
    uint32_t m_ulStopCurve = 0;
    uint32_t m_bFinished = 0;
    uint32_t m_bTurnWithListener = 0;
};
