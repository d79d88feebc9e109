/*
 * Runs the procedures of AI tracks, frame by frame and on request, either through the interpreter
 * or through the loaded AI module. AI_fn_vRunFrame walks the world's objects, and each running
 * track that is due goes through AI_fn_pRunProcedure, which sets the track's context, checks its
 * wait and runs its body. All of it works on the one engine record: owner, current track, value
 * stack and stop flags. A run nested in another saves that state on the context stack, borrows a
 * track slot and gives both back, while a fresh run empties both stacks and so belongs at the
 * outermost level.
 */
#include "ai/runtime/detail/AI_Track.h"

#include <cstdlib>
#include <cstring>

#include "ai/runtime/AI_MenuContext.h"
#include "ai/runtime/detail/AI_Instance.h"
#include "ai/runtime/detail/AI_Interpreter.h"
#include "ai/runtime/detail/AI_Event.h"
#include "ai/runtime/detail/AI_Message.h"
#include "ai/runtime/detail/AI_Model.h"
#include "ai/runtime/detail/AI_ObjectList.h"
#include "ai/runtime/AI_Runtime.h"
#include "ai/runtime/detail/AI_StringPool.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "platform/aimodule/aimodule.h"
#include "platform/kernel/kernel_api.h"

AI_st_ContextEntry AI_g_astContextStack[AI_k_ContextDepth];
uint32_t AI_g_ulContextDepth = 0;

