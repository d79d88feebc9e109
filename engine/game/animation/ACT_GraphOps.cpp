/*
 * Starts, stops, times, copies and queries the nodes of an animation graph, then builds a play,
 * crossfade and queue interface on top for one global manager. A caller's node or link key is
 * turned into an array position through the compiled graph, and the state or weight at that
 * position in the binding is read or changed. The manager half works on groups of slots under a
 * root parameter node: group 0 holds the newest request, and a crossfade first pushes older groups
 * one place back. Activation has to follow slot setup, because preparing a slot leaves it
 * inactive. Missing managers, bindings, nodes or links make an operation do nothing and a query
 * return a neutral value.
 */
#include "engine/game/animation/detail/ACT_GraphOps.h"

#include <cmath>

#include "engine/game/animation/detail/ACT_AnimComponent.h"
#include "engine/game/animation/detail/ACT_AnimSet.h"
#include "engine/game/animation/detail/ACT_Graph.h"

namespace {
// The upper limit is inclusive, and a time of exactly 1.0 means finished: the playing tests below
// accept only times from 0 up to but not including 1.
float GopClamp(float t) {
    if (!(t > 0.0f)) return 0.0f;  // NaN too
    return t < 1.0f ? t : 1.0f;
}

// Gate for the rest of the code: null means the binding is missing, has no graph (0xFFFF), or
// disagrees with its graph on the node count. Positions found in the graph may index the binding's
// node array only because of that count check.
const ACT_st_CompiledGraph* GopGraph(const ACT_st_GraphBinding* b) {
    if (!b || b->m_ulGraph == 0xFFFF) return nullptr;
    const ACT_st_CompiledGraph* g = ACT_fn_pGetCompiledGraph(b->m_ulGraph);
    // A binding whose arrays do not match its graph (a released and reused slot) is left alone.
    if (g && BAS_fn_ulGetCount(&g->m_stNodes) != BAS_fn_ulGetCount(&b->m_stNodes)) return nullptr;
    return g;
}

// Translates a node key into its index in the graph's parallel arrays and in the binding's states.
// 0xFFFF means not found. Keys and positions are both uint16_t, so mixing them up compiles without
// complaint.
uint16_t GopPosition(const ACT_st_GraphBinding* b, uint16_t node) {
    return ACT_fn_uwFindNodePosition(GopGraph(b), node);
}

// The pointer aims into the binding's own array, so writes through it change the live node.
ACT_st_NodeState* GopState(ACT_st_GraphBinding* b, uint16_t node) {
    const uint16_t p = GopPosition(b, node);
    return p == 0xFFFF ? nullptr : BAS_fn_pGetElement(&b->m_stNodes, p);
}

// A null state fails the test, so callers can pass the result of GopState directly. The mask has
// one bit per node kind: with bits 1 and 3 set (mask 10), kind 3 gives 10 >> 3 = 1 and passes,
// while kind 2 gives 2, whose low bit is 0, and fails.
bool GopKindIn(const ACT_st_NodeState* s, uint32_t mask) { return s && (mask >> s->m_ulKind & 1u); }

// A set with entries but a total duration of zero is refused too, since it offers no frames to
// play.
bool GopSetUsable(const ACT_st_AnimSet* set) { return set && set->m_ucCount > 0 && ACT_fn_ulGetSetFrameCount(set) > 0; }

// An active flag alone is not enough: a node without a set, or one whose time has reached 1.0,
// does not count as playing.
bool GopAnimPlaying(const ACT_st_NodeState* s) {
    return (s->m_ucFlags & ACT_k_NodeActive) && s->m_pstSet && s->m_fTime >= 0.0f && s->m_fTime < 1.0f;
}

// Blend and override nodes carry no set to check, so flag and time decide. Other kinds, parameter
// nodes among them, never count on their own; their children are found by the tree walk.
bool GopNodePlaying(const ACT_st_NodeState* s) {
    if (s->m_ulKind == ACT_k_NodeAnimation) return GopAnimPlaying(s);
    if (s->m_ulKind == ACT_k_NodeBlend || s->m_ulKind == ACT_k_NodeOverride)
        return (s->m_ucFlags & ACT_k_NodeActive) && s->m_fTime >= 0.0f && s->m_fTime < 1.0f;
    return false;
}

// The node takes the set: one reference on the new one, the old one dropped.
void GopTakeSet(ACT_st_NodeState* s, ACT_st_AnimSet* set) {
    if (s->m_pstSet == set) return;
    // The callers pass only sets that went through GopSetUsable, so the new set is not null here.
    ACT_fn_vTakeSetReference(nullptr, set);
    if (s->m_pstSet) ACT_fn_vDropSetReference(nullptr, s->m_pstSet);
    s->m_pstSet = set;
}

// Gives back the node's reference and resets it to "no action". The duration scale, pending events
// and leave time stay as they were, and callers have already checked that this is an animation
// node.
void GopClearAnimation(ACT_st_NodeState* s) {
    if (s->m_pstSet) ACT_fn_vDropSetReference(nullptr, s->m_pstSet);
    s->m_pstSet = nullptr;
    s->m_fTime = 0.0f;
    s->m_ucFlags &= static_cast<uint8_t>(~ACT_k_NodeActive);
    s->m_uwCurrent = 0xFFFF;
    s->m_uwNext = 0xFFFF;
}

void GopSetFlag(ACT_st_NodeState* s, uint8_t flag, bool on) {
    s->m_ucFlags = static_cast<uint8_t>(on ? (s->m_ucFlags | flag) : (s->m_ucFlags & ~flag));
}

// Visits position p and then its children, depth first. A visitor that returns false cuts off only
// the subtree below that node; siblings are still visited. A node reachable through several
// parents is visited once per path.
template <class F> void GopWalk(const ACT_st_CompiledGraph* g, uint32_t p, uint32_t depth, F&& visit) {
    // A path without repeats cannot be deeper than the node count, so this ends the recursion if
    // the links form a loop.
    if (depth > BAS_fn_ulGetCount(&g->m_stNodes)) return;
    if (!visit(p)) return;
    const uint32_t first = *BAS_fn_pGetElement(&g->m_stFirstChild, p);
    const uint32_t count = *BAS_fn_pGetElement(&g->m_stChildCount, p);
    // Children lie in one contiguous run of slots: first = 5 and count = 3 cover slots 5, 6 and 7,
    // each giving a child position.
    for (uint32_t slot = first; slot < first + count; ++slot)
        GopWalk(g, *BAS_fn_pGetElement(&g->m_stChildNode, slot), depth + 1, visit);
}

// Walks with the path weight of the context's link weights; true when a
// playing animation node below a node of the kind is reached with a weight
// other than exactly 0 and 1.
bool GopBlending(const ACT_st_CompiledGraph* g, ACT_st_GraphBinding* b, const float* links, uint32_t p, float w,
                 bool below, uint32_t kind, uint32_t depth) {
    const ACT_st_NodeState* s = BAS_fn_pGetElement(&b->m_stNodes, p);
    // The weight is the product of all links from the root. Links of 1.0 and 0.5 give 0.5 and
    // count as blending; 1.0 and 1.0 give 1 and do not. The test comes before the depth limit, so
    // a node just past the limit is still judged itself.
    if (below && s->m_ulKind == ACT_k_NodeAnimation && GopAnimPlaying(s) && w != 0.0f && w != 1.0f) return true;
    if (depth > ACT_k_EvalDepth) return false;
    // Set after the node's own test, so the node of the wanted kind marks only its descendants.
    // Once true it stays true down the path.
    below = below || s->m_ulKind == kind;
    const uint32_t first = *BAS_fn_pGetElement(&g->m_stFirstChild, p);
    const uint32_t count = *BAS_fn_pGetElement(&g->m_stChildCount, p);
    for (uint32_t slot = first; slot < first + count; ++slot) {
        const float l = links[*BAS_fn_pGetElement(&g->m_stChildLink, slot)];
        if (GopBlending(g, b, links, *BAS_fn_pGetElement(&g->m_stChildNode, slot), w * l, below, kind, depth + 1))
            return true;
    }
    return false;
}

bool GopIsBlending(ACT_st_EvalContext* c, ACT_st_GraphBinding* b, uint32_t kind) {
    const ACT_st_CompiledGraph* g = GopGraph(b);
    // Graphs with more links than ACT_k_EvalLinks are refused before their weights are computed
    // into the context's array. An empty graph has no position 0 to start from.
    if (!g || !c || BAS_fn_ulGetCount(&g->m_stLinks) > ACT_k_EvalLinks || BAS_fn_ulGetCount(&g->m_stNodes) == 0)
        return false;
    // The weights must be computed before the walk, which reads them from the context and not from
    // the binding.
    ACT_fn_vComputeLinkWeights(c, b, const_cast<ACT_st_CompiledGraph*>(g), 0.0f);
    return GopBlending(g, b, c->m_afLinkWeights, 0, 1.0f, false, kind, 0);
}

// ---- Manager helpers -------------------------------------------------------------
ACT_st_Manager* GopManager() { return ACT_g_pstManager && ACT_g_pstManager->m_pstBinding ? ACT_g_pstManager : nullptr; }
// Slots are stored group by group. If ACT_k_ManagerSlots were 4, slot 1 of group 2 would be at
// index 2 * 4 + 1 = 9.
uint16_t GopSlot(const ACT_st_Manager* m, uint32_t g, uint32_t s) { return m->m_auwSlotNodes[g * ACT_k_ManagerSlots + s]; }
uint16_t GopSlotLink(const ACT_st_Manager* m, uint32_t g, uint32_t s) {
    return m->m_auwSlotLinks[g * ACT_k_ManagerSlots + s];
}

// Frees group 0 for a new request by moving each group, with its slots and link weights, one place
// back. What the last group held is overwritten.
void GopShiftGroups(ACT_st_Manager* m) {
    ACT_st_GraphBinding* b = m->m_pstBinding;
    // Runs from the second last group down to 0. With three groups, 1 is copied to 2 and then 0 to
    // 1; going upward would spread group 0 over all of them.
    for (uint32_t g = ACT_k_ManagerGroups - 1; g-- > 0;) {
        ACT_fn_vCopyNodeState(b, m->m_auwGroupNodes[g], m->m_auwGroupNodes[g + 1]);
        ACT_fn_vCopyVariable(b, m->m_auwGroupLinks[g], m->m_auwGroupLinks[g + 1]);
        for (uint32_t s = 0; s < ACT_k_ManagerSlots; ++s) {
            ACT_fn_vCopyNodeState(b, GopSlot(m, g, s), GopSlot(m, g + 1, s));
            ACT_fn_vCopyVariable(b, GopSlotLink(m, g, s), GopSlotLink(m, g + 1, s));
        }
    }
    for (uint32_t s = 0; s < ACT_k_ManagerSlots; ++s) {
        // Group 0 still holds what was just copied, so its slots are stopped and their weights
        // zeroed before the caller fills it again.
        ACT_fn_vStopNode(b, GopSlot(m, 0, s));
        ACT_fn_ulSetLinkWeight(b, GopSlotLink(m, 0, s), 0.0f);
    }
}

// Resolves the n-th playing animation node, counted from 0 in array order. The numbering shifts as
// nodes start and finish, so an n should not be kept between updates.
ACT_st_NodeState* GopPlayingState(uint32_t n) {
    ACT_st_Manager* m = GopManager();
    if (!m) return nullptr;
    return GopState(m->m_pstBinding, ACT_fn_uwGetPlayingNode(m->m_pstBinding, n));
}
}  // namespace

