// Action natives (ACT), second part: graph nodes and variables by key on the
// current object's binding, the engine's node and link tables, the channel
// edit buffer, the object's control rows, the settings of its animation
// component and its animation group.
#include <cstring>
#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"
#include "ai/natives/detail/AI_NativesOBJ.h"
#include "engine/game/animation/ACT.h"
#include "engine/game/animation/ACT_Playback.h"

namespace {

// Turns the argument words of script natives into operations on the current object's animation
// component. A native finds that component through small helpers, narrows its words to keys, bytes
// or floats, then calls the animation engine or touches a field directly, and answers one word.
// Where the helpers find no component, natives that change something do nothing and those that
// read answer a fallback value. The channel block natives work on one shared edit buffer instead,
// between a begin and an end call. Control rows must be created before they are filled, set or
// read. A table at the end ties the functions to their ids and signatures.
constexpr AI_Word nactb_k_Minus1 = 0xFFFFFFFFu;
// Slots of extra transforms a script can ask for, one for each bit of the component's step byte.
constexpr uint32_t nactb_k_StoredMatrices = 8;
constexpr uint32_t nactb_k_FlaggedTypes = 10;
// A row counts its items in a byte.
constexpr uint32_t nactb_k_RowItemsMax = 255;
// Sections of a channel block as the natives name them.
constexpr uint32_t nactb_k_ChannelA = 0;
constexpr uint32_t nactb_k_ChannelC = 2;
// Sections 0 and 2 are used through the single-value calls, while 3 and 6 are addressed with an
// item index as well.
constexpr uint32_t nactb_k_Channel8 = 3;
constexpr uint32_t nactb_k_NodeChannels = 6;

// Null either because no object is current or because the object has no animation component, so
// callers test the result before using it. It is looked up again on each call, since the current
// object can differ from one native to the next.
ACT_st_AnimComponent* NactGraphComponent() {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    return o ? ACT_fn_pGetObjectAnimComponent(o) : nullptr;
}

// The binding is embedded in the component, so a non-null result says only that the component
// exists. A graph may still not be bound to it; that shows as 0xFFFF in m_ulGraph.
ACT_st_GraphBinding* NactGraphBinding() {
    ACT_st_AnimComponent* c = NactGraphComponent();
    return c ? &c->m_stBinding : nullptr;
}

// Keeps the low 16 bits, so 0x12345 becomes 0x2345 and -1 becomes 0xFFFF, the value used here for
// "none". Graph numbers, node keys, animation numbers and link keys pass through it.
uint16_t NactGraphKey(AI_Word w) { return static_cast<uint16_t>(w); }

// The state of the node of a key in the binding's graph, null when the
// binding's graph has no such node.
ACT_st_NodeState* NactGraphNodeState(ACT_st_GraphBinding* b, uint16_t key) {
    if (!b || b->m_ulGraph == 0xFFFF) return nullptr;
    const ACT_st_CompiledGraph* g = ACT_fn_pGetCompiledGraph(b->m_ulGraph);
    // Node states are reached by the position a node has in the compiled graph. Should the two
    // arrays differ in length, a position from the graph could not be trusted as an index into the
    // binding's states, so the lookup gives up.
    if (!g || BAS_fn_ulGetCount(&g->m_stNodes) != BAS_fn_ulGetCount(&b->m_stNodes)) return nullptr;
    const uint16_t p = ACT_fn_uwFindNodePosition(g, key);
    return p == 0xFFFF ? nullptr : ACT_fn_pGetNodeState(b, p);
}

// A binding operation on the current object's binding, nothing without one.
template <class Op> AI_Word NactGraphOnBinding(Op op) {
    // The operation runs before this returns, which is why the lambdas can capture the argument
    // pointer by reference. It gets the component too, because some engine calls need both. The
    // answer is 0 whether or not the operation ran.
    ACT_st_AnimComponent* c = NactGraphComponent();
    if (c) op(c, &c->m_stBinding);
    return 0;
}

ACT_st_GraphControl* NactGraphRow(ACT_st_GraphBinding* b, AI_Word row) {
    // The row number is cut to a byte before the range test, so 256 selects row 0. The pointer
    // leads into the binding's row array and should not be held across a change of the row count.
    const uint8_t r = AI_fn_ucWordByte(row);
    return b && r < BAS_fn_ulGetCount(&b->m_stControls) ? BAS_fn_pGetElement(&b->m_stControls, r) : nullptr;
}

// A missing edit buffer counts as locked, so the reset and fill natives skip both cases with one
// test. The natives for single sections do not ask this; they hand their values straight to the
// engine calls.
bool NactGraphChannelsLocked() { return !ACT_g_pstChannelEditBuffer || ACT_g_stChannelEdit.m_ucLocked; }

// The flag of the component's flag word that a flagged-vector type reads.
uint16_t NactGraphFlagOfType(uint32_t type) {
    // Types 0 and 9 read 0x200, types 1, 3, 5 and 6 read 0x400, and types 2, 4, 7 and 8 read
    // 0x800. A type of 10 or more yields 0, which the caller takes as "no vector".
    static constexpr uint16_t kFlags[nactb_k_FlaggedTypes] = {0x200, 0x400, 0x800, 0x400, 0x800,
                                                              0x400, 0x400, 0x800, 0x800, 0x200};
    return type < nactb_k_FlaggedTypes ? kFlags[type] : 0;
}

// Leaves its group: a member alone, a leader with every member.
void NactGraphLeaveGroup(OBJ_cl_GameObject* o, ACT_st_AnimComponent* c) {
    ACT_st_AnimGroup* group = c->m_pstGroup;
    if (!group) return;
    // Ownership decides the call: when the leader goes, the group cannot remain without one, so it
    // is dissolved instead of losing a single member.
    if (group->m_poOwner == o) ACT_fn_vDissolveAnimGroup(group);
    else ACT_fn_vRemoveFromAnimGroup(group, o);
}

}  // namespace

