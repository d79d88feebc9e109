/*
 * Gives the game its controls over the sound engine: levels and pauses per sound type, timed
 * ducking, volume lines, keyed value tables, lip values, 3D mode, EAX and language. Calls that
 * drive the engine do nothing until the interface is ready. The keyed tables are shared with the
 * engine's callbacks, so they are read and written under the callback manager's lock, held by a
 * ControlsGuard. A duck is undone only when SND_fn_vRestoreLineDucks runs after its delay, so that
 * function has to be called regularly.
 */
#include "engine/audio/gamesound/detail/SND_Controls.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/audio/gamesound/detail/SND_Callbacks.h"
#include "engine/audio/gamesound/detail/SND_Component.h"
#include "engine/audio/gamesound/detail/SND_Interface.h"
#include "engine/audio/gamesound/detail/SND_Manager.h"
#include "engine/audio/gamesound/detail/SND_Volumetric.h"
#include "engine/foundation/base/BAS.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/foundation/text/TXT.h"
#include "platform/kernel/kernel_api.h"
#include "sound/core/SNDcore.h"
#include "sound/events/SND_Engine.h"
#include "sound/spatial/VPSP.h"

namespace {

constexpr const char* k_szControlsUnit = "SND_VeskInterface_Actions";

// The sound engine's lines behind the game's eight volume lines.
SndReal* g_apControlsEngineLines[8] = {};

// Holds the lock for the length of a scope, so the early returns in the table functions release it
// as well. Copying is forbidden because a second destructor would unlock twice.
struct ControlsGuard {
    explicit ControlsGuard(int lLine) { SND_fn_vLockCallbackMgr(k_szControlsUnit, lLine); }
    ~ControlsGuard() { SND_fn_vUnlockCallbackMgr(); }
    ControlsGuard(const ControlsGuard&) = delete;
    ControlsGuard& operator=(const ControlsGuard&) = delete;
};

// The sound type when the interface is ready and the type exists.
const SND_tdstSoundType* controlsType(uint8_t ucType) {
    if (!SND_fn_bInterfaceReady() || !SND_g_pstSoundManagerData) return nullptr;
    // Checked against both the count in the manager data and SND_k_SoundTypes, so a larger count
    // in the data cannot lead to an index past the constant.
    if (ucType >= SND_g_pstSoundManagerData->ucSoundTypeCount || ucType >= SND_k_SoundTypes) return nullptr;
    return &SND_g_pstSoundManagerData->astSoundTypes[ucType];
}

// A sound type has its level in two places, the sound object type and an optional spatial type,
// and both must move together. A fade of zero or less means at once; the spatial side has one call
// for both cases and then gets fade 0 and curve 0.
void controlsSetTypeLevel(const SND_tdstSoundType* t, float fLevel, float fFade, int32_t lCurve) {
    if (fFade > 0.0f) SND_fn_vChangeVolumeObjectTypeWithFade(t->lSoundObjectType, fLevel, fFade, uint32_t(lCurve));
    else SND_fn_vChangeVolumeObjectType(t->lSoundObjectType, fLevel);
    if (VPVS_tdstSpatialType* pSpatial = SND_fn_pGetSpatialType(t->lSpatialType))
        VPVS_ChangeVolumeSpatialTypeWithFade(pSpatial, fLevel, fFade > 0.0f ? fFade : 0.0f,
                                             fFade > 0.0f ? uint32_t(lCurve) : 0);
}

SND_tdstObjectSoundComponent* controlsComponent(OBJ_cl_GameObject* o) {
    // An object pointer of -1 is treated like null, as "no object".
    if (!o || reinterpret_cast<intptr_t>(o) == -1) return nullptr;
    return OBJ_fn_pGetSoundComponent(o);
}

void controlsApplyLineOne(float fValue) {
    if (!SND_g_pstSoundManagerData) return;
    SND_tdstVolumeLine& l = SND_g_pstSoundManagerData->astVolumeLines[1];
    // Skips the engine when the line is already at this level. The exact comparison of floats
    // works because the gates pass just two constants, 0.0 and -96.0. SND_fn_vApplyVolumeLineLevel
    // does not store the level, so it is recorded here.
    if (l.fLevel == fValue) return;
    SND_fn_vApplyVolumeLineLevel(1, fValue);
    l.fLevel = fValue;
}

// The base type does not know its elements, so the caller must name the type the table really
// holds. A wrong T would read the entries with the wrong layout.
template <class T>
BAS_st_Array<T>* controlsArray(BAS_st_ArrayBase& a) {
    return static_cast<BAS_st_Array<T>*>(&a);
}

}  // namespace

