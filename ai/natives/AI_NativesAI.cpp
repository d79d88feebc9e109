// Tracks of the current object's AI instance (AI): which tracks run, which
// procedure a track is in, how often it runs, and models added as new tracks.
// The instance and its track slots are the runtime's; these natives change
// the fields the runtime reads, and keep the object's AI-stopped state bit
// equal to "no track enabled" after every change of the enabled mask.
//
// Switching off the track whose step is running (the engine's top-level
// instance and track) ends that step: the engine's stopped flag is set and
// counted. The enabling natives answer that flag.
#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"

#include "ai/runtime/AI_MenuContext.h"

#include <bit>
#include <iterator>

#include "ai/runtime/AI_RuntimeObjects.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/game/objects/OBJ.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/foundation/records/world/WOR_Record.h"
#include "engine/game/world/WOR.h"

namespace {

constexpr uint8_t ain_kCurrentTrack = 0xFE;
constexpr uint8_t ain_kAnyTrack = 0xFF;
constexpr uint8_t ain_kNone = 0xFF;
constexpr uint8_t ain_kFirstCall = 0x80;
constexpr uint8_t ain_kPeriodBits = 0x70;
constexpr uint8_t ain_kMostPeriodClass = 7;
// A new track: no wait cell, period 1, entered afresh.
constexpr uint8_t ain_kNewTrackFlags = ain_kFirstCall | AI_k_NoCell;
// A track added to an object that had no AI gets an instance of this many.
constexpr uint8_t ain_kNewInstanceTracks = 14;
// The status bit that lets the owner object's tracks be disabled.
constexpr OBJ_fl_Status ain_kOwnerMayDisable = 0x1000;

AI_st_Instance* ain_Instance() {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    return o ? o->m_pstAIInstance : nullptr;
}

// The slot of a track of the instance; null for a track past its count.
AI_st_TrackSlot* ain_Track(AI_st_Instance* a, uint32_t t) {
    return a && a->m_pstTracks && t < a->m_ucTrackCount && t < AI_k_MaxTracks ? &a->m_pstTracks[t] : nullptr;
}

uint16_t ain_Bit(uint32_t t) { return t < AI_k_MaxTracks ? static_cast<uint16_t>(1u << t) : 0; }

// The masks' bits over the instance's tracks.
uint16_t ain_TrackBits(const AI_st_Instance* a) {
    return a->m_ucTrackCount >= AI_k_MaxTracks ? 0xFFFF : static_cast<uint16_t>((1u << a->m_ucTrackCount) - 1);
}

void ain_MirrorStopBit(OBJ_cl_GameObject* o, const AI_st_Instance* a) {
    if (a->m_uwRunningTracks == 0) o->m_ucStateFlags |= OBJ_k_Sf_AINoActiveTrack;
    else o->m_ucStateFlags &= static_cast<uint8_t>(~OBJ_k_Sf_AINoActiveTrack);
}

// Ends the running step when the track is the one the engine steps.
void ain_StopIfStepped(AI_st_Engine* e, const AI_st_Instance* a, uint8_t t) {
    if (e->m_pstTopInstance == a) AI_fn_vStopIfRunningTrack(e, t);
}

// Sets or clears the enabled bit of a track in use.
void ain_Enable(AI_st_Engine* e, AI_st_Instance* a, uint32_t t, bool on) {
    const uint16_t bit = ain_Bit(t);
    if (!bit || t >= a->m_ucTrackCount || !(a->m_uwUsedTracks & bit)) return;
    if (on) {
        a->m_uwRunningTracks |= bit;
    } else {
        a->m_uwRunningTracks &= static_cast<uint16_t>(~bit);
        ain_StopIfStepped(e, a, static_cast<uint8_t>(t));
    }
}

// Enables or disables the in-use tracks that pass the filter, then mirrors.
template <class Filter>
AI_Word ain_EnableTracks(bool on, Filter&& filter) {
    AI_st_Engine* e = AI_g_pstEngine;
    if (!e) return 0;
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    AI_st_Instance* a = ain_Instance();
    if (a) {
        for (uint32_t t = 0; t < a->m_ucTrackCount && t < AI_k_MaxTracks; ++t)
            if (filter(t)) ain_Enable(e, a, t, on);
        ain_MirrorStopBit(o, a);
    }
    return e->m_ucStopped;
}

uint8_t ain_PeriodClass(const AI_st_TrackSlot* t) { return static_cast<uint8_t>((t->m_ucWait & ain_kPeriodBits) >> 4); }

// A loaded AI model, or null: the model table is the only source of models,
// so a word naming anything else is refused before it is read as one.
AI_st_Model* ain_LoadedModel(AI_Word w) {
    const void* p = AI_fn_pWordPointer(w);
    if (!p) return nullptr;
    for (uint32_t i = 0; i < AI_g_ulModelCount && i < AI_k_MaxModels; ++i)
        if (AI_g_apstModels[i] == p) return AI_g_apstModels[i];
    return nullptr;
}

const AI_st_Procedure* ain_Procedure(const AI_st_Instance* a, const AI_st_TrackSlot* t, uint8_t p) {
    const uint8_t slot = AI_fn_ucTrackModelSlot(t);
    const AI_st_Model* m = slot < AI_k_MaxModelSlots ? a->m_apstModels[slot] : nullptr;
    return m && m->m_ppstProcedures && p < m->m_ucProcedureCount ? m->m_ppstProcedures[p] : nullptr;
}

// The innermost message delivery to this instance and track, -1 when none.
int32_t ain_DeliveryLevel(const AI_st_Instance* a, uint8_t t) {
    const AI_st_MessageStore* s = AI_g_pstMessageStore;
    if (!s) return -1;
    for (int32_t l = s->m_cDeliveryDepth < int32_t(AI_k_MessageDepth) ? s->m_cDeliveryDepth : int32_t(AI_k_MessageDepth) - 1;
         l >= 0; --l)
        if (s->m_apstDeliveryInstance[l] == a && s->m_aucDeliveryTrack[l] == t) return l;
    return -1;
}

// The track for a new model: the first free at or after the wanted one (the
// wanted index limited to the track count, 255 standing for 0), else the
// last free before it; the track count when every track is in use.
uint32_t ain_FreeTrack(const AI_st_Instance* a, uint8_t wanted) {
    const uint32_t count = a->m_ucTrackCount < AI_k_MaxTracks ? a->m_ucTrackCount : AI_k_MaxTracks;
    const uint32_t from = wanted == ain_kAnyTrack ? 0 : (wanted < count ? wanted : count);
    for (uint32_t t = from; t < count; ++t)
        if (!(a->m_uwUsedTracks & ain_Bit(t))) return t;
    for (uint32_t t = from; t-- > 0;)
        if (!(a->m_uwUsedTracks & ain_Bit(t))) return t;
    return count;
}

AI_Word AI_Function_AI_EnableTrack(const AI_Word* args) {
    const uint32_t track = static_cast<uint8_t>(args[0]);
    return ain_EnableTracks(static_cast<uint8_t>(args[1]) != 0, [&](uint32_t t) { return t == track; });
}

AI_Word AI_Function_AI_EnableCurrentTrack(const AI_Word* args) {
    const uint32_t current = AI_g_pstEngine ? AI_g_pstEngine->m_ucTrackIndex : ain_kNone;
    return ain_EnableTracks(static_cast<uint8_t>(args[0]) != 0, [&](uint32_t t) { return t == current; });
}

// All of them: the enabled mask becomes the in-use mask or 0.
AI_Word AI_Function_AI_EnableAllTracks(const AI_Word* args) {
    return ain_EnableTracks(static_cast<uint8_t>(args[0]) != 0, [](uint32_t) { return true; });
}

AI_Word AI_Function_AI_EnableFollowingTracks(const AI_Word* args) {
    const uint32_t current = AI_g_pstEngine ? AI_g_pstEngine->m_ucTrackIndex : ain_kNone;
    return ain_EnableTracks(static_cast<uint8_t>(args[0]) != 0, [&](uint32_t t) { return t > current; });
}

AI_Word AI_Function_AI_EnableOtherTracks(const AI_Word* args) {
    const uint32_t current = AI_g_pstEngine ? AI_g_pstEngine->m_ucTrackIndex : ain_kNone;
    return ain_EnableTracks(static_cast<uint8_t>(args[0]) != 0, [&](uint32_t t) { return t != current; });
}

AI_Word AI_Function_AI_IsTrackEnabled(const AI_Word* args) {
    const AI_st_Instance* a = ain_Instance();
    return a && (a->m_uwRunningTracks & ain_Bit(args[0])) ? 1 : 0;
}

AI_Word AI_Function_AI_IsTrackInUse(const AI_Word* args) {
    const AI_st_Instance* a = ain_Instance();
    return a && (a->m_uwUsedTracks & ain_Bit(args[0])) ? 1 : 0;
}

AI_Word AI_Function_AI_CountTracksInUse(const AI_Word*) {
    const AI_st_Instance* a = ain_Instance();
    return a ? AI_Word(std::popcount(uint32_t(a->m_uwUsedTracks & ain_TrackBits(a)))) : 0;
}

AI_Word AI_Function_AI_CountEnabledTracks(const AI_Word*) {
    const AI_st_Instance* a = ain_Instance();
    return a ? AI_Word(std::popcount(uint32_t(a->m_uwRunningTracks & ain_TrackBits(a)))) : 0;
}

AI_Word AI_Function_AI_GetCurrentTrack(const AI_Word*) { return AI_g_pstEngine ? AI_g_pstEngine->m_ucTrackIndex : ain_kNone; }

AI_Word AI_Function_AI_GetTrackProcedure(const AI_Word* args) {
    const AI_st_TrackSlot* t = ain_Track(ain_Instance(), args[0]);
    return t ? t->m_ucProcedure : ain_kNone;
}

AI_Word AI_Function_AI_GetTrackByte(const AI_Word* args) {
    const AI_st_TrackSlot* t = ain_Track(ain_Instance(), args[0]);
    return t ? t->m_ucInitial : ain_kNone;
}

// The next running track after the given one whose model slot holds the
// model of the key (255 before the first track).
AI_Word AI_Function_AI_FindNextTrackOfModel(const AI_Word* args) {
    const AI_st_Instance* a = ain_Instance();
    if (!a) return ain_kNone;
    const uint8_t slot = AI_fn_ucFindModelSlot(a, args[0]);
    if (slot == AI_k_NoSlot) return ain_kNone;
    for (uint32_t t = static_cast<uint8_t>(args[1] + 1); t < a->m_ucTrackCount && t < AI_k_MaxTracks; ++t)
        if ((a->m_uwRunningTracks & ain_Bit(t)) && AI_fn_ucTrackModelSlot(&a->m_pstTracks[t]) == slot) return t;
    return ain_kNone;
}

// Switches a track to a procedure. A switch of the track whose message
// handler runs goes to the delivery, which applies it when the handler is
// done (it gives the borrowed track back as it found it). Otherwise a wait
// of the track is cancelled, the leave section of the procedure it leaves
// runs when the new procedure is one of its model's, the track's step ends
// when it is the one the engine steps, and the track enters the procedure
// afresh at its next step.
AI_Word AI_Function_AI_SetTrackProcedure(const AI_Word* args) {
    AI_st_Engine* e = AI_g_pstEngine;
    if (!e) return 0;
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    AI_st_Instance* a = ain_Instance();
    const uint8_t procedure = static_cast<uint8_t>(args[0]);
    const uint8_t track = static_cast<uint8_t>(args[1]) == ain_kCurrentTrack ? e->m_ucTrackIndex : static_cast<uint8_t>(args[1]);
    AI_st_TrackSlot* t = ain_Track(a, track);
    if (!t) return e->m_ucStopped;
    const bool running = a == e->m_pstOwnerInstance && track == e->m_ucTrackIndex;
    if (running) {
        const int32_t level = ain_DeliveryLevel(a, track);
        if (level >= 0) {
            AI_g_pstMessageStore->m_aucRequiredProcedure[level] = procedure;
            AI_g_pstMessageStore->m_aucChanged[level] = 1;
            e->m_ucStop = 1;
            return e->m_ucStopped;
        }
        // A watch's procedure changing its own track: the menu context's
        // update switches the track once the procedure is done.
        AI_st_MenuContext* c = AI_g_pstMenuContext;
        if (c && c->m_lCurrentIndex >= 0 && c->m_pstCurrentEntry && c->m_pstCurrentEntry->m_pOwner == o &&
            c->m_pstCurrentEntry->m_ucTrack == track) {
            c->m_ucRequestedProcedure = procedure;
            e->m_ucStop = 1;
            return e->m_ucStopped;
        }
    }
    if (t->m_wPendingWait != -1) {
        t->m_ucModel = static_cast<uint8_t>(t->m_ucModel | 0xF0);
        t->m_wPendingWait = -1;
        AI_fn_vSetTrackCell(t, AI_k_NoCell);
    }
    const AI_st_Procedure* leaving = ain_Procedure(a, t, t->m_ucProcedure);
    if (leaving && AI_fn_ulLeaveOffset(leaving) != 0 && ain_Procedure(a, t, procedure)) {
        AI_fn_vRunTrack(o, a, track);
        t = ain_Track(a, track);   // the leave section gives the slot back as it was
    }
    ain_StopIfStepped(e, a, track);
    t->m_ucWait |= ain_kFirstCall;
    t->m_ucProcedure = procedure;
    return e->m_ucStopped;
}

AI_Word AI_Function_AI_RunTrackProcedure(const AI_Word* args) {
    AI_st_Instance* a = ain_Instance();
    const uint32_t track = static_cast<uint8_t>(args[0]);
    if (ain_Track(a, track) && (a->m_uwUsedTracks & ain_Bit(track)))
        AI_fn_vRunTrackProcedure(a, AI_fn_poCurrentObject(), static_cast<uint8_t>(track), static_cast<uint8_t>(args[1]));
    return 0;
}

// The period class n is the smallest with 2^n >= frames, at most 7 (the
// three bits of the track's flags): the track runs once every 2^n frames.
AI_Word AI_Function_AI_SetTrackPeriod(const AI_Word* args) {
    AI_st_TrackSlot* t = ain_Track(ain_Instance(), args[0]);
    if (!t) return 0;
    const int32_t frames = static_cast<int32_t>(args[1]);
    uint8_t n = 0;
    while (n < ain_kMostPeriodClass && (int64_t(1) << n) < frames) ++n;
    t->m_ucWait = static_cast<uint8_t>((t->m_ucWait & ~ain_kPeriodBits) | (n << 4));
    return 0;
}

AI_Word AI_Function_AI_GetTrackPeriod(const AI_Word* args) {
    const AI_st_TrackSlot* t = ain_Track(ain_Instance(), args[0]);
    return t ? AI_Word(1u << ain_PeriodClass(t)) : 0;
}

// The instance's period class, which orders the objects of the AI pass.
AI_Word AI_Function_AI_SetInstancePhase(const AI_Word* args) {
    AI_st_Instance* a = ain_Instance();
    const uint8_t value = static_cast<uint8_t>(args[0]);
    if (a && value <= ain_kMostPeriodClass) a->m_ucPriority = value;
    return 0;
}

AI_Word AI_Function_AI_GetInstancePhase(const AI_Word*) {
    const AI_st_Instance* a = ain_Instance();
    return a ? a->m_ucPriority : ain_kNone;
}

// The number of model slots the instance uses.
AI_Word AI_Function_AI_GetInstanceByte(const AI_Word*) {
    const AI_st_Instance* a = ain_Instance();
    return a ? a->m_ucModelSlotCount : 0;
}

// Tracks back at their first procedures and the variables at the level of
// the argument, whatever the mode: the instance keeps no argument block.
AI_Word AI_Function_AI_ResetVariables(const AI_Word* args) {
    if (AI_st_Instance* a = ain_Instance()) AI_fn_vResetInstanceVariables(a, static_cast<uint8_t>(args[1]));
    return 0;
}

// Adds a loaded model to the current object's AI as a new track, which runs
// the model's start procedure at once; the track's index, 255 when the
// model is no loaded model or the instance has no room (eight models,
// sixteen tracks), nothing changed then.
AI_Word AI_Function_AI_AddModel(const AI_Word* args) {
    AI_st_Engine* e = AI_g_pstEngine;
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    if (!e || !o) return ain_kNone;
    AI_st_Model* model = ain_LoadedModel(args[0]);
    if (!model) {
        DBG_fn_vError("AI: a model to add that is no loaded AI model\n");
        return ain_kNone;
    }
    AI_st_Instance* a = o->m_pstAIInstance;
    if (a && AI_fn_ucModelSlot(a, model) == AI_k_NoSlot && a->m_ucModelSlotCount >= AI_k_MaxModelSlots) {
        DBG_fn_vError("AI: a ninth model for one instance is refused\n");
        return ain_kNone;
    }
    if (a && ain_FreeTrack(a, static_cast<uint8_t>(args[1])) >= AI_k_MaxTracks) {
        DBG_fn_vError("AI: a seventeenth track for one instance is refused\n");
        return ain_kNone;
    }
    if (!a) {
        if (!(o->m_ulIdentity & OBJ_k_Id_AIInstance)) OBJ_fn_vChangeIdentityFlags(o, o->m_ulIdentity | OBJ_k_Id_AIInstance);
        a = o->m_pstAIInstance = AI_fn_pNewInstance(ain_kNewInstanceTracks);
        if (e->m_pstCurrentObject == o) e->m_pstCurrentInstance = a;
        if (e->m_pstOwnerObject == o) e->m_pstOwnerInstance = a;
    }
    const uint8_t slot = AI_fn_ucAddModel(a, model, true);
    uint32_t track = ain_FreeTrack(a, static_cast<uint8_t>(args[1]));
    if (track >= a->m_ucTrackCount) {
        AI_fn_pGrowTracks(a);
        track = a->m_ucTrackCount - 1u;
    }
    AI_st_TrackSlot* t = &a->m_pstTracks[track];
    t->m_ucModel = static_cast<uint8_t>(0xF0 | slot);
    t->m_ucProcedure = 0;
    t->m_ucInitial = 0;
    t->m_ucWait = ain_kNewTrackFlags;
    t->m_wPendingWait = -1;
    t->m_uwResumeOffset = 0;
    a->m_uwUsedTracks |= ain_Bit(track);
    a->m_uwRunningTracks |= ain_Bit(track);
    ain_MirrorStopBit(o, a);
    const uint8_t start = model->m_ucActivationProcedure;
    if (start != AI_k_NoProcedure && start < model->m_ucProcedureCount)
        AI_fn_vRunTrackProcedure(a, o, static_cast<uint8_t>(track), start);
    return track;
}

// Whether the current object's AI could take the model as a new track and
// be disabled: see the conditions in order.
AI_Word AI_Function_AI_CanBeDisabled(const AI_Word* args) {
    AI_st_Engine* e = AI_g_pstEngine;
    const OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    if (!e || !o || !(o->m_uwStatus & OBJ_k_St_CreatedForAI)) return 0;
    if (o == e->m_pstOwnerObject && !(o->m_uwStatus & ain_kOwnerMayDisable)) return 0;
    const AI_st_Instance* a = o->m_pstAIInstance;
    if (!a) return 1;
    const auto* model = static_cast<const AI_st_Model*>(AI_fn_pWordPointer(args[0]));
    if (a->m_ucModelSlotCount == AI_k_MaxModelSlots && AI_fn_ucModelSlot(a, model) == AI_k_NoSlot) return 0;
    const uint16_t recordTracks = (1u << AI_k_RecordTracks) - 1;
    if (a->m_ucTrackCount == AI_k_RecordTracks && (a->m_uwUsedTracks & recordTracks) == recordTracks) return 0;
    const uint32_t listed = a->m_ulModelListCount < AI_k_ModelListSize ? a->m_ulModelListCount : AI_k_ModelListSize;
    for (uint32_t i = 0; i < listed; ++i)
        if ((a->m_aulModelList[i] & ~uintptr_t(0xF)) == reinterpret_cast<uintptr_t>(e->m_pstCurrentModel)) return 0;
    return 1;
}

AI_Word AI_Function_AI_GetWorldAIValue(const AI_Word*) { return WOR_g_pstCurrentWorld ? WOR_g_pstCurrentWorld->m_ulAIWord : 0; }

// Mode 3 of the frame scheduler in the next frame.
AI_Word AI_Function_AI_RequestSchedulerMode(const AI_Word*) {
    AI_g_stNativeServices.m_pfnRequestFrameMode(3);
    return 0;
}

AI_Word AI_Function_AI_True(const AI_Word*) { return 1; }

AI_Word AI_Function_AI_Nop(const AI_Word*) { return 0; }

}  // namespace

