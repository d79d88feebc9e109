// Action natives of the current object (ACT): playing on the action graph
// through the animation manager, what the graph plays, and the object's
// animation sets and ids (lengths, root motion, node matrices at a time,
// set lists by key, stale layers).
#include <cstring>
#include <iterator>
#include <vector>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"
#include "ai/natives/detail/AI_NativesOBJ.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/game/animation/ACT.h"
#include "engine/game/animation/ACT_Playback.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/game/objects/OBJ.h"
#include "engine/foundation/records/object/OBJ_Records.h"

namespace {

constexpr AI_Word nact_k_Minus1 = 0xFFFFFFFFu;
constexpr uint16_t nact_k_NoId = 0xFFFF;
constexpr uint8_t nact_k_NoPart = 0xFF;
constexpr uint8_t nact_k_EventTrackKind = 5;
// Stale-layer marks on an appended node index.
constexpr uint32_t nact_k_StaleNext = 0x8000;
constexpr uint32_t nact_k_StaleCurrent = 0x4000;

ACT_st_AnimComponent* NactComponent() {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    return o ? ACT_fn_pGetObjectAnimComponent(o) : nullptr;
}

uint16_t NactId(AI_Word w) { return static_cast<uint16_t>(w); }

// Runs op with the current object's component selected in the manager, and
// clears the selection on every path: no selection outlives a native.
template <class Op> void NactSelected(Op op) {
    ACT_st_AnimComponent* c = NactComponent();
    if (!c || !ACT_g_pstManager) return;
    ACT_fn_vSelectObject(c);
    if (ACT_g_pstManager->m_pstBinding) op(c);
    ACT_fn_vClearSelection();
}

// A query on the selected component; the fallback without one.
template <class T, class Op> T NactQuery(T fallback, Op op) {
    T answer = fallback;
    NactSelected([&](ACT_st_AnimComponent* c) { answer = op(c); });
    return answer;
}

// The animation-set list loaded under a key, null when the key names none.
const ACT_st_AnimSetList* NactLoadedList(AI_Word key) {
    if (!BIG_g_pstReader || BIG_fn_uwGetEntryType(key) != ACT_k_AnimSetListType) return nullptr;
    const int32_t index = BIG_fn_lFindKey(BIG_g_pstReader, key);
    return index < 0 ? nullptr : static_cast<const ACT_st_AnimSetList*>(BIG_g_pstReader->m_pstEntries[index].m_pvAddress);
}

// The entry of an id: through the object's sets for key -1, else through
// the set list loaded under the key.
const ACT_st_AnimSet* NactEntry(AI_Word id, AI_Word key) {
    if (key == nact_k_Minus1) return ACT_fn_pResolveAction(NactComponent(), NactId(id));
    const ACT_st_AnimSetList* list = NactLoadedList(key);
    return list ? ACT_fn_pFindSetInList(list, NactId(id)) : nullptr;
}

// The leaves of a bank in lookup order (the order its cached lists follow).
void NactCollectLeaves(ACT_st_BankNode* node, std::vector<ACT_st_BankNode*>* leaves) {
    if (!node) return;
    if (node->m_ucKind == ACT_k_BankLeaf) {
        leaves->push_back(node);
        return;
    }
    for (uint32_t i = 0; i < node->m_stChildren.m_ulCount; ++i)
        NactCollectLeaves(*BAS_fn_pGetElement(&node->m_stChildren, i), leaves);
}

// The component's bank made its own: a bank shared with other objects or
// with the loader is copied before it is edited.
ACT_st_ActionBank* NactOwnBank(ACT_st_AnimComponent* c) {
    ACT_st_ActionBank* bank = c->m_pstBank;
    if (bank->m_ucPrivate && bank->m_uwReferenceCount == 1) return bank;
    ACT_st_ActionBank* copy = ACT_fn_pCloneActionBank(bank);
    copy->m_ucPrivate = 1;
    ACT_fn_vSetSlotBank(c, copy);
    return copy;
}

ACT_st_BankNode* NactNewLeaf(ACT_st_AnimSetList* list) {
    ACT_st_BankNode* leaf = ACT_fn_pNewBankNode();
    ACT_fn_vSetNodeList(leaf, list);
    return leaf;
}

}  // namespace