uint32_t ACT_fn_ulGetSetFrameCount(const ACT_st_AnimSet* pstSet) { return pstSet ? pstSet->m_uwDuration : 0; }

// ---- Node operations ------------------------------------------------------------
void ACT_fn_vSetNodeAnimation(ACT_st_GraphBinding* pstBinding, const ACT_st_AnimComponent* pstList, uint16_t uwNode,
                              uint16_t uwAction, float fTime) {
    ACT_st_NodeState* s = GopState(pstBinding, uwNode);
    if (!GopKindIn(s, 1u << ACT_k_NodeAnimation)) return;
    ACT_st_AnimSet* set = pstList ? ACT_fn_pResolveAction(pstList, uwAction) : nullptr;
    if (!GopSetUsable(set)) {
        GopClearAnimation(s);
        s->m_ucEvents |= ACT_k_EventTimeSet;
        return;
    }
    GopTakeSet(s, set);
    s->m_uwCurrent = uwAction;
    s->m_uwNext = ACT_fn_uwGetSetSuccessor(pstList, set);
    // Exactly -1.0 means "keep the current time". Other values are clamped, so -0.5 becomes 0 and
    // does not count as the marker.
    if (fTime != -1.0f) {
        s->m_fTime = GopClamp(fTime);
        s->m_ucEvents |= ACT_k_EventTimeSet;
    }
    s->m_ucFlags |= ACT_k_NodeActive;
    // The flag is set when the action is its own successor, which is how a looping action shows up
    // here.
    GopSetFlag(s, ACT_k_NodeContinues, s->m_uwNext == uwAction);
}

