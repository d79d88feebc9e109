/*
 * Plays a compiled animation graph for one object. The binding keeps what lasts from frame to
 * frame, such as node times, link weights and leaf cursors, while the evaluation context holds the
 * values of one pass. ACT_fn_vBindCompiledGraph sizes the binding to its graph;
 * ACT_fn_vAnimateGraph then computes link weights, spreads them from the root down, derives
 * durations from the leaves up, and finally advances times and samples the leaves. Later stages
 * read the results of earlier ones, so their order is fixed. Reference changes on sets are queued
 * while ACT_g_bDeferReleases is set.
 */
#include "engine/game/animation/detail/ACT_Binding.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "engine/foundation/debug/DBG.h"
#include "engine/game/animation/detail/ACT_AnimComponent.h"
#include "engine/game/animation/detail/ACT_AnimSet.h"
#include "engine/game/animation/detail/ACT_Blend.h"
#include "engine/game/animation/detail/ACT_Graph.h"
#include "engine/game/animation/detail/ACT_GraphOps.h"
#include "engine/game/animation/detail/ACT_LayerTime.h"
#include "engine/game/animation/detail/ACT_SequencePlayer.h"
#include "engine/game/animation/detail/ACT_SetPlayback.h"

namespace {
// ---- Deferred reference changes without a workspace ------------------------------
std::mutex g_oGbnPendingLock;
// These two queues serve callers that have no workspace to queue in. They are shared, so they are
// used only while g_oGbnPendingLock is held.
BAS_st_Array<ACT_st_AnimSet*> g_stGbnPendingReferences{};
BAS_st_Array<ACT_st_AnimSet*> g_stGbnPendingReleases{};

void GbnInitNodeState(ACT_st_NodeState* s, uint32_t kind) {
    std::memset(s, 0, sizeof(*s));
    s->m_ulKind = kind;
    s->m_ucFlags = ACT_k_NodeActive;
    // 0xFFFF stands for no action and, in m_ucSelected below, 0xFF for no selected child. The
    // duration scale has to start at 1 because it multiplies the play length, and a 0 would leave
    // the node without duration.
    s->m_uwCurrent = 0xFFFF;
    s->m_uwNext = 0xFFFF;
    s->m_fDurationScale = 1.0f;
    s->m_ucSelected = 0xFF;
}

// Meant for raw array memory: it overwrites the pointers without releasing them. A cursor already
// in use goes through GbnResetCursor instead.
void GbnInitCursor(ACT_st_LeafCursor* c) {
    std::memset(c, 0, sizeof(*c));
    c->m_ucFlags = ACT_k_CursorEnded;
    c->m_uwNextAction = 0xFFFF;
    c->m_fPosition = ACT_k_UnsetPosition;
    c->m_ucEntry = 0xFF;
}

// Entry 0xFF, no play state, ended, no set, position unset.
void GbnResetCursor(ACT_st_LeafCursor* c) {
    c->m_ucEntry = 0xFF;
    ACT_fn_vDeletePlayState(c->m_pstPlayState);   // its sequence stopped through the manager's queue
    c->m_pstPlayState = nullptr;
    c->m_ucFlags = ACT_k_CursorEnded;
    // The cursor owns a reference on its set. The pointer is cleared after the drop, so a second
    // reset does not drop it again.
    if (c->m_pstSet) ACT_fn_vDropSetReference(nullptr, c->m_pstSet);
    c->m_pstSet = nullptr;
    c->m_fPosition = ACT_k_UnsetPosition;
}

// Releases every set, cursor and snapshot the binding's arrays hold, and the arrays.
void GbnReleaseState(ACT_st_GraphBinding* b) {
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(&b->m_stNodes); ++i) {
        ACT_st_NodeState* s = BAS_fn_pGetElement(&b->m_stNodes, i);
        // Only animation nodes hold a reference on their set. There is no workspace at hand here,
        // so a deferred drop goes to the shared queue.
        if (s->m_ulKind == ACT_k_NodeAnimation && s->m_pstSet) ACT_fn_vDropSetReference(nullptr, s->m_pstSet);
        s->m_pstSet = nullptr;
    }
    BAS_fn_vFreeArray(&b->m_stNodes);
    BAS_fn_vFreeArray(&b->m_stLinkWeights);
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(&b->m_stCursors); ++i) GbnResetCursor(BAS_fn_pGetElement(&b->m_stCursors, i));
    BAS_fn_vFreeArray(&b->m_stCursors);
    ACT_fn_vDeletePoseSnapshot(b->m_pstSnapshot);
    b->m_pstSnapshot = nullptr;
}

// Nested links of a compiled graph: the deepest enter nesting below the root.
uint32_t GbnLinkDepth(const ACT_st_CompiledGraph* g) {
    uint32_t depth = 0, deepest = 0;
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(&g->m_stTraversal); ++i) {
        const ACT_st_TraverseStep* step = BAS_fn_pGetElement(&g->m_stTraversal, i);
        if (step->m_uwOperation == ACT_k_TraverseEnter) {
            if (depth > deepest) deepest = depth;
            ++depth;
        } else {
            --depth;
        }
    }
    return deepest;
}

float GbnFrac(float x) { return x - std::floor(x); }

// ---- Evaluation helpers ---------------------------------------------------------
ACT_st_ChannelBlock* GbnCachedSet(ACT_st_EvalContext* c, uint8_t index) {
    ACT_st_ChannelBlock* block = &c->m_astChannelCache[index];
    const uint32_t bit = 1u << (index & 31);
    if (!(c->m_aulCacheValid[index >> 5] & bit)) {
        ACT_fn_vLayoutChannelBlock(block, c->m_aulCounts[0], c->m_aulCounts[1], c->m_aulCounts[2], c->m_aulCounts[3],
                                   c->m_aulCounts[4]);
        const ACT_st_ChannelBlock* pool = ACT_fn_pGetPoolChannelBlock(index);
        if (pool) {
            ACT_fn_vCompactChannelValues(block, pool);
        } else {
            // A set missing from the pool becomes all ones, which leaves the parent's values
            // unchanged when multiplied.
            ACT_fn_vFillChannelValues(block, 1.0f);
        }
        c->m_aulCacheValid[index >> 5] |= bit;
    }
    return block;
}