const AI_st_NativePair* AI_fn_pNativesAI(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x28, AI_EnableTrack, "c:ii"),
        AI_NATIVE(0x29, AI_EnableCurrentTrack, "c:i"),
        AI_NATIVE(0x2A, AI_EnableAllTracks, "c:i"),
        AI_NATIVE(0x2B, AI_EnableFollowingTracks, "c:i"),
        AI_NATIVE(0x2C, AI_EnableOtherTracks, "c:i"),
        AI_NATIVE(0x2D, AI_IsTrackEnabled, "b:i"),
        AI_NATIVE(0x2E, AI_GetCurrentTrack, "c:"),
        AI_NATIVE(0x2F, AI_CanBeDisabled, "b:p"),
        AI_NATIVE(0x30, AI_AddModel, "c:pi"),
        AI_NATIVE(0x31, AI_FindNextTrackOfModel, "c:ii"),
        AI_NATIVE(0x32, AI_IsTrackInUse, "b:i"),
        AI_NATIVE(0x33, AI_CountTracksInUse, "c:"),
        AI_NATIVE(0x34, AI_CountEnabledTracks, "c:"),
        AI_NATIVE(0x35, AI_GetTrackPeriod, "i:i"),
        AI_NATIVE(0x36, AI_SetTrackPeriod, "n:ii"),
        AI_NATIVE(0x38, AI_GetTrackProcedure, "c:i"),
        AI_NATIVE(0x39, AI_GetTrackByte, "c:i"),
        AI_NATIVE(0x3A, AI_RunTrackProcedure, "i:ii"),
        AI_NATIVE(0x3C, AI_SetTrackProcedure, "c:ii"),
        AI_NATIVE(0x3D, AI_SetInstancePhase, "n:i"),
        AI_NATIVE(0x3E, AI_GetInstancePhase, "c:"),
        AI_NATIVE(0x3F, AI_GetWorldAIValue, "i:"),
        AI_NATIVE(0x40, AI_ResetVariables, "n:ii"),
        AI_NATIVE(0x41, AI_GetInstanceByte, "c:"),
        AI_NATIVE(0x42, AI_True, "b:"),
        AI_NATIVE(0x43, AI_Nop, "n:"),
        AI_NATIVE(0x44, AI_RequestSchedulerMode, "n:"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
