// Reactions and triggers (TRG): for the current object, which track reacts
// to each event kind and with which procedures; triggers pushed on an
// object's chain with their parameters; the head trigger's parameters read
// back; and pops. The chain's order, base and interruptions are the
// reaction table's; these natives lay the parameters out and read them.
#include "ai/natives/AI_Natives.h"

#include <cstring>
#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/detail/AI_NativesMATH.h"
#include "ai/runtime/AI_RuntimeScript.h"

namespace {

// Where a trigger's parameters lie in the table's record.
enum trgn_Word : uint32_t { kValue = 0, kValue2 = 1, kThreshold = 2 };

// The head of the current object's chain, looked up anew on each call; null when the object has no
// reaction record or its chain is empty. The readers below go through it, and each supplies its
// own answer for null.
const AI_st_Trigger* trgn_Head() {
    const AI_st_Reaction* r = AI_fn_pstGetReaction(AI_fn_poCurrentObject());
    return r ? AI_fn_pstGetTrigger(r->m_uwHead) : nullptr;
}

// Enters a reaction of the current object to one event kind. The three arguments are cut to their
// low bytes, so 256 arrives as 0.
AI_Word trgn_Register(uint32_t kind, const AI_Word* args) {
    // Without an engine the registration still goes ahead, with a null model.
    const AI_st_Model* model = AI_g_pstEngine ? AI_g_pstEngine->m_pstCurrentModel : nullptr;
    const uint32_t record = AI_fn_ulRegisterReaction(AI_fn_poCurrentObject(), model, kind, static_cast<uint8_t>(args[0]),
                                                     static_cast<uint8_t>(args[1]), static_cast<uint8_t>(args[2]));
    // 0xFFFFFFFF is the table's failure mark. Success gives the kind as a single bit: kind 10
    // answers 1 << 10 = 1024. That is non-zero even for kind 0, so 0 can only mean failure. The
    // kinds registered here stop at 14, well inside the word.
    return record == 0xFFFFFFFFu ? 0 : AI_Word(1u << kind);
}

// The parameters every push starts from: no values, thresholds -1, bytes
// 255, the target at the origin.
AI_st_TriggerParams trgn_Params() {
    // The braces zero the values and the target; only fields whose "not given" mark is something
    // other than zero are set below.
    AI_st_TriggerParams p{};
    // The words hold raw bits, so the mark must be the bit pattern of the float -1. An integer -1
    // would read back as a NaN.
    const AI_Word none = AI_fn_ulFloatWord(-1.0f);
    p.m_aulWords[kThreshold] = none;
    p.m_ulWord = none;
    p.m_aucBytes[0] = p.m_aucBytes[1] = 0xFF;
    return p;
}

// Copies the vector behind an AI word into the parameters as raw bytes; TRG_GetTarget copies the
// same size back out, so the two must stay in step.
void trgn_Target(AI_st_TriggerParams* p, AI_Word vector) {
    const MATH_st_Vector v = AI_fn_stWordVector(vector);
    std::memcpy(p->m_afVector, &v, sizeof v);
}

// A trigger of non-zero priority on an empty chain is refused: it would have
// no base to fall back to.
void trgn_Push(uint32_t kind, const AI_Word* args, const AI_st_TriggerParams& p, AI_Word tag) {
    OBJ_cl_GameObject* o = AI_fn_poWordObject(args[0], "TRG_Push");
    if (!o) return;
    // The cut to a byte comes before the test for the base: a priority of 256 becomes 0 and is
    // accepted on an empty chain, while 3 is refused there.
    const uint8_t priority = static_cast<uint8_t>(args[1]);
    const AI_st_Reaction* r = AI_fn_pstGetReaction(o);
    if (!r || (priority != 0 && !AI_fn_pstGetTrigger(r->m_uwHead))) return;
    // The tag keeps its low 16 bits. The result is dropped, so AI code gets no sign of a refused
    // push.
    AI_fn_lAddTrigger(o, kind, priority, &p, static_cast<uint16_t>(tag));
}

// Target, value, threshold: kinds 0, 8 and 9.
void trgn_PushTargetValue(uint32_t kind, const AI_Word* args) {
    // Arguments: object, priority, target, value, threshold, tag. The value goes into the second
    // value word, so TRG_GetValue2 reads it back and TRG_GetValue gives 0 for these kinds.
    AI_st_TriggerParams p = trgn_Params();
    trgn_Target(&p, args[2]);
    p.m_aulWords[kValue2] = args[3];
    p.m_aulWords[kThreshold] = args[4];
    trgn_Push(kind, args, p, args[5]);
}

// Value and second threshold: kinds 1, 3 and 6.
void trgn_PushValueSecond(uint32_t kind, const AI_Word* args) {
    // The threshold goes into the separate word that TRG_GetThreshold2 reads; TRG_GetThreshold
    // keeps giving -1 for these kinds.
    AI_st_TriggerParams p = trgn_Params();
    p.m_aulWords[kValue] = args[2];
    p.m_ulWord = args[3];
    trgn_Push(kind, args, p, args[4]);
}

// One parameter byte: kinds 7 and 11 to 14.
void trgn_PushByte(uint32_t kind, const AI_Word* args, uint32_t which) {
    // Only the byte chosen by which is replaced; the other stays 255.
    AI_st_TriggerParams p = trgn_Params();
    p.m_aucBytes[which] = static_cast<uint8_t>(args[2]);
    trgn_Push(kind, args, p, args[3]);
}

// A native receives nothing but its arguments, so each kind needs a function of its own to carry
// the number. The kind is pasted into the name, which must match the entry in the table at the
// end.
#define TRG_ON_EVENT(kind) \
    AI_Word AI_Function_TRG_OnEvent##kind(const AI_Word* args) { return trgn_Register(kind, args); }
TRG_ON_EVENT(0)
TRG_ON_EVENT(1)
TRG_ON_EVENT(2)
TRG_ON_EVENT(3)
TRG_ON_EVENT(4)
TRG_ON_EVENT(5)
TRG_ON_EVENT(6)
TRG_ON_EVENT(7)
TRG_ON_EVENT(8)
TRG_ON_EVENT(9)
TRG_ON_EVENT(10)
TRG_ON_EVENT(11)
TRG_ON_EVENT(12)
TRG_ON_EVENT(13)
TRG_ON_EVENT(14)
#undef TRG_ON_EVENT

AI_Word AI_Function_TRG_PushKind0(const AI_Word* args) {
    trgn_PushTargetValue(0, args);
    return 0;
}
AI_Word AI_Function_TRG_PushKind8(const AI_Word* args) {
    trgn_PushTargetValue(8, args);
    return 0;
}
AI_Word AI_Function_TRG_PushKind9(const AI_Word* args) {
    trgn_PushTargetValue(9, args);
    return 0;
}
AI_Word AI_Function_TRG_PushKind1(const AI_Word* args) {
    trgn_PushValueSecond(1, args);
    return 0;
}
AI_Word AI_Function_TRG_PushKind3(const AI_Word* args) {
    trgn_PushValueSecond(3, args);
    return 0;
}
AI_Word AI_Function_TRG_PushKind6(const AI_Word* args) {
    trgn_PushValueSecond(6, args);
    return 0;
}

// Target and second threshold.
AI_Word AI_Function_TRG_PushKind2(const AI_Word* args) {
    AI_st_TriggerParams p = trgn_Params();
    trgn_Target(&p, args[2]);
    p.m_ulWord = args[3];
    trgn_Push(2, args, p, args[4]);
    return 0;
}

// Target, then the second threshold before the first.
AI_Word AI_Function_TRG_PushKind4(const AI_Word* args) {
    AI_st_TriggerParams p = trgn_Params();
    trgn_Target(&p, args[2]);
    // The argument order is the reverse of the readers' numbering: args[3] comes back from
    // TRG_GetThreshold2 and args[4] from TRG_GetThreshold.
    p.m_ulWord = args[3];
    p.m_aulWords[kThreshold] = args[4];
    trgn_Push(4, args, p, args[5]);
    return 0;
}

// Value and first threshold.
AI_Word AI_Function_TRG_PushKind5(const AI_Word* args) {
    // Takes the same argument types as kinds 1, 3 and 6, but its float is the first threshold, so
    // trgn_PushValueSecond would store it in the wrong word.
    AI_st_TriggerParams p = trgn_Params();
    p.m_aulWords[kValue] = args[2];
    p.m_aulWords[kThreshold] = args[3];
    trgn_Push(5, args, p, args[4]);
    return 0;
}

AI_Word AI_Function_TRG_PushKind10(const AI_Word* args) {
    AI_st_TriggerParams p = trgn_Params();
    p.m_aulWords[kValue] = args[2];
    trgn_Push(10, args, p, args[3]);
    return 0;
}

AI_Word AI_Function_TRG_PushKind7(const AI_Word* args) {
    trgn_PushByte(7, args, 0);
    return 0;
}
AI_Word AI_Function_TRG_PushKind11(const AI_Word* args) {
    // Kind 11 is the one kind that fills the second byte, read by TRG_GetByteB; the other byte
    // kinds fill the first.
    trgn_PushByte(11, args, 1);
    return 0;
}
AI_Word AI_Function_TRG_PushKind12(const AI_Word* args) {
    trgn_PushByte(12, args, 0);
    return 0;
}
AI_Word AI_Function_TRG_PushKind13(const AI_Word* args) {
    trgn_PushByte(13, args, 0);
    return 0;
}
AI_Word AI_Function_TRG_PushKind14(const AI_Word* args) {
    trgn_PushByte(14, args, 0);
    return 0;
}

// ---- The head trigger and the chain -------------------------------------------------------

AI_Word AI_Function_TRG_GetPriority(const AI_Word*) {
    const AI_st_Trigger* t = trgn_Head();
    // 255 stands for no trigger, so a head whose level is 255 looks the same.
    return t ? t->m_ucLevel : 0xFF;
}
AI_Word AI_Function_TRG_GetByteA(const AI_Word*) {
    const AI_st_Trigger* t = trgn_Head();
    return t ? t->m_stParams.m_aucBytes[0] : 0xFF;
}
AI_Word AI_Function_TRG_GetByteB(const AI_Word*) {
    const AI_st_Trigger* t = trgn_Head();
    return t ? t->m_stParams.m_aucBytes[1] : 0xFF;
}
AI_Word AI_Function_TRG_GetValue(const AI_Word*) {
    const AI_st_Trigger* t = trgn_Head();
    // 0 is also what a trigger pushed without this value holds; TRG_GetKindAt with position 0
    // tells an empty chain apart.
    return t ? t->m_stParams.m_aulWords[kValue] : 0;
}
AI_Word AI_Function_TRG_GetValue2(const AI_Word*) {
    const AI_st_Trigger* t = trgn_Head();
    return t ? t->m_stParams.m_aulWords[kValue2] : 0;
}
AI_Word AI_Function_TRG_GetThreshold(const AI_Word*) {
    const AI_st_Trigger* t = trgn_Head();
    // The same -1 that trgn_Params starts from, so an absent trigger and an absent threshold read
    // alike.
    return t ? t->m_stParams.m_aulWords[kThreshold] : AI_fn_ulFloatWord(-1.0f);
}
AI_Word AI_Function_TRG_GetThreshold2(const AI_Word*) {
    const AI_st_Trigger* t = trgn_Head();
    return t ? t->m_stParams.m_ulWord : AI_fn_ulFloatWord(-1.0f);
}

// Without a head trigger the origin.
AI_Word AI_Function_TRG_GetTarget(const AI_Word* args) {
    const AI_st_Trigger* t = trgn_Head();
    MATH_st_Vector v{0.0f, 0.0f, 0.0f};
    if (t) std::memcpy(&v, t->m_stParams.m_afVector, sizeof v);
    // args[0] is where the result vector is written, although the signature "V:" lists no
    // parameter.
    return AI_fn_ulWriteVector(args[0], v);
}

// Takes the record's own counter instead of walking the chain; 0 without a record.
AI_Word AI_Function_TRG_GetCount(const AI_Word*) {
    const AI_st_Reaction* r = AI_fn_pstGetReaction(AI_fn_poCurrentObject());
    return r ? r->m_ucStacked : 0;
}

// The kind of the trigger at a position counted from the head, which is 0. The position is cut to
// a byte, so 256 means the head again.
AI_Word AI_Function_TRG_GetKindAt(const AI_Word* args) {
    const AI_st_Reaction* r = AI_fn_pstGetReaction(AI_fn_poCurrentObject());
    const AI_st_Trigger* t = r ? AI_fn_pstGetTrigger(r->m_uwHead) : nullptr;
    // The trigger is tested before each step, so a chain that is too short ends the walk early.
    // With two triggers, position 1 gives the second, and position 2 steps past it to null.
    for (uint8_t position = static_cast<uint8_t>(args[0]); t && position; --position)
        t = AI_fn_pstGetTrigger(t->m_uwNext);
    // 31 marks a position beyond the chain; it lies outside the kinds pushed here, 0 to 14.
    return t ? t->m_ulKind : 31;
}

// The pops answer no address AI code could use: 0.
AI_Word AI_Function_TRG_Pop(const AI_Word*) {
    AI_fn_vPopTrigger(AI_fn_poCurrentObject());
    return 0;
}

AI_Word AI_Function_TRG_PopToBase(const AI_Word*) {
    AI_fn_vClearStackedTriggers(AI_fn_poCurrentObject());
    return 0;
}

}  // namespace