// The engine's clock: delayed plays and fades follow the fixed steps when
// the game runs in them.
double SND_fn_dGetSoundTime() { return TIM_fn_dClockSeconds(); }

// ---- Sound types --------------------------------------------------------------------------------

void SND_fn_vSetVolumeLineLevel(SND_cl_VeskInterface*, uint8_t ucSoundType, float fLevel, float fFade, int32_t lCurve) {
    const SND_tdstSoundType* t = controlsType(ucSoundType);
    if (!t) return;
    controlsSetTypeLevel(t, fLevel, fFade, lCurve);
}

// An unknown type or an interface that is not ready gives 0.0, which can also be a real level.
float SND_fn_fGetSoundTypeLevel(uint8_t ucSoundType) {
    const SND_tdstSoundType* t = controlsType(ucSoundType);
    return t ? SND_fn_fGetVolumeSoundObjectType(t->lSoundObjectType, 0) : 0.0f;
}

void SND_fn_vDuckSoundType(uint8_t ucSoundType, float fLevel, float fFade, int32_t lCurve, float fDelay,
                           float fRestoreFade, int32_t lRestoreCurve) {
    const SND_tdstSoundType* t = controlsType(ucSoundType);
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    if (!t || !itf) return;
    // The current level has to be recorded before the new one is set, or the restore would bring
    // back the ducked level. The delay runs from this moment, not from the end of the fade: with a
    // fade of 1 second and a delay of 3, the restore is due 3 seconds after the call.
    auto* d = static_cast<SND_tdstLineDuck*>(MEM_fn_pvAlloc(sizeof(SND_tdstLineDuck)));
    *d = SND_tdstLineDuck{SND_fn_fGetVolumeSoundObjectType(t->lSoundObjectType, 0), SND_fn_dGetSoundTime(), fDelay,
                          fRestoreFade, lRestoreCurve, ucSoundType};
    *BAS_fn_pAppend(&itf->m_stLineDucks) = d;
    controlsSetTypeLevel(t, fLevel, fFade, lCurve);
}

void SND_fn_vRestoreLineDucks() {
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    // While the interface is not ready the entries stay queued; restoring now would have no effect
    // and lose the old level.
    if (!itf || !SND_fn_bInterfaceReady()) return;
    const double dNow = SND_fn_dGetSoundTime();
    for (uint32_t i = 0; i < itf->m_stLineDucks.m_ulCount;) {
        auto* d = static_cast<SND_tdstLineDuck*>(*BAS_fn_pGetElement(&itf->m_stLineDucks, i));
        // Not due yet. A duck started at 10.0 with a delay of 3.0 waits while the clock is below
        // 13.0 and is restored at 13.0 or later.
        if (d->dStartTime + double(d->fDelay) > dNow) {
            ++i;
            continue;
        }
        SND_fn_vSetVolumeLineLevel(itf, d->ucSoundType, d->fLevelBefore, d->fRestoreFade, d->lRestoreCurve);
        // The index does not advance after a removal, because another entry may now stand at this
        // place. With three entries and the first one due, index 0 is looked at again with a count
        // of 2.
        BAS_fn_vSwapRemoveAt(&itf->m_stLineDucks, i);
        MEM_fn_vFree(d);
    }
}

// Frees the entries without restoring any level. The array holds plain pointers, so it must be
// cleared after the loop or it would keep freed ones.
void SND_fn_vClearLineDucks() {
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    if (!itf) return;
    for (uint32_t i = 0; i < itf->m_stLineDucks.m_ulCount; ++i)
        MEM_fn_vFree(*BAS_fn_pGetElement(&itf->m_stLineDucks, i));
    BAS_fn_vClearArray(&itf->m_stLineDucks);
}

