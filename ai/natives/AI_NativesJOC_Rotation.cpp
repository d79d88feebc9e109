// The current object's controller set and the copy, look-at and twist
// controllers (JOC): the set's creation, its prerequisite object, the weight
// and disable flag of any controller, and the creation and settings of the
// rotation controllers. Slots are the low byte of their word and must lie
// below the set's slot count; bone keys are node ids resolved among the
// skeleton nodes, or node indexes with the by-index flag. A setting native
// refuses, with a message, a slot that holds no controller of its class.
#include "ai/natives/AI_Natives.h"

#include <cstring>
#include <iterator>
#include "ai/natives/detail/AI_NativeHelpers.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/game/animation/ACT.h"
#include "engine/game/animation/joints/JOC.h"
#include "engine/game/objects/OBJ.h"

namespace {

uint32_t NjaSlot(AI_Word w) { return w & 0xFFu; }

uint8_t NjaBone(AI_Word key, AI_Word byIndex) { return JOC_fn_ucResolveBone(AI_fn_poCurrentObject(), key, byIndex != 0); }

// The controller of class T in the slot, or null with a message.
template <class T>
T* NjaGet(AI_Word slot, const char* who) {
    JOC_cl_Controller* c = JOC_fn_poGetController(AI_fn_poCurrentObject(), NjaSlot(slot), who);
    if (!c) return nullptr;
    T* t = dynamic_cast<T*>(c);
    if (!t) DBG_fn_vError("%s: slot %u holds a controller of another kind\n", who, static_cast<unsigned>(NjaSlot(slot)));
    return t;
}

// Look-at target indexes name one of two targets.
bool NjaTargetIndex(AI_Word k, const char* who) {
    if (k < 2) return true;
    DBG_fn_vError("%s: target %u is neither 0 nor 1\n", who, static_cast<unsigned>(k));
    return false;
}

}  // namespace

AI_Word AI_Function_JOC_CreateSet(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    ACT_st_AnimComponent* c = JOC_fn_pstGetAnimComponent(o);
    if (!c || !JOC_g_pstManager) {
        DBG_fn_vError("JOC_CreateSet: the object has no animation component\n");
        return 0;
    }
    // A second set replaces the first, which must not stay registered.
    if (c->m_pvControllerSet) JOC_fn_vDeleteControllerSet(JOC_g_pstManager, static_cast<JOC_st_ControllerSet*>(c->m_pvControllerSet));
    JOC_st_ControllerSet* set = JOC_fn_pstNewControllerSet(JOC_g_pstManager);
    JOC_fn_vInitControllerSet(set, o, static_cast<uint8_t>(args[0] & 0xFFu));
    c->m_pvControllerSet = set;
    return 0;
}

AI_Word AI_Function_JOC_SetUserWord(const AI_Word* args) {
    JOC_st_ControllerSet* set = JOC_fn_pstGetObjectSet(AI_fn_poCurrentObject());
    if (!set) {
        DBG_fn_vError("JOC_SetUserWord: the object has no joint-controller set\n");
        return 0;
    }
    // The word is AI data: only a live object becomes the prerequisite
    // (and is held); any other word leaves the set without one.
    JOC_fn_vSetPrerequisite(set, AI_fn_poWordObject(args[0], "JOC_SetUserWord"));
    return 0;
}

AI_Word AI_Function_JOC_SetWeight(const AI_Word* args) {
    JOC_cl_Controller* c = JOC_fn_poGetController(AI_fn_poCurrentObject(), NjaSlot(args[0]), "JOC_SetWeight");
    if (c) c->SetWeight(AI_fn_fWordFloat(args[1]), AI_fn_fWordFloat(args[2]));
    return 0;
}

AI_Word AI_Function_JOC_SetFlag2(const AI_Word* args) {
    JOC_cl_Controller* c = JOC_fn_poGetController(AI_fn_poCurrentObject(), NjaSlot(args[0]), "JOC_SetFlag2");
    if (!c) return 0;
    if (args[1] & 0xFFu) c->m_ucFlags |= JOC_k_CtlDisabled;
    else c->m_ucFlags &= static_cast<uint8_t>(~JOC_k_CtlDisabled);
    return 0;
}

