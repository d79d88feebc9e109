#pragma once
// An object's components as the world steps reach them: a component exists
// only while its identity bit is set, whatever its pointer still holds.
#include "engine/game/objects/OBJ.h"

inline GFX_st_Visual* WOR_fn_pstVisualOf(OBJ_cl_GameObject* o) {
    return (o->m_ulIdentity & OBJ_k_Id_Visual) ? o->m_pstVisual : nullptr;
}
inline OBJ_st_Extended* WOR_fn_pstExtendedOf(OBJ_cl_GameObject* o) {
    return (o->m_ulIdentity & OBJ_k_Id_Extended) ? o->m_pstExtended : nullptr;
}
inline GFX_st_EffectSet* WOR_fn_pstEffectSetOf(OBJ_cl_GameObject* o) {
    OBJ_st_Extended* e = WOR_fn_pstExtendedOf(o);
    return e && (o->m_ulIdentity & OBJ_k_Id_EffectSet) ? e->pstEffectSet : nullptr;
}
inline ACT_st_AnimComponent* WOR_fn_pstAnimationOf(OBJ_cl_GameObject* o) {
    OBJ_st_Extended* e = WOR_fn_pstExtendedOf(o);
    return e && (o->m_ulIdentity & OBJ_k_Id_Animation) ? e->pstAnimation : nullptr;
}
