// Ragdolls (RAG): the four templates AI code describes part by part, and
// the ragdoll of the current object made from one.
//
// The template being described is a module byte (255 none). A part slot
// above 15, no current template or a template not in use change nothing.
// Without a ragdoll the natives on the current object's ragdoll change
// nothing and answer 0, false or the zero vector.
#include <cstdint>
#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"
#include "ai/natives/detail/AI_NativesPHY.h"
#include "engine/foundation/math/MATH.h"
#include "engine/game/objects/OBJ.h"
#include "engine/simulation/physics/PHY.h"
#include "engine/simulation/physics/PHY_Dynamics.h"

namespace {

using namespace phyn;

constexpr uint8_t ragn_kModeBits = 0x1C;   // flags bits 2 to 4 set by the mode native

uint8_t ragn_g_ucCurrentTemplate = RAG_k_None;

RAG_st_TemplatePart* ragn_Part(AI_Word slot) {
    if (slot >= RAG_k_Parts || ragn_g_ucCurrentTemplate == RAG_k_None) return nullptr;
    RAG_st_Template* t = RAG_fn_pstGetTemplate(ragn_g_ucCurrentTemplate);
    return t ? &t->m_astParts[slot] : nullptr;
}

RAG_st_Ragdoll* ragn_Ragdoll() {
    PHY_st_DynamicsObject* d = phyn_Dynamics();
    return d ? static_cast<RAG_st_Ragdoll*>(d->m_stState.m_pvRagdoll) : nullptr;
}

void ragn_Flag(RAG_st_Ragdoll* r, uint8_t bit, bool on) {
    r->m_ucFlags = uint8_t(on ? r->m_ucFlags | bit : r->m_ucFlags & ~bit);
}

}  // namespace

// ---- Templates ----------------------------------------------------------------------------

AI_Word AI_Function_RAG_ReserveTemplate(const AI_Word* args) {
    return RAG_fn_ucAllocTemplate(AI_fn_ucWordByte(args[0]));
}

AI_Word AI_Function_RAG_SelectTemplate(const AI_Word* args) {
    ragn_g_ucCurrentTemplate = AI_fn_ucWordByte(args[0]);
    return 0;
}

AI_Word AI_Function_RAG_DeselectTemplate(const AI_Word*) {
    ragn_g_ucCurrentTemplate = RAG_k_None;
    return 0;
}

// The part's two bones and its joint type, and the joint axis.
AI_Word AI_Function_RAG_SetBone(const AI_Word* args) {
    MATH_st_Vector axis;
    if (!AI_fn_bReadWordValue(args[4], &axis)) return 0;
    if (RAG_st_TemplatePart* p = ragn_Part(args[0])) {
        p->m_ucJointType = AI_fn_ucWordByte(args[1]);
        p->m_ucFirstBone = AI_fn_ucWordByte(args[2]);
        p->m_ucSecondBone = AI_fn_ucWordByte(args[3]);
        p->m_stAxis = axis;
        RAG_st_Template* t = RAG_fn_pstGetTemplate(ragn_g_ucCurrentTemplate);
        t->m_uwPartMask = uint16_t(t->m_uwPartMask | (1u << args[0]));
    }
    return 0;
}

AI_Word AI_Function_RAG_SetBoneValues(const AI_Word* args) {
    if (RAG_st_TemplatePart* p = ragn_Part(args[0])) {
        p->m_fP0 = AI_fn_fWordFloat(args[1]);
        p->m_fP1 = AI_fn_fWordFloat(args[2]);
        p->m_fP2 = AI_fn_fWordFloat(args[3]);
    }
    return 0;
}

// The swing axis and the four values, the first two taken in turned order.
AI_Word AI_Function_RAG_SetBoneFrame(const AI_Word* args) {
    MATH_st_Vector swing;
    if (!AI_fn_bReadWordValue(args[1], &swing)) return 0;
    if (RAG_st_TemplatePart* p = ragn_Part(args[0])) {
        p->m_stSwingAxis = swing;
        p->m_fP0 = AI_fn_fWordFloat(args[3]);
        p->m_fP1 = AI_fn_fWordFloat(args[2]);
        p->m_fP2 = AI_fn_fWordFloat(args[4]);
        p->m_fP3 = AI_fn_fWordFloat(args[5]);
    }
    return 0;
}

// ---- The current object's ragdoll ---------------------------------------------------------

AI_Word AI_Function_RAG_CreateRagdoll(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    if (!phyn_DynamicsOf(o)) return 0;
    return AI_fn_ulPointerWord(RAG_fn_pstCreateRagdoll(o, AI_fn_ucWordByte(args[0])));
}

// The requested state and the three mode flags.
AI_Word AI_Function_RAG_SetMode(const AI_Word* args) {
    RAG_st_Ragdoll* r = ragn_Ragdoll();
    if (!r) return 0;
    RAG_fn_vRequestState(r, uint8_t(args[0] & 0x0F));
    const uint8_t bits = uint8_t((args[1] ? 0x04 : 0) | (args[2] ? 0x08 : 0) | (args[3] ? 0x10 : 0));
    r->m_ucFlags = uint8_t((r->m_ucFlags & ~ragn_kModeBits) | bits);
    return 0;
}