// Loads an action like ACT_fn_vSetNodeAnimation but leaves the node inactive, raises no event and
// copies a given time into the leave time as well. The caller has to activate the node afterwards,
// as ACT_fn_vPlayBlendOnMainNode does through the group.
void ACT_fn_vPrepareNodeAnimation(ACT_st_GraphBinding* pstBinding, const ACT_st_AnimComponent* pstList,
                                  uint16_t uwNode, uint16_t uwAction, float fTime) {
    ACT_st_NodeState* s = GopState(pstBinding, uwNode);
    if (!GopKindIn(s, 1u << ACT_k_NodeAnimation)) return;
    ACT_st_AnimSet* set = pstList ? ACT_fn_pResolveAction(pstList, uwAction) : nullptr;
    if (!GopSetUsable(set)) {
        GopClearAnimation(s);
        return;
    }
    GopTakeSet(s, set);
    s->m_uwCurrent = uwAction;
    s->m_uwNext = ACT_fn_uwGetSetSuccessor(pstList, set);
    if (fTime != -1.0f) {
        s->m_fTime = GopClamp(fTime);
        s->m_fLeaveTime = s->m_fTime;
    }
    s->m_ucFlags &= static_cast<uint8_t>(~ACT_k_NodeActive);
    s->m_ucFlags |= ACT_k_NodeContinues;
}

// Records which action follows. The set the node holds now is not replaced, and no reference is
// taken on the resolved one; it serves only for checks and comparison.
void ACT_fn_vSetNodeNextAnimation(ACT_st_GraphBinding* pstBinding, const ACT_st_AnimComponent* pstList,
                                  uint16_t uwNode, uint16_t uwAction) {
    ACT_st_NodeState* s = GopState(pstBinding, uwNode);
    if (!GopKindIn(s, 1u << ACT_k_NodeAnimation)) return;
    ACT_st_AnimSet* set = pstList ? ACT_fn_pResolveAction(pstList, uwAction) : nullptr;
    if (!GopSetUsable(set)) {
        s->m_uwNext = 0xFFFF;
        s->m_ucFlags &= static_cast<uint8_t>(~ACT_k_NodeContinues);
        return;
    }
    s->m_uwNext = uwAction;
    if (GopAnimPlaying(s)) {
        GopSetFlag(s, ACT_k_NodeContinues, set == s->m_pstSet);
    } else {
        // The node is stopped or has run out, so it is made active again from time 0.
        s->m_ucFlags |= ACT_k_NodeActive;
        s->m_fTime = 0.0f;
        GopSetFlag(s, ACT_k_NodeContinues, set != s->m_pstSet);
    }
}

// Has no effect on a node without a set; ACT_fn_vForceNodeDurationScale writes the value in that
// case too.
void ACT_fn_vSetNodeDurationScale(ACT_st_GraphBinding* pstBinding, uint16_t uwNode, float fScale) {
    ACT_st_NodeState* s = GopState(pstBinding, uwNode);
    if (GopKindIn(s, 1u << ACT_k_NodeAnimation) && s->m_pstSet) s->m_fDurationScale = fScale;
}

void ACT_fn_vForceNodeDurationScale(ACT_st_GraphBinding* pstBinding, uint16_t uwNode, float fScale) {
    ACT_st_NodeState* s = GopState(pstBinding, uwNode);
    if (GopKindIn(s, 1u << ACT_k_NodeAnimation)) s->m_fDurationScale = fScale;
}

// A missing node or another kind answers 1.0, the neutral scale.
float ACT_fn_fGetNodeDurationScale(ACT_st_GraphBinding* pstBinding, uint16_t uwNode) {
    ACT_st_NodeState* s = GopState(pstBinding, uwNode);
    return GopKindIn(s, 1u << ACT_k_NodeAnimation) ? s->m_fDurationScale : 1.0f;
}

