/*
 * Queues small turns and moves of single bones during a frame and then applies them to the bone
 * matrices of each object's visual. A queued request is copied into a shared pool and linked by
 * index into its object's chain, whose head and tail sit in the animation component. The task
 * walks the objects, runs each chain in queue order through the handler of each request's kind,
 * carries descendant bones along when asked, and finally empties the pool. The time step must be
 * set before a chain is applied, since the speed limits read it. Chain turns skip the queue and go
 * through the same apply step at once.
 */
#include "engine/game/animation/joints/detail/ACT_AnimRequest.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/animation/ACT.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/records/object/OBJ_Records.h"

ACT_st_AnimRequestManager* ACT_g_pstRequestManager = nullptr;
// Written by the task before it visits an object and read by both speed limits, so a limit is
// speed times this value: 3.0 at a step of 0.1 allows 0.3.
float ACT_g_fRequestTimeStep = 0.0f;

namespace {

// A cross product whose largest component is at most this counts as none.
constexpr float areq_k_CrossTolerance = 0.000001f;
constexpr float areq_k_Pi = 3.1415927f;
constexpr float areq_k_TwoPi = 6.2831855f;

// Each limit is reported once until the counts are cleared: AI code that
// overflows a pool usually does so every frame, in a loop.
enum : uint8_t {
    areq_k_ReportedPool = 0x01,
    areq_k_ReportedObjects = 0x02,
    areq_k_ReportedCarry = 0x04,
};
// One bit per limit already reported. Creating a manager or clearing the counts resets it, so a
// limit that is still being hit is reported again after the next run of the task.
uint8_t s_ucAreqReported = 0;

void AreqReportOnce(uint8_t bit, const char* message) {
    if (s_ucAreqReported & bit) return;
    s_ucAreqReported |= bit;
    DBG_fn_vError("%s", message);
}

bool AreqIsTurningKind(uint8_t kind) { return kind >= 1 && kind <= 6; }

// Bones a request may touch: the skeleton's nodes that have a bone matrix.
uint32_t AreqBoneCount(const ACT_st_AnimView& view) {
    // Zero means that the object has nothing to pose. Otherwise the smaller of the two counts
    // wins: 60 skeleton nodes with 48 instance matrices give 48, which keeps indexes inside both
    // arrays.
    if (!view.m_pstVisual || !view.m_pstSkeleton || !view.m_pstInstanceMatrices || !view.m_pstFirstNode) return 0;
    uint32_t count = view.m_pstSkeleton->m_ucNodeCount;
    const GFX_st_VisualInstance* instance = view.m_pstVisual->m_pstInstance;
    if (instance && instance->m_ucBoneCount < count) count = instance->m_ucBoneCount;
    return count;
}

// The list holds the objects that have queued something since the last clear. Clearing does not
// touch the components, so this search is what tells a current head index from a left-over one.
bool AreqIsListed(const ACT_st_AnimRequestManager* m, const OBJ_cl_GameObject* o) {
    for (uint32_t i = 0; i < m->m_uwObjectCount; ++i)
        if (m->m_ppoObjects[i] == o) return true;
    return false;
}

// The object's world matrix: its full matrix, a translation for a
// position-only object, the identity without a transform.
MATH_st_Matrix AreqWorldMatrix(OBJ_cl_GameObject* o) {
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    if (!o->m_pvTransform) return m;
    if (o->m_ulIdentity & OBJ_k_Id_Matrix) m = *OBJ_fn_pstMatrix(o);
    else if (o->m_ulIdentity & OBJ_k_Id_Position) m.T = *OBJ_fn_pstPositionVector(o);
    return m;
}

// Only the axes are filled in and the translation stays zero. The moving kinds measure from the
// captured position instead.
MATH_st_Matrix AreqCapturedMatrix(const ACT_st_AnimRequest* r) {
    MATH_st_Matrix c = MATH_g_stIdentityMatrix;
    c.X = r->m_astCapturedAxes[0].m_stAxis;
    c.Y = r->m_astCapturedAxes[1].m_stAxis;
    c.Z = r->m_astCapturedAxes[2].m_stAxis;
    return c;
}

// Usable as a direction: it can be normalised without dividing by zero and without spreading
// infinities or NaNs into the matrices.
bool AreqUsable(const MATH_st_Vector& v) { return MATH_fn_bVectorIsFinite(&v) && !MATH_fn_bIsNullVector(&v); }

bool AreqAxesUsable(const MATH_st_Matrix& w) {
    // The translation only has to be finite, because a bone standing at the origin is valid.
    return AreqUsable(w.X) && AreqUsable(w.Y) && AreqUsable(w.Z) && MATH_fn_bVectorIsFinite(&w.T);
}

// A (as a point or a direction) and B (a direction) in object space.
void AreqToObjectSpace(ACT_st_AnimRequest* r, const MATH_st_Matrix* space, bool aIsPoint, MATH_st_Vector* b) {
    *b = r->m_stB;
    // Without a matrix the vectors are in object space already. With one, A is overwritten inside
    // the request, so a record can go through a handler only once; a second pass would transform A
    // twice.
    if (!space) return;
    if (aIsPoint) {
        MATH_fn_vTransformPoint(&r->m_stA, space, &r->m_stA);
    } else {
        MATH_fn_vRotateVectorInPlace(&r->m_stA, space);
    }
    MATH_fn_vRotateVectorInPlace(b, space);
}

// Turns the axes of w back toward those of `from` so that they end at most
// `step` radians away from `from` (or, with a share above 0, that share of
// the whole turn), about the axis of the shortest turn; w's axes stay when
// they are within the limit already or `from` is unusable.
void AreqTurnPart(MATH_st_Matrix* w, const MATH_st_Matrix* from, float step, float share) {
    // The target gets w's axes without its translation, so that only the turn between the two
    // frames is measured.
    MATH_st_Matrix target = MATH_g_stIdentityMatrix;
    target.X = w->X;
    target.Y = w->Y;
    target.Z = w->Z;
    MATH_st_Matrix inverse, d;
    MATH_fn_vInvertRigidMatrix(&inverse, from);
    // d is the turn that leads from `from` to the target, since d times `from` gives the target
    // back. The limited turn below is multiplied in the same order.
    MATH_fn_vMulMatrixAffine(&d, &target, &inverse);
    MATH_st_Quaternion q;
    MATH_fn_vMatrixToQuaternion(&q, &d);
    const float length = MATH_fn_fQuaternionLength(&q);
    if (!(length > 0.0f) || !std::isfinite(length)) return;   // `from` unusable: the target stays
    MATH_fn_vScaleQuaternionInPlace(&q, 1.0f / length);
    // q and -q are the same rotation; the one with w at or above 0 describes the shorter way
    // round.
    if (q.w < 0.0f) MATH_fn_vScaleQuaternionInPlace(&q, -1.0f);
    MATH_st_Vector axis;
    float angle;
    MATH_fn_vQuaternionToAxisAngle(&q, &axis, &angle);
    // An angle still above half a turn is replaced by the opposite turn: 4.0 radians about an axis
    // becomes about 2.28 about the negated axis.
    if (angle > areq_k_Pi) {
        MATH_fn_vNegateInPlace(&axis);
        angle = areq_k_TwoPi - angle;
    }
    // A share of 0.25 of a 1.2 radian turn gives a limit of 0.3. Without a share the step is the
    // limit, and a step of 0 brings the axes back to `from`.
    const float limit = share > 0.0f ? share * angle : step;
    // Written as a negated test so that a NaN also leaves the target as it is.
    if (!(limit < angle)) return;
    MATH_st_Quaternion turn;
    MATH_fn_vQuaternionFromAxisAngle(&turn, &axis, limit);
    MATH_st_Matrix rotation, turned;
    MATH_fn_vQuaternionToMatrix(&rotation, &turn, 1);
    MATH_fn_vMulMatrixAffine(&turned, &rotation, from);
    // The product can carry small errors from `from`, so the frame is rebuilt from X and the plane
    // of X and Y: Z comes from X × Y, then Y from Z × X, each made unit length.
    MATH_st_Vector x = turned.X, y = turned.Y, z;
    MATH_fn_vNormalize(&x, &x);
    MATH_fn_vCrossProduct(&z, &x, &y);
    MATH_fn_vNormalize(&z, &z);
    MATH_fn_vCrossProduct(&y, &z, &x);
    MATH_fn_vNormalize(&y, &y);
    MATH_st_Matrix limited = *w;
    limited.X = x;
    limited.Y = y;
    limited.Z = z;
    if (AreqAxesUsable(limited)) *w = limited;
}

// The turning kinds' speed limit: at most speed × time step away from the
// captured axes, about the axis of the shortest turn toward the target.
void AreqLimitTurn(const ACT_st_AnimRequest* r, MATH_st_Matrix* w, const MATH_st_Matrix* captured) {
    // A speed of 0 or less means no limit, so the bone reaches its target at once. The captured
    // axes are filled in on queueing only for a speed above 0, so this test must come before they
    // are used.
    if (!(r->m_fSpeed > 0.0f) || !captured) return;
    AreqTurnPart(w, captured, r->m_fSpeed * ACT_g_fRequestTimeStep, 0.0f);
}

// Commits new axes when they are usable; the speed limit follows.
void AreqSetAxes(const ACT_st_AnimRequest* r, MATH_st_Matrix* w, const MATH_st_Matrix* captured, const MATH_st_Vector& x,
                 const MATH_st_Vector& y, const MATH_st_Vector& z) {
    // Working on a copy lets an argument refer to a row of w itself, as the yaw handler does with
    // its Z. Unusable axes leave w untouched, so a failed aim keeps the bone's current pose.
    MATH_st_Matrix next = *w;
    next.X = x;
    next.Y = y;
    next.Z = z;
    if (!AreqAxesUsable(next)) return;
    *w = next;
    AreqLimitTurn(r, w, captured);
}

// Kinds 2 and 3: Y along A, X from Y × Z (or the current X), projected.
void AreqAimKeeping(ACT_st_AnimRequest* r, MATH_st_Matrix* w, const MATH_st_Matrix* captured,
                    const MATH_st_Matrix* space, bool level) {
    MATH_st_Vector b;
    AreqToObjectSpace(r, space, false, &b);
    // Y follows A exactly in both kinds; what differs is how the roll about Y is chosen.
    if (!AreqUsable(r->m_stA)) return;
    MATH_st_Vector y, x, z;
    MATH_fn_vNormalize(&y, &r->m_stA);
    MATH_fn_vCrossProduct(&x, &y, &w->Z);
    // With A along the current Z the cross product vanishes and gives no side direction, so the
    // bone's own X takes its place.
    if (!(MATH_fn_fMaxAbsComponent(&x) > areq_k_CrossTolerance)) x = w->X;
    if (level) {
        x.z = 0.0f;
    } else {
        MATH_fn_vProjectOnPlane(&x, &w->Z);
    }
    MATH_st_Vector c;
    MATH_fn_vCrossProduct(&c, &x, &y);
    // X along Y spans no plane, so there is no frame to build and the axes stay.
    if (MATH_fn_bIsNullVector(&c)) return;
    MATH_fn_vNormalize(&z, &c);
    // Z is perpendicular to both X and Y by now; taking X again from Y × Z removes whatever part
    // of X lay along Y.
    MATH_fn_vCrossProduct(&x, &y, &z);
    if (level) MATH_fn_vNormalize(&x, &x);
    AreqSetAxes(r, w, captured, x, y, z);
}

}  // namespace

