// Body look-at, anchor and delay joint controllers of the current object
// (JOC). Each native addresses a slot of the current object's controller set
// by a byte index; a slot at or beyond the set's count is refused with a
// message. A configuring native whose slot holds no controller of its class
// does nothing, with a message.
#include <cmath>

#include "ai/natives/AI_Natives.h"

#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/game/animation/joints/JOC.h"
#include "engine/game/objects/OBJ.h"

namespace {

uint8_t jocc_Slot(AI_Word w) { return static_cast<uint8_t>(w); }

// The controller of the slot when it is of class T; null (with a message)
// otherwise, so that a native never writes another class's fields.
template <class T> T* jocc_Get(AI_Word slot, const char* who) {
    JOC_cl_Controller* c = JOC_fn_poGetController(AI_fn_poCurrentObject(), jocc_Slot(slot), who);
    if (!c) return nullptr;
    T* t = dynamic_cast<T*>(c);
    if (!t) DBG_fn_vError("%s: slot %u holds a controller of another kind\n", who, static_cast<unsigned>(jocc_Slot(slot)));
    return t;
}

// An object argument is held by a counted reference: only a live object
// record may be taken.
OBJ_cl_GameObject* jocc_Object(AI_Word w, const char* who, bool* ok) {
    OBJ_cl_GameObject* o = AI_fn_poWordObject(w, who);
    *ok = !w || o;
    return o;
}

// A node index given as a word: 255 (none) when it does not fit a byte.
uint8_t jocc_NodeIndex(AI_Word w) { return w < JOC_k_NoBone ? static_cast<uint8_t>(w) : JOC_k_NoBone; }

}  // namespace

// ---- Body look-at ------------------------------------------------------------------------------
AI_Word AI_Function_JOC_CreateBodyLookAt(const AI_Word* args) {
    auto* c = new JOC_cl_BodyLookAt(jocc_NodeIndex(args[1]), jocc_NodeIndex(args[2]), jocc_NodeIndex(args[3]));
    JOC_fn_bPlaceController(AI_fn_poCurrentObject(), jocc_Slot(args[0]), c, "JOC_CreateBodyLookAt");
    return 0;
}

AI_Word AI_Function_JOC_SetBodyLookAtVector(const AI_Word* args) {
    auto* c = jocc_Get<JOC_cl_BodyLookAt>(args[0], "JOC_SetBodyLookAtVector");
    const auto* v = AI_fn_pWordRecord<const MATH_st_Vector>(args[1]);
    if (c && v) c->m_stLookDirection = *v;
    return 0;
}

AI_Word AI_Function_JOC_SetBodyLookAtFactors(const AI_Word* args) {
    auto* c = jocc_Get<JOC_cl_BodyLookAt>(args[0], "JOC_SetBodyLookAtFactors");
    if (!c) return 0;
    c->m_fHipsShare = AI_fn_fWordFloat(args[1]);
    c->m_fSpineShare = AI_fn_fWordFloat(args[2]);
    c->m_fNeckShare = AI_fn_fWordFloat(args[3]);
    return 0;
}

// The controller's next apply sets its own stiffnesses again, so these last
// only until then.
AI_Word AI_Function_JOC_SetBodyLookAtLimits(const AI_Word* args) {
    auto* c = jocc_Get<JOC_cl_BodyLookAt>(args[0], "JOC_SetBodyLookAtLimits");
    if (!c) return 0;
    JOC_st_Spring* springs[4] = {&c->m_stHipsSpring, &c->m_stSpineSpring, &c->m_stNeckSpring, &c->m_stLimitSpring};
    for (int i = 0; i < 4; ++i) {
        const float k = AI_fn_fWordFloat(args[1 + i]);
        springs[i]->m_fK = k;
        // A negative stiffness has no damping root.
        springs[i]->m_fC = k > 0.0f ? 2.0f * std::sqrt(k) : 0.0f;
    }
    return 0;
}

AI_Word AI_Function_JOC_SetBodyLookAtAngle(const AI_Word* args) {
    auto* c = jocc_Get<JOC_cl_BodyLookAt>(args[0], "JOC_SetBodyLookAtAngle");
    if (c) c->m_fHipsMaxYaw = AI_fn_fWordFloat(args[1]);
    return 0;
}

// ---- Anchor --------------------------------------------------------------------------------------
AI_Word AI_Function_JOC_CreateAnchor(const AI_Word* args) {
    bool ok;
    OBJ_cl_GameObject* target = jocc_Object(args[2], "JOC_CreateAnchor", &ok);
    auto* c = new JOC_cl_Anchor();
    c->m_ucBone = JOC_fn_ucResolveBone(AI_fn_poCurrentObject(), args[1], args[3] != 0);
    c->SetTarget(target);
    JOC_fn_bPlaceController(AI_fn_poCurrentObject(), jocc_Slot(args[0]), c, "JOC_CreateAnchor");
    return 0;
}

AI_Word AI_Function_JOC_SetTargetObject(const AI_Word* args) {
    auto* c = jocc_Get<JOC_cl_Anchor>(args[0], "JOC_SetTargetObject");
    if (!c) return 0;
    bool ok;
    OBJ_cl_GameObject* target = jocc_Object(args[1], "JOC_SetTargetObject", &ok);
    if (ok) c->SetTarget(target);
    return 0;
}

AI_Word AI_Function_JOC_SetAnchorNode(const AI_Word* args) {
    auto* c = jocc_Get<JOC_cl_Anchor>(args[0], "JOC_SetAnchorNode");
    if (!c) return 0;
    c->m_ucBone = args[1] == JOC_k_NoBone ? JOC_k_NoBone : JOC_fn_ucResolveBone(AI_fn_poCurrentObject(), args[1], args[2] != 0);
    return 0;
}

