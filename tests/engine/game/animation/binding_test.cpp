// Action-graph binding, the per-frame evaluation of weights and times, and
// the graph operations (node, query and manager operations).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/game/animation/detail/ACT_AnimComponent.h"
#include "engine/game/animation/detail/ACT_AnimSet.h"
#include "engine/game/animation/detail/ACT_Binding.h"
#include "engine/game/animation/detail/ACT_Graph.h"
#include "engine/game/animation/detail/ACT_GraphOps.h"
#include "engine/game/animation/detail/ACT_Module.h"
#include "engine/game/animation/detail/ACT_SetPlayback.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tests/engine/game/animation/AnimModuleKit.h"
#include "tests/engine/game/animation/SetListKit.h"
#include "tests/kit/CompactionKit.h"

namespace {

// A one-entry set over an animation of `frames` frames at 30 per second
// (play length (frames - 1) / 30 s); successor offset 0xFF for none.
ACT_st_AnimSet* bntSet(uint16_t frames, uint8_t successor = 0xFF) {
    // MEM_fn_pvAlloc is not relied on to return cleared memory, so both blocks are zeroed before
    // the fields that matter are filled in. The one reference counted here belongs to the set
    // entry that receives the pointer below.
    auto* a = static_cast<ACT_st_Animation*>(MEM_fn_pvAlloc(sizeof(ACT_st_Animation)));
    std::memset(a, 0, sizeof(*a));
    a->m_uwReferenceCount = 1;
    a->m_uwLength = frames;
    a->m_fRate = 30.0f;
    // The set and its entry share a single block, because Entries() addresses the memory right
    // behind the head. The size and the memset both have to include the entry; a second entry
    // would need both enlarged along with m_ucCount.
    auto* s = static_cast<ACT_st_AnimSet*>(MEM_fn_pvAlloc(sizeof(ACT_st_AnimSet) + sizeof(ACT_st_AnimSetEntry)));
    std::memset(s, 0, sizeof(*s) + sizeof(ACT_st_AnimSetEntry));
    s->m_uwReferenceCount = 1;   // the list's
    s->m_uwDuration = frames;
    s->m_ucCount = 1;
    s->m_ucSetByte = successor;
    s->Entries()[0] = {1, 30, ACT_k_EndOfChain, 0, 0, a};
    return s;
}

// Fixture with one component and one evaluation context. A test builds nodes and links and calls
// bind, or selects the component to use the manager's graph; it then steps with animate and reads
// results back by node or link id. Stored weights come from ACT_fn_fGetLinkWeight, while
// effective, accumulated and duration read what the last animate left in the context, so they mean
// nothing before the first one.
class GraphEvalTest : public animkit::ModuleTest {
protected:
    void SetUp() override {
        animkit::OpenModule();
        m_pstComponent = ACT_fn_pNewAnimComponent();
        // 100: 1 s; 101: 3 s; 102: 1 s that loops on itself; 103: 1 s followed by 101.
        m_pstComponent->m_pstList = setlistkit::NewList(100, 0xFF, {bntSet(31), bntSet(91), bntSet(31, 2), bntSet(31, 1)});
        m_pstContext = ACT_fn_pNewEvalContext(nullptr);
        m_pstContext->m_pstComponent = m_pstComponent;
        // The binding is a member of the component, not a block of its own, so this pointer lives
        // exactly as long as the component and must not be deleted separately.
        m_pstBinding = &m_pstComponent->m_stBinding;
    }
    // The selection goes first because the manager keeps a pointer to the selected component,
    // which the next line frees. The module closes last, after everything that was created in it.
    void TearDown() override {
        ACT_fn_vClearSelection();
        ACT_fn_vDeleteAnimComponent(m_pstComponent);
        ACT_fn_vDeleteEvalContext(m_pstContext);
        animkit::CloseModule();
    }
    const ACT_st_CompiledGraph* graph() const { return ACT_fn_pGetCompiledGraph(m_pstBinding->m_ulGraph); }
    // Tests hold the ids handed out by ACT_fn_uwAllocNode, but the compiled graph stores its nodes
    // in an order of its own. Arrays in the binding and the context are indexed by position, so
    // each lookup has to be translated through here first.
    uint16_t position(uint16_t node) const { return ACT_fn_uwFindNodePosition(graph(), node); }
    ACT_st_NodeState* state(uint16_t node) { return ACT_fn_pGetNodeState(m_pstBinding, position(node)); }
    // The weight after evaluation, which can differ from the stored one. Under an override node
    // whose second child is set to 0.25, the first child stores 1.0 but gets an effective 0.75.
    float effective(uint16_t link) const { return m_pstContext->m_afLinkWeights[ACT_fn_uwFindLinkPosition(graph(), link)]; }
    float accumulated(uint16_t node) const { return m_pstContext->m_astNodes[position(node)].m_fWeight; }
    float duration(uint16_t node) const { return m_pstContext->m_astNodes[position(node)].m_fDuration; }
    // Compiles the nodes reachable from root and attaches the result to the component; 0xFFFF as
    // graph index means that nothing is bound. A failed ASSERT leaves just this helper, not the
    // calling test, so the test would run on with an unbound graph.
    void bind(uint16_t root) {
        ACT_fn_vBindCompiledGraph(m_pstBinding, root, 0xFFFF);
        ASSERT_NE(m_pstBinding->m_ulGraph, 0xFFFFu);
    }
    void animate(float dt) { ACT_fn_vAnimateGraph(m_pstContext, m_pstBinding, dt); }

