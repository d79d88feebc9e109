/*
 * Lets the AI module act on the running AI engine: it switches the object and model being worked
 * on, pops the value stack, changes procedures and waits, makes timing tests and handles pooled
 * strings. The state lives in AI_g_pstEngine, which must be set before these operations use it.
 * Two contexts are kept there: the owner, whose track is run, and the current one, which may point
 * at another object. A push writes the old context into the caller's save record and the matching
 * pop restores from that record, so nested pushes must be popped in reverse order.
 */
#include "ai/runtime/detail/AI_DLLEngine.h"

#include <cmath>

#include "ai/runtime/detail/AI_Instance.h"
#include "ai/runtime/detail/AI_Interpreter.h"
#include "ai/runtime/detail/AI_Model.h"
#include "ai/runtime/detail/AI_StringPool.h"
#include "ai/runtime/detail/AI_Track.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/records/object/OBJ_Records.h"

AI_cl_DLLEngine AI_g_oDLLEngine;

namespace {

// The AI instance of an object; null when it has none. The module may hand
// any object to the operations, so none of them reads through a missing
// instance.
AI_st_Instance* DLLEngineInstance(OBJ_cl_GameObject* o) { return o ? o->m_pstAIInstance : nullptr; }

// The instance only when the object says it has one (identity 0x1000).
AI_st_Instance* DLLEngineFlaggedInstance(OBJ_cl_GameObject* o) {
    return o && (o->m_ulIdentity & OBJ_k_Id_AIInstance) ? o->m_pstAIInstance : nullptr;
}

// A linear search bounded by both the instance's count and the array size, so a count above
// AI_k_MaxModelSlots cannot read past the array. AI_k_NoSlot answers both a null instance and a
// model that is not attached.
uint8_t DLLEngineModelSlot(const AI_st_Instance* a, const AI_st_Model* m) {
    if (!a) return AI_k_NoSlot;
    for (uint8_t s = 0; s < a->m_ucModelSlotCount && s < AI_k_MaxModelSlots; ++s)
        if (a->m_apstModels[s] == m) return s;
    return AI_k_NoSlot;
}

// The first used track, in index order, whose model is the model; -1 none.
int32_t DLLEngineModelTrack(const AI_st_Instance* a, const AI_st_Model* m) {
    if (!a || !a->m_pstTracks) return -1;
    for (uint8_t t = 0; t < a->m_ucTrackCount && t < AI_k_MaxTracks; ++t) {
        // Bit t of the mask tells whether track t is in use; for track 3 the test is against 8.
        // Unused tracks are skipped whatever model their slot names.
        if (!(a->m_uwUsedTracks & (1u << t))) continue;
        const uint8_t slot = AI_fn_ucTrackModelSlot(&a->m_pstTracks[t]);
        if (slot < AI_k_MaxModelSlots && a->m_apstModels[slot] == m) return t;
    }
    return -1;
}

// The owner track's slot, from the owner instance and the track index.
AI_st_TrackSlot* DLLEngineOwnerTrack(AI_st_Engine* e) {
    // The owner instance is read here, not the current one, so the owner must be set first. An
    // index at or beyond the track count gives null.
    AI_st_Instance* a = e->m_pstOwnerInstance;
    if (!a || !a->m_pstTracks || e->m_ucTrackIndex >= a->m_ucTrackCount) return nullptr;
    return &a->m_pstTracks[e->m_ucTrackIndex];
}

// Index and slot pointer change together, since the pointer is derived from the index and the
// owner instance.
void DLLEngineSetOwnerTrack(AI_st_Engine* e, uint8_t ucTrack) {
    e->m_ucTrackIndex = ucTrack;
    e->m_pstTrackSlot = DLLEngineOwnerTrack(e);
}

void DLLEngineMakeCurrent(AI_st_Engine* e, OBJ_cl_GameObject* o, AI_st_Model* m) {
    AI_st_Instance* a = DLLEngineInstance(o);
    e->m_pstCurrentObject = o;
    e->m_pstCurrentInstance = a;
    e->m_ucCurrentModelSlot = DLLEngineModelSlot(a, m);
    e->m_pstCurrentModel = m;
}

// The current fields are filled first and then copied to the owner, so the instance and slot are
// looked up once. The track comes last because its search needs the new owner instance.
void DLLEngineMakeOwnerAndCurrent(AI_st_Engine* e, OBJ_cl_GameObject* o, AI_st_Model* m) {
    DLLEngineMakeCurrent(e, o, m);
    e->m_pstOwnerObject = o;
    e->m_pstOwnerInstance = e->m_pstCurrentInstance;
    e->m_ucOwnerModelSlot = e->m_ucCurrentModelSlot;
    e->m_pstOwnerModel = m;
    // No track runs the model: the owner track stays as it was.
    const int32_t t = DLLEngineModelTrack(e->m_pstOwnerInstance, m);
    if (t >= 0) DLLEngineSetOwnerTrack(e, static_cast<uint8_t>(t));
}

// The instance is not saved: PopOwnerContext finds it again from the object.
void DLLEngineSaveOwner(const AI_st_Engine* e, AI_st_ContextSave* s) {
    s->m_pstObject = e->m_pstOwnerObject;
    s->m_pstModel = e->m_pstOwnerModel;
    s->m_ucTrackIndex = e->m_ucTrackIndex;
    s->m_ucModelSlot = e->m_ucOwnerModelSlot;
}

}  // namespace

