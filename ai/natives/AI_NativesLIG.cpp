// Lights and the environment (LIG): the objects that the current light object
// lights explicitly. Without a light object as the current object, or for an
// object with neither a visual nor an effect set, nothing changes and the
// removal answers -1 (nothing was taken out).
#include <cstdint>
#include <iterator>

#include "ai/natives/AI_Natives.h"
#include "engine/objects/OBJ_BroadPhase.h"
#include "engine/objects/OBJ_GameObject.h"
#include "engine/objects/record/OBJ_Record.h"

namespace {

constexpr AI_Word lign_kNotListed = 0xFFFFFFFFu;   // -1

// The current object when it is a light object (identity 0x4000 and 0x100).
OBJ_cl_GameObject* lign_LightObject() {
    OBJ_cl_GameObject* o = AI_g_pstEngine ? AI_g_pstEngine->m_pstCurrentObject : nullptr;
    constexpr OBJ_fl_Identity kLightObject = OBJ_k_Id_Light | OBJ_k_Id_Extended;
    return o && (o->m_ulIdentity & kLightObject) == kLightObject ? o : nullptr;
}

// The object argument when it can be lit: a visual or an effect set.
OBJ_cl_GameObject* lign_Litable(AI_Word word) {
    auto* o = AI_fn_pWordAs<OBJ_cl_GameObject>(word);
    return o && (o->m_ulIdentity & (OBJ_k_Id_Visual | OBJ_k_Id_EffectSet)) ? o : nullptr;
}

}  // namespace

AI_Word AI_Function_LIG_AddLitObject(const AI_Word* args) {
    OBJ_cl_GameObject* light = lign_LightObject();
    OBJ_cl_GameObject* object = lign_Litable(args[0]);
    if (light && object) OBJ_fn_vAttachToLight(object, light);
    return 0;
}

// The answer is the place the object held in the light's list.
AI_Word AI_Function_LIG_RemoveLitObject(const AI_Word* args) {
    OBJ_cl_GameObject* light = lign_LightObject();
    OBJ_cl_GameObject* object = lign_Litable(args[0]);
    if (!light || !object) return lign_kNotListed;
    const LIG_st_Light* record = OBJ_fn_pstGetLight(light);
    const int32_t at = record ? OBJ_fn_lFindLitObject(record, object) : -1;
    OBJ_fn_vDetachFromLight(object, light);
    return at < 0 ? lign_kNotListed : AI_Word(at);
}

const AI_st_NativePair* AI_fn_pNativesLIG(size_t* pCount) {
    static const AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x4FD, LIG_AddLitObject, "n:o"),
        AI_NATIVE(0x507, LIG_RemoveLitObject, "i:o"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
