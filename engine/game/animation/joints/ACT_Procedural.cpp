/*
 * Holds the particle state of an object's procedural chain and advances it through the cloth
 * solver. Creating a record sizes its arrays from the skeleton's particle list, fills them from
 * the bind pose and notes which bones carry collision shapes. Each step then limits the time step,
 * gathers the context and the record into one solver frame, runs the solver and writes the bones.
 * The record's particle count ties the two phases together: arrays sized at creation are stepped
 * only while the skeleton's list still has that count.
 */
#include "engine/game/animation/joints/detail/ACT_Procedural.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/animation/ACT_Playback.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "engine/simulation/physics/PHY_Collision.h"

namespace {

GRO_st_Skeleton* ProcSkeletonOf(OBJ_cl_GameObject* o) {
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_Visual) || !o->m_pstVisual || !o->m_pstVisual->m_pstModel) return nullptr;
    return o->m_pstVisual->m_pstModel->m_pstSkeleton;
}

// Folds a missing, empty or particle-less list into null, so callers have a single test before
// they size arrays or index particles.
const GRO_st_ProceduralList* ProcListOf(const GRO_st_Skeleton* s) {
    const GRO_st_ProceduralList* list = s ? s->m_pstProceduralList : nullptr;
    return list && list->m_ucCount > 0 && list->m_pstParticles ? list : nullptr;
}

// Only sets bits and never clears any, so the mask must be zeroed beforehand, as the initialiser
// does.
void ProcMarkShapeBones(ACT_st_ProceduralRecord* r, OBJ_cl_GameObject* o) {
    if (!(o->m_ulIdentity & OBJ_k_Id_ShapeSet) || !o->m_pstExtended) return;
    const PHY_st_ShapeSet* set = o->m_pstExtended->pstShapeSet;
    if (!set || !set->m_ppstShapes) return;
    for (uint32_t i = 0; i < set->m_ucShapeCount; ++i) {
        const COL_st_Primitive* shape = set->m_ppstShapes[i];
        if (!shape || !(shape->m_uwFlags & COL_k_PrimOnBone)) continue;
        // The mask has 128 bits: a shape on a later bone has none.
        if (shape->m_ucBone >= ACT_k_ProceduralShapeBones) continue;
        // The upper bits of the bone index pick the 32-bit word and the low five the bit: bone 37
        // gives word 1, bit 5.
        r->m_aulShapeBones[shape->m_ucBone >> 5] |= 1u << (shape->m_ucBone & 31);
    }
}

// The cloth solver's inputs for this frame, from the step context: the
// component's first nine joint-control words are the chain's scales
// (gravity, springs, drag, the wind vector, pose springs, lift, floor
// level), then the time step, the object's frame, the skeleton's list, bone
// records and matrices, and the object's collision shapes. No scratch arrays.
void ProcFrameOf(const ACT_st_ProceduralContext* c, ACT_st_ProceduralRecord* r, CLO_st_Frame* out) {
    // Zeroing leaves the scratch and shape pointers null unless they are filled later; the step
    // sets the scratch ones only around the solver call.
    std::memset(static_cast<void*>(out), 0, sizeof *out);
    const ACT_st_JointParameters& w = c->m_stParameters;
    // The last two settings are floats stored in integer words, so their bits are reinterpreted; a
    // numeric conversion would turn 0x3F800000 into about a billion instead of 1.0.
    out->m_stSettings = {w.m_afScale[0],
                         w.m_afScale[1],
                         w.m_afScale[2],
                         {w.m_afOffset[0], w.m_afOffset[1], w.m_afOffset[2]},
                         w.m_fWeight,
                         std::bit_cast<float>(w.m_aulWords[0]),
                         std::bit_cast<float>(w.m_aulWords[1])};
    out->m_fTimeStep = c->m_fTimeStep;
    ACT_fn_vGetObjectFrame(r, &out->m_stWorld);
    out->m_stInverseWorld = MATH_g_stIdentityMatrix;
    out->m_pstDescription = c->m_pstList;
    const GRO_st_Skeleton* skeleton = c->m_pstSkeleton;
    const uint32_t nodes = skeleton ? skeleton->m_ucNodeCount : 0;
    // Bone records given by the context win over the skeleton's own, but the count comes from the
    // skeleton either way, so without one it is zero.
    out->m_pstBones = c->m_pstNodes ? c->m_pstNodes : (skeleton ? skeleton->pstNodes() : nullptr);
    out->m_ulBoneCount = out->m_pstBones ? nodes : 0;
    // One matrix per node, or fewer when the visual's instance holds fewer.
    out->m_pstMatrices = c->m_pstBoneMatrices;
    out->m_ulMatrixCount = c->m_pstBoneMatrices ? nodes : 0;
    const GFX_st_VisualInstance* instance = c->m_pstVisual ? c->m_pstVisual->m_pstInstance : nullptr;
    // The instance's bone count describes only its own array, so it limits the matrices only when
    // the context points at that same array. With 60 nodes and an instance of 40 bones, the solver
    // is told 40.
    if (instance && instance->m_pstBones == c->m_pstBoneMatrices && instance->m_ucBoneCount < out->m_ulMatrixCount)
        out->m_ulMatrixCount = instance->m_ucBoneCount;
    OBJ_cl_GameObject* o = r->m_poObject;
    if (o && (o->m_ulIdentity & OBJ_k_Id_ShapeSet) && o->m_pstExtended) out->m_pstShapes = o->m_pstExtended->pstShapeSet;
}

}  // namespace