// Only the object and its instance change; the current model and model slot keep their values. An
// object without the instance flag gets a null instance even if its pointer is set.
OBJ_cl_GameObject* AI_cl_DLLEngine::SwapCurrentObject(OBJ_cl_GameObject* o) {
    AI_st_Engine* e = AI_g_pstEngine;
    OBJ_cl_GameObject* previous = e->m_pstCurrentObject;
    e->m_pstCurrentObject = o;
    e->m_pstCurrentInstance = DLLEngineFlaggedInstance(o);
    return previous;
}

void AI_cl_DLLEngine::SetCurrentObject(OBJ_cl_GameObject* o) { SwapCurrentObject(o); }

void AI_cl_DLLEngine::PushOwnerContext(AI_st_ContextSave* s, OBJ_cl_GameObject* o, AI_st_Model* m) {
    AI_st_Engine* e = AI_g_pstEngine;
    DLLEngineSaveOwner(e, s);
    // The save is already filled here, so the matching pop works even when the owner is the same
    // and nothing is switched.
    if (e->m_pstOwnerObject == o && e->m_pstOwnerModel == m) return;
    DLLEngineMakeOwnerAndCurrent(e, o, m);
}

// Switches just the model: object, instance and track stay, and both contexts are put on model
// slot 0 without a search.
void AI_cl_DLLEngine::PushOwnerModel(AI_st_ContextSave* s, AI_st_Model* m) {
    AI_st_Engine* e = AI_g_pstEngine;
    DLLEngineSaveOwner(e, s);
    e->m_pstOwnerModel = e->m_pstCurrentModel = m;
    e->m_ucOwnerModelSlot = e->m_ucCurrentModelSlot = 0;
}

// Both contexts are set from the saved owner, so a current object that differed from the owner
// before the push is not brought back. The owner instance must be in place before the track is
// set, because the slot pointer is computed from it.
void AI_cl_DLLEngine::PopOwnerContext(const AI_st_ContextSave* s) {
    AI_st_Engine* e = AI_g_pstEngine;
    e->m_pstOwnerObject = e->m_pstCurrentObject = s->m_pstObject;
    e->m_pstOwnerInstance = e->m_pstCurrentInstance = DLLEngineInstance(s->m_pstObject);
    e->m_pstOwnerModel = e->m_pstCurrentModel = s->m_pstModel;
    e->m_ucOwnerModelSlot = e->m_ucCurrentModelSlot = s->m_ucModelSlot;
    DLLEngineSetOwnerTrack(e, s->m_ucTrackIndex);
}

void AI_cl_DLLEngine::PushCurrentContext(AI_st_ContextSave* s, OBJ_cl_GameObject* o, AI_st_Model* m) {
    AI_st_Engine* e = AI_g_pstEngine;
    s->m_pstObject = e->m_pstCurrentObject;
    s->m_pstModel = e->m_pstCurrentModel;
    // The current context has no track of its own, and PopCurrentContext does not read this field.
    s->m_ucTrackIndex = 0xFF;
    s->m_ucModelSlot = e->m_ucCurrentModelSlot;
    if (e->m_pstCurrentObject == o && e->m_pstCurrentModel == m) return;
    DLLEngineMakeCurrent(e, o, m);
}

