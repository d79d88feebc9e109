// The shape and joint natives on a running scene: the mask words they
// post, the sizes the layer takes by shape kind, shape selection, and the
// joints released, missing or read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/simulation/physics/PHY_Dynamics.h"
#include "engine/simulation/physics/PHY.h"
#include "engine/simulation/physics/PHY_Collision.h"
#include "tests/ai/natives/PhysicsNativesKit.h"

namespace shape_joint_natives_test {

using physnatkit::Bodies;
using physnatkit::Call;
using physnatkit::DynObject;
using physnatkit::F;
using physnatkit::P;
using physnatkit::PhysicsNatives;
using physnatkit::Recorded;
using physnatkit::W;
using physnatkit::Words;

// Two bodies; body 0 carries a sphere (shape id 0), body 1 a box (shape id
// 1), both from the object's collision primitives.
class ShapeNatives : public PhysicsNatives {
protected:
    void SetUp() override {
        PhysicsNatives::SetUp();
        dynwrite::Config c = Bodies({0x02, 0x02});
        c.parts = {dynwrite::part(0, 0x80, 0), dynwrite::part(1, 0x80, 1)};
        for (PHY_st_PartDef& p : c.parts) p.m_fDensity = 1.0f;
        o = std::make_unique<DynObject>(std::vector<dynwrite::Config>{c});
        set = PHY_fn_pstNewShapeSet(2);
        ++set->m_uwReferenceCount;
        PHY_fn_vSetShape(set, physkit::NewPrimitive(COL_k_PrimSphere, {0.0f, 0.0f, 0.0f, 0.5f}), 0);
        PHY_fn_vSetShape(set, physkit::NewPrimitive(COL_k_PrimBox, {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f}), 1);
        o->UseShapeSet(set);
        Use(*o);
        ASSERT_NE(Sphere(), nullptr);
        ASSERT_NE(Box(), nullptr);
    }
    void TearDown() override {
        AI_g_pstEngine->m_pstCurrentObject = nullptr;
        o.reset();
        PHY_fn_vReleaseShapeSet(set);
        PhysicsNatives::TearDown();
    }
    PHY_st_ShapeInstance* Sphere() const { return o->state()->m_ppstParts[0]; }
    PHY_st_ShapeInstance* Box() const { return o->state()->m_ppstParts[1]; }
    static PHY_tdul_Word S(const PHY_st_ShapeInstance* s) { return PHY_fn_ulWordOfPointer(s); }

