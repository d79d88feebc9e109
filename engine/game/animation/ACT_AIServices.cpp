/*
 * Plays and queries animation on a given object, measures the root motion of an action, and edits
 * a shared block of channel values. Object calls go through the global manager: AisOnObject
 * selects the component, runs one operation if there is a binding, and clears the selection.
 * Root-motion queries skip the manager and compare transforms sampled from an animation set at two
 * times. The channel functions work on ACT_g_pstChannelEditBuffer; those that write to a section
 * by number or bone do nothing while the edit lock is set, whereas the whole-block reset and
 * reload do not test it.
 */
#include "engine/game/animation/detail/ACT_AIServices.h"

#include <cstring>

#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/game/animation/detail/ACT_AnimComponent.h"
#include "engine/game/animation/detail/ACT_AnimSet.h"
#include "engine/game/animation/detail/ACT_Binding.h"
#include "engine/game/animation/detail/ACT_ChannelBlock.h"
#include "engine/game/animation/detail/ACT_Graph.h"
#include "engine/game/animation/detail/ACT_GraphOps.h"
#include "engine/game/animation/detail/ACT_SetPlayback.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/records/object/OBJ_Records.h"

namespace {

// Runs op on the manager with the component current, then clears the
// selection.
template <class Op>
void AisOnObject(ACT_st_AnimComponent* c, Op op) {
    // When this returns early, op has not run, so callers give their answer a default beforehand.
    // Calls must not be nested: the inner one would clear the selection the outer one still needs.
    if (!c || !ACT_g_pstManager) return;
    ACT_fn_vSelectObject(c);
    // Selecting may leave no binding. The operation is then skipped, but the selection is still
    // cleared.
    if (ACT_g_pstManager->m_pstBinding) op(ACT_g_pstManager);
    ACT_fn_vClearSelection();
}

// Fills the caller's context with the object's binding and compiled graph before running the test.
// The answer stays false without a context, a binding or a graph, and the test is never called
// with a null graph. The context keeps both pointers after the call.
template <class Test>
bool AisBlendingOnObject(ACT_st_AnimComponent* c, ACT_st_EvalContext* context, Test test) {
    bool answer = false;
    AisOnObject(c, [&](ACT_st_Manager* m) {
        ACT_st_GraphBinding* b = m->m_pstBinding;
        if (!context) return;
        context->m_pstBinding = b;
        context->m_pstGraph = ACT_fn_pGetCompiledGraph(b->m_ulGraph);
        answer = context->m_pstGraph && test(context, b);
    });
    return answer;
}

// The rotation rows of the object's matrix; the identity without a full matrix.
MATH_st_Matrix AisObjectRotation(OBJ_cl_GameObject* o) {
    // The identity flag is tested before the matrix is read, because an object without it has no
    // full matrix to read. The translation is zeroed so that the result turns directions without
    // moving them.
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    if (o && (o->m_ulIdentity & OBJ_k_Id_Matrix) && o->m_pvTransform) {
        m = *OBJ_fn_pstMatrix(o);
        m.T = {0.0f, 0.0f, 0.0f};
    }
    return m;
}

MATH_st_Matrix AisSampleMatrix(const ACT_st_TransformSample& s) {
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    MATH_fn_vQuaternionToMatrix(&m, &s.m_stRotation, 1);
    m.T = s.m_stTranslation;
    return m;
}

// Walks from object to visual to model, answering null at the first missing link. Callers take
// null to mean there is nothing to edit.
const GRO_st_Skeleton* AisSkeletonOf(OBJ_cl_GameObject* o) {
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_Visual) || !o->m_pstVisual || !o->m_pstVisual->m_pstModel) return nullptr;
    return o->m_pstVisual->m_pstModel->m_pstSkeleton;
}

// Section 6 of the edit buffer when it may be written, with its count.
float* AisBoneChannels(uint32_t* count) {
    // The count is written only on success, so callers start it at 0.
    ACT_st_ChannelBlock* b = ACT_g_pstChannelEditBuffer;
    if (!b || ACT_g_stChannelEdit.m_ucLocked) return nullptr;
    *count = ACT_fn_ulGetChannelSectionCount(b, 6);
    return ACT_fn_pfGetChannelSection(b, 6);
}