void AI_cl_DLLEngine::PopCurrentContext(const AI_st_ContextSave* s) {
    AI_st_Engine* e = AI_g_pstEngine;
    e->m_pstCurrentObject = s->m_pstObject;
    e->m_pstCurrentInstance = DLLEngineInstance(s->m_pstObject);
    e->m_pstCurrentModel = s->m_pstModel;
    e->m_ucCurrentModelSlot = s->m_ucModelSlot;
}

void AI_cl_DLLEngine::NoOperation(uint32_t) {}

uint32_t AI_cl_DLLEngine::GetZero() { return 0; }

AI_st_ModelData AI_cl_DLLEngine::GetModelData(OBJ_cl_GameObject* o, AI_st_Model* m) {
    const AI_st_Instance* a = DLLEngineInstance(o);
    if (!a || !m) return {nullptr, nullptr};
    const uint32_t count = a->m_ulModelListCount < AI_k_ModelListSize ? a->m_ulModelListCount : AI_k_ModelListSize;
    for (uint32_t i = 0; i < count; ++i) {
        // An entry packs a model address with its slot number in the low four bits, which requires
        // models aligned to 16 bytes: 0x12343 means the model at 0x12340 in slot 3.
        const uintptr_t entry = a->m_aulModelList[i];
        if ((entry & ~uintptr_t(0xF)) != reinterpret_cast<uintptr_t>(m)) continue;
        const uint32_t slot = entry & 0xF;
        if (slot >= AI_k_MaxModelSlots) break;
        const AI_st_Model* slotModel = a->m_apstModels[slot];
        return {a->m_apucBlocks[slot], slotModel ? slotModel->m_pDLLModel : nullptr};
    }
    return {nullptr, nullptr};
}

AI_st_WaitCell* AI_cl_DLLEngine::SetTrackWait(OBJ_cl_GameObject* o, AI_st_Model* m, uint16_t uwWait) {
    AI_st_Instance* a = DLLEngineInstance(o);
    const int32_t t = DLLEngineModelTrack(a, m);
    if (t < 0) return nullptr;
    // Stored as signed, so 0xFFFF becomes -1, the value ChangeProcedure takes for no pending wait.
    a->m_pstTracks[t].m_wPendingWait = static_cast<int16_t>(uwWait);
    return AI_fn_pGetWaitCell(a, static_cast<uint8_t>(t));
}

void* AI_cl_DLLEngine::GetLoadedData(uint32_t ulKey) {
    if (ulKey == 0xFFFFFFFFu || !BIG_g_pstReader) return nullptr;
    const int32_t index = BIG_fn_lFindKey(BIG_g_pstReader, ulKey);
    if (index < 0 || static_cast<uint32_t>(index) >= BIG_g_pstReader->m_ulEntryCount) return nullptr;
    return BIG_g_pstReader->m_pstEntries[index].m_pvAddress;
}

void* AI_cl_DLLEngine::PopBytes(uint32_t ulBytes) {
    AI_st_Engine* e = AI_g_pstEngine;
    // Bytes are rounded up to whole words: 5 bytes take (5 + 3) / 4 = 2 words. Nothing is copied;
    // the result points into the stack, so it must be used before a later push overwrites it.
    const uint32_t words = (ulBytes + 3) / 4;
    if (static_cast<uint32_t>(e->m_pulStackTop - e->m_pulStackBase) < words) {
        AI_fn_vFault(e, "the AI module popped more than the value stack holds");
        return nullptr;
    }
    e->m_pulStackTop -= words;
    return e->m_pulStackTop;
}

uint32_t AI_cl_DLLEngine::PopWord() {
    AI_st_Engine* e = AI_g_pstEngine;
    if (e->m_pulStackTop <= e->m_pulStackBase) {
        AI_fn_vFault(e, "the AI module popped a word from an empty value stack");
        return 0;
    }
    return *--e->m_pulStackTop;
}

bool AI_cl_DLLEngine::bEveryNFrames(uint8_t ucN) {
    const AI_st_Instance* a = AI_g_pstEngine->m_pstCurrentInstance;
    // The phase shifts the frame on which an instance answers true, which spreads the work of many
    // instances. With frame 7, phase 2 and N = 3, r is 9 and the test holds. N is taken modulo 64,
    // and a remainder of 0 means every 64th frame.
    const uint32_t r = AI_g_ulFrameCounter + (a ? a->m_ucPhase : 0u);
    const uint32_t n = ucN % 64u;
    return n == 0 ? r % 64u == 0 : r % n == 0;
}