// ---- The manager ----------------------------------------------------------------------------

ACT_st_AnimRequestManager* ACT_fn_pstNewRequestManager() {
    auto* m = static_cast<ACT_st_AnimRequestManager*>(MEM_fn_pvAlloc(sizeof(ACT_st_AnimRequestManager)));
    // Zeroing sets the request, object and work counts to 0. The two arrays are left unfilled,
    // because a slot is written before its count covers it.
    std::memset(static_cast<void*>(m), 0, sizeof(*m));
    m->m_uwObjectCapacity = ACT_k_RequestObjectCapacity;
    m->m_ppoObjects =
        static_cast<OBJ_cl_GameObject**>(MEM_fn_pvAlloc(sizeof(OBJ_cl_GameObject*) * ACT_k_RequestObjectCapacity));
    m->m_uwPoolCapacity = ACT_k_RequestPoolCapacity;
    m->m_pstPool = static_cast<ACT_st_AnimRequest*>(MEM_fn_pvAlloc(sizeof(ACT_st_AnimRequest) * ACT_k_RequestPoolCapacity));
    s_ucAreqReported = 0;
    return m;
}

// The arrays go first because their addresses are stored in the manager. The global pointer is not
// touched here; stopping the module clears it.
void ACT_fn_vFreeRequestManager(ACT_st_AnimRequestManager* pstManager) {
    if (!pstManager) return;
    if (pstManager->m_ppoObjects) MEM_fn_vFree(pstManager->m_ppoObjects);
    if (pstManager->m_pstPool) MEM_fn_vFree(pstManager->m_pstPool);
    MEM_fn_vFree(pstManager);
}

