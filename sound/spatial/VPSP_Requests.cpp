// Propagated sound-object types and requests.
#include "sound/spatial/VPSP_Requests.h"

#include <cstring>
#include <new>
#include <vector>

#include "sound/events/SND_Requests.h"
#include "sound/events/SND_Volumes.h"
#include "sound/include/SNDerror.h"
#include "sound/spatial/VPSP_Interface.h"
#include "sound/spatial/VPSP_Manager.h"

namespace {

enum VprqKind : uint32_t {
    vprq_k_Send = 0,
    vprq_k_Stop = 1,
    vprq_k_Kill = 2,
    vprq_k_PauseObject = 3,
    vprq_k_ResumeObject = 4,
};

// One call waiting for the object's first path.
struct VprqCommand {
    uint32_t ulKind;
    int32_t lLocalId;
    int32_t lEngineId = -1;
    SND_tdhEventRef hEvent;
    uint32_t ulReserved = 0, ulCurve = 0, ulParam = 0;
    float fFade = 0.f;
    std::vector<int32_t> oExcluded;
};

VprqCommand* vprqCommand(const CSndList<void*>::Node* p) { return static_cast<VprqCommand*>(p->data); }

SND_tdhSoundObject vprqHandle(SoundObjectDesc* p) { return reinterpret_cast<SND_tdhSoundObject>(p); }

int32_t vprqTypeId(const SoundObjectDesc* p) {
    return p->m_pType ? static_cast<const VPSP_tdstSoundType*>(p->m_pType)->lTypeId : -1;
}

bool vprqTypeListed(VPSP_Manager* m, const VPSP_tdstSoundType* pType) {
    for (auto* n = m->m_oTypes.GetHead(); n; n = n->pNext)
        if (n->data == pType) return true;
    return false;
}

bool vprqObjectListed(VPSP_Manager* m, const SoundObjectDesc* p) {
    for (uint32_t i = 0; i < m->m_oObjects.GetCount(); ++i)
        if (m->m_oObjects[i] == p) return true;
    return false;
}

int32_t vprqNewId(VPSP_Manager* m) {
    m->m_lRequestIdSeed = VPSP_fn_lNextLocalId(m->m_lRequestIdSeed);
    return m->m_lRequestIdSeed;
}

void vprqDropQueue(SoundObjectDesc* p) {
    while (p->m_oCommands.GetCount()) delete static_cast<VprqCommand*>(p->m_oCommands.RemoveHead());
}

// Unlists and frees the object; the thread only ever works on its own copy.
void vprqDeleteObject(VPSP_Manager* m, SoundObjectDesc* p) {
    m->EnterLock();
    m->m_oObjects.Remove(p);
    m->LeaveLock();
    vprqDropQueue(p);
    VPSP_fn_vClearPath(&p->m_oFirst);
    VPSP_fn_vClearPath(&p->m_oSecond);
    delete p;
}

// The mapping names its event by its object-table index: the range of the
// object asks the event layer for the event's inaudible distance by it.
bool vprqAddMapping(SoundObjectDesc* p, int32_t lLocalId, int32_t lEngineId, const SND_tdhEventRef& hEvent) {
    auto* pMap = static_cast<SNDRequestMapping*>(SND_fn_pvMallocSnd(sizeof(SNDRequestMapping)));
    if (!pMap) {
        SND_fn_vDisplayError(0, "Not enough memory");
        return false;
    }
    *pMap = {lLocalId, lEngineId, vprqHandle(p), vprqTypeId(p), static_cast<intptr_t>(hEvent.GetIndex())};
    p->m_oMappings.AddTail(pMap);
    return true;
}

SNDRequestMapping* vprqFindMapping(VPSP_Manager* m, int32_t lLocalId, SoundObjectDesc** ppOwner) {
    for (uint32_t i = 0; i < m->m_oObjects.GetCount(); ++i)
        for (auto* n = m->m_oObjects[i]->m_oMappings.GetHead(); n; n = n->pNext)
            if (n->data->lLocalId == lLocalId) {
                if (ppOwner) *ppOwner = m->m_oObjects[i];
                return n->data;
            }
    return nullptr;
}

VprqCommand* vprqFindQueuedSend(VPSP_Manager* m, int32_t lLocalId, SoundObjectDesc** ppOwner) {
    for (uint32_t i = 0; i < m->m_oObjects.GetCount(); ++i)
        for (auto* n = m->m_oObjects[i]->m_oCommands.GetHead(); n; n = n->pNext)
            if (vprqCommand(n)->ulKind == vprq_k_Send && vprqCommand(n)->lLocalId == lLocalId) {
                if (ppOwner) *ppOwner = m->m_oObjects[i];
                return vprqCommand(n);
            }
    return nullptr;
}

void vprqKillNow(VPSP_Manager* m, SoundObjectDesc* p, const int32_t* pExcluded, uint32_t ulCount) {
    SND_fn_vKillObjectWithFade(vprqHandle(p), vprqTypeId(p), 0.f, 0, pExcluded, ulCount);
    vprqDeleteObject(m, p);
}

bool vprqReady(const SoundObjectDesc* p) { return p->m_oFirst.oNodes.GetCount() > 0 && !p->m_oCommands.GetCount(); }

void vprqQueue(SoundObjectDesc* p, VprqCommand* c) { p->m_oCommands.AddTail(c); }

}  // namespace

