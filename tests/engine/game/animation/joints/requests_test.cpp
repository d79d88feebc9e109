// Animation requests: the handlers of every kind on the bone's remapped axes,
// the speed limits, carrying the bones below, the queue's limits and the
// task that applies and empties every chain.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/animation/ACT.h"
#include "engine/game/animation/joints/detail/ACT_AnimRequest.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "tests/kit/CompactionKit.h"
#include "tests/kit/Kit.h"
#include "tests/kit/NativeKit.h"

namespace {

constexpr float kRqTolerance = 1e-4f;

// An animated object with a skeleton of the given parents; bone i starts at
// (i, 0, 0) with identity axes, the object at the origin.
struct RqRig {
    // Most members have no initial value, so they are filled in here by hand. Object, visual,
    // model and instance are linked by pointers within the rig, so it must stay at one address.
    explicit RqRig(const std::vector<uint8_t>& parents, bool withVisual = true) {
        std::memset(static_cast<void*>(&ext), 0, sizeof(ext));
        std::memset(static_cast<void*>(&object), 0, sizeof(object));
        world = MATH_g_stIdentityMatrix;
        component = ACT_fn_pNewAnimComponent();
        ext.pstAnimation = component;
        object.m_ulIdentity = OBJ_k_Id_Animation | OBJ_k_Id_Extended | OBJ_k_Id_Matrix;
        object.m_pstExtended = &ext;
        object.m_pvTransform = &world;
        // Without a visual the parents are not used, the bones stay empty and the visual bit is
        // clear. Such an object can queue requests but has no bones to apply them to.
        if (!withVisual) return;
        const auto count = static_cast<uint8_t>(parents.size());
        skeleton = GRO_fn_pstCreateSkeleton(count, 0, 0);
        std::memset(static_cast<void*>(skeleton->pstNodes()), 0, count * sizeof(GRO_st_SkeletonNode));
        for (uint8_t i = 0; i < count; ++i) skeleton->pstNodes()[i].m_ucParent = parents[i];
        bones.assign(count, MATH_g_stIdentityMatrix);
        for (uint8_t i = 0; i < count; ++i) bones[i].T = {float(i), 0.0f, 0.0f};
        std::memset(static_cast<void*>(&model), 0, sizeof(model));
        model.m_pstSkeleton = skeleton;
        std::memset(static_cast<void*>(&instance), 0, sizeof(instance));
        instance.m_ucBoneCount = count;
        // The instance borrows the vector's storage. Tests that assign to the vector set this
        // pointer again, in case the storage has changed.
        instance.m_pstBones = bones.data();
        std::memset(static_cast<void*>(&visual), 0, sizeof(visual));
        visual.m_ulFlags = 0x10;
        visual.m_pstModel = &model;
        visual.m_pstInstance = &instance;
        object.m_ulIdentity |= OBJ_k_Id_Visual;
        object.m_pstVisual = &visual;
    }
    ~RqRig() {
        ACT_fn_vDeleteAnimComponent(component);
        // The model is a plain member here and is not released through the model code, so the
        // skeleton has to be destroyed directly.
        if (skeleton) GRO_fn_vDestroySkeleton(skeleton);
    }
    RqRig(const RqRig&) = delete;
    RqRig& operator=(const RqRig&) = delete;

    GRO_st_Skeleton* skeleton = nullptr;
    GRO_st_Model model;
    std::vector<MATH_st_Matrix> bones;
    GFX_st_VisualInstance instance;
    GFX_st_Visual visual;
    OBJ_st_Extended ext;
    OBJ_cl_GameObject object;
    MATH_st_Matrix world;
    ACT_st_AnimComponent* component = nullptr;
};

// The tests fill this by position, so the order of the fields matters and a new one belongs at the
// end. Fields left out mean bone 1, null vectors, no speed limit, object space, nothing carried
// and the bone's own axes.
struct RqSpec {
    uint8_t kind;
    uint8_t bone = 1;
    MATH_st_Vector a{0.0f, 0.0f, 0.0f};
    MATH_st_Vector b{0.0f, 0.0f, 0.0f};
    float speed = 0.0f;
    uint8_t space = ACT_k_RequestSpaceObject;
    uint8_t flags = 0;
    uint16_t selectors = ACT_k_RequestIdentityAxes;
};

ACT_st_AnimRequest RqTemplate(const RqSpec& s) {
    ACT_st_AnimRequest r;
    std::memset(static_cast<void*>(&r), 0, sizeof(r));
    r.m_ucKind = s.kind;
    r.m_ucBone = s.bone;
    r.m_ucSpace = s.space;
    r.m_ucFlags = s.flags;
    // The handler is looked up from the kind; a kind without one is refused when it is queued.
    r.m_pfnHandler = ACT_fn_pfnGetRequestHandler(s.kind);
    r.m_stA = s.a;
    r.m_stB = s.b;
    r.m_fSpeed = s.speed;
    r.m_uwNext = ACT_k_NoRequest;
    r.m_uwAxisSelectors = s.selectors;
    return r;
}

// The request is a local that is gone after the call. What is applied later is the manager's copy
// in its pool.
void RqQueue(RqRig& rig, const RqSpec& s) {
    const ACT_st_AnimRequest r = RqTemplate(s);
    ACT_fn_vQueueAnimRequest(&r, rig.component, &rig.object);
}

void RqApply(RqRig& rig, uint8_t freeze = 0) { ACT_fn_vApplyAnimRequests(ACT_g_pstRequestManager, &rig.object, freeze); }

// The angle between two rotations given by their rows.
float RqAngleBetween(const MATH_st_Matrix& a, const MATH_st_Matrix& b) {
    // For two rotations the sum of the three row products is 1 + 2 cos(angle). Equal rotations
    // give 3, so a cosine of 1 and an angle of 0; a quarter turn about Z gives 1, so a cosine of 0
    // and an angle of 1.5708.
    const float trace = MATH_fn_fDotProduct(&a.X, &b.X) + MATH_fn_fDotProduct(&a.Y, &b.Y) + MATH_fn_fDotProduct(&a.Z, &b.Z);
    // Rounding can bring the cosine slightly past 1, where acos returns NaN, so it is clamped
    // first.
    const float c = std::fmax(-1.0f, std::fmin(1.0f, (trace - 1.0f) * 0.5f));
    return std::acos(c);
}

void RqExpectVector(const MATH_st_Vector& got, const MATH_st_Vector& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, kRqTolerance) << what;
    EXPECT_NEAR(got.y, want.y, kRqTolerance) << what;
    EXPECT_NEAR(got.z, want.z, kRqTolerance) << what;
}