uint16_t ACT_fn_uwGetNodeAnimation(ACT_st_GraphBinding* pstBinding, uint16_t uwNode) {
    ACT_st_NodeState* s = GopState(pstBinding, uwNode);
    return GopKindIn(s, 1u << ACT_k_NodeAnimation) ? s->m_uwCurrent : 0xFFFF;
}

uint16_t ACT_fn_uwGetNodeNextAnimation(ACT_st_GraphBinding* pstBinding, uint16_t uwNode) {
    ACT_st_NodeState* s = GopState(pstBinding, uwNode);
    return GopKindIn(s, 1u << ACT_k_NodeAnimation) ? s->m_uwNext : 0xFFFF;
}

void ACT_fn_vStopNode(ACT_st_GraphBinding* pstBinding, uint16_t uwNode) {
    ACT_st_NodeState* s = GopState(pstBinding, uwNode);
    if (GopKindIn(s, 1u << ACT_k_NodeAnimation | 1u << ACT_k_NodeBlend | 1u << ACT_k_NodeOverride))
        s->m_ucFlags &= static_cast<uint8_t>(~ACT_k_NodeActive);
}

float ACT_fn_fGetNodeTime(ACT_st_GraphBinding* pstBinding, uint16_t uwNode) {
    ACT_st_NodeState* s = GopState(pstBinding, uwNode);
    return s ? s->m_fTime : 0.0f;
}

// Maps the 0 to 1 time onto frame indexes: with 31 frames, time 0.5 gives 30 * 0.5 = 15. The
// result keeps its fraction, and a set of one frame gives 0.
float ACT_fn_fGetNodeFrame(ACT_st_GraphBinding* pstBinding, uint16_t uwNode) {
    ACT_st_NodeState* s = GopState(pstBinding, uwNode);
    if (!s || s->m_ulKind != ACT_k_NodeAnimation || !s->m_pstSet) return 0.0f;
    const uint32_t frames = ACT_fn_ulGetSetFrameCount(s->m_pstSet);
    return frames > 1 ? static_cast<float>(frames - 1) * s->m_fTime : 0.0f;
}

// Works on every node kind and leaves the active flag alone, so setting a time does not start a
// stopped node.
void ACT_fn_vSetNodeTime(ACT_st_GraphBinding* pstBinding, uint16_t uwNode, float fTime) {
    ACT_st_NodeState* s = GopState(pstBinding, uwNode);
    if (!s) return;
    s->m_fTime = GopClamp(fTime);
    s->m_ucEvents |= ACT_k_EventTimeSet;
}

// Does not check for a set: an animation node without one becomes active but still does not count
// as playing.
void ACT_fn_vStartNode(ACT_st_GraphBinding* pstBinding, uint16_t uwNode, float fTime) {
    ACT_st_NodeState* s = GopState(pstBinding, uwNode);
    if (!GopKindIn(s, 1u << ACT_k_NodeAnimation | 1u << ACT_k_NodeBlend | 1u << ACT_k_NodeOverride)) return;
    if (fTime != -1.0f) {
        s->m_fTime = GopClamp(fTime);
        s->m_ucEvents |= ACT_k_EventTimeSet;
    }
    s->m_ucFlags |= ACT_k_NodeActive;
}

// Marks a blend or override node and everything below it active, giving all of them the same time
// unless fTime is -1.0. Unlike ACT_fn_vStartNode it raises no time event. False means the node is
// missing or of another kind.
bool ACT_fn_bActivateNodeTree(ACT_st_GraphBinding* pstBinding, uint16_t uwNode, float fTime) {
    const uint16_t p = GopPosition(pstBinding, uwNode);
    if (p == 0xFFFF) return false;
    ACT_st_NodeState* s = BAS_fn_pGetElement(&pstBinding->m_stNodes, p);
    if (!GopKindIn(s, 1u << ACT_k_NodeBlend | 1u << ACT_k_NodeOverride)) return false;
    GopWalk(GopGraph(pstBinding), p, 0, [&](uint32_t q) {
        ACT_st_NodeState* t = BAS_fn_pGetElement(&pstBinding->m_stNodes, q);
        t->m_ucFlags |= ACT_k_NodeActive;
        if (fTime != -1.0f) t->m_fTime = GopClamp(fTime);
        return true;
    });
    return true;
}

void ACT_fn_vStopBlendNode(ACT_st_GraphBinding* pstBinding, uint16_t uwNode, float fTime) {
    ACT_st_NodeState* s = GopState(pstBinding, uwNode);
    if (!GopKindIn(s, 1u << ACT_k_NodeBlend | 1u << ACT_k_NodeOverride)) return;
    s->m_ucFlags &= static_cast<uint8_t>(~ACT_k_NodeActive);
    if (fTime != -1.0f) s->m_fTime = GopClamp(fTime);
}

// Chooses which child of a parameter node is selected, named by its link, and sets the remaining
// blend time.
void ACT_fn_vSetParameterNode(ACT_st_GraphBinding* pstBinding, uint16_t uwNode, uint16_t uwLink, float fBlendTime) {
    const uint16_t p = GopPosition(pstBinding, uwNode);
    if (p == 0xFFFF) return;
    ACT_st_NodeState* s = BAS_fn_pGetElement(&pstBinding->m_stNodes, p);
    if (s->m_ulKind != ACT_k_NodeParameter) return;
    const ACT_st_CompiledGraph* g = GopGraph(pstBinding);
    const uint16_t lp = ACT_fn_uwFindLinkPosition(g, uwLink);
    const uint32_t first = *BAS_fn_pGetElement(&g->m_stFirstChild, p);
    const uint32_t count = *BAS_fn_pGetElement(&g->m_stChildCount, p);
    // 0xFF stands for "no child" and remains if the link is unknown or does not leave this node.
    // The blend time is stored even then.
    s->m_ucSelected = 0xFF;
    for (uint32_t i = 0; i < count && lp != 0xFFFF; ++i)
        if (*BAS_fn_pGetElement(&g->m_stChildLink, first + i) == lp) s->m_ucSelected = static_cast<uint8_t>(i);
    s->m_fBlendRemaining = fBlendTime;
}