// On entry the tops of both stacks belong to node p. A node that can be reached along several
// paths collects the sum of them: weights 0.3 and 0.2 give 0.5. Its channel values add up in the
// same way, each scaled by the weight of its path.
void GbnPropagate(ACT_st_EvalContext* c, const ACT_st_CompiledGraph* g, uint32_t p) {
    const float w = c->m_afWeights[c->m_ulWeightCount - 1];
    ACT_st_ChannelBlock* top = &c->m_astChannelStack[c->m_ulChannelDepth - 1];
    ACT_st_EvalNodeRecord* rec = &c->m_astNodes[p];
    if (std::fabs(w) >= 0.0001f) {
        rec->m_fWeight += w;
        ACT_fn_vScaleAddChannelValues(&rec->m_stChannels, w, top, &rec->m_stChannels);
    }
    // The stacks hold at most the context's nesting; bind refuses deeper graphs.
    if (c->m_ulChannelDepth >= ACT_k_EvalChannelStack || c->m_ulWeightCount >= ACT_k_EvalWeightStack) return;
    const uint32_t first = *BAS_fn_pGetElement(&g->m_stFirstChild, p);
    const uint32_t count = *BAS_fn_pGetElement(&g->m_stChildCount, p);
    for (uint32_t slot = first; slot < first + count; ++slot) {
        const uint16_t lp = *BAS_fn_pGetElement(&g->m_stChildLink, slot);
        const float l = c->m_afLinkWeights[lp];
        // A link this weak ends the path, so the nodes below it get nothing through it and keep
        // only what other paths bring.
        if (std::fabs(l) < 0.000001f) continue;
        const ACT_st_LinkEntry* link = ACT_fn_pGetLink(*BAS_fn_pGetElement(&g->m_stLinks, lp));
        // The child's weight is the product along the path: 0.5 under a parent of 0.4 gives 0.2.
        // Both stacks are pushed before the recursive call and popped after it, so they are back
        // in step for the next child.
        c->m_afWeights[c->m_ulWeightCount++] = w * l;
        ACT_st_ChannelBlock* next = &c->m_astChannelStack[c->m_ulChannelDepth++];
        ACT_fn_vCopyChannelBlockLayout(next, top);
        // The child may use a channel only as far as both its parent and the link's channel set
        // allow. A link that cannot be found uses set 0xFF.
        ACT_fn_vMultiplyChannelValues(next, top, GbnCachedSet(c, link ? link->m_ucChannelSet : 0xFF));
        GbnPropagate(c, g, *BAS_fn_pGetElement(&g->m_stChildNode, slot));
        --c->m_ulWeightCount;
        --c->m_ulChannelDepth;
    }
}

// The post-order list puts children before their parents, so a child's duration is known when its
// parent needs it. The continue flag travels the same way: apart from animation nodes, a parent
// continues as soon as one child does.
void GbnDurations(ACT_st_EvalContext* c, ACT_st_GraphBinding* b, const ACT_st_CompiledGraph* g) {
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(&g->m_stPostOrder); ++i) {
        const uint16_t p = *BAS_fn_pGetElement(&g->m_stPostOrder, i);
        ACT_st_NodeState* s = BAS_fn_pGetElement(&b->m_stNodes, p);
        ACT_st_EvalNodeRecord* rec = &c->m_astNodes[p];
        const uint32_t first = *BAS_fn_pGetElement(&g->m_stFirstChild, p);
        const uint32_t count = *BAS_fn_pGetElement(&g->m_stChildCount, p);
        bool continues = false;
        float longest = 0.0f, sum = 0.0f, weights = 0.0f;
        for (uint32_t slot = first; slot < first + count; ++slot) {
            const uint16_t cp = *BAS_fn_pGetElement(&g->m_stChildNode, slot);
            const float d = c->m_astNodes[cp].m_fDuration;
            const float l = c->m_afLinkWeights[*BAS_fn_pGetElement(&g->m_stChildLink, slot)];
            if (BAS_fn_pGetElement(&b->m_stNodes, cp)->m_ucFlags & ACT_k_NodeContinues) continues = true;
            if (d > longest) longest = d;
            sum += d * l;
            weights += l;
        }
        switch (s->m_ulKind) {
        case ACT_k_NodeAnimation:
            if (s->m_pstSet && ACT_fn_ulGetSetFrameCount(s->m_pstSet) > 0) {
                // The absolute value makes a negative duration scale count like the positive one.
                rec->m_fDuration = ACT_fn_fGetSetPlayLength(s->m_pstSet) * std::fabs(s->m_fDurationScale);
                // For an animation node the flag depends on its own next action, not on children.
                continues = s->m_uwNext != 0xFFFF;
            } else {
                rec->m_fDuration = 0.0f;
                // A node with no set or an empty one is stopped, since it has nothing to play.
                s->m_ucFlags &= static_cast<uint8_t>(~ACT_k_NodeActive);
                continues = false;
            }
            s->m_fLastDuration = rec->m_fDuration;
            break;
        case ACT_k_NodePass:
        case ACT_k_NodeParameter:
            // Takes the longest child whatever the link weights are.
            rec->m_fDuration = longest;
            break;
        case ACT_k_NodeBlend:
        case ACT_k_NodeOverride:
            // Weighted mean of the children: durations 2 and 1 with weights 0.75 and 0.25 give
            // 1.75. The test avoids a division by a weight sum near zero.
            rec->m_fDuration = weights > 0.0001f ? sum / weights : 0.0f;
            break;
        default:
            rec->m_fDuration = 0.0f;
            s->m_ucFlags &= static_cast<uint8_t>(~(ACT_k_NodeActive | ACT_k_NodeContinues));
            // Goes on to the next node of the outer loop, past the flag update below, because both
            // flags were just cleared.
            continue;
        }
        if (continues) {
            s->m_ucFlags |= ACT_k_NodeContinues;
        } else {
            s->m_ucFlags &= static_cast<uint8_t>(~ACT_k_NodeContinues);
        }
    }
}