void SND_fn_vPauseSoundType(uint8_t ucSoundType, float fFade, int32_t lCurve) {
    const SND_tdstSoundType* t = controlsType(ucSoundType);
    if (!t) return;
    // Only a positive fade uses the curve; zero or a negative value pauses at once. Resuming
    // follows the same rule.
    if (fFade > 0.0f) SND_fn_vPauseSoundObjectTypeWithFade(t->lSoundObjectType, fFade, uint32_t(lCurve));
    else SND_fn_vPauseObjectType(t->lSoundObjectType);
}

void SND_fn_vResumeSoundType(uint8_t ucSoundType, float fFade, int32_t lCurve) {
    const SND_tdstSoundType* t = controlsType(ucSoundType);
    if (!t) return;
    if (fFade > 0.0f) SND_fn_vResumeSoundObjectTypeWithFade(t->lSoundObjectType, fFade, uint32_t(lCurve));
    else SND_fn_vResumeObjectType(t->lSoundObjectType);
}

// ---- Volume lines ---------------------------------------------------------------------------------

void SND_fn_vSetEngineVolumeLine(uint32_t ulLine, SndReal* pLine) {
    if (ulLine < 8) g_apControlsEngineLines[ulLine] = pLine;
}

SndReal* SND_fn_pGetEngineVolumeLine(uint32_t ulLine) { return ulLine < 8 ? g_apControlsEngineLines[ulLine] : nullptr; }

// Forgets the pointers without freeing the lines. Afterwards a level change no longer reaches an
// engine line, and reading a level gives 0.0.
void SND_fn_vForgetEngineVolumeLines() {
    for (SndReal*& pLine : g_apControlsEngineLines) pLine = nullptr;
}

void SND_fn_vApplyVolumeLineLevel(uint32_t ulLine, float fLevel) {
    if (!SND_fn_bInterfaceReady() || !SND_g_pstSoundManagerData) return;
    // The line count from the manager data is the limit here, and the getter below checks the
    // table's own limit of eight.
    if (ulLine >= SND_g_pstSoundManagerData->ucVolumeLineCount) return;
    SndReal* p = SND_fn_pGetEngineVolumeLine(ulLine);
    if (p) SND_fn_vSetSoundVolumeLine(p, fLevel);
    // Runs even when no engine line is registered, so volumetric sounds still follow the level.
    SND_fn_vApplyLineLevelToVolumetrics(ulLine, fLevel);
}

float SND_fn_fGetVolumeLineLevel(uint32_t ulLine) {
    if (!SND_fn_bInterfaceReady()) return 0.0f;
    // Reads the level from the engine line itself, not the one stored in the manager data, so the
    // two may differ.
    const SndReal* p = SND_fn_pGetEngineVolumeLine(ulLine);
    return p ? SND_fn_fGetSoundVolumeLine(p) : 0.0f;
}

void SND_fn_vApplyVolumeLineOneLevelGate() {
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    if (!itf || !SND_fn_bInterfaceReady()) return;
    controlsApplyLineOne(itf->m_aucLine1Gates[SND_k_ulLevelGate] ? 0.0f : -96.0f);
}

void SND_fn_vApplyVolumeLineOneMuteGate() {
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    if (!itf || !SND_fn_bInterfaceReady()) return;
    controlsApplyLineOne(itf->m_aucLine1Gates[SND_k_ulMuteGate] ? -96.0f : 0.0f);
}

// The level is reduced to open or closed around -95. A level of -20 opens the gate and the line
// goes to 0.0, not to -20; a level of -96 closes it and the line goes to -96. While muted, only
// the gate is noted.
void SND_fn_vSetVolumeLineOneLevel(float fLevel) {
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    if (!itf || !SND_fn_bInterfaceReady()) return;
    itf->m_aucLine1Gates[SND_k_ulLevelGate] = fLevel > -95.0f ? 1 : 0;
    if (!itf->m_aucLine1Gates[SND_k_ulMuteGate]) SND_fn_vApplyVolumeLineOneLevelGate();
}