void ACT_fn_vStartRequestModule() {
    LOA_fn_lRegisterLoader(ACT_k_AnimationType, ACT_fn_pLoadAnimation);
    if (!ACT_g_pstRequestManager) ACT_g_pstRequestManager = ACT_fn_pstNewRequestManager();
}

void ACT_fn_vStopRequestModule() {
    ACT_fn_vFreeRequestManager(ACT_g_pstRequestManager);
    ACT_g_pstRequestManager = nullptr;
}

void ACT_fn_vRelocateRequestManager(ACT_st_AnimRequestManager* pstManager) {
    if (!pstManager || !MEM_fn_bBeginRelocation(pstManager)) return;
    // Chains link requests by pool index and not by address, so they stay valid when the pool
    // block moves.
    MEM_fn_vRelocate(pstManager->m_ppoObjects);
    MEM_fn_vRelocate(pstManager->m_pstPool);
    // The listed objects move too: a chain is valid only while its object is found here.
    if (pstManager->m_ppoObjects)
        for (uint32_t i = 0; i < pstManager->m_uwObjectCount; ++i) MEM_fn_vRelocate(pstManager->m_ppoObjects[i]);
}

// Emptying means resetting the counts only. Old records stay in the pool, and components whose
// objects were not visited keep their old indexes, which the list search rejects later.
void ACT_fn_vClearRequestCounts(ACT_st_AnimRequestManager* pstManager) {
    if (!pstManager) return;
    pstManager->m_uwRequestCount = 0;
    pstManager->m_uwObjectCount = 0;
    s_ucAreqReported = 0;
}

// ---- Queueing -----------------------------------------------------------------------------------