// Node time runs from 0 to 1 over the node's duration. A child whose parent has a time takes over
// that time and the parent's events, which keeps the children of a blend in step. Otherwise the
// node advances by itself; a parent time of -1 means that the parent has none.
void GbnNodeTime(ACT_st_EvalContext* c, ACT_st_NodeState* s, const ACT_st_NodeState* parent, float duration) {
    // After a time was set from outside, the leave time jumps along with it, so GbnSample does not
    // treat the jump as played motion.
    if (s->m_ucEvents & ACT_k_EventTimeSet) s->m_fLeaveTime = s->m_fTime;
    if (!(s->m_ucFlags & ACT_k_NodeActive)) return;
    float t;
    uint8_t events = 0;
    if (parent && parent->m_fTime != -1.0f) {
        s->m_ucEvents |= parent->m_ucEvents;
        t = parent->m_fTime;
        if (parent->m_ucEvents & ACT_k_EventTimeSet) s->m_fLeaveTime = parent->m_fLeaveTime;
    } else {
        // Without a usable duration the step cannot be computed, and the time stays as it is.
        if (std::fabs(duration) <= 0.0001f) return;
        t = s->m_fTime + c->m_fDt / duration;
        // A node that does not continue is clamped and stopped at the end it reaches, while one
        // that continues falls through to the wrap. At time 0.9 with a step of 0.2 the first stops
        // at 1.0 and the second wraps to 0.1.
        if (!(s->m_ucFlags & ACT_k_NodeContinues)) {
            if (t >= 1.0f) {
                t = 1.0f;
                s->m_ucFlags &= static_cast<uint8_t>(~ACT_k_NodeActive);
                events |= ACT_k_EventStoppedEnd;
            } else if (t <= 0.0f) {
                t = 0.0f;
                s->m_ucFlags &= static_cast<uint8_t>(~ACT_k_NodeActive);
                events |= ACT_k_EventStoppedStart;
            }
        }
    }
    if (t > 1.0f) {
        t = GbnFrac(t);
        events |= ACT_k_EventWrapped;
    } else if (t < 0.0f) {
        // Wrapping backwards: -0.2 becomes 1 - 0.2 = 0.8.
        t = 1.0f - GbnFrac(-t);
        events |= ACT_k_EventWrappedBack | ACT_k_EventWrapped;
    }
    s->m_ucEvents |= events;
    s->m_fTime = t;
}

// Cursors are stored in the order of the graph's leaf list, so this index also selects the cursor.
// 0xFFFFFFFF means that p is not a leaf.
uint32_t GbnLeafIndex(const ACT_st_CompiledGraph* g, uint16_t p) {
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(&g->m_stLeaves); ++i)
        if (*BAS_fn_pGetElement(&g->m_stLeaves, i) == p) return i;
    return 0xFFFFFFFFu;
}

void GbnSample(ACT_st_EvalContext* c, ACT_st_GraphBinding* b, const ACT_st_CompiledGraph* g, uint16_t p) {
    ACT_st_NodeState* s = BAS_fn_pGetElement(&b->m_stNodes, p);
    float e = s->m_fTime;
    // The end time e may lie outside 0 to 1. A node that stopped is nudged just past its end, and
    // stopping at the far end thereby enters the loop at the bottom, which looks for a following
    // set. After a wrap to 0.1, e becomes 1.1, so the cursor plays through the end instead of
    // jumping back.
    if (s->m_ucEvents & ACT_k_EventStoppedStart) e = -0.000001f;
    if (s->m_ucEvents & ACT_k_EventStoppedEnd) e = 1.0000009536743164f;
    if (s->m_ucEvents & ACT_k_EventWrapped) e += 1.0f;

    const uint32_t leaf = GbnLeafIndex(g, p);
    ACT_st_EvalNodeRecord* rec = &c->m_astNodes[p];
    ACT_st_PlayerWorkspace* ws = c->m_pstWorkspace;
    // Without a workspace there is no pose to sample into: only the times move.
    if (ws && leaf != 0xFFFFFFFFu && rec->m_fWeight >= 0.0001f && s->m_pstSet) {
        ACT_st_LeafCursor* cursor = BAS_fn_pGetElement(&b->m_stCursors, leaf);
        // The two masks differ in bit 4, which is requested only when the first value of channel
        // section 2 has weight.
        uint32_t mask = ACT_fn_pfGetChannelSection(&rec->m_stChannels, 2)[0] >= 0.0001f ? 0x3D : 0x2D;
        // A weighted root adds the root and its motion (bits 0 and 1). Added
        // as a number, 3 would carry into the higher bits and leave a mask
        // that seeks neither the root nor the pose.
        if (ACT_fn_pfGetChannelSection(&rec->m_stChannels, 0)[0] >= 0.000001f) mask |= 0x3;
        cursor->m_ucFlags = static_cast<uint8_t>((cursor->m_ucFlags | ACT_k_CursorPlaying) & ~ACT_k_CursorEnded);
        if (cursor->m_pstSet != s->m_pstSet) ACT_fn_vStartSetOnCursor(ws, cursor, s->m_pstSet, s->m_uwNext);
        const uint32_t frames = ACT_fn_ulGetSetFrameCount(s->m_pstSet);
        // Converts node time to a cursor position: 31 frames span 30 steps, so time 0.5 is
        // position 15. A single frame has no span, and its position stays 0.
        const float span = frames > 1 ? static_cast<float>(frames - 1) : 0.0f;
        // The action that follows the next one, looked up in advance because a step may carry the
        // cursor into the next set.
        const uint16_t followUp =
            ACT_fn_uwGetSetSuccessor(c->m_pstComponent, ACT_fn_pResolveAction(c->m_pstComponent, s->m_uwNext));
        // Where the cursor stood when the evaluation last left the node: the
        // step to e then plays this frame's part (root motion and events).
        // Taken at the time just advanced, the cursor would be moved there
        // without output and the step would always be 0.
        const float target = span * s->m_fLeaveTime;
        // The negated test also treats a NaN position as a mismatch. The cursor is then restarted
        // and moved to the target with weight 0, no motion and an empty mask, so the catching up
        // produces no output.
        if (!(std::fabs(target - cursor->m_fPosition) < 0.0001f)) {
            ACT_fn_vRestartCursorSet(ws, cursor);
            if (target != 0.0f) {
                float step = target;
                ACT_fn_vAdvanceLeafCursor(ws, cursor, followUp, &step, 0.0f, nullptr, 0);
            }
        }
        // With a span of 30, a cursor at 27 and e at 1.1, the step is 33 - 27 = 6, three positions
        // of which lie beyond the end of the set.
        float step = span * e - cursor->m_fPosition;
        ACT_st_RootMotion motion = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
        ACT_fn_vAdvanceLeafCursor(ws, cursor, followUp, &step, rec->m_fWeight, &motion, mask);
        // The advance may have changed the cursor's set or entry, so the animation is looked up
        // through the cursor and not through the node.
        if (cursor->m_pstSet && cursor->m_ucEntry < cursor->m_pstSet->m_ucCount && cursor->m_pstPlayState) {
            const ACT_st_Animation* animation = cursor->m_pstSet->Entries()[cursor->m_ucEntry].m_pstAnimation;
            if (animation) ACT_fn_vEvaluateLayer(ws, cursor->m_pstPlayState, animation, &rec->m_stChannels, &motion);
        }
    }

    const ACT_st_AnimComponent* component = c->m_pstComponent;
    // Moves the node on by one set for each whole unit in e. At 1.1 one pass takes the next set
    // and leaves 0.1, which ends the loop.
    while (e > 1.0f) {
        ACT_st_AnimSet* next = component ? ACT_fn_pResolveAction(component, s->m_uwNext) : nullptr;
        // The set follows itself, so the wrapped time already fits and no reference changes hands.
        if (next && next == s->m_pstSet) break;
        if (!next || ACT_fn_ulGetSetFrameCount(next) == 0) {
            s->m_fTime = 1.0f;
            s->m_ucFlags &= static_cast<uint8_t>(~ACT_k_NodeActive);
            break;
        }
        // The node owns one reference on its current set, so a change takes one on the new set and
        // drops the one on the old.
        ACT_fn_vTakeSetReference(c->m_pstWorkspace, next);
        if (s->m_pstSet) ACT_fn_vDropSetReference(c->m_pstWorkspace, s->m_pstSet);
        s->m_pstSet = next;
        s->m_uwCurrent = s->m_uwNext;
        s->m_uwNext = ACT_fn_uwGetSetSuccessor(component, next);
        if (s->m_uwNext != 0xFFFF) {
            s->m_ucFlags |= ACT_k_NodeContinues;
        } else {
            s->m_ucFlags &= static_cast<uint8_t>(~ACT_k_NodeContinues);
        }
        e -= 1.0f;
    }
}
}  // namespace

