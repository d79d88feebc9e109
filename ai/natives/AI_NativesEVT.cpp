// The event queue (EVT): building and posting an event, taking the current
// object's next event and reading its words.
#include "ai/natives/AI_Natives.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "ai/runtime/AI_RuntimeObjects.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/game/objects/OBJ.h"

AI_Word AI_Function_EVT_PushWord(const AI_Word* args) {
    AI_fn_vPushEventWord(args[0]);
    return 0;
}

AI_Word AI_Function_EVT_PushFloat(const AI_Word* args) { return AI_Function_EVT_PushWord(args); }
AI_Word AI_Function_EVT_PushWord2(const AI_Word* args) { return AI_Function_EVT_PushWord(args); }
AI_Word AI_Function_EVT_PushWord3(const AI_Word* args) { return AI_Function_EVT_PushWord(args); }

// A vector that cannot be read still takes its three words, as zeros, so
// that the words pushed after it stay where the reader expects them.
AI_Word AI_Function_EVT_PushVector(const AI_Word* args) {
    float v[3] = {0.0f, 0.0f, 0.0f};
    if (const void* p = AI_fn_pWordBytes(args[0], sizeof(v))) std::memcpy(v, p, sizeof(v));
    else DBG_fn_vError("EVT_PushVector: no vector to push\n");
    AI_fn_vPushEventVector(v);
    return 0;
}

// A record that cannot be read drops the post being built.
AI_Word AI_Function_EVT_PushRecord(const AI_Word* args) {
    AI_fn_vPushEventRecord(AI_fn_pWordBytes(args[0], args[1]), args[1]);
    return 0;
}

// Object, key, delay: due on the AI frame that many frames from now.
AI_Word AI_Function_EVT_Post(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poWordObject(args[0], "EVT_Post");
    AI_st_Instance* receiver = o && (o->m_ulIdentity & OBJ_k_Id_AIInstance) ? o->m_pstAIInstance : nullptr;
    const auto key = static_cast<uint16_t>(args[1]);
    const auto due = static_cast<uint16_t>(AI_g_ulFrameCounter + args[2]);
    // Without a receiver the post is dropped (with its message) and its
    // words with it.
    AI_fn_vPostEvent(&receiver, receiver ? 1 : 0, AI_fn_poCurrentObject(), key, due);
    return 0;
}

namespace {

// Receivers of one post: a byte counts them.
constexpr uint32_t nevt_k_MaxReceivers = 255;

uint16_t EvtDue(AI_Word ulDelay) { return static_cast<uint16_t>(AI_g_ulFrameCounter + ulDelay); }

// Posts to the AI instances of the objects; objects without AI receive
// nothing. Only the first 255 objects can be receivers: the rest are
// reported once and left out.
void EvtPostToObjects(OBJ_cl_GameObject* const* ppoObjects, uint32_t ulCount, AI_Word ulKey, AI_Word ulDelay,
                      const char* szWho) {
    if (ulCount > nevt_k_MaxReceivers) {
        DBG_fn_vError("%s: %u objects, only the first %u receive the event\n", szWho, ulCount, nevt_k_MaxReceivers);
        ulCount = nevt_k_MaxReceivers;
    }
    AI_st_Instance* receivers[nevt_k_MaxReceivers];
    uint32_t n = 0;
    for (uint32_t i = 0; i < ulCount; ++i) {
        OBJ_cl_GameObject* o = ppoObjects[i];
        if (o && AI_fn_bIsLiveObject(o) && (o->m_ulIdentity & OBJ_k_Id_AIInstance) && o->m_pstAIInstance)
            receivers[n++] = o->m_pstAIInstance;
    }
    AI_fn_vPostEvent(receivers, static_cast<uint8_t>(n), AI_fn_poCurrentObject(),
                     static_cast<uint16_t>(ulKey), EvtDue(ulDelay));
}

// Opens the current object's first queued event with a key in the range;
// its key, or -1 when there is none.
AI_Word EvtOpenNext(int16_t wLow, int16_t wHigh) {
    const OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    AI_st_Instance* a = o ? o->m_pstAIInstance : nullptr;
    if (!a || a->m_uwPendingEvents == 0) return static_cast<AI_Word>(-1);
    const uint16_t key = AI_fn_uwOpenQueuedEvent(a, wLow, wHigh);
    return key == AI_k_EventConsumed ? static_cast<AI_Word>(-1) : key;
}

}  // namespace

