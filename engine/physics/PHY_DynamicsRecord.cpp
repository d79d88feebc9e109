/*
 * Turns the 16-bit actor count at the reader's cursor into a model owned by a new dynamics record;
 * a failed read returns before allocating.
 */
#include "engine/physics/PHY_DynamicsRecord.h"

#include "engine/DBG/DBG.h"
#include "engine/base/ByteStream.h"
#include "engine/physics/PHY_ObjectDynamics.h"

PHY_st_DynamicsObject* PHY_fn_pNewEmbeddedDynamicsRef(ByteReader& data) {
    const uint16_t actors = data.u16();
    if (!data.ok()) {
        DBG_fn_vError("Dynamics: an object record ends before its joint-set definition\n");
        return nullptr;
    }
    return PHY_fn_poNewDynamicsObject(PHY_fn_pstNewDynamicsModel(actors));
}
