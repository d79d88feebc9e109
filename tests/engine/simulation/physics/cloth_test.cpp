// Bone-chain cloth: how the chain follows the character (carry), the force
// terms and the frame they act in, the tether and cone limits and the
// constraint switch, drag, collision with the bones' shapes and the masks
// that choose them, the bone matrices built from the particles, the minimum
// step, bad description data, and the chain's relocation under a real heap
// compaction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/rendering/models/GRO.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/physics/detail/CLO_Cloth.h"
#include "engine/simulation/physics/detail/COL_Primitive.h"
#include "engine/simulation/physics/detail/PHY_ObjectDynamics.h"
#include "tests/kit/CompactionKit.h"

namespace {

constexpr uint8_t kClothShapeBone = 7;   // a bone that carries no particle
constexpr float kClothStep = 0.02f;

MATH_st_Vector ClothSub(const MATH_st_Vector& a, const MATH_st_Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float ClothLength(const MATH_st_Vector& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
MATH_st_Vector ClothToWorld(const MATH_st_Matrix& world, const MATH_st_Vector& p) {
    MATH_st_Vector out;
    MATH_fn_vTransformPoint(&out, &world, &p);
    return out;
}
void ClothExpectNear(const MATH_st_Vector& got, const MATH_st_Vector& want, float tolerance, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// Turned about z by a radians, then moved to t.
MATH_st_Matrix ClothTurnZ(float a, const MATH_st_Vector& t) {
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    m.X = {std::cos(a), std::sin(a), 0.0f};
    m.Y = {-std::sin(a), std::cos(a), 0.0f};
    m.T = t;
    return m;
}

// A hanging chain on an eight-bone skeleton: particle 0 is animated, on bone
// 1 at rest offset (0, 0, 2) from bone 0, driven by matrix 0; particles 1..
// are simulated, particle j on bone j + 1 hanging 0.5 under particle j - 1.
// Every particle has mass 1, carry 1 and no other term; the settings are 0.
struct ClothRig {
    uint32_t n;
    uint32_t m = 1;
    std::vector<GRO_st_SkeletonNode> bones;
    std::vector<GRO_st_ProceduralParticle> particles;
    std::vector<GRO_st_ProceduralSpring> springs;
    GRO_st_ProceduralList list{};
    std::vector<MATH_st_Matrix> matrices;
    std::vector<MATH_st_Vector> block;
    std::vector<MATH_st_Quaternion> rotations;
    CLO_st_Chain chain{};
    CLO_st_Settings settings{};
    MATH_st_Matrix world = MATH_g_stIdentityMatrix;
    PHY_st_ShapeSet* shapes = nullptr;
    MATH_st_Vector forces[255];
    MATH_st_Vector fresh[255];
    MATH_st_Vector start[255];
    CLO_st_Frame frame{};

    explicit ClothRig(uint32_t simulated) : n(simulated + 1) {
        bones.resize(8);
        for (uint32_t b = 0; b < bones.size(); ++b) {
            std::memset(static_cast<void*>(&bones[b]), 0, sizeof bones[b]);
            bones[b].m_ucParent = b ? static_cast<uint8_t>(b - 1) : GRO_C_NoNode;
            bones[b].m_stLocalPosition = b == 1 ? MATH_st_Vector{0.0f, 0.0f, 2.0f} : MATH_st_Vector{0.0f, 0.0f, -0.5f};
        }
        particles.resize(n);
        block.resize(2 * n);
        rotations.assign(n, {0.0f, 0.0f, 0.0f, 1.0f});
        for (uint32_t j = 0; j < n; ++j) {
            GRO_st_ProceduralParticle& p = particles[j];
            std::memset(&p, 0, sizeof p);
            p.m_ucBone = static_cast<uint8_t>(j + 1);
            p.m_ucParent = j ? static_cast<uint8_t>(j - 1) : 0;
            p.m_fMass = 1.0f;
            p.m_fInverseMass = 1.0f;
            p.m_fCarry = 1.0f;
            p.m_fRestDistance = j ? 0.5f : 0.0f;
            p.m_stRestRotation = {0.0f, 0.0f, 0.0f, 1.0f};
            p.m_fConeCosine = -1.0f;
            block[j] = block[n + j] = {0.0f, 0.0f, 2.0f - 0.5f * static_cast<float>(j)};
        }
        list.m_ucCount = static_cast<uint8_t>(n);
        list.m_ucSecondCount = 1;
        list.m_pstParticles = particles.data();
        matrices.assign(bones.size(), MATH_g_stIdentityMatrix);
        chain.m_pstPositions = block.data();
        chain.m_pstPreviousPositions = block.data() + n;
        chain.m_pstRotations = rotations.data();
        chain.m_stReference = world;
        chain.m_ucParticleCount = static_cast<uint8_t>(n);
    }
    ~ClothRig() {
        if (shapes) PHY_fn_vReleaseShapeSet(shapes);
    }
    ClothRig(const ClothRig&) = delete;
    ClothRig& operator=(const ClothRig&) = delete;

    MATH_st_Vector& Pos(uint32_t j) { return chain.m_pstPositions[j]; }
    MATH_st_Vector& Prev(uint32_t j) { return chain.m_pstPreviousPositions[j]; }

    CLO_st_Frame& Frame(float dt) {
        std::memset(static_cast<void*>(&frame), 0, sizeof frame);
        frame.m_stSettings = settings;
        frame.m_fTimeStep = dt;
        frame.m_stWorld = world;
        frame.m_pstDescription = &list;
        frame.m_pstBones = bones.data();
        frame.m_ulBoneCount = static_cast<uint32_t>(bones.size());
        frame.m_pstMatrices = matrices.data();
        frame.m_ulMatrixCount = static_cast<uint32_t>(matrices.size());
        frame.m_pstShapes = shapes;
        frame.m_pstForces = forces;
        frame.m_pstNew = fresh;
        frame.m_pstStart = start;
        return frame;
    }
    // One frame as the animation layer runs it.
    void Step(float dt = kClothStep) {
        Frame(dt);
        CLO_fn_vStep(&chain, m, n, &frame);
        CLO_fn_vWriteBones(&chain, &frame);
    }

    // A collision shape on the shape bone, placed by that bone's matrix.
    void AddShape(uint8_t kind, const std::vector<float>& words, bool boneInMask = true) {
        COL_st_Primitive* p = COL_fn_poNewPrimitive();
        COL_fn_vSetPrimitiveGeometry(p, kind, words.data(), static_cast<uint32_t>(words.size()));
        p->m_ucBone = kClothShapeBone;
        p->m_uwFlags |= COL_k_PrimOnBone;
        const uint16_t slot = shapes ? shapes->m_ucShapeCount : 0;
        PHY_st_ShapeSet* set = PHY_fn_pstNewShapeSet(static_cast<uint16_t>(slot + 1));
        set->m_uwReferenceCount = 1;
        for (uint16_t i = 0; i < slot; ++i) PHY_fn_vSetShape(set, shapes->m_ppstShapes[i], i);
        PHY_fn_vSetShape(set, p, slot);
        if (shapes) PHY_fn_vReleaseShapeSet(shapes);
        shapes = set;
        if (boneInMask) chain.m_aulShapeBones[0] |= 1u << kClothShapeBone;
    }

    // A lone simulated particle 1 (no parent) at p moving by v per step.
    void LoneMover(const MATH_st_Vector& p, const MATH_st_Vector& v) {
        particles[1].m_ucParent = CLO_k_NoIndex;
        Pos(1) = p;
        Prev(1) = ClothSub(p, v);
    }
};

}  // namespace

TEST(Cloth, EveryScaleZeroWithCarryOneMovesRigidlyWithTheCharacter) {
    for (uint8_t constraints : {uint8_t{0}, uint8_t{1}}) {
        ClothRig rig(3);
        rig.list.m_ucConstraintSwitch = constraints;
        for (GRO_st_ProceduralParticle& p : rig.particles) {
            // Terms that a zero scale must switch off.
            p.m_fDrag = 0.7f;
            p.m_fParentStiffness = 50.0f;
            p.m_fPoseStiffness = 20.0f;
            p.m_fLiftFactor = 3.0f;
            p.m_ucConstraints = CLO_k_Tether;
        }
        rig.settings.m_fFloorLevel = 10.0f;
        std::vector<MATH_st_Vector> rest(rig.block.begin(), rig.block.begin() + rig.n);
        for (int f = 1; f <= 12; ++f) {
            // The character turns and walks: nothing moves in its own space.
            rig.world = ClothTurnZ(0.3f * static_cast<float>(f), {static_cast<float>(f), 2.0f * static_cast<float>(f), 0.0f});
            rig.Step();
            for (uint32_t j = 0; j < rig.n; ++j)
                ClothExpectNear(rig.Pos(j), rest[j], 1e-4f,
                                "switch " + std::to_string(constraints) + " frame " + std::to_string(f) + " particle " +
                                    std::to_string(j));
        }
    }
}

TEST(Cloth, CarryZeroKeepsAParticleInPlaceInTheWorldWhileTheCharacterTurns) {
    ClothRig rig(1);
    rig.particles[1].m_fCarry = 0.0f;
    rig.LoneMover({1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f});
    const MATH_st_Vector inWorld = ClothToWorld(rig.world, rig.Pos(1));
    for (int f = 1; f <= 8; ++f) {
        // Turning on the spot, faster and faster, and stopping at the end.
        const float a = f < 8 ? 0.05f * static_cast<float>(f * f) : 0.05f * 49.0f;
        rig.world = ClothTurnZ(a, {0.0f, 0.0f, 0.0f});
        rig.Step();
        ClothExpectNear(ClothToWorld(rig.world, rig.Pos(1)), inWorld, 1e-4f, "frame " + std::to_string(f));
    }
    // Its place in the character's space changed with the turn.
    EXPECT_GT(ClothLength(ClothSub(rig.Pos(1), {1.0f, 0.0f, 1.0f})), 0.5f);
}

TEST(Cloth, ForceTermsActInTheCharactersSpace) {
    // The character lies on its back: turned 90 degrees about x, so the
    // world's up is the character's +y. A particle of mass 2 (inverse 0.5)
    // at rest, no constraint switch: it moves by force x 0.5 x dt^2.
    MATH_st_Matrix lying = MATH_g_stIdentityMatrix;
    lying.Y = {0.0f, 0.0f, 1.0f};
    lying.Z = {0.0f, -1.0f, 0.0f};
    const float g = CLO_k_Gravity;
    struct Case {
        const char* what;
        CLO_st_Settings settings;
        float height;   // the particle's z in the character's space
        MATH_st_Vector force;
    };
    const Case cases[] = {
        {"gravity", {1.5f, 0, 0, {0, 0, 0}, 0, 0, 0}, 1.0f, {0.0f, -g * 1.5f * 2.0f, 0.0f}},
        {"wind along world z, factor 2", {0, 0, 0, {0, 0, 3.0f}, 0, 0, 0}, 1.0f, {0.0f, 6.0f, 0.0f}},
        {"wind along world x", {0, 0, 0, {4.0f, 0, 0}, 0, 0, 0}, 1.0f, {8.0f, 0.0f, 0.0f}},
        {"wind below 1e-6 is none", {0, 0, 0, {5e-7f, 0, 0}, 0, 0, 0}, 1.0f, {0.0f, 0.0f, 0.0f}},
        {"lift below the floor", {0, 0, 0, {0, 0, 0}, 0, 2.0f, 1.5f}, 1.0f, {0.0f, g * 2.0f * 0.25f, 0.0f}},
        {"no lift above the floor", {0, 0, 0, {0, 0, 0}, 0, 2.0f, 0.5f}, 1.0f, {0.0f, 0.0f, 0.0f}},
        {"a scale of 1e-6 is off", {1e-6f, 0, 0, {0, 0, 0}, 0, 1e-6f, 5.0f}, 1.0f, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        ClothRig rig(1);
        rig.world = lying;
        rig.chain.m_stReference = lying;
        rig.settings = c.settings;
        rig.particles[1].m_fMass = 2.0f;
        rig.particles[1].m_fInverseMass = 0.5f;
        rig.particles[1].m_fWindFactor = 2.0f;
        rig.particles[1].m_fLiftFactor = 0.25f;
        const MATH_st_Vector at = {0.0f, 0.0f, c.height};
        rig.LoneMover(at, {0.0f, 0.0f, 0.0f});
        rig.Step();
        const float s = 0.5f * kClothStep * kClothStep;
        ClothExpectNear(ClothSub(rig.Pos(1), at), {c.force.x * s, c.force.y * s, c.force.z * s}, 1e-6f, c.what);
    }
}

TEST(Cloth, SpringsPullStretchedPairsAndPushCompressedOnes) {
    // Particles 1 and 2 (no parents) on the x axis, a spring of rest length 1.
    struct Case {
        const char* what;
        float gap;
        bool firstAnimated;
        float forceOnSecond;   // along +x
    };
    // Stretch stiffness 10, compression 40: c = k (1 - rest / length).
    const Case cases[] = {
        {"stretched: shared", 2.0f, false, -0.5f * 10.0f * 0.5f * 2.0f},
        {"compressed: shared", 0.5f, false, -0.5f * 40.0f * -1.0f * 0.5f},
        {"stretched, first animated: all on the second", 2.0f, true, -10.0f * 0.5f * 2.0f},
    };
    for (const Case& c : cases) {
        ClothRig rig(2);
        rig.settings.m_fSpringScale = 1.0f;
        rig.particles[2].m_ucParent = CLO_k_NoIndex;
        rig.LoneMover({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
        rig.Pos(2) = rig.Prev(2) = {c.gap, 0.0f, 0.0f};
        uint8_t first = 1;
        if (c.firstAnimated) {
            // Particle 0 stays where its driving matrix puts it: (0, 0, 2).
            first = 0;
            rig.Pos(2) = rig.Prev(2) = {c.gap, 0.0f, 2.0f};
        }
        rig.springs.push_back({first, 2, 1.0f, 10.0f, 40.0f});
        rig.list.m_pstSprings = rig.springs.data();
        rig.list.m_uwSpringCount = 1;
        const MATH_st_Vector before = rig.Pos(2);
        rig.Step();
        const float s = kClothStep * kClothStep;
        EXPECT_NEAR(rig.Pos(2).x - before.x, c.forceOnSecond * s, 1e-6f) << c.what;
        if (!c.firstAnimated) {
            EXPECT_NEAR(rig.Pos(1).x, -c.forceOnSecond * s, 1e-6f) << c.what;
        }
    }
}

TEST(Cloth, TetherHoldsTheExactRestDistanceWhateverTheForces) {
    ClothRig rig(4);
    rig.list.m_ucConstraintSwitch = 1;
    rig.settings = {3.0f, 1.0f, 0.0f, {40.0f, -25.0f, 10.0f}, 0.0f, 0.0f, 0.0f};
    for (uint32_t j = 1; j < rig.n; ++j) {
        rig.particles[j].m_ucConstraints = CLO_k_Tether;
        rig.particles[j].m_fWindFactor = 1.0f + static_cast<float>(j);
        rig.particles[j].m_fParentStiffness = 200.0f;
        rig.particles[j].m_fRestDistance = 0.3f + 0.1f * static_cast<float>(j);
    }
    for (int f = 0; f < 30; ++f) {
        // The animated particle is yanked about by its driving matrix.
        rig.matrices[0].T = {std::sin(0.7f * static_cast<float>(f)), 0.5f * static_cast<float>(f % 3), 0.0f};
        rig.Step();
        for (uint32_t j = 1; j < rig.n; ++j)
            EXPECT_NEAR(ClothLength(ClothSub(rig.Pos(j), rig.Pos(j - 1))), rig.particles[j].m_fRestDistance, 1e-5f)
                << "frame " << f << " particle " << j;
    }
}

TEST(Cloth, ConeKeepsTheParticleWithinItsHalfAngle) {
    ClothRig rig(1);
    rig.list.m_ucConstraintSwitch = 1;
    rig.particles[1].m_ucConstraints = CLO_k_Tether | CLO_k_Cone;
    rig.particles[1].m_fConeHalfAngle = 0.3f;
    rig.particles[1].m_fConeCosine = std::cos(0.3f);
    rig.particles[1].m_fWindFactor = 1.0f;
    rig.settings.m_stWind = {500.0f, 0.0f, 0.0f};
    for (int f = 0; f < 5; ++f) {
        rig.Step();
        // The axis is bone 2's rest offset, (0, 0, -0.5), as the parent is turned (not at all).
        const MATH_st_Vector d = ClothSub(rig.Pos(1), rig.Pos(0));
        EXPECT_NEAR(std::acos(-d.z / ClothLength(d)), 0.3f, 1e-4f) << "frame " << f;
        EXPECT_GT(d.x, 0.0f) << "turned back towards the wind's side of the cone";
        EXPECT_NEAR(ClothLength(d), 0.5f, 1e-5f);
    }
}

TEST(Cloth, LimitsApplyOnlyWithTheConstraintSwitchButParticlesStillIntegrateAndCollide) {
    for (uint8_t constraints : {uint8_t{1}, uint8_t{0}}) {
        ClothRig rig(1);
        rig.list.m_ucConstraintSwitch = constraints;
        rig.settings.m_fGravityScale = 1.0f;
        rig.particles[1].m_ucConstraints = CLO_k_Tether | CLO_k_Cone;
        rig.particles[1].m_fConeCosine = 1.0f;   // a cone of 0
        rig.particles[1].m_ulCollisionMask = 1;
        // A ball under the particle.
        rig.AddShape(COL_k_PrimSphere, {0.0f, 0.0f, 0.0f, 0.5f});
        rig.Step();
        const float fallen = 1.5f - CLO_k_Gravity * kClothStep * kClothStep;
        if (constraints) {
            EXPECT_NEAR(rig.Pos(1).z, 1.5f, 1e-6f) << "the tether holds it";
        } else {
            EXPECT_NEAR(rig.Pos(1).z, fallen, 1e-6f) << "it integrates with no tether";
        }
        // Let it fall onto the ball: the switch clear, it still collides.
        rig.list.m_ucConstraintSwitch = 0;
        for (int f = 0; f < 200; ++f) rig.Step();
        EXPECT_GE(ClothLength(rig.Pos(1)), 0.5f - 1e-4f) << "switch " << int(constraints);
        EXPECT_LT(rig.Pos(1).z, 1.0f) << "switch " << int(constraints);
    }
}

TEST(Cloth, DragOneWithDragScaleOneStopsAParticleInOneStep) {
    for (uint8_t constraints : {uint8_t{0}, uint8_t{1}}) {
        ClothRig rig(1);
        rig.list.m_ucConstraintSwitch = constraints;
        rig.settings.m_fDragScale = 1.0f;
        rig.particles[1].m_fDrag = 1.0f;
        rig.particles[1].m_fMass = 3.0f;
        rig.particles[1].m_fInverseMass = 1.0f / 3.0f;
        rig.LoneMover({1.0f, 2.0f, 3.0f}, {0.1f, -0.2f, 0.05f});
        rig.Step();
        ClothExpectNear(rig.Pos(1), {1.0f, 2.0f, 3.0f}, 1e-5f, "switch " + std::to_string(constraints));
        rig.Step();
        ClothExpectNear(rig.Pos(1), {1.0f, 2.0f, 3.0f}, 1e-5f, "and stays");
    }
}

TEST(Cloth, AParticleEndingInsideASphereLandsOnItsSurfaceOnItsPath) {
    ClothRig rig(1);
    rig.particles[1].m_ulCollisionMask = 1;
    // The ball's bone is turned and moved: the shape works in its own frame.
    rig.matrices[kClothShapeBone] = ClothTurnZ(1.5707964f, {0.3f, 0.0f, 0.0f});
    rig.AddShape(COL_k_PrimSphere, {0.0f, 0.0f, 0.0f, 1.2f});
    const MATH_st_Vector from = {0.0f, 0.0f, 2.0f};
    const MATH_st_Vector to = {0.0f, 0.0f, 1.0f};
    rig.LoneMover(from, {0.0f, 0.0f, -1.0f});   // prev (0, 0, 3): next stop (0, 0, 1), inside the ball
    rig.Step();
    const MATH_st_Vector p = rig.Pos(1);
    EXPECT_NEAR(ClothLength(ClothSub(p, {0.3f, 0.0f, 0.0f})), 1.2f, 1e-5f) << "on the surface";
    EXPECT_NEAR(p.x, 0.0f, 1e-6f) << "on the segment";
    EXPECT_NEAR(p.y, 0.0f, 1e-6f) << "on the segment";
    EXPECT_GT(p.z, to.z);
    EXPECT_LT(p.z, from.z);
    EXPECT_EQ(rig.chain.m_ulSolverWord, 1u) << "the gathered shape is in use";
}

TEST(Cloth, ParticlesArePushedOutOfEveryShapeKind) {
    struct Case {
        const char* what;
        uint8_t kind;
        std::vector<float> words;
    };
    std::vector<float> orientedBox = {0.5f, 0.5f, 0.5f};
    const MATH_st_Matrix placed = ClothTurnZ(0.4f, {0.0f, 0.0f, 0.2f});
    const float* m = MATH_fn_pfMatrix(&placed);
    orientedBox.insert(orientedBox.end(), m, m + 16);
    const Case cases[] = {
        {"box", COL_k_PrimBox, {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.7f}},
        {"oriented box", COL_k_PrimOrientedBox, orientedBox},
        {"capsule", COL_k_PrimCapsule, {-1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.6f}},
        {"sphere", COL_k_PrimSphere, {0.0f, 0.0f, 0.0f, 0.6f}},
    };
    for (const Case& c : cases) {
        ClothRig rig(1);
        rig.particles[1].m_ulCollisionMask = 1;
        rig.AddShape(c.kind, c.words);
        rig.LoneMover({0.1f, 0.05f, 1.0f}, {0.0f, 0.0f, -0.9f});   // heading for the middle of the shape
        rig.Step();
        CLO_st_Shape shape{};
        shape.m_ucKind = c.kind;
        std::memcpy(shape.m_afWords, c.words.data(), c.words.size() * sizeof(float));
        // On the surface (a hair inside it after the frame changes, at most).
        MATH_st_Vector surface;
        CLO_fn_vClosestOnShape(&shape, &rig.Pos(1), &surface);
        ClothExpectNear(rig.Pos(1), surface, 1e-5f, std::string(c.what) + ": on the surface");
        EXPECT_GT(rig.Pos(1).z, 0.0f) << c.what << ": out on the side it came from";
    }
}

TEST(Cloth, OnlyShapesOnMaskedBonesActAndOnlyOnParticlesThatAskForThem) {
    struct Case {
        bool boneInMask;
        uint32_t particleMask;
        bool pushed;
    };
    const Case cases[] = {
        {true, 1u, true},
        {true, 2u, false},    // the particle asks for another shape
        {false, 1u, false},   // the bone carries no shape by the record's mask
        {true, 0xFFFFFFFFu, true},
    };
    for (const Case& c : cases) {
        ClothRig rig(1);
        rig.particles[1].m_ulCollisionMask = c.particleMask;
        rig.AddShape(COL_k_PrimSphere, {0.0f, 0.0f, 0.0f, 1.0f}, c.boneInMask);
        rig.LoneMover({0.0f, 0.0f, 1.5f}, {0.0f, 0.0f, -1.0f});
        rig.Step();
        EXPECT_EQ(ClothLength(rig.Pos(1)) >= 1.0f - 1e-5f, c.pushed)
            << c.boneInMask << " " << c.particleMask << " at z " << rig.Pos(1).z;
        EXPECT_EQ(rig.chain.m_ulSolverWord, c.boneInMask ? 1u : 0u);
    }
}

TEST(Cloth, GatheringTakesBoneShapesInSlotOrderUpToThirtyTwo) {
    ClothRig rig(1);
    // Slot 0 has no bone; then 40 spheres on the shape bone.
    COL_st_Primitive* loose = COL_fn_poNewPrimitive();
    const float ball[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    COL_fn_vSetPrimitiveGeometry(loose, COL_k_PrimSphere, ball, 4);
    rig.shapes = PHY_fn_pstNewShapeSet(41);
    rig.shapes->m_uwReferenceCount = 1;
    PHY_fn_vSetShape(rig.shapes, loose, 0);
    for (uint16_t i = 1; i <= 40; ++i) {
        COL_st_Primitive* p = COL_fn_poNewPrimitive();
        const float words[4] = {static_cast<float>(i), 0.0f, 0.0f, 0.5f};
        COL_fn_vSetPrimitiveGeometry(p, COL_k_PrimSphere, words, 4);
        p->m_ucBone = kClothShapeBone;
        p->m_uwFlags |= COL_k_PrimOnBone;
        PHY_fn_vSetShape(rig.shapes, p, i);
    }
    rig.chain.m_aulShapeBones[0] = 1u << kClothShapeBone;
    rig.matrices[kClothShapeBone].T = {0.0f, 0.0f, 5.0f};
    CLO_st_Shape gathered[CLO_k_MaxShapes];
    rig.Frame(kClothStep);
    EXPECT_EQ(CLO_fn_ulGatherShapes(&rig.chain, &rig.frame, gathered), 0xFFFFFFFFu);
    EXPECT_EQ(gathered[0].m_afWords[0], 1.0f) << "the bone-less slot is skipped";
    EXPECT_EQ(gathered[31].m_afWords[0], 32.0f);
    EXPECT_EQ(rig.chain.m_astCollision[31].T.z, 5.0f) << "each shape keeps its bone's matrix";
}

TEST(Cloth, BonesFollowTheParticles) {
    for (bool endBone : {false, true}) {
        ClothRig rig(1);
        if (endBone) rig.bones[2].m_ucFlags |= CLO_k_EndBone;
        const MATH_st_Matrix untouched = ClothTurnZ(0.1f, {9.0f, 9.0f, 9.0f});
        rig.matrices[2] = untouched;
        // The child swung out sideways: from (0, 0, -0.5) under its parent to (0.5, 0, 0) beside it.
        rig.Pos(1) = {0.5f, 0.0f, 2.0f};
        rig.Frame(0.0f);
        CLO_fn_vWriteBones(&rig.chain, &rig.frame);
        const MATH_st_Matrix& parentBone = rig.matrices[1];
        MATH_st_Vector aimed;
        const MATH_st_Vector rest = {0.0f, 0.0f, -0.5f};
        MATH_fn_vRotateVector(&aimed, &parentBone, &rest);
        ClothExpectNear(aimed, {0.5f, 0.0f, 0.0f}, 1e-5f, "the parent's bone turns its child's rest offset onto the child");
        ClothExpectNear(parentBone.T, {0.0f, 0.0f, 2.0f}, 1e-6f, "at the parent's place");
        EXPECT_EQ(parentBone.Tw, 1.0f);
        EXPECT_EQ(parentBone.Xw, 0.0f);
        if (endBone) {
            ClothExpectNear(rig.matrices[2].X, parentBone.X, 1e-6f, "an end bone takes its parent's turn");
            ClothExpectNear(rig.matrices[2].T, {0.5f, 0.0f, 2.0f}, 1e-6f, "at its own particle");
        } else {
            EXPECT_TRUE(MATH_fn_bEqualMatrix(&rig.matrices[2], &untouched)) << "a leaf without the flag is left alone";
        }
        EXPECT_EQ(rig.rotations[1].w, 1.0f) << "the orientations are not changed";
    }
}

TEST(Cloth, AnimatedParticlesArePinnedAndTurnedByTheirDrivingMatrix) {
    ClothRig rig(1);
    rig.particles[1].m_ucParent = CLO_k_NoIndex;   // no child re-aims particle 0's bone
    rig.particles[0].m_stRestRotation = {0.0f, 0.0f, std::sin(0.25f), std::cos(0.25f)};   // 0.5 rad about z
    rig.matrices[0] = ClothTurnZ(1.0f, {1.0f, 2.0f, 3.0f});
    rig.Step();
    ClothExpectNear(rig.Pos(0), {1.0f, 2.0f, 5.0f}, 1e-5f, "the bone's rest offset placed by its driver");
    // Its bone: turned by 1.5 rad about z (the rest rotation, then the driver).
    ClothExpectNear(rig.matrices[1].X, {std::cos(1.5f), std::sin(1.5f), 0.0f}, 1e-5f, "orientation");
    ClothExpectNear(rig.matrices[1].T, {1.0f, 2.0f, 5.0f}, 1e-5f, "position");
    // No driver: the particle stays.
    rig.particles[0].m_ucParent = CLO_k_NoIndex;
    rig.matrices[0] = MATH_g_stIdentityMatrix;
    rig.Step();
    ClothExpectNear(rig.Pos(0), {1.0f, 2.0f, 5.0f}, 1e-5f, "no driver");
}

TEST(Cloth, ATimeStepOfOneMicrosecondOrLessMakesNoStep) {
    struct Case {
        float dt;
        bool steps;
    };
    const Case cases[] = {{1e-6f, false}, {5e-7f, false}, {0.0f, false}, {-0.02f, false}, {NAN, false}, {2e-6f, true}};
    for (const Case& c : cases) {
        ClothRig rig(1);
        rig.Prev(1).z = 1.6f;   // moving down by 0.1 a step
        rig.Step(c.dt);
        EXPECT_EQ(rig.Pos(1).z != 1.5f, c.steps) << c.dt;
        // The bones are built in every case.
        EXPECT_EQ(rig.matrices[1].T.z, 2.0f) << c.dt;
    }
}

TEST(Cloth, BadDescriptionDataStaysInsideTheChain) {
    ClothRig rig(5);
    rig.list.m_ucConstraintSwitch = 1;
    rig.settings = {1.0f, 1.0f, 0.5f, {1.0f, 0.0f, 0.0f}, 1.0f, 1.0f, 5.0f};
    rig.particles[0].m_ucParent = 200;       // a driving matrix past the matrices
    rig.particles[1].m_ucParent = 1;         // its own parent
    rig.particles[2].m_ucParent = 77;        // past the chain
    rig.particles[3].m_ucBone = 250;         // past the skeleton
    rig.particles[4].m_ucConstraints = 0xFF;
    rig.particles[5].m_ucParent = 4;
    rig.particles[5].m_ucBone = 9;           // past the matrices too
    rig.particles[5].m_ucConstraints = CLO_k_Tether | CLO_k_Cone;
    rig.particles[5].m_fConeCosine = 2.0f;
    rig.springs = {{0, 200, 1.0f, 1.0f, 1.0f}, {3, 3, 1.0f, 1.0f, 1.0f}, {1, 2, 0.0f, 5.0f, 5.0f}};
    rig.list.m_pstSprings = rig.springs.data();
    rig.list.m_uwSpringCount = 3;
    for (GRO_st_ProceduralParticle& p : rig.particles) p.m_ulCollisionMask = 0xFFFFFFFFu;
    rig.AddShape(COL_k_PrimCapsule, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.3f});
    rig.AddShape(COL_k_PrimNone, {0.0f});
    // The description claims more particles and animated ones than the chain was made for.
    rig.list.m_ucCount = 200;
    rig.m = 250;
    for (int f = 0; f < 5; ++f) rig.Step();
    rig.m = 1;
    for (int f = 0; f < 5; ++f) rig.Step();
    for (uint32_t j = 0; j < rig.n; ++j) EXPECT_TRUE(std::isfinite(rig.Pos(j).x + rig.Pos(j).y + rig.Pos(j).z)) << j;
    // A frame without its description, blocks or scratch does nothing.
    CLO_st_Frame& frame = rig.Frame(kClothStep);
    frame.m_pstForces = nullptr;
    const MATH_st_Vector before = rig.Pos(4);
    CLO_fn_vStep(&rig.chain, 1, rig.n, &frame);
    EXPECT_TRUE(MATH_fn_bEqualVector(&rig.Pos(4), &before));
    frame.m_pstDescription = nullptr;
    CLO_fn_vStep(&rig.chain, 1, rig.n, &frame);
    CLO_fn_vWriteBones(&rig.chain, &frame);
    CLO_fn_vStep(nullptr, 1, rig.n, nullptr);
    CLO_fn_vWriteBones(nullptr, nullptr);
}

namespace {

CLO_st_Chain* g_pstClothRelocChain = nullptr;

void ClothRelocateAll(uint32_t) {
    MEM_fn_vRelocate(g_pstClothRelocChain);
    CLO_fn_vRelocateChain(g_pstClothRelocChain);
}

// Steps a chain whose record and blocks lie on the engine heap, compacts the
// heap between two frames and checks that the moved chain goes on exactly
// as an unmoved twin does.
bool ClothCompactAndCheck() {
    ClothRig twin(3);
    ClothRig rig(3);
    for (ClothRig* r : {&twin, &rig}) {
        r->settings.m_fGravityScale = 1.0f;
        r->settings.m_fSpringScale = 1.0f;
        for (GRO_st_ProceduralParticle& p : r->particles) p.m_fParentStiffness = 30.0f;
    }
    void* hole = compactionkit::takeCompactionHole();
    const uint32_t n = rig.n;
    auto* chain = static_cast<CLO_st_Chain*>(MEM_fn_pvAlloc(sizeof(CLO_st_Chain)));
    std::memcpy(static_cast<void*>(chain), &rig.chain, sizeof *chain);
    chain->m_pstPositions = static_cast<MATH_st_Vector*>(MEM_fn_pvAlloc(2 * n * sizeof(MATH_st_Vector)));
    chain->m_pstPreviousPositions = chain->m_pstPositions + n;
    chain->m_pstRotations = static_cast<MATH_st_Quaternion*>(MEM_fn_pvAlloc(n * sizeof(MATH_st_Quaternion)));
    std::memcpy(chain->m_pstPositions, rig.block.data(), 2 * n * sizeof(MATH_st_Vector));
    std::memcpy(chain->m_pstRotations, rig.rotations.data(), n * sizeof(MATH_st_Quaternion));
    auto step = [n](ClothRig& r, CLO_st_Chain* c) {
        r.Frame(kClothStep);
        CLO_fn_vStep(c, 1, n, &r.frame);
        CLO_fn_vWriteBones(c, &r.frame);
    };
    for (int f = 0; f < 3; ++f) {
        step(twin, &twin.chain);
        step(rig, chain);
    }
    const void* oldChain = chain;
    const void* oldPositions = chain->m_pstPositions;
    const void* oldRotations = chain->m_pstRotations;
    g_pstClothRelocChain = chain;
    compactionkit::compactThroughHole(hole, &ClothRelocateAll);
    MEM_g_stServices = MEM_k_stDefaultServices;
    chain = g_pstClothRelocChain;
    KIT_CHECK(chain != oldChain, "the chain moved");
    KIT_CHECK(chain->m_pstPositions != oldPositions, "the positions moved");
    KIT_CHECK(chain->m_pstRotations != oldRotations, "the rotations moved");
    KIT_CHECK(chain->m_pstPreviousPositions == chain->m_pstPositions + n, "the previous positions kept their place");
    for (int f = 0; f < 3; ++f) {
        step(twin, &twin.chain);
        step(rig, chain);
    }
    for (uint32_t j = 0; j < 2 * n; ++j) KIT_CHECK(MATH_fn_bEqualVector(&chain->m_pstPositions[j], &twin.block[j]));
    for (uint32_t j = 0; j < n; ++j) KIT_CHECK(chain->m_pstRotations[j].w == twin.rotations[j].w);
    MEM_fn_vFree(chain->m_pstPositions);
    MEM_fn_vFree(chain->m_pstRotations);
    MEM_fn_vFree(chain);
    return compactionkit::checksHeld();
}

}  // namespace

TEST(Cloth, CompactionMovesTheChainAndItsBlocks) { KIT_EXPECT_PASSES_IN_CHILD(ClothCompactAndCheck); }