AI_Word AI_Function_JOC_SetTargetNode(const AI_Word* args) {
    auto* c = jocc_Get<JOC_cl_Anchor>(args[0], "JOC_SetTargetNode");
    if (!c) return 0;
    const bool byIndex = args[2] != 0;
    OBJ_cl_GameObject* target = c->m_poTarget;
    uint8_t index = JOC_k_NoBone;
    if (byIndex || (target && (target->m_ulIdentity & OBJ_k_Id_EffectSet))) index = jocc_NodeIndex(args[1]);
    else if (target) index = JOC_fn_ucResolveBone(target, args[1], false);
    c->m_ucTargetIndex = index;
    if (index != JOC_k_NoBone) c->m_ucAnchorFlags |= JOC_k_AnchorTargetIndex;
    else c->m_ucAnchorFlags &= static_cast<uint8_t>(~JOC_k_AnchorTargetIndex);
    return 0;
}

AI_Word AI_Function_JOC_ClearTargetNode(const AI_Word* args) {
    auto* c = jocc_Get<JOC_cl_Anchor>(args[0], "JOC_ClearTargetNode");
    if (!c) return 0;
    c->m_ucAnchorFlags &= static_cast<uint8_t>(~JOC_k_AnchorTargetIndex);
    c->m_ucTargetIndex = 0;
    return 0;
}

AI_Word AI_Function_JOC_SetTargetOption(const AI_Word* args) {
    auto* c = jocc_Get<JOC_cl_Anchor>(args[0], "JOC_SetTargetOption");
    if (!c) return 0;
    if (static_cast<uint8_t>(args[1])) c->m_ucAnchorFlags |= JOC_k_AnchorPositionOnly;
    else c->m_ucAnchorFlags &= static_cast<uint8_t>(~JOC_k_AnchorPositionOnly);
    return 0;
}

AI_Word AI_Function_JOC_SetOffsetMatrix(const AI_Word* args) {
    auto* c = jocc_Get<JOC_cl_Anchor>(args[0], "JOC_SetOffsetMatrix");
    const auto* m = AI_fn_pWordRecord<const MATH_st_Matrix>(args[1]);
    if (!c || !m) return 0;
    c->m_stOffset = *m;
    c->m_ucAnchorFlags |= JOC_k_AnchorOffset;
    return 0;
}

AI_Word AI_Function_JOC_ClearOffsetMatrix(const AI_Word* args) {
    auto* c = jocc_Get<JOC_cl_Anchor>(args[0], "JOC_ClearOffsetMatrix");
    if (c) c->m_ucAnchorFlags &= static_cast<uint8_t>(~JOC_k_AnchorOffset);
    return 0;
}

// ---- Delay ---------------------------------------------------------------------------------------
AI_Word AI_Function_JOC_CreateDelay(const AI_Word* args) {
    auto* c = new JOC_cl_Delay();
    c->m_ucBone = JOC_fn_ucResolveBone(AI_fn_poCurrentObject(), args[1], args[5] != 0);
    c->m_fLagRest = AI_fn_fWordFloat(args[2]);
    c->m_fLagMoving = AI_fn_fWordFloat(args[3]);
    c->m_fSpeedRange = AI_fn_fWordFloat(args[4]);
    JOC_fn_bPlaceController(AI_fn_poCurrentObject(), jocc_Slot(args[0]), c, "JOC_CreateDelay");
    return 0;
}

AI_Word AI_Function_JOC_SetDelayAxes(const AI_Word* args) {
    auto* c = jocc_Get<JOC_cl_Delay>(args[0], "JOC_SetDelayAxes");
    const auto* lo = AI_fn_pWordRecord<const MATH_st_Vector>(args[1]);
    const auto* hi = AI_fn_pWordRecord<const MATH_st_Vector>(args[2]);
    if (!c || !lo || !hi) return 0;
    c->m_stBoxMin = *lo;
    c->m_stBoxMax = *hi;
    c->m_ucDelayFlags |= JOC_k_DelayBox;
    return 0;
}

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesJOC_Body(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x9C8, JOC_CreateBodyLookAt, "n:iiii"),
        AI_NATIVE(0x9C9, JOC_SetBodyLookAtVector, "n:ip"),
        AI_NATIVE(0x9CA, JOC_SetBodyLookAtFactors, "n:ifff"),
        AI_NATIVE(0x9CB, JOC_SetBodyLookAtLimits, "n:iffff"),
        AI_NATIVE(0x9CC, JOC_SetBodyLookAtAngle, "n:if"),
        AI_NATIVE(0x9B2, JOC_CreateAnchor, "n:iioi"),
        AI_NATIVE(0x9C2, JOC_SetTargetObject, "n:io"),
        AI_NATIVE(0x9A5, JOC_SetAnchorNode, "n:iii"),
        AI_NATIVE(0x99C, JOC_SetTargetNode, "n:iii"),
        AI_NATIVE(0x99D, JOC_ClearTargetNode, "n:i"),
        AI_NATIVE(0x9A4, JOC_SetTargetOption, "n:ii"),
        AI_NATIVE(0x9BE, JOC_SetOffsetMatrix, "n:ip"),
        AI_NATIVE(0x9BF, JOC_ClearOffsetMatrix, "n:i"),
        AI_NATIVE(0x99E, JOC_CreateDelay, "n:iifffi"),
        AI_NATIVE(0x9C6, JOC_SetDelayAxes, "n:ipp"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