int32_t VPSP_fn_lNextLocalId(int32_t lPrevious) {
    if (lPrevious == -2) return 1;
    // The seed wraps like the 32-bit counter it stands for.
    return static_cast<int32_t>(static_cast<uint32_t>(lPrevious) + 1u);
}

// ---- The game's and the engine's callbacks ---------------------------------------------------------

void VPSP_fn_vGetObjectPosition(VPSP_Manager* /*pManager*/, SoundObjectDesc* pObject, float* pXY, float* pHeight,
                                SNDZone** ppZone) {
    const auto* pType = static_cast<const VPSP_tdstSoundType*>(pObject->m_pType);
    float a[3] = {pObject->m_oNode.m_fX, pObject->m_oNode.m_fY, pObject->m_fHeight};
    SNDZone* pZone = pObject->m_pZone;
    if (pType && pType->stGame.pfnPosition) pType->stGame.pfnPosition(pObject->m_pGameObject, a, &pZone);
    pXY[0] = a[0];
    pXY[1] = a[1];
    *pHeight = a[2];
    *ppZone = pZone;
}

void VPSP_fn_vTypeGetPosition(SND_tdhSoundObject hObject, _SND_tdstVectorFloat* pOut) {
    VPSP_Manager* m = VPSP_fn_pGetManager();
    if (!m) return;
    m->EnterInterfaceLock();
    auto* p = reinterpret_cast<SoundObjectDesc*>(hObject);
    if (vprqObjectListed(m, p)) {
        if (!m->m_bPropagationEnabled) {
            *pOut = {p->m_oNode.m_fX, p->m_oNode.m_fY, 0.f};
            p->m_oFirst.fObstruction = 0.f;
        } else {
            float a[4] = {0.f, 0.f, 0.f, 0.f};
            VPSP_fn_vApparentPoint(*p, *m, &a[0], &a[1], &a[2]);
            const auto* pType = static_cast<const VPSP_tdstSoundType*>(p->m_pType);
            float aOut[3] = {pOut->x, pOut->y, pOut->z};
            if (pType && pType->stGame.pfnConvert) pType->stGame.pfnConvert(p->m_pGameObject, a, p->m_pZone, aOut);
            *pOut = {aOut[0], aOut[1], aOut[2]};
        }
    }
    m->LeaveInterfaceLock();
}