// ---- Pose snapshots -------------------------------------------------------------------
ACT_st_PoseSnapshot* ACT_fn_pNewPoseSnapshot(uint32_t c6, uint32_t c7, uint32_t c8, uint32_t c9) {
    auto* s = static_cast<ACT_st_PoseSnapshot*>(MEM_fn_pvAlloc(sizeof(ACT_st_PoseSnapshot)));
    std::memset(s, 0, sizeof(*s));
    s->m_aulCounts[0] = c6;
    s->m_aulCounts[1] = c7;
    s->m_aulCounts[2] = c8;
    s->m_aulCounts[3] = c9;
    auto zeroed = [](uint32_t bytes) -> void* {
        // An empty section keeps a null pointer, which ACT_fn_vDeletePoseSnapshot tests before it
        // frees.
        if (!bytes) return nullptr;
        void* p = MEM_fn_pvAlloc(bytes);
        std::memset(p, 0, bytes);
        return p;
    };
    s->m_pstBones = static_cast<ACT_st_BoneSlot*>(zeroed(c6 * sizeof(ACT_st_BoneSlot)));
    s->m_pstMorphs = static_cast<ACT_st_MorphList*>(zeroed(c7 * sizeof(ACT_st_MorphList)));
    s->m_pstEffects = static_cast<ACT_st_EffectSlot*>(zeroed(c8 * sizeof(ACT_st_EffectSlot)));
    s->m_pstElements = static_cast<ACT_st_ElementSlot*>(zeroed(c9 * sizeof(ACT_st_ElementSlot)));
    // Element slots start at full weight, while the other sections start zeroed.
    for (uint32_t i = 0; i < c9; ++i) s->m_pstElements[i].m_fWeight = 1.0f;
    return s;
}

void ACT_fn_vDeletePoseSnapshot(ACT_st_PoseSnapshot* pstSnapshot) {
    if (!pstSnapshot) return;
    if (pstSnapshot->m_pstBones) MEM_fn_vFree(pstSnapshot->m_pstBones);
    if (pstSnapshot->m_pstMorphs) MEM_fn_vFree(pstSnapshot->m_pstMorphs);
    if (pstSnapshot->m_pstEffects) MEM_fn_vFree(pstSnapshot->m_pstEffects);
    if (pstSnapshot->m_pstElements) MEM_fn_vFree(pstSnapshot->m_pstElements);
    MEM_fn_vFree(pstSnapshot);
}

void ACT_fn_vRelocatePoseSnapshot(ACT_st_PoseSnapshot* pstSnapshot) {
    if (!MEM_fn_bBeginRelocation(pstSnapshot)) return;
    MEM_fn_vRelocate(pstSnapshot->m_pstBones);
    MEM_fn_vRelocate(pstSnapshot->m_pstMorphs);
    MEM_fn_vRelocate(pstSnapshot->m_pstEffects);
    MEM_fn_vRelocate(pstSnapshot->m_pstElements);
}

// ---- Deferred reference changes ----------------------------------------------------
void ACT_fn_vTakeSetReference(ACT_st_PlayerWorkspace* pstWorkspace, ACT_st_AnimSet* pstSet) {
    if (!pstSet) return;
    if (!ACT_g_bDeferReleases) {
        ++pstSet->m_uwReferenceCount;
    } else if (pstWorkspace) {
        // The workspace queue stores the address of the counter, while the shared queue stores the
        // set.
        uint16_t* count = &pstSet->m_uwReferenceCount;
        BAS_fn_ulPushValue(&pstWorkspace->m_stPendingReferences, &count);
    } else {
        std::lock_guard<std::mutex> hold(g_oGbnPendingLock);
        BAS_fn_ulPushValue(&g_stGbnPendingReferences, &pstSet);
    }
}

// When releases are not deferred this may free the set on the spot, so the caller must not use the
// pointer afterwards unless it holds another reference.
void ACT_fn_vDropSetReference(ACT_st_PlayerWorkspace* pstWorkspace, ACT_st_AnimSet* pstSet) {
    if (!pstSet) return;
    if (!ACT_g_bDeferReleases) {
        ACT_fn_vReleaseAnimSet(pstSet);
    } else if (pstWorkspace) {
        BAS_fn_ulPushValue(&pstWorkspace->m_stPendingReleases, &pstSet);
    } else {
        std::lock_guard<std::mutex> hold(g_oGbnPendingLock);
        BAS_fn_ulPushValue(&g_stGbnPendingReleases, &pstSet);
    }
}

