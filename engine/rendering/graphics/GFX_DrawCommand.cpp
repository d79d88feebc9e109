// The record steps of a world's draw list.
#include "engine/rendering/graphics/detail/GFX_DrawCommand.h"

#include <cstring>

#include "engine/foundation/memory/MEM.h"

// The lowest bit of the second argument is a flag, not part of the address: it is removed before
// the move and put back after, so 0x1001 is relocated as 0x1000.
void GFX_fn_vRelocateDrawCommand(GFX_st_DrawCommand* command) {
    void* view = reinterpret_cast<void*>(command->aulArguments[0]);
    MEM_fn_vRelocate(view);
    command->aulArguments[0] = reinterpret_cast<uintptr_t>(view);
    const uintptr_t flag = command->aulArguments[1] & 1u;
    void* object = reinterpret_cast<void*>(command->aulArguments[1] & ~uintptr_t(1));
    MEM_fn_vRelocate(object);
    command->aulArguments[1] = reinterpret_cast<uintptr_t>(object) | flag;
}

// Zeroed, so fields the caller leaves unset read as 0.
GFX_st_DrawCommand* GFX_fn_pstPushDrawRecord(BAS_st_Array<GFX_st_DrawCommand>* list) {
    GFX_st_DrawCommand* command = BAS_fn_pAppend(list);
    std::memset(static_cast<void*>(command), 0, sizeof *command);
    return command;
}
