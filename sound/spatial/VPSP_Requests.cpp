// Propagated sound-object types and requests.
#include "sound/spatial/detail/VPSP_Requests.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "sound/events/SND_Engine.h"
#include "sound/include/SNDinclude.h"
#include "sound/spatial/detail/VPSP_Interface.h"
#include "sound/spatial/detail/VPSP_Manager.h"

namespace {

// Stands between the game and the sound engine: game calls become engine calls on SoundObjectDesc
// records, whose addresses serve as engine handles. Calls made before an object has its first path
// wait in its queue as VprqCommand entries, and the replay hook later issues them in order and
// records which engine id belongs to each local request id. Going the other way, engine callbacks
// look the handle up in the manager's object list and pass the game's own object to the game's
// callbacks. Game entries run between VPSP_fn_pEnterEntry and VPSP_fn_vLeaveEntry, and the leave
// is made even when no manager came back.
enum VprqKind : uint32_t {
    vprq_k_Send = 0,
    vprq_k_Stop = 1,
    vprq_k_Kill = 2,
    vprq_k_PauseObject = 3,
    vprq_k_ResumeObject = 4,
    vprq_k_PauseRequest = 5,
    vprq_k_ResumeRequest = 6,
    vprq_k_SetObjectValid = 7,
};

// One call waiting for the object's first path.
struct VprqCommand {
    // The commands are built by positional braces, from ulKind through oExcluded, so reordering or
    // inserting a field here silently shifts values in those initialisers. ulSynthParam and
    // ulValue come last and are assigned by name afterwards.
    uint32_t ulKind;
    int32_t lLocalId;
    // Stays -1 in a queued stop or object-valid command until the replay of the matching send
    // writes the real engine id into it. Request pauses and resumes have a mapping already and are
    // queued with the id filled in.
    int32_t lEngineId = -1;
    SND_tdhEventRef hEvent;
    uint32_t ulReserved = 0, ulCurve = 0, ulParam = 0;
    float fFade = 0.f;
    std::vector<int32_t> oExcluded;
    uint32_t ulSynthParam = 0;  // sends: non-zero goes through the synth entry
    uint32_t ulValue = 0;       // kind 7: the object-valid value
};

VprqCommand* vprqCommand(const CSndList<void*>::Node* p) { return static_cast<VprqCommand*>(p->data); }

// The engine's handle is simply the descriptor's address. A handle coming back through a callback
// may outlive its descriptor, so it must pass vprqObjectListed before it is dereferenced.
SND_tdhSoundObject vprqHandle(SoundObjectDesc* p) { return reinterpret_cast<SND_tdhSoundObject>(p); }

// Answers -1 for an object without a type, so the engine calls can be written without a separate
// null test.
int32_t vprqTypeId(const SoundObjectDesc* p) {
    return p->m_pType ? static_cast<const VPSP_tdstSoundType*>(p->m_pType)->lTypeId : -1;
}

// Compares addresses only and never reads through pType, so a type that has already been deleted
// can be passed in and simply isn't found.
bool vprqTypeListed(VPSP_Manager* m, const VPSP_tdstSoundType* pType) {
    for (auto* n = m->m_oTypes.GetHead(); n; n = n->pNext)
        if (n->data == pType) return true;
    return false;
}

// Like the type check, this only compares addresses. Callers hold the interface lock or the entry
// frame, since the answer is of use only while the list can't change under them.
bool vprqObjectListed(VPSP_Manager* m, const SoundObjectDesc* p) {
    for (uint32_t i = 0; i < m->m_oObjects.GetCount(); ++i)
        if (m->m_oObjects[i] == p) return true;
    return false;
}

// Advances the manager's seed and hands out the new value as the local request id. The id is the
// only link between what the game holds and the queued send or mapping.
int32_t vprqNewId(VPSP_Manager* m) {
    m->m_lRequestIdSeed = VPSP_fn_lNextLocalId(m->m_lRequestIdSeed);
    return m->m_lRequestIdSeed;
}

// The list stores void pointers, so each entry must be cast back to VprqCommand before the delete;
// otherwise the destructors of its vector and event reference would not run.
void vprqDropQueue(SoundObjectDesc* p) {
    while (p->m_oCommands.GetCount()) delete static_cast<VprqCommand*>(p->m_oCommands.RemoveHead());
}

// Unlists and frees the object; the thread only ever works on its own copy.
void vprqDeleteObject(VPSP_Manager* m, SoundObjectDesc* p) {
    // The lock covers only the change to the list. Once the object is unlisted, handle checks fail
    // for it, and the queue, the paths and the descriptor can then be released outside the lock.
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
    // Mappings come from the engine's allocator and are given back with SND_fn_vFreeSnd, as the
    // two places that unlink them do. They must not be released with delete.
    auto* pMap = static_cast<SNDRequestMapping*>(SND_fn_pvMallocSnd(sizeof(SNDRequestMapping)));
    if (!pMap) {
        SND_fn_vDisplayError(0, "Not enough memory");
        return false;
    }
    *pMap = {lLocalId, lEngineId, vprqHandle(p), vprqTypeId(p), static_cast<intptr_t>(hEvent.GetIndex())};
    p->m_oMappings.AddTail(pMap);
    return true;
}

// Searches the mappings of all objects for a local id. The owner is optional and is written only
// on a match, so callers that go on to use it must first see a non-null result.
SNDRequestMapping* vprqFindMapping(VPSP_Manager* m, int32_t lLocalId, SoundObjectDesc** ppOwner) {
    for (uint32_t i = 0; i < m->m_oObjects.GetCount(); ++i)
        for (auto* n = m->m_oObjects[i]->m_oMappings.GetHead(); n; n = n->pNext)
            if (n->data->lLocalId == lLocalId) {
                if (ppOwner) *ppOwner = m->m_oObjects[i];
                return n->data;
            }
    return nullptr;
}

// The kind is tested as well as the id because stop and object-valid commands carry the local id
// of their send. Without that test a waiting stop could be taken for the send itself.
VprqCommand* vprqFindQueuedSend(VPSP_Manager* m, int32_t lLocalId, SoundObjectDesc** ppOwner) {
    for (uint32_t i = 0; i < m->m_oObjects.GetCount(); ++i)
        for (auto* n = m->m_oObjects[i]->m_oCommands.GetHead(); n; n = n->pNext)
            if (vprqCommand(n)->ulKind == vprq_k_Send && vprqCommand(n)->lLocalId == lLocalId) {
                if (ppOwner) *ppOwner = m->m_oObjects[i];
                return vprqCommand(n);
            }
    return nullptr;
}

// Kills in the engine with no fade and frees the descriptor straight away. The engine call comes
// first because it needs the handle and the type id, both taken from the object. Commands still
// queued are dropped unplayed, and p is dangling on return.
void vprqKillNow(VPSP_Manager* m, SoundObjectDesc* p, const int32_t* pExcluded, uint32_t ulCount) {
    SND_fn_vKillObjectWithFade(vprqHandle(p), vprqTypeId(p), 0.f, 0, pExcluded, ulCount);
    vprqDeleteObject(m, p);
}

// Ready means a first path with at least one node and an empty queue. The second half keeps the
// order of calls: with a send still waiting, a later pause must line up behind it even if the path
// has arrived meanwhile.
bool vprqReady(const SoundObjectDesc* p) { return p->m_oFirst.oNodes.GetCount() > 0 && !p->m_oCommands.GetCount(); }

// The object takes ownership of the command. It is deleted either by the replay or by
// vprqDropQueue.
void vprqQueue(SoundObjectDesc* p, VprqCommand* c) { p->m_oCommands.AddTail(c); }

}  // namespace