// Additions are applied before releases. A set with count 1 that was taken and dropped in the
// meantime goes 1, 2, 1 and survives; the other order would free it at 0 and then write to freed
// memory. The releases call ACT_fn_vReleaseAnimSet directly, because ACT_fn_vDropSetReference
// could try to lock the mutex that is already held here.
void ACT_fn_vFlushPendingSetChanges() {
    std::lock_guard<std::mutex> hold(g_oGbnPendingLock);
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(&g_stGbnPendingReferences); ++i)
        ++(*BAS_fn_pGetElement(&g_stGbnPendingReferences, i))->m_uwReferenceCount;
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(&g_stGbnPendingReleases); ++i)
        ACT_fn_vReleaseAnimSet(*BAS_fn_pGetElement(&g_stGbnPendingReleases, i));
    BAS_fn_vFreeArray(&g_stGbnPendingReferences);
    BAS_fn_vFreeArray(&g_stGbnPendingReleases);
}

// Queued sets can move while they wait, so the queues need the same correction as other holders of
// set pointers.
void ACT_fn_vRelocatePendingSetChanges() {
    std::lock_guard<std::mutex> hold(g_oGbnPendingLock);
    BAS_fn_vRelocateArray(&g_stGbnPendingReferences);
    BAS_fn_vRelocateArray(&g_stGbnPendingReleases);
}

// ---- Contexts ---------------------------------------------------------------------------
ACT_st_EvalContext* ACT_fn_pNewEvalContext(ACT_st_PlayerWorkspace* pstWorkspace) {
    auto* c = static_cast<ACT_st_EvalContext*>(MEM_fn_pvAlloc(sizeof(ACT_st_EvalContext)));
    ACT_fn_vInitEvalContext(c, pstWorkspace);
    return c;
}

void ACT_fn_vInitEvalContext(ACT_st_EvalContext* pstContext, ACT_st_PlayerWorkspace* pstWorkspace) {
    std::memset(pstContext, 0, sizeof(*pstContext));
    pstContext->m_pstWorkspace = pstWorkspace;
    if (pstWorkspace) {
        pstContext->m_pvObject = pstWorkspace->m_pvObject;
        pstContext->m_pstComponent = pstWorkspace->m_pstComponent;
    }
    pstContext->m_fTimeScale = 1.0f;
    // The channel blocks start with empty sections. ACT_fn_vAnimateGraph lays out the ones it uses
    // again with the real counts.
    for (ACT_st_EvalNodeRecord& r : pstContext->m_astNodes) ACT_fn_vLayoutChannelBlock(&r.m_stChannels, 0, 0, 0, 0, 0);
    for (ACT_st_ChannelBlock& b : pstContext->m_astChannelStack) ACT_fn_vLayoutChannelBlock(&b, 0, 0, 0, 0, 0);
    for (ACT_st_ChannelBlock& b : pstContext->m_astChannelCache) ACT_fn_vLayoutChannelBlock(&b, 0, 0, 0, 0, 0);
}

void ACT_fn_vDeleteEvalContext(ACT_st_EvalContext* pstContext) {
    if (pstContext) MEM_fn_vFree(pstContext);
}

// The workspace is cleared as well as the context, because ACT_fn_vAnimateGraph copies object and
// component from the workspace and would bring the old pointers back. The workspace itself stays
// attached.
void ACT_fn_vDetachEvalContext(ACT_st_EvalContext* pstContext) {
    if (pstContext->m_pstWorkspace) {
        pstContext->m_pstWorkspace->m_pstView = nullptr;
        pstContext->m_pstWorkspace->m_pvObject = nullptr;
        pstContext->m_pstWorkspace->m_pstComponent = nullptr;
    }
    pstContext->m_pvObject = nullptr;
    pstContext->m_pstComponent = nullptr;
    pstContext->m_pstBinding = nullptr;
    pstContext->m_pstGraph = nullptr;
}

void ACT_fn_vRelocateEvalContext(ACT_st_EvalContext* pstContext) {
    if (!pstContext || !MEM_fn_bBeginRelocation(pstContext)) return;
    MEM_fn_vRelocate(pstContext->m_pvObject);
    MEM_fn_vRelocate(pstContext->m_pstComponent);
    MEM_fn_vRelocate(pstContext->m_pstBinding);
    MEM_fn_vRelocate(pstContext->m_pstGraph);
    // Followed only after the pointer above was corrected, since the graph is read through it.
    if (MEM_fn_bShouldFollow(pstContext->m_pstGraph)) ACT_fn_vRelocateCompiledGraph(pstContext->m_pstGraph);
    MEM_fn_vRelocate(pstContext->m_pstWorkspace);
    for (ACT_st_EvalNodeRecord& r : pstContext->m_astNodes) ACT_fn_vRelocateChannelBlock(&r.m_stChannels);
    for (ACT_st_ChannelBlock& b : pstContext->m_astChannelStack) ACT_fn_vRelocateChannelBlock(&b);
    for (ACT_st_ChannelBlock& b : pstContext->m_astChannelCache) ACT_fn_vRelocateChannelBlock(&b);
}

void ACT_fn_vSetEvalCounts(ACT_st_EvalContext* pstContext, uint32_t c5, uint32_t c6, uint32_t c7, uint32_t c8,
                           uint32_t c9) {
    // Each count is limited to the full size of its section. These counts stay in force when the
    // workspace has no view; with a view, ACT_fn_vAnimateGraph fetches new ones on each call.
    const uint32_t counts[5] = {c5, c6, c7, c8, c9};
    for (uint32_t i = 0; i < 5; ++i)
        pstContext->m_aulCounts[i] = counts[i] < ACT_k_ChannelFullCount[i] ? counts[i] : ACT_k_ChannelFullCount[i];
}

// ---- Binding -----------------------------------------------------------------------------
void ACT_fn_vInitGraphBinding(ACT_st_GraphBinding* pstBinding) {
    std::memset(pstBinding, 0, sizeof(*pstBinding));
    // 0xFFFF marks an unbound binding, so the zero left by the memset will not do. Existing arrays
    // are overwritten and not released, so this is for a binding that holds nothing yet.
    pstBinding->m_ulGraph = 0xFFFF;
}