bool AI_cl_DLLEngine::bPeriodic(float fRate) {
    const AI_st_Instance* a = AI_g_pstEngine->m_pstCurrentInstance;
    const double phase = (a ? a->m_ucPhase : 0u) / 256.0;
    const double time = TIM_g_pstTimer ? TIM_g_pstTimer->m_dGameTime : 0.0;
    const double delta = TIM_g_pstTimer ? TIM_g_pstTimer->m_fRawFrameDelta : 0.0;
    // True on the frame in which time * rate + phase passes a whole number. With rate 2, phase 0,
    // time 1.02 and delta 0.033, x is 2.04; its fraction 0.04 is within 0.066, so it fires. One
    // frame later the fraction is 0.106 and it does not.
    const double x = time * fRate + phase;
    return delta * fRate >= x - std::floor(x);
}

// Bit 0x80 of the wait byte marks a procedure just entered. ChangeProcedure sets it and this test
// clears it, so a second call in the same procedure answers false.
bool AI_cl_DLLEngine::bFirstCall() {
    AI_st_TrackSlot* t = DLLEngineOwnerTrack(AI_g_pstEngine);
    if (!t || !(t->m_ucWait & 0x80)) return false;
    t->m_ucWait &= 0x7F;
    return true;
}

void AI_cl_DLLEngine::ChangeProcedure(uint8_t ucProcedure) {
    AI_st_Engine* e = AI_g_pstEngine;
    AI_st_TrackSlot* t = DLLEngineOwnerTrack(e);
    if (!t) return;
    // A pending wait belongs to the procedure being left, so it and its cell are dropped before
    // the switch.
    if (t->m_wPendingWait != -1) {
        t->m_ucModel = static_cast<uint8_t>(t->m_ucModel | 0xF0);
        t->m_wPendingWait = -1;
        AI_fn_vSetTrackCell(t, AI_k_NoCell);
    }
    AI_st_Instance* a = e->m_pstOwnerInstance;
    const uint8_t slot = AI_fn_ucTrackModelSlot(t);
    const AI_st_Model* m = slot < AI_k_MaxModelSlots ? a->m_apstModels[slot] : nullptr;
    const AI_st_Procedure* leaving =
        m && t->m_ucProcedure < m->m_ucProcedureCount && m->m_ppstProcedures ? m->m_ppstProcedures[t->m_ucProcedure]
                                                                             : nullptr;
    // The leave section runs while m_ucProcedure still names the old procedure; storing the new
    // number first would run the wrong one.
    if (leaving && AI_fn_ulLeaveOffset(leaving) != 0) AI_fn_vRunTrack(e->m_pstOwnerObject, a, e->m_ucTrackIndex);
    // The leave section's run hands the slot back as it found it.
    t = DLLEngineOwnerTrack(e);
    // The slot is looked up again after the run, and with no owner track left the procedure is not
    // changed.
    if (!t) return;
    t->m_ucWait |= 0x80;
    t->m_ucProcedure = ucProcedure;
}

void AI_cl_DLLEngine::AssignWString(uint32_t* v, const char16_t* s, bool b) { AI_fn_vAssignTempWString(v, s, b); }
void AI_cl_DLLEngine::AssignString(uint32_t* v, const char* s, bool b) { AI_fn_vAssignTempString(v, s, b); }
void AI_cl_DLLEngine::AppendWString(uint32_t* v, const char16_t* s, bool b) { AI_fn_vAppendTempWString(v, s, b); }
void AI_cl_DLLEngine::AppendString(uint32_t* v, const char* s, bool b) { AI_fn_vAppendTempString(v, s, b); }
void AI_cl_DLLEngine::ReleaseWString(const char16_t* s) { AI_fn_vForceReleaseTempString(s); }
void AI_cl_DLLEngine::ReleaseString(const char* s) { AI_fn_vForceReleaseTempString(s); }
int32_t AI_cl_DLLEngine::SetWStringSwept(const char16_t* s, bool b) { return AI_fn_lLockTempString(s, b); }
int32_t AI_cl_DLLEngine::SetStringSwept(const char* s, bool b) { return AI_fn_lLockTempString(s, b); }
bool AI_cl_DLLEngine::bFalse(uint32_t, uint32_t, uint32_t) { return false; }