ACT_tdpfn_vRequestHandler ACT_fn_pfnGetRequestHandler(uint8_t ucKind) {
    switch (ucKind) {
        case ACT_k_RequestAimTwoVectors: return &ACT_fn_vRequestAimTwoVectors;
        case ACT_k_RequestAimKeepUp: return &ACT_fn_vRequestAimKeepUp;
        case ACT_k_RequestAimKeepLevel: return &ACT_fn_vRequestAimKeepLevel;
        case ACT_k_RequestYawToward: return &ACT_fn_vRequestYawToward;
        case ACT_k_RequestAimUpVector: return &ACT_fn_vRequestAimUpVector;
        case ACT_k_RequestMoveTo: return &ACT_fn_vRequestMoveTo;
        case ACT_k_RequestMoveBy: return &ACT_fn_vRequestMoveBy;
        default: return nullptr;
    }
}

void ACT_fn_vQueueAnimRequest(const ACT_st_AnimRequest* pstTemplate, ACT_st_AnimComponent* pstComponent,
                              OBJ_cl_GameObject* poObject) {
    ACT_st_AnimRequestManager* m = ACT_g_pstRequestManager;
    if (!m || !pstTemplate || !pstComponent || !poObject) {
        DBG_fn_vError("ACT: animation request without a request manager, an object or its animation component\n");
        return;
    }
    // The kind decides the handler: a template cannot name any other code.
    const ACT_tdpfn_vRequestHandler handler = ACT_fn_pfnGetRequestHandler(pstTemplate->m_ucKind);
    if (!handler) {
        DBG_fn_vError("ACT: animation request of kind %u refused: no such kind\n", pstTemplate->m_ucKind);
        return;
    }
    ACT_st_AnimView view;
    ACT_fn_vCollectAnimComponents(&view, poObject);
    const uint32_t bones = AreqBoneCount(view);
    // An object without usable bones passes this test and may still queue; its chain is dropped
    // when it is applied, unless it has bones by then.
    if (bones && pstTemplate->m_ucBone >= bones) {
        DBG_fn_vError("ACT: animation request for bone %u refused: the skeleton has %u bones\n", pstTemplate->m_ucBone,
                      bones);
        return;
    }
    if (m->m_uwRequestCount >= m->m_uwPoolCapacity) {
        AreqReportOnce(areq_k_ReportedPool, "ACT: animation request refused: 2048 requests queued this frame\n");
        return;
    }
    const bool listed = AreqIsListed(m, poObject);
    // Both indexes must lie among the records queued so far. A listed object whose chain has been
    // applied has its head cleared, so it starts a new chain without taking a second place in the
    // object list.
    const bool chained = listed && pstComponent->m_uwRequestHead < m->m_uwRequestCount &&
                         pstComponent->m_uwRequestTail < m->m_uwRequestCount;
    if (!listed && m->m_uwObjectCount >= m->m_uwObjectCapacity) {
        AreqReportOnce(areq_k_ReportedObjects, "ACT: animation request refused: 512 objects have requests this frame\n");
        return;
    }

    // The checks that can refuse a request come before this line, so a refused one takes no pool
    // slot and leaves the lists unchanged.
    const uint16_t index = m->m_uwRequestCount++;
    ACT_st_AnimRequest* r = &m->m_pstPool[index];
    *r = *pstTemplate;
    r->m_pfnHandler = handler;
    r->m_uwNext = ACT_k_NoRequest;
    // The speed limits measure from the pose at queueing time. It is captured here because earlier
    // requests in the chain may have moved the bone by the time this one is applied.
    if (r->m_fSpeed > 0.0f) {
        MATH_st_Matrix bone = MATH_g_stIdentityMatrix;
        if (bones) bone = view.m_pstInstanceMatrices[r->m_ucBone];
        r->m_stCapturedPosition = bone.T;
        if (AreqIsTurningKind(r->m_ucKind)) {
            MATH_st_Matrix axes = bone;
            // The axes are captured in the request's own axis order, the same order in which the
            // handler later sees the bone, so the two frames can be compared directly.
            ACT_fn_vRemapMatrixAxes(&axes, &bone, r->m_uwAxisSelectors);
            r->m_astCapturedAxes[0].m_stAxis = axes.X;
            r->m_astCapturedAxes[1].m_stAxis = axes.Y;
            r->m_astCapturedAxes[2].m_stAxis = axes.Z;
        }
    }
    if (chained) {
        // Appending at the tail keeps queue order. If the tail is record 5 and this one is record
        // 9, record 5 now points to 9 and 9 becomes the tail.
        m->m_pstPool[pstComponent->m_uwRequestTail].m_uwNext = index;
        pstComponent->m_uwRequestTail = index;
        return;
    }
    // A first request this frame (or a chain already applied): a new chain.
    if (!listed) m->m_ppoObjects[m->m_uwObjectCount++] = poObject;
    pstComponent->m_uwRequestHead = index;
    pstComponent->m_uwRequestTail = index;
}

// ---- Applying -------------------------------------------------------------------------------------