void ACT_fn_vBindCompiledGraph(ACT_st_GraphBinding* pstBinding, uint16_t uwRoot, uint16_t uwKeyFilter) {
    if (pstBinding->m_ulGraph != 0xFFFF) {
        const ACT_st_CompiledGraph* held = ACT_fn_pGetCompiledGraph(pstBinding->m_ulGraph);
        // Node 0 of a compiled graph is its root. Binding the same root with the same filter again
        // changes nothing, so times, weights and cursors run on.
        if (held && BAS_fn_ulGetCount(&held->m_stNodes) && *BAS_fn_pGetElement(&held->m_stNodes, 0) == uwRoot &&
            held->m_uwKeyFilter == uwKeyFilter)
            return;
        ACT_fn_vReleaseCompiledGraph(pstBinding->m_ulGraph);
        pstBinding->m_ulGraph = 0xFFFF;
    }
    if (uwRoot == 0xFFFF) {
        // Unbinding also frees the controls and the sequence player, whereas a change to another
        // graph keeps both.
        ACT_fn_vUnbindGraph(pstBinding);
        return;
    }
    const uint32_t index = ACT_fn_ulGetCompiledGraph(uwRoot, uwKeyFilter);
    const ACT_st_CompiledGraph* g = ACT_fn_pGetCompiledGraph(index);
    // The old state is sized for the old graph, so it goes before the new one is judged. If the
    // new graph is refused, the binding is left without a graph or node state.
    GbnReleaseState(pstBinding);
    if (!g) {
        DBG_fn_vError("Animation graph under node %u (filter 0x%X) could not be compiled: left unbound\n", uwRoot,
                      uwKeyFilter);
        return;
    }
    const uint32_t nodes = BAS_fn_ulGetCount(&g->m_stNodes);
    const uint32_t links = BAS_fn_ulGetCount(&g->m_stLinks);
    const uint32_t depth = GbnLinkDepth(g);
    if (nodes > ACT_k_EvalNodes || links > ACT_k_EvalLinks || depth > ACT_k_EvalDepth) {
        // The evaluation holds at most these many nodes, links and nested links.
        DBG_fn_vError("Animation graph under node %u has %u nodes, %u links and %u nested links (at most %u, %u "
                      "and %u): left unbound\n",
                      uwRoot, nodes, links, depth, ACT_k_EvalNodes, ACT_k_EvalLinks, ACT_k_EvalDepth);
        // Gives back the graph obtained above, as the binding does not keep it.
        ACT_fn_vReleaseCompiledGraph(index);
        return;
    }
    pstBinding->m_ulGraph = index;
    // Node states, link weights and cursors run parallel to the graph's node, link and leaf lists;
    // the same position is used in both.
    BAS_fn_vSetCount(&pstBinding->m_stNodes, nodes);
    for (uint32_t p = 0; p < nodes; ++p)
        GbnInitNodeState(BAS_fn_pGetElement(&pstBinding->m_stNodes, p),
                         ACT_fn_ucGetNodeKind(*BAS_fn_pGetElement(&g->m_stNodes, p)));
    BAS_fn_vSetCount(&pstBinding->m_stLinkWeights, links);
    // A child of a blend node therefore adds nothing until its link weight is set, for example
    // through ACT_fn_vSetControlValue.
    for (uint32_t i = 0; i < links; ++i) *BAS_fn_pGetElement(&pstBinding->m_stLinkWeights, i) = 0.0f;
    const uint32_t leaves = BAS_fn_ulGetCount(&g->m_stLeaves);
    BAS_fn_vSetCount(&pstBinding->m_stCursors, leaves);
    for (uint32_t i = 0; i < leaves; ++i) GbnInitCursor(BAS_fn_pGetElement(&pstBinding->m_stCursors, i));
}

void ACT_fn_vUnbindGraph(ACT_st_GraphBinding* pstBinding) {
    if (pstBinding->m_ulGraph != 0xFFFF) ACT_fn_vReleaseCompiledGraph(pstBinding->m_ulGraph);
    pstBinding->m_ulGraph = 0xFFFF;
    GbnReleaseState(pstBinding);
    // Each control owns its target list, which has to be freed before the array that holds the
    // controls.
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(&pstBinding->m_stControls); ++i)
        BAS_fn_vFreeArray(&BAS_fn_pGetElement(&pstBinding->m_stControls, i)->m_stTargets);
    BAS_fn_vFreeArray(&pstBinding->m_stControls);
    if (pstBinding->m_pstSequencePlayer) ACT_fn_vDeleteSequencePlayer(&pstBinding->m_pstSequencePlayer);
    pstBinding->m_pstSequencePlayer = nullptr;
}

void ACT_fn_vSetControlValue(ACT_st_GraphBinding* pstBinding, uint32_t ulControl, float fValue) {
    if (ulControl >= BAS_fn_ulGetCount(&pstBinding->m_stControls)) return;
    ACT_st_GraphControl* control = BAS_fn_pGetElement(&pstBinding->m_stControls, ulControl);
    const ACT_st_CompiledGraph* g = ACT_fn_pGetCompiledGraph(pstBinding->m_ulGraph);
    for (uint32_t i = 0; g && i < BAS_fn_ulGetCount(&control->m_stTargets); ++i) {
        const ACT_st_ControlTarget* t = BAS_fn_pGetElement(&control->m_stTargets, i);
        float v = 0.0f;
        // Bits 2 to 4 choose how the value is transformed, and the low two bits choose what it is
        // written to. A value of 0.3 becomes 0.3, 0.7 or -0.3; any other choice writes 0.
        switch (t->m_ucFlags & 0x1C) {
        case ACT_k_TargetValue: v = fValue; break;
        case ACT_k_TargetOneMinus: v = 1.0f - fValue; break;
        case ACT_k_TargetNegated: v = -fValue; break;
        default: break;
        }
        if ((t->m_ucFlags & 3) == ACT_k_TargetLink) {
            // Targets store keys and not positions, so they remain usable after another graph is
            // bound. A key that the current graph lacks is skipped.
            const uint16_t lp = ACT_fn_uwFindLinkPosition(g, t->m_uwKey);
            if (lp != 0xFFFF) *BAS_fn_pGetElement(&pstBinding->m_stLinkWeights, lp) = v;
        } else if ((t->m_ucFlags & 3) == ACT_k_TargetDurationScale) {
            const uint16_t np = ACT_fn_uwFindNodePosition(g, t->m_uwKey);
            if (np != 0xFFFF) BAS_fn_pGetElement(&pstBinding->m_stNodes, np)->m_fDurationScale = v;
        }
    }
    // Kept even when no graph is bound and no target was written.
    control->m_fValue = fValue;
}

