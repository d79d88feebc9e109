// What the procedural step hands the cloth solver: the component's
// joint-control words as the chain's scales (gravity, wind, lift and floor
// level), the object's frame and the skeleton's bone records, checked by
// how a simulated particle moves in one step.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/animation/ACT_Playback.h"
#include "engine/game/animation/joints/detail/ACT_Procedural.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/PHY_Dynamics.h"

namespace {

// Squared, this step is 0.0004, so a steady acceleration a moves a particle that starts at rest by
// a * 0.0004 in the one step taken here.
constexpr float kHandStep = 0.02f;

// Three bones: particle 0 (animated) on bone 1 at (0, 0, 2), driven by
// matrix 0; particle 1 (simulated) on bone 2 hanging 0.5 under it.
struct HandRig {
    // The object, the particle list and the skeleton all end up pointing at members of this rig,
    // so these members must outlive the visual and must not change address.
    OBJ_cl_GameObject object{};
    MATH_st_Matrix transform[2]{MATH_g_stIdentityMatrix, MATH_g_stIdentityMatrix};
    GFX_st_Visual* visual = nullptr;
    GRO_st_Skeleton* skeleton = nullptr;
    GRO_st_ProceduralList list{};
    GRO_st_ProceduralParticle particles[2];
    MATH_st_Matrix bones[3]{MATH_g_stIdentityMatrix, MATH_g_stIdentityMatrix, MATH_g_stIdentityMatrix};

    HandRig() {
        skeleton = GRO_fn_pstCreateSkeleton(3, 0, 0);
        const MATH_st_Vector local[3] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f}, {0.0f, 0.0f, -0.5f}};
        const float height[3] = {0.0f, 2.0f, 1.5f};
        for (uint32_t i = 0; i < 3; ++i) {
            GRO_st_SkeletonNode& n = skeleton->pstNodes()[i];
            std::memset(static_cast<void*>(&n), 0, sizeof n);
            // The parents form a plain chain, 0 to 1 to 2, and only node 0 has no parent.
            n.m_ucParent = i ? static_cast<uint8_t>(i - 1) : GRO_C_NoNode;
            n.m_fScale = 1.0f;
            n.m_stLocalRotation = {0.0f, 0.0f, 0.0f, 1.0f};
            n.m_stLocalPosition = local[i];
            n.m_stBind = MATH_g_stIdentityMatrix;
            // The bind heights are the running sums of the local offsets: 0, then 0 + 2 = 2, then
            // 2 - 0.5 = 1.5. Changing one table without the other would give the skeleton two
            // different rest poses.
            n.m_stBind.T = {0.0f, 0.0f, height[i]};
            n.m_stInverseBind = MATH_g_stIdentityMatrix;
        }
        for (uint32_t j = 0; j < 2; ++j) {
            GRO_st_ProceduralParticle& p = particles[j];
            std::memset(&p, 0, sizeof p);
            // Particle j sits on bone j + 1, so the root bone carries no particle.
            p.m_ucBone = static_cast<uint8_t>(j + 1);
            p.m_ucParent = 0;
            p.m_fMass = 1.0f;
            p.m_fInverseMass = 1.0f;
            p.m_fCarry = 1.0f;
            p.m_fWindFactor = 1.0f;
            p.m_fLiftFactor = 1.0f;
            // Equal to the length of bone 2's local offset, so the chain starts at its rest
            // length.
            p.m_fRestDistance = 0.5f;
            p.m_stRestRotation = {0.0f, 0.0f, 0.0f, 1.0f};
        }
        list.m_ucCount = 2;
        list.m_ucSecondCount = 1;
        list.m_pstParticles = particles;
        // The skeleton keeps a pointer to a member of the rig, not to heap memory.
        skeleton->m_pstProceduralList = &list;
        GRO_st_Model* model = GRO_fn_pstCreateModel(1);
        model->m_pstSkeleton = skeleton;
        // The model now points at the skeleton as well, and this call counts that use.
        GRO_fn_vAddSkeletonRef(skeleton);
        visual = GFX_fn_pstCreateVisual();
        GFX_fn_vSetVisualModel(visual, model);
        object.m_ulIdentity = OBJ_k_Id_Matrix | OBJ_k_Id_Visual;
        object.m_pvTransform = transform;
        object.m_pstVisual = visual;
    }
    // The body runs before the members are destroyed, so the particle list and the matrices still
    // exist while the visual is taken down.
    ~HandRig() { GFX_fn_vDestroyVisual(visual); }
    // A copy would hold pointers into the first rig's members and would destroy the same visual a
    // second time.
    HandRig(const HandRig&) = delete;
    HandRig& operator=(const HandRig&) = delete;
};

}  // namespace