void SND_fn_vSetVolumeLineOneMute(bool bMute) {
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    if (!itf || !SND_fn_bInterfaceReady()) return;
    itf->m_aucLine1Gates[SND_k_ulMuteGate] = bMute ? 1 : 0;
    // With the level gate closed there is nothing to apply, as unmuting must not open the line.
    // With it open, mute on gives -96 and mute off gives 0.0, which also brings in a level change
    // made during the mute.
    if (itf->m_aucLine1Gates[SND_k_ulLevelGate]) SND_fn_vApplyVolumeLineOneMuteGate();
}

// ---- Values ---------------------------------------------------------------------------------------

void SND_fn_vSetSwitchValue(uint8_t ucKey, uint32_t ulValue) {
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    if (!itf) return;
    // The sound engine's threads read the table through the callbacks.
    ControlsGuard oGuard(__LINE__);
    auto* a = controlsArray<SND_tdstSwitchValue>(itf->m_stSwitchValues);
    for (uint32_t i = 0; i < a->m_ulCount; ++i) {
        SND_tdstSwitchValue* e = BAS_fn_pGetElement(a, i);
        if (e->ucKey == ucKey) {
            e->ulValue = ulValue;
            return;
        }
    }
    *BAS_fn_pAppend(a) = SND_tdstSwitchValue{ulValue, ucKey};
}

// A missing key and a stored zero both return 0; pbFound tells them apart.
uint32_t SND_fn_ulGetSwitchValue(uint8_t ucKey, bool* pbFound) {
    if (pbFound) *pbFound = false;
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    if (!itf) return 0;
    ControlsGuard oGuard(__LINE__);
    auto* a = controlsArray<SND_tdstSwitchValue>(itf->m_stSwitchValues);
    for (uint32_t i = 0; i < a->m_ulCount; ++i) {
        const SND_tdstSwitchValue* e = BAS_fn_pGetElement(a, i);
        if (e->ucKey == ucKey) {
            if (pbFound) *pbFound = true;
            return e->ulValue;
        }
    }
    return 0;
}

namespace {
// Takes no lock itself: the caller must hold a ControlsGuard for the search and for as long as it
// uses the returned entry.
SND_tdstTwoKeyValue* controlsFindTwoKey(SND_cl_VeskInterface* itf, uint8_t ucKey1, uint8_t ucKey2) {
    auto* a = controlsArray<SND_tdstTwoKeyValue>(itf->m_stTwoKeyValues);
    for (uint32_t i = 0; i < a->m_ulCount; ++i) {
        SND_tdstTwoKeyValue* e = BAS_fn_pGetElement(a, i);
        if (e->ucKey1 == ucKey1 && e->ucKey2 == ucKey2) return e;
    }
    return nullptr;
}
}  // namespace

void SND_fn_vSetTwoKeyValue(uint8_t ucKey1, uint8_t ucKey2, uint32_t ulValue) {
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    if (!itf) return;
    ControlsGuard oGuard(__LINE__);
    // One entry per pair of keys: an existing one is overwritten, which keeps the first match the
    // right one.
    if (SND_tdstTwoKeyValue* e = controlsFindTwoKey(itf, ucKey1, ucKey2)) {
        e->ulValue = ulValue;
        return;
    }
    *BAS_fn_pAppend(controlsArray<SND_tdstTwoKeyValue>(itf->m_stTwoKeyValues)) =
        SND_tdstTwoKeyValue{ulValue, ucKey1, ucKey2};
}

uint32_t SND_fn_ulGetTwoKeyValue(uint8_t ucKey1, bool* pbFound) {
    if (pbFound) *pbFound = false;
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    if (!itf) return 0;
    ControlsGuard oGuard(__LINE__);
    // Reads only the entry whose second key is 0. A value stored under keys 5 and 3 is not found
    // here by key 5; one stored under 5 and 0 is.
    const SND_tdstTwoKeyValue* e = controlsFindTwoKey(itf, ucKey1, 0);
    if (!e) return 0;
    if (pbFound) *pbFound = true;
    return e->ulValue;
}