namespace {

struct AreqWalk {
    ACT_st_AnimRequestManager* m_pstManager;
    uint8_t m_ucFreeze;
};

// Adapter for the object walk, which hands over nothing but an object and an untyped pointer; the
// manager and the freeze flag travel through that pointer.
void AreqVisit(OBJ_cl_GameObject* poObject, void* pvWalk) {
    const auto* walk = static_cast<const AreqWalk*>(pvWalk);
    ACT_fn_vApplyAnimRequests(walk->m_pstManager, poObject, walk->m_ucFreeze);
}

// One request on the object's bones. A share above 0 (turning kinds) keeps
// only that share of the handler's turn.
void AreqApplyOne(ACT_st_AnimRequestManager* m, ACT_st_AnimRequest* r, const ACT_st_AnimView& view, uint32_t bones,
                  const MATH_st_Matrix* worldToObject, float share = 0.0f) {
    // Tested again here, since queueing skips its test for an object without bones and chain turns
    // never pass through the queue.
    if (r->m_ucBone >= bones) {
        DBG_fn_vError("ACT: animation request for bone %u dropped: the skeleton has %u bones\n", r->m_ucBone, bones);
        return;
    }
    if (!r->m_pfnHandler) return;
    MATH_st_Matrix* matrices = view.m_pstInstanceMatrices;
    // Each request starts its own work list and reads the current matrices, so it builds on the
    // result of the one before it.
    m->m_uwWorkCount = 0;
    ACT_fn_bAddRequestWorkEntry(m, r->m_ucBone, true, 0, matrices);
    if (r->m_ucFlags & ACT_k_RequestCarry) {
        // Parents precede their children, so one pass finds every descendant.
        for (uint32_t b = r->m_ucBone + 1u; b < bones; ++b) {
            const uint8_t parent = view.m_pstFirstNode[b].m_ucParent;
            if (parent == GRO_C_NoNode) continue;
            // A bone is carried only if its parent is in the list already. For bone 3, with 4
            // under 3, 5 under 4 and 6 under 2, the list becomes 3, 4, 5. The local matrices are
            // taken now, before the handler moves the first bone.
            const uint8_t entry = ACT_fn_ucFindWorkEntry(m, parent);
            if (entry == ACT_k_NoWorkEntry) continue;
            if (!ACT_fn_bAddRequestWorkEntry(m, static_cast<uint8_t>(b), false, entry, matrices)) {
                AreqReportOnce(areq_k_ReportedCarry, "ACT: animation request carries at most 128 bones\n");
                break;
            }
        }
    }
    const MATH_st_Matrix* space = r->m_ucSpace == ACT_k_RequestSpaceWorld ? worldToObject : nullptr;
    ACT_st_RequestWorkEntry* first = &m->m_astWork[0];
    const bool turning = AreqIsTurningKind(r->m_ucKind);
    // Selectors of 0 leave a row as it is, so the working matrix starts as a full copy of the
    // bone, translation included.
    MATH_st_Matrix working = first->m_stModel;
    if (turning) ACT_fn_vRemapMatrixAxes(&working, &first->m_stModel, r->m_uwAxisSelectors);
    const MATH_st_Matrix captured = AreqCapturedMatrix(r);
    const MATH_st_Matrix before = working;
    r->m_pfnHandler(r, &working, &captured, space);
    if (turning && share > 0.0f) AreqTurnPart(&working, &before, 0.0f, share);

    // The position is written back for every kind, the axes only for the turning kinds, so a move
    // cannot change a bone's orientation.
    first->m_stModel.T = working.T;
    if (turning) ACT_fn_vUnmapMatrixAxes(&first->m_stModel, &working, r->m_uwAxisSelectors);
    matrices[first->m_ucBone] = first->m_stModel;
    for (uint32_t k = 1; k < m->m_uwWorkCount; ++k) {
        ACT_st_RequestWorkEntry* e = &m->m_astWork[k];
        // A parent's entry always has a lower index than its child's, so its model matrix is
        // already the new one when the child is rebuilt from it.
        MATH_fn_vMulMatrixAffine(&e->m_stModel, &e->m_stLocal, &m->m_astWork[e->m_ucParentEntry].m_stModel);
        matrices[e->m_ucBone] = e->m_stModel;
    }
}

}  // namespace

void ACT_fn_vAnimRequestsTask(ACT_tdpfn_vForEachAnimatedObject pfnForEach, float fTimeStep, uint8_t ucFreeze) {
    ACT_g_fRequestTimeStep = fTimeStep;
    ACT_st_AnimRequestManager* m = ACT_g_pstRequestManager;
    if (!m) return;
    AreqWalk walk{m, ucFreeze};
    if (pfnForEach) pfnForEach(&AreqVisit, &walk);
    // Clearing drops every request still queued, including those of objects the walk did not
    // visit; nothing carries over to the next run.
    ACT_fn_vClearRequestCounts(m);
}

