// Lights and the environment (LIG): the colour, intensity and ranges of the
// current object's light, the objects that the current light object lights
// explicitly, and the colours of the current world's environment.
//
// A current object without a light changes nothing and its getters give
// their neutral values (0, the zero vector). Likewise, without a light
// object as the current object, or for an object with neither a visual nor
// an effect set, the lit-object list stays as it is and the removal answers
// -1 (nothing was taken out).
#include <cstdint>
#include <cstring>
#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/foundation/math/MATH.h"
#include "engine/game/objects/OBJ_Components.h"
#include "engine/game/objects/OBJ.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/game/world/WOR.h"

namespace {

constexpr AI_Word lign_kNotListed = 0xFFFFFFFFu;   // -1
constexpr AI_Word lign_kNoKey = 0xFFFFFFFFu;
// The least distance kept between the near and the far range, and between
// the far range and the third one.
constexpr float lign_kRangeGap = 0.005f;

// The light of the current object, or null.
LIG_st_Light* lign_Light() {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    return o ? OBJ_fn_pstGetLight(o) : nullptr;
}

// The current object when it is a light object (a light with its extension).
OBJ_cl_GameObject* lign_LightObject() {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    constexpr OBJ_fl_Identity kLightObject = OBJ_k_Id_Light | OBJ_k_Id_Extended;
    return o && (o->m_ulIdentity & kLightObject) == kLightObject ? o : nullptr;
}

// The object argument when it can be lit: a visual or an effect set.
OBJ_cl_GameObject* lign_Litable(AI_Word word, const char* szWho) {
    OBJ_cl_GameObject* o = AI_fn_poWordObject(word, szWho);
    return o && (o->m_ulIdentity & (OBJ_k_Id_Visual | OBJ_k_Id_EffectSet)) ? o : nullptr;
}

// The environment an object holds in its extension, or null. A word that
// names no live object is refused (*pbRefused set).
WOR_st_EnvironmentHolder* lign_EnvironmentOf(AI_Word word, const char* szWho, bool* pbRefused) {
    OBJ_cl_GameObject* o = AI_fn_poWordObject(word, szWho);
    if (word && !o) *pbRefused = true;
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_LocalEnvironment) || !(o->m_ulIdentity & OBJ_k_Id_Extended) ||
        !o->m_pstExtended)
        return nullptr;
    WOR_st_EnvironmentHolder* holder = o->m_pstExtended->pstLocalEnvironment;
    return holder && holder->m_pstEnvironment ? holder : nullptr;
}

}  // namespace

// ---- The light -----------------------------------------------------------------------------------

AI_Word AI_Function_LIG_SetColor(const AI_Word* args) {
    if (LIG_st_Light* l = lign_Light())
        LIG_fn_vSetColorRGB(l, AI_fn_fWordFloat(args[0]), AI_fn_fWordFloat(args[1]), AI_fn_fWordFloat(args[2]));
    return 0;
}

// The colour without the intensity; a light of intensity 0 gives its colour
// as it is rather than a division by zero.
AI_Word AI_Function_LIG_GetColor(const AI_Word* args) {
    MATH_st_Vector colour{0.0f, 0.0f, 0.0f};
    if (const LIG_st_Light* l = lign_Light()) {
        const float k = l->m_fIntensity != 0.0f ? 1.0f / l->m_fIntensity : 1.0f;
        colour = {l->m_afColor[0] * k, l->m_afColor[1] * k, l->m_afColor[2] * k};
    }
    AI_fn_ulWriteWordValue(args[0], colour);
    return args[0];
}

AI_Word AI_Function_LIG_SetIntensity(const AI_Word* args) {
    if (LIG_st_Light* l = lign_Light()) LIG_fn_vSetIntensity(l, AI_fn_fWordFloat(args[0]));
    return 0;
}

AI_Word AI_Function_LIG_GetIntensity(const AI_Word*) {
    const LIG_st_Light* l = lign_Light();
    return AI_fn_ulFloatWord(l ? l->m_fIntensity : 0.0f);
}

// The far range always stays above the near one.
AI_Word AI_Function_LIG_SetNearRange(const AI_Word* args) {
    LIG_st_Light* l = lign_Light();
    if (!l) return 0;
    const float value = AI_fn_fWordFloat(args[0]);
    l->m_fNear = value >= l->m_fFar ? l->m_fFar - lign_kRangeGap : value;
    return 0;
}

// The third range follows from twice the requested far range, kept above the
// near range and above the far range as stored.
AI_Word AI_Function_LIG_SetFarRange(const AI_Word* args) {
    LIG_st_Light* l = lign_Light();
    if (!l) return 0;
    const float value = AI_fn_fWordFloat(args[0]);
    l->m_fFar = value <= l->m_fNear ? l->m_fNear + lign_kRangeGap : value;
    const float third = 2.0f * value;
    if (third <= l->m_fNear)
        l->m_fInfluenceRange = l->m_fNear + lign_kRangeGap;
    else if (third <= l->m_fFar)
        l->m_fInfluenceRange = l->m_fFar + lign_kRangeGap;
    else
        l->m_fInfluenceRange = third;
    return 0;
}

AI_Word AI_Function_LIG_SetValues(const AI_Word* args) {
    LIG_st_Light* l = lign_Light();
    if (!l) return 0;
    LIG_fn_vSetShadowSplitParameter(l, AI_fn_fWordFloat(args[0]));  // clamped to 0..1
    MATH_fn_vFloatToUFloat16(&l->m_uwShadowDistance, AI_fn_fWordFloat(args[1]));
    return 0;
}