// ---- Graph nodes and variables by key ----------------------------------------------------

AI_Word AI_Function_ACT_BindActionBank(const AI_Word* args) {
    return NactGraphOnBinding([&](ACT_st_AnimComponent*, ACT_st_GraphBinding* b) {
        ACT_fn_vBindCompiledGraph(b, NactGraphKey(args[0]), NactGraphKey(args[1]));
    });
}

AI_Word AI_Function_ACT_SetNodeAnimation(const AI_Word* args) {
    return NactGraphOnBinding([&](ACT_st_AnimComponent* c, ACT_st_GraphBinding* b) {
        ACT_fn_vSetNodeAnimation(b, c, NactGraphKey(args[0]), NactGraphKey(args[1]), AI_fn_fWordFloat(args[2]));
    });
}

// Takes the same arguments as ACT_SetNodeAnimation but goes through the engine's prepare call
// instead of its set call.
AI_Word AI_Function_ACT_PlayNodeAnimation(const AI_Word* args) {
    return NactGraphOnBinding([&](ACT_st_AnimComponent* c, ACT_st_GraphBinding* b) {
        ACT_fn_vPrepareNodeAnimation(b, c, NactGraphKey(args[0]), NactGraphKey(args[1]), AI_fn_fWordFloat(args[2]));
    });
}

AI_Word AI_Function_ACT_SetNodeTime(const AI_Word* args) {
    return NactGraphOnBinding([&](ACT_st_AnimComponent*, ACT_st_GraphBinding* b) {
        // The time is set only for a node that exists in the bound graph and has a set; other keys
        // are ignored silently. ACT_SetNodeTimeClamped reaches the same engine call without this
        // test.
        const ACT_st_NodeState* s = NactGraphNodeState(b, NactGraphKey(args[0]));
        if (s && s->m_pstSet) ACT_fn_vSetNodeTime(b, NactGraphKey(args[0]), AI_fn_fWordFloat(args[1]));
    });
}

AI_Word AI_Function_ACT_GetNodeAnimation(const AI_Word* args) {
    ACT_st_GraphBinding* b = NactGraphBinding();
    // The fallback is the 16-bit "none" value widened to a word, so a script sees 65535 and not
    // -1. ACT_GetLayerRecordWord differs here, answering all 32 bits set.
    return b ? ACT_fn_uwGetNodeAnimation(b, NactGraphKey(args[0])) : 0xFFFF;
}

AI_Word AI_Function_ACT_GetNodeNextAnimation(const AI_Word* args) {
    ACT_st_GraphBinding* b = NactGraphBinding();
    return b ? ACT_fn_uwGetNodeNextAnimation(b, NactGraphKey(args[0])) : 0xFFFF;
}

AI_Word AI_Function_ACT_SetNodeNextAnimation(const AI_Word* args) {
    return NactGraphOnBinding([&](ACT_st_AnimComponent* c, ACT_st_GraphBinding* b) {
        ACT_fn_vSetNodeNextAnimation(b, c, NactGraphKey(args[0]), NactGraphKey(args[1]));
    });
}

AI_Word AI_Function_ACT_ActivateNodeTree(const AI_Word* args) {
    return NactGraphOnBinding([&](ACT_st_AnimComponent*, ACT_st_GraphBinding* b) {
        // The engine call's result is dropped, so a script cannot tell from the answer whether the
        // tree was activated.
        ACT_fn_bActivateNodeTree(b, NactGraphKey(args[0]), AI_fn_fWordFloat(args[1]));
    });
}

// A blend node's value is its time; setting it stops the node's own running.
AI_Word AI_Function_ACT_SetBlendValue(const AI_Word* args) {
    return NactGraphOnBinding([&](ACT_st_AnimComponent*, ACT_st_GraphBinding* b) {
        const ACT_st_NodeState* s = NactGraphNodeState(b, NactGraphKey(args[0]));
        // A key that names a node of another kind is left alone, since stopping it here would act
        // on something that is not a blend.
        if (s && s->m_ulKind == ACT_k_NodeBlend)
            ACT_fn_vStopBlendNode(b, NactGraphKey(args[0]), AI_fn_fWordFloat(args[1]));
    });
}

AI_Word AI_Function_ACT_SetParameterNode(const AI_Word* args) {
    return NactGraphOnBinding([&](ACT_st_AnimComponent*, ACT_st_GraphBinding* b) {
        ACT_fn_vSetParameterNode(b, NactGraphKey(args[0]), NactGraphKey(args[1]), AI_fn_fWordFloat(args[2]));
    });
}