// The zero fill matters to cleanup: releasing a record whose initialisation failed finds null
// array pointers and frees nothing.
ACT_st_ProceduralRecord* ACT_fn_pNewProceduralRecord() {
    auto* r = static_cast<ACT_st_ProceduralRecord*>(MEM_fn_pvAlloc(sizeof(ACT_st_ProceduralRecord)));
    std::memset(static_cast<void*>(r), 0, sizeof(*r));
    return r;
}

// Expects a record that owns no arrays yet, since the pointers are overwritten. A null return
// means there were no particles to simulate; the record itself still belongs to the caller.
ACT_st_ProceduralRecord* ACT_fn_pInitProceduralRecord(ACT_st_ProceduralRecord* pstRecord, OBJ_cl_GameObject* poObject) {
    if (!pstRecord) return nullptr;
    ACT_st_ProceduralRecord* r = pstRecord;
    r->m_poObject = poObject;
    const GRO_st_ProceduralList* list = ProcListOf(ProcSkeletonOf(poObject));
    if (!list) return nullptr;
    const uint32_t n = list->m_ucCount;
    r->m_ucParticleCount = list->m_ucCount;
    r->m_ucCountReported = 0;
    // Current and previous positions share one block: for 10 particles it holds 20 vectors and the
    // previous set starts at index 10. Only the first pointer may be freed.
    r->m_pstPositions = static_cast<MATH_st_Vector*>(MEM_fn_pvAlloc(n * 2 * sizeof(MATH_st_Vector)));
    r->m_pstPreviousPositions = r->m_pstPositions + n;
    r->m_pstRotations = static_cast<MATH_st_Quaternion*>(MEM_fn_pvAlloc(n * sizeof(MATH_st_Quaternion)));
    // Needs the object, the particle count and both arrays already set in the record.
    ACT_fn_vReadParticleBindPose(r);
    ACT_fn_vGetObjectFrame(r, &r->m_stReference);
    r->m_ulSolverWord = 0;
    for (MATH_st_Matrix& m : r->m_astCollision) m = MATH_g_stIdentityMatrix;
    std::memset(r->m_aulShapeBones, 0, sizeof(r->m_aulShapeBones));
    ProcMarkShapeBones(r, poObject);
    return r;
}

ACT_st_ProceduralRecord* ACT_fn_pCreateProceduralRecord(OBJ_cl_GameObject* poObject) {
    ACT_st_ProceduralRecord* r = ACT_fn_pNewProceduralRecord();
    if (ACT_fn_pInitProceduralRecord(r, poObject)) return r;
    ACT_fn_vReleaseProceduralRecord(r);
    MEM_fn_vFree(r);
    return nullptr;
}

// Frees the arrays but not the record, which stays with the caller. Clearing the pointers makes a
// second call harmless and makes later steps return early.
void ACT_fn_vReleaseProceduralRecord(ACT_st_ProceduralRecord* pstRecord) {
    if (!pstRecord) return;
    if (pstRecord->m_pstPositions) MEM_fn_vFree(pstRecord->m_pstPositions);
    if (pstRecord->m_pstRotations) MEM_fn_vFree(pstRecord->m_pstRotations);
    pstRecord->m_pstPositions = nullptr;
    pstRecord->m_pstPreviousPositions = nullptr;
    pstRecord->m_pstRotations = nullptr;
}

