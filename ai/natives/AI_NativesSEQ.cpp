// Sequences (SEQ): starting, stopping, pausing and seeking the sequences of
// the sequence manager by handle, reading a playing sequence's state, the
// keyed sequence list, a sequence's actor slots and atoms, and the AI-message
// atom whose message the AI is being given.
//
// A handle that names no playing sequence, or a sequence word that names no
// sequence the manager knows, changes nothing and gives the neutral result
// (0, false, 0.0, -1 or 0xFFFF as each native says).
#include <cmath>
#include <cstring>
#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "ai/runtime/AI_RuntimeObjects.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/game/objects/OBJ.h"
#include "engine/game/objects/OBJ_Components.h"
#include "engine/game/sequences/SEQ.h"

namespace {

constexpr AI_Word nseq_k_None = 0xFFFFFFFFu;
constexpr AI_Word nseq_k_NoActorId = 0xFFFF;
// Elements of the atom list as the AI module reads them.
constexpr uint32_t nseq_k_AtomElementBytes = 36;
constexpr uint32_t nseq_k_CurrentAtomBytes = 32;
// The argument block pushed for an atom's message object never passes the
// value stack.
constexpr uint32_t nseq_k_MaxArgumentBytes = AI_k_ValueStackWords * 4;

SEQ_st_Instance* NseqPlaying(AI_Word ulHandle) {
    return SEQ_g_poSequenceManager ? SEQ_g_poSequenceManager->GetPlaying(ulHandle) : nullptr;
}

// A sequence argument: only a sequence the manager holds (loaded, keyed or
// playing) is read; any other word gives none.
SEQ_st_Sequence* NseqSequence(AI_Word ulWord) {
    auto* s = AI_fn_pWordAs<SEQ_st_Sequence>(ulWord);
    if (!s) return nullptr;
    if (SEQ_g_poSequenceManager && SEQ_g_poSequenceManager->IsKnownSequence(s)) return s;
    DBG_fn_vError("SEQ: a sequence argument names no sequence in use\n");
    return nullptr;
}

SEQ_st_Actor* NseqActor(const SEQ_st_Sequence* s, AI_Word ulSlot) {
    const uint32_t slot = ulSlot & 0xFFu;
    return s && slot < s->m_stActors.m_ulCount ? *BAS_fn_pGetElement(&s->m_stActors, slot) : nullptr;
}

// An actor slot's word as the AI keeps it: an object as its pointer word, an
// actor id word (bit 0 set) and an empty slot (0) as they are.
AI_Word NseqActorWord(const SEQ_st_Actor* a) {
    if (!a) return 0;
    if (SEQ_fn_bIsObjectPointer(a->ulObjectRef))
        return AI_fn_ulPointerWord(reinterpret_cast<const void*>(a->ulObjectRef));
    return static_cast<AI_Word>(a->ulObjectRef);
}

// The two words of an atom that the AI reads beside its times: a message
// atom's key is its first message value (-1 none) and its value the second;
// a play-sequence atom's key is the sequence it plays and its value its play
// flags; other kinds have key -1 and value 0.
struct NseqAtomWords {
    AI_Word ulKey;
    AI_Word ulValue;
    OBJ_cl_GameObject* poTarget;
};

NseqAtomWords NseqWords(const SEQ_cl_Atom* a) {
    if (a->m_ucKind == SEQ_k_AtomAIMessage) {
        const auto* m = static_cast<const SEQ_cl_AtomAIMessage*>(a);
        return {m->m_ulValueA, m->m_ulValueB, m->m_poMessageObject};
    }
    if (a->m_ucKind == SEQ_k_AtomPlaySequence) {
        const auto* p = static_cast<const SEQ_cl_AtomPlaySequence*>(a);
        return {AI_fn_ulPointerWord(p->m_pstSequence), p->m_ulPlayFlags, nullptr};
    }
    return {nseq_k_None, 0, nullptr};
}

void NseqPut32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void NseqPutFloat(uint8_t* p, float f) { std::memcpy(p, &f, 4); }

// seconds / play length as a normalised time; false for a play length that
// gives none.
bool NseqSecondsToTime(const SEQ_st_Instance* r, AI_Word ulSeconds, float* pfTime) {
    const float t = AI_fn_fWordFloat(ulSeconds) / r->fDuration;
    if (std::isnan(t)) return false;
    *pfTime = t;
    return true;
}

}  // namespace