AI_Word AI_Function_ACT_StopNode(const AI_Word* args) {
    return NactGraphOnBinding(
        [&](ACT_st_AnimComponent*, ACT_st_GraphBinding* b) { ACT_fn_vStopNode(b, NactGraphKey(args[0])); });
}

AI_Word AI_Function_ACT_GetNodeTime(const AI_Word* args) {
    ACT_st_GraphBinding* b = NactGraphBinding();
    return AI_fn_ulFloatWord(b ? ACT_fn_fGetNodeTime(b, NactGraphKey(args[0])) : 0.0f);
}

AI_Word AI_Function_ACT_IsNodeDone(const AI_Word* args) {
    ACT_st_GraphBinding* b = NactGraphBinding();
    // Without a component the node counts as done, so a script that waits for it to finish does
    // not wait on an object that has nothing to play.
    return AI_fn_ulBoolWord(!b || !ACT_fn_bIsNodeKeyTreePlaying(b, NactGraphKey(args[0])));
}

// Graph variables are the link weights of the bound graph.
AI_Word AI_Function_ACT_SetVariable(const AI_Word* args) {
    return NactGraphOnBinding([&](ACT_st_AnimComponent*, ACT_st_GraphBinding* b) {
        ACT_fn_ulSetLinkWeight(b, NactGraphKey(args[0]), AI_fn_fWordFloat(args[1]));
    });
}

AI_Word AI_Function_ACT_GetVariable(const AI_Word* args) {
    ACT_st_GraphBinding* b = NactGraphBinding();
    return AI_fn_ulFloatWord(b ? ACT_fn_fGetLinkWeight(b, NactGraphKey(args[0])) : 0.0f);
}

// A node's weight scales the duration its animation plays over.
AI_Word AI_Function_ACT_SetNodeWeight(const AI_Word* args) {
    return NactGraphOnBinding([&](ACT_st_AnimComponent*, ACT_st_GraphBinding* b) {
        ACT_fn_vForceNodeDurationScale(b, NactGraphKey(args[0]), AI_fn_fWordFloat(args[1]));
    });
}

AI_Word AI_Function_ACT_GetNodeWeight(const AI_Word* args) {
    ACT_st_GraphBinding* b = NactGraphBinding();
    // The fallback is 1, the neutral value of a scale, unlike the 0 that the time and variable
    // getters answer.
    return AI_fn_ulFloatWord(b ? ACT_fn_fGetNodeDurationScale(b, NactGraphKey(args[0])) : 1.0f);
}

AI_Word AI_Function_ACT_SetNodeTimeClamped(const AI_Word* args) {
    return NactGraphOnBinding([&](ACT_st_AnimComponent*, ACT_st_GraphBinding* b) {
        ACT_fn_vSetNodeTime(b, NactGraphKey(args[0]), AI_fn_fWordFloat(args[1]));
    });
}

AI_Word AI_Function_ACT_StartNode(const AI_Word* args) {
    return NactGraphOnBinding([&](ACT_st_AnimComponent*, ACT_st_GraphBinding* b) {
        ACT_fn_vStartNode(b, NactGraphKey(args[0]), AI_fn_fWordFloat(args[1]));
    });
}

// The word the play record of an animation node's layer carries; -1 when the
// node has no layer playing.
AI_Word AI_Function_ACT_GetLayerRecordWord(const AI_Word* args) {
    ACT_st_GraphBinding* b = NactGraphBinding();
    // Success here also proves that the binding is not null, that its graph can be found and that
    // the key has a position in it. The lines below use the binding, the graph and the position
    // without testing them again, so this check has to stay first.
    if (!NactGraphNodeState(b, NactGraphKey(args[0]))) return nactb_k_Minus1;
    const ACT_st_CompiledGraph* g = ACT_fn_pGetCompiledGraph(b->m_ulGraph);
    const uint16_t p = ACT_fn_uwFindNodePosition(g, NactGraphKey(args[0]));
    const uint32_t leaves = BAS_fn_ulGetCount(&g->m_stLeaves);
    // Leaf i of the graph and cursor i of the binding belong together, and the loop stops at the
    // shorter of the two arrays. With the node at position 5 and leaves 2, 5, 7, the match is at i
    // = 1 and cursor 1 is read.
    for (uint32_t i = 0; i < leaves && i < BAS_fn_ulGetCount(&b->m_stCursors); ++i) {
        if (*BAS_fn_pGetElement(&g->m_stLeaves, i) != p) continue;
        const ACT_st_LeafCursor* cursor = BAS_fn_pGetElement(&b->m_stCursors, i);
        // The first matching leaf settles the answer. Its cursor word counts only while a play
        // state is attached; otherwise the result is the same -1 as for a node that is no leaf.
        return cursor->m_pstPlayState ? cursor->m_ulWord : nactb_k_Minus1;
    }
    return nactb_k_Minus1;
}

AI_Word AI_Function_ACT_Reserved216(const AI_Word*) { return 0; }

// ---- Node and link tables ------------------------------------------------------------------