// Any non-zero value counts as true. False with *pbFound set means a stored zero, false without it
// means no entry.
bool SND_fn_bGetTwoKeyFlag(uint8_t ucKey1, uint8_t ucKey2, bool* pbFound) {
    if (pbFound) *pbFound = false;
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    if (!itf) return false;
    ControlsGuard oGuard(__LINE__);
    const SND_tdstTwoKeyValue* e = controlsFindTwoKey(itf, ucKey1, ucKey2);
    if (!e) return false;
    if (pbFound) *pbFound = true;
    return e->ulValue != 0;
}

void SND_fn_vSetKeyedPosition(int32_t lKey, const float afPosition[3]) {
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    if (!itf || !afPosition) return;
    // The frame task copies the table into the callback manager under its lock.
    ControlsGuard oGuard(__LINE__);
    // The three coordinates are copied, so the caller's array need not outlive the call. A known
    // key is moved, a new one is appended.
    auto* a = controlsArray<SND_tdstKeyedPosition>(itf->m_stKeyedPositions);
    for (uint32_t i = 0; i < a->m_ulCount; ++i) {
        SND_tdstKeyedPosition* e = BAS_fn_pGetElement(a, i);
        if (e->lKey == lKey) {
            *e = SND_tdstKeyedPosition{lKey, afPosition[0], afPosition[1], afPosition[2]};
            return;
        }
    }
    *BAS_fn_pAppend(a) = SND_tdstKeyedPosition{lKey, afPosition[0], afPosition[1], afPosition[2]};
}

void SND_fn_vSetByteOfTable(uint32_t ulIndex, uint8_t ucValue) {
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    // An index outside the table is ignored here and reads as 0 in the getter.
    if (itf && ulIndex < SND_k_ulIndexSwitchCount) itf->m_aucIndexSwitches[ulIndex] = ucValue;
}

uint8_t SND_fn_ucGetByteOfTable(uint32_t ulIndex) {
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    return (itf && ulIndex < SND_k_ulIndexSwitchCount) ? itf->m_aucIndexSwitches[ulIndex] : 0;
}

// ---- Lip values ------------------------------------------------------------------------------------
// Written by the marker callback under the callback manager's lock.

uint32_t SND_fn_ulGetLipCode1(OBJ_cl_GameObject* poObject) {
    // The lock is taken before the component is looked up and held until the value has been read.
    // An object without a component gives 0, while a new component reports SND_k_LipNone.
    ControlsGuard oGuard(__LINE__);
    const SND_tdstObjectSoundComponent* c = controlsComponent(poObject);
    return c ? c->ulLipCode1 : 0;
}

uint32_t SND_fn_ulGetLipCode2(OBJ_cl_GameObject* poObject) {
    ControlsGuard oGuard(__LINE__);
    const SND_tdstObjectSoundComponent* c = controlsComponent(poObject);
    return c ? c->ulLipCode2 : 0;
}

float SND_fn_fGetLipValue1(OBJ_cl_GameObject* poObject) {
    ControlsGuard oGuard(__LINE__);
    const SND_tdstObjectSoundComponent* c = controlsComponent(poObject);
    return c ? c->fLipValue1 : 0.0f;
}

float SND_fn_fGetLipValue2(OBJ_cl_GameObject* poObject) {
    ControlsGuard oGuard(__LINE__);
    const SND_tdstObjectSoundComponent* c = controlsComponent(poObject);
    return c ? c->fLipValue2 : 0.0f;
}

// ---- Rendering mode, EAX, language ----------------------------------------------------------------

void SND_fn_vSet3DRenderingMode(uint8_t ucMode) {
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    if (!itf || !SND_fn_bInterfaceReady()) return;
    if (ucMode > 3) {
        DBG_fn_vTrace("SND_fn_vSet3DRenderingMode: mode %u is not one of 0 to 3", unsigned(ucMode));
        return;
    }
    // The sound engine's algorithms: 0 full HRTF, 1 light HRTF, 2 none.
    if (ucMode != 0) SND_fn_vSet3DAlgorithm(uint32_t(ucMode - 1));
    // Mode 0 turns the 3D algorithm off. Modes 1, 2 and 3 select algorithms 0, 1 and 2, so the
    // subtraction must stay behind the test for 0, where it would wrap to a huge number.
    SND_fn_vEnable3DAlgorithm(ucMode != 0);
    itf->m_uc3DMode = ucMode;
}