// A list of object words (AI code's 4-byte words) with a byte count; no
// list, or one whose words pass where the word points, counts no object.
AI_Word AI_Function_EVT_PostToObjects(const AI_Word* args) {
    const uint32_t count = args[1] & 0xFFu;
    std::vector<OBJ_cl_GameObject*> objects;
    AI_fn_bReadObjectList(args[0], count, sizeof(AI_Word), "EVT_PostToObjects", &objects);
    EvtPostToObjects(objects.data(), static_cast<uint32_t>(objects.size()), args[2], args[3], "EVT_PostToObjects");
    return 0;
}

// The objects of an AI array of object references.
AI_Word AI_Function_EVT_PostToArray(const AI_Word* args) {
    AI_st_Array* a = AI_fn_pObjectFromHandle(args[0]);
    OBJ_cl_GameObject* objects[nevt_k_MaxReceivers];
    uint32_t count = 0;
    const uint32_t total = a && a->m_uwElementSize == 4 && a->m_lCount > 0 ? static_cast<uint32_t>(a->m_lCount) : 0;
    for (uint32_t i = 0; i < total && i < nevt_k_MaxReceivers; ++i)
        objects[count++] = AI_fn_poWordObject(AI_fn_ulArrayGetAt(a, static_cast<int32_t>(i)), "EVT_PostToArray");
    if (total > nevt_k_MaxReceivers)
        DBG_fn_vError("EVT_PostToArray: %u objects, only the first %u receive the event\n", total,
                      nevt_k_MaxReceivers);
    EvtPostToObjects(objects, count, args[1], args[2], "EVT_PostToArray");
    return 0;
}

AI_Word AI_Function_EVT_Next(const AI_Word*) { return EvtOpenNext(0, 0x7FFF); }

AI_Word AI_Function_EVT_NextInRange(const AI_Word* args) {
    return EvtOpenNext(static_cast<int16_t>(args[0]), static_cast<int16_t>(args[1]));
}

AI_Word AI_Function_EVT_ReadWord(const AI_Word*) { return *AI_fn_pReadEventWord(); }
AI_Word AI_Function_EVT_ReadFloat(const AI_Word*) { return *AI_fn_pReadEventWord(); }
AI_Word AI_Function_EVT_ReadWord2(const AI_Word*) { return *AI_fn_pReadEventWord(); }
AI_Word AI_Function_EVT_ReadWord3(const AI_Word*) { return *AI_fn_pReadEventWord(); }

AI_Word AI_Function_EVT_ReadVector(const AI_Word* args) {
    const AI_Word* words = AI_fn_pReadEventVector();
    if (void* out = AI_fn_pWordBytes(args[0], 3 * sizeof(AI_Word))) std::memcpy(out, words, 3 * sizeof(AI_Word));
    return args[0];
}

AI_Word AI_Function_EVT_ReadRecord(const AI_Word*) { return AI_fn_ulReadEventRecord(); }

AI_Word AI_Function_EVT_GetSender(const AI_Word*) { return AI_fn_ulPointerWord(AI_fn_pOpenEventSender()); }

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesEVT(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x384, EVT_PushWord, "n:i"),
        AI_NATIVE(0x38A, EVT_Post, "n:oii"),
        AI_NATIVE(0x38D, EVT_Next, "i:"),
        AI_NATIVE(0x38E, EVT_NextInRange, "i:ii"),
        AI_NATIVE(0x390, EVT_ReadWord, "i:"),
        AI_NATIVE(0x385, EVT_PushFloat, "n:f"),
        AI_NATIVE(0x386, EVT_PushVector, "n:p"),
        AI_NATIVE(0x387, EVT_PushWord2, "n:i"),
        AI_NATIVE(0x388, EVT_PushWord3, "n:i"),
        AI_NATIVE(0x389, EVT_PushRecord, "n:pi"),
        AI_NATIVE(0x38B, EVT_PostToObjects, "n:piii"),
        AI_NATIVE(0x38C, EVT_PostToArray, "n:iii"),
        AI_NATIVE(0x38F, EVT_GetSender, "o:"),
        AI_NATIVE(0x391, EVT_ReadFloat, "f:"),
        AI_NATIVE(0x392, EVT_ReadVector, "V:"),
        AI_NATIVE(0x393, EVT_ReadWord2, "i:"),
        AI_NATIVE(0x394, EVT_ReadWord3, "i:"),
        AI_NATIVE(0x395, EVT_ReadRecord, "i:"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
