// Two-bone, leg and centre-of-mass controllers of the current object (JOC):
// their creation into a slot of the object's controller set and their
// settings. Slots are the low byte of their word; bone keys are node ids
// resolved among the skeleton nodes, or node indexes with the by-index flag.
// A setting native refuses, with a message, a slot that holds no controller
// of its class.
#include "ai/natives/AI_Natives.h"

#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/game/animation/joints/JOC.h"

namespace {

// Natives here turn raw argument words into fields of joint controllers on the current object. A
// create native allocates a controller, fills in the bones it is given and places it in a slot; a
// setting native later finds it there through NikGet, which checks its class, and writes its
// fields directly. So creation has to come first, with the same current object and slot. The
// natives return 0 whether or not anything changed, so a caller cannot tell a refused call from
// the result. AI_fn_pNativesJOC_Ik hands their table to the library.
uint32_t NikSlot(AI_Word w) { return w & 0xFFu; }

// Resolves against the current object's skeleton, so it does not suit a bone of another object.
// The whole flag word is tested here: 0x100 counts as set, while the option flags below look at
// the low byte only.
uint8_t NikBone(AI_Word key, AI_Word byIndex) { return JOC_fn_ucResolveBone(AI_fn_poCurrentObject(), key, byIndex != 0); }

// The controller of class T in the slot, or null with a message.
template <class T>
T* NikGet(AI_Word slot, const char* who) {
    // The lookup is given the native's name for its messages, so callers just return on null and
    // add no message of their own.
    JOC_cl_Controller* c = JOC_fn_poGetController(AI_fn_poCurrentObject(), NikSlot(slot), who);
    if (!c) return nullptr;
    // The cast checks the real class at run time, because the slot number comes from AI data and
    // may name a controller of a different class. A class derived from T would pass as well.
    T* t = dynamic_cast<T*>(c);
    if (!t) DBG_fn_vError("%s: slot %u holds a controller of another kind\n", who, static_cast<unsigned>(NikSlot(slot)));
    return t;
}

// Writes the three bones only. The chain's flags stay as they are, so each caller adjusts those it
// needs.
void NikSetChainBones(JOC_cl_Ik2Bones* c, uint8_t root, uint8_t mid, uint8_t end) {
    c->m_ucRoot = root;
    c->m_ucMid = mid;
    c->m_ucEnd = end;
}

// Support bone and reversed chain of a centre-of-mass controller.
AI_Word NikSetComLeg(const AI_Word* args, bool second, const char* who) {
    auto* com = NikGet<JOC_cl_COM>(args[0], who);
    if (!com) return 0;
    const uint8_t support = NikBone(args[1], args[5]);
    // The words run from the end of the limb upwards: args[2] is the end, args[3] the middle and
    // args[4] the root. NikSetLegChain takes them root first, so the two argument layouts are not
    // interchangeable.
    const uint8_t end = NikBone(args[2], args[5]);
    const uint8_t mid = NikBone(args[3], args[5]);
    const uint8_t root = NikBone(args[4], args[5]);
    JOC_cl_Ik2Bones* chain = second ? com->m_poChainB : com->m_poChainA;
    (second ? com->m_ucSupportB : com->m_ucSupportA) = support;
    NikSetChainBones(chain, root, mid, end);
    // Sets the axis field to 3, the highest value JOC_SetIkOptions can store, and turns goal
    // blending off. The remaining chain flags are kept.
    chain->m_ucChainFlags = static_cast<uint8_t>((chain->m_ucChainFlags & ~(JOC_k_IkBlendGoal | JOC_k_IkAxisMask)) |
                                                 (3u << JOC_k_IkAxisShift));
    // Clears the whole byte, whereas JOC_SetIkOptions replaces only the bits under
    // JOC_k_IkEndMask.
    chain->m_ucEndFlags = 0;
    return 0;
}

// Sets one chain of a leg controller, chain B when second is true, from root, middle and end keys
// in that order, with the by-index flag in args[4]. The chain object must already exist, since it
// is written through without a test. Apart from the goal-blend bit, its flags are untouched,
// unlike in NikSetComLeg.
AI_Word NikSetLegChain(const AI_Word* args, bool second, const char* who) {
    auto* legs = NikGet<JOC_cl_IkLegs>(args[0], who);
    if (!legs) return 0;
    JOC_cl_Ik2Bones* chain = second ? legs->m_poChainB : legs->m_poChainA;
    NikSetChainBones(chain, NikBone(args[1], args[4]), NikBone(args[2], args[4]), NikBone(args[3], args[4]));
    chain->m_ucChainFlags &= static_cast<uint8_t>(~JOC_k_IkBlendGoal);
    return 0;
}

}  // namespace