uint8_t SND_fn_uc3DRenderingMode() {
    const SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    return itf ? itf->m_uc3DMode : 0;
}

bool SND_fn_bIsEAXAvailableForGame() { return SND_fn_bInterfaceReady() && SND_fn_bIsEAXAvailable(); }

bool SND_fn_bSetEAXOn(bool bOn) {
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    if (!itf || !SND_fn_bInterfaceReady()) return false;
    // EAX can be switched only in 3D mode 0. The tests run left to right, so the engine is asked
    // to switch only after the first two have passed, and the wanted flag changes only if it
    // agrees.
    if (itf->m_uc3DMode != 0 || !SND_fn_bIsEAXAvailable() || !SND_fn_bSetEAXActive(bOn)) return false;
    itf->m_ucEAXWanted = bOn ? 1 : 0;
    return true;
}

// Reports the last setting the engine accepted; the engine itself is not asked.
bool SND_fn_bIsEAXOn() {
    const SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    return itf && itf->m_ucEAXWanted;
}

// Without bApply it returns the position just behind the name's terminator, so a caller can go on
// reading packed data: for "French" that is szName + 7. With bApply, or when the name is refused,
// it returns null.
const char* SND_fn_pszSetLanguage(const char* szName, bool bApply) {
    if (!szName) return nullptr;
    const size_t n = std::strlen(szName);
    if (n >= SND_k_ulLanguageNameSize) {
        DBG_fn_vError("SND_fn_pszSetLanguage: a language name of %zu characters is longer than %u; refused", n,
                      SND_k_ulLanguageNameSize - 1);
        return nullptr;
    }
    // Copies the terminator too, so the longest accepted name has SND_k_ulLanguageNameSize - 1
    // characters.
    std::memcpy(SND_g_szLanguageName, szName, n + 1);
    if (!bApply) return szName + n + 1;
    // Before the interface is ready the name is just kept in SND_g_szLanguageName.
    if (SND_fn_bInterfaceReady()) SND_fn_vSetCurrentLanguage(SND_g_szLanguageName);
    return nullptr;
}

const char* SND_fn_pszGetGameLanguageName() {
    static const char* const s_apszNames[] = {"English", "Japanese", "German",  "French",   "Spanish",
                                              "Italian", "Korean",   "TChinese", "Portuguese", "SChinese",
                                              "Polish",  "Russian",  "Hungarian", "Czech"};
    const int32_t l = LOC_fn_lGetLanguage();
    // Language numbers start at 1, so 3 reads index 2, "German". The limit of 14 must match the
    // number of names in the table; other numbers give an empty string.
    return (l >= 1 && l <= 14) ? s_apszNames[l - 1] : "";
}

bool SND_fn_bIsMasterDirectoryPresent() {
    char szDirectory[260] = {};
    if (!SND_fn_bGetMasterDirectory(szDirectory, sizeof szDirectory) || !szDirectory[0]) return false;
    const DWORD ul = GetFileAttributesA(szDirectory);
    // INVALID_FILE_ATTRIBUTES has all bits set, so the directory bit alone would be found even for
    // a missing path. A plain file of that name gives false.
    return ul != INVALID_FILE_ATTRIBUTES && (ul & FILE_ATTRIBUTE_DIRECTORY);
}

void SND_fn_vChangeVolumeMTTTrack(int32_t lChannel, int32_t lTrack, float fLevel, float fFade, int32_t lCurve) {
    if (!SND_fn_bInterfaceReady()) return;
    // The engine call takes level and fade first, then channel and track, unlike this function.
    // The fade is passed on unchanged, even when it is zero.
    SND_fn_vChangeVolumeMTTChannelTrack(fLevel, fFade, lChannel, lTrack, uint32_t(lCurve));
}
