// Condition watches (UI): AI code stages a watch's parameters, registers it
// for the current object and, inside the procedure a firing watch runs,
// reads the watch and the condition's results. Everything lives in the menu
// context; without it the natives change nothing and read the empty watch.
#include <cstring>
#include <iterator>

#include "ai/runtime/AI_MenuContext.h"
#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_RuntimeObjects.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/foundation/records/object/OBJ_Records.h"

namespace {

constexpr float kAbsentFloat = -1.0f;

// The track that runs the calling model on the current object's instance;
// the track count (a track the runtime never runs) when there is none.
uint8_t WatchTrack(const AI_st_Engine* e, const AI_st_Instance* a) {
    const AI_st_Model* model = e->m_pstCurrentModel ? e->m_pstCurrentModel : e->m_pstOwnerModel;
    return AI_fn_ucModelTrack(a, model);
}

// A pointer argument: the object it names, null when absent or when the
// word names no live object (reported).
OBJ_cl_GameObject* WatchObject(AI_Word word) { return AI_fn_poWordObject(word, "UI_StagePointers"); }

// A vector argument: the three floats at its address, null when absent.
const float* WatchVector(AI_Word word) { return static_cast<const float*>(AI_fn_pWordBytes(word, 3 * sizeof(float))); }

// An index argument as the signed number it is: a negative one reads the
// absent value of its kind, as an index past the count does.
bool WatchIndex(AI_Word word, uint32_t* pulIndex) {
    const int32_t index = static_cast<int32_t>(word);
    *pulIndex = static_cast<uint32_t>(index);
    return index >= 0;
}

// A vector result: the three floats, or the zero vector, written to the
// result buffer whose address comes first.
AI_Word WatchReturnVector(AI_Word buffer, const float* vector) {
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    if (void* out = AI_fn_pWordBytes(buffer, sizeof zero)) std::memcpy(out, vector ? vector : zero, sizeof zero);
    return buffer;
}

const AI_st_MenuResults* WatchResults() { return AI_g_pstMenuContext ? &AI_g_pstMenuContext->m_stResults : nullptr; }

}  // namespace

AI_Word AI_Function_UI_StageFloats2(const AI_Word* args) {
    AI_fn_vStageMenuFloats(AI_fn_fWordFloat(args[0]), AI_fn_fWordFloat(args[1]), kAbsentFloat, kAbsentFloat,
                           kAbsentFloat, kAbsentFloat);
    return 0;
}

// Procedure, condition id, time-out in seconds, repeat count, flags: the
// watch's id, or -1 (no current AI object, a full list, no room for the
// staged parameters, a condition without function).
AI_Word AI_Function_UI_AddWatch(const AI_Word* args) {
    const AI_st_Engine* e = AI_g_pstEngine;
    OBJ_cl_GameObject* o = e ? e->m_pstCurrentObject : nullptr;
    AI_st_Instance* a = o && (o->m_ulIdentity & OBJ_k_Id_AIInstance) ? o->m_pstAIInstance : nullptr;
    if (!a) return static_cast<AI_Word>(-1);
    const int32_t id =
        AI_fn_lAddMenuEntry(o, WatchTrack(e, a), static_cast<uint8_t>(args[0]), args[1], AI_fn_fWordFloat(args[2]),
                            static_cast<int16_t>(args[3]), static_cast<uint8_t>(args[4]));
    return static_cast<AI_Word>(id);
}

AI_Word AI_Function_UI_GetWatchId(const AI_Word*) { return static_cast<AI_Word>(AI_fn_lMenuEntryId()); }

// ---- Staging: each kind's count is the position of its last argument that
// is not the kind's absent value, at least 1.

AI_Word AI_Function_UI_StageInts2(const AI_Word* args) {
    AI_fn_vStageMenuInts(static_cast<int32_t>(args[0]), static_cast<int32_t>(args[1]), -1, -1, -1, -1);
    return 0;
}

AI_Word AI_Function_UI_StageInts4(const AI_Word* args) {
    AI_fn_vStageMenuInts(static_cast<int32_t>(args[0]), static_cast<int32_t>(args[1]), static_cast<int32_t>(args[2]),
                         static_cast<int32_t>(args[3]), -1, -1);
    return 0;
}

AI_Word AI_Function_UI_StageInts6(const AI_Word* args) {
    AI_fn_vStageMenuInts(static_cast<int32_t>(args[0]), static_cast<int32_t>(args[1]), static_cast<int32_t>(args[2]),
                         static_cast<int32_t>(args[3]), static_cast<int32_t>(args[4]), static_cast<int32_t>(args[5]));
    return 0;
}

AI_Word AI_Function_UI_StageFloats4(const AI_Word* args) {
    AI_fn_vStageMenuFloats(AI_fn_fWordFloat(args[0]), AI_fn_fWordFloat(args[1]), AI_fn_fWordFloat(args[2]),
                           AI_fn_fWordFloat(args[3]), kAbsentFloat, kAbsentFloat);
    return 0;
}