// ---- Two-bone controller -------------------------------------------------------------------------------
AI_Word AI_Function_JOC_CreateIk2Bones(const AI_Word* args) {
    auto* c = new JOC_cl_Ik2Bones;
    // The bones are filled in before placement, so the controller never sits in the set with its
    // chain unassigned.
    NikSetChainBones(c, NikBone(args[1], args[4]), NikBone(args[2], args[4]), NikBone(args[3], args[4]));
    JOC_fn_bPlaceController(AI_fn_poCurrentObject(), NikSlot(args[0]), c, "JOC_CreateIk2Bones");
    return 0;
}

AI_Word AI_Function_JOC_SetIkTargetMatrix(const AI_Word* args) {
    auto* c = NikGet<JOC_cl_Ik2Bones>(args[0], "JOC_SetIkTargetMatrix");
    const auto* m = AI_fn_pWordRecord<const MATH_st_Matrix>(args[1]);
    if (!c || !m) return 0;
    // The matrix is copied by value, so later changes to the caller's record do not move the goal;
    // a moving goal needs a new call. Without a controller or a record, both the goal and the
    // target stay as they were.
    c->m_stGoal = *m;
    JOC_fn_vClearIkTarget(c);
    return 0;
}

AI_Word AI_Function_JOC_SetIkTargetObject(const AI_Word* args) {
    auto* c = NikGet<JOC_cl_Ik2Bones>(args[0], "JOC_SetIkTargetObject");
    OBJ_cl_GameObject* o = AI_fn_poWordObject(args[1], "JOC_SetIkTargetObject");
    if (!c) return 0;
    // A missing object is an error here and does not clear the target; JOC_SetIkTargetMatrix is
    // the native that does that.
    if (!o) {
        DBG_fn_vError("JOC_SetIkTargetObject: no target object\n");
        return 0;
    }
    // The bone is one of the target's own; the current object itself is held
    // without a count, so that it does not keep itself alive.
    const uint8_t bone = JOC_fn_ucResolveBone(o, args[2], args[3] != 0);
    JOC_fn_vSetIkTarget(c, o, bone, o == AI_fn_poCurrentObject());
    return 0;
}

AI_Word AI_Function_JOC_SetIkOptions(const AI_Word* args) {
    auto* c = NikGet<JOC_cl_Ik2Bones>(args[0], "JOC_SetIkOptions");
    if (!c) return 0;
    // The new flags are built in a local copy with the bend-plane and axis bits cleared, so
    // options from an earlier call do not linger and unrelated bits survive.
    uint8_t flags = static_cast<uint8_t>(c->m_ucChainFlags & ~(JOC_k_IkBendPlane | JOC_k_IkAxisMask));
    if (args[1] & 0xFF) flags |= JOC_k_IkBendPlane;
    // Only the low two bits of the axis word count: 5 & 3 gives 1, so a word of 5 selects axis 1
    // and cannot spill into neighbouring flags.
    flags |= static_cast<uint8_t>((args[3] & 3u) << JOC_k_IkAxisShift);
    c->m_ucChainFlags = flags;
    c->m_ucEndFlags = static_cast<uint8_t>((c->m_ucEndFlags & ~JOC_k_IkEndMask) | (args[2] & JOC_k_IkEndMask));
    return 0;
}

// ---- Leg controller -----------------------------------------------------------------------------------------
AI_Word AI_Function_JOC_CreateIkLegs(const AI_Word* args) {
    auto* c = new JOC_cl_IkLegs;
    // Only the pelvis is set here. The leg bones come from JOC_SetLegChain1 and JOC_SetLegChain2,
    // which need this controller in its slot.
    c->m_ucPelvis = NikBone(args[1], args[2]);
    JOC_fn_bPlaceController(AI_fn_poCurrentObject(), NikSlot(args[0]), c, "JOC_CreateIkLegs");
    return 0;
}