void ACT_fn_vApplyAnimRequests(ACT_st_AnimRequestManager* pstManager, OBJ_cl_GameObject* poObject, uint8_t ucFreeze) {
    if (!pstManager || !poObject) return;
    ACT_st_AnimView view;
    ACT_fn_vCollectAnimComponents(&view, poObject);
    ACT_st_AnimComponent* c = view.m_pstComponent;
    if (!c || c->m_uwRequestHead == ACT_k_NoRequest) return;
    const uint16_t head = c->m_uwRequestHead;
    // Whatever happens below, the chain is gone afterwards.
    c->m_uwRequestHead = ACT_k_NoRequest;
    c->m_uwRequestTail = ACT_k_NoRequest;
    // While frozen, an object without the flag loses its requests; they are not kept for later,
    // because the chain was already detached above.
    if (ucFreeze == 1 && !(poObject->m_ucStateFlags & OBJ_k_Sf_RunsWhileFrozen)) return;
    const uint32_t bones = AreqBoneCount(view);
    if (!bones) return;
    // A chain of an earlier frame points into records other objects reuse.
    if (!AreqIsListed(pstManager, poObject)) return;

    MATH_st_Matrix worldToObject;
    const MATH_st_Matrix world = AreqWorldMatrix(poObject);
    // Inverted once per object and shared by the whole chain; only requests given in world space
    // use it.
    MATH_fn_vInvertRigidMatrix(&worldToObject, &world);
    uint16_t index = head;
    // Indexes only go forward along a chain; the count bounds a damaged one.
    for (uint32_t steps = 0; index < pstManager->m_uwRequestCount && steps < pstManager->m_uwRequestCount; ++steps) {
        ACT_st_AnimRequest* r = &pstManager->m_pstPool[index];
        // Read before the record is handed to its handler, which may write to it.
        const uint16_t next = r->m_uwNext;
        AreqApplyOne(pstManager, r, view, bones, &worldToObject);
        index = next;
    }
}

uint32_t ACT_fn_ulAimChain(OBJ_cl_GameObject* poObject, uint8_t ucKind, const uint8_t* pucNodes, uint32_t ulCount,
                           const MATH_st_Vector* pstDirection, uint8_t ucFlags) {
    // Turns the listed nodes at once, one after the other, and returns how many were turned. A
    // node out of range is skipped and not counted.
    ACT_st_AnimRequestManager* m = ACT_g_pstRequestManager;
    if (!m || !poObject || !pucNodes || !pstDirection) return 0;
    if (ucKind != ACT_k_RequestAimKeepUp && ucKind != ACT_k_RequestYawToward) {
        DBG_fn_vError("ACT: a chain turn of kind %u refused: chains turn with kinds 2 and 4\n", ucKind);
        return 0;
    }
    ACT_st_AnimView view;
    ACT_fn_vCollectAnimComponents(&view, poObject);
    const uint32_t bones = AreqBoneCount(view);
    if (!view.m_pstComponent || !bones) return 0;
    MATH_st_Matrix worldToObject;
    const MATH_st_Matrix world = AreqWorldMatrix(poObject);
    MATH_fn_vInvertRigidMatrix(&worldToObject, &world);
    // The work entries are the request pass's: the "Animation requests" task
    // has finished before the AI task starts (through "Sequence"), and
    // native 0x520 uses them from the AI task too.
    const uint16_t savedWork = m->m_uwWorkCount;
    uint32_t turned = 0;
    for (uint32_t i = 0; i < ulCount; ++i) {
        const uint8_t node = pucNodes[i];
        if (node >= bones) {
            DBG_fn_vError("ACT: chain node %u skipped: the skeleton has %u bones\n", node, bones);
            continue;
        }
        ACT_st_AnimRequest r;
        // Built afresh for each node because the handler converts A in place. The zeroed speed
        // switches the limit off, so the empty captured axes are never used.
        std::memset(static_cast<void*>(&r), 0, sizeof(r));
        r.m_ucKind = ucKind;
        r.m_ucBone = node;
        r.m_ucSpace = static_cast<uint8_t>(ucFlags & ACT_k_ChainSpaceMask);
        r.m_ucFlags = (ucFlags & ACT_k_ChainCarry) ? ACT_k_RequestCarry : 0;
        r.m_pfnHandler = ACT_fn_pfnGetRequestHandler(ucKind);
        r.m_stA = *pstDirection;
        r.m_uwNext = ACT_k_NoRequest;
        r.m_uwAxisSelectors = ACT_k_RequestIdentityAxes;
        // Shared: this node takes its part of the turn the rest of the chain
        // leaves to it, so the last node ends aimed.
        const float share = (ucFlags & ACT_k_ChainSpread) ? 1.0f / float(ulCount - i) : 0.0f;
        // Four nodes get shares of 1/4, 1/3, 1/2 and 1. If they start out aligned, 90 degrees off
        // the aim, and each carries the next, each turns 22.5 degrees: a quarter of 90, a third of
        // the remaining 67.5, half of 45, then the rest. This needs the nodes listed from the root
        // outward.
        AreqApplyOne(m, &r, view, bones, &worldToObject, share);
        ++turned;
    }
    m->m_uwWorkCount = savedWork;
    return turned;
}

// ---- Steps of the apply ------------------------------------------------------------------------