// ---- Playing sequences -------------------------------------------------------------------------------

AI_Word AI_Function_SEQ_PlaySequence(const AI_Word* args) {
    SEQ_st_Sequence* s = NseqSequence(args[0]);
    if (!s || !SEQ_g_poSequenceManager) return nseq_k_None;
    return SEQ_g_poSequenceManager->PlaySequence(s, AI_fn_poCurrentObject());
}

AI_Word AI_Function_SEQ_StopSequence(const AI_Word* args) {
    if (SEQ_g_poSequenceManager) SEQ_g_poSequenceManager->StopSequence(args[0]);
    return 0;
}

// With the byte set the sequence is freed once it has ended.
AI_Word AI_Function_SEQ_StartInstance(const AI_Word* args) {
    SEQ_st_Instance* r = NseqPlaying(args[0]);
    if (!r) return 0;
    if (args[2] & 0xFFu) r->ucReleaseWhenEnded = 1;
    SEQ_fn_vPlaySequenceInstance(r, static_cast<uint8_t>(args[1]));
    return 0;
}

AI_Word AI_Function_SEQ_Pause(const AI_Word* args) {
    if (SEQ_st_Instance* r = NseqPlaying(args[0])) r->ucPlaying = 0;
    return 0;
}

// Resumes in the direction it was started with.
AI_Word AI_Function_SEQ_Resume(const AI_Word* args) {
    SEQ_st_Instance* r = NseqPlaying(args[0]);
    if (r && !r->ucPlaying) SEQ_fn_vPlaySequenceInstance(r, r->ucReverse);
    return 0;
}

// Stops at the bound of the stored direction byte without the atoms acting,
// and marks the sequence ended.
AI_Word AI_Function_SEQ_SkipToEnd(const AI_Word* args) {
    SEQ_st_Instance* r = NseqPlaying(args[0]);
    if (!r) return 0;
    r->ucPlaying = 0;
    SEQ_fn_vSetInstanceTimeSkipping(r, r->ucReverse ? SEQ_k_TimeHigh : SEQ_k_TimeLow);
    r->ucEnded = 1;
    return 0;
}

AI_Word AI_Function_SEQ_SkipToTime(const AI_Word* args) {
    if (SEQ_st_Instance* r = NseqPlaying(args[0])) SEQ_fn_vSetInstanceTimeSkipping(r, AI_fn_fWordFloat(args[1]));
    return 0;
}

AI_Word AI_Function_SEQ_SkipToSeconds(const AI_Word* args) {
    SEQ_st_Instance* r = NseqPlaying(args[0]);
    float t;
    if (r && NseqSecondsToTime(r, args[1], &t)) SEQ_fn_vSetInstanceTimeSkipping(r, t);
    return 0;
}

AI_Word AI_Function_SEQ_PlayToTime(const AI_Word* args) {
    if (SEQ_st_Instance* r = NseqPlaying(args[0])) SEQ_fn_vSetInstanceTimePlaying(r, AI_fn_fWordFloat(args[1]));
    return 0;
}

AI_Word AI_Function_SEQ_PlayToSeconds(const AI_Word* args) {
    SEQ_st_Instance* r = NseqPlaying(args[0]);
    float t;
    if (r && NseqSecondsToTime(r, args[1], &t)) SEQ_fn_vSetInstanceTimePlaying(r, t);
    return 0;
}

AI_Word AI_Function_SEQ_GetSequence(const AI_Word* args) {
    const SEQ_st_Instance* r = NseqPlaying(args[0]);
    return r ? AI_fn_ulPointerWord(r->pstSequence) : 0;
}

