/*
 * Manages the life of navigation objects and counts the live ones. Creation raises the count and
 * deletion lowers it; deletion detaches first, because the work block can only be reached through
 * the record.
 */
#include "engine/navigation/NAV_NavObject.h"

#include <cstring>

#include "engine/MEMory/MEM.h"

namespace {
uint32_t g_ulNavObjectCount;
}

NAV_st_NavObject* NAV_fn_pstNewNavObject() {
    auto* n = static_cast<NAV_st_NavObject*>(MEM_fn_pvAlloc(sizeof(NAV_st_NavObject)));
    // The zero fill leaves owner and work null, so detaching a new object frees nothing.
    std::memset(n, 0, sizeof(NAV_st_NavObject));
    ++g_ulNavObjectCount;
    return n;
}

void NAV_fn_vDetachNavObject(NAV_st_NavObject* navObject) {
    if (!navObject) return;
    navObject->pvOwner = nullptr;
    if (navObject->pvWork) MEM_fn_vFree(navObject->pvWork);
    // Cleared so that a later detach, such as the one inside deletion, does not free the block
    // twice.
    navObject->pvWork = nullptr;
}

void NAV_fn_vDeleteNavObject(NAV_st_NavObject* navObject, void*) {
    if (!navObject) return;
    NAV_fn_vDetachNavObject(navObject);
    MEM_fn_vFree(navObject);
    --g_ulNavObjectCount;
}

uint32_t NAV_fn_ulGetNavObjectCount() { return g_ulNavObjectCount; }

void NAV_fn_vRelocateNavObject(NAV_st_NavObject* navObject) {
    if (!MEM_fn_bBeginRelocation(navObject)) return;
    MEM_fn_vRelocate(navObject->pvOwner);
    MEM_fn_vRelocate(navObject->pvWork);
}