// ---- Playing on the action graph ------------------------------------------------------

AI_Word AI_Function_ACT_PlayAnimation(const AI_Word* args) {
    ACT_fn_vPlayActionOnObject(NactComponent(), NactId(args[0]), AI_fn_fWordFloat(args[1]));
    return 0;
}

AI_Word AI_Function_ACT_PlayAnimationBlended(const AI_Word* args) {
    ACT_fn_vCrossfadeActionOnObject(NactComponent(), NactId(args[0]), AI_fn_fWordFloat(args[1]),
                                    AI_fn_fWordFloat(args[2]));
    return 0;
}

AI_Word AI_Function_ACT_PlayTwoAnimations(const AI_Word* args) {
    ACT_fn_vPlayBlendOnObject(NactComponent(), NactId(args[0]), NactId(args[1]), AI_fn_fWordFloat(args[2]),
                              AI_fn_fWordFloat(args[3]));
    return 0;
}

AI_Word AI_Function_ACT_PlayTwoAnimationsBlended(const AI_Word* args) {
    ACT_fn_vCrossfadeBlendOnObject(NactComponent(), NactId(args[0]), NactId(args[1]), AI_fn_fWordFloat(args[2]),
                                   AI_fn_fWordFloat(args[3]), AI_fn_fWordFloat(args[4]));
    return 0;
}

AI_Word AI_Function_ACT_QueueAnimation(const AI_Word* args) {
    ACT_fn_vQueueActionOnObject(NactComponent(), NactId(args[0]), AI_fn_fWordFloat(args[1]));
    return 0;
}

AI_Word AI_Function_ACT_QueueTwoAnimations(const AI_Word* args) {
    ACT_fn_vQueueBlendOnObject(NactComponent(), NactId(args[0]), NactId(args[1]), AI_fn_fWordFloat(args[2]),
                               AI_fn_fWordFloat(args[3]));
    return 0;
}

// Selection alone refreshes the object's binding to the manager graph.
AI_Word AI_Function_ACT_SelectAnimation(const AI_Word*) {
    ACT_fn_vSelectAndClearObject(NactComponent());
    return 0;
}

AI_Word AI_Function_ACT_SelectAnimation2(const AI_Word*) {
    ACT_fn_vSelectAndClearObject(NactComponent());
    return 0;
}

AI_Word AI_Function_ACT_SetFrame(const AI_Word* args) {
    ACT_fn_vSetFrameOnObject(NactComponent(), AI_fn_fWordFloat(args[0]));
    return 0;
}

AI_Word AI_Function_ACT_SetTime(const AI_Word* args) {
    ACT_fn_vStartGroupOnObject(NactComponent(), AI_fn_fWordFloat(args[0]));
    return 0;
}

AI_Word AI_Function_ACT_SetLayerWeight(const AI_Word* args) {
    const uint8_t layer = AI_fn_ucWordByte(args[1]);
    NactSelected([&](ACT_st_AnimComponent*) {
        if (layer < ACT_fn_ulManagerPlayingCount()) ACT_fn_vSetPlayingWeight(layer, AI_fn_fWordFloat(args[0]));
    });
    return 0;
}

AI_Word AI_Function_ACT_IsAnimationDone(const AI_Word*) {
    return AI_fn_ulBoolWord(ACT_fn_bIsGraphIdleOnObject(NactComponent()));
}

AI_Word AI_Function_ACT_IsAnimationPlaying(const AI_Word*) {
    ACT_st_AnimComponent* c = NactComponent();
    return AI_fn_ulBoolWord(c && !ACT_fn_bIsGraphIdleOnObject(c));
}

AI_Word AI_Function_ACT_GetPlayingCount(const AI_Word*) {
    return NactQuery(0u, [](ACT_st_AnimComponent*) { return ACT_fn_ulManagerPlayingCount(); });
}

AI_Word AI_Function_ACT_GetLayerAnimation(const AI_Word* args) {
    const uint8_t layer = AI_fn_ucWordByte(args[0]);
    return NactQuery(nact_k_NoId, [&](ACT_st_AnimComponent*) { return ACT_fn_uwManagerPlayingAction(layer); });
}