AI_Word AI_Function_SEQ_GetActor(const AI_Word* args) {
    const SEQ_st_Instance* r = NseqPlaying(args[0]);
    const uint32_t slot = args[1] & 0xFFu;
    if (!r || slot >= r->stActorObjects.m_ulCount) return 0;
    return AI_fn_ulPointerWord(*BAS_fn_pGetElement(&r->stActorObjects, slot));
}

AI_Word AI_Function_SEQ_IsPlaying(const AI_Word* args) {
    const SEQ_st_Instance* r = NseqPlaying(args[0]);
    return r && r->ucPlaying ? 1 : 0;
}

AI_Word AI_Function_SEQ_GetTime(const AI_Word* args) {
    const SEQ_st_Instance* r = NseqPlaying(args[0]);
    return AI_fn_ulFloatWord(r ? r->fTime : 0.0f);
}

AI_Word AI_Function_SEQ_GetSeconds(const AI_Word* args) {
    const SEQ_st_Instance* r = NseqPlaying(args[0]);
    return AI_fn_ulFloatWord(r ? r->fTime * r->fDuration : 0.0f);
}

AI_Word AI_Function_SEQ_GetLength(const AI_Word* args) {
    const SEQ_st_Instance* r = NseqPlaying(args[0]);
    return AI_fn_ulFloatWord(r ? r->fDuration : 0.0f);
}

AI_Word AI_Function_SEQ_SetLength(const AI_Word* args) {
    if (SEQ_st_Instance* r = NseqPlaying(args[0])) r->fDuration = AI_fn_fWordFloat(args[1]);
    return 0;
}

AI_Word AI_Function_SEQ_GetDefaultLength(const AI_Word* args) {
    const SEQ_st_Instance* r = NseqPlaying(args[0]);
    return AI_fn_ulFloatWord(r ? r->pstSequence->m_fLength : 0.0f);
}

// A sequence with no play length has no speed to tell: 0.
AI_Word AI_Function_SEQ_GetSpeed(const AI_Word* args) {
    const SEQ_st_Instance* r = NseqPlaying(args[0]);
    if (!r || r->fDuration == 0.0f) return AI_fn_ulFloatWord(0.0f);
    return AI_fn_ulFloatWord(r->pstSequence->m_fLength / r->fDuration);
}

// Only a speed that gives a finite, non-zero play length is taken.
AI_Word AI_Function_SEQ_SetSpeed(const AI_Word* args) {
    SEQ_st_Instance* r = NseqPlaying(args[0]);
    if (!r) return 0;
    const float length = r->pstSequence->m_fLength / AI_fn_fWordFloat(args[1]);
    if (!std::isfinite(length) || length == 0.0f) {
        DBG_fn_vError("SEQ_SetSpeed: speed %g gives no play length\n", static_cast<double>(AI_fn_fWordFloat(args[1])));
        return 0;
    }
    r->fDuration = length;
    return 0;
}

// ---- Keyed sequences ------------------------------------------------------------------------------

AI_Word AI_Function_SEQ_SetKeyedSequence(const AI_Word* args) {
    if (!SEQ_g_poSequenceManager) return 0;
    const auto key = static_cast<uint16_t>(args[0]);
    SEQ_st_Sequence* s = nullptr;
    if (args[1] != 0) {
        s = NseqSequence(args[1]);
        if (!s) return SEQ_g_poSequenceManager->m_stKeyed.m_ulCount;
    }
    return SEQ_g_poSequenceManager->SetKeyedSequence(key, s);
}

AI_Word AI_Function_SEQ_GetKeyedSequence(const AI_Word* args) {
    if (!SEQ_g_poSequenceManager) return 0;
    return AI_fn_ulPointerWord(SEQ_g_poSequenceManager->GetKeyedSequence(static_cast<uint16_t>(args[0])));
}

// ---- Actors -------------------------------------------------------------------------------------------

AI_Word AI_Function_SEQ_GetActorCount(const AI_Word* args) {
    const SEQ_st_Sequence* s = NseqSequence(args[0]);
    return s ? s->m_stActors.m_ulCount : 0;
}