AI_Word AI_Function_ACT_CreateNode(const AI_Word* args) {
    const AI_cl_TakenString name(args[2]);   // a name is not kept
    return ACT_fn_uwAllocNode(AI_fn_ucWordByte(args[0]), AI_fn_ucWordByte(args[1]));
}

// The link from node 1 under node 2, with its channel set and key filter.
AI_Word AI_Function_ACT_CreateLink(const AI_Word* args) {
    return ACT_fn_uwCreateLink(NactGraphKey(args[0]), NactGraphKey(args[1]), AI_fn_ucWordByte(args[2]),
                               NactGraphKey(args[3]));
}

// ---- Channel blocks --------------------------------------------------------------------------

AI_Word AI_Function_ACT_EditChannelBlock(const AI_Word* args) {
    // Opens the edit that ACT_StoreChannelBlock ends. Changes to the channels belong between the
    // two calls.
    ACT_fn_vBeginChannelEdit(AI_fn_ucWordByte(args[0]));
    return 0;
}

AI_Word AI_Function_ACT_StoreChannelBlock(const AI_Word*) {
    ACT_fn_vEndChannelEdit();
    return 0;
}

AI_Word AI_Function_ACT_ResetChannels(const AI_Word*) {
    // The lock is tested here and in ACT_FillChannels because these two replace the contents of
    // the whole buffer.
    if (!NactGraphChannelsLocked()) ACT_fn_vResetChannelEditBuffer();
    return 0;
}

AI_Word AI_Function_ACT_FillChannels(const AI_Word* args) {
    if (!NactGraphChannelsLocked()) ACT_fn_vResetChannelEditBufferTo(AI_fn_fWordFloat(args[0]));
    return 0;
}

AI_Word AI_Function_ACT_SetChannelA(const AI_Word* args) {
    ACT_fn_vSetEditSingleChannel(nactb_k_ChannelA, AI_fn_fWordFloat(args[0]));
    return 0;
}

AI_Word AI_Function_ACT_GetChannelA(const AI_Word*) {
    return AI_fn_ulFloatWord(ACT_fn_fGetEditSingleChannel(nactb_k_ChannelA));
}

AI_Word AI_Function_ACT_SetChannelC(const AI_Word* args) {
    ACT_fn_vSetEditSingleChannel(nactb_k_ChannelC, AI_fn_fWordFloat(args[0]));
    return 0;
}

AI_Word AI_Function_ACT_GetChannelC(const AI_Word*) {
    return AI_fn_ulFloatWord(ACT_fn_fGetEditSingleChannel(nactb_k_ChannelC));
}

AI_Word AI_Function_ACT_FillChannel8(const AI_Word* args) {
    ACT_fn_vFillEditChannels(nactb_k_Channel8, AI_fn_fWordFloat(args[0]));
    return 0;
}

AI_Word AI_Function_ACT_SetChannel8(const AI_Word* args) {
    ACT_fn_vSetEditChannel(nactb_k_Channel8, AI_fn_ucWordByte(args[0]), AI_fn_fWordFloat(args[1]));
    return 0;
}

AI_Word AI_Function_ACT_GetChannel8(const AI_Word* args) {
    return AI_fn_ulFloatWord(ACT_fn_fGetEditChannel(nactb_k_Channel8, AI_fn_ucWordByte(args[0])));
}

// The argument word goes into the node values as it is.
AI_Word AI_Function_ACT_FillNodeChannels(const AI_Word* args) {
    const uint32_t bits = static_cast<uint32_t>(args[0]);
    float value;
    // Copies the bit pattern without converting the number and without breaking the aliasing
    // rules. The word 0x3F800000 becomes 1.0, whereas the integer 1 becomes a tiny denormal and
    // not 1.0. The signature accordingly marks this argument as w and not f.
    std::memcpy(&value, &bits, sizeof value);
    ACT_fn_vFillEditChannels(nactb_k_NodeChannels, value);
    return 0;
}

AI_Word AI_Function_ACT_SetNodeChannel(const AI_Word* args) {
    ACT_fn_vSetEditChannel(nactb_k_NodeChannels, AI_fn_ucWordByte(args[0]), AI_fn_fWordFloat(args[1]));
    return 0;
}

AI_Word AI_Function_ACT_GetNodeChannel(const AI_Word* args) {
    return AI_fn_ulFloatWord(ACT_fn_fGetEditChannel(nactb_k_NodeChannels, AI_fn_ucWordByte(args[0])));
}

// Unlike ACT_SetNodeChannel, this and ACT_SetNodeChannelDown also pass the current object, so
// their effect depends on which object is current. This one sets the value along a bone chain, the
// other over a bone tree.
AI_Word AI_Function_ACT_SetNodeChannelUp(const AI_Word* args) {
    ACT_fn_vSetBoneChainChannel(AI_fn_poCurrentObject(), AI_fn_ucWordByte(args[0]), AI_fn_fWordFloat(args[1]));
    return 0;
}

AI_Word AI_Function_ACT_SetNodeChannelDown(const AI_Word* args) {
    ACT_fn_vSetBoneTreeChannel(AI_fn_poCurrentObject(), AI_fn_ucWordByte(args[0]), AI_fn_fWordFloat(args[1]));
    return 0;
}

