#pragma once
// Game objects for tests whose objects reach natives: natives take an object
// argument only when it is a live object of the object table, so such an
// object takes a table slot while the table is open (and is an object of its
// own otherwise). Tests that open the table keep it open around their objects.
#include <cstring>

#include "engine/game/objects/OBJ.h"
#include "engine/foundation/records/object/OBJ_Records.h"

namespace objectslotkit {

// A zeroed object: a table slot when the table is open.
inline OBJ_cl_GameObject& NewObject() {
    if (OBJ_g_stObjectTable.m_poSlots)
        if (OBJ_cl_GameObject* o = OBJ_fn_poTakeSlot()) {
            std::memset(static_cast<void*>(o), 0, sizeof(*o));
            return *o;
        }
    return *new OBJ_cl_GameObject{};
}

// Gives back what NewObject gave.
inline void DeleteObject(OBJ_cl_GameObject& o) {
    if (OBJ_fn_bIsLiveObject(&o)) OBJ_fn_vFreeSlotOfObject(&o);
    else delete &o;
}

// Holds the object table open for its life.
struct OpenTable {
    OpenTable() { OBJ_fn_vInitObjectTable(); }
    ~OpenTable() { OBJ_fn_vCloseObjectTable(); }
    OpenTable(const OpenTable&) = delete;
    OpenTable& operator=(const OpenTable&) = delete;
};

}  // namespace objectslotkit