AI_Word AI_Function_JOC_SetLegOptions(const AI_Word* args) {
    auto* c = NikGet<JOC_cl_IkLegs>(args[0], "JOC_SetLegOptions");
    if (!c) return 0;
    // Both plant flags are rewritten on each call, as are both offsets below, so a caller changing
    // one leg must pass the other leg's current values again.
    uint8_t flags = static_cast<uint8_t>(c->m_ucLegFlags & ~(JOC_k_LegPlantA | JOC_k_LegPlantB));
    if (args[1] & 0xFF) flags |= JOC_k_LegPlantA;
    if (args[2] & 0xFF) flags |= JOC_k_LegPlantB;
    c->m_ucLegFlags = flags;
    c->m_fOffsetA = AI_fn_fWordFloat(args[3]);
    c->m_fOffsetB = AI_fn_fWordFloat(args[4]);
    return 0;
}

AI_Word AI_Function_JOC_SetLegChain1(const AI_Word* args) { return NikSetLegChain(args, false, "JOC_SetLegChain1"); }
AI_Word AI_Function_JOC_SetLegChain2(const AI_Word* args) { return NikSetLegChain(args, true, "JOC_SetLegChain2"); }

AI_Word AI_Function_JOC_SetLegValue(const AI_Word* args) {
    auto* c = NikGet<JOC_cl_IkLegs>(args[0], "JOC_SetLegValue");
    // No else branch is needed, as NikGet has already reported the failure.
    if (c) c->m_fPlantTime = AI_fn_fWordFloat(args[1]);
    return 0;
}

AI_Word AI_Function_JOC_SetLegTarget(const AI_Word* args) {
    auto* c = NikGet<JOC_cl_IkLegs>(args[0], "JOC_SetLegTarget");
    if (!c) return 0;
    c->m_fFadeDuration = AI_fn_fWordFloat(args[1]);
    // Puts the fade back to its start, from 1 towards 0, so a call made during a running fade
    // begins it again rather than continuing from the value reached.
    c->m_stFade.m_fValue = 1.0f;
    c->m_stFade.m_fTarget = 0.0f;
    return 0;
}

// ---- Centre of mass ------------------------------------------------------------------------------------------
AI_Word AI_Function_JOC_CreateCOM(const AI_Word* args) {
    const auto* factors = AI_fn_pWordRecord<const MATH_st_Vector>(args[2]);
    // Tested before the allocation, so this early return has no controller to release.
    if (!factors) {
        DBG_fn_vError("JOC_CreateCOM: no factors\n");
        return 0;
    }
    auto* c = new JOC_cl_COM;
    c->m_ucPelvis = NikBone(args[1], args[5]);
    c->m_afFactors[0] = factors->x;
    c->m_afFactors[1] = factors->y;
    c->m_afFactors[2] = factors->z;
    c->m_fNeutralDistance = AI_fn_fWordFloat(args[3]);
    // The bit is written in both cases, so the result does not depend on what the constructor left
    // in it; the other balance flags keep their constructed values.
    if (args[4] & 0xFF) c->m_ucBalanceFlags |= JOC_k_ComPelvisFrame;
    else c->m_ucBalanceFlags &= static_cast<uint8_t>(~JOC_k_ComPelvisFrame);
    JOC_fn_bPlaceController(AI_fn_poCurrentObject(), NikSlot(args[0]), c, "JOC_CreateCOM");
    return 0;
}

AI_Word AI_Function_JOC_SetLegNodes1(const AI_Word* args) { return NikSetComLeg(args, false, "JOC_SetLegNodes1"); }
AI_Word AI_Function_JOC_SetLegNodes2(const AI_Word* args) { return NikSetComLeg(args, true, "JOC_SetLegNodes2"); }

AI_Word AI_Function_JOC_SetLegFloat1(const AI_Word* args) {
    auto* c = NikGet<JOC_cl_COM>(args[0], "JOC_SetLegFloat1");
    if (c) c->m_fGain = AI_fn_fWordFloat(args[1]);
    return 0;
}

// ---- Inert classes ---------------------------------------------------------------------------------------------
AI_Word AI_Function_JOC_CreateIkLegs2(const AI_Word* args) {
    // Asks for nine 32-bit ids, 36 bytes in all, as one block. They are always node ids, because
    // this native has no by-index flag.
    const auto* ids = static_cast<const uint32_t*>(AI_fn_pWordBytes(args[1], 9 * sizeof(uint32_t)));
    if (!ids) {
        DBG_fn_vError("JOC_CreateIkLegs2: no bone ids\n");
        return 0;
    }
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    uint8_t bones[9];
    for (int i = 0; i < 9; ++i) bones[i] = JOC_fn_ucResolveBone(o, ids[i], false);
    auto* c = new JOC_cl_IkLegs2;
    // The ids are grouped by leg: 0 is a single bone, 1 to 3 are chain A, 4 is a single bone, 5 to
    // 7 are chain B and 8 is a single bone. The single ones are packed into m_aucBones, so id 4
    // lands in entry 1 and id 8 in entry 2.
    c->m_aucBones[0] = bones[0];
    c->m_aucBones[1] = bones[4];
    c->m_aucBones[2] = bones[8];
    NikSetChainBones(c->m_poChainA, bones[1], bones[2], bones[3]);
    NikSetChainBones(c->m_poChainB, bones[5], bones[6], bones[7]);
    JOC_fn_bPlaceController(o, NikSlot(args[0]), c, "JOC_CreateIkLegs2");
    return 0;
}