    std::unique_ptr<DynObject> o;
    PHY_st_ShapeSet* set = nullptr;
};

TEST_F(ShapeNatives, MaskEditPostsTheWholeMaskInTheCommandOrder) {
    uint32_t* mask = Sphere()->m_aulGroupsMask;
    mask[0] = 0x1234, mask[1] = 0x5, mask[2] = 0x6, mask[3] = 0x7;
    // Command 12 takes each pair high word first.
    EXPECT_EQ(Recorded([] { Call(0x70D, {0, 0x01, 0, 0xFF, 0}); }), (Words{12, S(Sphere()), 0x5, 0x1201, 0x7, 0x6}));
    EXPECT_EQ(Recorded([] { Call(0x710, {0, 0x10, 0x20, 0x6, 0}); }), (Words{12, S(Sphere()), 0x5, 0x1234, 0x27, 0x10}));
    // Once run, the readers see the new words.
    Call(0x70D, {0, 0x01, 0, 0xFF, 0});
    EXPECT_EQ(Call(0x714, {0}), 0x1201u);
    EXPECT_EQ(Call(0x713, {0}), 0x5u);
    EXPECT_EQ(Call(0x712, {0}), 0x6u);
    EXPECT_EQ(Call(0x711, {0}), 0x7u);
}

TEST_F(ShapeNatives, ShapesAreChosenByIndexIdOrSecondId) {
    Box()->m_ucSecondIndex = 9;
    const struct {
        uint32_t id;
        AI_Word selector;
        const char* what;
        bool found;
    } cases[] = {
        {0x70D, 1, "index 1", true},   {0x70B, 1, "shape id 1", true},  {0x70C, 9, "second id 9", true},
        {0x70D, 2, "index 2", false},  {0x70B, 7, "shape id 7", false}, {0x70C, 1, "second id 1", false},
    };
    for (const auto& k : cases) {
        const Words w = Recorded([&] { Call(k.id, {k.selector, 0x100, 0, 0, 0}); });
        if (k.found) EXPECT_EQ(w.size() > 1 ? w[1] : 0, S(Box())) << k.what;
        else EXPECT_TRUE(w.empty()) << k.what;
    }
    EXPECT_EQ(Call(0x715, {9, 1}), 1u);
    EXPECT_EQ(Call(0x715, {1, 0}), 1u);
    EXPECT_EQ(Call(0x716, {1, 0}), Box()->m_ucPartIndex);
    EXPECT_EQ(Call(0x715, {9, 0}), 255u);
    EXPECT_EQ(Call(0x716, {3, 1}), 255u);
}

// The layer takes a size only for its own kind; a box reads back twice the
// vector it was given.
TEST_F(ShapeNatives, SizesGoToTheirOwnKindOfShapeOnly) {
    MATH_st_Vector before;
    PHY_fn_vGetShapeBoxDimensions(Box(), &before);
    EXPECT_EQ(Recorded([] { Call(0x717, {1, F(3.0f)}); }), (Words{7, S(Box()), W(3.0f)}));
    Call(0x717, {1, F(3.0f)});
    EXPECT_EQ(AI_fn_fWordFloat(Call(0x71A, {1})), 0.0f);
    MATH_st_Vector after;
    PHY_fn_vGetShapeBoxDimensions(Box(), &after);
    EXPECT_EQ(after.x, before.x);

    const MATH_st_Vector size{1.0f, 2.0f, 3.0f};
    Call(0x718, {1, P(&size)});
    MATH_st_Vector got{};
    Call(0x71B, {1, P(&got)});
    EXPECT_EQ(got.x, 2.0f);
    EXPECT_EQ(got.y, 4.0f);
    EXPECT_EQ(got.z, 6.0f);
    // A sphere ignores the box size; its radius reads back.
    Call(0x718, {0, P(&size)});
    EXPECT_EQ(AI_fn_fWordFloat(Call(0x71A, {0})), 0.5f);
    EXPECT_EQ(AI_fn_fWordFloat(Call(0x71C, {0})), 0.0f);
    // An id naming no box leaves the caller's vector as it was.
    for (AI_Word id : {AI_Word(0), AI_Word(5)}) {
        MATH_st_Vector kept{7.0f, 7.0f, 7.0f};
        Call(0x71B, {id, P(&kept)});
        EXPECT_EQ(kept.x, 7.0f) << id;
    }
}

TEST_F(ShapeNatives, ShapeSurfaceWordsComeFromThePrimitive) {
    COL_st_Primitive* prim = PHY_fn_pstGetShape(set, 1);
    for (uint16_t i = 0; i < 8; ++i) prim->m_auwSurfaceIds[i] = uint16_t(100 + i);
    EXPECT_EQ(Call(0x1C9, {1, 2, 0}), 102u);
    EXPECT_EQ(Call(0x1C9, {1, 40, 0}), 107u);
    EXPECT_EQ(Call(0x1C9, {4, 0, 0}), 0xFFFFu);
    // A shape without an entry (a mesh shape) has no mesh here.
    Box()->m_ucShapeIndex = 255;
    EXPECT_EQ(Call(0x1C9, {1, 0, 0}), 0xFFFFu);
    Box()->m_ucShapeIndex = 1;
    // Shape collision switches need the object's collision primitives.
    EXPECT_EQ(Recorded([] { Call(0x174, {1, 0}); }), (Words{5, S(Box()), 1}));
    o->object.m_ulIdentity &= ~OBJ_k_Id_ShapeSet;
    EXPECT_TRUE(Recorded([] { Call(0x174, {1, 0}); }).empty());
    o->object.m_ulIdentity |= OBJ_k_Id_ShapeSet;
}

// ---- Joints -----------------------------------------------------------------------------------

class JointNatives : public PhysicsNatives {};

TEST_F(JointNatives, ReleasedJointsAreCountedAndThenMissing) {
    dynwrite::Config c = Bodies({0x02, 0x02, 0x02});
    c.joints = {dynwrite::joint(1, 0, 1), dynwrite::joint(1, 1, 2), dynwrite::joint(0, 0, 2)};
    DynObject o({c});
    Use(o);
    EXPECT_EQ(Call(0x71E), 3u);
    EXPECT_EQ(Call(0x729), 0u);
    MATH_st_Vector info{};
    EXPECT_EQ(Call(0x728, {1, P(&info)}), 1u);
    EXPECT_EQ(info.x, float(NX_JOINT_REVOLUTE));
    EXPECT_EQ(info.y, 1.0f);
    EXPECT_EQ(info.z, 2.0f);

    Call(0x72A, {1, F(40.0f)});
    EXPECT_EQ(AI_fn_fWordFloat(Call(0x72B, {1})), 40.0f);
    Call(0x72E, {1});
    Call(0x72E, {1});
    PHY_fn_vFlushCommands();
    EXPECT_EQ(Call(0x729), 1u);
    Call(0x72E, {2});
    EXPECT_EQ(Call(0x729), 2u);
    // A released joint reads as missing: false and zeros, setters do nothing.
    info = {9.0f, 9.0f, 9.0f};
    EXPECT_EQ(Call(0x728, {1, P(&info)}), 0u);
    EXPECT_EQ(info.x, 0.0f);
    EXPECT_EQ(AI_fn_fWordFloat(Call(0x72B, {1})), 0.0f);
    MATH_st_Vector axis{9.0f, 9.0f, 9.0f};
    Call(0x722, {1, P(&axis)});
    EXPECT_EQ(axis.x, 0.0f);
    EXPECT_EQ(Call(0x71E), 3u);
    AI_g_pstEngine->m_pstCurrentObject = nullptr;
}

TEST_F(JointNatives, JointSettingsReachTheLayerJoint) {
    dynwrite::Config c = Bodies({0x02, 0x02});
    c.joints = {dynwrite::joint(1, 0, 1)};
    DynObject o({c});
    Use(o);
    auto* r = static_cast<PHY_st_JointRecord*>(PHY_fn_pGetJointInstance(o.dynamics, 0));
    ASSERT_NE(r, nullptr);
    const MATH_st_Vector axis{0.0f, 1.0f, 0.0f}, anchor{1.0f, 2.0f, 3.0f};
    Call(0x721, {0, P(&axis)});
    Call(0x723, {0, P(&anchor)});
    MATH_st_Vector got{};
    Call(0x724, {0, P(&got)});
    EXPECT_FLOAT_EQ(got.z, 3.0f);
    Call(0x722, {0, P(&got)});
    EXPECT_FLOAT_EQ(got.y, 1.0f);
    // Limits from two vectors, then from an axis and a value.
    const MATH_st_Vector low{-10.0f, 0.0f, 0.0f}, high{20.0f, 0.0f, 0.0f};
    Call(0x71F, {0, P(&low), P(&high)});
    MATH_st_Vector gotLow{}, gotHigh{};
    PHY_fn_vGetJointLimits(r, &gotLow, &gotHigh);
    EXPECT_NEAR(gotLow.x, -10.0f, 1e-4f);
    EXPECT_NEAR(gotHigh.x, 20.0f, 1e-4f);
    Call(0x720, {0, P(&axis), F(15.0f)});
    PHY_fn_vGetJointLimits(r, &gotLow, &gotHigh);
    EXPECT_NEAR(gotLow.x, -15.0f, 1e-4f);
    EXPECT_NEAR(gotHigh.x, 15.0f, 1e-4f);
    // Spring target (degrees), damper and constant.
    Call(0x725, {0, 1});
    Call(0x726, {0, F(30.0f), F(2.0f), F(50.0f)});
    EXPECT_FLOAT_EQ(PHY_fn_fGetJointSpringStiffness(r), 50.0f);
    EXPECT_FLOAT_EQ(PHY_fn_fGetJointDamping(r), 2.0f);
    MATH_st_Vector spring{};
    PHY_fn_vGetJointSpringVector(r, &spring);
    EXPECT_NEAR(spring.y, 30.0f, 1e-3f);
    AI_g_pstEngine->m_pstCurrentObject = nullptr;
}

// The two vector getters have nothing to give: the caller's buffer gets the
// zero vector rather than staying unwritten.
TEST_F(JointNatives, VectorGettersWriteZeroForAnExistingJoint) {
    dynwrite::Config c = Bodies({0x02, 0x02});
    c.joints = {dynwrite::joint(1, 0, 1)};
    DynObject o({c});
    Use(o);
    for (uint32_t id : {0x730u, 0x731u}) {
        for (AI_Word joint : {AI_Word(0), AI_Word(4)}) {
            MATH_st_Vector v{5.0f, 5.0f, 5.0f};
            Call(id, {P(&v), joint});
            EXPECT_EQ(v.x, 0.0f) << std::hex << id << " joint " << joint;
            EXPECT_EQ(v.z, 0.0f);
        }
    }
    AI_g_pstEngine->m_pstCurrentObject = nullptr;
}

}  // namespace shape_joint_natives_test