// Sections 0 and 2 are handled as one value, sections 3, 4 and 6 as arrays. Any other number, such
// as 1 or 5, is refused by the accessors below.
bool AisIsSingleSection(uint32_t s) { return s == 0 || s == 2; }
bool AisIsIndexedSection(uint32_t s) { return s == 3 || s == 4 || s == 6; }

}  // namespace

// ---- Object wrappers -----------------------------------------------------------------------

bool ACT_fn_bIsObjectAnimationIdle(ACT_st_AnimComponent* c) {
    // Starting from false means that a null component, a missing manager or a missing binding
    // counts as idle.
    bool playing = false;
    AisOnObject(c, [&](ACT_st_Manager* m) { playing = ACT_fn_bIsNodeTreePlaying(m->m_pstBinding, 0); });
    return !playing;
}

float ACT_fn_fGetAnimationWatchValue(const ACT_st_AnimComponent* c) { return c ? c->m_fReserved : 0.0f; }

void ACT_fn_vPlayActionOnObject(ACT_st_AnimComponent* pstComponent, uint16_t uwAction, float fTime) {
    AisOnObject(pstComponent, [&](ACT_st_Manager*) { ACT_fn_vPlayOnMainNode(uwAction, fTime); });
}

void ACT_fn_vCrossfadeActionOnObject(ACT_st_AnimComponent* pstComponent, uint16_t uwAction, float fTime,
                                     float fBlendTime) {
    AisOnObject(pstComponent, [&](ACT_st_Manager*) { ACT_fn_vCrossfadeOnMainNode(uwAction, fTime, fBlendTime); });
}

void ACT_fn_vPlayBlendOnObject(ACT_st_AnimComponent* pstComponent, uint16_t uwA, uint16_t uwB, float fWeightB,
                               float fValue) {
    AisOnObject(pstComponent, [&](ACT_st_Manager*) { ACT_fn_vPlayBlendOnMainNode(uwA, uwB, fWeightB, fValue); });
}

void ACT_fn_vCrossfadeBlendOnObject(ACT_st_AnimComponent* pstComponent, uint16_t uwA, uint16_t uwB, float fWeightB,
                                    float fTime, float fBlendTime) {
    AisOnObject(pstComponent,
                [&](ACT_st_Manager*) { ACT_fn_vCrossfadeBlendOnMainNode(uwA, uwB, fWeightB, fTime, fBlendTime); });
}

void ACT_fn_vQueueActionOnObject(ACT_st_AnimComponent* pstComponent, uint16_t uwAction, float fTime) {
    AisOnObject(pstComponent, [&](ACT_st_Manager*) { ACT_fn_vQueueOnMainNode(uwAction, fTime); });
}

void ACT_fn_vQueueBlendOnObject(ACT_st_AnimComponent* pstComponent, uint16_t uwA, uint16_t uwB, float fWeightB,
                                float fValue) {
    AisOnObject(pstComponent, [&](ACT_st_Manager*) { ACT_fn_vQueueBlendOnMainNode(uwA, uwB, fWeightB, fValue); });
}

void ACT_fn_vSetFrameOnObject(ACT_st_AnimComponent* pstComponent, float fFrame) {
    AisOnObject(pstComponent, [&](ACT_st_Manager*) { ACT_fn_vSetMainFrame(fFrame); });
}

void ACT_fn_vStartGroupOnObject(ACT_st_AnimComponent* pstComponent, float fTime) {
    // Only the first of the manager's group nodes is started.
    AisOnObject(pstComponent,
                [&](ACT_st_Manager* m) { ACT_fn_bActivateNodeTree(m->m_pstBinding, m->m_auwGroupNodes[0], fTime); });
}

bool ACT_fn_bIsOverrideBlendingOnObject(ACT_st_AnimComponent* pstComponent, ACT_st_EvalContext* pstContext) {
    return AisBlendingOnObject(pstComponent, pstContext, &ACT_fn_bIsOverrideBlending);
}