AI_Word AI_Function_JOC_CreateComputeCOM(const AI_Word* args) {
    JOC_fn_bPlaceController(AI_fn_poCurrentObject(), NikSlot(args[0]), new JOC_cl_ComputeCOM, "JOC_CreateComputeCOM");
    return 0;
}

AI_Word AI_Function_JOC_CreateWalkController(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    auto* c = new JOC_cl_WalkController;
    // Word 0 is the slot, so bone i comes from word i + 1 and the last one read is args[5].
    for (int i = 0; i < 5; ++i) c->m_aucBones[i] = JOC_fn_ucResolveBone(o, args[1 + i], false);
    JOC_fn_bPlaceController(o, NikSlot(args[0]), c, "JOC_CreateWalkController");
    return 0;
}

AI_Word AI_Function_JOC_SetWalkVectors(const AI_Word* args) {
    auto* c = NikGet<JOC_cl_WalkController>(args[0], "JOC_SetWalkVectors");
    const auto* a = AI_fn_pWordRecord<const MATH_st_Vector>(args[1]);
    const auto* b = AI_fn_pWordRecord<const MATH_st_Vector>(args[2]);
    // Both vectors must be present; if either is missing, neither foot changes.
    if (!c || !a || !b) return 0;
    c->m_astFeet[0].m_stVector = *a;
    c->m_astFeet[1].m_stVector = *b;
    return 0;
}

AI_Word AI_Function_JOC_SetWalkRotation(const AI_Word* args) {
    auto* c = NikGet<JOC_cl_WalkController>(args[0], "JOC_SetWalkRotation");
    if (!c) return 0;
    // Only the low byte is kept, so a word of 0x102 stores axis 2.
    c->m_ucRotationAxis = static_cast<uint8_t>(args[1] & 0xFF);
    c->m_fRotationAngle = AI_fn_fWordFloat(args[2]);
    return 0;
}

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesJOC_Ik(size_t* pCount) {
    // Static storage keeps the table valid after the return, since the caller receives a pointer
    // to it. The letters after the colon must cover the words a native reads: JOC_CreateCOM lists
    // six and reads args[0] to args[5].
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x99F, JOC_CreateCOM, "n:iipfii"),
        AI_NATIVE(0x9A0, JOC_CreateWalkController, "n:iiiiii"),
        AI_NATIVE(0x9A1, JOC_CreateComputeCOM, "n:i"),
        AI_NATIVE(0x9A2, JOC_CreateIkLegs2, "n:ip"),
        AI_NATIVE(0x9A3, JOC_SetWalkVectors, "n:ipp"),
        AI_NATIVE(0x9A7, JOC_CreateIk2Bones, "n:iiiii"),
        AI_NATIVE(0x9A8, JOC_CreateIkLegs, "n:iii"),
        AI_NATIVE(0x9A9, JOC_SetIkTargetMatrix, "n:ip"),
        AI_NATIVE(0x9AA, JOC_SetIkTargetObject, "n:ioii"),
        AI_NATIVE(0x9AC, JOC_SetIkOptions, "n:iiii"),
        AI_NATIVE(0x9AD, JOC_SetLegOptions, "n:iiiff"),
        AI_NATIVE(0x9AE, JOC_SetLegChain1, "n:iiiii"),
        AI_NATIVE(0x9AF, JOC_SetLegChain2, "n:iiiii"),
        AI_NATIVE(0x9B0, JOC_SetLegValue, "n:if"),
        AI_NATIVE(0x9B1, JOC_SetLegTarget, "n:if"),
        AI_NATIVE(0x9C4, JOC_SetLegNodes1, "n:iiiiii"),
        AI_NATIVE(0x9C5, JOC_SetLegNodes2, "n:iiiiii"),
        AI_NATIVE(0x9C7, JOC_SetLegFloat1, "n:if"),
        AI_NATIVE(0x9CD, JOC_SetWalkRotation, "n:iif"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
