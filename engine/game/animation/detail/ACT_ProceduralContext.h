#pragma once
// The step context of an object's procedural record: built on the stack by
// the joint-control step (ACT_fn_vJointControlObject) and handed, with the
// record, to the procedural step and through it to the character-cloth
// solver. The record itself is ACT_st_ProceduralRecord
// (engine/game/animation/joints/detail/ACT_Procedural.h).
#include <cstdint>

#include "engine/game/animation/detail/ACT_AnimComponent.h"
#include "engine/foundation/math/MATH.h"

struct GFX_st_Visual;
struct GRO_st_Skeleton;
struct GRO_st_SkeletonNode;
struct GRO_st_ProceduralList;
struct GRO_st_ProceduralParticle;

struct ACT_st_ProceduralContext {
    ACT_st_JointParameters m_stParameters;   // the component's ten words; only the solver reads them
    ACT_st_ProceduralRecord* m_pstRecord;
    MATH_st_Matrix* m_pstBoneMatrices;       // the visual's, one per skeleton node
    float m_fTimeStep;                       // the step stores the time it simulates
    GFX_st_Visual* m_pstVisual;
    GRO_st_Skeleton* m_pstSkeleton;
    GRO_st_SkeletonNode* m_pstNodes;
    // Filled by the step.
    GRO_st_ProceduralList* m_pstList;
    GRO_st_ProceduralParticle* m_pstParticles;
    // (n − m), n and n vectors on the step's stack while the solver runs;
    // null again once the step returns.
    MATH_st_Vector* m_apstScratch[3];
};