AI_Word AI_Function_JOC_CreateCopyRot(const AI_Word* args) {
    const char* who = "JOC_CreateCopyRot";
    if (!JOC_fn_ppoGetSlot(AI_fn_poCurrentObject(), NjaSlot(args[0]), who)) return 0;
    const uint8_t source = NjaBone(args[1], args[3]);
    const uint8_t destination = NjaBone(args[2], args[3]);
    JOC_fn_bPlaceController(AI_fn_poCurrentObject(), NjaSlot(args[0]), new JOC_cl_CopyRot(destination, source), who);
    return 0;
}

AI_Word AI_Function_JOC_CreateInternalLookAt(const AI_Word* args) {
    const char* who = "JOC_CreateInternalLookAt";
    if (!JOC_fn_ppoGetSlot(AI_fn_poCurrentObject(), NjaSlot(args[0]), who)) return 0;
    auto* c = new JOC_cl_InternalLookAt();
    c->m_ucBone = NjaBone(args[1], args[4]);
    c->m_ucTargetBone = NjaBone(args[2], args[4]);
    c->m_ucSelector = static_cast<uint8_t>(args[3] & 0x07u);
    JOC_fn_bPlaceController(AI_fn_poCurrentObject(), NjaSlot(args[0]), c, who);
    return 0;
}

AI_Word AI_Function_JOC_CreateLookAt(const AI_Word* args) {
    const char* who = "JOC_CreateLookAt";
    if (!JOC_fn_ppoGetSlot(AI_fn_poCurrentObject(), NjaSlot(args[0]), who)) return 0;
    auto* c = new JOC_cl_LookAt();
    c->m_ucBone = NjaBone(args[1], args[4]);
    c->m_ucSelector = static_cast<uint8_t>((c->m_ucSelector & 0xF0u) | (args[2] & 0x03u) | ((args[3] & 0x03u) << 2));
    JOC_fn_bPlaceController(AI_fn_poCurrentObject(), NjaSlot(args[0]), c, who);
    return 0;
}

AI_Word AI_Function_JOC_SetLookAtObject(const AI_Word* args) {
    const char* who = "JOC_SetLookAtObject";
    auto* c = NjaGet<JOC_cl_LookAt>(args[0], who);
    if (!c || !NjaTargetIndex(args[1], who)) return 0;
    // Object 0 clears the target; a word that names no live object changes nothing.
    OBJ_cl_GameObject* target = AI_fn_poWordObject(args[2], who);
    if (args[2] && !target) return 0;
    // The object's own look-at holds no count on it: it would never be freed.
    JOC_fn_vSetLookAtObject(c, args[1], target, target == AI_fn_poCurrentObject());
    return 0;
}

AI_Word AI_Function_JOC_SetLookAtPoint(const AI_Word* args) {
    const char* who = "JOC_SetLookAtPoint";
    auto* c = NjaGet<JOC_cl_LookAt>(args[0], who);
    const auto* point = AI_fn_pWordRecord<const MATH_st_Vector>(args[1]);
    if (!c || !point || !NjaTargetIndex(args[2], who)) return 0;
    JOC_fn_vSetLookAtPoint(c, args[2], point, (args[3] & 0xFFu) != 0);
    return 0;
}

AI_Word AI_Function_JOC_SetLookAtOrientation(const AI_Word* args) {
    auto* c = NjaGet<JOC_cl_LookAt>(args[0], "JOC_SetLookAtOrientation");
    const auto* angles = AI_fn_pWordRecord<const MATH_st_Vector>(args[1]);
    if (!c || !angles) return 0;
    c->m_ucSelector |= JOC_k_LookConeOn;
    c->m_fLimitAngle = AI_fn_fWordFloat(args[2]);
    MATH_fn_vEulerToQuaternion(&c->m_stRestRotation, angles->x, angles->y, angles->z);
    return 0;
}

