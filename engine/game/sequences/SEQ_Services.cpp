/*
 * Gives the sequence code one place to reach the object, sound and graphics modules. Releasing an
 * object goes through a replaceable service table, whereas the sound and post-process helpers call
 * their modules directly, following a sound record if the memory module asks for it.
 */
#include "engine/game/sequences/detail/SEQ_Services.h"

#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/audio/gamesound/SND.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/foundation/debug/ENG_ServiceDefaults.h"

namespace {
// Without the object module a sequence only gives back the reference it took
// on its object.
void SEQ_fn_vDropObjectReference(OBJ_cl_GameObject* poObject) {
    // A count already at 0 stays there and does not wrap around.
    if (poObject->m_uwReferenceCount) --poObject->m_uwReferenceCount;
}

constexpr SEQ_st_Services SEQ_fn_stDefaultServices() {
    SEQ_st_Services t = {SEQ_SERVICES(ENG_SERVICE_DEFAULT, SEQ_st_Services)};
    t.m_pfnReleaseObject = &SEQ_fn_vDropObjectReference;
    return t;
}
}  // namespace

extern constexpr SEQ_st_Services SEQ_k_stDefaultServices = SEQ_fn_stDefaultServices();
// Constant initialisation makes the table usable even from constructors that run before main.
constinit SEQ_st_Services SEQ_g_stServices = SEQ_k_stDefaultServices;

void SEQ_fn_vReleaseObject(OBJ_cl_GameObject* poObject) {
    if (!poObject) return;
    SEQ_g_stServices.m_pfnReleaseObject(poObject);
}

void SEQ_fn_vFollowSoundBank(SND_tdstSoundBank* pstBank) {
    if (pstBank && MEM_fn_bShouldFollow(pstBank)) SND_fn_vFixUpSoundBank(pstBank);
}

void SEQ_fn_vFollowSoundMix(SND_tdstSoundMix* pstMix) {
    if (pstMix && MEM_fn_bShouldFollow(pstMix)) SND_fn_vFixUpSoundMix(pstMix);
}

void SEQ_fn_vRelocatePostProcessParamsRef(GFX_st_PostProcessParams** ppstField) {
    GFX_fn_vRelocatePostProcessParamsRef(ppstField);
}