bool ACT_fn_bIsParameterBlendingOnObject(ACT_st_AnimComponent* pstComponent, ACT_st_EvalContext* pstContext) {
    return AisBlendingOnObject(pstComponent, pstContext, &ACT_fn_bIsParameterBlending);
}

// The empty operation leaves just the side effects of selecting the component and clearing the
// selection again.
void ACT_fn_vSelectAndClearObject(ACT_st_AnimComponent* pstComponent) {
    AisOnObject(pstComponent, [](ACT_st_Manager*) {});
}

bool ACT_fn_bIsGraphIdleOnObject(ACT_st_AnimComponent* pstComponent) {
    // An object that cannot be selected counts as idle, as in ACT_fn_bIsObjectAnimationIdle, but
    // here the whole manager is asked instead of node tree 0.
    bool idle = true;
    AisOnObject(pstComponent, [&](ACT_st_Manager*) { idle = ACT_fn_bIsManagerIdle(); });
    return idle;
}

// ---- Root-motion queries ----------------------------------------------------------------
// The set's samplers seek their own play state: no player workspace is
// needed for them.

void ACT_fn_vGetActionDisplacement(MATH_st_Vector* pstOut, OBJ_cl_GameObject* poObject,
                                   const ACT_st_AnimComponent* pstComponent, uint16_t uwAction, float fT0, float fT1,
                                   uint8_t ucLocal) {
    *pstOut = {0.0f, 0.0f, 0.0f};
    // An action that cannot be resolved leaves the zero displacement written above.
    const ACT_st_AnimSet* set = pstComponent ? ACT_fn_pResolveAction(pstComponent, uwAction) : nullptr;
    if (!set) return;
    ACT_st_TransformSample a, b;
    ACT_fn_vSampleSetRoot(set, fT0, &a);
    ACT_fn_vSampleSetRoot(set, fT1, &b);
    const MATH_st_Vector d = {b.m_stTranslation.x - a.m_stTranslation.x, b.m_stTranslation.y - a.m_stTranslation.y,
                              b.m_stTranslation.z - a.m_stTranslation.z};
    // d in the root's frame at t0: a dot product with each rotation row.
    const MATH_st_Matrix r = AisSampleMatrix(a);
    // The rows are the root's axes at fT0, so the dot products undo its rotation. With X = (0, 1,
    // 0), Y = (-1, 0, 0) and d = (0, 2, 0), the result is (2, 0, 0): two units along the root's
    // own X.
    MATH_st_Vector local = {r.X.x * d.x + r.X.y * d.y + r.X.z * d.z, r.Y.x * d.x + r.Y.y * d.y + r.Y.z * d.z,
                            r.Z.x * d.x + r.Z.y * d.y + r.Z.z * d.z};
    // The local result is turned by the object's current rotation to give a world direction. The
    // object's position plays no part, and a local request does not look at the object at all.
    if (!ucLocal) {
        const MATH_st_Matrix world = AisObjectRotation(poObject);
        MATH_fn_vRotateVector(pstOut, &world, &local);
        return;
    }
    *pstOut = local;
}

void ACT_fn_vGetActionRotation(MATH_st_Vector* pstOut, OBJ_cl_GameObject* poObject,
                               const ACT_st_AnimComponent* pstComponent, uint16_t uwAction, float fT0, float fT1) {
    *pstOut = {0.0f, 0.0f, 0.0f};
    const ACT_st_AnimSet* set = pstComponent ? ACT_fn_pResolveAction(pstComponent, uwAction) : nullptr;
    if (!set) return;
    ACT_st_TransformSample a, b;
    ACT_fn_vSampleSetRoot(set, fT0, &a);
    ACT_fn_vSampleSetRoot(set, fT1, &b);
    MATH_st_Quaternion inverse;
    // Combining the inverse of the first rotation with the second leaves only the turn made
    // between the two times. The conjugate equals the inverse for unit quaternions only, so the
    // sampled rotations must be normalized.
    MATH_fn_vConjugateQuaternion(&inverse, &a.m_stRotation);
    MATH_st_Quaternion q;
    MATH_fn_vQuaternionProduct(&q, &inverse, &b.m_stRotation);
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    MATH_fn_vQuaternionToMatrix(&m, &q, 1);
    MATH_fn_vEulerAnglesFromMatrix(&m, pstOut);
}