float ACT_fn_fGetParameterBlendTime(ACT_st_GraphBinding* pstBinding, uint16_t uwNode) {
    ACT_st_NodeState* s = GopState(pstBinding, uwNode);
    return GopKindIn(s, 1u << ACT_k_NodeParameter) ? s->m_fBlendRemaining : 0.0f;
}

// Stores the weight without clamping and returns the link's position, or 255 if there is no such
// link.
uint32_t ACT_fn_ulSetLinkWeight(ACT_st_GraphBinding* pstBinding, uint16_t uwLink, float fValue) {
    const uint16_t lp = ACT_fn_uwFindLinkPosition(GopGraph(pstBinding), uwLink);
    if (lp == 0xFFFF) return 255;
    *BAS_fn_pGetElement(&pstBinding->m_stLinkWeights, lp) = fValue;
    return lp;
}

float ACT_fn_fGetLinkWeight(ACT_st_GraphBinding* pstBinding, uint16_t uwLink) {
    const uint16_t lp = ACT_fn_uwFindLinkPosition(GopGraph(pstBinding), uwLink);
    return lp == 0xFFFF ? 0.0f : *BAS_fn_pGetElement(&pstBinding->m_stLinkWeights, lp);
}

// Copies the whole state between two different nodes of the same kind; in any other case nothing
// changes.
void ACT_fn_vCopyNodeState(ACT_st_GraphBinding* pstBinding, uint16_t uwFrom, uint16_t uwTo) {
    ACT_st_NodeState* from = GopState(pstBinding, uwFrom);
    ACT_st_NodeState* to = GopState(pstBinding, uwTo);
    if (!from || !to || from == to || from->m_ulKind != to->m_ulKind) return;
    if (from->m_ulKind == ACT_k_NodeAnimation) {
        // The struct copy below duplicates the set pointer, so the target needs a reference of its
        // own. Taking it before dropping the old one matters when both nodes hold the same set,
        // whose count could otherwise reach zero in between.
        ACT_fn_vTakeSetReference(nullptr, from->m_pstSet);
        if (to->m_pstSet) ACT_fn_vDropSetReference(nullptr, to->m_pstSet);
    }
    *to = *from;
}

void ACT_fn_vCopyVariable(ACT_st_GraphBinding* pstBinding, uint16_t uwFrom, uint16_t uwTo) {
    const ACT_st_CompiledGraph* g = GopGraph(pstBinding);
    const uint16_t from = ACT_fn_uwFindLinkPosition(g, uwFrom);
    const uint16_t to = ACT_fn_uwFindLinkPosition(g, uwTo);
    if (from == 0xFFFF || to == 0xFFFF) return;
    *BAS_fn_pGetElement(&pstBinding->m_stLinkWeights, to) = *BAS_fn_pGetElement(&pstBinding->m_stLinkWeights, from);
}

// ---- Queries ------------------------------------------------------------------------
bool ACT_fn_bIsNodeTreePlaying(ACT_st_GraphBinding* pstBinding, uint32_t ulPosition) {
    const ACT_st_CompiledGraph* g = GopGraph(pstBinding);
    if (!g || ulPosition >= BAS_fn_ulGetCount(&g->m_stNodes)) return false;
    bool playing = false;
    GopWalk(g, ulPosition, 0, [&](uint32_t q) {
        if (GopNodePlaying(BAS_fn_pGetElement(&pstBinding->m_stNodes, q))) playing = true;
        // Stops descending once something is found; remaining siblings on the way back are only
        // glanced at.
        return !playing;
    });
    return playing;
}

bool ACT_fn_bIsNodeKeyTreePlaying(ACT_st_GraphBinding* pstBinding, uint16_t uwNode) {
    const uint16_t p = GopPosition(pstBinding, uwNode);
    return p != 0xFFFF && ACT_fn_bIsNodeTreePlaying(pstBinding, p);
}

// Compares sets by pointer and looks only at nodes reachable from the root.
bool ACT_fn_bIsAnimSetPlaying(ACT_st_GraphBinding* pstBinding, const ACT_st_AnimSet* pstSet) {
    const ACT_st_CompiledGraph* g = GopGraph(pstBinding);
    if (!g || !pstSet || !BAS_fn_ulGetCount(&g->m_stNodes)) return false;
    bool playing = false;
    GopWalk(g, 0, 0, [&](uint32_t q) {
        const ACT_st_NodeState* s = BAS_fn_pGetElement(&pstBinding->m_stNodes, q);
        if (s->m_ulKind == ACT_k_NodeAnimation && s->m_pstSet == pstSet && GopAnimPlaying(s)) playing = true;
        return !playing;
    });
    return playing;
}

// Scans the array instead of walking the tree, so a node shared by several parents counts once.
uint32_t ACT_fn_ulCountPlayingAnimations(ACT_st_GraphBinding* pstBinding) {
    if (!GopGraph(pstBinding)) return 0;
    uint32_t n = 0;
    for (uint32_t p = 0; p < BAS_fn_ulGetCount(&pstBinding->m_stNodes); ++p) {
        const ACT_st_NodeState* s = BAS_fn_pGetElement(&pstBinding->m_stNodes, p);
        if (s->m_ulKind == ACT_k_NodeAnimation && GopAnimPlaying(s)) ++n;
    }
    return n;
}