namespace {

// Pushes turned away because the context stack was full. Each is matched by a pop that restores
// nothing, which keeps pushes and pops paired.
uint32_t g_refusedPushes = 0;

AI_st_Engine* E() { return AI_g_pstEngine; }

// Two words precede the first node of an image; the low half of word 0 is the frame size read by
// AI_fn_pOpenFrame.
const uint32_t* FirstNode(const AI_st_Procedure* p) { return p->m_pulImage + 2; }

// Takes the procedure's frame off the value stack, with the base as the lowest the top can go.
// Nothing is done without a procedure.
void CloseFrame(AI_st_Engine* e, const AI_st_Procedure* p) {
    if (!p) return;
    AI_Word* top = e->m_pulStackTop - AI_fn_uwFrameSize(p);
    e->m_pulStackTop = top < e->m_pulStackBase ? e->m_pulStackBase : top;
}

// Null for a missing model or an index beyond its procedures; the callers take that as a track
// with nothing to run.
const AI_st_Procedure* ProcedureOf(AI_st_Model* m, uint8_t index) {
    if (!m || index >= m->m_ucProcedureCount) return nullptr;
    return m->m_ppstProcedures[index];
}

// Borrowing a slot: the wait cell let go, no module state, no pending wait.
void BorrowSlot(AI_st_TrackSlot* t) {
    AI_fn_vSetTrackCell(t, AI_k_NoCell);
    // The high nibble becomes 0xF, meaning no module state, and the low nibble stays: 0x32 turns
    // into 0xF2.
    t->m_ucModel = static_cast<uint8_t>(t->m_ucModel | 0xF0);
    t->m_wPendingWait = -1;
}

// Owner and current start out equal. The models, the slot and the procedure are filled in later by
// AI_fn_pSetTrackContext.
void SetOwner(AI_st_Engine* e, OBJ_cl_GameObject* o, AI_st_Instance* a) {
    e->m_pstOwnerObject = e->m_pstCurrentObject = o;
    e->m_pstOwnerInstance = e->m_pstCurrentInstance = a;
}

// A run nested in whatever runs now, on one of the instance's tracks: the
// context is pushed (nothing runs when the nesting is already too deep), the
// object and instance become the owner, and the track's slot is borrowed for
// `run` and handed back as it was; the context then comes back and the stop
// is cleared.
template <class Run>
void RunOnBorrowedTrack(OBJ_cl_GameObject* o, AI_st_Instance* a, uint8_t ucTrack, Run&& run) {
    AI_st_Engine* e = E();
    if (ucTrack >= a->m_ucTrackCount) return;
    AI_fn_vPushContext();
    // The push was refused, so the pop only takes the refusal back. m_ucStop stays set, which ends
    // the interpreter loop around this call as well.
    if (e->m_ucStop && g_refusedPushes) {
        AI_fn_vPopContext();
        return;
    }
    SetOwner(e, o, a);
    AI_st_TrackSlot* t = &a->m_pstTracks[ucTrack];
    // The whole slot is copied, so the procedure, pending wait and module state of the interrupted
    // track all return, whatever the nested run did to them.
    const AI_st_TrackSlot saved = *t;
    // The nested run starts its own guards (a native of an interpreted
    // procedure may have started it: a message's delivery); the run around
    // it goes on within its own program and nesting.
    const uint32_t* codeBegin = e->m_pulCodeBegin;
    const uint32_t* codeEnd = e->m_pulCodeEnd;
    const uint16_t evalDepth = e->m_uwEvalDepth;
    const uint32_t nodeBudget = e->m_ulNodeBudget;
    const uint8_t fault = e->m_ucFault;
    BorrowSlot(t);
    run(e, t);
    *t = saved;
    e->m_pulCodeBegin = codeBegin;
    e->m_pulCodeEnd = codeEnd;
    e->m_uwEvalDepth = evalDepth;
    e->m_ulNodeBudget = nodeBudget;
    e->m_ucFault = fault;
    AI_fn_vPopContext();
    // A stop raised by the nested run would otherwise end the loop of the run around it.
    e->m_ucStop = 0;
}

// The module branch of a procedure run: the model's module object runs the
// owner track's procedure with the state it keeps in the slot's high nibble
// (0xF: none, handed over as -1); the frame is closed after it.
void TrackRunThroughModule(AI_st_Engine* e, uint8_t ucEntry, bool bFresh) {
    AI_st_TrackSlot* t = e->m_pstTrackSlot;
    AI_st_Instance* a = e->m_pstOwnerInstance;
    AI_st_Model* m = e->m_pstOwnerModel;
    // Without a module object there is nothing to run, but the frame opened for the procedure
    // still has to be closed.
    if (!t || !a || !m || !m->m_pDLLModel) {
        CloseFrame(e, e->m_pstProcedure);
        return;
    }
    const uint8_t nibble = static_cast<uint8_t>(t->m_ucModel >> 4);
    int32_t state = nibble == 0xF ? -1 : nibble;
    const uint8_t slot = AI_fn_ucTrackModelSlot(t);
    uint8_t* block = slot < AI_k_MaxModelSlots ? a->m_apucBlocks[slot] : nullptr;
    m->m_pDLLModel->Run(e->m_ucProcedureIndex, ucEntry, &state, block, e->m_pstOwnerObject, bFresh);
    // Packs the state back beside the low nibble: with 0x32 the module is given 3, and if it
    // leaves 5 the slot becomes 0x52. A state of -1 is stored as 0xF, so 15 itself cannot be told
    // from none.
    t->m_ucModel = static_cast<uint8_t>((t->m_ucModel & 0x0F) | ((state & 0xF) << 4));
    CloseFrame(e, e->m_pstProcedure);
}

}  // namespace

// Empties the value stack and the context stack together, because saved contexts hold pointers
// into the value stack. No run whose context is still to be restored may be under way.
void AI_fn_vResetValueStack() {
    AI_st_Engine* e = E();
    e->m_pulStackTop = e->m_pulStackBase;
    e->m_pulFrameBase = e->m_pulStackBase;
    AI_g_ulContextDepth = 0;
    g_refusedPushes = 0;
}

