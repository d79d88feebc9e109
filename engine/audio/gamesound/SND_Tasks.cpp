/*
 * Does the sound work of a frame. The main task first passes over the active objects, starting
 * proximity events by their distance from the listener, then counts the frame and updates the
 * interface, where finished plays are cleared, due ones start and the master fade moves on.
 * Nothing runs without the callback manager, and the interface update also needs sound enabled and
 * the engine started. Two smaller tasks each come with a test that tells beforehand whether they
 * would do anything.
 */
#include "engine/audio/gamesound/detail/SND_Tasks.h"

#include "engine/foundation/memory/MEM.h"
#include "engine/audio/gamesound/detail/SND_Callbacks.h"
#include "engine/audio/gamesound/detail/SND_Component.h"
#include "engine/audio/gamesound/detail/SND_Controls.h"
#include "engine/audio/gamesound/detail/SND_EventRecords.h"
#include "engine/audio/gamesound/detail/SND_Interface.h"
#include "engine/audio/gamesound/detail/SND_Manager.h"
#include "engine/audio/gamesound/detail/SND_Mix.h"
#include "engine/audio/gamesound/detail/SND_Play.h"
#include "engine/audio/gamesound/detail/SND_Resources.h"
#include "engine/audio/gamesound/SND_Services.h"
#include "engine/audio/gamesound/detail/SND_Volumetric.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "sound/events/SND_Engine.h"
#include "sound/spatial/VPSP.h"

// Moves on in each sound task that finds a callback manager, even while sound is disabled.
uint32_t SND_g_ulSoundFrameCounter = 0;

namespace {

// The matrix is preferred to the plain position vector. An object with no transform, or with
// neither flag, counts as being at the origin.
MATH_st_Vector tasksPosition(OBJ_cl_GameObject* o) {
    if (!o->m_pvTransform) return MATH_st_Vector{0.0f, 0.0f, 0.0f};
    if (o->m_ulIdentity & OBJ_k_Id_Matrix) return OBJ_fn_pstMatrix(o)->T;
    if (o->m_ulIdentity & OBJ_k_Id_Position) return *OBJ_fn_pstPositionVector(o);
    return MATH_st_Vector{0.0f, 0.0f, 0.0f};
}

// The listener is microphone 0 of the callback manager.
bool tasksListener(MATH_st_Vector* pstOut) {
    SND_CallbackMgr* m = SND_g_poCallbackMgr;
    if (!m) return false;
    // The count, the key and the position are read under one lock so that they belong together.
    // When the answer is false, pstOut is left unwritten.
    SND_fn_vLockCallbackMgr("SND_Tasks", __LINE__);
    const bool bValid = m->m_ulMicroCount > 0 && m->m_astMicros[0].poKey;
    if (bValid) *pstOut = m->m_astMicros[0].stPosition;
    SND_fn_vUnlockCallbackMgr();
    return bValid;
}

// Answers the slot's address, which the play functions take, or null when there is no record, no
// slot or an id of -1.
const int32_t* tasksEventOf(const SND_tdstEventRecord* r) {
    return (r && r->plIdSlot && *r->plIdSlot != -1) ? r->plIdSlot : nullptr;
}

void tasksPlay(OBJ_cl_GameObject* o, const SND_tdstEventRecord* r) {
    SND_fn_lPlayEventOnObject(o, SND_fn_poGetInterface(), r->plIdSlot, r->ucDefaultSoundType, r->ucDefaultChannel, 0,
                              0.0f);
}

// The channel is tested against both the data's own count and the size of the array. A counter at
// 0 stays there instead of wrapping round.
void tasksCountDown(uint8_t ucChannel) {
    SND_tdstSoundManagerData* d = SND_g_pstSoundManagerData;
    if (!d || ucChannel >= d->ucChannelCount || ucChannel >= SND_k_Channels) return;
    if (d->astChannels[ucChannel].ucPlaying) --d->astChannels[ucChannel].ucPlaying;
}

// Takes out the entries of a list whose request is over, from the highest
// index down: the entry that the swap moves into a hole has been looked at
// already, so none is skipped.
template <class T>
void tasksSweep(BAS_st_Array<void*>& a) {
    for (uint32_t i = a.m_ulCount; i-- > 0;) {
        auto* e = static_cast<T*>(*BAS_fn_pGetElement(&a, i));
        // An entry whose request is -1 has nothing playing and is removed like a finished one.
        if (e->lRequest != -1 && SND_fn_bIsSoundRequestPlaying(e->lRequest)) continue;
        // The channel is read from the entry, so this has to come before the free below.
        tasksCountDown(e->ucChannel);
        BAS_fn_vSwapRemoveAt(&a, i);
        MEM_fn_vFree(e);
    }
}

void tasksMasterFade(SND_cl_VeskInterface* itf) {
    const double dNow = SND_fn_dGetSoundTime();
    bool bMoved = false;
    float fLevel = 0.0f;
    SND_fn_vLockMixes();
    if (itf->m_fMasterFadeRate != 0.0f) {
        const float fRate = itf->m_fMasterFadeRate;
        // The level moves by rate times the time since the last frame: from -20 at a rate of 10, a
        // step of 0.5 gives -15.
        float l = itf->m_fMasterFadeLevel + fRate * float(dNow - double(itf->m_fMasterFadeTime));
        // The sign of the rate tells from which side the target is reached. An overshoot is set
        // back to the target exactly, and a rate of 0 marks the fade as over.
        if ((fRate > 0.0f && l >= itf->m_fMasterFadeTarget) || (fRate < 0.0f && l <= itf->m_fMasterFadeTarget)) {
            l = itf->m_fMasterFadeTarget;
            itf->m_fMasterFadeRate = 0.0f;
        }
        itf->m_fMasterFadeLevel = l;
        fLevel = l;
        bMoved = true;
    }
    // The time moves on while no fade runs too: a fade that starts later
    // counts from its first frame, not from the last fade's end.
    itf->m_fMasterFadeTime = float(dNow);
    SND_fn_vUnlockMixes();
    // Called after the unlock, with the level copied out, so that the video player's code does not
    // run while the mixes are locked.
    if (bMoved) SND_g_stServices.m_pfnSetVideoSoundVolume(fLevel);
}

}  // namespace