AI_Word AI_Function_UI_StageFloats6(const AI_Word* args) {
    AI_fn_vStageMenuFloats(AI_fn_fWordFloat(args[0]), AI_fn_fWordFloat(args[1]), AI_fn_fWordFloat(args[2]),
                           AI_fn_fWordFloat(args[3]), AI_fn_fWordFloat(args[4]), AI_fn_fWordFloat(args[5]));
    return 0;
}

AI_Word AI_Function_UI_StagePointers2(const AI_Word* args) {
    AI_fn_vStageMenuObjects(WatchObject(args[0]), WatchObject(args[1]), nullptr, nullptr, nullptr, nullptr);
    return 0;
}

AI_Word AI_Function_UI_StagePointers4(const AI_Word* args) {
    AI_fn_vStageMenuObjects(WatchObject(args[0]), WatchObject(args[1]), WatchObject(args[2]), WatchObject(args[3]),
                            nullptr, nullptr);
    return 0;
}

AI_Word AI_Function_UI_StagePointers6(const AI_Word* args) {
    AI_fn_vStageMenuObjects(WatchObject(args[0]), WatchObject(args[1]), WatchObject(args[2]), WatchObject(args[3]),
                            WatchObject(args[4]), WatchObject(args[5]));
    return 0;
}

AI_Word AI_Function_UI_StageVector(const AI_Word* args) {
    AI_fn_vStageMenuVectors(WatchVector(args[0]), nullptr, nullptr, nullptr);
    return 0;
}

AI_Word AI_Function_UI_StageVectors2(const AI_Word* args) {
    AI_fn_vStageMenuVectors(WatchVector(args[0]), WatchVector(args[1]), nullptr, nullptr);
    return 0;
}

AI_Word AI_Function_UI_StageVectors3(const AI_Word* args) {
    AI_fn_vStageMenuVectors(WatchVector(args[0]), WatchVector(args[1]), WatchVector(args[2]), nullptr);
    return 0;
}

AI_Word AI_Function_UI_StageVectors4(const AI_Word* args) {
    AI_fn_vStageMenuVectors(WatchVector(args[0]), WatchVector(args[1]), WatchVector(args[2]), WatchVector(args[3]));
    return 0;
}

AI_Word AI_Function_UI_StageExtras(const AI_Word* args) {
    AI_fn_vStageMenuExtras(args[0], args[1]);
    return 0;
}

// ---- Removal ----

AI_Word AI_Function_UI_RemoveWatch(const AI_Word* args) {
    return AI_fn_bRemoveMenuEntryById(static_cast<int32_t>(args[0])) ? 1u : 0u;
}

AI_Word AI_Function_UI_RemoveObjectWatches(const AI_Word*) {
    const AI_st_Engine* e = AI_g_pstEngine;
    if (e && e->m_pstCurrentObject) AI_fn_vRemoveMenuEntriesOfOwner(e->m_pstCurrentObject);
    return 0;
}

// ---- The current watch (the empty one outside a firing) ----

AI_Word AI_Function_UI_GetWatchCondition(const AI_Word*) { return static_cast<AI_Word>(AI_fn_lMenuConditionId()); }
AI_Word AI_Function_UI_GetInterruptedProcedure(const AI_Word*) { return AI_fn_ucMenuInterruptedProcedure(); }
AI_Word AI_Function_UI_GetWatchIntCount(const AI_Word*) { return AI_fn_ucMenuIntCount(); }
AI_Word AI_Function_UI_GetWatchFloatCount(const AI_Word*) { return AI_fn_ucMenuFloatCount(); }
AI_Word AI_Function_UI_GetWatchPointerCount(const AI_Word*) { return AI_fn_ucMenuObjectCount(); }
AI_Word AI_Function_UI_GetWatchVectorCount(const AI_Word*) { return AI_fn_ucMenuVectorCount(); }
AI_Word AI_Function_UI_GetWatchExtraCount(const AI_Word*) { return AI_fn_ucMenuExtraCount(); }

AI_Word AI_Function_UI_GetWatchInt(const AI_Word* args) {
    uint32_t k = 0;
    return static_cast<AI_Word>(WatchIndex(args[0], &k) ? AI_fn_lMenuInt(k) : -1);
}

AI_Word AI_Function_UI_GetWatchFloat(const AI_Word* args) {
    uint32_t k = 0;
    return AI_fn_ulFloatWord(WatchIndex(args[0], &k) ? AI_fn_fMenuFloat(k) : kAbsentFloat);
}

AI_Word AI_Function_UI_GetWatchPointer(const AI_Word* args) {
    uint32_t k = 0;
    return AI_fn_ulPointerWord(WatchIndex(args[0], &k) ? AI_fn_pMenuObject(k) : nullptr);
}

AI_Word AI_Function_UI_GetWatchVector(const AI_Word* args) {
    uint32_t k = 0;
    return WatchReturnVector(args[0], WatchIndex(args[1], &k) ? AI_fn_pMenuVector(k) : nullptr);
}

AI_Word AI_Function_UI_GetWatchExtra(const AI_Word* args) {
    uint32_t k = 0;
    return WatchIndex(args[0], &k) ? AI_fn_ulMenuExtra(k) : 0u;
}