AI_Word AI_Function_LIG_SetBytes(const AI_Word* args) {
    LIG_st_Light* l = lign_Light();
    if (!l) return 0;
    const uint8_t bytes[4] = {uint8_t(args[0]), uint8_t(args[1]), uint8_t(args[2]), uint8_t(args[3])};
    LIG_fn_vSetSplitUpdatePeriods(l, bytes);
    return 0;
}

// ---- The environment -----------------------------------------------------------------------------

// The colour goes through its packed form, so that the slot holds exactly
// what a packed colour would give: each channel a multiple of 1/255.
AI_Word AI_Function_LIG_SetEnvironmentColor(const AI_Word* args) {
    const float colour[4] = {AI_fn_fWordFloat(args[0]), AI_fn_fWordFloat(args[1]), AI_fn_fWordFloat(args[2]), 1.0f};
    WOR_fn_vSetEnvironmentColorARGB(GDRV_fn_ulColorToARGB(colour), args[3]);
    return 0;
}

AI_Word AI_Function_LIG_GetEnvironmentColor(const AI_Word* args) { return WOR_fn_ulGetEnvironmentColorARGB(args[0]); }

AI_Word AI_Function_LIG_BlendEnvironment(const AI_Word* args) {
    bool refused = false;
    WOR_st_EnvironmentHolder* from = lign_EnvironmentOf(args[0], "LIG_BlendEnvironment", &refused);
    WOR_st_EnvironmentHolder* to = lign_EnvironmentOf(args[1], "LIG_BlendEnvironment", &refused);
    if (!refused) WOR_fn_vBlendEnvironments(from, to, AI_fn_fWordFloat(args[2]));
    return 0;
}

AI_Word AI_Function_LIG_CopyEnvironment(const AI_Word* args) {
    bool refused = false;
    WOR_st_EnvironmentHolder* from = lign_EnvironmentOf(args[0], "LIG_CopyEnvironment", &refused);
    if (WOR_g_pstCurrentWorld && !refused) WOR_fn_vCopyEnvironment(WOR_g_pstCurrentWorld, from);
    return 0;
}

// A world takes on the environment of its first sub-world when it has one.
AI_Word AI_Function_LIG_GetWorldEnvironmentKey(const AI_Word*) {
    const WOR_cl_World* w = WOR_g_pstCurrentWorld;
    if (!w) return lign_kNoKey;
    const uint32_t key = w->m_ulFirstSubWorldKey != 0xFFFFFFFFu ? w->m_ulFirstSubWorldKey : w->m_ulKey;
    return WOR_fn_ulGetWorldEnvironmentObjectKey(key);
}

AI_Word AI_Function_LIG_GetWorldEnvironmentKeyOf(const AI_Word* args) {
    return WOR_fn_ulGetWorldEnvironmentObjectKey(args[0]);
}

// ---- Lit objects ---------------------------------------------------------------------------------

AI_Word AI_Function_LIG_AddLitObject(const AI_Word* args) {
    OBJ_cl_GameObject* light = lign_LightObject();
    OBJ_cl_GameObject* object = lign_Litable(args[0], "LIG_AddLitObject");
    if (light && object) OBJ_fn_vAddLitObject(object, light);
    return 0;
}

// The answer is the place the object held in the light's list.
AI_Word AI_Function_LIG_RemoveLitObject(const AI_Word* args) {
    OBJ_cl_GameObject* light = lign_LightObject();
    OBJ_cl_GameObject* object = lign_Litable(args[0], "LIG_RemoveLitObject");
    if (!light || !object) return lign_kNotListed;
    return AI_Word(OBJ_fn_lRemoveLitObject(object, light));
}

AI_Word AI_Function_LIG_Reserved4FC(const AI_Word*) { return 0; }
AI_Word AI_Function_LIG_Reserved4FF(const AI_Word*) { return 0; }

const AI_st_NativePair* AI_fn_pNativesLIG(size_t* pCount) {
    static const AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x4F6, LIG_SetColor, "n:fff"),
        AI_NATIVE(0x4F7, LIG_SetNearRange, "n:f"),
        AI_NATIVE(0x4F8, LIG_SetFarRange, "n:f"),
        AI_NATIVE(0x4F9, LIG_SetEnvironmentColor, "n:fffi"),
        AI_NATIVE(0x4FA, LIG_BlendEnvironment, "n:oof"),
        AI_NATIVE(0x4FB, LIG_CopyEnvironment, "n:o"),
        AI_NATIVE(0x4FC, LIG_Reserved4FC, "i:"),
        AI_NATIVE(0x4FD, LIG_AddLitObject, "n:o"),
        AI_NATIVE(0x4FE, LIG_GetEnvironmentColor, "i:i"),
        AI_NATIVE(0x4FF, LIG_Reserved4FF, "n:"),
        AI_NATIVE(0x500, LIG_SetValues, "n:ff"),
        AI_NATIVE(0x501, LIG_SetBytes, "n:iiii"),
        AI_NATIVE(0x502, LIG_SetIntensity, "n:f"),
        AI_NATIVE(0x503, LIG_GetIntensity, "f:"),
        AI_NATIVE(0x504, LIG_GetColor, "V:"),
        AI_NATIVE(0x507, LIG_RemoveLitObject, "i:o"),
        AI_NATIVE(0x508, LIG_GetWorldEnvironmentKey, "i:"),
        AI_NATIVE(0x509, LIG_GetWorldEnvironmentKeyOf, "i:i"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