bool RqFinite(const MATH_st_Matrix& m) {
    // The matrix is read as 16 floats in a row, so the fourth float of each row is checked as
    // well.
    const float* f = MATH_fn_pfMatrix(&m);
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(f[i])) return false;
    return true;
}

MATH_st_Matrix RqAboutZ(float angle, MATH_st_Vector t) {
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    m.X = {std::cos(angle), std::sin(angle), 0.0f};
    m.Y = {-std::sin(angle), std::cos(angle), 0.0f};
    m.T = t;
    return m;
}

class AnimRequestsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ACT_g_pstRequestManager = ACT_fn_pstNewRequestManager();
        // With this step a request at speed 1 may turn by 0.1 rad, and one at speed 2 may move by
        // 0.2.
        ACT_g_fRequestTimeStep = 0.1f;
    }
    void TearDown() override {
        ACT_fn_vFreeRequestManager(ACT_g_pstRequestManager);
        ACT_g_pstRequestManager = nullptr;
    }
};

// ---- The handlers ---------------------------------------------------------------------------------

TEST_F(AnimRequestsTest, EachKindSetsTheWorkingAxesOrThePosition) {
    const float h = std::sqrt(0.5f);
    const MATH_st_Vector x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    // Bone 1 starts with identity axes at (1, 0, 0). The handlers set working axes, which the
    // selectors put back on the bone's rows. With 0x0312 working Y is the bone's X and working Z
    // its Y, so kind 1 aiming working Y at y and working Z at z gives bone X = y and bone Y = z,
    // which leaves x for Z.
    struct Case {
        const char* what;
        RqSpec desc;
        MATH_st_Vector wantX, wantY, wantZ, wantT;
    } cases[] = {
        {"kind 1 with identity selectors", {ACT_k_RequestAimTwoVectors, 1, y, z}, x, y, z, {1, 0, 0}},
        {"kind 1 with selectors 0x0312: Y on the X row, Z on the Y row",
         {ACT_k_RequestAimTwoVectors, 1, y, z, 0.0f, ACT_k_RequestSpaceObject, 0, 0x0312}, y, z, x, {1, 0, 0}},
        {"kind 2 aims Y and keeps Z", {ACT_k_RequestAimKeepUp, 1, x}, {0, -1, 0}, x, z, {1, 0, 0}},
        {"kind 2 along Z keeps the current X", {ACT_k_RequestAimKeepUp, 1, z}, x, z, {0, -1, 0}, {1, 0, 0}},
        {"kind 3 keeps X level", {ACT_k_RequestAimKeepLevel, 1, {0, 1, 1}}, x, {0, h, h}, {0, -h, h}, {1, 0, 0}},
        {"kind 4 turns about Z", {ACT_k_RequestYawToward, 1, x}, {0, -1, 0}, x, z, {1, 0, 0}},
        {"kind 4 along Z keeps the axes", {ACT_k_RequestYawToward, 1, z}, x, y, z, {1, 0, 0}},
        {"kind 5 makes X across Y and B", {ACT_k_RequestAimUpVector, 1, x, z}, {0, -1, 0}, x, z, {1, 0, 0}},
        {"kind 16 places the bone", {ACT_k_RequestMoveTo, 1, {1, 2, 3}}, x, y, z, {1, 2, 3}},
        {"kind 17 moves the bone by A", {ACT_k_RequestMoveBy, 1, {0, 0, 2}}, x, y, z, {1, 0, 2}},
        // Degenerate directions leave the bone as it was.
        {"kind 1 with a null A", {ACT_k_RequestAimTwoVectors, 1, {0, 0, 0}, z}, x, y, z, {1, 0, 0}},
        {"kind 1 with B along A", {ACT_k_RequestAimTwoVectors, 1, y, {0, 3, 0}}, x, y, z, {1, 0, 0}},
        {"kind 5 with B along A", {ACT_k_RequestAimUpVector, 1, x, x}, x, y, z, {1, 0, 0}},
        {"kind 2 with a null A", {ACT_k_RequestAimKeepUp, 1, {0, 0, 0}}, x, y, z, {1, 0, 0}},
        {"kind 3 aiming straight up", {ACT_k_RequestAimKeepLevel, 1, z, {}, 0.0f, 1, 0, 0x0123}, x, z, {0, -1, 0},
         {1, 0, 0}},
        {"kind 16 to a point that is not finite", {ACT_k_RequestMoveTo, 1, {NAN, 0, 0}}, x, y, z, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        RqRig rig({0xFF, 0});
        RqQueue(rig, c.desc);
        RqApply(rig);
        const MATH_st_Matrix& m = rig.bones[1];
        // Null directions have no length to divide by, so a handler that normalised one regardless
        // would show here as NaN.
        EXPECT_TRUE(RqFinite(m)) << c.what;
        RqExpectVector(m.X, c.wantX, c.what);
        RqExpectVector(m.Y, c.wantY, c.what);
        RqExpectVector(m.Z, c.wantZ, c.what);
        RqExpectVector(m.T, c.wantT, c.what);
        RqExpectVector(rig.bones[0].T, {0, 0, 0}, c.what);
        // The list is emptied also where the request left the bone unchanged.
        EXPECT_EQ(rig.component->m_uwRequestHead, ACT_k_NoRequest) << c.what;
    }
}

TEST_F(AnimRequestsTest, RemapAndUnmapMoveOnlyTheSelectedRows) {
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    m.X = {1, 2, 3};
    m.Y = {4, 5, 6};
    m.Z = {7, 8, 9};
    m.Xw = 42.0f;
    struct Case {
        // The digits name, from the high one down, the source rows of working X, Y and Z, with 1,
        // 2 and 3 for the bone's X, Y and Z. 0x0312 thus takes X from row 3, Y from row 1 and Z
        // from row 2. In 0x0523 the 5 is 4 + 1: row 1, negated.
        uint16_t selectors;
        MATH_st_Vector wantX, wantY, wantZ;
    } cases[] = {
        {0x0123, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}},
        {0x0312, {7, 8, 9}, {1, 2, 3}, {4, 5, 6}},
        {0x0523, {-1, -2, -3}, {4, 5, 6}, {7, 8, 9}},   // bit 10 negates working X
        {0x0003, {0, 0, 0}, {0, 0, 0}, {7, 8, 9}},      // selectors 0: rows not copied
    };
    for (const Case& c : cases) {
        // The matrix starts at zero, so a row that is not copied reads as zero.
        MATH_st_Matrix working{};
        ACT_fn_vRemapMatrixAxes(&working, &m, c.selectors);
        RqExpectVector(working.X, c.wantX, "remap X");
        RqExpectVector(working.Y, c.wantY, "remap Y");
        RqExpectVector(working.Z, c.wantZ, "remap Z");
        EXPECT_EQ(working.Xw, 0.0f) << "the fourth float stays";
        // The 42 shows that unmapping writes three floats of a row and leaves the fourth alone.
        MATH_st_Matrix back = MATH_g_stIdentityMatrix;
        back.Xw = 42.0f;
        // The same selectors lead back: with 0x0523 the working X of (-1, -2, -3) is negated once
        // more to (1, 2, 3).
        ACT_fn_vUnmapMatrixAxes(&back, &working, c.selectors);
        // Selectors of 0 did not carry X and Y over, so there the identity rows stay and cannot
        // match m.
        if (c.selectors != 0x0003) {
            RqExpectVector(back.X, m.X, "unmap X");
            RqExpectVector(back.Y, m.Y, "unmap Y");
        }
        RqExpectVector(back.Z, m.Z, "unmap Z");
        EXPECT_EQ(back.Xw, 42.0f);
    }
}