// ---- The results of the condition that fired ----

AI_Word AI_Function_UI_GetResultIntCount(const AI_Word*) {
    const AI_st_MenuResults* r = WatchResults();
    return r ? r->m_ucIntCount : 0u;
}

AI_Word AI_Function_UI_GetResultFloatCount(const AI_Word*) {
    const AI_st_MenuResults* r = WatchResults();
    return r ? r->m_ucFloatCount : 0u;
}

AI_Word AI_Function_UI_GetResultPointerCount(const AI_Word*) {
    const AI_st_MenuResults* r = WatchResults();
    return r ? r->m_ucObjectCount : 0u;
}

AI_Word AI_Function_UI_GetResultVectorCount(const AI_Word*) {
    const AI_st_MenuResults* r = WatchResults();
    return r ? r->m_ucVectorCount : 0u;
}

AI_Word AI_Function_UI_GetResultInt(const AI_Word* args) {
    uint32_t k = 0;
    return static_cast<AI_Word>(WatchIndex(args[0], &k) ? AI_fn_lMenuResultInt(k) : -1);
}

AI_Word AI_Function_UI_GetResultFloat(const AI_Word* args) {
    uint32_t k = 0;
    return AI_fn_ulFloatWord(WatchIndex(args[0], &k) ? AI_fn_fMenuResultFloat(k) : kAbsentFloat);
}

AI_Word AI_Function_UI_GetResultPointer(const AI_Word* args) {
    uint32_t k = 0;
    return AI_fn_ulPointerWord(WatchIndex(args[0], &k) ? AI_fn_pMenuResultObject(k) : nullptr);
}

AI_Word AI_Function_UI_GetResultVector(const AI_Word* args) {
    uint32_t k = 0;
    return WatchReturnVector(args[0], WatchIndex(args[1], &k) ? AI_fn_pMenuResultVector(k) : nullptr);
}

const AI_st_NativePair* AI_fn_pNativesUI_Watch(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x578, UI_AddWatch, "i:iifii"),
        AI_NATIVE(0x579, UI_StageInts2, "n:ii"),
        AI_NATIVE(0x57A, UI_StageInts4, "n:iiii"),
        AI_NATIVE(0x57B, UI_StageInts6, "n:iiiiii"),
        AI_NATIVE(0x57C, UI_StageFloats2, "n:ff"),
        AI_NATIVE(0x57D, UI_StageFloats4, "n:ffff"),
        AI_NATIVE(0x57E, UI_StageFloats6, "n:ffffff"),
        AI_NATIVE(0x57F, UI_StagePointers2, "n:pp"),
        AI_NATIVE(0x580, UI_StagePointers4, "n:pppp"),
        AI_NATIVE(0x581, UI_StagePointers6, "n:pppppp"),
        AI_NATIVE(0x582, UI_StageVector, "n:p"),
        AI_NATIVE(0x583, UI_StageVectors2, "n:pp"),
        AI_NATIVE(0x584, UI_StageVectors3, "n:ppp"),
        AI_NATIVE(0x585, UI_StageVectors4, "n:pppp"),
        AI_NATIVE(0x586, UI_GetWatchId, "i:"),
        AI_NATIVE(0x587, UI_GetWatchCondition, "i:"),
        AI_NATIVE(0x588, UI_GetWatchInt, "i:i"),
        AI_NATIVE(0x589, UI_GetWatchFloat, "f:i"),
        AI_NATIVE(0x58A, UI_GetWatchVector, "V:i"),
        AI_NATIVE(0x58B, UI_GetWatchPointer, "p:i"),
        AI_NATIVE(0x58C, UI_GetResultIntCount, "c:"),
        AI_NATIVE(0x58D, UI_GetResultFloatCount, "c:"),
        AI_NATIVE(0x58E, UI_GetResultVectorCount, "c:"),
        AI_NATIVE(0x58F, UI_GetResultPointerCount, "c:"),
        AI_NATIVE(0x590, UI_GetResultInt, "i:i"),
        AI_NATIVE(0x591, UI_GetResultFloat, "f:i"),
        AI_NATIVE(0x592, UI_GetResultVector, "V:i"),
        AI_NATIVE(0x593, UI_GetResultPointer, "p:i"),
        AI_NATIVE(0x595, UI_GetInterruptedProcedure, "h:"),
        AI_NATIVE(0x596, UI_RemoveWatch, "b:i"),
        AI_NATIVE(0x597, UI_RemoveObjectWatches, "n:"),
        AI_NATIVE(0x598, UI_StageExtras, "n:ii"),
        AI_NATIVE(0x599, UI_GetWatchIntCount, "c:"),
        AI_NATIVE(0x59A, UI_GetWatchFloatCount, "c:"),
        AI_NATIVE(0x59B, UI_GetWatchVectorCount, "c:"),
        AI_NATIVE(0x59C, UI_GetWatchPointerCount, "c:"),
        AI_NATIVE(0x59D, UI_GetWatchExtraCount, "c:"),
        AI_NATIVE(0x59E, UI_GetWatchExtra, "i:i"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