AI_Word AI_Function_ACT_GetNextAnimation(const AI_Word*) {
    const uint16_t id = NactQuery(nact_k_NoId, [](ACT_st_AnimComponent*) { return ACT_fn_uwManagerPlayingNextAction(0); });
    return id == nact_k_NoId ? nact_k_Minus1 : id;
}

AI_Word AI_Function_ACT_GetAnimationTime(const AI_Word*) {
    return AI_fn_ulFloatWord(NactQuery(0.0f, [](ACT_st_AnimComponent*) { return ACT_fn_fManagerFirstPlayingTime(); }));
}

AI_Word AI_Function_ACT_GetAnimationFrame(const AI_Word*) {
    return AI_fn_ulFloatWord(NactQuery(0.0f, [](ACT_st_AnimComponent*) { return ACT_fn_fManagerMainFrame(); }));
}

AI_Word AI_Function_ACT_GetSecondWeight(const AI_Word*) {
    return AI_fn_ulFloatWord(NactQuery(0.0f, [](ACT_st_AnimComponent*) { return ACT_fn_fManagerSecondWeight(); }));
}

// The first slot's weight is not reported: AI code always reads 0.
AI_Word AI_Function_ACT_GetFirstWeight(const AI_Word*) { return AI_fn_ulFloatWord(0.0f); }

AI_Word AI_Function_ACT_GetLayerPart(const AI_Word* args) {
    const uint8_t layer = AI_fn_ucWordByte(args[0]);
    return NactQuery(nact_k_NoPart, [&](ACT_st_AnimComponent*) { return ACT_fn_ucManagerPlayingEntry(layer); });
}

AI_Word AI_Function_ACT_GetCurrentPart(const AI_Word*) {
    const uint8_t part = NactQuery(nact_k_NoPart, [](ACT_st_AnimComponent*) { return ACT_fn_ucManagerPlayingEntry(0); });
    return part == nact_k_NoPart ? nact_k_Minus1 : part;
}

AI_Word AI_Function_ACT_GetCurrentPartRepeat(const AI_Word*) {
    return NactQuery(uint8_t{0}, [](ACT_st_AnimComponent*) {
        const ACT_st_AnimSetEntry* e = ACT_fn_pManagerPlayingEntry(0);
        return e ? e->m_ucRepeat : uint8_t{0};
    });
}

AI_Word AI_Function_ACT_GetCurrentPartRate(const AI_Word*) {
    return AI_fn_ulFloatWord(NactQuery(0.0f, [](ACT_st_AnimComponent*) {
        const ACT_st_AnimSetEntry* e = ACT_fn_pManagerPlayingEntry(0);
        return e ? static_cast<float>(e->m_ucRate) : 0.0f;
    }));
}

// ---- Animation sets and ids -----------------------------------------------------------

AI_Word AI_Function_ACT_HasAnimation(const AI_Word* args) {
    return AI_fn_ulBoolWord(ACT_fn_pResolveAction(NactComponent(), NactId(args[0])) != nullptr);
}

// Whether an animation node of the object's graph holds the id's entry.
AI_Word AI_Function_ACT_IsAnimationInGraph(const AI_Word* args) {
    ACT_st_AnimComponent* c = NactComponent();
    const ACT_st_AnimSet* set = ACT_fn_pResolveAction(c, NactId(args[0]));
    if (!set) return 0;
    ACT_st_GraphBinding* b = &c->m_stBinding;
    for (uint32_t p = 0; p < BAS_fn_ulGetCount(&b->m_stNodes); ++p) {
        const ACT_st_NodeState* s = BAS_fn_pGetElement(&b->m_stNodes, p);
        if (s->m_ulKind == ACT_k_NodeAnimation && s->m_pstSet == set) return 1;
    }
    return 0;
}

AI_Word AI_Function_ACT_HasKind5Track(const AI_Word* args) {
    const ACT_st_AnimSet* set = ACT_fn_pResolveAction(NactComponent(), NactId(args[0]));
    for (uint32_t i = 0; set && i < set->m_ucCount; ++i) {
        const ACT_st_Animation* a = set->Entries()[i].m_pstAnimation;
        for (uint32_t t = 0; a && t < a->m_ucTrackCount; ++t)
            if (a->Tracks()[t] && a->Tracks()[t]->m_ucKind == nact_k_EventTrackKind) return 1;
    }
    return 0;
}