// ---- Speed limits and spaces -----------------------------------------------------------------------

TEST_F(AnimRequestsTest, SpeedLimitsTurnAndMoveFromWhereTheBoneWasWhenQueued) {
    const float quarter = 1.5707964f;
    {
        // A quarter turn asked at 1 rad/s over 0.1 s: 0.1 rad from the captured axes.
        RqRig rig({0xFF, 0});
        rig.bones[1] = RqAboutZ(quarter, {1, 0, 0});
        const MATH_st_Matrix queued = rig.bones[1];
        // The target is the identity, 1.5708 rad from the queued pose. The step allows 0.1 of
        // that, so 1.4708 must be left after the apply.
        RqQueue(rig, {ACT_k_RequestAimTwoVectors, 1, {0, 1, 0}, {0, 0, 1}, 1.0f});
        rig.bones[1] = MATH_g_stIdentityMatrix;   // the animation moved it since: the limit counts from the queue
        rig.bones[1].T = {1, 0, 0};
        RqApply(rig);
        EXPECT_NEAR(RqAngleBetween(rig.bones[1], queued), 0.1f, kRqTolerance);
        EXPECT_NEAR(RqAngleBetween(rig.bones[1], MATH_g_stIdentityMatrix), quarter - 0.1f, kRqTolerance);
        RqExpectVector(rig.bones[1].T, {1, 0, 0}, "turning keeps the position");
        EXPECT_NEAR(MATH_fn_fVectorLength(&rig.bones[1].X), 1.0f, kRqTolerance);
    }
    {
        // Within reach: the target itself.
        RqRig rig({0xFF, 0});
        // 0.05 rad away with 0.1 allowed: the bone has to stop at the target and not turn the full
        // allowance.
        rig.bones[1] = RqAboutZ(0.05f, {1, 0, 0});
        RqQueue(rig, {ACT_k_RequestAimTwoVectors, 1, {0, 1, 0}, {0, 0, 1}, 1.0f});
        RqApply(rig);
        // The tolerance is wider because acos is steep near 1: an error of 1e-7 in the cosine
        // already reads as an angle of about 4.5e-4.
        EXPECT_NEAR(RqAngleBetween(rig.bones[1], MATH_g_stIdentityMatrix), 0.0f, 1e-3f);
    }
    struct Move {
        const char* what;
        float speed;
        MATH_st_Vector want;
    } moves[] = {{"at once", 0.0f, {2, 0, 0}}, {"at 2.0 over 0.1 s", 2.0f, {1.2f, 0, 0}}};
    for (const Move& mv : moves) {
        // A world point; the object is turned a quarter about Z and placed at (10, 0, 0).
        RqRig rig({0xFF, 0});
        // The point lies (0, 2, 0) from the object's origin, and the object's X row is (0, 1, 0),
        // so in object space it is (2, 0, 0). The bone starts at (1, 0, 0): speed 2 over 0.1 s
        // brings it to 1.2, while speed 0 means no limit.
        rig.world = RqAboutZ(quarter, {10, 0, 0});
        RqQueue(rig, {ACT_k_RequestMoveTo, 1, {10, 2, 0}, {}, mv.speed, ACT_k_RequestSpaceWorld});
        RqApply(rig);
        RqExpectVector(rig.bones[1].T, mv.want, mv.what);
    }
}

// ---- Carrying ----------------------------------------------------------------------------------------