// Saves the engine's context before a nested run; each call needs one AI_fn_vPopContext, even when
// the push is refused. The interpreter's guards are not part of the entry: RunOnBorrowedTrack
// keeps those itself.
void AI_fn_vPushContext() {
    AI_st_Engine* e = E();
    if (AI_g_ulContextDepth >= AI_k_ContextDepth) {
        ++g_refusedPushes;
        DBG_fn_vError("AI: runs nest more than %u deep; the run stops\n", AI_k_ContextDepth);
        e->m_ucStop = 1;
        return;
    }
    AI_st_ContextEntry& c = AI_g_astContextStack[AI_g_ulContextDepth++];
    c.m_pstOwnerObject = e->m_pstOwnerObject;
    c.m_pstOwnerInstance = e->m_pstOwnerInstance;
    c.m_pstOwnerModel = e->m_pstOwnerModel;
    c.m_pstTrackSlot = e->m_pstTrackSlot;
    c.m_ucOwnerModelSlot = e->m_ucOwnerModelSlot;
    c.m_pstCurrentObject = e->m_pstCurrentObject;
    c.m_pstCurrentInstance = e->m_pstCurrentInstance;
    c.m_pstCurrentModel = e->m_pstCurrentModel;
    c.m_ucCurrentModelSlot = e->m_ucCurrentModelSlot;
    c.m_ucProcedureIndex = e->m_ucProcedureIndex;
    c.m_wFunctionIndex = e->m_wFunctionIndex;
    c.m_ucTrackIndex = e->m_ucTrackIndex;
    c.m_pstProcedure = e->m_pstProcedure;
    c.m_pstFunction = e->m_pstFunction;
    // The top is saved as a pointer, so the pop also discards whatever the nested run left above
    // it.
    c.m_pulStackTop = e->m_pulStackTop;
    c.m_pulFrameBase = e->m_pulFrameBase;
    c.m_pulCurrentNode = e->m_pulCurrentNode;
}

void AI_fn_vPopContext() {
    // Refusals happen only with the stack full, so they are the innermost pushes and are taken
    // back first. After one refusal, the first pop restores nothing and the second restores the
    // top entry.
    if (g_refusedPushes) {
        --g_refusedPushes;
        return;
    }
    // The stack may already be empty here when AI_fn_vResetValueStack ran between the push and the
    // pop.
    if (AI_g_ulContextDepth == 0) return;
    AI_st_Engine* e = E();
    const AI_st_ContextEntry& c = AI_g_astContextStack[--AI_g_ulContextDepth];
    e->m_pstOwnerObject = c.m_pstOwnerObject;
    e->m_pstOwnerInstance = c.m_pstOwnerInstance;
    e->m_pstOwnerModel = c.m_pstOwnerModel;
    e->m_pstTrackSlot = c.m_pstTrackSlot;
    e->m_ucOwnerModelSlot = c.m_ucOwnerModelSlot;
    e->m_pstCurrentObject = c.m_pstCurrentObject;
    e->m_pstCurrentInstance = c.m_pstCurrentInstance;
    e->m_pstCurrentModel = c.m_pstCurrentModel;
    e->m_ucCurrentModelSlot = c.m_ucCurrentModelSlot;
    e->m_ucProcedureIndex = c.m_ucProcedureIndex;
    e->m_wFunctionIndex = c.m_wFunctionIndex;
    e->m_ucTrackIndex = c.m_ucTrackIndex;
    e->m_pstProcedure = c.m_pstProcedure;
    e->m_pstFunction = c.m_pstFunction;
    e->m_pulStackTop = c.m_pulStackTop;
    e->m_pulFrameBase = c.m_pulFrameBase;
    e->m_pulCurrentNode = c.m_pulCurrentNode;
}

OBJ_cl_GameObject* AI_fn_pCurrentOwner() { return E()->m_pstOwnerObject; }

// With the module loaded a single word referring to the arguments is pushed, so the source must
// stay alive until they are read. Otherwise the argument words themselves are copied.
void AI_fn_vPushArguments(const void* pvSource, uint32_t ulBytes) {
    AI_st_Engine* e = E();
    if (AI_g_bDLLLoaded) {
        AI_fn_vPushWord(e, AI_fn_ulPointerWord(pvSource));
        return;
    }
    AI_fn_vPushWords(e, pvSource, ulBytes);
}

// Opens a zeroed frame at the top of the value stack and returns the word after the size. On
// overflow it reports a fault and leaves the top where it was.
const uint32_t* AI_fn_pOpenFrame(const uint32_t* pulRecord) {
    AI_st_Engine* e = E();
    const uint16_t size = static_cast<uint16_t>(pulRecord[0]);
    e->m_pulFrameBase = e->m_pulStackTop;
    if (e->m_pulStackTop + size > e->m_pulStackEnd) {
        AI_fn_vFault(e, "value stack overflow on a frame");
        return pulRecord + 1;
    }
    std::memset(e->m_pulStackTop, 0, size * sizeof(AI_Word));
    e->m_pulStackTop += size;
    return pulRecord + 1;
}