// ---- Control rows --------------------------------------------------------------------------

AI_Word AI_Function_ACT_InitControlRows(const AI_Word* args) {
    return NactGraphOnBinding([&](ACT_st_AnimComponent*, ACT_st_GraphBinding* b) {
        BAS_st_Array<ACT_st_GraphControl>* rows = &b->m_stControls;
        // The target arrays must be freed while the old rows are still reachable. Shrinking the
        // count first would lose the rows at the end, and the initialisation below would overwrite
        // the arrays of the others, leaking their memory either way.
        for (uint32_t i = 0; i < BAS_fn_ulGetCount(rows); ++i)
            BAS_fn_vFreeArray(&BAS_fn_pGetElement(rows, i)->m_stTargets);
        // The count is cut to a byte, so at most 255 rows exist and 256 asks for none. A count of
        // 0 removes the rows.
        const uint32_t count = AI_fn_ucWordByte(args[0]);
        BAS_fn_vSetCount(rows, count);
        // Rows kept from before need this as much as new ones, since their arrays were just freed.
        // Going from 3 rows to 5 frees three arrays and then initialises five rows.
        for (uint32_t i = 0; i < count; ++i) {
            ACT_st_GraphControl* row = BAS_fn_pGetElement(rows, i);
            row->m_fValue = 0.0f;
            BAS_fn_vInitArray(&row->m_stTargets);
            row->m_ucAdded = 0;
        }
    });
}

AI_Word AI_Function_ACT_InitControlRow(const AI_Word* args) {
    // The row must already exist through ACT_InitControlRows; otherwise nothing happens.
    ACT_st_GraphControl* row = NactGraphRow(NactGraphBinding(), args[0]);
    if (!row) return 0;
    BAS_fn_vClearArray(&row->m_stTargets);
    // Only room is reserved and the row's item count stays 0. Items are added by
    // ACT_AddControlItem, which may go past this room.
    BAS_fn_vReserveAtLeast(&row->m_stTargets, AI_fn_ucWordByte(args[1]));
    row->m_fValue = 0.0f;
    row->m_ucAdded = 0;
    return 0;
}

// An item past the room the row was given grows the row rather than being
// written beyond it; the byte count caps a row at 255 items.
AI_Word AI_Function_ACT_AddControlItem(const AI_Word* args) {
    ACT_st_GraphControl* row = NactGraphRow(NactGraphBinding(), args[0]);
    // The item count is mirrored in the byte m_ucAdded, and a 256th item would wrap it to 0. A
    // full row therefore ignores further items.
    if (!row || BAS_fn_ulGetCount(&row->m_stTargets) >= nactb_k_RowItemsMax) return 0;
    // Scripts pass small codes that index these tables. Target 0 is a link and 1 a duration scale;
    // transfer 0 passes the value, 1 its complement to one and 2 its negative.
    static constexpr uint8_t kTargets[] = {ACT_k_TargetLink, ACT_k_TargetDurationScale};
    static constexpr uint8_t kTransfers[] = {ACT_k_TargetValue, ACT_k_TargetOneMinus, ACT_k_TargetNegated};
    const uint8_t target = AI_fn_ucWordByte(args[1]), transfer = AI_fn_ucWordByte(args[3]);
    ACT_st_ControlTarget item;
    item.m_uwKey = NactGraphKey(args[2]);
    // Both choices share one flags byte. Target 1 with transfer 2 gives the duration scale flag
    // combined with the negated flag. A code beyond its table adds no bits, yet the item is still
    // added.
    item.m_ucFlags = static_cast<uint8_t>((target < std::size(kTargets) ? kTargets[target] : 0) |
                                          (transfer < std::size(kTransfers) ? kTransfers[transfer] : 0));
    BAS_fn_ulPushValue(&row->m_stTargets, &item);
    row->m_ucAdded = static_cast<uint8_t>(BAS_fn_ulGetCount(&row->m_stTargets));
    return 0;
}

AI_Word AI_Function_ACT_SetControlRow(const AI_Word* args) {
    return NactGraphOnBinding([&](ACT_st_AnimComponent*, ACT_st_GraphBinding* b) {
        // The value goes through the engine by row number, while ACT_GetControlRow reads the row's
        // field directly. Both narrow the row number to a byte, so they name the same row.
        ACT_fn_vSetControlValue(b, AI_fn_ucWordByte(args[0]), AI_fn_fWordFloat(args[1]));
    });
}

AI_Word AI_Function_ACT_GetControlRow(const AI_Word* args) {
    const ACT_st_GraphControl* row = NactGraphRow(NactGraphBinding(), args[0]);
    return AI_fn_ulFloatWord(row ? row->m_fValue : 0.0f);
}

AI_Word AI_Function_ACT_SetControlMode(const AI_Word* args) {
    // Only the two lowest bits count, giving modes 0 to 3; an argument of 5 sets mode 1.
    if (ACT_st_AnimComponent* c = NactGraphComponent()) c->m_ucControlMode = static_cast<uint8_t>(args[0] & 3);
    return 0;
}

// ---- Settings of the animation component ------------------------------------------------