TEST_F(AnimRequestsTest, CarryingKeepsTheChildrenRelativeToTheMovedBone) {
    for (const bool carry : {true, false}) {
        // 0 <- 1 <- 2, and 3 hangs from 0.
        RqRig rig({0xFF, 0, 1, 0});
        // The child gets a turn and an offset of its own, so an error in carrying either of them
        // shows.
        rig.bones[2] = RqAboutZ(0.3f, {2, 1, 0});
        MATH_st_Matrix parentInverse, local;
        // Child times inverse parent gives the child in the frame of bone 1. It must be taken
        // before the apply, while bone 1 still has its old pose.
        MATH_fn_vInvertRigidMatrix(&parentInverse, &rig.bones[1]);
        MATH_fn_vMulMatrixAffine(&local, &rig.bones[2], &parentInverse);
        const MATH_st_Matrix child = rig.bones[2], sibling = rig.bones[3];
        // The two requests form one chain: the bone first turns its Y to -X and then rises by 5
        // along Z. With carry the child has to follow both.
        RqQueue(rig, {ACT_k_RequestAimTwoVectors, 1, {-1, 0, 0}, {0, 0, 1}, 0.0f, ACT_k_RequestSpaceObject,
                      uint8_t(carry ? ACT_k_RequestCarry : 0)});
        RqQueue(rig, {ACT_k_RequestMoveBy, 1, {0, 0, 5}, {}, 0.0f, ACT_k_RequestSpaceObject,
                      uint8_t(carry ? ACT_k_RequestCarry : 0)});
        RqApply(rig);
        RqExpectVector(rig.bones[1].T, {1, 0, 5}, "the bone moved");
        RqExpectVector(rig.bones[1].Y, {-1, 0, 0}, "and turned");
        RqExpectVector(rig.bones[3].T, sibling.T, "a bone outside the chain stays");
        if (carry) {
            MATH_st_Matrix expected;
            // By hand: the child sat at (1, 1, 0) in the frame of bone 1, whose axes are now X =
            // (0, 1, 0) and Y = (-1, 0, 0) with origin (1, 0, 5), so it should end at (0, 1, 5).
            MATH_fn_vMulMatrixAffine(&expected, &local, &rig.bones[1]);
            RqExpectVector(rig.bones[2].X, expected.X, "the child turned with it");
            RqExpectVector(rig.bones[2].T, expected.T, "the child moved with it");
        } else {
            RqExpectVector(rig.bones[2].T, child.T, "without carry the child stays");
            RqExpectVector(rig.bones[2].X, child.X, "without carry the child stays");
        }
    }
}

// ---- Chains turned at once ---------------------------------------------------------------------------

// A yaw toward +X turns a bone with identity axes by -90 degrees about Z:
// its Y becomes +X and its X -Y.
TEST_F(AnimRequestsTest, AChainAimsEachNodeOrSharesTheTurnAlongIt) {
    const MATH_st_Vector ahead{1, 0, 0};
    const float quarter = 1.5707964f;
    {
        SCOPED_TRACE("each node aimed, nothing carried");
        RqRig rig({0xFF, 0, 1, 2});
        const std::vector<MATH_st_Matrix> before = rig.bones;
        const uint8_t nodes[] = {1, 2};
        // The result is the number of nodes turned. The call changes the bone matrices directly,
        // without going through the queue.
        EXPECT_EQ(ACT_fn_ulAimChain(&rig.object, ACT_k_RequestYawToward, nodes, 2, &ahead, ACT_k_RequestSpaceObject), 2u);
        for (uint8_t b : {1, 2}) {
            RqExpectVector(rig.bones[b].Y, {1, 0, 0}, "aimed");
            RqExpectVector(rig.bones[b].X, {0, -1, 0}, "turned about its own Z");
            // Bone 2 keeps its place at (2, 0, 0) though its parent turned, because the carry flag
            // is not given.
            RqExpectVector(rig.bones[b].T, before[b].T, "in place");
        }
        EXPECT_EQ(std::memcmp(&rig.bones[3], &before[3], sizeof(MATH_st_Matrix)), 0) << "not in the chain";
        EXPECT_EQ(std::memcmp(&rig.bones[0], &before[0], sizeof(MATH_st_Matrix)), 0);
        EXPECT_EQ(rig.component->m_uwRequestHead, ACT_k_NoRequest) << "nothing queued";
    }
    {
        SCOPED_TRACE("the turn shared along a carried chain");
        RqRig rig({0xFF, 0, 1, 2});
        const uint8_t nodes[] = {1, 2, 3};
        // One byte holds both the space and the chain flags.
        const uint8_t flags = ACT_k_RequestSpaceObject | ACT_k_ChainSpread | ACT_k_ChainCarry;
        EXPECT_EQ(ACT_fn_ulAimChain(&rig.object, ACT_k_RequestYawToward, nodes, 3, &ahead, flags), 3u);
        // A third of the quarter turn at each node, the last one aimed.
        EXPECT_NEAR(RqAngleBetween(rig.bones[1], MATH_g_stIdentityMatrix), quarter / 3, kRqTolerance);
        // Bone 2 is first carried through the 30 degrees of bone 1 and then turns 30 more, which
        // makes 60; bone 3 ends at the full 90.
        EXPECT_NEAR(RqAngleBetween(rig.bones[2], MATH_g_stIdentityMatrix), 2 * quarter / 3, kRqTolerance);
        RqExpectVector(rig.bones[3].Y, {1, 0, 0}, "the last node aimed");
        // Each node carried the ones below it: the bones stay one apart.
        for (uint8_t b : {2, 3}) {
            MATH_st_Vector d;
            MATH_fn_vSubVectors(&d, &rig.bones[b].T, &rig.bones[b - 1].T);
            EXPECT_NEAR(MATH_fn_fVectorLength(&d), 1.0f, kRqTolerance) << int(b);
        }
        RqExpectVector(rig.bones[1].T, {1, 0, 0}, "the first node stays where it was");
        // With bone 1 turned by -30 degrees, bone 2 lies at about (1.87, -0.5); with bone 2 at
        // -60, bone 3 lies at about (2.37, -1.37), well below the limit tested here.
        EXPECT_LT(rig.bones[3].T.y, -0.5f) << "the chain swung toward -Y";
    }
}