bool ACT_fn_bAddRequestWorkEntry(ACT_st_AnimRequestManager* pstManager, uint8_t ucBone, bool bFirst,
                                 uint8_t ucParentEntry, const MATH_st_Matrix* pstBoneMatrices) {
    // A full list refuses the entry and changes nothing; the caller then stops collecting
    // descendants.
    if (pstManager->m_uwWorkCount >= ACT_k_RequestWorkEntries) return false;
    ACT_st_RequestWorkEntry* e = &pstManager->m_astWork[pstManager->m_uwWorkCount];
    e->m_ucBone = ucBone;
    e->m_ucParentEntry = 0;
    e->m_stModel = pstBoneMatrices[ucBone];
    e->m_stLocal = MATH_g_stIdentityMatrix;
    if (!bFirst && ucParentEntry < pstManager->m_uwWorkCount) {
        MATH_st_Matrix inverse;
        MATH_fn_vInvertRigidMatrix(&inverse, &pstManager->m_astWork[ucParentEntry].m_stModel);
        // The local matrix is the bone relative to its parent entry, so multiplying it by the
        // parent's new model matrix moves the bone rigidly along. It is made orthonormal so that
        // errors from the inverse do not reach the children.
        MATH_fn_vMulMatrixAffine(&e->m_stLocal, &e->m_stModel, &inverse);
        MATH_fn_vOrthonormalizeMatrix(&e->m_stLocal);
        e->m_ucParentEntry = ucParentEntry;
    }
    ++pstManager->m_uwWorkCount;
    return true;
}

uint8_t ACT_fn_ucFindWorkEntry(const ACT_st_AnimRequestManager* pstManager, uint8_t ucBone) {
    for (uint32_t i = 0; i < pstManager->m_uwWorkCount; ++i)
        if (pstManager->m_astWork[i].m_ucBone == ucBone) return static_cast<uint8_t>(i);
    return ACT_k_NoWorkEntry;
}

void ACT_fn_vRemapMatrixAxes(MATH_st_Matrix* pstOut, const MATH_st_Matrix* pstMatrix, uint16_t uwSelectors) {
    // The rows are copied first, so the output may be the input matrix. The selectors hold four
    // bits per output row, X highest: the low two bits name the source row from 1 to 3 (0 leaves
    // the output row alone) and the next bit negates it. 0x231 gives X from Y, Y from Z and Z from
    // X; 0x523 gives only X negated.
    const MATH_st_Vector rows[3] = {pstMatrix->X, pstMatrix->Y, pstMatrix->Z};
    MATH_st_Vector* out[3] = {&pstOut->X, &pstOut->Y, &pstOut->Z};
    for (int i = 0; i < 3; ++i) {
        const int shift = 8 - 4 * i;
        const int source = (uwSelectors >> shift) & 3;
        if (!source) continue;
        *out[i] = rows[source - 1];
        if ((uwSelectors >> (shift + 2)) & 1) MATH_fn_vNegateInPlace(out[i]);
    }
}

void ACT_fn_vUnmapMatrixAxes(MATH_st_Matrix* pstMatrix, const MATH_st_Matrix* pstWorking, uint16_t uwSelectors) {
    // The reverse of the remapping: each working row goes back to the row it came from, negated
    // again if it was negated. With 0x231 the working X returns to Y, Y to Z and Z to X. A source
    // row that no selector names keeps its value.
    const MATH_st_Vector working[3] = {pstWorking->X, pstWorking->Y, pstWorking->Z};
    MATH_st_Vector* rows[3] = {&pstMatrix->X, &pstMatrix->Y, &pstMatrix->Z};
    for (int i = 0; i < 3; ++i) {
        const int shift = 8 - 4 * i;
        const int source = (uwSelectors >> shift) & 3;
        if (!source) continue;
        *rows[source - 1] = working[i];
        if ((uwSelectors >> (shift + 2)) & 1) MATH_fn_vNegateInPlace(rows[source - 1]);
    }
}

// ---- Handlers ---------------------------------------------------------------------------------------

void ACT_fn_vRequestAimTwoVectors(ACT_st_AnimRequest* pstRequest, MATH_st_Matrix* pstWorking,
                                  const MATH_st_Matrix* pstCaptured, const MATH_st_Matrix* pstSpace) {
    MATH_st_Vector b;
    AreqToObjectSpace(pstRequest, pstSpace, false, &b);
    if (!AreqUsable(pstRequest->m_stA) || !AreqUsable(b)) return;
    MATH_st_Vector x, y, z;
    MATH_fn_vNormalize(&y, &pstRequest->m_stA);
    MATH_fn_vNormalize(&z, &b);
    // X is the plain cross product and A and B are used as given, so the frame is orthonormal only
    // when they are perpendicular; 30 degrees apart, X has length 0.5. Parallel vectors give a
    // null X, which the commit rejects.
    MATH_fn_vCrossProduct(&x, &y, &z);
    AreqSetAxes(pstRequest, pstWorking, pstCaptured, x, y, z);
}

void ACT_fn_vRequestAimKeepUp(ACT_st_AnimRequest* pstRequest, MATH_st_Matrix* pstWorking,
                              const MATH_st_Matrix* pstCaptured, const MATH_st_Matrix* pstSpace) {
    AreqAimKeeping(pstRequest, pstWorking, pstCaptured, pstSpace, false);
}