uint16_t ACT_fn_uwGetPlayingNode(ACT_st_GraphBinding* pstBinding, uint32_t ulN) {
    const ACT_st_CompiledGraph* g = GopGraph(pstBinding);
    if (!g) return 0xFFFF;
    for (uint32_t p = 0; p < BAS_fn_ulGetCount(&pstBinding->m_stNodes); ++p) {
        const ACT_st_NodeState* s = BAS_fn_pGetElement(&pstBinding->m_stNodes, p);
        // The counter drops only for playing nodes, because && evaluates it last. With ulN = 1 the
        // first playing node lowers it to 0 and the second is returned.
        if (s->m_ulKind == ACT_k_NodeAnimation && GopAnimPlaying(s) && ulN-- == 0)
            return *BAS_fn_pGetElement(&g->m_stNodes, p);
    }
    return 0xFFFF;
}

bool ACT_fn_bIsOverrideBlending(ACT_st_EvalContext* pstContext, ACT_st_GraphBinding* pstBinding) {
    return GopIsBlending(pstContext, pstBinding, ACT_k_NodeOverride);
}

bool ACT_fn_bIsParameterBlending(ACT_st_EvalContext* pstContext, ACT_st_GraphBinding* pstBinding) {
    return GopIsBlending(pstContext, pstBinding, ACT_k_NodeParameter);
}

// Finds which chain entry is playing at a 0 to 1 time by subtracting each entry's frames from the
// frame position. Take A of 11 frames repeated twice, then B of 11 frames once, duration 31: time
// 0.8 gives position 24, A uses 20 and leaves 4, B uses 10, so the answer is B. 0xFF means no
// entry.
uint8_t ACT_fn_ucGetChainEntryAt(const ACT_st_AnimSet* pstSet, float fTime) {
    if (!pstSet || pstSet->m_ucCount == 0) return 0xFF;
    const uint32_t total = ACT_fn_ulGetSetFrameCount(pstSet);
    float position = GopClamp(fTime) * (total > 0 ? static_cast<float>(total - 1) : 0.0f);
    uint32_t entry = 0;
    // A chain that cycles without consuming time must still end.
    for (uint32_t step = 0; step < 256u * 256u && entry < pstSet->m_ucCount; ++step) {
        const ACT_st_AnimSetEntry* e = &pstSet->Entries()[entry];
        // An entry repeated without end holds the rest of the chain's time.
        if (e->m_ucRepeat == 0) return static_cast<uint8_t>(entry);
        const uint32_t frames = e->m_pstAnimation ? e->m_pstAnimation->m_uwLength : 0;
        position -= static_cast<float>(e->m_ucRepeat) * static_cast<float>(frames > 0 ? frames - 1 : 0);
        // The small tolerance absorbs rounding, so a position right on a boundary belongs to the
        // entry that ends there: 20 in the example is still A.
        if (position <= 0.0001f) return static_cast<uint8_t>(entry);
        // The chain follows stored links rather than array order. A next index at or beyond the
        // entry count ends the loop.
        entry = e->m_ucNext;
    }
    return 0xFF;
}

// ---- Manager operations -------------------------------------------------------------
void ACT_fn_vStopManagerNodes() {
    ACT_st_Manager* m = GopManager();
    if (!m) return;
    for (uint32_t g = 0; g < ACT_k_ManagerGroups; ++g) {
        ACT_fn_vStopNode(m->m_pstBinding, m->m_auwGroupNodes[g]);
        ACT_fn_ulSetLinkWeight(m->m_pstBinding, m->m_auwGroupLinks[g], 0.0f);
        for (uint32_t s = 0; s < ACT_k_ManagerSlots; ++s) {
            ACT_fn_vStopNode(m->m_pstBinding, GopSlot(m, g, s));
            ACT_fn_ulSetLinkWeight(m->m_pstBinding, GopSlotLink(m, g, s), 0.0f);
        }
    }
}

// Hard cut: everything is stopped, slot 0 of group 0 is loaded, and the root selects that group
// with no blend time.
void ACT_fn_vPlayOnMainNode(uint16_t uwAction, float fTime) {
    ACT_st_Manager* m = GopManager();
    if (!m) return;
    ACT_st_GraphBinding* b = m->m_pstBinding;
    ACT_fn_vStopManagerNodes();
    ACT_fn_vSetNodeAnimation(b, m->m_pstComponent, GopSlot(m, 0, 0), uwAction, fTime);
    ACT_fn_ulSetLinkWeight(b, GopSlotLink(m, 0, 0), 1.0f);
    // The -1.0 keeps the time that slot 0 has just been given; another value would overwrite it
    // throughout the group.
    ACT_fn_bActivateNodeTree(b, m->m_auwGroupNodes[0], -1.0f);
    ACT_fn_ulSetLinkWeight(b, m->m_auwGroupLinks[0], 1.0f);
    ACT_fn_vSetParameterNode(b, m->m_uwRoot, m->m_auwGroupLinks[0], 0.0f);
}

void ACT_fn_vCrossfadeOnMainNode(uint16_t uwAction, float fTime, float fBlendTime) {
    ACT_st_Manager* m = GopManager();
    if (!m) return;
    // Written as a negation so that NaN, like zero and negative times, falls back to the hard cut.
    if (!(fBlendTime > 0.0f)) {
        ACT_fn_vPlayOnMainNode(uwAction, fTime);
        return;
    }
    ACT_st_GraphBinding* b = m->m_pstBinding;
    // Has to run before slot 0 is loaded, or the new action would be moved back along with the old
    // ones.
    GopShiftGroups(m);
    ACT_fn_vSetNodeAnimation(b, m->m_pstComponent, GopSlot(m, 0, 0), uwAction, fTime);
    ACT_fn_ulSetLinkWeight(b, GopSlotLink(m, 0, 0), 1.0f);
    ACT_fn_bActivateNodeTree(b, m->m_auwGroupNodes[0], -1.0f);
    // The new group starts at weight 0, not 1 as in a hard cut, and the root is handed the blend
    // time for the transition.
    ACT_fn_ulSetLinkWeight(b, m->m_auwGroupLinks[0], 0.0f);
    ACT_fn_vSetParameterNode(b, m->m_uwRoot, m->m_auwGroupLinks[0], fBlendTime);
}