bool ACT_fn_bGetTargetTransform(uint32_t ulTargetId, float fT, float fTRef, const ACT_st_AnimSet* pstSet,
                                MATH_st_Matrix* pstOut, OBJ_cl_GameObject* poObject) {
    *pstOut = MATH_g_stIdentityMatrix;
    if (!pstSet) return false;
    // Here the times are fractions of the set, unlike in the two functions above, which pass
    // theirs to the sampler unchanged. A duration of 31 gives last = 30, so fT = 0.5 samples at
    // 15.
    const float last = static_cast<float>(pstSet->m_uwDuration) - 1.0f;
    ACT_st_TransformSample root;
    ACT_fn_vSampleSetRoot(pstSet, fTRef * last, &root);
    const MATH_st_Matrix rootMatrix = AisSampleMatrix(root);
    MATH_st_Matrix inverse;
    // The rigid inverse is enough because AisSampleMatrix builds a matrix from rotation and
    // translation, with no scale.
    MATH_fn_vInvertRigidMatrix(&inverse, &rootMatrix);
    ACT_st_TransformSample target;
    const bool found = ACT_fn_bSampleSetTarget(pstSet, ulTargetId, fT * last, &target);
    const MATH_st_Matrix targetMatrix = AisSampleMatrix(target);
    // Expresses the target at fT relative to the root at fTRef. A target that coincides with that
    // root gives the identity.
    MATH_fn_vMulMatrixAffine(pstOut, &targetMatrix, &inverse);
    return found;
}

// ---- Channel edit buffer ---------------------------------------------------------------

void ACT_fn_vResetChannelEditBuffer() { ACT_fn_vResetChannelEditBufferTo(1.0f); }

void ACT_fn_vResetChannelEditBufferTo(float fValue) {
    if (!ACT_g_pstChannelEditBuffer) return;
    // The layout comes first because it decides where the values written by the fill belong.
    ACT_fn_vLayoutFullChannelBlock(ACT_g_pstChannelEditBuffer);
    ACT_fn_vFillChannelValues(ACT_g_pstChannelEditBuffer, fValue);
}

void ACT_fn_vSetBoneChainChannel(OBJ_cl_GameObject* poObject, uint32_t ulBone, float fValue) {
    const GRO_st_Skeleton* s = AisSkeletonOf(poObject);
    uint32_t count = 0;
    float* bones = s ? AisBoneChannels(&count) : nullptr;
    if (!bones) return;
    // Parents precede their children, so a chain ends within the node count
    // even in a skeleton whose parents loop.
    uint32_t bone = ulBone;
    // Writes the bone and then its ancestors. With parents 5 to 2 to 0, starting at bone 5 sets 5,
    // 2 and 0. The walk ends at the first number that is not a node, or that the section has no
    // value for.
    for (uint32_t step = 0; step < s->m_ucNodeCount && bone < s->m_ucNodeCount && bone < count; ++step) {
        bones[bone] = fValue;
        bone = s->pstNodes()[bone].m_ucParent;
    }
}

// Sets a bone and all its descendants in one forward pass. This works because parents precede
// their children, so a parent's flag is settled before a child asks for it. If bones 1 to 4 have
// parents 0, 1, 0, 2, starting at bone 1 sets 1, 2 and 4 and skips 3.
void ACT_fn_vSetBoneTreeChannel(OBJ_cl_GameObject* poObject, uint32_t ulBone, float fValue) {
    const GRO_st_Skeleton* s = AisSkeletonOf(poObject);
    uint32_t count = 0;
    float* bones = s ? AisBoneChannels(&count) : nullptr;
    // The smaller of the skeleton's node count and the section's count, so neither array is read
    // or written past its end.
    const uint32_t nodes = s && s->m_ucNodeCount < count ? s->m_ucNodeCount : count;
    if (!bones || ulBone >= nodes) return;
    // 256 flags cover every value of an 8-bit parent number.
    bool set[256] = {};
    bones[ulBone] = fValue;
    set[ulBone] = true;
    for (uint32_t i = ulBone + 1; i < nodes; ++i) {
        const uint8_t parent = s->pstNodes()[i].m_ucParent;
        if (parent == GRO_C_NoNode || !set[parent]) continue;
        bones[i] = fValue;
        set[i] = true;
    }
}

