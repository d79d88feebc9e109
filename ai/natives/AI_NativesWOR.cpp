// Worlds by key (WOR).
#include "ai/natives/AI_Natives.h"

#include <iterator>
#include "engine/DBG/DBG.h"
#include "engine/bigfile/BIG_Bigfile.h"
#include "ai/runtime/AI_Array.h"
#include "engine/objects/OBJ_Search.h"
#include "engine/world/WOR_WorldManager.h"

namespace {

// A key the AI names that the bigfile does not hold is only traced here; the
// request itself then answers with its own code.
void TraceMissingWorld(uint32_t key) {
    if (key != 0xFFFFFFFFu && BIG_fn_lFindKey(BIG_g_pstReader, key) < 0)
        DBG_fn_vTrace("The given world file is missing in the bigfile! (filekey 0x%08X)", key);
}

}  // namespace

// Queues the load of a world; with the byte set it is loaded as the next main
// world. True when the request was taken or the world is already there.
AI_Word AI_Function_WOR_LoadWorld(const AI_Word* args) {
    const uint32_t key = static_cast<uint32_t>(args[0]);
    TraceMissingWorld(key);
    const int32_t code = WOR_fn_lRequestLoad(key, static_cast<uint8_t>(args[1]));
    return (code == WOR_k_ResultOk || code == WOR_k_ResultWaiting || code == WOR_k_ResultLoaded) ? 1 : 0;
}

// Asks the world manager to switch to the world of the key at the end of the
// frame; the result is the manager's request code. The third argument, a
// value byte, has no use in the manager's request.
AI_Word AI_Function_WOR_SwitchToWorld(const AI_Word* args) {
    const int32_t code = WOR_fn_lRequestSwitch(static_cast<uint32_t>(args[0]), static_cast<uint8_t>(args[1]));
    return static_cast<AI_Word>(code);
}

// The objects of the current world that pass the filter (and use the model,
// 0 for any) appended to the array; the array's count after. An array
// handle naming no live array, or a filter address naming nothing, collects
// nothing.
AI_Word AI_Function_WOR_FindObjectsOfModel(const AI_Word* args) {
    AI_st_Array* a = AI_fn_pObjectFromHandle(args[0]);
    if (!a) return 0;
    OBJ_fn_vCollectObjectsInSphere(a, AI_fn_pWordAs<const OBJ_st_SearchFilter>(args[2]), args[1]);
    return static_cast<AI_Word>(a->m_lCount);
}

AI_Word AI_Function_WOR_FindObjects(const AI_Word* args) {
    AI_st_Array* a = AI_fn_pObjectFromHandle(args[0]);
    if (!a) return 0;
    OBJ_fn_vCollectObjectsInSphere(a, AI_fn_pWordAs<const OBJ_st_SearchFilter>(args[1]), 0);
    return static_cast<AI_Word>(a->m_lCount);
}

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesWOR(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x44E, WOR_LoadWorld, "b:ii"),
        AI_NATIVE(0x450, WOR_SwitchToWorld, "i:iii"),
        AI_NATIVE(0x43C, WOR_FindObjectsOfModel, "i:iip"),
        AI_NATIVE(0x467, WOR_FindObjects, "i:ip"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