AI_Word AI_Function_SEQ_GetActorId(const AI_Word* args) {
    const SEQ_st_Actor* a = NseqActor(NseqSequence(args[0]), args[1]);
    if (!a || a->ulObjectRef == 0 || SEQ_fn_bIsObjectPointer(a->ulObjectRef)) return nseq_k_NoActorId;
    return static_cast<AI_Word>((a->ulObjectRef >> 16) & 0xFFFFu);
}

AI_Word AI_Function_SEQ_IsActorEmpty(const AI_Word* args) {
    const SEQ_st_Actor* a = NseqActor(NseqSequence(args[0]), args[1]);
    return a && a->ulObjectRef == 0 ? 1 : 0;
}

AI_Word AI_Function_SEQ_GetActorObject(const AI_Word* args) {
    const SEQ_st_Actor* a = NseqActor(NseqSequence(args[0]), args[1]);
    return a && SEQ_fn_bIsObjectPointer(a->ulObjectRef) ? NseqActorWord(a) : 0;
}

// ---- Atoms --------------------------------------------------------------------------------------------

// One 36-byte element per atom of kind 0, 1 or 3 (the array emptied first);
// the number of atoms examined.
AI_Word AI_Function_SEQ_ListAtoms(const AI_Word* args) {
    const SEQ_st_Sequence* s = NseqSequence(args[0]);
    AI_st_Array* out = AI_fn_pObjectFromHandle(args[1]);
    if (!s || !out) return 0;
    if (out->m_uwElementSize < nseq_k_AtomElementBytes) {
        DBG_fn_vError("SEQ_ListAtoms: elements of %u bytes cannot hold an atom\n", out->m_uwElementSize);
        return 0;
    }
    const uint32_t atoms = s->m_stAtoms.m_ulCount;
    uint32_t listed = 0;
    for (uint32_t i = 0; i < atoms; ++i) {
        const uint8_t kind = SEQ_fn_pGetAtom(s, i)->m_ucKind;
        if (kind == SEQ_k_AtomAIMessage || kind == SEQ_k_AtomPlaySequence || kind == SEQ_k_AtomFlag) ++listed;
    }
    AI_fn_vArrayClear(out);
    if (out->m_lCapacity < static_cast<int32_t>(listed)) AI_fn_vArrayReserve(out, static_cast<int32_t>(listed));
    for (uint32_t i = 0; i < atoms; ++i) {
        const SEQ_cl_Atom* a = SEQ_fn_pGetAtom(s, i);
        const uint8_t kind = a->m_ucKind;
        if (kind != SEQ_k_AtomAIMessage && kind != SEQ_k_AtomPlaySequence && kind != SEQ_k_AtomFlag) continue;
        const SEQ_cl_Track* track =
            a->m_ulTrackIndex < s->m_stTracks.m_ulCount ? SEQ_fn_pGetTrack(s, a->m_ulTrackIndex) : nullptr;
        const SEQ_st_Actor* actor =
            track && track->m_ulActorIndex < s->m_stActors.m_ulCount ? *BAS_fn_pGetElement(&s->m_stActors, track->m_ulActorIndex)
                                                                     : nullptr;
        const NseqAtomWords words = NseqWords(a);
        uint8_t e[nseq_k_AtomElementBytes] = {};
        NseqPut32(e + 0, NseqActorWord(actor));
        NseqPut32(e + 4, words.ulValue);
        NseqPut32(e + 8, a->m_ulTrackIndex);
        NseqPutFloat(e + 12, a->m_fStart);
        NseqPutFloat(e + 16, a->m_fEnd - a->m_fStart);
        e[20] = kind;
        e[22] = static_cast<uint8_t>(a->m_uwEventMask);
        e[23] = static_cast<uint8_t>(a->m_uwEventMask >> 8);
        if (kind == SEQ_k_AtomFlag && track && track->m_ucKind == SEQ_k_TrackFlag)
            e[24] = static_cast<const SEQ_cl_TrackFlag*>(track)->m_ucFlagBit;
        if (kind == SEQ_k_AtomAIMessage) {
            NseqPut32(e + 28, words.ulKey);
        } else {
            NseqPut32(e + 28, nseq_k_None);
            if (kind == SEQ_k_AtomPlaySequence) NseqPut32(e + 32, words.ulKey);
        }
        const int32_t at = out->m_lCount;
        AI_fn_vArraySetAt(out, at, 0);
        if (out->m_lCount == at + 1) std::memcpy(AI_fn_pArrayElement(out, at), e, sizeof(e));
    }
    return atoms;
}