// Seconds over every part in storage order; with the byte, at the object's
// playback rate (a stopped rate leaves the length as it is rather than
// answering an infinite one).
AI_Word AI_Function_ACT_GetAnimationLength(const AI_Word* args) {
    const ACT_st_AnimComponent* c = NactComponent();
    const ACT_st_AnimSet* set = ACT_fn_pResolveAction(c, NactId(args[0]));
    if (!set) return AI_fn_ulFloatWord(0.0f);
    float length = ACT_fn_fGetSetPlayLength(set);
    if (AI_fn_ucWordByte(args[1]) && c->m_fSpeed != 0.0f) length /= c->m_fSpeed;
    return AI_fn_ulFloatWord(length);
}

AI_Word AI_Function_ACT_GetFrameCount(const AI_Word* args) {
    const uint16_t id = NactId(args[0]);
    return AI_fn_ulFloatWord(NactQuery(0.0f, [&](ACT_st_AnimComponent*) { return ACT_fn_fManagerActionFrames(id); }));
}

// One list: its first id plus its default index; a bank: the first id of
// its first list.
AI_Word AI_Function_ACT_GetDefaultAnimation(const AI_Word*) {
    const ACT_st_AnimComponent* c = NactComponent();
    if (!c) return nact_k_NoId;
    if (c->m_pstList) return ACT_fn_uwGetDefaultAction(c);
    const ACT_st_AnimSetList* first = ACT_fn_pGetSlotList(c, 0);
    return first ? first->m_uwFirstAction : nact_k_NoId;
}

AI_Word AI_Function_ACT_GetRootMotion(const AI_Word* args) {
    MATH_st_Vector v;
    ACT_fn_vGetActionDisplacement(&v, AI_fn_poCurrentObject(), NactComponent(), NactId(args[1]),
                                  AI_fn_fWordFloat(args[2]), AI_fn_fWordFloat(args[3]), AI_fn_ucWordByte(args[4]));
    return AI_fn_ulWriteWordValue(args[0], v);
}

AI_Word AI_Function_ACT_GetRootRotation(const AI_Word* args) {
    MATH_st_Vector v;
    ACT_fn_vGetActionRotation(&v, AI_fn_poCurrentObject(), NactComponent(), NactId(args[1]), AI_fn_fWordFloat(args[2]),
                              AI_fn_fWordFloat(args[3]));
    return AI_fn_ulWriteWordValue(args[0], v);
}

AI_Word AI_Function_ACT_GetNodeMatrixAt(const AI_Word* args) {
    MATH_st_Matrix m;
    const float t = AI_fn_fWordFloat(args[2]);
    const bool found = ACT_fn_bGetTargetTransform(AI_fn_ucWordByte(args[1]), t, t, NactEntry(args[3], args[4]), &m,
                                                  AI_fn_poCurrentObject());
    AI_fn_ulWriteWordValue(args[0], m);
    return AI_fn_ulBoolWord(found);
}

AI_Word AI_Function_ACT_GetPartEventData(const AI_Word* args) {
    const ACT_st_AnimSet* set = NactEntry(args[1], args[2]);
    const uint8_t part = AI_fn_ucWordByte(args[0]);
    if (!set || part >= set->m_ucCount || !set->Entries()[part].m_pstAnimation) return 0;
    return AI_fn_ulPointerWord(set->Entries()[part].m_pstAnimation->m_pstEventSequence);
}

AI_Word AI_Function_ACT_GetPartCount(const AI_Word* args) {
    const ACT_st_AnimSet* set = NactEntry(args[0], args[1]);
    return set ? set->m_ucCount : 0;
}

