// The event queue (EVT): building and posting an event, taking the current
// object's next event and reading its words.
#include "ai/natives/AI_Natives.h"

#include <iterator>
#include "ai/runtime/AI_Event.h"
#include "ai/runtime/AI_Instance.h"
#include "engine/objects/OBJ_GameObject.h"

AI_Word AI_Function_EVT_PushWord(const AI_Word* args) {
    AI_fn_vPushEventWord(args[0]);
    return 0;
}

// Object, key, delay: due on the AI frame that many frames from now.
AI_Word AI_Function_EVT_Post(const AI_Word* args) {
    auto* o = AI_fn_pWordAs<OBJ_cl_GameObject>(args[0]);
    AI_st_Instance* receiver = o ? o->m_pstAIInstance : nullptr;
    const auto key = static_cast<uint16_t>(args[1]);
    const auto due = static_cast<uint16_t>(AI_g_ulFrameCounter + args[2]);
    // Without a receiver the post is dropped (with its message) and its
    // words with it.
    AI_fn_vPostEvent(&receiver, receiver ? 1 : 0, AI_g_pstEngine->m_pstCurrentObject, key, due);
    return 0;
}

namespace {

// Opens the current object's first queued event with a key in the range;
// its key, or -1 when there is none.
AI_Word EvtOpenNext(int16_t wLow, int16_t wHigh) {
    const OBJ_cl_GameObject* o = AI_g_pstEngine->m_pstCurrentObject;
    AI_st_Instance* a = o ? o->m_pstAIInstance : nullptr;
    if (!a || a->m_uwPendingEvents == 0) return static_cast<AI_Word>(-1);
    const uint16_t key = AI_fn_uwOpenQueuedEvent(a, wLow, wHigh);
    return key == AI_k_EventConsumed ? static_cast<AI_Word>(-1) : key;
}

}  // namespace

AI_Word AI_Function_EVT_Next(const AI_Word*) { return EvtOpenNext(0, 0x7FFF); }

AI_Word AI_Function_EVT_NextInRange(const AI_Word* args) {
    return EvtOpenNext(static_cast<int16_t>(args[0]), static_cast<int16_t>(args[1]));
}

AI_Word AI_Function_EVT_ReadWord(const AI_Word*) { return *AI_fn_pReadEventWord(); }

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesEVT(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x384, EVT_PushWord, "n:i"),
        AI_NATIVE(0x38A, EVT_Post, "n:oii"),
        AI_NATIVE(0x38D, EVT_Next, "i:"),
        AI_NATIVE(0x38E, EVT_NextInRange, "i:ii"),
        AI_NATIVE(0x390, EVT_ReadWord, "i:"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