ACT_st_NodeState* ACT_fn_pGetNodeState(ACT_st_GraphBinding* pstBinding, uint32_t ulPosition) {
    if (ulPosition >= BAS_fn_ulGetCount(&pstBinding->m_stNodes)) return nullptr;
    return BAS_fn_pGetElement(&pstBinding->m_stNodes, ulPosition);
}

// ---- Evaluation -----------------------------------------------------------------------
void ACT_fn_vComputeLinkWeights(ACT_st_EvalContext* pstContext, ACT_st_GraphBinding* pstBinding,
                                ACT_st_CompiledGraph* pstGraph, float fDt) {
    // Stored weights last in the binding, while effective weights serve this evaluation. Taking
    // the size of the time step lets parameter blends move forward even when time runs backwards.
    const float a = std::fabs(fDt);
    float* stored = BAS_fn_pGetData(&pstBinding->m_stLinkWeights);
    float* effective = pstContext->m_afLinkWeights;
    const uint32_t nodes = BAS_fn_ulGetCount(&pstGraph->m_stNodes);
    for (uint32_t p = 0; p < nodes && p < BAS_fn_ulGetCount(&pstBinding->m_stNodes); ++p) {
        ACT_st_NodeState* s = BAS_fn_pGetElement(&pstBinding->m_stNodes, p);
        const uint32_t first = *BAS_fn_pGetElement(&pstGraph->m_stFirstChild, p);
        const uint32_t count = *BAS_fn_pGetElement(&pstGraph->m_stChildCount, p);
        if (!count) continue;
        auto link = [&](uint32_t i) { return *BAS_fn_pGetElement(&pstGraph->m_stChildLink, first + i); };
        switch (s->m_ulKind) {
        case ACT_k_NodePass:
        case ACT_k_NodeBlend:
            for (uint32_t i = 0; i < count; ++i) effective[link(i)] = stored[link(i)];
            break;
        case ACT_k_NodeOverride: {
            // The last child has priority, and each earlier one gets a share of what is left.
            // Stored weights 1, 0.5 and 0.25 give 0.25 to the last, 0.5 * 0.75 = 0.375 to the
            // middle and the remaining 0.375 to the first. Forcing the first to 1 makes the shares
            // add up to 1.
            stored[link(0)] = 1.0f;
            float remaining = 1.0f;
            for (uint32_t i = count; i-- > 0;) {
                const float e = stored[link(i)] * remaining;
                effective[link(i)] = e;
                remaining -= e;
            }
            break;
        }
        case ACT_k_NodeParameter: {
            const float b = s->m_fBlendRemaining;
            // Weights move towards the selected child in even steps: from 0 with 0.5 remaining and
            // a step of 0.1 they go to 0.2, then 0.4. Ending a little early also prevents a
            // division by zero when nothing remains. With no child selected every target is 0.
            const bool done = b <= a + 0.0001f;
            for (uint32_t i = 0; i < count; ++i) {
                const float target = (i == s->m_ucSelected) ? 1.0f : 0.0f;
                float w = stored[link(i)];
                w = done ? target : w + (target - w) / b * a;
                stored[link(i)] = w;
                effective[link(i)] = w;
            }
            s->m_fBlendRemaining = done ? 0.0f : b - a;
            break;
        }
        default:
            break;
        }
    }
}

