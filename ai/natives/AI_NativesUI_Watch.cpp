// Condition watches (UI): AI code stages a watch's parameters, registers it
// for the current object and, inside the procedure a firing watch runs,
// reads the watch and the condition's results. Everything lives in the menu
// context; without it the natives change nothing and read the empty watch.
#include <iterator>

#include "ai/menu/AI_MenuContext.h"
#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Instance.h"
#include "ai/runtime/AI_Message.h"
#include "engine/objects/record/OBJ_Record.h"

namespace {

constexpr float kAbsentFloat = -1.0f;

// The track that runs the calling model on the current object's instance;
// the track count (a track the runtime never runs) when there is none.
uint8_t WatchTrack(const AI_st_Engine* e, const AI_st_Instance* a) {
    const AI_st_Model* model = e->m_pstCurrentModel ? e->m_pstCurrentModel : e->m_pstOwnerModel;
    return AI_fn_ucModelTrack(a, model);
}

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
    const int32_t id = AI_fn_lAddMenuEntry(o, WatchTrack(e, a), static_cast<uint8_t>(args[0]), args[1],
                                           AI_fn_fWordFloat(args[2]), static_cast<int16_t>(args[3]),
                                           static_cast<uint8_t>(args[4]));
    return static_cast<AI_Word>(id);
}

AI_Word AI_Function_UI_GetWatchId(const AI_Word*) { return static_cast<AI_Word>(AI_fn_lMenuEntryId()); }

const AI_st_NativePair* AI_fn_pNativesUI_Watch(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x578, UI_AddWatch, "i:iifii"),
        AI_NATIVE(0x57C, UI_StageFloats2, "n:ff"),
        AI_NATIVE(0x586, UI_GetWatchId, "i:"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