// Derives the model, procedure and frame from the track's slot for the instance in
// m_pstOwnerInstance, which must be set and must have this track, as neither is checked. Returns
// the first node, or null when the track has no procedure; in that case no frame was opened.
const uint32_t* AI_fn_pSetTrackContext(uint8_t ucTrack) {
    AI_st_Engine* e = E();
    AI_st_Instance* a = e->m_pstOwnerInstance;
    AI_st_TrackSlot* t = &a->m_pstTracks[ucTrack];
    e->m_ucTrackIndex = ucTrack;
    e->m_pstTrackSlot = t;
    const uint8_t slot = AI_fn_ucTrackModelSlot(t);
    e->m_ucOwnerModelSlot = e->m_ucCurrentModelSlot = slot;
    AI_st_Model* m = slot < AI_k_MaxModelSlots ? a->m_apstModels[slot] : nullptr;
    e->m_pstOwnerModel = e->m_pstCurrentModel = m;
    e->m_ucProcedureIndex = t->m_ucProcedure;
    e->m_pstProcedure = ProcedureOf(m, t->m_ucProcedure);
    e->m_wFunctionIndex = -1;
    e->m_pstFunction = nullptr;
    e->m_ucIndexed = 0;
    if (!e->m_pstProcedure) return nullptr;
    AI_fn_pOpenFrame(e->m_pstProcedure->m_pulImage);
    return FirstNode(e->m_pstProcedure);
}

// True means the track may go on, false that it still waits. On false the frame opened by
// AI_fn_pSetTrackContext is already closed, so the caller must not run the body.
bool AI_fn_bCheckTrackWait(const uint32_t** ppulResume) {
    AI_st_Engine* e = E();
    AI_st_TrackSlot* t = e->m_pstTrackSlot;
    if (t->m_wPendingWait == -1) return true;
    // The cast turns a negative value other than -1 into a large index, -2 into 65534, so the
    // table is never read before its start.
    const uint32_t index = static_cast<uint16_t>(t->m_wPendingWait);
    AI_tdpfnWaitPrimitive primitive = index < AI_k_WaitTableSize ? e->m_apfnWaits[index] : nullptr;
    AI_st_WaitCell* cell = AI_fn_pGetWaitCell(e->m_pstOwnerInstance, e->m_ucTrackIndex);
    // A wait without a primitive can never end: it is over at once.
    if (!primitive || primitive(0, cell)) {
        t->m_wPendingWait = -1;
        if (ppulResume && e->m_pstProcedure) {
            // The resume offset counts words from the start of the image, not from the first node.
            // One beyond the image restarts the body at its first node.
            const uint32_t offset = t->m_uwResumeOffset;
            *ppulResume = offset < e->m_pstProcedure->m_ulWordCount ? e->m_pstProcedure->m_pulImage + offset
                                                                    : FirstNode(e->m_pstProcedure);
        }
        // The cell is let go only now, because the primitive above still needed it.
        AI_fn_vSetTrackCell(t, AI_k_NoCell);
        return true;
    }
    CloseFrame(e, e->m_pstProcedure);
    return false;
}