void ACT_fn_vReadParticleBindPose(ACT_st_ProceduralRecord* pstRecord) {
    ACT_st_ProceduralRecord* r = pstRecord;
    if (!r || !r->m_pstPositions || !r->m_pstRotations) return;
    const GRO_st_Skeleton* skeleton = ProcSkeletonOf(r->m_poObject);
    const GRO_st_ProceduralList* list = ProcListOf(skeleton);
    if (!list) return;
    // The list may have changed since the arrays were sized, so the smaller count bounds the
    // writes: a record of 12 facing a list of 20 fills 12.
    const uint32_t n = list->m_ucCount < r->m_ucParticleCount ? list->m_ucCount : r->m_ucParticleCount;
    uint32_t missing = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t bone = list->m_pstParticles[i].m_ucBone;
        if (bone >= skeleton->m_ucNodeCount) {
            // Bad data: a particle on no bone rests at the origin unturned.
            r->m_pstPositions[i] = {0.0f, 0.0f, 0.0f};
            r->m_pstRotations[i] = {0.0f, 0.0f, 0.0f, 1.0f};
            ++missing;
            continue;
        }
        const MATH_st_Matrix& bind = skeleton->pstNodes()[bone].m_stBind;
        r->m_pstPositions[i] = bind.T;
        MATH_fn_vMatrixToQuaternion(&r->m_pstRotations[i], &bind);
    }
    if (missing)
        DBG_fn_vError("Procedural record: %u of %u particles name a bone past the skeleton's %u nodes\n", missing, n,
                      static_cast<unsigned>(skeleton->m_ucNodeCount));
    // Equal current and previous positions mean the chain starts with no displacement between the
    // two sets.
    std::memcpy(r->m_pstPreviousPositions, r->m_pstPositions, n * sizeof(MATH_st_Vector));
}

// A full matrix takes precedence over a bare position, which yields an unrotated frame; an object
// with neither gets the identity.
void ACT_fn_vGetObjectFrame(const ACT_st_ProceduralRecord* pstRecord, MATH_st_Matrix* pstOut) {
    *pstOut = MATH_g_stIdentityMatrix;
    OBJ_cl_GameObject* o = pstRecord ? pstRecord->m_poObject : nullptr;
    if (!o || !o->m_pvTransform) return;
    if (o->m_ulIdentity & OBJ_k_Id_Matrix) *pstOut = *OBJ_fn_pstMatrix(o);
    else if (o->m_ulIdentity & OBJ_k_Id_Position) pstOut->T = *OBJ_fn_pstPositionVector(o);
}

void ACT_fn_vProceduralStep(ACT_st_ProceduralContext* pstContext, ACT_st_ProceduralRecord* pstRecord) {
    ACT_st_ProceduralContext* c = pstContext;
    ACT_st_ProceduralRecord* r = pstRecord;
    if (!c || !r) return;
    // The magnitude first, then the limit: a backward step is cut like a
    // forward one.
    float dt = std::fabs(c->m_fTimeStep);
    // Only NaN differs from itself. It must be caught here because it would also fail the
    // comparison below and slip past the limit.
    if (!(dt == dt)) dt = 0.0f;
    if (dt > ACT_k_ProceduralMaxStep) dt = ACT_k_ProceduralMaxStep;
    // Stored back before the frame is built, because the frame copies its time step from the
    // context.
    c->m_fTimeStep = dt;
    GRO_st_ProceduralList* list = c->m_pstSkeleton ? c->m_pstSkeleton->m_pstProceduralList : nullptr;
    c->m_pstList = list;
    c->m_pstParticles = list ? list->m_pstParticles : nullptr;
    if (!list || !list->m_pstParticles || !r->m_pstPositions) return;
    // The record's arrays hold only its own count, so a longer list would run past their end. The
    // flag limits the message to one until the record is initialised again.
    if (list->m_ucCount != r->m_ucParticleCount) {
        if (!r->m_ucCountReported)
            DBG_fn_vError("Procedural record: the skeleton now has %u particles, the record %u; it is not stepped\n",
                          static_cast<unsigned>(list->m_ucCount), static_cast<unsigned>(r->m_ucParticleCount));
        r->m_ucCountReported = 1;
        return;
    }
    CLO_st_Frame frame;
    ProcFrameOf(c, r, &frame);
    // Too small a step skips the solver, but the bones are still written below from the positions
    // already held.
    if (dt > ACT_k_ProceduralMinStep) {
        const uint32_t n = list->m_ucCount;
        // Capping at n keeps n - m from wrapping below zero: 12 particles with a second count of
        // 15 give m = 12 and no loose ones.
        const uint32_t m = list->m_ucSecondCount < n ? list->m_ucSecondCount : n;
        // (n - m), n and n vectors; a list holds at most 255 particles.
        MATH_st_Vector loose[255];
        MATH_st_Vector first[255];
        MATH_st_Vector second[255];
        c->m_apstScratch[0] = loose;
        c->m_apstScratch[1] = first;
        c->m_apstScratch[2] = second;
        frame.m_pstForces = loose;
        frame.m_pstNew = first;
        frame.m_pstStart = second;
        CLO_fn_vStep(r, m, n, &frame);
        // The scratch arrays live on this block's stack, so both sets of pointers are cleared
        // before it ends and the bone writer receives none that dangle.
        c->m_apstScratch[0] = c->m_apstScratch[1] = c->m_apstScratch[2] = nullptr;
        frame.m_pstForces = frame.m_pstNew = frame.m_pstStart = nullptr;
    }
    CLO_fn_vWriteBones(r, &frame);
}

void ACT_fn_vRelocateProceduralRecord(ACT_st_ProceduralRecord* pstRecord) { CLO_fn_vRelocateChain(pstRecord); }
