// Worlds by key (WOR).
#include "ai/natives/AI_Natives.h"
#include "engine/world/WOR_WorldManager.h"

// Asks the world manager to switch to the world of the key at the end of the
// frame; the result is the manager's request code. The third argument, a
// value byte, has no use in the manager's request.
AI_Word AI_Function_WOR_SwitchToWorld(const AI_Word* args) {
    const int32_t code = WOR_fn_lRequestSwitch(static_cast<uint32_t>(args[0]), static_cast<uint8_t>(args[1]));
    return static_cast<AI_Word>(static_cast<intptr_t>(code));
}