void ACT_fn_vPlayBlendOnMainNode(uint16_t uwA, uint16_t uwB, float fWeightB, float fValue) {
    ACT_st_Manager* m = GopManager();
    if (!m) return;
    ACT_st_GraphBinding* b = m->m_pstBinding;
    ACT_fn_vStopManagerNodes();
    // Both slots are prepared inactive and become active together when the group is activated
    // below.
    ACT_fn_vPrepareNodeAnimation(b, m->m_pstComponent, GopSlot(m, 0, 0), uwA, -1.0f);
    ACT_fn_vPrepareNodeAnimation(b, m->m_pstComponent, GopSlot(m, 0, 1), uwB, -1.0f);
    ACT_fn_vSetNodeDurationScale(b, GopSlot(m, 0, 0), fValue);
    ACT_fn_vSetNodeDurationScale(b, GopSlot(m, 0, 1), fValue);
    ACT_fn_ulSetLinkWeight(b, GopSlotLink(m, 0, 0), 1.0f);
    ACT_fn_ulSetLinkWeight(b, GopSlotLink(m, 0, 1), fWeightB);
    ACT_fn_bActivateNodeTree(b, m->m_auwGroupNodes[0], fValue);
    ACT_fn_ulSetLinkWeight(b, m->m_auwGroupLinks[0], 1.0f);
    ACT_fn_vSetParameterNode(b, m->m_uwRoot, m->m_auwGroupLinks[0], 0.0f);
}

// Like ACT_fn_vCrossfadeOnMainNode, but fills two slots of group 0 with the same start time. Slot
// 0 has weight 1 and slot 1 has fWeightB.
void ACT_fn_vCrossfadeBlendOnMainNode(uint16_t uwA, uint16_t uwB, float fWeightB, float fTime, float fBlendTime) {
    ACT_st_Manager* m = GopManager();
    if (!m) return;
    if (!(fBlendTime > 0.0f)) {
        ACT_fn_vPlayBlendOnMainNode(uwA, uwB, fWeightB, fTime);
        return;
    }
    ACT_st_GraphBinding* b = m->m_pstBinding;
    GopShiftGroups(m);
    ACT_fn_vSetNodeAnimation(b, m->m_pstComponent, GopSlot(m, 0, 0), uwA, fTime);
    ACT_fn_vSetNodeAnimation(b, m->m_pstComponent, GopSlot(m, 0, 1), uwB, fTime);
    ACT_fn_ulSetLinkWeight(b, GopSlotLink(m, 0, 0), 1.0f);
    ACT_fn_ulSetLinkWeight(b, GopSlotLink(m, 0, 1), fWeightB);
    ACT_fn_bActivateNodeTree(b, m->m_auwGroupNodes[0], -1.0f);
    ACT_fn_ulSetLinkWeight(b, m->m_auwGroupLinks[0], 0.0f);
    ACT_fn_vSetParameterNode(b, m->m_uwRoot, m->m_auwGroupLinks[0], fBlendTime);
}

// Starts the action at once if nothing in the graph is playing. Otherwise it only becomes the
// successor of slot 0, and fTime is not used.
void ACT_fn_vQueueOnMainNode(uint16_t uwAction, float fTime) {
    ACT_st_Manager* m = GopManager();
    if (!m) return;
    if (!ACT_fn_bIsNodeTreePlaying(m->m_pstBinding, 0)) {
        ACT_fn_vPlayOnMainNode(uwAction, fTime);
        return;
    }
    ACT_fn_vSetNodeNextAnimation(m->m_pstBinding, m->m_pstComponent, GopSlot(m, 0, 0), uwAction);
}

void ACT_fn_vQueueBlendOnMainNode(uint16_t uwA, uint16_t uwB, float fWeightB, float fValue) {
    ACT_st_Manager* m = GopManager();
    if (!m) return;
    if (!ACT_fn_bIsNodeTreePlaying(m->m_pstBinding, 0)) {
        ACT_fn_vPlayBlendOnMainNode(uwA, uwB, fWeightB, fValue);
        return;
    }
    ACT_fn_vSetNodeNextAnimation(m->m_pstBinding, m->m_pstComponent, GopSlot(m, 0, 0), uwA);
    ACT_fn_vSetNodeNextAnimation(m->m_pstBinding, m->m_pstComponent, GopSlot(m, 0, 1), uwB);
}

void ACT_fn_vSetMainFrame(float fFrame) {
    ACT_st_Manager* m = GopManager();
    if (!m || !m->m_pstComponent) return;
    const uint16_t id = ACT_fn_uwGetNodeAnimation(m->m_pstBinding, GopSlot(m, 0, 0));
    const uint32_t frames = ACT_fn_ulGetSetFrameCount(ACT_fn_pResolveAction(m->m_pstComponent, id));
    // Frame 15 of a 31-frame set becomes time 15 / 30 = 0.5. It is applied to the whole group,
    // which keeps its slots in step; sets of one frame are skipped to avoid dividing by zero.
    if (frames > 1) ACT_fn_bActivateNodeTree(m->m_pstBinding, m->m_auwGroupNodes[0], fFrame / float(frames - 1));
}