TEST_F(AnimRequestsTest, AChainTurnsOnlyWhatItCan) {
    const MATH_st_Vector ahead{1, 0, 0};
    RqRig rig({0xFF, 0, 1});
    const std::vector<MATH_st_Matrix> before = rig.bones;
    // The rig has bones 0 to 2, so node 9 does not exist. It comes first to show that a bad node
    // is passed over and does not end the chain.
    const uint8_t nodes[] = {9, 1};
    {
        kit::DbgCapture capture;
        EXPECT_EQ(ACT_fn_ulAimChain(&rig.object, ACT_k_RequestYawToward, nodes, 2, &ahead, 1), 1u);
        EXPECT_TRUE(capture.contains(DBG_k_Error, "chain node 9"));
        RqExpectVector(rig.bones[1].Y, {1, 0, 0}, "the node that exists still turns");
        rig.bones = before;
        rig.instance.m_pstBones = rig.bones.data();
        // Only the two turning kinds make a chain.
        EXPECT_EQ(ACT_fn_ulAimChain(&rig.object, ACT_k_RequestMoveTo, nodes + 1, 1, &ahead, 1), 0u);
        // The refused call was given the list from its second entry on, past the 9, so the kind
        // alone is the reason.
        EXPECT_TRUE(capture.contains(DBG_k_Error, "kind 16"));
    }
    EXPECT_EQ(std::memcmp(rig.bones.data(), before.data(), before.size() * sizeof(MATH_st_Matrix)), 0);
    // An object without a skeleton turns nothing.
    RqRig bare({0xFF, 0}, false);
    EXPECT_EQ(ACT_fn_ulAimChain(&bare.object, ACT_k_RequestYawToward, nodes + 1, 1, &ahead, 1), 0u);
}

// ---- Dropped lists and refusals ----------------------------------------------------------------------

TEST_F(AnimRequestsTest, ListsAreAppliedOnlyWhereTheyCanBe) {
    struct Case {
        const char* what;
        bool visual;
        uint8_t freeze;
        uint8_t runsWhileFrozen;
        bool applied;
    } cases[] = {
        {"an ordinary object", true, 0, 0, true},
        {"no skeleton drops the list", false, 0, 0, false},
        {"a frozen world drops it", true, 1, 0, false},
        {"unless the object runs while frozen", true, 1, OBJ_k_Sf_RunsWhileFrozen, true},
    };
    for (const Case& c : cases) {
        RqRig rig({0xFF, 0}, c.visual);
        rig.object.m_ucStateFlags = c.runsWhileFrozen;
        RqQueue(rig, {ACT_k_RequestMoveTo, 1, {0, 7, 0}});
        // The request is accepted in all four cases, even for an object without bones; whether it
        // can be carried out is decided at the apply.
        EXPECT_NE(rig.component->m_uwRequestHead, ACT_k_NoRequest) << c.what;
        RqApply(rig, c.freeze);
        // A dropped list is emptied just like an applied one, so its requests cannot come back in
        // a later frame.
        EXPECT_EQ(rig.component->m_uwRequestHead, ACT_k_NoRequest) << c.what;
        EXPECT_EQ(rig.component->m_uwRequestTail, ACT_k_NoRequest) << c.what;
        // A rig without a visual has an empty bone vector, which must not be indexed.
        if (c.visual) {
            EXPECT_EQ(rig.bones[1].T.y == 7.0f, c.applied) << c.what;
        }
    }
}

TEST_F(AnimRequestsTest, TheQueueRefusesWhatItCannotHold) {
    kit::DbgCapture capture;
    RqRig rig({0xFF, 0, 1});
    // A bone past the skeleton and a kind without a handler.
    RqQueue(rig, {ACT_k_RequestMoveTo, 3, {1, 1, 1}});
    EXPECT_TRUE(capture.contains(DBG_k_Error, "bone 3 refused"));
    RqQueue(rig, {6, 1, {0, 1, 0}, {0, 0, 1}});
    EXPECT_TRUE(capture.contains(DBG_k_Error, "kind 6 refused"));
    // A refused request uses up no pool record and leaves the object without a chain.
    EXPECT_EQ(ACT_g_pstRequestManager->m_uwRequestCount, 0);
    EXPECT_EQ(rig.component->m_uwRequestHead, ACT_k_NoRequest);

    // 2048 requests fit in the pool; the 2049th is refused.
    for (int i = 0; i < ACT_k_RequestPoolCapacity; ++i) RqQueue(rig, {ACT_k_RequestMoveBy, 1, {0, 0, 0.001f}});
    EXPECT_EQ(ACT_g_pstRequestManager->m_uwRequestCount, ACT_k_RequestPoolCapacity);
    // The pool is exactly full at this point, and filling it must not itself be reported.
    EXPECT_FALSE(capture.contains(DBG_k_Error, "2048 requests"));
    // A move of 100 would stand out at once: the accepted ones add up to 2048 x 0.001 = 2.048.
    RqQueue(rig, {ACT_k_RequestMoveBy, 1, {0, 0, 100.0f}});
    EXPECT_TRUE(capture.contains(DBG_k_Error, "2048 requests"));
    EXPECT_EQ(ACT_g_pstRequestManager->m_uwRequestCount, ACT_k_RequestPoolCapacity);
    RqApply(rig);
    EXPECT_NEAR(rig.bones[1].T.z, 2.048f, 1e-3f) << "every accepted request applied, the refused one not";
    // The requests carry nothing, so the child of bone 1 stays where it was.
    EXPECT_EQ(rig.bones[2].T.z, 0.0f);

    // 512 objects have requests; the 513th is refused, a listed object still queues.
    ACT_fn_vClearRequestCounts(ACT_g_pstRequestManager);
    capture.clear();
    // The rigs are held by pointer because they cannot be copied or moved and the manager refers
    // to their objects by address.
    std::vector<std::unique_ptr<RqRig>> others;
    for (int i = 0; i < ACT_k_RequestObjectCapacity; ++i) {
        others.push_back(std::make_unique<RqRig>(std::vector<uint8_t>{0xFF}, false));
        RqQueue(*others.back(), {ACT_k_RequestMoveBy, 0, {1, 0, 0}});
    }
    EXPECT_EQ(ACT_g_pstRequestManager->m_uwObjectCount, ACT_k_RequestObjectCapacity);
    // The counts were cleared above, so this rig has lost its place in the object list and would
    // have to be the 513th.
    RqQueue(rig, {ACT_k_RequestMoveBy, 1, {1, 0, 0}});
    EXPECT_TRUE(capture.contains(DBG_k_Error, "512 objects"));
    EXPECT_EQ(rig.component->m_uwRequestHead, ACT_k_NoRequest);
    RqQueue(*others.front(), {ACT_k_RequestMoveBy, 0, {1, 0, 0}});
    EXPECT_EQ(ACT_g_pstRequestManager->m_uwRequestCount, ACT_k_RequestObjectCapacity + 1);
    // The first 512 requests took records 0 to 511, so the one just added is record 512. The first
    // rig's head, record 0, has to link to it.
    EXPECT_EQ(ACT_g_pstRequestManager->m_pstPool[others.front()->component->m_uwRequestHead].m_uwNext,
              ACT_k_RequestObjectCapacity);
}