// Puts the set list of the key into a slot of the object's own bank. An
// object without a bank gets one of two slots, the new list and the list it
// played from, in that order unless the slot byte asks the other.
AI_Word AI_Function_ACT_SetAnimationSet(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    auto* list = const_cast<ACT_st_AnimSetList*>(NactLoadedList(args[0]));
    if (!o || !list) return 0;
    if (!(o->m_ulIdentity & OBJ_k_Id_Animation))
        OBJ_fn_vChangeIdentityFlags(o, o->m_ulIdentity | OBJ_k_Id_Animation);
    ACT_st_AnimComponent* c = ACT_fn_pGetObjectAnimComponent(o);
    if (!c) return 0;
    const uint8_t slot = AI_fn_ucWordByte(args[1]);
    if (c->m_pstBank) {
        ACT_st_ActionBank* bank = NactOwnBank(c);
        std::vector<ACT_st_BankNode*> leaves;
        NactCollectLeaves(bank->m_pstRoot, &leaves);
        if (leaves.empty()) return 0;
        ACT_fn_vSetNodeList(leaves[slot < leaves.size() ? slot : leaves.size() - 1], list);
        ACT_fn_vReleaseCachedLists(bank);
        return 0;
    }
    ACT_st_ActionBank* bank = ACT_fn_pNewActionBank();
    bank->m_ucPrivate = 1;
    bank->m_pstRoot = ACT_fn_pNewBankNode();
    bank->m_pstRoot->m_ucKind = ACT_k_BankGroup;
    ACT_st_BankNode* added = NactNewLeaf(list);
    ACT_st_BankNode* former = c->m_pstList ? NactNewLeaf(c->m_pstList) : nullptr;
    if (former && slot != 0) std::swap(added, former);
    BAS_fn_ulPushValue(&bank->m_pstRoot->m_stChildren, &added);
    if (former) BAS_fn_ulPushValue(&bank->m_pstRoot->m_stChildren, &former);
    ACT_fn_vSetSlotBank(c, bank);
    return 0;
}

AI_Word AI_Function_ACT_ReplaceAnimationSet(const AI_Word* args) {
    ACT_st_AnimComponent* c = NactComponent();
    auto* list = const_cast<ACT_st_AnimSetList*>(NactLoadedList(args[0]));
    if (!c || !c->m_pstBank) return 0;
    ACT_st_ActionBank* bank = NactOwnBank(c);
    std::vector<ACT_st_BankNode*> leaves;
    NactCollectLeaves(bank->m_pstRoot, &leaves);
    const uint8_t slot = AI_fn_ucWordByte(args[1]);
    if (list && slot < leaves.size()) ACT_fn_vSetNodeList(leaves[slot], list);
    ACT_fn_vReleaseCachedLists(bank);
    return 0;
}

AI_Word AI_Function_ACT_GetAnimationSetLocation(const AI_Word* args) {
    const ACT_st_AnimComponent* c = NactComponent();
    const ACT_st_AnimSetList* list = c ? ACT_fn_pGetSlotList(c, AI_fn_ucWordByte(args[0])) : nullptr;
    const int32_t index = list && BIG_g_pstReader ? BIG_fn_lFindAddress(BIG_g_pstReader, list) : -1;
    return index < 0 ? nact_k_Minus1 : BIG_g_pstReader->m_pstEntries[index].m_ulLocation;
}

AI_Word AI_Function_ACT_GetAnimationSetFlags(const AI_Word*) { return 0; }

