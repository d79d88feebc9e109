#include "engine/game/objects/detail/OBJ_AnimVisibility.h"

#include "engine/rendering/graphics/GFX.h"

namespace {
// A countdown above this means the visual was found visible at most 29 frames ago.
constexpr uint8_t objvis_k_SeenThreshold = 225;
}  // namespace

bool OBJ_fn_bPassesAnimationVisibility(const OBJ_cl_GameObject* poObject) {
    if (!poObject) return false;
    const bool shown = (poObject->m_ulControl & OBJ_k_Ctl_Shown) != 0;
    if (!(poObject->m_ulIdentity & OBJ_k_Id_Visual)) return shown;
    if (!shown) return false;
    // A visual flag without a visual record is treated as never seen.
    const GFX_st_Visual* visual = poObject->m_pstVisual;
    return visual && visual->m_ucSeenCountdown > objvis_k_SeenThreshold;
}