// A fresh run empties the stacks, sets the track's context and honours its pending wait. Otherwise
// the caller has already set the context and started the guards with AI_fn_vBeginRun, and
// evaluation goes on from node until m_ucStop. The node returned is where evaluation left off, or
// null when a fresh track has no procedure.
const uint32_t* AI_fn_pRunProcedure(const uint32_t* node, uint8_t ucTrack, bool bFresh, uint8_t ucEntry) {
    AI_st_Engine* e = E();
    const bool module = AI_g_bDLLLoaded != 0;
    if (bFresh) {
        AI_fn_vResetValueStack();
        node = AI_fn_pSetTrackContext(ucTrack);
        e->m_pstTopInstance = e->m_pstCurrentInstance;
        e->m_ucTopTrack = ucTrack;
        e->m_ucStopped = 0;
        if (!node) return nullptr;
        // The module gets no resume node, since it finds its place from the state kept in the
        // slot. While the wait lasts, nothing runs this frame.
        if (e->m_pstTrackSlot->m_wPendingWait != -1 && !AI_fn_bCheckTrackWait(module ? nullptr : &node)) return node;
    }
    // A stop left by an earlier run would end this one before its first statement.
    e->m_ucStop = 0;
    e->m_ucTrackIndex = ucTrack;
    if (module) {
        TrackRunThroughModule(e, ucEntry, bFresh);
        AI_fn_vClearMenuRequests(AI_g_pstMenuContext);
        return node;
    }
    if (!node || !e->m_pstProcedure) return node;
    const AI_st_Procedure* p = e->m_pstProcedure;
    if (bFresh) AI_fn_vBeginRun(e, p->m_pulImage, p->m_pulImage + p->m_ulWordCount);
    if (bFresh) {
        while (!e->m_ucStopped) {
            node = AI_fn_pEvaluateStatement(e, node);
            if (e->m_ucStop) {
                // Once m_ucStopped is set the frame is closed exactly once: here when m_ucStop
                // came with it, after the loop when it came alone. With m_ucStop alone the frame
                // is not closed here.
                if (e->m_ucStopped) CloseFrame(e, p);
                break;
            }
        }
        if (e->m_ucStopped && !e->m_ucStop) CloseFrame(e, p);
    } else {
        while (!e->m_ucStop) node = AI_fn_pEvaluateStatement(e, node);
    }
    AI_fn_vClearMenuRequests(AI_g_pstMenuContext);
    return node;
}

// Runs another procedure on the owner's track as a fresh run, then restores the slot, so a wait
// begun by that procedure is not kept. The owner must be set beforehand, and no context is saved
// because the fresh run empties that stack.
void AI_fn_pRunTrackProcedureReset(uint8_t ucTrack, uint8_t ucProcedure) {
    AI_st_Engine* e = E();
    AI_st_TrackSlot* t = &e->m_pstOwnerInstance->m_pstTracks[ucTrack];
    const AI_st_TrackSlot saved = *t;
    BorrowSlot(t);
    t->m_ucProcedure = ucProcedure;
    e->m_pulCurrentNode = AI_fn_pRunProcedure(nullptr, ucTrack, true, AI_k_MainBody);
    *t = saved;
}

// The nested counterpart of AI_fn_pRunTrackProcedureReset: the run around it keeps its context and
// its values on the stack. The context and guards are set here because a run that is not fresh
// does neither.
void AI_fn_vRunTrackProcedure(AI_st_Instance* a, OBJ_cl_GameObject* o, uint8_t ucTrack, uint8_t ucProcedure) {
    RunOnBorrowedTrack(o, a, ucTrack, [&](AI_st_Engine* e, AI_st_TrackSlot* t) {
        t->m_ucProcedure = ucProcedure;
        const uint32_t* first = AI_fn_pSetTrackContext(ucTrack);
        if (!first) return;
        const AI_st_Procedure* p = e->m_pstProcedure;
        AI_fn_vBeginRun(e, p->m_pulImage, p->m_pulImage + p->m_ulWordCount);
        e->m_pulCurrentNode = AI_fn_pRunProcedure(first, ucTrack, false, AI_k_MainBody);
    });
}

// Works on the current object and instance, which can differ from the owner while code acts on
// another object.
void AI_fn_vRunProcedureInTrack(uint8_t ucTrack, uint8_t ucProcedure) {
    AI_st_Engine* e = E();
    if (!e || !e->m_pstCurrentInstance) return;
    AI_fn_vRunTrackProcedure(e->m_pstCurrentInstance, e->m_pstCurrentObject, ucTrack, ucProcedure);
}

bool AI_fn_bTrackProcedureHasBody(const AI_st_Instance* a, uint8_t ucTrack) {
    if (!a || ucTrack >= a->m_ucTrackCount) return false;
    const AI_st_TrackSlot* t = &a->m_pstTracks[ucTrack];
    const uint8_t slot = AI_fn_ucTrackModelSlot(t);
    if (slot >= AI_k_MaxModelSlots) return false;
    return ProcedureOf(a->m_apstModels[slot], t->m_ucProcedure) != nullptr;
}