void SND_fn_vSoundTask(SND_tdpfnForEachActiveObject pfnForEach) {
    if (!SND_g_poCallbackMgr) return;
    if (pfnForEach) pfnForEach(&SND_fn_vUpdateObjectProximity);
    ++SND_g_ulSoundFrameCounter;
    if (SND_fn_bSoundEnabled()) SND_fn_vUpdateInterface(SND_fn_poGetInterface());
}

// Handles only objects that are always active and not out of the broad phase, and needs both a
// listener and a sound component.
void SND_fn_vUpdateObjectProximity(OBJ_cl_GameObject* o) {
    if (!o || !(o->m_uwStatus & OBJ_k_St_AlwaysActive) || (o->m_uwStatus & OBJ_k_St_OutOfBroadPhase)) return;
    MATH_st_Vector stListener;
    if (!tasksListener(&stListener)) return;
    SND_tdstObjectSoundComponent* c = OBJ_fn_pGetSoundComponent(o);
    if (!c) return;
    if (o->m_ucKind == OBJ_k_Kind_SoundSource && c->pstRecord) SND_fn_lCreateVolumetricSound(c->pstRecord, o);
    const MATH_st_Vector stPosition = tasksPosition(o);
    const float d = MATH_fn_fDistance(&stPosition, &stListener);
    for (uint32_t s = 0; s < SND_k_ComponentBanks; ++s) {
        const SND_tdstSoundBank* b = SND_fn_pGetComponentBank(c, s);
        if (!b || !(b->ucFlags & SND_k_BankFlag_Proximity)) continue;
        // Event 0 is for being inside the radius, event 1 for leaving it. With a radius of 10, a
        // distance of 8 starts event 0 unless it is playing already, and a distance of 12 plays
        // event 1 as long as event 0 still plays. A radius of -1 allows event 0 at any distance
        // and never plays event 1.
        const float r = b->fRadius;
        const SND_tdstEventRecord* e0 = SND_fn_pGetBankEvent(b, 0);
        const int32_t* plEvent0 = tasksEventOf(e0);
        if (!plEvent0) continue;
        // Takes both flags, one on the event and one on the component, and holds back only the
        // start of event 0.
        const bool bSuppressed = (e0->ulFlags & SND_k_EventFlag_NoProximity) && (c->ulFlags & SND_k_Comp_NoProximity);
        if (!bSuppressed && (r > d || r == -1.0f) && !SND_fn_bIsEventPlaying(plEvent0, o)) tasksPlay(o, e0);
        const SND_tdstEventRecord* e1 = SND_fn_pGetBankEvent(b, 1);
        // Started again on every frame while the listener stays outside.
        if (tasksEventOf(e1) && r <= d && r != -1.0f && SND_fn_bIsEventPlaying(plEvent0, o)) tasksPlay(o, e1);
    }
}

// Finished entries are swept out before due plays start, so the channel counts have already fallen
// when new plays begin.
void SND_fn_vUpdateInterface(SND_cl_VeskInterface* itf) {
    if (!itf || !SND_fn_bEngineStarted()) return;
    SND_fn_vExpireSoundMixes();
    SND_fn_vRestoreLineDucks();
    tasksSweep<SND_tdstBodyEvent>(itf->m_stBodyEvents);
    tasksSweep<SND_tdstPlayingEvent>(itf->m_stPlayingEvents);
    SND_fn_vStartDuePendingPlays();
    if (itf->m_ucSpatialLayerOn) VPVS_Update();
    tasksMasterFade(itf);
}

// The task below uses this same test, so a caller that asks first gets the answer the task would
// act on.
bool SND_fn_bSynchroSoundDue() {
    return SND_fn_bEngineStarted() && SND_fn_bSoundEnabled() && SND_g_poCallbackMgr;
}

void SND_fn_vSynchroSound() {
    if (SND_fn_bSynchroSoundDue()) SND_fn_vUpdateSoundObjects();
}

bool SND_fn_bUpdateGaoInfoDue() {
    return SND_fn_bEngineStarted() && SND_fn_bSoundEnabled() && SND_g_poCallbackMgr;
}

void SND_fn_vUpdateGaoInfoTask() {
    if (SND_fn_bUpdateGaoInfoDue()) SND_fn_vUpdateGaoInfo();
}