// The engine's other slots reach the game's callbacks with the game object.
// The object and the callback are read under the interface lock, and the
// game is called after it is left, so a type removed meanwhile is not read.
namespace {

template <class F>
bool vprqGameSlot(SND_tdhSoundObject hObject, F VPSP_tdstSoundTypeDescription::*pSlot, F* pfnOut,
                  SND_tdhSoundObject* phGame) {
    VPSP_Manager* m = VPSP_fn_pGetManager();
    if (!m) return false;
    m->EnterInterfaceLock();
    auto* p = reinterpret_cast<SoundObjectDesc*>(hObject);
    bool bFound = false;
    if (vprqObjectListed(m, p) && p->m_pType) {
        *pfnOut = static_cast<const VPSP_tdstSoundType*>(p->m_pType)->stGame.*pSlot;
        *phGame = reinterpret_cast<SND_tdhSoundObject>(p->m_pGameObject);
        bFound = *pfnOut != nullptr;
    }
    m->LeaveInterfaceLock();
    return bFound;
}

void vprqVelocity(SND_tdhSoundObject h, _SND_tdstVectorFloat* pOut) {
    decltype(VPSP_tdstSoundTypeDescription::pfnVelocity) f = nullptr;
    SND_tdhSoundObject g = 0;
    if (vprqGameSlot(h, &VPSP_tdstSoundTypeDescription::pfnVelocity, &f, &g)) f(g, pOut);
}

void vprqExtraParams(SND_tdhSoundObject h, SND_tdhEventRef hEvent, float* pfPitch, float* pfPan, float* pfVolume) {
    decltype(VPSP_tdstSoundTypeDescription::pfnExtraParams) f = nullptr;
    SND_tdhSoundObject g = 0;
    if (vprqGameSlot(h, &VPSP_tdstSoundTypeDescription::pfnExtraParams, &f, &g)) f(g, hEvent, pfPitch, pfPan, pfVolume);
}

int32_t vprqSwitchValue(SND_tdhSoundObject h, int32_t lSwitchId) {
    decltype(VPSP_tdstSoundTypeDescription::pfnSwitchValue) f = nullptr;
    SND_tdhSoundObject g = 0;
    return vprqGameSlot(h, &VPSP_tdstSoundTypeDescription::pfnSwitchValue, &f, &g) ? f(g, lSwitchId) : 0;
}

float vprqGameParam(SND_tdhSoundObject h, uint32_t ulIndex) {
    decltype(VPSP_tdstSoundTypeDescription::pfnGameParam) f = nullptr;
    SND_tdhSoundObject g = 0;
    return vprqGameSlot(h, &VPSP_tdstSoundTypeDescription::pfnGameParam, &f, &g) ? f(g, ulIndex) : 0.f;
}

bool vprqGameFlag(SND_tdhSoundObject h, uint32_t ulIndex) {
    decltype(VPSP_tdstSoundTypeDescription::pfnGameFlag) f = nullptr;
    SND_tdhSoundObject g = 0;
    return vprqGameSlot(h, &VPSP_tdstSoundTypeDescription::pfnGameFlag, &f, &g) ? f(g, ulIndex) : false;
}

bool vprqAudible(SND_tdhSoundObject h, SND_st_Micro* pMicro) {
    decltype(VPSP_tdstSoundTypeDescription::pfnAudibleByMicro) f = nullptr;
    SND_tdhSoundObject g = 0;
    return vprqGameSlot(h, &VPSP_tdstSoundTypeDescription::pfnAudibleByMicro, &f, &g) ? f(g, pMicro) : true;
}

}  // namespace

// ---- Types -------------------------------------------------------------------------------------------

VPSP_tdstSoundType* VPSP_AddSoundObjectType(const VPSP_tdstSoundTypeDescription* pDescription,
                                            const SndReal* pVolumeLine) {
    VPSP_Manager* m = VPSP_fn_pEnterEntry();
    VPSP_tdstSoundType* pType = nullptr;
    if (m && pDescription) {
        pType = new (std::nothrow) VPSP_tdstSoundType;
        if (!pType) {
            SND_fn_vDisplayError(0, "Not enough memory");
        } else {
            pType->stGame = *pDescription;
            SND_tdstSoundObjectTypeCallbacks st{};
            st.pfn_vGetPosition = VPSP_fn_vTypeGetPosition;
            // Slots the game leaves empty keep the engine's defaults.
            if (pDescription->pfnVelocity) st.pfn_vGetVelocity = vprqVelocity;
            if (pDescription->pfnExtraParams) st.pfn_vGetExtraParams = vprqExtraParams;
            if (pDescription->pfnSwitchValue) st.pfn_lGetSwitchValue = vprqSwitchValue;
            if (pDescription->pfnGameParam) st.pfn_fGetGameParam = vprqGameParam;
            if (pDescription->pfnGameFlag) st.pfn_bGetGameFlag = vprqGameFlag;
            if (pDescription->pfnAudibleByMicro) st.pfn_bIsAudibleByMicro = vprqAudible;
            pType->lTypeId = SND_fn_lAddSoundObjectType(&st, pVolumeLine);
            m->m_oTypes.AddTail(pType);
        }
    }
    VPSP_fn_vLeaveEntry();
    return pType;
}

