// Draw commands of a world's draw list.
#include "engine/GraphicDRiVer/GFX/GFX_DrawCommand.h"

#include "engine/MEMory/MEM.h"

void GFX_fn_vRelocateDrawCommand(GFX_st_DrawCommand* command) {
    void* view = reinterpret_cast<void*>(command->aulArguments[0]);
    MEM_fn_vRelocate(view);
    command->aulArguments[0] = reinterpret_cast<uintptr_t>(view);
    const uintptr_t flag = command->aulArguments[1] & 1u;
    void* object = reinterpret_cast<void*>(command->aulArguments[1] & ~uintptr_t(1));
    MEM_fn_vRelocate(object);
    command->aulArguments[1] = reinterpret_cast<uintptr_t>(object) | flag;
}