AI_Word AI_Function_ACT_GetPlaybackRate(const AI_Word*) {
    const ACT_st_AnimComponent* c = NactGraphComponent();
    return AI_fn_ulFloatWord(c ? c->m_fSpeed : 0.0f);
}

AI_Word AI_Function_ACT_SetPlaybackRate(const AI_Word* args) {
    if (ACT_st_AnimComponent* c = NactGraphComponent()) c->m_fSpeed = AI_fn_fWordFloat(args[0]);
    return 0;
}

AI_Word AI_Function_ACT_SetAuxValue(const AI_Word* args) {
    if (ACT_st_AnimComponent* c = NactGraphComponent()) c->m_fReserved = AI_fn_fWordFloat(args[0]);
    return 0;
}

// Reads a different field from the one ACT_SetAuxValue writes, so a value set there does not come
// back here. The fallback is -1, not the 0 of ACT_GetPlaybackRate.
AI_Word AI_Function_ACT_GetAuxValue2(const AI_Word*) {
    const ACT_st_AnimComponent* c = NactGraphComponent();
    return AI_fn_ulFloatWord(c ? c->m_fDetailScale : -1.0f);
}

AI_Word AI_Function_ACT_GetAnimationMode(const AI_Word*) {
    const ACT_st_AnimComponent* c = NactGraphComponent();
    return c ? c->m_ucCopiedByte : 0;
}

AI_Word AI_Function_ACT_SetAnimationMode(const AI_Word* args) {
    if (ACT_st_AnimComponent* c = NactGraphComponent()) c->m_ucCopiedByte = AI_fn_ucWordByte(args[0]);
    return 0;
}

AI_Word AI_Function_ACT_TestAnimationFlags(const AI_Word* args) {
    const ACT_st_AnimComponent* c = NactGraphComponent();
    // True when at least one of the asked bits is set, but only the low byte takes part. With
    // state flags 0x205, asking for 0x204 is true through bit 0x04, while asking for 0x200 is
    // false.
    return AI_fn_ulBoolWord(c && (c->m_uwStateFlags & 0xFF & args[0]) != 0);
}

AI_Word AI_Function_ACT_SetAnimationFlags(const AI_Word* args) {
    ACT_st_AnimComponent* c = NactGraphComponent();
    if (!c) return 0;
    // The second argument clears bits and the first sets them afterwards, so the set wins for a
    // bit in both; in ACT_ChangeRequestFlags the clear wins. State 0x0205 with set 0x02 and clear
    // 0x05 becomes 0x0202. The high byte is put back unchanged because it holds the flags that
    // ACT_GetFlaggedVector tests.
    const uint32_t low = (args[0] | (c->m_uwStateFlags & ~args[1])) & 0xFF;
    c->m_uwStateFlags = static_cast<uint16_t>((c->m_uwStateFlags & 0xFF00) | low);
    return 0;
}

// The signature lists no arguments, yet args[0] is used: it names the place the vector result is
// written to. Without a component a zero vector is written, so the result is defined in both
// cases. ACT_GetFrameVector2 works the same way.
AI_Word AI_Function_ACT_GetFrameVector1(const AI_Word* args) {
    const ACT_st_AnimComponent* c = NactGraphComponent();
    return AI_fn_ulWriteWordValue(args[0], c ? c->m_stRootTranslation : MATH_st_Vector{0.0f, 0.0f, 0.0f});
}

AI_Word AI_Function_ACT_GetFrameVector2(const AI_Word* args) {
    const ACT_st_AnimComponent* c = NactGraphComponent();
    return AI_fn_ulWriteWordValue(args[0], c ? c->m_stLinearVelocity : MATH_st_Vector{0.0f, 0.0f, 0.0f});
}

// The pose kept with the binding is the component's blend record.
AI_Word AI_Function_ACT_HasBlendRecord(const AI_Word*) {
    const ACT_st_AnimComponent* c = NactGraphComponent();
    return AI_fn_ulBoolWord(c && c->m_stBinding.m_pstSnapshot);
}

// Never answers a matrix; the identity is written only when the blend
// record has an animation playing through it.
AI_Word AI_Function_ACT_GetBlendMatrix(const AI_Word* args) {
    ACT_st_AnimComponent* c = NactGraphComponent();
    // In the other cases the destination is not written, so a script must not rely on its
    // contents. ACT_GetStoredMatrix, by contrast, writes a matrix on both of its paths.
    if (c && c->m_stBinding.m_pstSnapshot && ACT_fn_ulCountPlayingAnimations(&c->m_stBinding) > 0)
        AI_fn_ulWriteWordValue(args[0], MATH_g_stIdentityMatrix);
    return 0;
}

// The extra transforms of the last step are stored for the slots its
// animations drove.
AI_Word AI_Function_ACT_GetStoredMatrix(const AI_Word* args) {
    const ACT_st_AnimComponent* c = NactGraphComponent();
    const uint8_t index = AI_fn_ucWordByte(args[1]);
    // The range test comes first so that the shift and the array access see only slots 0 to 7. A
    // step byte of 0x05 marks slots 0 and 2: index 2 answers its transform and 1, index 1 the
    // identity and 0.
    if (c && index < nactb_k_StoredMatrices && (c->m_ucStepByte >> index & 1)) {
        AI_fn_ulWriteWordValue(args[0], c->m_astExtraTransforms[index]);
        return 1;
    }
    AI_fn_ulWriteWordValue(args[0], MATH_g_stIdentityMatrix);
    return 0;
}

