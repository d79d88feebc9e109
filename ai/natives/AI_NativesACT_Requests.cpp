// Animation requests of the current object (ACT): bone requests queued for
// the frame's "Animation requests" task or applied at once, chains of nodes
// turned at once, and the joint-control parameter words of its animation
// component.
#include <cstddef>
#include <cstring>

#include "ai/natives/AI_Natives.h"

#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "engine/game/animation/ACT.h"
#include "engine/game/animation/joints/JOC.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/game/world/WOR.h"

namespace {

// The nine leading words of the parameters: scale, offset, weight, two words.
constexpr size_t nreq_k_SettingsBytes = 9 * 4;
static_assert(offsetof(ACT_st_JointParameters, m_aucBytes) == nreq_k_SettingsBytes,
              "the parameter bytes follow the nine words");
constexpr uint32_t nreq_k_FlagBytes = 3;
// Flags byte of 0x518 and 0x51C: the space in bits 0 and 1, carry in bit 7.
constexpr uint32_t nreq_k_FlagsSpaceMask = 0x03;
constexpr uint32_t nreq_k_FlagsCarry = 0x80;
constexpr float nreq_k_MaxStep = 0.2f;

ACT_st_AnimComponent* NreqComponent() {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    return o ? ACT_fn_pGetObjectAnimComponent(o) : nullptr;
}

// A template of the kind with its common fields; the vectors by address (a
// null address queues nothing).
bool NreqFill(ACT_st_AnimRequest* r, uint8_t kind, AI_Word bone, uint16_t selectors, AI_Word a, AI_Word b, AI_Word speed,
              uint32_t space, bool carry) {
    std::memset(static_cast<void*>(r), 0, sizeof(*r));
    const auto* va = AI_fn_pWordRecord<const MATH_st_Vector>(a);
    const auto* vb = b ? AI_fn_pWordRecord<const MATH_st_Vector>(b) : nullptr;
    if (!va) return false;
    r->m_ucKind = kind;
    r->m_ucBone = static_cast<uint8_t>(bone);
    r->m_ucSpace = static_cast<uint8_t>(space & nreq_k_FlagsSpaceMask);
    r->m_ucFlags = carry ? ACT_k_RequestCarry : 0;
    r->m_pfnHandler = ACT_fn_pfnGetRequestHandler(kind);
    r->m_stA = *va;
    if (vb) r->m_stB = *vb;
    r->m_fSpeed = AI_fn_fWordFloat(speed);
    r->m_uwNext = ACT_k_NoRequest;
    r->m_uwAxisSelectors = selectors;
    return true;
}

void NreqQueue(const ACT_st_AnimRequest* r) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    ACT_fn_vQueueAnimRequest(r, o ? ACT_fn_pGetObjectAnimComponent(o) : nullptr, o);
}

// Two vectors, speed, flags (space in bits 0 and 1, carry in bit 7).
AI_Word NreqTwoVectors(const AI_Word* args, uint8_t kind) {
    ACT_st_AnimRequest r;
    const uint32_t flags = args[5];
    if (NreqFill(&r, kind, args[0], static_cast<uint16_t>(args[1]), args[2], args[3], args[4], flags,
                 (flags & nreq_k_FlagsCarry) != 0))
        NreqQueue(&r);
    return 0;
}

// One vector, speed, space byte, carry byte.
AI_Word NreqOneVector(const AI_Word* args, uint8_t kind) {
    ACT_st_AnimRequest r;
    if (NreqFill(&r, kind, args[0], static_cast<uint16_t>(args[1]), args[2], 0, args[3], args[4], (args[5] & 0xFF) != 0))
        NreqQueue(&r);
    return 0;
}

// Bone, vector, speed, space byte, carry byte.
AI_Word NreqMove(const AI_Word* args, uint8_t kind) {
    ACT_st_AnimRequest r;
    if (NreqFill(&r, kind, args[0], ACT_k_RequestIdentityAxes, args[1], 0, args[2], args[3], (args[4] & 0xFF) != 0))
        NreqQueue(&r);
    return 0;
}

// A chain of nodes turned at once toward a direction: the list's first byte
// is its length, the node indexes follow. Arguments: the list, the direction,
// two further vectors and a word that the kind-2 and kind-4 turns do not read,
// and the flags (space in bits 0 and 1, carry in bit 7, the turn shared along
// the chain in bit 6). A list or direction that cannot be read turns nothing.
AI_Word NreqAimChain(const AI_Word* args, uint8_t kind, const char* who) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    if (!o) return 0;
    const auto* length = static_cast<const uint8_t*>(AI_fn_pWordBlock(args[0], 1, who));
    if (!length) return 0;
    const auto* list = static_cast<const uint8_t*>(AI_fn_pWordBlock(args[0], 1u + *length, who));
    MATH_st_Vector direction;
    if (!list || !AI_fn_bReadFiniteVector(args[1], who, &direction)) return 0;
    ACT_fn_ulAimChain(o, kind, list + 1, *length, &direction, static_cast<uint8_t>(args[5]));
    return 0;
}

uint32_t NreqFlagBits(const ACT_st_JointParameters& p) {
    uint32_t bits = 0;
    for (uint32_t i = 0; i < nreq_k_FlagBytes; ++i)
        if (p.m_aucBytes[i]) bits |= 1u << i;
    return bits;
}

}  // namespace