void ACT_fn_vSetPlayingWeight(uint32_t ulN, float fWeight) {
    ACT_st_Manager* m = GopManager();
    if (!m) return;
    const uint16_t node = ACT_fn_uwGetPlayingNode(m->m_pstBinding, ulN);
    if (node == 0xFFFF) return;
    for (uint32_t g = 0; g < ACT_k_ManagerGroups; ++g)
        for (uint32_t s = 0; s < ACT_k_ManagerSlots; ++s) {
            if (GopSlot(m, g, s) != node) continue;
            // For slot 0 of an older group the weight goes to the group's link, so it scales that
            // whole group. Other slots, and slot 0 of group 0, use their own link.
            const uint16_t link = (s > 0 || g == 0) ? GopSlotLink(m, g, s) : m->m_auwGroupLinks[g];
            ACT_fn_ulSetLinkWeight(m->m_pstBinding, link, fWeight);
            return;
        }
}

// ---- Manager queries ---------------------------------------------------------------
bool ACT_fn_bIsManagerPlaying() {
    ACT_st_Manager* m = GopManager();
    return m && ACT_fn_bIsNodeTreePlaying(m->m_pstBinding, 0);
}

// Also true when there is no manager.
bool ACT_fn_bIsManagerIdle() { return !ACT_fn_bIsManagerPlaying(); }

bool ACT_fn_bIsManagerSetPlaying(const ACT_st_AnimSet* pstSet) {
    ACT_st_Manager* m = GopManager();
    return m && ACT_fn_bIsAnimSetPlaying(m->m_pstBinding, pstSet);
}

uint32_t ACT_fn_ulManagerPlayingCount() {
    ACT_st_Manager* m = GopManager();
    return m ? ACT_fn_ulCountPlayingAnimations(m->m_pstBinding) : 0;
}

float ACT_fn_fManagerFirstPlayingTime() {
    const ACT_st_NodeState* s = GopPlayingState(0);
    return s ? s->m_fTime : 0.0f;
}

float ACT_fn_fManagerMainFrame() {
    ACT_st_Manager* m = GopManager();
    return m ? ACT_fn_fGetNodeFrame(m->m_pstBinding, GopSlot(m, 0, 0)) : 0.0f;
}

float ACT_fn_fManagerSecondWeight() {
    ACT_st_Manager* m = GopManager();
    return m ? ACT_fn_fGetLinkWeight(m->m_pstBinding, GopSlotLink(m, 0, 1)) : 0.0f;
}

float ACT_fn_fManagerBlendTime() {
    ACT_st_Manager* m = GopManager();
    return m ? ACT_fn_fGetParameterBlendTime(m->m_pstBinding, m->m_uwRoot) : 0.0f;
}

// Reports the component's speed only while something plays; 0 stands for both "idle" and "no
// manager".
float ACT_fn_fManagerTimeScale() {
    ACT_st_Manager* m = GopManager();
    return m && m->m_pstComponent && ACT_fn_bIsManagerPlaying() ? m->m_pstComponent->m_fSpeed : 0.0f;
}

uint16_t ACT_fn_uwManagerPlayingAction(uint32_t ulN) {
    const ACT_st_NodeState* s = GopPlayingState(ulN);
    return s ? s->m_uwCurrent : 0xFFFF;
}

uint16_t ACT_fn_uwManagerPlayingNextAction(uint32_t ulN) {
    const ACT_st_NodeState* s = GopPlayingState(ulN);
    return s ? s->m_uwNext : 0xFFFF;
}

// Returns the node's own pointer without taking a reference, so the caller must take one to keep
// the set beyond the node's use of it.
ACT_st_AnimSet* ACT_fn_pManagerPlayingSet(uint32_t ulN) {
    const ACT_st_NodeState* s = GopPlayingState(ulN);
    return s ? s->m_pstSet : nullptr;
}

float ACT_fn_fManagerActionFrames(uint16_t uwAction) {
    ACT_st_Manager* m = GopManager();
    if (!m || !m->m_pstComponent) return 0.0f;
    // 0xFFFF asks for the action now on slot 0 of group 0. The length comes from resolving the
    // action again, whereas ACT_fn_fManagerPlayingFrames reads the set the node holds.
    if (uwAction == 0xFFFF) uwAction = ACT_fn_uwGetNodeAnimation(m->m_pstBinding, GopSlot(m, 0, 0));
    return static_cast<float>(ACT_fn_ulGetSetFrameCount(ACT_fn_pResolveAction(m->m_pstComponent, uwAction)));
}

float ACT_fn_fManagerPlayingFrames(uint32_t ulN) {
    const ACT_st_NodeState* s = GopPlayingState(ulN);
    return s ? static_cast<float>(ACT_fn_ulGetSetFrameCount(s->m_pstSet)) : 0.0f;
}

uint8_t ACT_fn_ucManagerPlayingEntry(uint32_t ulN) {
    const ACT_st_NodeState* s = GopPlayingState(ulN);
    return s ? ACT_fn_ucGetChainEntryAt(s->m_pstSet, s->m_fTime) : 0xFF;
}

const ACT_st_AnimSetEntry* ACT_fn_pManagerPlayingEntry(uint32_t ulN) {
    const ACT_st_NodeState* s = GopPlayingState(ulN);
    if (!s) return nullptr;
    const uint8_t entry = ACT_fn_ucGetChainEntryAt(s->m_pstSet, s->m_fTime);
    // 0xFF has to be caught before indexing. The pointer refers to storage inside the set and is
    // valid only as long as the set is.
    return entry == 0xFF ? nullptr : &s->m_pstSet->Entries()[entry];
}