// Runs only the leave section of the track's procedure, not its main body. The borrowed slot has
// no pending wait, so a waiting track does not hold the section back.
void AI_fn_vRunTrack(OBJ_cl_GameObject* o, AI_st_Instance* a, uint8_t ucTrack) {
    RunOnBorrowedTrack(o, a, ucTrack, [&](AI_st_Engine* e, AI_st_TrackSlot*) {
        const uint32_t* first = AI_fn_pSetTrackContext(ucTrack);
        const AI_st_Procedure* p = e->m_pstProcedure;
        if (!first || !p) return;
        const uint32_t leave = AI_fn_ulLeaveOffset(p);
        if (AI_g_bDLLLoaded) {
            // The module runs the leave section and closes the frame.
            if (leave != 0) e->m_pulCurrentNode = AI_fn_pRunProcedure(first, ucTrack, false, AI_k_LeaveSection);
            else CloseFrame(e, p);
            return;
        }
        // Offset 0 means there is no leave section, and 1 would still lie in the two words before
        // the first node.
        if (leave >= 2 && leave < p->m_ulWordCount) {
            AI_fn_vBeginRun(e, p->m_pulImage, p->m_pulImage + p->m_ulWordCount);
            e->m_pulCurrentNode = AI_fn_pRunProcedure(p->m_pulImage + leave, ucTrack, false, AI_k_LeaveSection);
        }
        CloseFrame(e, p);
    });
}

void AI_fn_vRunInstanceTracks(OBJ_cl_GameObject* o) {
    AI_st_Engine* e = E();
    AI_st_Instance* a = o->m_pstAIInstance;
    if (!a || a->m_ucTrackCount == 0 || a->m_uwRunningTracks == 0) {
        // With this flag set AI_fn_bObjectAIDue turns the object down, so an object without
        // running tracks costs only a flag test in later frames.
        o->m_ucStateFlags |= OBJ_k_Sf_AINoActiveTrack;
        return;
    }
    e->m_ucInTrack = 1;
    SetOwner(e, o, a);
    AI_g_ulContextDepth = 0;
    for (uint8_t t = 0; t < a->m_ucTrackCount && t < AI_k_MaxTracks; ++t) {
        if (!(a->m_uwRunningTracks & (1u << t))) continue;
        const int32_t n = AI_fn_lTrackPeriod(&a->m_pstTracks[t]);
        // The period is an exponent: n = 2 gives mask 3, so the track runs every fourth frame, and
        // n = 0 gives mask 0, every frame. The phase shifts the turn: with phase 1 and mask 3 it
        // falls on frames 3, 7 and 11.
        const uint32_t mask = (1u << (static_cast<uint32_t>(n) & 31)) - 1;
        if (((AI_g_ulFrameCounter + a->m_ucPhase) & mask) != 0) continue;
        // Set again for each track, because the one before may have left another object or
        // instance in the record.
        SetOwner(e, o, a);
        e->m_pulCurrentNode = AI_fn_pRunProcedure(nullptr, t, true, AI_k_MainBody);
    }
    e->m_ucInTrack = 0;
    // Swept once after all tracks of the object, so marked strings last until its final track has
    // run.
    AI_fn_vSweepTempStrings();
}

void AI_fn_vRunModelChainProcedure(OBJ_cl_GameObject* o, AI_st_Instance* a, uint8_t ucTrack, AI_st_Model* m,
                                   bool bFresh) {
    if (!m) return;
    // The base runs first: for a model whose base is B, itself based on C, the order is C, B, then
    // the model.
    AI_fn_vRunModelChainProcedure(o, a, ucTrack, m->m_pstBase, bFresh);
    const uint8_t p = m->m_ucActivationProcedure;
    if (p == AI_k_NoProcedure || p >= m->m_ucProcedureCount) return;
    // The procedure belongs to this model of the chain: the track runs it
    // through the model slot of the chain's first model.
    if (bFresh) {
        SetOwner(E(), o, a);
        AI_fn_pRunTrackProcedureReset(ucTrack, p);
    } else {
        AI_fn_vRunTrackProcedure(a, o, ucTrack, p);
    }
}