AI_Word AI_Function_JOC_SetLookAtWeight(const AI_Word* args) {
    auto* c = NjaGet<JOC_cl_LookAt>(args[0], "JOC_SetLookAtWeight");
    if (!c) return 0;
    c->m_stTargetBlend.m_fTarget = AI_fn_fWordFloat(args[1]);
    c->m_stTargetBlend.m_fTime = AI_fn_fWordFloat(args[2]);
    if (c->m_stTargetBlend.m_fTime == 0.0f) c->m_stTargetBlend.m_fValue = c->m_stTargetBlend.m_fTarget;
    return 0;
}

AI_Word AI_Function_JOC_IsLookAtFlag6(const AI_Word* args) {
    auto* c = NjaGet<JOC_cl_LookAt>(args[0], "JOC_IsLookAtFlag6");
    return (c && (c->m_ucSelector & JOC_k_LookLimited)) ? 1 : 0;
}

AI_Word AI_Function_JOC_CreateTwist(const AI_Word* args) {
    const char* who = "JOC_CreateTwist";
    if (!JOC_fn_ppoGetSlot(AI_fn_poCurrentObject(), NjaSlot(args[0]), who)) return 0;
    const uint8_t twisted = NjaBone(args[1], args[4]);
    const uint8_t target = NjaBone(args[2], args[4]);
    const uint8_t reference = NjaBone(args[3], args[4]);
    JOC_fn_bPlaceController(AI_fn_poCurrentObject(), NjaSlot(args[0]), new JOC_cl_Twist(twisted, target, reference), who);
    return 0;
}

AI_Word AI_Function_JOC_SetTwist(const AI_Word* args) {
    auto* c = NjaGet<JOC_cl_Twist>(args[0], "JOC_SetTwist");
    if (!c) return 0;
    c->m_ucAxis = static_cast<uint8_t>(args[1] & 0xFFu);
    c->m_fFactor = AI_fn_fWordFloat(args[2]);
    return 0;
}

AI_Word AI_Function_JOC_ReturnTrue(const AI_Word*) { return 1; }
AI_Word AI_Function_JOC_ReturnFalse(const AI_Word*) { return 0; }

// The command line as the start-up code kept it, at most 511 characters.
AI_Word AI_Function_JOC_GetCommandLine(const AI_Word*) {
    constexpr uint32_t kMaxLength = 511;
    const char* text = AI_g_stNativeServices.m_pfnCommandLine();
    if (!text) text = "";
    return AI_fn_ulReturnText(text, static_cast<uint32_t>(strnlen(text, kMaxLength)));
}

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesJOC_Rotation(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x9A6, JOC_CreateSet, "n:i"),
        AI_NATIVE(0x9C3, JOC_SetUserWord, "n:i"),
        AI_NATIVE(0x9AB, JOC_SetWeight, "n:iff"),
        AI_NATIVE(0x9BD, JOC_SetFlag2, "n:ii"),
        AI_NATIVE(0x9C0, JOC_CreateCopyRot, "n:iiii"),
        AI_NATIVE(0x9C1, JOC_CreateInternalLookAt, "n:iiiii"),
        AI_NATIVE(0x9B3, JOC_CreateLookAt, "n:iiiii"),
        AI_NATIVE(0x9B4, JOC_SetLookAtObject, "n:iio"),
        AI_NATIVE(0x9B5, JOC_SetLookAtPoint, "n:ipii"),
        AI_NATIVE(0x9B6, JOC_SetLookAtOrientation, "n:ipf"),
        AI_NATIVE(0x9B8, JOC_SetLookAtWeight, "n:iff"),
        AI_NATIVE(0x9B9, JOC_IsLookAtFlag6, "b:i"),
        AI_NATIVE(0x9BB, JOC_CreateTwist, "n:iiiii"),
        AI_NATIVE(0x9BC, JOC_SetTwist, "n:iif"),
        AI_NATIVE(0xC47, JOC_ReturnTrue, "b:"),
        AI_NATIVE(0xC48, JOC_ReturnFalse, "b:"),
        AI_NATIVE(0xC49, JOC_GetCommandLine, "s:"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