void ACT_fn_vRequestAimKeepLevel(ACT_st_AnimRequest* pstRequest, MATH_st_Matrix* pstWorking,
                                 const MATH_st_Matrix* pstCaptured, const MATH_st_Matrix* pstSpace) {
    AreqAimKeeping(pstRequest, pstWorking, pstCaptured, pstSpace, true);
}

void ACT_fn_vRequestYawToward(ACT_st_AnimRequest* pstRequest, MATH_st_Matrix* pstWorking,
                              const MATH_st_Matrix* pstCaptured, const MATH_st_Matrix* pstSpace) {
    MATH_st_Vector b;
    AreqToObjectSpace(pstRequest, pstSpace, false, &b);
    if (!AreqUsable(pstRequest->m_stA)) return;
    MATH_st_Vector a, c;
    MATH_fn_vNormalize(&a, &pstRequest->m_stA);
    MATH_fn_vCrossProduct(&c, &a, &pstWorking->Z);
    if (!(MATH_fn_fMaxAbsComponent(&c) > areq_k_CrossTolerance)) return;   // A along Z: the axes stay
    MATH_st_Vector x, y;
    MATH_fn_vNormalize(&x, &c);
    // Z stays, so the bone turns only about its own Z, and Y becomes the part of A perpendicular
    // to Z. With Z (0, 0, 1) and A (3, 0, 4), X is (0, -1, 0) and Y is (1, 0, 0).
    MATH_fn_vCrossProduct(&y, &pstWorking->Z, &x);
    MATH_fn_vNormalize(&y, &y);
    AreqSetAxes(pstRequest, pstWorking, pstCaptured, x, y, pstWorking->Z);
}

void ACT_fn_vRequestAimUpVector(ACT_st_AnimRequest* pstRequest, MATH_st_Matrix* pstWorking,
                                const MATH_st_Matrix* pstCaptured, const MATH_st_Matrix* pstSpace) {
    MATH_st_Vector b;
    AreqToObjectSpace(pstRequest, pstSpace, false, &b);
    if (!AreqUsable(pstRequest->m_stA) || !AreqUsable(b)) return;
    MATH_st_Vector x, y, z, c;
    MATH_fn_vNormalize(&y, &pstRequest->m_stA);
    MATH_fn_vNormalize(&z, &b);
    MATH_fn_vCrossProduct(&c, &y, &z);
    if (MATH_fn_bIsNullVector(&c)) return;   // B along A: no plane to aim in
    MATH_fn_vNormalize(&x, &c);
    // A wins over B: Y stays exactly on A, and Z is the direction nearest to B that is
    // perpendicular to it. A (0, 1, 0) with B (0, 1, 1) gives Z (0, 0, 1).
    MATH_fn_vCrossProduct(&z, &x, &y);
    AreqSetAxes(pstRequest, pstWorking, pstCaptured, x, y, z);
}

namespace {

// The moving kinds' speed limit: at most speed × time step from the captured position.
void AreqLimitMove(const ACT_st_AnimRequest* r, MATH_st_Vector* position) {
    if (!(r->m_fSpeed > 0.0f)) return;
    MATH_st_Vector d;
    MATH_fn_vSubVectors(&d, position, &r->m_stCapturedPosition);
    const float length = MATH_fn_fVectorLength(&d);
    const float step = r->m_fSpeed * ACT_g_fRequestTimeStep;
    // A target within reach is taken exactly. Otherwise, at speed 3.0 and a time step of 0.1, a
    // target 2.0 away is cut to 0.3 along the same line.
    if (!(step < length)) return;
    MATH_fn_vScaleVectorInPlace(&d, step / length);
    MATH_fn_vAddVectors(position, &r->m_stCapturedPosition, &d);
}

}  // namespace

void ACT_fn_vRequestMoveTo(ACT_st_AnimRequest* pstRequest, MATH_st_Matrix* pstWorking, const MATH_st_Matrix*,
                           const MATH_st_Matrix* pstSpace) {
    MATH_st_Vector b;
    AreqToObjectSpace(pstRequest, pstSpace, true, &b);
    // Only finiteness is tested here, not length, because the origin is a valid place to move to.
    if (!MATH_fn_bVectorIsFinite(&pstRequest->m_stA)) return;
    MATH_st_Vector position = pstRequest->m_stA;
    AreqLimitMove(pstRequest, &position);
    pstWorking->T = position;
}

void ACT_fn_vRequestMoveBy(ACT_st_AnimRequest* pstRequest, MATH_st_Matrix* pstWorking, const MATH_st_Matrix*,
                           const MATH_st_Matrix* pstSpace) {
    MATH_st_Vector b;
    AreqToObjectSpace(pstRequest, pstSpace, false, &b);
    if (!MATH_fn_bVectorIsFinite(&pstRequest->m_stA)) return;
    MATH_st_Vector position;
    // The offset adds to the bone's current position, but the limit measures from the captured
    // one. Two requests queued together, each moving 1.0 the same way with 0.1 allowed, therefore
    // end 0.1 from the start and not 0.2.
    MATH_fn_vAddVectors(&position, &pstWorking->T, &pstRequest->m_stA);
    AreqLimitMove(pstRequest, &position);
    pstWorking->T = position;
}