void VPSP_RemoveSoundObjectType(VPSP_tdstSoundType* pType) {
    VPSP_Manager* m = VPSP_fn_pEnterEntry();
    if (m && pType && vprqTypeListed(m, pType)) {
        // The engine's requests of the type still reach its objects through
        // the callbacks: they go first, at once.
        for (uint32_t i = m->m_oObjects.GetCount(); i-- > 0;)
            if (m->m_oObjects[i]->m_pType == pType) vprqKillNow(m, m->m_oObjects[i], nullptr, 0);
        for (auto* n = m->m_oTypes.GetHead(); n; n = n->pNext)
            if (n->data == pType) {
                m->m_oTypes.Unlink(n);
                break;
            }
        delete pType;
    }
    VPSP_fn_vLeaveEntry();
}

void VPSP_fn_vFreeTypes(VPSP_Manager* pManager) {
    while (pManager->m_oTypes.GetCount()) delete pManager->m_oTypes.RemoveHead();
}

// ---- Requests ----------------------------------------------------------------------------------------

namespace {

// Sends on the engine; 0 or the local id as the entry answers, with the
// engine id in *plEngine.
int32_t vprqSendNow(VPSP_Manager* m, SoundObjectDesc* p, const VprqCommand& c, int32_t lLocalId,
                    int32_t* plEngine) {
    const int32_t lEngine =
        SND_fn_lSendSoundRequest(vprqHandle(p), vprqTypeId(p), c.hEvent, c.ulReserved, c.fFade, c.ulCurve, c.ulParam);
    *plEngine = lEngine;
    (void)m;
    vprqAddMapping(p, lLocalId, lEngine, c.hEvent);
    return lLocalId;
}

}  // namespace

int32_t VPSP_SendSoundRequest(SND_tdhSoundObject hObject, VPSP_tdstSoundType* pType, const SND_tdhEventRef& hEvent,
                              uint32_t ulReserved, float fFadeIn, uint32_t ulCurve, uint32_t ulParam) {
    VPSP_Manager* m = VPSP_fn_pEnterEntry();
    int32_t lResult = -1;
    if (m && pType && vprqTypeListed(m, pType)) {
        void* pGame = reinterpret_cast<void*>(hObject);
        SoundObjectDesc* p = m->FindObject(pGame, pType);
        if (!p) {
            p = new (std::nothrow) SoundObjectDesc;
            if (p) {
                p->m_pType = pType;
                p->m_pGameObject = pGame;
                m->EnterLock();
                const bool bOk = m->m_oObjects.Append(p);
                m->LeaveLock();
                if (!bOk) {
                    delete p;
                    p = nullptr;
                }
            }
        }
        if (p) {
            m->UpdateMicro();
            m->UpdateSoundObject(p);
            auto* c = new VprqCommand{vprq_k_Send, 0, -1, hEvent, ulReserved, ulCurve, ulParam, fFadeIn, {}};
            if (!vprqReady(p)) {
                c->lLocalId = vprqNewId(m);
                vprqQueue(p, c);
                lResult = c->lLocalId;
            } else {
                const int32_t lEngine = SND_fn_lSendSoundRequest(vprqHandle(p), pType->lTypeId, hEvent, ulReserved,
                                                                 fFadeIn, ulCurve, ulParam);
                delete c;
                if (!SND_fn_bIsSoundObjectPlaying(vprqHandle(p), pType->lTypeId)) {
                    vprqDeleteObject(m, p);
                    lResult = lEngine;
                } else {
                    lResult = vprqNewId(m);
                    vprqAddMapping(p, lResult, lEngine, hEvent);
                    p->UpdateRange();
                }
            }
        }
    }
    VPSP_fn_vLeaveEntry();
    return lResult;
}