// The numbers do not follow the kinds: 0x8CA is kind 2 and 0x8D2 is kind 0, so neither can be
// worked out from the other. In a signature the letter before the colon is the result and those
// after it are the arguments in order; they must agree with the args indexes the native reads, as
// the six of "n:oipffi" do with args[0] to args[5].
const AI_st_NativePair* AI_fn_pNativesTRG(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x8CA, TRG_OnEvent2, "i:iii"),
        AI_NATIVE(0x8CB, TRG_OnEvent3, "i:iii"),
        AI_NATIVE(0x8CC, TRG_OnEvent1, "i:iii"),
        AI_NATIVE(0x8CD, TRG_OnEvent7, "i:iii"),
        AI_NATIVE(0x8CE, TRG_OnEvent4, "i:iii"),
        AI_NATIVE(0x8CF, TRG_OnEvent5, "i:iii"),
        AI_NATIVE(0x8D0, TRG_OnEvent6, "i:iii"),
        AI_NATIVE(0x8D1, TRG_OnEvent10, "i:iii"),
        AI_NATIVE(0x8D2, TRG_OnEvent0, "i:iii"),
        AI_NATIVE(0x8D3, TRG_OnEvent8, "i:iii"),
        AI_NATIVE(0x8D4, TRG_OnEvent9, "i:iii"),
        AI_NATIVE(0x8D5, TRG_OnEvent11, "i:iii"),
        AI_NATIVE(0x8D6, TRG_OnEvent12, "i:iii"),
        AI_NATIVE(0x8D7, TRG_OnEvent13, "i:iii"),
        AI_NATIVE(0x8D8, TRG_OnEvent14, "i:iii"),
        AI_NATIVE(0x8D9, TRG_Pop, "p:"),
        AI_NATIVE(0x8DA, TRG_PushKind2, "n:oipfi"),
        AI_NATIVE(0x8DB, TRG_PushKind3, "n:oiifi"),
        AI_NATIVE(0x8DC, TRG_PushKind1, "n:oiifi"),
        AI_NATIVE(0x8DD, TRG_PushKind7, "n:oiii"),
        AI_NATIVE(0x8DE, TRG_PushKind4, "n:oipffi"),
        AI_NATIVE(0x8DF, TRG_PushKind5, "n:oiifi"),
        AI_NATIVE(0x8E0, TRG_PushKind6, "n:oiifi"),
        AI_NATIVE(0x8E1, TRG_PushKind10, "n:oiii"),
        AI_NATIVE(0x8E2, TRG_PushKind0, "n:oipifi"),
        AI_NATIVE(0x8E3, TRG_PushKind8, "n:oipifi"),
        AI_NATIVE(0x8E4, TRG_PushKind9, "n:oipifi"),
        AI_NATIVE(0x8E5, TRG_PushKind11, "n:oiii"),
        AI_NATIVE(0x8E6, TRG_PushKind12, "n:oiii"),
        AI_NATIVE(0x8E7, TRG_PushKind13, "n:oiii"),
        AI_NATIVE(0x8E8, TRG_PushKind14, "n:oiii"),
        AI_NATIVE(0x8E9, TRG_GetByteB, "c:"),
        AI_NATIVE(0x8EA, TRG_GetByteA, "c:"),
        AI_NATIVE(0x8EB, TRG_GetTarget, "V:"),
        AI_NATIVE(0x8EC, TRG_GetValue, "i:"),
        AI_NATIVE(0x8ED, TRG_GetValue2, "i:"),
        AI_NATIVE(0x8EE, TRG_GetThreshold, "f:"),
        AI_NATIVE(0x8EF, TRG_GetThreshold2, "f:"),
        AI_NATIVE(0x8F0, TRG_GetPriority, "c:"),
        AI_NATIVE(0x8F1, TRG_PopToBase, "p:"),
        AI_NATIVE(0x8F2, TRG_GetCount, "c:"),
        AI_NATIVE(0x8F3, TRG_GetKindAt, "i:i"),
    };
    *pCount = std::size(kEntries);
    // The table is static, so the pointer stays valid after the return.
    return kEntries;
}