// Runs the activation procedures on every used track, running or not. An object without an
// instance still loses its pending flag, so it does not stay marked.
void AI_fn_vRunObjectTracks(OBJ_cl_GameObject* o, bool bFresh) {
    AI_st_Instance* a = o->m_pstAIInstance;
    if (a) {
        for (uint8_t t = 0; t < a->m_ucTrackCount && t < AI_k_MaxTracks; ++t) {
            if (!(a->m_uwUsedTracks & (1u << t))) continue;
            AI_st_TrackSlot* slot = &a->m_pstTracks[t];
            // Kept so that the track is left on the procedure it had before activation.
            const uint8_t saved = slot->m_ucProcedure;
            const uint8_t ms = AI_fn_ucTrackModelSlot(slot);
            AI_fn_vRunModelChainProcedure(o, a, t, ms < AI_k_MaxModelSlots ? a->m_apstModels[ms] : nullptr, bFresh);
            slot->m_ucProcedure = saved;
        }
    }
    // Only this flag changes: it has no side effects on tables or hierarchy.
    o->m_uwStatus &= static_cast<uint16_t>(~AI_k_StActivationPending);
}

void AI_fn_vQueueFirstFrame(OBJ_cl_GameObject* o) {
    AI_st_Engine* e = E();
    if (!(o->m_ulIdentity & OBJ_k_Id_AIInstance) || !o->m_pstAIInstance || !o->m_pstAIInstance->m_ucFirstFrameCount)
        return;
    if (e->m_ulFirstFrameCount == e->m_ulFirstFrameCapacity) {
        // Capacity grows from nothing to 1, then doubles to 2, 4 and 8. An object queued twice
        // does no harm, as its instance records that the first-frame procedures have run.
        const uint32_t cap = e->m_ulFirstFrameCapacity ? e->m_ulFirstFrameCapacity * 2 : e->m_ulFirstFrameCount + 1;
        e->m_ppstFirstFrameData = static_cast<OBJ_cl_GameObject**>(
            e->m_ppstFirstFrameData ? MEM_fn_pvRealloc(e->m_ppstFirstFrameData, cap * sizeof(void*))
                                    : MEM_fn_pvAlloc(cap * sizeof(void*)));
        e->m_ulFirstFrameCapacity = cap;
    }
    e->m_ppstFirstFrameData[e->m_ulFirstFrameCount++] = o;
}

void AI_fn_vRunFirstFrameProcedures(OBJ_cl_GameObject* o) {
    AI_st_Instance* a = o->m_pstAIInstance;
    if (!a || (a->m_ucStateBits & AI_k_InstanceFirstFrameDone)) return;
    for (uint8_t t = 0; t < a->m_ucTrackCount && t < AI_k_MaxTracks; ++t) {
        if (!(a->m_uwUsedTracks & (1u << t))) continue;
        AI_st_TrackSlot* slot = &a->m_pstTracks[t];
        const uint8_t saved = slot->m_ucProcedure;
        const uint8_t ms = AI_fn_ucTrackModelSlot(slot);
        // Goes from the model down to its bases, the reverse of the activation order.
        for (AI_st_Model* m = ms < AI_k_MaxModelSlots ? a->m_apstModels[ms] : nullptr; m; m = m->m_pstBase)
            if (AI_fn_bHasFirstFrameProcedure(m)) AI_fn_vRunTrackProcedure(a, o, t, m->m_ucFirstFrameProcedure);
        slot->m_ucProcedure = saved;
    }
    a->m_ucStateBits |= AI_k_InstanceFirstFrameDone;
}