void VPSP_StopRequestWithFade(int32_t lRequestId, float fRelease, uint32_t ulCurve) {
    VPSP_Manager* m = VPSP_fn_pEnterEntry();
    SoundObjectDesc* pOwner = nullptr;
    if (m && vprqFindQueuedSend(m, lRequestId, &pOwner)) {
        vprqQueue(pOwner, new VprqCommand{vprq_k_Stop, lRequestId, -1, {}, 0, ulCurve, 0, fRelease, {}});
    } else if (m) {
        if (SNDRequestMapping* pMap = vprqFindMapping(m, lRequestId, nullptr))
            SND_fn_vStopRequestWithFade(pMap->lRequestId, fRelease, ulCurve);
    }
    VPSP_fn_vLeaveEntry();
}

bool VPSP_IsSoundObjectPlaying(SND_tdhSoundObject hObject, VPSP_tdstSoundType* pType) {
    VPSP_Manager* m = VPSP_fn_pEnterEntry();
    bool bPlaying = false;
    if (m) {
        if (SoundObjectDesc* p = m->FindObject(reinterpret_cast<void*>(hObject), pType)) {
            bPlaying = p->m_oCommands.GetCount() > 0 || SND_fn_bIsSoundObjectPlaying(vprqHandle(p), vprqTypeId(p));
            if (!bPlaying) vprqDeleteObject(m, p);
        }
    }
    VPSP_fn_vLeaveEntry();
    return bPlaying;
}

namespace {

void vprqPauseOrResume(SND_tdhSoundObject hObject, VPSP_tdstSoundType* pType, float fTime, uint32_t ulCurve,
                       bool bPause) {
    VPSP_Manager* m = VPSP_fn_pEnterEntry();
    SoundObjectDesc* p = m ? m->FindObject(reinterpret_cast<void*>(hObject), pType) : nullptr;
    if (p && vprqReady(p)) {
        if (bPause)
            SND_fn_vPauseSoundObjectWithFade(vprqHandle(p), vprqTypeId(p), fTime, ulCurve);
        else
            SND_fn_vResumeSoundObjectWithFade(vprqHandle(p), vprqTypeId(p), fTime, ulCurve);
    } else if (p) {
        vprqQueue(p, new VprqCommand{bPause ? uint32_t(vprq_k_PauseObject) : uint32_t(vprq_k_ResumeObject), 0, -1,
                                     {}, 0, ulCurve, 0, fTime, {}});
    }
    VPSP_fn_vLeaveEntry();
}

}  // namespace

void VPSP_PauseSoundObjectWithFade(SND_tdhSoundObject hObject, VPSP_tdstSoundType* pType, float fTime,
                                   uint32_t ulCurve) {
    vprqPauseOrResume(hObject, pType, fTime, ulCurve, true);
}

void VPSP_ResumeSoundObjectWithFade(SND_tdhSoundObject hObject, VPSP_tdstSoundType* pType, float fTime,
                                    uint32_t ulCurve) {
    vprqPauseOrResume(hObject, pType, fTime, ulCurve, false);
}

void VPSP_KillObjectWithFade(SND_tdhSoundObject hObject, VPSP_tdstSoundType* pType, float fRelease,
                             uint32_t ulCurve, const int32_t* pExcluded, uint32_t ulCount) {
    VPSP_Manager* m = VPSP_fn_pEnterEntry();
    SoundObjectDesc* p = m ? m->FindObject(reinterpret_cast<void*>(hObject), pType) : nullptr;
    if (p) {
        if (fRelease == 0.f) {
            vprqKillNow(m, p, pExcluded, ulCount);
        } else if (!vprqReady(p)) {
            auto* c = new VprqCommand{vprq_k_Kill, 0, -1, {}, 0, ulCurve, 0, fRelease, {}};
            if (pExcluded) c->oExcluded.assign(pExcluded, pExcluded + ulCount);
            vprqQueue(p, c);
        } else {
            SND_fn_vKillObjectWithFade(vprqHandle(p), vprqTypeId(p), fRelease, ulCurve, pExcluded, ulCount);
        }
    }
    VPSP_fn_vLeaveEntry();
}