AI_Word AI_Function_SEQ_FindMessageAtom(const AI_Word* args) {
    const SEQ_st_Sequence* s = NseqSequence(args[0]);
    if (!s) return nseq_k_None;
    for (uint32_t i = args[2]; i < s->m_stAtoms.m_ulCount; ++i) {
        const SEQ_cl_Atom* a = SEQ_fn_pGetAtom(s, i);
        if (a->m_ucKind == SEQ_k_AtomAIMessage && NseqWords(a).ulKey == args[1]) return i;
    }
    return nseq_k_None;
}

// The message object's variables become the arguments of the procedure that
// takes the message; the object is first put back to its initial state
// unless its AI asks to keep it.
AI_Word AI_Function_SEQ_PushAtomArguments(const AI_Word* args) {
    const SEQ_st_Sequence* s = NseqSequence(args[0]);
    if (!s || args[1] >= s->m_stAtoms.m_ulCount) return 0;
    OBJ_cl_GameObject* o = NseqWords(SEQ_fn_pGetAtom(s, args[1])).poTarget;
    if (!o || !OBJ_fn_bIsLiveObject(o)) return 0;
    AI_st_Instance* ai = (o->m_ulIdentity & OBJ_k_Id_AIInstance) ? o->m_pstAIInstance : nullptr;
    if (!ai) return 0;
    if (!(ai->m_ucStateBits & AI_k_InstanceVariablesSet)) OBJ_fn_vResetGameObject(o, 0);
    const uint8_t* block = ai->m_apstModels[0] ? ai->m_apucBlocks[0] : ai->m_pucVariables;
    const uint32_t size = ai->m_apstModels[0] ? ai->m_aulBlockSizes[0] : ai->m_ulVariableSize;
    const uint32_t bytes = (size + 3u) & ~3u;
    if (!block || bytes == 0) return 0;
    if (bytes > nseq_k_MaxArgumentBytes) {
        DBG_fn_vError("SEQ_PushAtomArguments: %u bytes of arguments do not fit the value stack\n", bytes);
        return 0;
    }
    if (bytes == size || AI_g_bDLLLoaded) {
        AI_fn_vPushArguments(block, bytes);
    } else {
        // The last word is completed with zeros rather than read past the block.
        static uint8_t s_aucPadded[nseq_k_MaxArgumentBytes];
        std::memcpy(s_aucPadded, block, size);
        std::memset(s_aucPadded + size, 0, bytes - size);
        AI_fn_vPushArguments(s_aucPadded, bytes);
    }
    return bytes;
}

// The 32-byte record of the current message atom's entry in the current
// object's sequence component; zeros when there is none.
AI_Word AI_Function_SEQ_GetCurrentAtom(const AI_Word*) {
    static uint8_t s_aucRecord[nseq_k_CurrentAtomBytes];
    std::memset(s_aucRecord, 0, sizeof(s_aucRecord));
    const OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    const OBJ_st_SequenceList* list = o && (o->m_ulIdentity & OBJ_k_Id_SequenceList) && o->m_pstExtended
                                          ? o->m_pstExtended->pstSequenceList
                                          : nullptr;
    const uint32_t index = SEQ_g_stCurrentMessageAtom.ulAtomIndex;
    if (list && index < OBJ_fn_ulGetSequenceEntryCount(list)) {
        const OBJ_st_SequenceEntry* entry = OBJ_fn_pstGetSequenceEntry(list, index);
        NseqPut32(s_aucRecord + 0, AI_fn_ulPointerWord(entry->poTarget));
        NseqPut32(s_aucRecord + 4, entry->ulHandle);
        NseqPutFloat(s_aucRecord + 12, entry->fTime);
        if (const SEQ_cl_Atom* a = entry->poAtom) {
            NseqPut32(s_aucRecord + 8, a->m_ulTrackIndex);
            NseqPut32(s_aucRecord + 16, NseqWords(a).ulValue);
            NseqPutFloat(s_aucRecord + 20, a->m_fStart);
            NseqPutFloat(s_aucRecord + 24, a->m_fEnd - a->m_fStart);
            s_aucRecord[28] = a->m_ucKind;
        }
        s_aucRecord[29] = static_cast<uint8_t>(entry->ulFlags >> 8);
        s_aucRecord[30] = static_cast<uint8_t>(entry->ulFlags);
    }
    return AI_fn_ulReturnPushedValue(s_aucRecord, nseq_k_CurrentAtomBytes);
}

