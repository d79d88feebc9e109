// What the AI runtime needs of game objects and worlds, given from here
// because this library links the object and world modules.
#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Objects.h"
#include "engine/objects/OBJ_GameObject.h"
#include "engine/world/WOR_World.h"

namespace {

// A live object is a slot of the object table that is in use.
bool IsLiveObject(const OBJ_cl_GameObject* o) {
    const OBJ_st_ObjectTable& t = OBJ_g_stObjectTable;
    if (!o || !t.m_poSlots) return false;
    const auto address = reinterpret_cast<uintptr_t>(o);
    const auto first = reinterpret_cast<uintptr_t>(t.m_poSlots);
    if (address < first || (address - first) % sizeof(OBJ_cl_GameObject) != 0) return false;
    const uintptr_t slot = (address - first) / sizeof(OBJ_cl_GameObject);
    if (slot >= OBJ_k_SlotCount) return false;
    const uint32_t leaf = t.m_aulFreeMap[OBJ_k_MapLeaves + slot / 32];
    return (leaf & (0x80000000u >> (slot % 32))) == 0;   // a set bit marks a free slot
}

OBJ_cl_GameObject* WorldObject() { return WOR_g_pstCurrentWorld ? WOR_g_pstCurrentWorld->m_poWorldObject : nullptr; }

}  // namespace

void AI_fn_vInstallObjectServices() {
    const AI_st_ObjectServices services{&IsLiveObject, &WorldObject};
    AI_fn_vSetObjectServices(&services);
}