// Layer nodes whose ids no longer name what they hold: a next id that names
// no entry (bit 15), a current id naming another entry than the one held
// (bit 14, when compared). The count is that of the layer nodes examined.
AI_Word AI_Function_ACT_GetStaleLayers(const AI_Word* args) {
    ACT_st_AnimComponent* c = NactComponent();
    if (!c) return 0;
    AI_st_Array* out = AI_fn_pObjectFromHandle(static_cast<AI_Handle>(args[0]));
    // The indexes are numbers: an array of texts or of larger records would
    // read them as addresses.
    if (out && (out->m_uwElementSize > 4 || out->m_ucType == AI_k_ArrayText || out->m_ucType == AI_k_ArrayWideText)) {
        DBG_fn_vError("AI_Function_ACT_GetStaleLayers: the array holds texts or records, not layer indexes\n");
        out = nullptr;
    }
    const bool compare = AI_fn_ucWordByte(args[1]) != 0;
    ACT_st_GraphBinding* b = &c->m_stBinding;
    uint32_t examined = 0;
    for (uint32_t p = 0; p < BAS_fn_ulGetCount(&b->m_stNodes); ++p) {
        const ACT_st_NodeState* s = BAS_fn_pGetElement(&b->m_stNodes, p);
        if (s->m_ulKind != ACT_k_NodeAnimation) continue;
        ++examined;
        if (!s->m_pstSet) continue;
        const bool stale = compare && s->m_uwCurrent != nact_k_NoId && ACT_fn_pResolveAction(c, s->m_uwCurrent) != s->m_pstSet;
        uint32_t mark = 0;
        if (s->m_uwNext != nact_k_NoId && !ACT_fn_pResolveAction(c, s->m_uwNext))
            mark = nact_k_StaleNext | (stale ? nact_k_StaleCurrent : 0);
        else if (stale)
            mark = nact_k_StaleCurrent;
        if (mark && out) AI_fn_vArrayInsertAt(out, out->m_lCount, mark | (p & 0xFF));
    }
    return examined;
}

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesACT(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x1E2, ACT_PlayAnimation, "n:if"),
        AI_NATIVE(0x1E4, ACT_PlayAnimationBlended, "n:iff"),
        AI_NATIVE(0x1E5, ACT_PlayTwoAnimations, "n:iiff"),
        AI_NATIVE(0x1E8, ACT_PlayTwoAnimationsBlended, "n:iifff"),
        AI_NATIVE(0x1E9, ACT_QueueAnimation, "n:if"),
        AI_NATIVE(0x1EB, ACT_QueueTwoAnimations, "n:iiff"),
        AI_NATIVE(0x1EA, ACT_SelectAnimation, "n:"),
        AI_NATIVE(0x1EC, ACT_SelectAnimation2, "n:"),
        AI_NATIVE(0x1EE, ACT_SetFrame, "n:f"),
        AI_NATIVE(0x1EF, ACT_SetTime, "n:f"),
        AI_NATIVE(0x1ED, ACT_SetLayerWeight, "n:fi"),
        AI_NATIVE(0x1CF, ACT_IsAnimationDone, "b:"),
        AI_NATIVE(0x1D1, ACT_IsAnimationPlaying, "b:"),
        AI_NATIVE(0x1FC, ACT_GetPlayingCount, "i:"),
        AI_NATIVE(0x1FD, ACT_GetLayerAnimation, "i:i"),
        AI_NATIVE(0x1F2, ACT_GetNextAnimation, "i:"),
        AI_NATIVE(0x1F4, ACT_GetAnimationTime, "f:"),
        AI_NATIVE(0x1F5, ACT_GetAnimationFrame, "f:"),
        AI_NATIVE(0x1F3, ACT_GetSecondWeight, "f:"),
        AI_NATIVE(0x1F9, ACT_GetFirstWeight, "f:"),
        AI_NATIVE(0x1FB, ACT_GetLayerPart, "c:i"),
        AI_NATIVE(0x514, ACT_GetCurrentPart, "i:"),
        AI_NATIVE(0x515, ACT_GetCurrentPartRepeat, "c:"),
        AI_NATIVE(0x516, ACT_GetCurrentPartRate, "f:"),
        AI_NATIVE(0x219, ACT_HasAnimation, "b:i"),
        AI_NATIVE(0x1CC, ACT_IsAnimationInGraph, "b:i"),
        AI_NATIVE(0x1CD, ACT_HasKind5Track, "b:i"),
        AI_NATIVE(0x1CE, ACT_GetAnimationLength, "f:ii"),
        AI_NATIVE(0x1F6, ACT_GetFrameCount, "f:i"),
        AI_NATIVE(0x1DF, ACT_GetDefaultAnimation, "i:"),
        AI_NATIVE(0x1FE, ACT_GetRootMotion, "V:iffi"),
        AI_NATIVE(0x1FA, ACT_GetRootRotation, "V:iff"),
        AI_NATIVE(0x53E, ACT_GetNodeMatrixAt, "b:pifii"),
        AI_NATIVE(0x53B, ACT_GetPartEventData, "i:iii"),
        AI_NATIVE(0x53C, ACT_GetPartCount, "i:ii"),
        AI_NATIVE(0x21B, ACT_SetAnimationSet, "n:ii"),
        AI_NATIVE(0x906, ACT_ReplaceAnimationSet, "n:ii"),
        AI_NATIVE(0x545, ACT_GetAnimationSetLocation, "i:i"),
        AI_NATIVE(0x544, ACT_GetAnimationSetFlags, "i:"),
        AI_NATIVE(0xB41, ACT_GetStaleLayers, "i:ii"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