AI_Word AI_Function_SEQ_IsAtomTarget(const AI_Word*) {
    const OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    return o && o == SEQ_g_stCurrentMessageAtom.poTarget ? 1 : 0;
}

AI_Word AI_Function_SEQ_TestActorFlag(const AI_Word* args) {
    const OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_SequenceList) || !o->m_pstExtended || args[0] >= 32) return 0;
    const OBJ_st_SequenceList* list = o->m_pstExtended->pstSequenceList;
    return list && OBJ_fn_bTestSequenceFlag(list, static_cast<uint8_t>(args[0])) ? 1 : 0;
}

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesSEQ(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x816, SEQ_GetActorCount, "i:p"),
        AI_NATIVE(0x817, SEQ_GetActorId, "h:pi"),
        AI_NATIVE(0x818, SEQ_PlaySequence, "i:p"),
        AI_NATIVE(0x819, SEQ_StopSequence, "n:i"),
        AI_NATIVE(0x81A, SEQ_GetSequence, "p:i"),
        AI_NATIVE(0x81B, SEQ_GetActor, "o:ii"),
        AI_NATIVE(0x81C, SEQ_IsPlaying, "b:i"),
        AI_NATIVE(0x81D, SEQ_GetTime, "f:i"),
        AI_NATIVE(0x81E, SEQ_GetSeconds, "f:i"),
        AI_NATIVE(0x81F, SEQ_GetDefaultLength, "f:i"),
        AI_NATIVE(0x820, SEQ_GetSpeed, "f:i"),
        AI_NATIVE(0x821, SEQ_SetSpeed, "n:if"),
        AI_NATIVE(0x822, SEQ_GetLength, "f:i"),
        AI_NATIVE(0x823, SEQ_SetLength, "n:if"),
        AI_NATIVE(0x824, SEQ_TestActorFlag, "b:i"),
        AI_NATIVE(0x825, SEQ_StartInstance, "n:iii"),
        AI_NATIVE(0x826, SEQ_Pause, "n:i"),
        AI_NATIVE(0x827, SEQ_Resume, "n:i"),
        AI_NATIVE(0x828, SEQ_SkipToEnd, "n:i"),
        AI_NATIVE(0x829, SEQ_SkipToTime, "n:if"),
        AI_NATIVE(0x82A, SEQ_SkipToSeconds, "n:if"),
        AI_NATIVE(0x82B, SEQ_PlayToTime, "n:if"),
        AI_NATIVE(0x82C, SEQ_PlayToSeconds, "n:if"),
        AI_NATIVE(0x82D, SEQ_SetKeyedSequence, "i:ip"),
        AI_NATIVE(0x82E, SEQ_GetKeyedSequence, "p:i"),
        AI_NATIVE(0x82F, SEQ_GetCurrentAtom, "x:"),
        AI_NATIVE(0x830, SEQ_ListAtoms, "i:pi"),
        AI_NATIVE(0x831, SEQ_IsActorEmpty, "b:pi"),
        AI_NATIVE(0x832, SEQ_GetActorObject, "o:pi"),
        AI_NATIVE(0x833, SEQ_PushAtomArguments, "i:pi"),
        AI_NATIVE(0x834, SEQ_FindMessageAtom, "i:pii"),
        AI_NATIVE(0x835, SEQ_IsAtomTarget, "b:"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