void VPSP_ChangeVolumeObjectWithFade(SND_tdhSoundObject hObject, VPSP_tdstSoundType* pType, float fLevel,
                                     float fTime, uint32_t ulCurve) {
    VPSP_Manager* m = VPSP_fn_pEnterEntry();
    if (SoundObjectDesc* p = m ? m->FindObject(reinterpret_cast<void*>(hObject), pType) : nullptr)
        SND_fn_vChangeVolumeObjectWithFade(vprqHandle(p), vprqTypeId(p), fLevel, fTime, ulCurve);
    VPSP_fn_vLeaveEntry();
}

// ---- The manager's per-frame hooks (interface lock held) --------------------------------------------

void VPSP_fn_vReplayCommands(VPSP_Manager* pManager, SoundObjectDesc* p) {
    while (p->m_oCommands.GetCount()) {
        VprqCommand* c = static_cast<VprqCommand*>(p->m_oCommands.RemoveHead());
        const SND_tdhSoundObject h = vprqHandle(p);
        const int32_t lType = vprqTypeId(p);
        switch (c->ulKind) {
            case vprq_k_Send: {
                int32_t lEngine = -1;
                vprqSendNow(pManager, p, *c, c->lLocalId, &lEngine);
                for (auto* n = p->m_oCommands.GetHead(); n; n = n->pNext)
                    if (vprqCommand(n)->ulKind == vprq_k_Stop && vprqCommand(n)->lLocalId == c->lLocalId)
                        vprqCommand(n)->lEngineId = lEngine;
                p->UpdateRange();
                break;
            }
            case vprq_k_Stop:
                SND_fn_vStopRequestWithFade(c->lEngineId, c->fFade, c->ulCurve);
                break;
            case vprq_k_Kill:
                SND_fn_vKillObjectWithFade(h, lType, c->fFade, c->ulCurve,
                                           c->oExcluded.empty() ? nullptr : c->oExcluded.data(),
                                           uint32_t(c->oExcluded.size()));
                break;
            case vprq_k_PauseObject:
                SND_fn_vPauseSoundObjectWithFade(h, lType, c->fFade, c->ulCurve);
                break;
            case vprq_k_ResumeObject:
                SND_fn_vResumeSoundObjectWithFade(h, lType, c->fFade, c->ulCurve);
                break;
            default:
                break;
        }
        delete c;
    }
}

void VPSP_fn_vDropEndedMappings(VPSP_Manager* /*pManager*/, SoundObjectDesc* p) {
    for (auto* n = p->m_oMappings.GetHead(); n;) {
        auto* pNext = n->pNext;
        if (!SND_fn_bIsSoundRequestPlaying(n->data->lRequestId)) {
            SND_fn_vFreeSnd(n->data);
            p->m_oMappings.Unlink(n);
        }
        n = pNext;
    }
}

void VPSP_fn_vDeleteEndedObjects(VPSP_Manager* pManager) {
    for (uint32_t i = pManager->m_oObjects.GetCount(); i-- > 0;) {
        SoundObjectDesc* p = pManager->m_oObjects[i];
        if (!p->m_oCommands.GetCount() && !SND_fn_bIsSoundObjectPlaying(vprqHandle(p), vprqTypeId(p)))
            vprqDeleteObject(pManager, p);
    }
}

void VPSP_fn_vKillAllObjectsNow(VPSP_Manager* pManager) {
    for (uint32_t i = pManager->m_oObjects.GetCount(); i-- > 0;) vprqKillNow(pManager, pManager->m_oObjects[i], nullptr, 0);
}