// Flag 0x200 answers the root translation, 0x400 and 0x800 the root's two
// axes.
AI_Word AI_Function_ACT_GetFlaggedVector(const AI_Word* args) {
    const ACT_st_AnimComponent* c = NactGraphComponent();
    // The type is cut to 16 bits before the table lookup, so 0x10000 acts as type 0.
    const uint16_t flag = NactGraphFlagOfType(static_cast<uint16_t>(args[1]));
    // A zero flag must be rejected on its own account, as it stands for an unknown type. Type 4,
    // for example, maps to 0x800 and succeeds only while that bit is set in the component's state
    // flags.
    if (!c || !flag || !(c->m_uwStateFlags & flag)) {
        AI_fn_ulWriteWordValue(args[0], MATH_st_Vector{0.0f, 0.0f, 0.0f});
        return 0;
    }
    // The table yields just three different flags, so whatever is neither 0x200 nor 0x400 here is
    // 0x800 and means the second axis.
    AI_fn_ulWriteWordValue(args[0], flag == 0x200 ? c->m_stRootTranslation
                                       : flag == 0x400 ? c->m_stRootAxis1 : c->m_stRootAxis2);
    return 1;
}

AI_Word AI_Function_ACT_GetEmptyRecord(const AI_Word*) {
    struct Record {
        uint16_t m_uwWord;
        uint8_t m_aucBytes[2];
        float m_fValue;
    };
    static const Record s_stEmpty = {0, {0, 0}, 0.0f};
    // The record is handed over as raw bytes, so its size has to stay at 2 + 2 + 4 = 8 with no
    // padding added.
    static_assert(sizeof(Record) == 8);
    return AI_fn_ulReturnPushedValue(&s_stEmpty, sizeof s_stEmpty);
}

// The reserved natives ignore their arguments and answer 0, but keep their entries in the table so
// that their ids still resolve.
AI_Word AI_Function_ACT_Reserved53A(const AI_Word*) { return 0; }
AI_Word AI_Function_ACT_Reserved53D(const AI_Word*) { return 0; }
AI_Word AI_Function_ACT_Reserved541(const AI_Word*) { return 0; }
AI_Word AI_Function_ACT_Reserved526(const AI_Word*) { return 0; }

// ---- Animation groups ----------------------------------------------------------------------

AI_Word AI_Function_ACT_GetGroupRole(const AI_Word*) {
    const ACT_st_AnimComponent* c = NactGraphComponent();
    if (!c || !c->m_pstGroup) return 0;
    // 0 means no group, 1 the leader and 2 a member that follows another object.
    return c->m_pstGroup->m_poOwner == AI_fn_poCurrentObject() ? 1 : 2;
}