TEST(ClothHandover, JointControlWordsAreTheChainsScales) {
    const float g = CLO_k_Gravity;
    const float s = kHandStep * kHandStep;
    struct Case {
        const char* what;
        float gravity;        // word 0
        MATH_st_Vector wind;  // words 3 to 5
        float lift;           // word 7
        float floor;          // word 8
        MATH_st_Vector moved;
    };
    // Each row leaves the other forces at zero, so the movement comes from one word alone. The
    // particle rests at height 1.5: with the floor at 1.6 it is below and rises by 2 * g * s, with
    // the floor at 1.4 it is above and stays put.
    const Case cases[] = {
        {"gravity", 1.0f, {0, 0, 0}, 0.0f, 0.0f, {0.0f, 0.0f, -g * s}},
        {"wind", 0.0f, {3.0f, -1.0f, 0.0f}, 0.0f, 0.0f, {3.0f * s, -1.0f * s, 0.0f}},
        {"lift under the floor", 0.0f, {0, 0, 0}, 2.0f, 1.6f, {0.0f, 0.0f, 2.0f * g * s}},
        {"no lift over the floor", 0.0f, {0, 0, 0}, 2.0f, 1.4f, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        // A fresh rig and record for each row make the particle start from its rest position, with
        // no movement left over from the row before.
        HandRig rig;
        ACT_st_ProceduralRecord* r = ACT_fn_pCreateProceduralRecord(&rig.object);
        ASSERT_NE(r, nullptr);
        ACT_st_ProceduralContext context{};
        context.m_stParameters.m_afScale[0] = c.gravity;
        context.m_stParameters.m_afOffset[0] = c.wind.x;
        context.m_stParameters.m_afOffset[1] = c.wind.y;
        context.m_stParameters.m_afOffset[2] = c.wind.z;
        // The words are unsigned integers that carry the bits of a float. A plain conversion would
        // store the integer 2 for a lift of 2.0, which read back as a float is nearly zero.
        context.m_stParameters.m_aulWords[0] = std::bit_cast<uint32_t>(c.lift);
        context.m_stParameters.m_aulWords[1] = std::bit_cast<uint32_t>(c.floor);
        context.m_pstRecord = r;
        context.m_pstBoneMatrices = rig.bones;
        context.m_fTimeStep = kHandStep;
        context.m_pstSkeleton = rig.skeleton;
        context.m_pstNodes = rig.skeleton->pstNodes();
        ACT_fn_vProceduralStep(&context, r);
        // Index 1 is the simulated particle; its rest height of 1.5 is taken off below, so that
        // only the movement is compared.
        const MATH_st_Vector& p = r->m_pstPositions[1];
        EXPECT_NEAR(p.x, c.moved.x, 1e-6f) << c.what;
        EXPECT_NEAR(p.y, c.moved.y, 1e-6f) << c.what;
        EXPECT_NEAR(p.z - 1.5f, c.moved.z, 1e-6f) << c.what;
        // The animated particle stays pinned by matrix 0 to its bone's rest offset,
        // and its bone is built from it.
        EXPECT_EQ(r->m_pstPositions[0].z, 2.0f) << c.what;
        // The bone matrices started as identity, so a height of 2 here can only have been written
        // by the step.
        EXPECT_EQ(rig.bones[1].T.z, 2.0f) << c.what;
        // The release reads the record, so it has to come before the record's own memory is freed.
        ACT_fn_vReleaseProceduralRecord(r);
        MEM_fn_vFree(r);
    }
}