// The root the ragdoll takes next: the bone; the present one is dropped.
AI_Word AI_Function_RAG_SetBytes(const AI_Word* args) {
    RAG_fn_vSetTargetBone(ragn_Ragdoll(), AI_fn_ucWordByte(args[0]));
    return 0;
}

// Vector b is the impulse, vector a the point it acts at.
AI_Word AI_Function_RAG_SetImpulse(const AI_Word* args) {
    RAG_st_Ragdoll* r = ragn_Ragdoll();
    MATH_st_Vector a, b;
    if (!r || !AI_fn_bReadWordValue(args[0], &a) || !AI_fn_bReadWordValue(args[1], &b)) return 0;
    RAG_fn_vSetImpulse(r, &b, &a, AI_fn_ucWordByte(args[2]));
    return 0;
}

AI_Word AI_Function_RAG_SetTuningA(const AI_Word* args) {
    if (RAG_st_Ragdoll* r = ragn_Ragdoll()) r->m_fRestFactor = AI_fn_fWordFloat(args[0]);
    return 0;
}

AI_Word AI_Function_RAG_SetTuningB(const AI_Word* args) {
    if (RAG_st_Ragdoll* r = ragn_Ragdoll()) r->m_fTakeOverFactor = AI_fn_fWordFloat(args[0]);
    return 0;
}

// The mass of the ragdoll body of a bone.
AI_Word AI_Function_RAG_SetBodyValue(const AI_Word* args) {
    RAG_fn_vSetBoneMass(ragn_Ragdoll(), AI_fn_ucWordByte(args[0]), AI_fn_fWordFloat(args[1]));
    return 0;
}

AI_Word AI_Function_RAG_SetFlag5(const AI_Word* args) {
    if (RAG_st_Ragdoll* r = ragn_Ragdoll()) ragn_Flag(r, RAG_k_OverlapTest, args[0] != 0);
    return 0;
}

AI_Word AI_Function_RAG_GetFlag6(const AI_Word*) {
    const RAG_st_Ragdoll* r = ragn_Ragdoll();
    return AI_fn_ulBoolWord(r && (r->m_ucFlags & RAG_k_OverlapFound));
}

AI_Word AI_Function_RAG_IsStateNot4(const AI_Word*) {
    const RAG_st_Ragdoll* r = ragn_Ragdoll();
    return AI_fn_ulBoolWord(r && RAG_fn_ucCurrentState(r) != RAG_k_NotStarted);
}

AI_Word AI_Function_RAG_Release(const AI_Word* args) {
    if (ragn_Ragdoll()) RAG_fn_vRagdollOperation(AI_fn_poCurrentObject(), args[0]);
    return 0;
}

AI_Word AI_Function_RAG_GetBodyPosition(const AI_Word* args) {
    const RAG_st_Ragdoll* r = ragn_Ragdoll();
    const uint32_t body = args[1];
    MATH_st_Vector v{0.0f, 0.0f, 0.0f};
    if (r && body < RAG_k_Parts && r->m_apstBodyRecords[body] && r->m_apstBodyRecords[body]->m_poActor) {
        MATH_st_Matrix pose;
        PHY_fn_vGetActorPosition(r->m_apstBodyRecords[body], &pose);
        v = pose.T;
    }
    return AI_fn_ulWriteWordValue(args[0], v);
}

AI_Word AI_Function_RAG_Nothing8B8(const AI_Word*) { return 0; }
AI_Word AI_Function_RAG_Nothing8B9(const AI_Word*) { return 0; }

const AI_st_NativePair* AI_fn_pNativesRAG(size_t* pCount) {
    static const AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x8AC, RAG_ReserveTemplate, "c:i"),
        AI_NATIVE(0x8AD, RAG_SetBytes, "n:i"),
        AI_NATIVE(0x8AE, RAG_CreateRagdoll, "p:i"),
        AI_NATIVE(0x8AF, RAG_SelectTemplate, "n:i"),
        AI_NATIVE(0x8B0, RAG_DeselectTemplate, "n:"),
        AI_NATIVE(0x8B2, RAG_SetMode, "n:iiii"),
        AI_NATIVE(0x8B3, RAG_SetBone, "n:iiiip"),
        AI_NATIVE(0x8B4, RAG_SetBoneValues, "n:ifff"),
        AI_NATIVE(0x8B5, RAG_SetBoneFrame, "n:ipffff"),
        AI_NATIVE(0x8B6, RAG_SetImpulse, "n:ppi"),
        AI_NATIVE(0x8B7, RAG_GetBodyPosition, "V:i"),
        AI_NATIVE(0x8B8, RAG_Nothing8B8, "n:"),
        AI_NATIVE(0x8B9, RAG_Nothing8B9, "n:"),
        AI_NATIVE(0x8BA, RAG_SetTuningA, "n:f"),
        AI_NATIVE(0x8BB, RAG_SetBodyValue, "n:if"),
        AI_NATIVE(0x8BC, RAG_SetFlag5, "n:i"),
        AI_NATIVE(0x8BD, RAG_GetFlag6, "b:"),
        AI_NATIVE(0x8BE, RAG_Release, "n:i"),
        AI_NATIVE(0x8BF, RAG_IsStateNot4, "b:"),
        AI_NATIVE(0x8C0, RAG_SetTuningB, "n:f"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