TEST_F(AnimRequestsTest, ABoneThatLeftTheSkeletonIsDroppedAtTheApply) {
    kit::DbgCapture capture;
    RqRig rig({0xFF, 0, 1});
    // Bone 2 is valid at this moment, so the queue accepts it and the apply has to check again.
    // The request to be dropped stands at the head, so the second is reached only if the walk goes
    // on.
    RqQueue(rig, {ACT_k_RequestMoveTo, 2, {0, 9, 0}});
    RqQueue(rig, {ACT_k_RequestMoveTo, 1, {0, 8, 0}});
    rig.instance.m_ucBoneCount = 2;   // the visual now holds fewer bones
    RqApply(rig);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "bone 2 dropped"));
    EXPECT_EQ(rig.bones[2].T.y, 0.0f);
    EXPECT_EQ(rig.bones[1].T.y, 8.0f) << "the rest of the list still applies";
}

// ---- The task -------------------------------------------------------------------------------------------

std::vector<RqRig*> g_vRqWalked;
// The task is handed a walker instead of a list of objects. The walker must call visit for each
// object and pass the argument through unchanged.
void RqWalk(void (*visit)(OBJ_cl_GameObject*, void*), void* argument) {
    for (RqRig* rig : g_vRqWalked) visit(&rig->object, argument);
}

TEST_F(AnimRequestsTest, TheTaskAppliesTheWalkedObjectsAndEmptiesThePool) {
    RqRig walked({0xFF, 0}), outside({0xFF, 0});
    g_vRqWalked = {&walked};
    // The outside object queues first, so its chain starts at record 0. The task does not visit
    // it, so afterwards it still names that record although the counts are back at zero.
    RqQueue(outside, {ACT_k_RequestMoveTo, 1, {0, 2, 0}});
    RqQueue(walked, {ACT_k_RequestMoveTo, 1, {0, 1, 0}});
    ACT_fn_vAnimRequestsTask(&RqWalk, 0.05f, 0);
    EXPECT_EQ(ACT_g_fRequestTimeStep, 0.05f);
    EXPECT_EQ(walked.bones[1].T.y, 1.0f);
    EXPECT_EQ(outside.bones[1].T.y, 0.0f);
    EXPECT_EQ(ACT_g_pstRequestManager->m_uwRequestCount, 0);
    EXPECT_EQ(ACT_g_pstRequestManager->m_uwObjectCount, 0);

    // The object outside the walk still names last frame's records, which
    // the walked object reuses now: its old chain must neither link into
    // them nor be applied.
    RqQueue(walked, {ACT_k_RequestMoveTo, 1, {0, 3, 0}});
    // If this went by the object's old tail, it would be linked behind record 0, which now belongs
    // to the walked object, and applying that object would run into a foreign request.
    RqQueue(outside, {ACT_k_RequestMoveTo, 1, {0, 4, 0}});
    EXPECT_EQ(ACT_g_pstRequestManager->m_uwObjectCount, 2);
    EXPECT_EQ(ACT_g_pstRequestManager->m_pstPool[0].m_uwNext, ACT_k_NoRequest);
    RqApply(walked);
    EXPECT_EQ(walked.bones[1].T.y, 3.0f);
    RqApply(outside);
    EXPECT_EQ(outside.bones[1].T.y, 4.0f);

    // A world released with its animation reset forgets the chains queued so far.
    RqQueue(walked, {ACT_k_RequestMoveTo, 1, {0, 5, 0}});
    // The count is cleared before the task runs, so the request just queued is void and the bone
    // has to stay at 3 instead of going to 5.
    ACT_fn_vClearRequestCounts(ACT_g_pstRequestManager);
    ACT_fn_vAnimRequestsTask(&RqWalk, 0.05f, 0);
    EXPECT_EQ(walked.bones[1].T.y, 3.0f);
    EXPECT_EQ(walked.component->m_uwRequestHead, ACT_k_NoRequest);
    // The vector is global and points at rigs local to this test, so it is emptied before they go.
    g_vRqWalked.clear();
}

// ---- The natives ------------------------------------------------------------------------------------------

class AnimRequestNativesTest : public AnimRequestsTest {
protected:
    // The base class makes the manager that the natives queue into. The engine record names the
    // object they act on, since the calls carry no object argument.
    void SetUp() override {
        AnimRequestsTest::SetUp();
        engine = AI_fn_pNewEngineRecord();
        AI_g_pstEngine = engine;
        engine->m_pstCurrentObject = &rig.object;
    }
    void TearDown() override {
        AI_fn_vDeleteEngineRecord(engine);
        AI_g_pstEngine = nullptr;
        AnimRequestsTest::TearDown();
    }
    AI_Word Call(uint32_t id, const std::vector<AI_Word>& args) { return nativekit::Call(id, args); }
    AI_st_Engine* engine = nullptr;
    RqRig rig{{0xFF, 0}};
};