float ACT_fn_fGetEditSingleChannel(uint32_t ulSection) {
    // Reading ignores the lock. The 0 returned for a refused section looks the same as a stored 0.
    if (!ACT_g_pstChannelEditBuffer || !AisIsSingleSection(ulSection)) return 0.0f;
    return *ACT_fn_pfGetChannelSection(ACT_g_pstChannelEditBuffer, ulSection);
}

void ACT_fn_vSetEditSingleChannel(uint32_t ulSection, float fValue) {
    if (!ACT_g_pstChannelEditBuffer || ACT_g_stChannelEdit.m_ucLocked || !AisIsSingleSection(ulSection)) return;
    *ACT_fn_pfGetChannelSection(ACT_g_pstChannelEditBuffer, ulSection) = fValue;
}

float ACT_fn_fGetEditChannel(uint32_t ulSection, uint32_t ulIndex) {
    const ACT_st_ChannelBlock* b = ACT_g_pstChannelEditBuffer;
    if (!b || !AisIsIndexedSection(ulSection) || ulIndex >= ACT_fn_ulGetChannelSectionCount(b, ulSection)) return 0.0f;
    return ACT_fn_pfGetChannelSection(b, ulSection)[ulIndex];
}

void ACT_fn_vSetEditChannel(uint32_t ulSection, uint32_t ulIndex, float fValue) {
    ACT_st_ChannelBlock* b = ACT_g_pstChannelEditBuffer;
    // The section number is checked before its count is asked for, and the index must lie below
    // that count: with 12 values, index 11 is the last one accepted.
    if (!b || ACT_g_stChannelEdit.m_ucLocked || !AisIsIndexedSection(ulSection) ||
        ulIndex >= ACT_fn_ulGetChannelSectionCount(b, ulSection))
        return;
    ACT_fn_pfGetChannelSection(b, ulSection)[ulIndex] = fValue;
}

void ACT_fn_vFillEditChannels(uint32_t ulSection, float fValue) {
    ACT_st_ChannelBlock* b = ACT_g_pstChannelEditBuffer;
    if (!b || ACT_g_stChannelEdit.m_ucLocked || !AisIsIndexedSection(ulSection)) return;
    // The cap below applies to this bulk fill only. With 12 values in section 4, indices 0 to 9
    // are filled, while ACT_fn_vSetEditChannel can still reach 10 and 11.
    uint32_t n = ACT_fn_ulGetChannelSectionCount(b, ulSection);
    if (ulSection == 4 && n > 10) n = 10;   // the last two of section 4 keep their values
    float* values = ACT_fn_pfGetChannelSection(b, ulSection);
    for (uint32_t i = 0; i < n; ++i) values[i] = fValue;
}

float* ACT_fn_pfGetEditSection(uint32_t ulSection) {
    if (!ACT_g_pstChannelEditBuffer || !(AisIsSingleSection(ulSection) || AisIsIndexedSection(ulSection)))
        return nullptr;
    // Points into the live buffer, not a copy. Fetch it again after a reset or reload, since both
    // set the layout anew.
    return ACT_fn_pfGetChannelSection(ACT_g_pstChannelEditBuffer, ulSection);
}

void ACT_fn_vReloadChannelEditBuffer() {
    // Without a pool block for the current edit index the buffer keeps its contents.
    ACT_st_ChannelBlock* pool = ACT_fn_pGetPoolChannelBlock(ACT_g_stChannelEdit.m_ucIndex);
    if (!pool || !ACT_g_pstChannelEditBuffer) return;
    // The layout must match before values are copied across. The two calls take the blocks in
    // opposite order, so take care when changing either.
    ACT_fn_vCopyChannelBlockLayout(ACT_g_pstChannelEditBuffer, pool);
    ACT_fn_vCopyChannelValues(pool, ACT_g_pstChannelEditBuffer);
}