int32_t VPSP_fn_lNextLocalId(int32_t lPrevious) {
    // Stepping from -2 goes directly to 1, so -1 and 0 are never handed out; -1 is the failure
    // answer of a send. The sequence thus runs ..., -3, -2, 1, 2.
    if (lPrevious == -2) return 1;
    // The seed wraps like the 32-bit counter it stands for.
    return static_cast<int32_t>(static_cast<uint32_t>(lPrevious) + 1u);
}

// ---- The game's and the engine's callbacks ---------------------------------------------------------

void VPSP_fn_vGetObjectPosition(VPSP_Manager* /*pManager*/, SoundObjectDesc* pObject, float* pXY, float* pHeight,
                                SNDZone** ppZone) {
    // The descriptor's node position, height and zone are the starting values. A game callback may
    // overwrite any of them, and without one they are returned as they are.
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
    // Engine callbacks fetch the manager without the entry frame and take just the interface lock,
    // leaving the output untouched if there is no manager.
    VPSP_Manager* m = VPSP_fn_pGetManager();
    if (!m) return;
    m->EnterInterfaceLock();
    auto* p = reinterpret_cast<SoundObjectDesc*>(hObject);
    if (vprqObjectListed(m, p)) {
        // With propagation off, the engine hears the object at its own node position with height
        // 0, and the obstruction of its first path is cleared so that no older value remains in
        // use.
        if (!m->m_bPropagationEnabled) {
            *pOut = {p->m_oNode.m_fX, p->m_oNode.m_fY, 0.f};
            p->m_oFirst.fObstruction = 0.f;
        } else {
            // With propagation on, the apparent point replaces the real one: its three values fill
            // a[0] to a[2], while a[3] stays 0 for the converter.
            float a[4] = {0.f, 0.f, 0.f, 0.f};
            VPSP_fn_vApparentPoint(*p, *m, &a[0], &a[1], &a[2]);
            const auto* pType = static_cast<const VPSP_tdstSoundType*>(p->m_pType);
            // The output is seeded with what the engine passed in, so a type without a converter
            // gives *pOut back unchanged. The converter is called with the interface lock held,
            // unlike the slots below.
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

// Looks up one callback slot for an engine handle. It answers true only if the object is listed,
// has a type and that slot is filled; the caller may then call *pfnOut with *phGame, the game's
// own object.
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

// If no callback is found, pOut is left as the engine passed it, so nothing is reported as zero
// velocity here.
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

// An unlisted object or an empty slot reads as switch value 0. The parameter and flag forwarders
// below fall back to 0 and false in the same way.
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

// The fallback here is true, so an object whose callback can't be found counts as audible rather
// than being silenced.
bool vprqAudible(SND_tdhSoundObject h, SND_st_Micro* pMicro) {
    decltype(VPSP_tdstSoundTypeDescription::pfnAudibleByMicro) f = nullptr;
    SND_tdhSoundObject g = 0;
    return vprqGameSlot(h, &VPSP_tdstSoundTypeDescription::pfnAudibleByMicro, &f, &g) ? f(g, pMicro) : true;
}

}  // namespace

// ---- Types -------------------------------------------------------------------------------------------

VPSP_tdstSoundType* VPSP_AddSoundObjectType(const VPSP_tdstSoundTypeDescription* pDescription,
                                            const SndReal* pVolumeLine) {
    // The manager may be null, in which case nothing is created and null is returned. The new type
    // is also null-returned on a missing description or failed allocation.
    VPSP_Manager* m = VPSP_fn_pEnterEntry();
    VPSP_tdstSoundType* pType = nullptr;
    if (m && pDescription) {
        pType = new (std::nothrow) VPSP_tdstSoundType;
        if (!pType) {
            SND_fn_vDisplayError(0, "Not enough memory");
        } else {
            // The description is copied, so the caller's structure need not outlive the call. The
            // forwarders read their callbacks from this copy.
            pType->stGame = *pDescription;
            SND_tdstSoundObjectTypeCallbacks st{};
            // Position and openings are set for every type, whatever the game supplies, because
            // the answers come from the propagated object and not just from a game callback.
            st.pfn_vGetPosition = VPSP_fn_vTypeGetPosition;
            // Slots the game leaves empty keep the engine's defaults.
            if (pDescription->pfnVelocity) st.pfn_vGetVelocity = vprqVelocity;
            if (pDescription->pfnExtraParams) st.pfn_vGetExtraParams = vprqExtraParams;
            if (pDescription->pfnSwitchValue) st.pfn_lGetSwitchValue = vprqSwitchValue;
            if (pDescription->pfnGameParam) st.pfn_fGetGameParam = vprqGameParam;
            if (pDescription->pfnGameFlag) st.pfn_bGetGameFlag = vprqGameFlag;
            if (pDescription->pfnAudibleByMicro) st.pfn_bIsAudibleByMicro = vprqAudible;
            st.pfn_bGetSourceEffectData = VPSP_fn_bTypeGetOpenings;
            pType->lTypeId = SND_fn_lAddSoundObjectType(&st, pVolumeLine);
            // The name and roll-off hooks need a valid engine id. The type is listed either way,
            // but with an id of -1 the type-wide entries further down do nothing.
            if (pType->lTypeId >= 0) {
                SND_fn_vSetObjectNameSoundObjectType(pType->lTypeId, VPSP_fn_vTypeGetObjectName);
                SND_fn_vSetRetRollOffSoundObjectType(pType->lTypeId, VPSP_fn_bTypeGetRollOff);
            }
            m->m_oTypes.AddTail(pType);
        }
    }
    VPSP_fn_vLeaveEntry();
    return pType;
}

void VPSP_RemoveSoundObjectType(VPSP_tdstSoundType* pType) {
    VPSP_Manager* m = VPSP_fn_pEnterEntry();
    // The list test comes before any read through pType, so removing the same type twice, or
    // passing one that was never added, has no effect.
    if (m && pType && vprqTypeListed(m, pType)) {
        // The engine's requests of the type still reach its objects through
        // the callbacks: they go first, at once.
        for (uint32_t i = m->m_oObjects.GetCount(); i-- > 0;)
            if (m->m_oObjects[i]->m_pType == pType) vprqKillNow(m, m->m_oObjects[i], nullptr, 0);
        for (auto* n = m->m_oTypes.GetHead(); n; n = n->pNext)
            if (n->data == pType) {
                m->m_oTypes.Unlink(n);
                // The loop must end here: n has just been unlinked, and its pNext should not be
                // followed.
                break;
            }
        delete pType;
    }
    VPSP_fn_vLeaveEntry();
}

// Frees the types only. Listed objects keep a raw m_pType pointer that vprqTypeId reads, so
// objects have to be gone before this runs.
void VPSP_fn_vFreeTypes(VPSP_Manager* pManager) {
    while (pManager->m_oTypes.GetCount()) delete pManager->m_oTypes.RemoveHead();
}

// ---- Requests ----------------------------------------------------------------------------------------

namespace {

// Sends on the engine; 0 or the local id as the entry answers, with the
// engine id in *plEngine.
int32_t vprqSendNow(VPSP_Manager* m, SoundObjectDesc* p, const VprqCommand& c, int32_t lLocalId,
                    int32_t* plEngine, bool bMap = true) {
    (void)m;
    // A non-zero ulSynthParam selects the synth call, which takes no ulParam; zero means an
    // ordinary send with ulParam.
    const int32_t lEngine =
        c.ulSynthParam ? SND_fn_lSendSoundRequestWithSynthParam(vprqHandle(p), vprqTypeId(p), c.hEvent, c.ulReserved,
                                                                c.ulSynthParam, c.fFade, c.ulCurve)
                       : SND_fn_lSendSoundRequest(vprqHandle(p), vprqTypeId(p), c.hEvent, c.ulReserved, c.fFade,
                                                  c.ulCurve, c.ulParam);
    *plEngine = lEngine;
    // The mapping ties the local id to the engine id. The direct send passes bMap as false,
    // because it draws a local id only after it knows that the object is playing.
    if (bMap) vprqAddMapping(p, lLocalId, lEngine, c.hEvent);
    return lLocalId;
}

}  // namespace

int32_t VPSP_SendSoundRequest(SND_tdhSoundObject hObject, VPSP_tdstSoundType* pType, const SND_tdhEventRef& hEvent,
                              uint32_t ulReserved, float fFadeIn, uint32_t ulCurve, uint32_t ulParam) {
    // The trailing 0 is the synth parameter, which makes vprqSendNow use the ordinary engine call.
    return VPSP_SendSoundRequestWithSynthParam(hObject, pType, hEvent, ulReserved, fFadeIn, ulCurve, ulParam, 0);
}

int32_t VPSP_SendSoundRequestWithSynthParam(SND_tdhSoundObject hObject, VPSP_tdstSoundType* pType,
                                            const SND_tdhEventRef& hEvent, uint32_t ulReserved, float fFadeIn,
                                            uint32_t ulCurve, uint32_t ulParam, uint32_t ulSynthParam) {
    // The result starts at -1 and stays so when there is no manager, the type isn't listed, or the
    // descriptor can't be created or appended.
    VPSP_Manager* m = VPSP_fn_pEnterEntry();
    int32_t lResult = -1;
    if (m && pType && vprqTypeListed(m, pType)) {
        void* pGame = reinterpret_cast<void*>(hObject);
        // One descriptor serves each pair of game object and type, so further sends share its
        // queue, path and mappings. It is created on the first send.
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
                    // An object that could not be appended is unknown to all handle checks and
                    // hooks, so it is deleted here and the send fails.
                    delete p;
                    p = nullptr;
                }
            }
        }
        if (p) {
            m->UpdateMicro();
            m->UpdateSoundObject(p);
            auto* c = new VprqCommand{vprq_k_Send, 0, -1, hEvent, ulReserved, ulCurve, ulParam, fFadeIn, {}};
            c->ulSynthParam = ulSynthParam;
            if (!vprqReady(p)) {
                // The id is drawn now so the game can already refer to the waiting request. With
                // the seed at 7 the game gets 8; if the replay later receives engine id 42, the
                // mapping becomes 8 to 42.
                c->lLocalId = vprqNewId(m);
                vprqQueue(p, c);
                lResult = c->lLocalId;
            } else {
                int32_t lEngine = -1;
                vprqSendNow(m, p, *c, 0, &lEngine, false);
                delete c;
                // If the engine plays nothing for the object after the send, the descriptor has no
                // further use and is freed. No local id is drawn then, and the engine's own answer
                // is returned.
                if (!SND_fn_bIsSoundObjectPlaying(vprqHandle(p), pType->lTypeId)) {
                    vprqDeleteObject(m, p);
                    lResult = lEngine;
                } else {
                    lResult = vprqNewId(m);
                    // The range is updated after the mapping is added, since the range calculation
                    // looks up events through the mappings.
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
    // A send that is still waiting has no engine id, so its stop is queued behind it. On replay
    // the send goes out first and is then stopped with the requested fade.
    if (m && vprqFindQueuedSend(m, lRequestId, &pOwner)) {
        vprqQueue(pOwner, new VprqCommand{vprq_k_Stop, lRequestId, -1, {}, 0, ulCurve, 0, fRelease, {}});
    } else if (m) {
        // Once mapped, the request is stopped directly by its engine id. An id found in neither
        // place is ignored.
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
            // Waiting commands count as playing, since the engine can't yet know of a sound whose
            // send is queued. An object with neither commands nor engine sound is freed on the
            // spot, so this query can change the object list.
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
    // A ready object is handled at once by the engine. Otherwise the pause or resume joins the
    // queue and keeps its place relative to earlier sends. An unknown object is ignored.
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
        // A release of exactly 0 bypasses the queue: waiting sends are discarded and never reach
        // the engine, and the descriptor is gone when the call returns.
        if (fRelease == 0.f) {
            vprqKillNow(m, p, pExcluded, ulCount);
        } else if (!vprqReady(p)) {
            auto* c = new VprqCommand{vprq_k_Kill, 0, -1, {}, 0, ulCurve, 0, fRelease, {}};
            // The excluded ids are copied because the command is replayed after this call has
            // returned, when the caller's array may no longer exist.
            if (pExcluded) c->oExcluded.assign(pExcluded, pExcluded + ulCount);
            vprqQueue(p, c);
        } else {
            // A faded kill leaves the descriptor listed, because the engine still asks for its
            // position during the fade. VPSP_fn_vDeleteEndedObjects removes it once the engine
            // reports it silent.
            SND_fn_vKillObjectWithFade(vprqHandle(p), vprqTypeId(p), fRelease, ulCurve, pExcluded, ulCount);
        }
    }
    VPSP_fn_vLeaveEntry();
}

void VPSP_ChangeVolumeObjectWithFade(SND_tdhSoundObject hObject, VPSP_tdstSoundType* pType, float fLevel,
                                     float fTime, uint32_t ulCurve) {
    VPSP_Manager* m = VPSP_fn_pEnterEntry();
    // Volume changes have no command kind, so they go directly to the engine and are not held in
    // the queue.
    if (SoundObjectDesc* p = m ? m->FindObject(reinterpret_cast<void*>(hObject), pType) : nullptr)
        SND_fn_vChangeVolumeObjectWithFade(vprqHandle(p), vprqTypeId(p), fLevel, fTime, ulCurve);
    VPSP_fn_vLeaveEntry();
}

// ---- The manager's per-frame hooks (interface lock held) --------------------------------------------

void VPSP_fn_vReplayCommands(VPSP_Manager* pManager, SoundObjectDesc* p) {
    // Commands are taken from the head one at a time, so they reach the engine in the order the
    // game made them. The hook itself doesn't test for a path; it empties the queue whenever it is
    // called.
    while (p->m_oCommands.GetCount()) {
        VprqCommand* c = static_cast<VprqCommand*>(p->m_oCommands.RemoveHead());
        const SND_tdhSoundObject h = vprqHandle(p);
        const int32_t lType = vprqTypeId(p);
        switch (c->ulKind) {
            case vprq_k_Send: {
                int32_t lEngine = -1;
                vprqSendNow(pManager, p, *c, c->lLocalId, &lEngine);
                // Now that the engine id is known, it is written into the stop and object-valid
                // commands still waiting for this local id. For example, local 8 sent as engine 42
                // makes a later stop of 8 carry 42 instead of -1.
                for (auto* n = p->m_oCommands.GetHead(); n; n = n->pNext)
                    if ((vprqCommand(n)->ulKind == vprq_k_Stop || vprqCommand(n)->ulKind == vprq_k_SetObjectValid) &&
                        vprqCommand(n)->lLocalId == c->lLocalId)
                        vprqCommand(n)->lEngineId = lEngine;
                p->UpdateRange();
                break;
            }
            case vprq_k_Stop:
                SND_fn_vStopRequestWithFade(c->lEngineId, c->fFade, c->ulCurve);
                break;
            case vprq_k_Kill:
                // The engine receives a null list with count 0 when nothing was excluded, the same
                // form that an immediate kill uses.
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
            case vprq_k_PauseRequest:
                SND_fn_vPauseSoundRequestWithFade(c->lEngineId, c->fFade, c->ulCurve);
                break;
            case vprq_k_ResumeRequest:
                SND_fn_vResumeSoundRequestWithFade(c->lEngineId, c->fFade, c->ulCurve);
                break;
            case vprq_k_SetObjectValid:
                SND_fn_vSetSoundRequestObjectValid(c->lEngineId, c->ulValue);
                break;
            default:
                break;
        }
        delete c;
    }
}

void VPSP_fn_vDropEndedMappings(VPSP_Manager* /*pManager*/, SoundObjectDesc* p) {
    for (auto* n = p->m_oMappings.GetHead(); n;) {
        // The successor is read first because the current node may be unlinked below.
        auto* pNext = n->pNext;
        // The mapping's lRequestId is the engine's id, not the one the game holds. The mapping
        // memory is released before its node is unlinked, as the list owns only the nodes.
        if (!SND_fn_bIsSoundRequestPlaying(n->data->lRequestId)) {
            SND_fn_vFreeSnd(n->data);
            p->m_oMappings.Unlink(n);
        }
        n = pNext;
    }
}

void VPSP_fn_vDeleteEndedObjects(VPSP_Manager* pManager) {
    // Counting down keeps the remaining indices valid while objects are removed from the array.
    // With three objects the order is 2, 1, 0.
    for (uint32_t i = pManager->m_oObjects.GetCount(); i-- > 0;) {
        SoundObjectDesc* p = pManager->m_oObjects[i];
        // An object with queued commands is kept although the engine plays nothing for it, because
        // its sends may still be waiting for a path.
        if (!p->m_oCommands.GetCount() && !SND_fn_bIsSoundObjectPlaying(vprqHandle(p), vprqTypeId(p)))
            vprqDeleteObject(pManager, p);
    }
}

void VPSP_fn_vKillAllObjectsNow(VPSP_Manager* pManager) {
    // Walks backwards for the same reason as above, since each kill takes its object out of the
    // array.
    for (uint32_t i = pManager->m_oObjects.GetCount(); i-- > 0;) vprqKillNow(pManager, pManager->m_oObjects[i], nullptr, 0);
}

// ---- Openings, roll-off and notifications for the engine ----------------------------------------------

namespace {

// The game object and the type of a listed object, read under the lock.
bool vprqListedObject(VPSP_Manager* m, uintptr_t ulObject, void** ppGame, const VPSP_tdstSoundType** ppType) {
    // The cast alone reads nothing; the fields are read only after the list test. Both outputs are
    // left untouched when the object isn't listed.
    auto* p = reinterpret_cast<SoundObjectDesc*>(ulObject);
    if (!vprqObjectListed(m, p)) return false;
    *ppGame = p->m_pGameObject;
    *ppType = static_cast<const VPSP_tdstSoundType*>(p->m_pType);
    return true;
}

}  // namespace

bool VPSP_fn_bTypeGetOpenings(SND_tdhSoundObject hObject, _SoundParam* pParam) {
    VPSP_Manager* m = VPSP_fn_pGetManager();
    if (!m || !pParam) return false;
    // The game's own openings are asked for without the lock held.
    VPSP_tdfnGameOpenings pfnGame = nullptr;
    void* pGame = nullptr;
    m->EnterInterfaceLock();
    const VPSP_tdstSoundType* pType = nullptr;
    bool bListed = vprqListedObject(m, uintptr_t(hObject), &pGame, &pType);
    if (bListed && pType) pfnGame = pType->stGame.pfnOpenings;
    m->LeaveInterfaceLock();
    if (!bListed) return false;
    VPSP_tdstGameOpenings stGame{};
    if (pfnGame) pfnGame(pGame, &stGame);

    VPSP_tdstOpeningsRecord stRecord{};
    m->EnterInterfaceLock();
    auto* p = reinterpret_cast<SoundObjectDesc*>(hObject);
    // The lock was released while the game's callback ran, and the object may have been deleted in
    // that time. It is therefore looked up again before it is read.
    bListed = vprqObjectListed(m, p);
    // A null pointer tells the fill routine that the game supplies no openings, which differs from
    // an empty answer by its callback.
    if (bListed) VPSP_fn_lFillOpeningsRecord(*p, pfnGame ? &stGame : nullptr, &stRecord);
    m->LeaveInterfaceLock();
    if (!bListed) return false;

    // The occlusion block has the openings record's shape: one group per
    // path, its weight as the factor and the doors as {user word, state}.
    SND_OcclusionDesc& o = pParam->stOcclusion;
    o = {};
    // The path count is clamped to 0 to 2, the size of the arrays below, so a count of -1 gives no
    // groups and 3 gives two.
    const int32_t lPaths = stRecord.lPathCount < 0 ? 0 : (stRecord.lPathCount > 2 ? 2 : stRecord.lPathCount);
    o.ulGroupCount = uint32_t(lPaths);
    const float aWeights[2] = {stRecord.fFirstWeight, stRecord.fSecondWeight};
    const int32_t aCounts[2] = {stRecord.lFirstCount, stRecord.lSecondCount};
    const VPSP_tdstOpeningEntry* aEntries[2] = {stRecord.aFirst, stRecord.aSecond};
    for (int32_t g = 0; g < lPaths; ++g) {
        SND_OcclusionGroup& grp = o.a_stGroups[g];
        grp.fFactor = aWeights[g];
        // At most five doors are copied for each path: a count of 7 becomes 5 and a negative one
        // becomes 0.
        const int32_t lCount = aCounts[g] < 0 ? 0 : (aCounts[g] > 5 ? 5 : aCounts[g]);
        grp.ulPairCount = uint32_t(lCount);
        for (int32_t i = 0; i < lCount; ++i)
            grp.a_stPairs[i] = {static_cast<int32_t>(aEntries[g][i].ulUserWord), aEntries[g][i].fState};
    }
    o.fObstruction = stRecord.fObstruction;
    return true;
}

void VPSP_fn_vTypeGetObjectName(SND_tdhSoundObject hObject, char* szBuffer, uint32_t ulLength) {
    if (!szBuffer || !ulLength) return;
    // Names the object by its handle in hexadecimal, for instance [0x1a2b]. snprintf cuts the text
    // to the buffer and always terminates it, which is why a zero length is turned away above.
    std::snprintf(szBuffer, ulLength, "[0x%" PRIxPTR "]", static_cast<uintptr_t>(hObject));
}

bool VPSP_fn_bTypeGetRollOff(SND_tdhSoundObject hObject, _RollOffParam* pOut) {
    VPSP_Manager* m = VPSP_fn_pGetManager();
    if (!m || !pOut) return false;
    VPSP_tdfnGameRollOff pfnGame = nullptr;
    void* pGame = nullptr;
    const VPSP_tdstSoundType* pType = nullptr;
    m->EnterInterfaceLock();
    // The callback and game object are fetched under the lock and used after it is released. With
    // no callback the answer is false and *pOut is not written.
    if (vprqListedObject(m, uintptr_t(hObject), &pGame, &pType) && pType) pfnGame = pType->stGame.pfnRollOff;
    m->LeaveInterfaceLock();
    return pfnGame ? pfnGame(pGame, pOut) : false;
}

namespace {

// Replaces each occurrence's sound object (the word named by pWord) with its
// game object and answers the game's callback of the first occurrence's type.
template <class T, class F>
F vprqTranslateOccurrences(std::vector<T>* pCopy, uintptr_t& (*pWord)(T&),
                           F VPSP_tdstSoundType::*pSlot) {
    VPSP_Manager* m = VPSP_fn_pGetManager();
    // A null answer tells the forwarders not to call the game at all.
    if (!m || pCopy->empty()) return nullptr;
    F pfnGame = nullptr;
    m->EnterInterfaceLock();
    for (size_t i = 0; i < pCopy->size(); ++i) {
        void* pGame = nullptr;
        const VPSP_tdstSoundType* pType = nullptr;
        uintptr_t& ulWord = pWord((*pCopy)[i]);
        // An occurrence whose object is no longer listed keeps its original word. If that is the
        // first one, no callback is picked and the whole batch is not forwarded.
        if (!vprqListedObject(m, ulWord, &pGame, &pType)) continue;
        // Only the first occurrence chooses the callback, so a batch is treated as belonging to
        // one type. The type is checked against the list before its slot is read.
        if (i == 0 && pType && vprqTypeListed(m, pType)) pfnGame = pType->*pSlot;
        ulWord = reinterpret_cast<uintptr_t>(pGame);
    }
    m->LeaveInterfaceLock();
    return pfnGame;
}

// These two accessors name the word that holds the sound object in each occurrence kind, letting
// the one template above translate both.
uintptr_t& vprqMarkerWord(_SND_tdstWaveMarkerOccurence& o) { return o.ulValue; }
uintptr_t& vprqNotificationWord(_SND_tdstResourcePlayInfoOccurence& o) { return o.a_ulWord[1]; }

}  // namespace

void VPSP_fn_vForwardWaveMarkers(const _SND_tdstWaveMarkerOccurence* pOccurrences, int32_t lCount) {
    if (!pOccurrences || lCount <= 0) return;
    // The engine's array is const, so the handles are replaced in a copy. The game gets the copy,
    // valid only during its callback.
    std::vector<_SND_tdstWaveMarkerOccurence> oCopy(pOccurrences, pOccurrences + lCount);
    if (auto pfn = vprqTranslateOccurrences(&oCopy, vprqMarkerWord, &VPSP_tdstSoundType::pfnWaveMarker))
        pfn(oCopy.data(), lCount);
}

void VPSP_fn_vForwardResourceNotifications(const _SND_tdstResourcePlayInfoOccurence* pOccurrences, int32_t lCount) {
    if (!pOccurrences || lCount <= 0) return;
    std::vector<_SND_tdstResourcePlayInfoOccurence> oCopy(pOccurrences, pOccurrences + lCount);
    if (auto pfn = vprqTranslateOccurrences(&oCopy, vprqNotificationWord,
                                            &VPSP_tdstSoundType::pfnResourceNotification))
        pfn(oCopy.data(), lCount);
}

// ---- Type-wide entries -------------------------------------------------------------------------------

namespace {

// The engine's type id of a listed type, -1 otherwise (entry frame held).
int32_t vprqListedTypeId(VPSP_Manager* m, const VPSP_tdstSoundType* pType) {
    // Collects the checks for the type-wide entries, which treat -1 as a reason to do nothing. The
    // type's fields are read only once it has been found in the list.
    return m && pType && vprqTypeListed(m, pType) ? pType->lTypeId : -1;
}

}  // namespace

void VPSP_SetWaveMarkerCallback(VPSP_tdstSoundType* pType, SND_tdpfnWaveMarkerCallback pfnCallback) {
    VPSP_Manager* m = VPSP_fn_pEnterEntry();
    const int32_t lType = vprqListedTypeId(m, pType);
    if (lType != -1) {
        // The game's callback is stored before the engine is given the forwarder, so a marker that
        // arrives straight away finds it. A null callback clears both.
        pType->pfnWaveMarker = pfnCallback;
        SND_fn_vSetWaveMarkerCallback(lType, pfnCallback ? VPSP_fn_vForwardWaveMarkers : nullptr);
    }
    VPSP_fn_vLeaveEntry();
}

void VPSP_SetResourceNotificationCallback(VPSP_tdstSoundType* pType,
                                          SND_tdpfnResourceNotificationCallback pfnCallback) {
    VPSP_Manager* m = VPSP_fn_pEnterEntry();
    const int32_t lType = vprqListedTypeId(m, pType);
    if (lType != -1) {
        // As with wave markers, the slot is filled first and the engine gets either the forwarder
        // or null.
        pType->pfnResourceNotification = pfnCallback;
        SND_fn_vSetResourceNotificationCallback(lType, pfnCallback ? VPSP_fn_vForwardResourceNotifications : nullptr);
    }
    VPSP_fn_vLeaveEntry();
}

void VPSP_ChangeVolumeObjectTypeWithFade(VPSP_tdstSoundType* pType, float fLevel, float fTime, uint32_t ulCurve) {
    VPSP_Manager* m = VPSP_fn_pEnterEntry();
    const int32_t lType = vprqListedTypeId(m, pType);
    if (lType != -1) SND_fn_vChangeVolumeObjectTypeWithFade(lType, fLevel, fTime, ulCurve);
    VPSP_fn_vLeaveEntry();
}

HRESULT VPSP_SetSoundObjectTypeEffectChain(VPSP_tdstSoundType* pType, const VeskVector<SND_tdstEffectItem*>* pChain) {
    VPSP_Manager* m = VPSP_fn_pEnterEntry();
    const int32_t lType = vprqListedTypeId(m, pType);
    // An unlisted type answers E_FAIL without reaching the engine; otherwise the engine's own
    // result is passed on. The two effect entries below follow the same rule.
    const HRESULT hr = lType != -1 ? SND_fn_lSetSoundObjectTypeEffectChain(lType, pChain) : E_FAIL;
    VPSP_fn_vLeaveEntry();
    return hr;
}

HRESULT VPSP_SetSoundObjectTypeEffectParams(VPSP_tdstSoundType* pType, uint8_t ucEffect, uint8_t ucParamId,
                                            uint8_t ucQualifier, const void* pvValue8) {
    VPSP_Manager* m = VPSP_fn_pEnterEntry();
    const int32_t lType = vprqListedTypeId(m, pType);
    const HRESULT hr =
        lType != -1 ? SND_fn_lSetSoundObjectTypeEffectParams(lType, ucEffect, ucParamId, ucQualifier, pvValue8) : E_FAIL;
    VPSP_fn_vLeaveEntry();
    return hr;
}

HRESULT VPSP_EnableSoundObjectTypeEffect(VPSP_tdstSoundType* pType, uint8_t ucEffect, uint8_t ucEnable) {
    VPSP_Manager* m = VPSP_fn_pEnterEntry();
    const int32_t lType = vprqListedTypeId(m, pType);
    const HRESULT hr = lType != -1 ? SND_fn_lEnableSoundObjectTypeEffect(lType, ucEffect, ucEnable) : E_FAIL;
    VPSP_fn_vLeaveEntry();
    return hr;
}

// The type handle is checked against the list like every other entry's, so
// the entry takes the frame: a stale handle must not be read.
void VPSP_SetSynthSoundObjectCB(VPSP_tdstSoundType* pType, const SND_tdstSynthCallbacks* pCallbacks) {
    VPSP_Manager* m = VPSP_fn_pEnterEntry();
    const int32_t lType = vprqListedTypeId(m, pType);
    if (lType != -1) SND_fn_vSetSynthSoundObjectCB(lType, pCallbacks);
    VPSP_fn_vLeaveEntry();
}

namespace {

// The game objects of the type's objects, in list order (entry frame held).
std::vector<void*> vprqGameObjectsOfType(VPSP_Manager* m, const VPSP_tdstSoundType* pType) {
    // Returns a separate vector rather than walking the live list, because a kill with zero
    // release removes objects from that list while the caller is still iterating.
    std::vector<void*> o;
    if (m && pType && vprqTypeListed(m, pType))
        for (uint32_t i = 0; i < m->m_oObjects.GetCount(); ++i)
            if (m->m_oObjects[i]->m_pType == pType) o.push_back(m->m_oObjects[i]->m_pGameObject);
    return o;
}

}  // namespace

// The object entries take the frame again: the thread lock and the
// interface lock are both re-entrant for this thread.
void VPSP_PauseSoundObjectTypeWithFade(VPSP_tdstSoundType* pType, float fTime, uint32_t ulCurve) {
    VPSP_Manager* m = VPSP_fn_pEnterEntry();
    // Going through the object entry lets each object decide for itself: ready ones are paused at
    // once, and the others queue the pause.
    for (void* pGame : vprqGameObjectsOfType(m, pType))
        VPSP_PauseSoundObjectWithFade(reinterpret_cast<SND_tdhSoundObject>(pGame), pType, fTime, ulCurve);
    VPSP_fn_vLeaveEntry();
}

void VPSP_ResumeSoundObjectTypeWithFade(VPSP_tdstSoundType* pType, float fTime, uint32_t ulCurve) {
    VPSP_Manager* m = VPSP_fn_pEnterEntry();
    for (void* pGame : vprqGameObjectsOfType(m, pType))
        VPSP_ResumeSoundObjectWithFade(reinterpret_cast<SND_tdhSoundObject>(pGame), pType, fTime, ulCurve);
    VPSP_fn_vLeaveEntry();
}

void VPSP_KillObjectTypeWithFade(VPSP_tdstSoundType* pType, float fRelease, uint32_t ulCurve,
                                 const int32_t* pExcluded, uint32_t ulCount) {
    VPSP_Manager* m = VPSP_fn_pEnterEntry();
    // Each object follows the rules of the single kill, so a zero release frees the descriptors
    // during this loop. The excluded ids are passed to each of them.
    for (void* pGame : vprqGameObjectsOfType(m, pType))
        VPSP_KillObjectWithFade(reinterpret_cast<SND_tdhSoundObject>(pGame), pType, fRelease, ulCurve, pExcluded,
                                ulCount);
    VPSP_fn_vLeaveEntry();
}

// ---- Request entries ---------------------------------------------------------------------------------

bool VPSP_IsSoundRequestPlaying(int32_t lRequestId) {
    VPSP_Manager* m = VPSP_fn_pEnterEntry();
    bool bPlaying = false;
    SoundObjectDesc* pOwner = nullptr;
    // A queued send counts as playing, so the game doesn't take a request that is waiting for its
    // path as finished.
    if (m && vprqFindQueuedSend(m, lRequestId, &pOwner)) {
        bPlaying = true;
    } else if (SNDRequestMapping* pMap = m ? vprqFindMapping(m, lRequestId, &pOwner) : nullptr) {
        bPlaying = SND_fn_bIsSoundRequestPlaying(pMap->lRequestId);
        // An ended request loses its mapping here rather than waiting for the per-frame cleanup.
        // Later queries for that id then find nothing and answer false.
        if (!bPlaying)
            for (auto* n = pOwner->m_oMappings.GetHead(); n; n = n->pNext)
                if (n->data == pMap) {
                    SND_fn_vFreeSnd(pMap);
                    pOwner->m_oMappings.Unlink(n);
                    break;
                }
    }
    VPSP_fn_vLeaveEntry();
    return bPlaying;
}

float VPSP_GetPosSoundRequest(int32_t lRequestId) {
    VPSP_Manager* m = VPSP_fn_pEnterEntry();
    // The negative answers differ: -1 means no manager or an id of -1, and -2 means the id is
    // neither queued nor mapped. A queued send reports 0, as it hasn't started.
    float fPos = -1.f;
    if (m && lRequestId != -1) {
        if (vprqFindQueuedSend(m, lRequestId, nullptr))
            fPos = 0.f;
        else if (SNDRequestMapping* pMap = vprqFindMapping(m, lRequestId, nullptr))
            fPos = SND_fn_fGetPosSoundRequest(pMap->lRequestId);
        else
            fPos = -2.f;
    }
    VPSP_fn_vLeaveEntry();
    return fPos;
}

namespace {

void vprqRequestPauseOrResume(int32_t lRequestId, float fTime, uint32_t ulCurve, bool bPause) {
    VPSP_Manager* m = VPSP_fn_pEnterEntry();
    SoundObjectDesc* pOwner = nullptr;
    // Works on requests that already have a mapping, so the engine id is known even when the
    // command has to be queued.
    if (SNDRequestMapping* pMap = m ? vprqFindMapping(m, lRequestId, &pOwner) : nullptr) {
        if (vprqReady(pOwner)) {
            if (bPause)
                SND_fn_vPauseSoundRequestWithFade(pMap->lRequestId, fTime, ulCurve);
            else
                SND_fn_vResumeSoundRequestWithFade(pMap->lRequestId, fTime, ulCurve);
        } else {
            // The object has waiting commands or no path, so the request's pause or resume keeps
            // its place in the queue. It carries both ids and needs no filling in on replay.
            vprqQueue(pOwner, new VprqCommand{bPause ? uint32_t(vprq_k_PauseRequest) : uint32_t(vprq_k_ResumeRequest),
                                              lRequestId, pMap->lRequestId, {}, 0, ulCurve, 0, fTime, {}});
        }
    }
    VPSP_fn_vLeaveEntry();
}

}  // namespace

void VPSP_PauseSoundRequestWithFade(int32_t lRequestId, float fTime, uint32_t ulCurve) {
    vprqRequestPauseOrResume(lRequestId, fTime, ulCurve, true);
}

void VPSP_ResumeSoundRequestWithFade(int32_t lRequestId, float fTime, uint32_t ulCurve) {
    vprqRequestPauseOrResume(lRequestId, fTime, ulCurve, false);
}

void VPSP_SetSoundRequestObjectValid(int32_t lRequestId, uint32_t bValid) {
    VPSP_Manager* m = VPSP_fn_pEnterEntry();
    SoundObjectDesc* pOwner = nullptr;
    if (m && vprqFindQueuedSend(m, lRequestId, &pOwner)) {
        // The engine id is left at -1 for the replay of the send to fill in; the value itself
        // travels in ulValue.
        auto* c = new VprqCommand{vprq_k_SetObjectValid, lRequestId, -1, {}, 0, 0, 0, 0.f, {}};
        c->ulValue = bValid;
        vprqQueue(pOwner, c);
    } else if (SNDRequestMapping* pMap = m ? vprqFindMapping(m, lRequestId, nullptr) : nullptr) {
        SND_fn_vSetSoundRequestObjectValid(pMap->lRequestId, bValid);
    }
    VPSP_fn_vLeaveEntry();
}

void VPSP_ChangeVolumeSoundRequestWithFade(int32_t lRequestId, float fLevel, float fTime, uint32_t ulCurve) {
    VPSP_Manager* m = VPSP_fn_pEnterEntry();
    if (SNDRequestMapping* pMap = m ? vprqFindMapping(m, lRequestId, nullptr) : nullptr)
        SND_fn_vChangeVolumeSoundRequestWithFade(pMap->lRequestId, fLevel, fTime, ulCurve);
    VPSP_fn_vLeaveEntry();
}

float VPSP_GetObjectVolume(SND_tdhSoundObject hObject, VPSP_tdstSoundType* pType) {
    VPSP_Manager* m = VPSP_fn_pEnterEntry();
    // An unknown object or a missing manager reads as volume 0.
    float f = 0.f;
    if (SoundObjectDesc* p = m ? m->FindObject(reinterpret_cast<void*>(hObject), pType) : nullptr)
        f = SND_fn_fGetObjectVolume(vprqHandle(p), vprqTypeId(p), 1);
    VPSP_fn_vLeaveEntry();
    return f;
}

// Depends only on the event, so it needs neither the manager nor the entry frame.
float VPSP_GetEventValue(const SND_tdhEventRef& hEvent) { return SND_fn_fGetLengthSoundEvent(hEvent); }
