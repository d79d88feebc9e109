#pragma once
// What the object module needs of the world module above it. The program
// fills the table at start-up and clears it at shutdown (engine/exe); tests
// install the entries they need. An empty entry answers as if no world
// manager existed: every load and world bit set, every world loaded, no
// current world, no light-object list to keep.
#include <cstdint>

struct OBJ_cl_GameObject;
struct WOR_cl_World;

struct OBJ_st_WorldServices {
    // The manager's object load mask: a record is skipped when the mask has
    // no bit outside the record's exclusion mask.
    uint32_t (*m_pfnObjectLoadMask)();
    // The loaded-world set that world-masked object lists test against.
    const uint32_t* (*m_pfnWorldMask)();
    // The current world's list of light objects: attaching an object created
    // for the AI to a light lists the light object, detaching takes it out.
    void (*m_pfnAddLightObject)(OBJ_cl_GameObject* poLightObject);
    void (*m_pfnRemoveLightObject)(OBJ_cl_GameObject* poLightObject);
    // Whether the world of a key is loaded; unloaded worlds leave the
    // world-id tables.
    bool (*m_pfnIsWorldLoaded)(uint32_t ulKey);
    // The current world, whose tables cache object identities.
    WOR_cl_World* (*m_pfnCurrentWorld)();
    // Objects made at run time join the current world and leave it.
    void (*m_pfnAddGameObject)(WOR_cl_World* pstWorld, OBJ_cl_GameObject* poObject, uint8_t ucActivity,
                               uint8_t ucVisibility);
    void (*m_pfnRemoveGameObject)(OBJ_cl_GameObject* poObject, WOR_cl_World* pstWorld);
};
extern OBJ_st_WorldServices OBJ_g_stWorldServices;