TEST_F(AnimRequestNativesTest, EachRequestNativeQueuesItsKindForTheCurrentObject) {
    MATH_st_Vector a{0, 1, 0}, b{0, 0, 1};
    // Arguments reach the natives as words, the vectors by pointer, so both vectors have to live
    // until the call returns.
    const AI_Word pa = AI_fn_ulPointerWord(&a), pb = AI_fn_ulPointerWord(&b), speed = AI_fn_ulFloatWord(0.5f);
    struct Case {
        uint32_t id;
        std::vector<AI_Word> args;
        // The first two natives take space and flags in one word: 0x81 gives space 1 with carry,
        // 0x00 space 0 without. The other five take them as two arguments, so 1, 1 means the same
        // as 0x81.
        uint8_t kind, space, flags;
        uint16_t selectors;
        bool hasB;
    } cases[] = {
        {0x518, {1, 0x0312, pa, pb, speed, 0x81}, ACT_k_RequestAimTwoVectors, 1, ACT_k_RequestCarry, 0x0312, true},
        {0x51C, {1, 0x0123, pa, pb, speed, 0x00}, ACT_k_RequestAimUpVector, 0, 0, 0x0123, true},
        {0x519, {1, 0x0123, pa, speed, 1, 1}, ACT_k_RequestAimKeepUp, 1, ACT_k_RequestCarry, 0x0123, false},
        {0x51A, {1, 0x0213, pa, speed, 0, 0}, ACT_k_RequestAimKeepLevel, 0, 0, 0x0213, false},
        {0x51B, {1, 0x0123, pa, speed, 2, 0}, ACT_k_RequestYawToward, 2, 0, 0x0123, false},
        {0x51E, {1, pa, speed, 1, 0}, ACT_k_RequestMoveTo, 1, 0, ACT_k_RequestIdentityAxes, false},
        {0x51F, {1, pa, speed, 0, 1}, ACT_k_RequestMoveBy, 0, ACT_k_RequestCarry, ACT_k_RequestIdentityAxes, false},
    };
    for (const Case& c : cases) {
        // Clearing the counts makes the next request land in record 0, where the checks below look
        // for it.
        ACT_fn_vClearRequestCounts(ACT_g_pstRequestManager);
        Call(c.id, c.args);
        ASSERT_EQ(ACT_g_pstRequestManager->m_uwRequestCount, 1) << std::hex << c.id;
        const ACT_st_AnimRequest& r = ACT_g_pstRequestManager->m_pstPool[0];
        EXPECT_EQ(r.m_ucKind, c.kind) << std::hex << c.id;
        EXPECT_EQ(r.m_ucBone, 1);
        EXPECT_EQ(r.m_ucSpace, c.space) << std::hex << c.id;
        EXPECT_EQ(r.m_ucFlags, c.flags) << std::hex << c.id;
        EXPECT_EQ(r.m_uwAxisSelectors, c.selectors) << std::hex << c.id;
        EXPECT_EQ(r.m_fSpeed, 0.5f);
        EXPECT_EQ(r.m_pfnHandler, ACT_fn_pfnGetRequestHandler(c.kind));
        RqExpectVector(r.m_stA, a, "A");
        // Natives that take no second vector have to leave B at zero.
        RqExpectVector(r.m_stB, c.hasB ? b : MATH_st_Vector{0, 0, 0}, "B");
        // The request is not applied here, so the object's chain is emptied by hand before the
        // next case.
        rig.component->m_uwRequestHead = rig.component->m_uwRequestTail = ACT_k_NoRequest;
    }
}

TEST_F(AnimRequestNativesTest, ApplyRequestsActsAtOnce) {
    MATH_st_Vector target{0, 6, 0};
    // The words are bone, target, speed, space and carry. Speed 0 sets no limit, so a single apply
    // reaches the target.
    Call(0x51E, {1, AI_fn_ulPointerWord(&target), AI_fn_ulFloatWord(0.0f), 1, 0});
    EXPECT_EQ(rig.bones[1].T.y, 0.0f) << "queued only";
    Call(0x520, {});
    EXPECT_EQ(rig.bones[1].T.y, 6.0f);
    EXPECT_EQ(rig.component->m_uwRequestHead, ACT_k_NoRequest);
}

// 0x522 yaws each listed node about its own Z, 0x523 aims it keeping its
// up axis: straight up, the yaw has nothing to turn toward and the aim
// pitches the node. A list or a direction that cannot be read turns nothing.
TEST_F(AnimRequestNativesTest, ChainNativesTurnTheListedNodesAtOnce) {
    const uint8_t list[] = {1, 1};   // its length, then node 1
    const MATH_st_Vector up{0, 0, 1}, ahead{1, 0, 0};
    const std::vector<MATH_st_Matrix> before = rig.bones;
    Call(0x522, {AI_fn_ulPointerWord(list), AI_fn_ulPointerWord(&up), 0, 0, 0, ACT_k_RequestSpaceObject});
    EXPECT_EQ(std::memcmp(before.data(), rig.bones.data(), before.size() * sizeof(MATH_st_Matrix)), 0);
    // Y is sent along the node's up axis, so Z cannot be kept as well; the current X is kept in
    // its place, as with kind 2 along Z.
    Call(0x523, {AI_fn_ulPointerWord(list), AI_fn_ulPointerWord(&up), 0, 0, 0, ACT_k_RequestSpaceObject});
    RqExpectVector(rig.bones[1].Y, {0, 0, 1}, "aimed up");
    RqExpectVector(rig.bones[1].X, {1, 0, 0}, "its X kept");
    RqExpectVector(rig.bones[1].T, before[1].T, "in place");
    // The aim changed the node, so the pose is put back for the next native to start from identity
    // axes.
    rig.bones = before;
    rig.instance.m_pstBones = rig.bones.data();
    Call(0x522, {AI_fn_ulPointerWord(list), AI_fn_ulPointerWord(&ahead), 0, 0, 0, ACT_k_RequestSpaceObject});
    RqExpectVector(rig.bones[1].Y, {1, 0, 0}, "yawed toward +X");
    EXPECT_EQ(std::memcmp(&before[0], &rig.bones[0], sizeof(MATH_st_Matrix)), 0) << "not listed";
    EXPECT_EQ(rig.component->m_uwRequestHead, ACT_k_NoRequest) << "nothing queued";

    rig.bones = before;
    rig.instance.m_pstBones = rig.bones.data();
    {
        kit::DbgCapture capture;
        // The first call has a null list and the second a null direction; neither may be read
        // through.
        Call(0x522, {0, AI_fn_ulPointerWord(&ahead), 0, 0, 0, ACT_k_RequestSpaceObject});
        Call(0x523, {AI_fn_ulPointerWord(list), 0, 0, 0, 0, ACT_k_RequestSpaceObject});
        EXPECT_FALSE(capture.lines(DBG_k_Error).empty());
    }
    EXPECT_EQ(std::memcmp(before.data(), rig.bones.data(), before.size() * sizeof(MATH_st_Matrix)), 0);
}