    ACT_st_AnimComponent* m_pstComponent = nullptr;
    ACT_st_EvalContext* m_pstContext = nullptr;
    ACT_st_GraphBinding* m_pstBinding = nullptr;
};

// The last child takes its stored weight and the first one gets what is left of 1. With 0.2 and
// 0.25 stored, the second keeps 0.25 and the first ends at 1 - 0.25 = 0.75; its own 0.2 plays no
// part.
TEST_F(GraphEvalTest, OverrideGivesPriorityToTheLastChild) {
    const uint16_t root = ACT_fn_uwAllocNode(ACT_k_NodeOverride, 0);
    const uint16_t la = ACT_fn_uwCreateLink(ACT_fn_uwAllocNode(ACT_k_NodeAnimation, 0), root, 0xFF, 0xFFFF);
    const uint16_t lb = ACT_fn_uwCreateLink(ACT_fn_uwAllocNode(ACT_k_NodeAnimation, 0), root, 0xFF, 0xFFFF);
    bind(root);
    struct Case {
        float storedFirst, storedSecond, first, second;
    } cases[] = {{0.3f, 0.5f, 0.5f, 0.5f}, {0.7f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.2f, 0.25f, 0.75f, 0.25f}};
    for (const Case& c : cases) {
        ACT_fn_ulSetLinkWeight(m_pstBinding, la, c.storedFirst);
        ACT_fn_ulSetLinkWeight(m_pstBinding, lb, c.storedSecond);
        animate(1.0f / 30.0f);
        EXPECT_FLOAT_EQ(effective(la), c.first) << "second stored " << c.storedSecond;
        EXPECT_FLOAT_EQ(effective(lb), c.second);
        // Evaluation puts the first child's stored weight back to 1, whatever was set before. That
        // is why the first column of the table varies without showing up in the expected values.
        EXPECT_FLOAT_EQ(ACT_fn_fGetLinkWeight(m_pstBinding, la), 1.0f);   // the first child's stored weight
    }
}

// Selecting a link starts a linear fade that moves by dt / blend in each frame. At 30 frames per
// second a blend of 0.1 s gives 1/3, 2/3 and then 1, so two frames fall short and the third
// arrives; 0.3 s needs nine frames.
TEST_F(GraphEvalTest, ParameterNodeCrossfadesOverItsBlendTime) {
    const uint16_t root = ACT_fn_uwAllocNode(ACT_k_NodeParameter, 0);
    const uint16_t la = ACT_fn_uwCreateLink(ACT_fn_uwAllocNode(ACT_k_NodeAnimation, 0), root, 0xFF, 0xFFFF);
    const uint16_t lb = ACT_fn_uwCreateLink(ACT_fn_uwAllocNode(ACT_k_NodeAnimation, 0), root, 0xFF, 0xFFFF);
    bind(root);
    struct Case {
        float blend;
        int framesBefore;   // frames still short of the target
    } cases[] = {{0.3f, 8}, {0.0f, 0}, {0.1f, 2}};
    for (const Case& c : cases) {
        // Each case starts from la at full weight. A blend time of 0 makes the switch complete in
        // the next evaluation, so nothing of the previous case's fade is left over.
        ACT_fn_vSetParameterNode(m_pstBinding, root, la, 0.0f);
        animate(1.0f / 30.0f);
        ASSERT_EQ(effective(la), 1.0f);
        ACT_fn_vSetParameterNode(m_pstBinding, root, lb, c.blend);
        for (int i = 0; i < c.framesBefore; ++i) {
            animate(1.0f / 30.0f);
            EXPECT_LT(effective(lb), 1.0f) << "blend " << c.blend << " frame " << i;
            EXPECT_NEAR(effective(lb) + effective(la), 1.0f, 1e-5);
            // The division by the blend time is not reached for the 0.0 case, since that case has
            // no frames before the target and the loop body does not run.
            EXPECT_NEAR(effective(lb), (i + 1) / (c.blend * 30.0f), 1e-4);   // linear
        }
        // The arriving frame. The comparison is exact on purpose: the weights have to land on 1
        // and 0 without a rounding remainder, and the remaining blend time has to read 0, which
        // marks the fade as finished.
        animate(1.0f / 30.0f);
        EXPECT_EQ(effective(lb), 1.0f) << "blend " << c.blend;
        EXPECT_EQ(effective(la), 0.0f);
        EXPECT_EQ(ACT_fn_fGetParameterBlendTime(m_pstBinding, root), 0.0f);
    }
}

// A blend node advances one common time for its children. With equal weights the duration is (1 +
// 3) / 2 = 2 s, so half a second moves the time by 0.25.
TEST_F(GraphEvalTest, BlendNodeRunsOnTheWeightedDurationAndChildrenFollow) {
    const uint16_t root = ACT_fn_uwAllocNode(ACT_k_NodeBlend, 0);
    const uint16_t a = ACT_fn_uwAllocNode(ACT_k_NodeAnimation, 0);
    const uint16_t b = ACT_fn_uwAllocNode(ACT_k_NodeAnimation, 0);
    const uint16_t la = ACT_fn_uwCreateLink(a, root, 0xFF, 0xFFFF);
    const uint16_t lb = ACT_fn_uwCreateLink(b, root, 0xFF, 0xFFFF);
    bind(root);
    ACT_fn_vSetNodeAnimation(m_pstBinding, m_pstComponent, a, 100, 0.0f);   // 1 s
    ACT_fn_vSetNodeAnimation(m_pstBinding, m_pstComponent, b, 101, 0.0f);   // 3 s
    ACT_fn_ulSetLinkWeight(m_pstBinding, la, 1.0f);
    ACT_fn_ulSetLinkWeight(m_pstBinding, lb, 1.0f);
    animate(0.5f);
    EXPECT_FLOAT_EQ(duration(a), 1.0f);
    EXPECT_FLOAT_EQ(duration(b), 3.0f);
    EXPECT_FLOAT_EQ(duration(root), 2.0f);
    EXPECT_FLOAT_EQ(state(root)->m_fTime, 0.25f);
    // Node time is a fraction of the play length, not seconds. Both children take the root's 0.25;
    // running on their own they would have reached 0.5 and about 0.17, and the two motions would
    // drift out of step.
    EXPECT_FLOAT_EQ(state(a)->m_fTime, 0.25f);
    EXPECT_FLOAT_EQ(state(b)->m_fTime, 0.25f);
    // Weight 3 on the long one: (1 + 9) / 4.
    ACT_fn_ulSetLinkWeight(m_pstBinding, lb, 3.0f);
    // A step of 0 recomputes weights and durations without moving any time, which makes the new
    // duration visible on its own.
    animate(0.0f);
    EXPECT_FLOAT_EQ(duration(root), 2.5f);
}

// Covers what happens when time runs past the end of an animation. From 0, a step of 1.2 s through
// a 1 s animation leaves an excess of 0.2. For 103 this excess is carried into 101 as a fraction,
// so in the 3 s animation it stands for 0.6 s.
TEST_F(GraphEvalTest, AnimationNodeEndsOrLoopsAndChains) {
    struct Case {
        uint16_t action;
        float dt;
        bool active;
        float time;
        uint16_t current;
    } cases[] = {
        {100, 1.2f, false, 1.0f, 100},   // no successor: stops at its end
        {102, 1.2f, true, 0.2f, 102},    // itself as successor: wraps and plays on
        {103, 1.2f, true, 0.2f, 101},    // another successor: takes it over
        {100, 0.4f, true, 0.4f, 100},
    };
    for (const Case& c : cases) {
        const uint16_t node = ACT_fn_uwAllocNode(ACT_k_NodeAnimation, 0);
        // A single animation node can be the root of a graph. Each case binds a fresh node, so the
        // flags and the time of the previous case do not reach it.
        bind(node);
        ACT_fn_vSetNodeAnimation(m_pstBinding, m_pstComponent, node, c.action, 0.0f);
        animate(c.dt);
        EXPECT_EQ((state(node)->m_ucFlags & ACT_k_NodeActive) != 0, c.active) << "action " << c.action;
        EXPECT_NEAR(state(node)->m_fTime, c.time, 1e-5) << "action " << c.action;
        EXPECT_EQ(ACT_fn_uwGetNodeAnimation(m_pstBinding, node), c.current);
        EXPECT_EQ(state(node)->m_ucEvents, 0);   // cleared after every evaluation
    }
}

// Each case starts at 0.1 of a 1 s animation. A step of -0.3 s gives -0.2: action 100 stops at 0
// and turns inactive, while 102 wraps round to 0.8. A step of -0.05 s stays inside and just lands
// on 0.05.
TEST_F(GraphEvalTest, NegativeTimeRunsBackwards) {
    struct Case {
        uint16_t action;   // 100 ends; 102 continues into itself
        float dt;
        bool active;
        float time;
    } cases[] = {{100, -0.3f, false, 0.0f}, {102, -0.3f, true, 0.8f}, {100, -0.05f, true, 0.05f}};
    for (const Case& c : cases) {
        const uint16_t node = ACT_fn_uwAllocNode(ACT_k_NodeAnimation, 0);
        bind(node);
        ACT_fn_vSetNodeAnimation(m_pstBinding, m_pstComponent, node, c.action, 0.1f);
        animate(c.dt);
        EXPECT_EQ((state(node)->m_ucFlags & ACT_k_NodeActive) != 0, c.active) << "action " << c.action;
        EXPECT_NEAR(state(node)->m_fTime, c.time, 1e-5) << "action " << c.action;
    }
}

// A node reached over several links receives the sum of their weights: shared gets 0.5 + 0.25 =
// 0.75. The sums are not scaled to 1 across the children, as masked has the full 1.0 at the same
// time.
TEST_F(GraphEvalTest, WeightsAccumulateOverPathsAndPruneTinyLinks) {
    const uint16_t root = ACT_fn_uwAllocNode(ACT_k_NodeBlend, 0);
    const uint16_t shared = ACT_fn_uwAllocNode(ACT_k_NodeAnimation, 0);
    const uint16_t tiny = ACT_fn_uwAllocNode(ACT_k_NodeAnimation, 0);
    const uint16_t masked = ACT_fn_uwAllocNode(ACT_k_NodeAnimation, 0);
    const uint16_t l1 = ACT_fn_uwCreateLink(shared, root, 0xFF, 0xFFFF);
    const uint16_t l2 = ACT_fn_uwCreateLink(shared, root, 0xFF, 0xFFFF);
    const uint16_t l3 = ACT_fn_uwCreateLink(tiny, root, 0xFF, 0xFFFF);
    // The third argument names the link's channel set, and 0xFF means none. The set leaves the
    // node's own weight at 1.0 and scales just its channel values.
    const uint16_t l4 = ACT_fn_uwCreateLink(masked, root, 5, 0xFFFF);
    ACT_fn_pGetPoolChannelBlock(5)->m_afValues[0] = 0.5f;   // section 0 of channel set 5
    bind(root);
    struct Case {
        uint16_t node;
        float expected;
    } cases[] = {{shared, 0.75f}, {tiny, 0.0f}, {masked, 1.0f}};
    ACT_fn_ulSetLinkWeight(m_pstBinding, l1, 0.5f);
    ACT_fn_ulSetLinkWeight(m_pstBinding, l2, 0.25f);
    // 0.0000005 is above zero but below the pruning limit, so the node has to end at exactly 0.
    // EXPECT_FLOAT_EQ would not accept 0.0000005 in place of 0.
    ACT_fn_ulSetLinkWeight(m_pstBinding, l3, 0.0000005f);
    ACT_fn_ulSetLinkWeight(m_pstBinding, l4, 1.0f);
    animate(0.0f);
    for (const Case& c : cases) EXPECT_FLOAT_EQ(accumulated(c.node), c.expected) << "node " << c.node;
    const ACT_st_ChannelBlock& channels = m_pstContext->m_astNodes[position(masked)].m_stChannels;
    EXPECT_FLOAT_EQ(channels.m_afValues[0], 0.5f);   // weight x the link's channel set
    EXPECT_FLOAT_EQ(channels.m_afValues[1], 1.0f);
    // Links without a channel set pass their plain weight into the channels, so the channel value
    // of the shared node equals its accumulated weight.
    EXPECT_FLOAT_EQ(m_pstContext->m_astNodes[position(shared)].m_stChannels.m_afValues[0], 0.75f);
}

// One control value drives several targets, each with its own conversion. From 0.25, the one-minus
// link target becomes 0.75 and the negated duration scale -0.25. The target with id 999 is not in
// the graph and is passed over without disturbing the others.
TEST_F(GraphEvalTest, ControlsDriveLinksAndDurationScales) {
    const uint16_t root = ACT_fn_uwAllocNode(ACT_k_NodeBlend, 0);
    const uint16_t leaf = ACT_fn_uwAllocNode(ACT_k_NodeAnimation, 0);
    const uint16_t link = ACT_fn_uwCreateLink(leaf, root, 0xFF, 0xFFFF);
    bind(root);
    // The new element is cleared so that its target array starts out empty before anything is
    // pushed. The pointer stays usable during the pushes because they grow the control's own
    // array, not the one that holds the control.
    ACT_st_GraphControl* control = BAS_fn_pAppend(&m_pstBinding->m_stControls);
    std::memset(control, 0, sizeof(*control));
    const ACT_st_ControlTarget targets[] = {{link, ACT_k_TargetLink | ACT_k_TargetOneMinus},
                                            {leaf, ACT_k_TargetDurationScale | ACT_k_TargetNegated},
                                            {999, ACT_k_TargetLink | ACT_k_TargetValue}};
    for (const ACT_st_ControlTarget& t : targets) BAS_fn_ulPushValue(&control->m_stTargets, &t);
    // The targets are written during this call; no evaluation is needed before the link weight and
    // the duration scale show the new value.
    ACT_fn_vSetControlValue(m_pstBinding, 0, 0.25f);
    EXPECT_FLOAT_EQ(ACT_fn_fGetLinkWeight(m_pstBinding, link), 0.75f);
    EXPECT_FLOAT_EQ(state(leaf)->m_fDurationScale, -0.25f);
    EXPECT_FLOAT_EQ(control->m_fValue, 0.25f);
    ACT_fn_vSetControlValue(m_pstBinding, 5, 1.0f);   // no such control: nothing
}

// ---- Operations --------------------------------------------------------------------------
TEST_F(GraphEvalTest, NodeTimesAndQueriesOfWrongKeys) {
    // Selecting the component binds the manager's graph to it, so the node and link ids kept in
    // the manager are valid for m_pstBinding from here on.
    ACT_fn_vSelectObject(m_pstComponent);
    const ACT_st_Manager* m = ACT_g_pstManager;
    const uint16_t slot = m->m_auwSlotNodes[0];
    // Node times are clamped to the range 0 to 1 when they are set: 1.5 is stored as 1.0 and -7.0
    // as 0.0.
    struct Case {
        float given, stored;
    } cases[] = {{1.5f, 1.0f}, {-1.0f, 0.0f}, {0.25f, 0.25f}, {-7.0f, 0.0f}};
    for (const Case& c : cases) {
        ACT_fn_vSetNodeTime(m_pstBinding, slot, c.given);
        EXPECT_EQ(ACT_fn_fGetNodeTime(m_pstBinding, slot), c.stored) << c.given;
    }
    // Wrong keys are answered with fixed values instead of failing: 255 from the setter and weight
    // 0 for an absent link, 0xFFFF as animation and a neutral scale of 1 for a node of another
    // kind.
    EXPECT_EQ(ACT_fn_ulSetLinkWeight(m_pstBinding, 1000, 1.0f), 255u);   // not in the graph
    EXPECT_EQ(ACT_fn_fGetLinkWeight(m_pstBinding, 1000), 0.0f);
    EXPECT_EQ(ACT_fn_uwGetNodeAnimation(m_pstBinding, m->m_uwRoot), 0xFFFF);   // wrong kind
    EXPECT_EQ(ACT_fn_fGetNodeDurationScale(m_pstBinding, m->m_uwRoot), 1.0f);
    ACT_fn_vPlayOnMainNode(100, 0.0f);
    // The second argument counts through the playing animations, it is not a slot number. With one
    // playing, index 0 finds the first slot and index 1 yields 0xFFFF.
    EXPECT_EQ(ACT_fn_uwGetPlayingNode(m_pstBinding, 0), slot);
    EXPECT_EQ(ACT_fn_uwGetPlayingNode(m_pstBinding, 1), 0xFFFF);
    EXPECT_EQ(ACT_fn_ulManagerPlayingCount(), 1u);
    EXPECT_EQ(ACT_fn_fManagerActionFrames(0xFFFF), 31.0f);
    // An unknown action is no animation: the slot is emptied.
    ACT_fn_vSetNodeAnimation(m_pstBinding, m_pstComponent, slot, 99, 0.5f);
    EXPECT_EQ(ACT_fn_uwGetNodeAnimation(m_pstBinding, slot), 0xFFFF);
    EXPECT_EQ(ACT_fn_ulManagerPlayingCount(), 0u);
}

// Each crossfade moves the groups up by one and fades a new action in on group 0. After half of
// the blend time a group pushed up has lost half of its weight: 0.5 becomes 0.25, then 0.125. The
// last step starts nothing new, so the running fade completes at 1, 0, 0.
TEST_F(GraphEvalTest, ThreeCrossfadesMoveTheGroupsUp) {
    ACT_fn_vSelectObject(m_pstComponent);
    const ACT_st_Manager* m = ACT_g_pstManager;
    auto groupWeight = [&](int g) { return ACT_fn_fGetLinkWeight(m_pstBinding, m->m_auwGroupLinks[g]); };
    struct Step {
        uint16_t action;   // 0: no new crossfade
        float g0, g1, g2;  // root link weights after 0.25 s
    } steps[] = {{100, 0.5f, 0.0f, 0.0f}, {101, 0.5f, 0.25f, 0.0f}, {103, 0.5f, 0.25f, 0.125f}, {0, 1.0f, 0.0f, 0.0f}};
    for (const Step& s : steps) {
        if (s.action) ACT_fn_vCrossfadeOnMainNode(s.action, 0.0f, 0.5f);
        animate(0.25f);
        EXPECT_NEAR(groupWeight(0), s.g0, 1e-5) << "after " << s.action;
        EXPECT_NEAR(groupWeight(1), s.g1, 1e-5) << "after " << s.action;
        EXPECT_NEAR(groupWeight(2), s.g2, 1e-5) << "after " << s.action;
    }
    // Slots 0, 5 and 10 are the first slots of the three groups. The newest action sits in group 0
    // and the oldest in group 2, and the faded-out groups keep their animations even at weight 0.
    EXPECT_EQ(ACT_fn_uwGetNodeAnimation(m_pstBinding, m->m_auwSlotNodes[0]), 103);
    EXPECT_EQ(ACT_fn_uwGetNodeAnimation(m_pstBinding, m->m_auwSlotNodes[5]), 101);
    EXPECT_EQ(ACT_fn_uwGetNodeAnimation(m_pstBinding, m->m_auwSlotNodes[10]), 100);
    // The shifted copies hold their own references: list's one plus the slot's.
    EXPECT_EQ(ACT_fn_pResolveAction(m_pstComponent, 100)->m_uwReferenceCount, 2);
}

TEST_F(GraphEvalTest, QueueStartsAnIdleGraphAndChainsOnAPlayingOne) {
    ACT_fn_vSelectObject(m_pstComponent);
    const uint16_t slot = ACT_g_pstManager->m_auwSlotNodes[0];
    // A new binding's group nodes are active at time 0, which counts as
    // playing: the graph is idle once they are stopped.
    EXPECT_TRUE(ACT_fn_bIsManagerPlaying());
    ACT_fn_vStopManagerNodes();
    EXPECT_FALSE(ACT_fn_bIsManagerPlaying());
    ACT_fn_vQueueOnMainNode(100, 0.0f);   // idle: starts at once
    EXPECT_EQ(ACT_fn_uwGetNodeAnimation(m_pstBinding, slot), 100);
    EXPECT_TRUE(ACT_fn_bIsManagerPlaying());
    // The second action is kept as the node's next animation. At 0.5 s the 1 s action 100 is still
    // running; another 0.6 s passes its end, and 101 takes over within that evaluation.
    ACT_fn_vQueueOnMainNode(101, 0.0f);   // playing: follows
    EXPECT_EQ(ACT_fn_uwGetNodeAnimation(m_pstBinding, slot), 100);
    EXPECT_EQ(ACT_fn_uwGetNodeNextAnimation(m_pstBinding, slot), 101);
    animate(0.5f);
    EXPECT_EQ(ACT_fn_uwGetNodeAnimation(m_pstBinding, slot), 100);
    animate(0.6f);
    EXPECT_EQ(ACT_fn_uwGetNodeAnimation(m_pstBinding, slot), 101);
    EXPECT_TRUE(ACT_fn_bIsManagerPlaying());
}

// A parameter node selects among its own child links. A slot link is not one of the root's
// children, so the selection becomes 0xFF, no child has a target of 1, and with blend time 0 every
// group drops to 0 in a single evaluation.
TEST_F(GraphEvalTest, ParameterSelectionOfAForeignLinkFadesEverythingOut) {
    ACT_fn_vSelectObject(m_pstComponent);
    const ACT_st_Manager* m = ACT_g_pstManager;
    ACT_fn_vPlayOnMainNode(100, 0.0f);
    animate(0.0f);
    EXPECT_EQ(ACT_fn_fGetLinkWeight(m_pstBinding, m->m_auwGroupLinks[0]), 1.0f);
    ACT_fn_vSetParameterNode(m_pstBinding, m->m_uwRoot, m->m_auwSlotLinks[3], 0.0f);
    EXPECT_EQ(state(m->m_uwRoot)->m_ucSelected, 0xFF);
    animate(0.0f);
    for (uint16_t link : m->m_auwGroupLinks) EXPECT_EQ(ACT_fn_fGetLinkWeight(m_pstBinding, link), 0.0f);
}

TEST_F(GraphEvalTest, BlendOperationsAndPlayingWeights) {
    ACT_fn_vSelectObject(m_pstComponent);
    const ACT_st_Manager* m = ACT_g_pstManager;
    ACT_fn_vPlayOnMainNode(100, 0.0f);
    animate(0.0f);
    EXPECT_FALSE(ACT_fn_bIsOverrideBlending(m_pstContext, m_pstBinding));
    EXPECT_FALSE(ACT_fn_bIsParameterBlending(m_pstContext, m_pstBinding));
    // The second action goes to slot 1 with weight 0.3 and duration scale 0.5. Both actions then
    // count as playing, so index 1 in ACT_fn_vSetPlayingWeight below addresses the second one.
    ACT_fn_vPlayBlendOnMainNode(100, 101, 0.3f, 0.5f);
    EXPECT_EQ(ACT_fn_fManagerSecondWeight(), 0.3f);
    EXPECT_EQ(ACT_fn_fGetNodeDurationScale(m_pstBinding, m->m_auwSlotNodes[1]), 0.5f);
    EXPECT_EQ(ACT_fn_ulManagerPlayingCount(), 2u);
    ACT_fn_vSetPlayingWeight(1, 0.8f);
    EXPECT_EQ(ACT_fn_fManagerSecondWeight(), 0.8f);
    EXPECT_TRUE(ACT_fn_bIsOverrideBlending(m_pstContext, m_pstBinding));
    ACT_fn_vPlayOnMainNode(101, 0.0f);
    animate(0.0f);
    // 0.1 s into a 0.5 s crossfade the root is still between its children, which is what
    // ACT_fn_bIsParameterBlending reports.
    ACT_fn_vCrossfadeOnMainNode(100, 0.0f, 0.5f);
    animate(0.1f);
    EXPECT_TRUE(ACT_fn_bIsParameterBlending(m_pstContext, m_pstBinding));
    ACT_fn_vStopManagerNodes();
    EXPECT_FALSE(ACT_fn_bIsManagerPlaying());
    EXPECT_EQ(ACT_fn_ucGetChainEntryAt(ACT_fn_pResolveAction(m_pstComponent, 100), 0.5f), 0);
}

// While ACT_g_bDeferReleases is set, taking and dropping sets is recorded and the counts stay as
// they are. The flush then moves a from 2 to 1 and b from 1 over 2 back to 1.
TEST_F(GraphEvalTest, ReferenceChangesWaitWhileDeferred) {
    ACT_fn_vSelectObject(m_pstComponent);
    const uint16_t slot = ACT_g_pstManager->m_auwSlotNodes[0];
    // Resolving an action takes no reference: the count of 2 checked below is made up of the
    // list's reference and the node's.
    ACT_st_AnimSet* a = ACT_fn_pResolveAction(m_pstComponent, 100);
    ACT_st_AnimSet* b = ACT_fn_pResolveAction(m_pstComponent, 101);
    ACT_fn_vSetNodeAnimation(m_pstBinding, m_pstComponent, slot, 100, 0.0f);
    ASSERT_EQ(a->m_uwReferenceCount, 2);
    ACT_g_bDeferReleases = true;
    ACT_fn_vSetNodeAnimation(m_pstBinding, m_pstComponent, slot, 101, 0.0f);   // takes b, drops a
    ACT_fn_vUnbindGraph(m_pstBinding);                                         // drops b
    EXPECT_EQ(a->m_uwReferenceCount, 2);
    EXPECT_EQ(b->m_uwReferenceCount, 1);
    ACT_g_bDeferReleases = false;
    // References first: b is taken before it is dropped, so it survives.
    ACT_fn_vFlushPendingSetChanges();
    EXPECT_EQ(a->m_uwReferenceCount, 1);
    EXPECT_EQ(b->m_uwReferenceCount, 1);
}

// ---- Compaction ----------------------------------------------------------------------------
ACT_st_AnimComponent* g_pstBntComponent = nullptr;
// The component and the context are kept in globals because the relocation callback receives
// nothing but a number, and because it has to rewrite the pointers themselves once the blocks have
// moved.
ACT_st_EvalContext* g_pstBntContext = nullptr;

// For the component and the context, the pointer is brought up to date first and the contents
// afterwards, since the second call already works at the new address. Swapping the two would write
// into the old place.
void bntRelocateAll(uint32_t) {
    LOA_fn_vRelocate();
    ACT_fn_vRelocateModule();
    MEM_fn_vRelocate(g_pstBntComponent);
    ACT_fn_vRelocateAnimComponent(g_pstBntComponent);
    MEM_fn_vRelocate(g_pstBntContext);
    ACT_fn_vRelocateEvalContext(g_pstBntContext);
}

bool bntCompactAndAnimate() {
    // The hole is taken before anything else is allocated, so that the later blocks can slide down
    // when it is closed. Without it they might stay where they are, and the checks for moved
    // addresses would fail.
    void* hole = compactionkit::takeCompactionHole();
    animkit::OpenModule();
    g_pstBntComponent = ACT_fn_pNewAnimComponent();
    g_pstBntComponent->m_pstList = setlistkit::NewList(100, 0xFF, {bntSet(31), bntSet(91)});
    g_pstBntContext = ACT_fn_pNewEvalContext(nullptr);
    g_pstBntContext->m_pstComponent = g_pstBntComponent;
    ACT_fn_vSelectObject(g_pstBntComponent);
    ACT_fn_vCrossfadeOnMainNode(100, 0.0f, 0.5f);
    ACT_fn_vAnimateGraph(g_pstBntContext, &g_pstBntComponent->m_stBinding, 0.25f);
    ACT_fn_vCrossfadeOnMainNode(101, 0.0f, 0.5f);
    ACT_fn_vClearSelection();
    // The old addresses are kept for comparison and must not be read through after the compaction.
    const void* oldTable = ACT_g_pstResourceTable;
    const void* oldGraph = ACT_fn_pGetCompiledGraph(0);
    const void* oldNodes = g_pstBntComponent->m_stBinding.m_stNodes.m_pvData;
    const void* oldComponent = g_pstBntComponent;

    compactionkit::compactThroughHole(hole, &bntRelocateAll);
    MEM_g_stServices = MEM_k_stDefaultServices;

    KIT_CHECK(ACT_g_pstResourceTable != oldTable && ACT_fn_pGetCompiledGraph(0) != oldGraph, "the tables moved");
    KIT_CHECK(g_pstBntComponent != oldComponent && g_pstBntComponent->m_stBinding.m_stNodes.m_pvData != oldNodes);
    KIT_CHECK(g_pstBntContext->m_pstComponent == g_pstBntComponent);
    KIT_CHECK(ACT_fn_pGetPoolChannelBlock(3)->m_apfSections[0] == ACT_fn_pGetPoolChannelBlock(3)->m_afValues,
              "pool sections point into their moved blocks");
    ACT_st_GraphBinding* b = &g_pstBntComponent->m_stBinding;
    const ACT_st_Manager* m = ACT_g_pstManager;
    KIT_CHECK(ACT_fn_uwGetNodeAnimation(b, m->m_auwSlotNodes[0]) == 101);
    KIT_CHECK(ACT_fn_uwGetNodeAnimation(b, m->m_auwSlotNodes[5]) == 100);
    KIT_CHECK(ACT_fn_pResolveAction(g_pstBntComponent, 101)->m_uwReferenceCount == 2);
    // The next frame animates the same as it would have.
    ACT_fn_vAnimateGraph(g_pstBntContext, b, 0.25f);
    KIT_CHECK(ACT_fn_fGetLinkWeight(b, m->m_auwGroupLinks[0]) == 0.5f);
    KIT_CHECK(ACT_fn_fGetLinkWeight(b, m->m_auwGroupLinks[1]) == 0.25f);
    ACT_fn_vDeleteAnimComponent(g_pstBntComponent);
    ACT_fn_vDeleteEvalContext(g_pstBntContext);
    ACT_fn_vResetModule();
    LOA_fn_vDestroyContext();
    return compactionkit::checksHeld();
}

// The compaction runs in a child process, so the moved heap and the changed globals do not reach
// the other tests. With the threadsafe style the child executes the test binary anew instead of
// continuing from a fork.
TEST(GraphRelocation, TablesBindingsAndContextsMoveAndAnimateOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    KIT_EXPECT_PASSES_IN_CHILD(bntCompactAndAnimate);
}

}  // namespace
