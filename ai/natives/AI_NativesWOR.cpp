// Worlds by key (WOR).
#include "ai/natives/AI_Natives.h"

#include <iterator>
#include "engine/DBG/DBG.h"
#include "engine/bigfile/BIG_Bigfile.h"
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

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesWOR(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x44E, WOR_LoadWorld, "b:ii"),
        AI_NATIVE(0x450, WOR_SwitchToWorld, "i:iii"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