void ACT_fn_vAnimateGraph(ACT_st_EvalContext* pstContext, ACT_st_GraphBinding* pstBinding, float fDt) {
    if (pstBinding->m_ulGraph == 0xFFFF && !pstBinding->m_pstSequencePlayer) return;
    ACT_st_EvalContext* c = pstContext;
    if (c->m_pstWorkspace) {
        // Read again on each call, because the workspace may have been attached to another object
        // since.
        c->m_pvObject = c->m_pstWorkspace->m_pvObject;
        c->m_pstComponent = c->m_pstWorkspace->m_pstComponent;
    }
    c->m_pstBinding = pstBinding;
    c->m_pstGraph = ACT_fn_pGetCompiledGraph(pstBinding->m_ulGraph);
    c->m_fTimeScale = c->m_pstComponent ? c->m_pstComponent->m_fSpeed : 1.0f;
    c->m_fDt = fDt;
    if (c->m_pstWorkspace && c->m_pstWorkspace->m_pstView)
        ACT_fn_vGetSectionCounts(c->m_pstWorkspace->m_pstView, c->m_aulCounts);

    // Runs before the link weights are computed, so any change it makes to the binding counts in
    // this evaluation. A player that has gone silent is released and deleted right away.
    if (pstBinding->m_pstSequencePlayer) {
        ACT_fn_vUpdateSequencePlayer(pstBinding->m_pstSequencePlayer, fDt, c);
        if (ACT_fn_bIsSequencePlayerSilent(pstBinding->m_pstSequencePlayer)) {
            ACT_fn_vReleaseSequencePlayer(pstBinding->m_pstSequencePlayer, c->m_pstWorkspace);
            ACT_fn_vDeleteSequencePlayer(&pstBinding->m_pstSequencePlayer);
        }
    }

    ACT_st_CompiledGraph* g = c->m_pstGraph;
    if (!g || BAS_fn_ulGetCount(&g->m_stNodes) > ACT_k_EvalNodes ||
        BAS_fn_ulGetCount(&g->m_stLinks) > ACT_k_EvalLinks ||
        BAS_fn_ulGetCount(&g->m_stNodes) != BAS_fn_ulGetCount(&pstBinding->m_stNodes)) {
        pstBinding->m_ulGraph = 0xFFFF;
        return;
    }
    ACT_fn_vComputeLinkWeights(c, pstBinding, g, fDt);

    const uint32_t nodes = BAS_fn_ulGetCount(&g->m_stNodes);
    const uint32_t* n = c->m_aulCounts;
    // GbnPropagate adds to these records, so values left from the last evaluation must go first.
    for (uint32_t p = 0; p < nodes; ++p) {
        c->m_astNodes[p].m_fDuration = 0.0f;
        c->m_astNodes[p].m_fWeight = 0.0f;
        ACT_fn_vLayoutChannelBlock(&c->m_astNodes[p].m_stChannels, n[0], n[1], n[2], n[3], n[4]);
        ACT_fn_vFillChannelValues(&c->m_astNodes[p].m_stChannels, 0.0f);
    }
    // The root starts with weight 1 and all channels open, on the bottom entry of both stacks, as
    // GbnPropagate expects.
    c->m_ulWeightCount = 1;
    c->m_afWeights[0] = 1.0f;
    c->m_ulChannelDepth = 1;
    ACT_fn_vLayoutChannelBlock(&c->m_astChannelStack[0], n[0], n[1], n[2], n[3], n[4]);
    ACT_fn_vFillChannelValues(&c->m_astChannelStack[0], 1.0f);
    std::memset(c->m_aulCacheValid, 0, sizeof(c->m_aulCacheValid));
    if (nodes) GbnPropagate(c, g, 0);

    // Has to come before the walk below, where GbnNodeTime divides by these durations.
    GbnDurations(c, pstBinding, g);

    if (c->m_pstWorkspace) ACT_fn_vResetPose(&c->m_pstWorkspace->m_stOutput);
    c->m_uwParentDepth = 0;
    // The traversal enters a node, then its children, then leaves it. The stack of entered nodes
    // gives each node its parent, whose time and events are already final for this evaluation.
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(&g->m_stTraversal); ++i) {
        const ACT_st_TraverseStep* step = BAS_fn_pGetElement(&g->m_stTraversal, i);
        const uint16_t p = step->m_uwPosition;
        ACT_st_NodeState* s = BAS_fn_pGetElement(&pstBinding->m_stNodes, p);
        if (step->m_uwOperation == ACT_k_TraverseLeave) {
            if (c->m_uwParentDepth) --c->m_uwParentDepth;
            // Remembers where the node stood, so that the next GbnSample starts its step from
            // there. A time of -1 is stored as 0.
            s->m_fLeaveTime = s->m_fTime > 0.0f ? s->m_fTime : 0.0f;
            continue;
        }
        const ACT_st_NodeState* parent =
            c->m_uwParentDepth ? BAS_fn_pGetElement(&pstBinding->m_stNodes, c->m_aucParents[c->m_uwParentDepth - 1])
                               : nullptr;
        switch (s->m_ulKind) {
        case ACT_k_NodePass:
        case ACT_k_NodeParameter:
            if (s->m_ucFlags & ACT_k_NodeActive) {
                // These nodes have no clock. They hand down the parent's time, or -1 at the root,
                // which makes the children advance by themselves.
                s->m_fTime = parent ? parent->m_fTime : -1.0f;
                if (parent) s->m_ucEvents |= parent->m_ucEvents;
            }
            break;
        case ACT_k_NodeEmpty:
            s->m_fTime = -1.0f;
            break;
        default:
            GbnNodeTime(c, s, parent, c->m_astNodes[p].m_fDuration);
            if (s->m_ulKind == ACT_k_NodeAnimation) GbnSample(c, pstBinding, g, p);
            break;
        }
        if (c->m_uwParentDepth < ACT_k_EvalNodes) c->m_aucParents[c->m_uwParentDepth++] = static_cast<uint8_t>(p);
    }
    // Done once all leaves have added their share to the output pose.
    if (c->m_pstWorkspace)
        ACT_fn_vCompletePose(c->m_aulCounts[1], c->m_pstWorkspace->m_stInputs.m_pstSkeleton,
                             &c->m_pstWorkspace->m_stOutput);
    // Events last for one evaluation. They are cleared only after the whole walk, since children
    // read their parent's events during it.
    for (uint32_t p = 0; p < nodes; ++p) BAS_fn_pGetElement(&pstBinding->m_stNodes, p)->m_ucEvents = 0;
}

// ---- Relocation ---------------------------------------------------------------------
void ACT_fn_vRelocateGraphBinding(ACT_st_GraphBinding* pstBinding) {
    // The second argument names the pointer to correct inside each node state, so the loop below
    // can read it directly.
    BAS_fn_vRelocateArray(&pstBinding->m_stNodes, &ACT_st_NodeState::m_pstSet);
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(&pstBinding->m_stNodes); ++i) {
        ACT_st_AnimSet* set = BAS_fn_pGetElement(&pstBinding->m_stNodes, i)->m_pstSet;
        if (MEM_fn_bShouldFollow(set)) ACT_fn_vRelocateAnimSet(set);
    }
    BAS_fn_vRelocateArray(&pstBinding->m_stLinkWeights);
    // Only the storage is corrected here; the pointers inside each cursor follow one by one in the
    // loop.
    BAS_fn_vRelocateArrayData(&pstBinding->m_stCursors);
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(&pstBinding->m_stCursors); ++i) {
        ACT_st_LeafCursor* c = BAS_fn_pGetElement(&pstBinding->m_stCursors, i);
        MEM_fn_vRelocate(c->m_pstPlayState);
        if (MEM_fn_bShouldFollow(c->m_pstPlayState)) ACT_fn_vRelocatePlayState(c->m_pstPlayState);
        MEM_fn_vRelocate(c->m_pstSet);
        if (MEM_fn_bShouldFollow(c->m_pstSet)) ACT_fn_vRelocateAnimSet(c->m_pstSet);
    }
    MEM_fn_vRelocate(pstBinding->m_pstSnapshot);
    if (MEM_fn_bShouldFollow(pstBinding->m_pstSnapshot)) ACT_fn_vRelocatePoseSnapshot(pstBinding->m_pstSnapshot);
    // The controls array must be corrected before the target lists inside it can be reached.
    BAS_fn_vRelocateArrayData(&pstBinding->m_stControls);
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(&pstBinding->m_stControls); ++i)
        BAS_fn_vRelocateArray(&BAS_fn_pGetElement(&pstBinding->m_stControls, i)->m_stTargets);
    // The player record lives on the C++ heap; what it holds may have moved.
    MEM_fn_vRelocate(pstBinding->m_pstSequencePlayer);
    if (pstBinding->m_pstSequencePlayer) ACT_fn_vRelocateSequencePlayer(pstBinding->m_pstSequencePlayer);
}