TEST_F(AnimRequestNativesTest, ParameterNativesReadAndWriteTheJointControlWords) {
    float block[9] = {};
    Call(0x524, {AI_fn_ulPointerWord(block)});
    EXPECT_EQ(block[0], 1.0f);
    EXPECT_EQ(block[3], 0.0f);
    EXPECT_EQ(block[6], 1.0f);
    const float written[9] = {2, 3, 4, 5, 6, 7, 0.5f, 0, 0};
    Call(0x525, {AI_fn_ulPointerWord(written)});
    // Entry 1 of the block is the second scale, and entry 6 is the weight.
    EXPECT_EQ(rig.component->m_stJointParameters.m_afScale[1], 3.0f);
    EXPECT_EQ(rig.component->m_stJointParameters.m_fWeight, 0.5f);
    EXPECT_EQ(rig.component->m_stJointParameters.m_aucBytes[1], 1) << "the tenth word is not part of the block";

    Call(0x527, {0x1F7});
    // Of 0x1F7 just the low byte comes back.
    EXPECT_EQ(Call(0x528, {}), 0xF7u);
    // The cases build on one another, so their order matters. Bits are set before others are
    // cleared: from 0x5, setting 0x2 gives 0x7 and clearing 0x4 leaves 0x3. With 0x7 in both,
    // clearing wins. Setting 0x8 changes nothing, as it lies outside the low three bits.
    struct Case {
        AI_Word set, clear, want;
    } cases[] = {{0x0, 0x7, 0x0}, {0x5, 0x0, 0x5}, {0x2, 0x4, 0x3}, {0x7, 0x7, 0x0}, {0x8, 0x0, 0x0}};
    for (const Case& c : cases) {
        EXPECT_EQ(Call(0x529, {c.set, c.clear}), c.want) << c.set << " " << c.clear;
        EXPECT_EQ(Call(0x52A, {}), c.want);
    }
}

// ---- Relocation -----------------------------------------------------------------------------------------

void RqRelocate(uint32_t) {
    // The heap first puts the manager's new address into the global; only then can the pointers
    // inside the manager be corrected through it.
    MEM_fn_vRelocate(ACT_g_pstRequestManager);
    ACT_fn_vRelocateRequestManager(ACT_g_pstRequestManager);
}

bool RqCompactAndApply() {
    RqRig rig({0xFF, 0, 1});   // below the hole: it stays where it is
    void* hole = compactionkit::takeCompactionHole();
    // Made after the hole was taken, so that the manager and its pool lie above it and get moved.
    // This runs outside the fixture, hence the time step is set here too.
    ACT_g_pstRequestManager = ACT_fn_pstNewRequestManager();
    ACT_g_fRequestTimeStep = 0.1f;
    // This moves bone 1 from (1, 0, 0) to (0, 1, 0) and carries bone 2 along to (1, 1, 0); the
    // next request lifts bone 2 to z = 1. Bone 2 reaches both values only if the link between the
    // two records survives the move.
    RqQueue(rig, {ACT_k_RequestMoveTo, 1, {0, 1, 0}, {}, 0.0f, ACT_k_RequestSpaceObject, ACT_k_RequestCarry});
    RqQueue(rig, {ACT_k_RequestMoveBy, 2, {0, 0, 1}});
    const void* oldManager = ACT_g_pstRequestManager;
    const void* oldPool = ACT_g_pstRequestManager->m_pstPool;
    compactionkit::compactThroughHole(hole, &RqRelocate);
    MEM_g_stServices = MEM_k_stDefaultServices;
    KIT_CHECK(ACT_g_pstRequestManager != oldManager, "the manager moved");
    KIT_CHECK(ACT_g_pstRequestManager->m_pstPool != oldPool, "the pool moved");
    // The rig itself is not moved, so the entry must still hold the same address even though the
    // manager has a new one.
    KIT_CHECK(ACT_g_pstRequestManager->m_ppoObjects[0] == &rig.object, "the object list still names the object");
    RqApply(rig);
    KIT_CHECK(std::fabs(rig.bones[1].T.y - 1.0f) < kRqTolerance && std::fabs(rig.bones[2].T.y - 1.0f) < kRqTolerance &&
                  std::fabs(rig.bones[2].T.z - 1.0f) < kRqTolerance,
              "the chain applies after the move");
    ACT_fn_vFreeRequestManager(ACT_g_pstRequestManager);
    ACT_g_pstRequestManager = nullptr;
    return true;
}

TEST(AnimRequestsRelocation, TheManagerAndItsPoolMoveWithTheirChains) {
    // The manager is dropped before the child starts, since the check function makes its own above
    // the hole.
    ACT_fn_vFreeRequestManager(ACT_g_pstRequestManager);
    ACT_g_pstRequestManager = nullptr;
    KIT_EXPECT_PASSES_IN_CHILD(RqCompactAndApply);
}

}  // namespace