AI_Word AI_Function_ACT_RequestOrient(const AI_Word* args) { return NreqTwoVectors(args, ACT_k_RequestAimTwoVectors); }
AI_Word AI_Function_ACT_RequestAim2(const AI_Word* args) { return NreqOneVector(args, ACT_k_RequestAimKeepUp); }
AI_Word AI_Function_ACT_RequestAim3(const AI_Word* args) { return NreqOneVector(args, ACT_k_RequestAimKeepLevel); }
AI_Word AI_Function_ACT_RequestAim4(const AI_Word* args) { return NreqOneVector(args, ACT_k_RequestYawToward); }
AI_Word AI_Function_ACT_RequestOrient2(const AI_Word* args) { return NreqTwoVectors(args, ACT_k_RequestAimUpVector); }
AI_Word AI_Function_ACT_RequestMoveTo(const AI_Word* args) { return NreqMove(args, ACT_k_RequestMoveTo); }
AI_Word AI_Function_ACT_RequestMoveBy(const AI_Word* args) { return NreqMove(args, ACT_k_RequestMoveBy); }

// The current object's requests at once, with the frame time limited to 0.2
// and the current world's freeze flag.
AI_Word AI_Function_ACT_ApplyRequests(const AI_Word*) {
    const float raw = TIM_g_pstTimer ? TIM_g_pstTimer->m_fRawFrameDelta : 0.0f;
    ACT_g_fRequestTimeStep = raw < nreq_k_MaxStep ? raw : nreq_k_MaxStep;
    const uint8_t freeze = WOR_g_pstCurrentWorld && WOR_g_pstCurrentWorld->m_ucFreezeMode ? 1 : 0;
    ACT_fn_vApplyAnimRequests(ACT_g_pstRequestManager, AI_fn_poCurrentObject(), freeze);
    return 0;
}

AI_Word AI_Function_ACT_AimChain4(const AI_Word* args) {
    return NreqAimChain(args, ACT_k_RequestYawToward, "ACT_AimChain4");
}
AI_Word AI_Function_ACT_AimChain2(const AI_Word* args) {
    return NreqAimChain(args, ACT_k_RequestAimKeepUp, "ACT_AimChain2");
}

AI_Word AI_Function_ACT_GetRequestSettings(const AI_Word* args) {
    ACT_st_AnimComponent* c = NreqComponent();
    void* out = AI_fn_pWordBytes(args[0], nreq_k_SettingsBytes);
    if (c && out) std::memcpy(out, &c->m_stJointParameters, nreq_k_SettingsBytes);
    return 0;
}

AI_Word AI_Function_ACT_SetRequestSettings(const AI_Word* args) {
    ACT_st_AnimComponent* c = NreqComponent();
    const void* in = AI_fn_pWordBytes(args[0], nreq_k_SettingsBytes);
    if (c && in) std::memmove(&c->m_stJointParameters, in, nreq_k_SettingsBytes);
    return 0;
}

AI_Word AI_Function_ACT_SetRequestFlag1(const AI_Word* args) {
    if (ACT_st_AnimComponent* c = NreqComponent()) c->m_stJointParameters.m_aucBytes[0] = static_cast<uint8_t>(args[0]);
    return 0;
}

AI_Word AI_Function_ACT_GetRequestFlag1(const AI_Word*) {
    const ACT_st_AnimComponent* c = NreqComponent();
    return c ? c->m_stJointParameters.m_aucBytes[0] : 0;
}

// Bit i of the first mask sets byte i to 1, bit i of the second clears it
// (the clear wins); the bytes afterwards as bits.
AI_Word AI_Function_ACT_ChangeRequestFlags(const AI_Word* args) {
    ACT_st_AnimComponent* c = NreqComponent();
    if (!c) return 0;
    ACT_st_JointParameters& p = c->m_stJointParameters;
    for (uint32_t i = 0; i < nreq_k_FlagBytes; ++i) {
        if (args[0] & (1u << i)) p.m_aucBytes[i] = 1;
        if (args[1] & (1u << i)) p.m_aucBytes[i] = 0;
    }
    return NreqFlagBits(p);
}

AI_Word AI_Function_ACT_GetRequestFlags(const AI_Word*) {
    const ACT_st_AnimComponent* c = NreqComponent();
    return c ? NreqFlagBits(c->m_stJointParameters) : 0;
}

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesACT_Requests(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x518, ACT_RequestOrient, "n:iippfi"),
        AI_NATIVE(0x519, ACT_RequestAim2, "n:iipfii"),
        AI_NATIVE(0x51A, ACT_RequestAim3, "n:iipfii"),
        AI_NATIVE(0x51B, ACT_RequestAim4, "n:iipfii"),
        AI_NATIVE(0x51C, ACT_RequestOrient2, "n:iippfi"),
        AI_NATIVE(0x51E, ACT_RequestMoveTo, "n:ipfii"),
        AI_NATIVE(0x51F, ACT_RequestMoveBy, "n:ipfii"),
        AI_NATIVE(0x520, ACT_ApplyRequests, "n:"),
        AI_NATIVE(0x522, ACT_AimChain4, "n:ppppii"),
        AI_NATIVE(0x523, ACT_AimChain2, "n:ppppii"),
        AI_NATIVE(0x524, ACT_GetRequestSettings, "n:p"),
        AI_NATIVE(0x525, ACT_SetRequestSettings, "n:p"),
        AI_NATIVE(0x527, ACT_SetRequestFlag1, "n:i"),
        AI_NATIVE(0x528, ACT_GetRequestFlag1, "c:"),
        AI_NATIVE(0x529, ACT_ChangeRequestFlags, "c:ii"),
        AI_NATIVE(0x52A, ACT_GetRequestFlags, "c:"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