// Object 0 leaves the group; an object in a group is joined; an object
// without one leads a new group that the current object joins.
AI_Word AI_Function_ACT_JoinGroup(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    ACT_st_AnimComponent* c = NactGraphComponent();
    if (!c) return 0;
    OBJ_cl_GameObject* other = AI_fn_poWordObject(args[0], "ACT_JoinGroup");
    // A word that is not 0 but resolves to no object must not fall through to the next test, where
    // it would be taken as a request to leave the group.
    if (args[0] && !other) return 0;
    if (!other) {
        NactGraphLeaveGroup(o, c);
        return 0;
    }
    ACT_st_AnimComponent* oc = ACT_fn_pGetObjectAnimComponent(other);
    // An object cannot join itself. Without this test, a lone object would become both leader and
    // member of a new group.
    if (!oc || other == o) return 0;
    if (oc->m_pstGroup) {
        // Being in the same group already ends the call before anything is left. If the current
        // object leads that group, leaving would dissolve the very group it asks to join.
        if (c->m_pstGroup == oc->m_pstGroup) return 0;
        // The two groups are known to differ here, so leaving the old one, even by dissolving it,
        // does not touch the group joined next.
        NactGraphLeaveGroup(o, c);
        ACT_fn_vAddToAnimGroup(oc->m_pstGroup, o);
        return 0;
    }
    // The current object must be free of its old group before the new one is made. If it led that
    // group, its former members end up without a group and do not follow it into the new one.
    NactGraphLeaveGroup(o, c);
    ACT_fn_vCreateAnimGroup(other, o);
    return 0;
}

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesACT_Graph(size_t* pCount) {
    // The entries are static, so the returned pointer stays valid after the call. In a signature
    // the letter before the colon is the result and those after it the arguments: "n:iif" takes
    // two integers and a float and gives no value. A change to the arguments a native reads has to
    // be matched here. The ids are not in ascending order.
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x20B, ACT_BindActionBank, "n:ii"),
        AI_NATIVE(0x20C, ACT_SetNodeAnimation, "n:iif"),
        AI_NATIVE(0x20D, ACT_PlayNodeAnimation, "n:iif"),
        AI_NATIVE(0x543, ACT_SetNodeTime, "n:if"),
        AI_NATIVE(0x532, ACT_GetNodeAnimation, "i:i"),
        AI_NATIVE(0x533, ACT_GetNodeNextAnimation, "i:i"),
        AI_NATIVE(0x534, ACT_SetNodeNextAnimation, "n:ii"),
        AI_NATIVE(0x20E, ACT_ActivateNodeTree, "n:if"),
        AI_NATIVE(0x20F, ACT_SetBlendValue, "n:if"),
        AI_NATIVE(0x210, ACT_SetParameterNode, "n:iif"),
        AI_NATIVE(0x211, ACT_StopNode, "n:i"),
        AI_NATIVE(0x212, ACT_GetNodeTime, "f:i"),
        AI_NATIVE(0x213, ACT_IsNodeDone, "b:i"),
        AI_NATIVE(0x214, ACT_SetVariable, "n:if"),
        AI_NATIVE(0x215, ACT_GetVariable, "f:i"),
        AI_NATIVE(0x902, ACT_SetNodeWeight, "n:if"),
        AI_NATIVE(0x903, ACT_GetNodeWeight, "f:i"),
        AI_NATIVE(0x904, ACT_SetNodeTimeClamped, "n:if"),
        AI_NATIVE(0x905, ACT_StartNode, "n:if"),
        AI_NATIVE(0x535, ACT_GetLayerRecordWord, "i:i"),
        AI_NATIVE(0x216, ACT_Reserved216, "n:"),
        AI_NATIVE(0x209, ACT_CreateNode, "i:iis"),
        AI_NATIVE(0x20A, ACT_CreateLink, "i:iiii"),
        AI_NATIVE(0x200, ACT_EditChannelBlock, "n:i"),
        AI_NATIVE(0x201, ACT_StoreChannelBlock, "n:"),
        AI_NATIVE(0x202, ACT_ResetChannels, "n:"),
        AI_NATIVE(0x203, ACT_FillChannels, "n:f"),
        AI_NATIVE(0x1D0, ACT_SetChannelA, "n:f"),
        AI_NATIVE(0x1D2, ACT_GetChannelA, "f:"),
        AI_NATIVE(0x1DB, ACT_SetChannelC, "n:f"),
        AI_NATIVE(0x1DC, ACT_GetChannelC, "f:"),
        AI_NATIVE(0x537, ACT_FillChannel8, "n:f"),
        AI_NATIVE(0x538, ACT_SetChannel8, "n:if"),
        AI_NATIVE(0x539, ACT_GetChannel8, "f:i"),
        AI_NATIVE(0x204, ACT_FillNodeChannels, "n:w"),
        AI_NATIVE(0x205, ACT_SetNodeChannel, "n:if"),
        AI_NATIVE(0x206, ACT_GetNodeChannel, "f:i"),
        AI_NATIVE(0x207, ACT_SetNodeChannelUp, "n:if"),
        AI_NATIVE(0x208, ACT_SetNodeChannelDown, "n:if"),
        AI_NATIVE(0x8FC, ACT_InitControlRows, "n:i"),
        AI_NATIVE(0x8FD, ACT_InitControlRow, "n:ii"),
        AI_NATIVE(0x8FE, ACT_AddControlItem, "n:iiii"),
        AI_NATIVE(0x8FF, ACT_SetControlRow, "n:if"),
        AI_NATIVE(0x900, ACT_GetControlRow, "f:i"),
        AI_NATIVE(0x901, ACT_SetControlMode, "n:i"),
        AI_NATIVE(0x1D7, ACT_GetPlaybackRate, "f:"),
        AI_NATIVE(0x1D9, ACT_SetPlaybackRate, "n:f"),
        AI_NATIVE(0x21A, ACT_SetAuxValue, "n:f"),
        AI_NATIVE(0xB42, ACT_GetAuxValue2, "f:"),
        AI_NATIVE(0x1D5, ACT_GetAnimationMode, "c:"),
        AI_NATIVE(0x1D6, ACT_SetAnimationMode, "n:i"),
        AI_NATIVE(0x1DD, ACT_TestAnimationFlags, "b:i"),
        AI_NATIVE(0x1DE, ACT_SetAnimationFlags, "n:ii"),
        AI_NATIVE(0x217, ACT_GetFrameVector1, "V:"),
        AI_NATIVE(0x218, ACT_GetFrameVector2, "V:"),
        AI_NATIVE(0x536, ACT_HasBlendRecord, "b:"),
        AI_NATIVE(0x521, ACT_GetBlendMatrix, "b:p"),
        AI_NATIVE(0x53F, ACT_GetStoredMatrix, "b:pi"),
        AI_NATIVE(0x542, ACT_GetFlaggedVector, "b:pi"),
        AI_NATIVE(0x540, ACT_GetEmptyRecord, "x:"),
        AI_NATIVE(0x53A, ACT_Reserved53A, "n:"),
        AI_NATIVE(0x53D, ACT_Reserved53D, "n:"),
        AI_NATIVE(0x541, ACT_Reserved541, "n:"),
        AI_NATIVE(0x526, ACT_Reserved526, "n:"),
        AI_NATIVE(0x1D3, ACT_GetGroupRole, "i:"),
        AI_NATIVE(0x1D4, ACT_JoinGroup, "n:o"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