// Takes the last object queued first, then gives the buffer back. The cleared pointer and capacity
// make the next AI_fn_vQueueFirstFrame allocate anew.
void AI_fn_vFlushFirstFrameQueue() {
    AI_st_Engine* e = E();
    while (e->m_ulFirstFrameCount) {
        OBJ_cl_GameObject* o = e->m_ppstFirstFrameData[e->m_ulFirstFrameCount - 1];
        AI_fn_vRunFirstFrameProcedures(o);
        --e->m_ulFirstFrameCount;
    }
    if (e->m_ppstFirstFrameData) MEM_fn_vFree(e->m_ppstFirstFrameData);
    e->m_ppstFirstFrameData = nullptr;
    e->m_ulFirstFrameCapacity = 0;
}

// Pending activations come first, then the tracks of the objects that are due, then the queued
// first-frame procedures, so objects queued by either pass are served in the same frame.
const AI_st_WorldTables* AI_fn_pRunWorldAI(const AI_st_WorldTables* w) {
    AI_st_Engine* e = E();
    e->m_ucInFrame = 1;
    for (uint32_t i = 0; i < w->m_ulInitCount; ++i) {
        OBJ_cl_GameObject* o = w->m_ppstInit[i];
        // Besides null entries, those with the lowest address bit set are skipped; such a value is
        // not used as an object.
        if (!o || (reinterpret_cast<uintptr_t>(o) & 1)) continue;
        SetOwner(e, o, o->m_pstAIInstance);
        AI_fn_vRunObjectTracks(o, true);
    }
    for (uint32_t i = 0; i < w->m_ulObjectCount; ++i) {
        OBJ_cl_GameObject* o = w->m_ppstObjects[i];
        if (!o || (reinterpret_cast<uintptr_t>(o) & 1)) continue;
        if (AI_fn_bObjectAIDue(o, w->m_ucRestriction)) AI_fn_vRunInstanceTracks(o);
    }
    AI_fn_vFlushFirstFrameQueue();
    e->m_ucInFrame = 0;
    return w;
}

// The order of the tests matters: an always active object skips the visibility and reset tests,
// but not the ones for no active track, pausing and inactivity. Only a pause value of 1 holds back
// objects that do not run while frozen.
bool AI_fn_bObjectAIDue(const OBJ_cl_GameObject* o, uint8_t ucPause) {
    const uint8_t sf = o->m_ucStateFlags;
    const uint16_t st = o->m_uwStatus;
    if (sf & OBJ_k_Sf_AINoActiveTrack) return false;
    if (!(sf & OBJ_k_Sf_RunsWhileFrozen) && ucPause == 1) return false;
    if (st & OBJ_k_St_Inactive) return false;
    if (st & OBJ_k_St_AlwaysActive) return true;
    if ((sf & OBJ_k_Sf_AIWhenVisible) && !(o->m_ucRuntimeFlags & OBJ_k_Rt_Visible)) return false;
    return !(st & OBJ_k_St_ClearedByReset);
}

void AI_fn_vRunFrame(const AI_st_WorldTables* w) {
    AI_st_Engine* e = E();
    if (!e) return;
    // Everything below runs under the lock: the work that takes it waits
    // while AI code runs.
    BAS_st_AILockScope lock;
    AI_fn_vResetValueStack();
    AI_fn_vRunDLLFrame();
    e->m_ulStopCount = 0;
    AI_fn_vUpdateMenuContext();
    if (AI_g_pstMessageStore) {
        // Both depths go back to -1 each frame, so a nesting count left over from the last one
        // does not carry on.
        AI_g_pstMessageStore->m_cDeliveryDepth = -1;
        AI_g_pstMessageStore->m_cSendDepth = -1;
    }
    AI_fn_vEndFrameLists(AI_g_pstListTable);
    if (w) AI_fn_pRunWorldAI(w);
    // Expiry sees only the low 16 bits, so frame 65536 counts as 0. It comes before the increment
    // and so uses the same frame number as the tracks.
    AI_fn_vExpireEvents(static_cast<uint16_t>(AI_g_ulFrameCounter));
    // The world's own count advances only with a world present, while the global counter below
    // advances every frame.
    if (w && w->m_pulWorldFrameCount) ++*w->m_pulWorldFrameCount;
    ++AI_g_ulFrameCounter;
    // The 2D collision state holds its contact buffer and pair table as
    // storage of its own (the AI reads them after the step), never as scratch
    // frames left for this step to give back.
}
