// The joint-controller natives as AI code calls them: node lookup by id or
// raw index, targets counted except the owner, controllers replaced in their
// slot, the weight and body look-at settings, the rest orientation from
// angles, what a missing set, slot or kind leaves alone, and the block's
// constant answers and command line.
#include <cstring>
#include <string>
#include <vector>

#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/game/animation/joints/JOC.h"
#include "tests/engine/game/animation/joints/JocRigKit.h"
#include "tests/kit/Kit.h"

namespace {

using jocrig::Rig;

class JointNativesTest : public jocrig::JointTest {
protected:
    template <class T> static T* In(Rig& r, uint32_t slot) {
        return dynamic_cast<T*>(r.Set()->m_ppoSlots[slot]);
    }
};

TEST_F(JointNativesTest, NodesAreFoundByIdOrTakenAsRawIndexes) {
    Rig r({{255, {0, 0, 0}}, {0, {0, 1, 0}}, {1, {0, 2, 0}}});
    Call(&r.object, 0x9A6, {4});
    struct Case {
        AI_Word key, raw;
        uint8_t stored;
    };
    const Case cases[] = {{101, 0, 1}, {102, 0, 2}, {999, 0, 255}, {1, 0, 255}, {2, 1, 2}, {300, 1, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "key " << c.key << " raw " << c.raw);
        Call(&r.object, 0x9C0, {0, c.key, 100, c.raw});
        auto* copy = In<JOC_cl_CopyRot>(r, 0);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->m_ucSource, c.stored);
    }
    // The twist's three node bytes take node 1, node 3 and node 2.
    Call(&r.object, 0x9BB, {1, 100, 101, 102, 0});
    auto* twist = In<JOC_cl_Twist>(r, 1);
    ASSERT_NE(twist, nullptr);
    EXPECT_EQ(twist->m_ucTwisted, 0);
    EXPECT_EQ(twist->m_ucReference, 2);
    EXPECT_EQ(twist->m_ucTarget, 1);
}

TEST_F(JointNativesTest, TargetsAreCountedExceptTheOwnerAndReleasedWithTheirController) {
    Rig r({{255, {0, 0, 0}}, {0, {0, 1, 0}}, {1, {0, 2, 0}}});
    Rig first({{255, {0, 0, 0}}}), second({{255, {0, 0, 0}}});
    Call(&r.object, 0x9A6, {2});
    // A look-at following the first target, then a second look-at in its
    // slot: the first is destroyed and its target released.
    Call(&r.object, 0x9B3, {0, 101, 1, 2, 0});
    Call(&r.object, 0x9B4, {0, 0, P(&first.object)});
    EXPECT_EQ(first.object.m_uwReferenceCount, 101);
    Call(&r.object, 0x9B3, {0, 102, 1, 2, 0});
    EXPECT_EQ(first.object.m_uwReferenceCount, 100);
    Call(&r.object, 0x9B4, {0, 1, P(&second.object)});
    EXPECT_EQ(second.object.m_uwReferenceCount, 101);
    auto* look = In<JOC_cl_LookAt>(r, 0);
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(look->m_apoTargets[1], &second.object);
    EXPECT_EQ(look->m_ucBone, 2);

    // A two-bone target on the owner takes no reference; on another object
    // one, released when replaced.
    Call(&r.object, 0x9A7, {1, 100, 101, 102, 0});
    Call(&r.object, 0x9AA, {1, P(&r.object), 102, 0});
    auto* ik = In<JOC_cl_Ik2Bones>(r, 1);
    ASSERT_NE(ik, nullptr);
    EXPECT_EQ(ik->m_poTarget, &r.object);
    EXPECT_EQ(ik->m_ucTargetBone, 2);
    EXPECT_EQ(r.object.m_uwReferenceCount, 100);
    Call(&r.object, 0x9AA, {1, P(&first.object), 100, 0});
    EXPECT_EQ(first.object.m_uwReferenceCount, 101);
    EXPECT_EQ(ik->m_ucTargetBone, 0) << "looked up in the target's skeleton";
    EXPECT_EQ(r.object.m_uwReferenceCount, 100);
    const MATH_st_Matrix goal = MATH_g_stIdentityMatrix;
    Call(&r.object, 0x9A9, {1, P(&goal)});
    EXPECT_EQ(first.object.m_uwReferenceCount, 100) << "a target matrix lets the object go";
    EXPECT_EQ(ik->m_poTarget, nullptr);
    JOC_fn_vDeleteControllerSet(JOC_g_pstManager, r.Set());
    EXPECT_EQ(second.object.m_uwReferenceCount, 100);
}

TEST_F(JointNativesTest, WeightsLimitsAndTheRestOrientationAreStored) {
    Rig r({{255, {0, 0, 0}}, {0, {0, 1, 0}}});
    Call(&r.object, 0x9A6, {3});
    Call(&r.object, 0x9B3, {0, 101, 1, 2, 0});
    auto* look = In<JOC_cl_LookAt>(r, 0);
    ASSERT_NE(look, nullptr);
    // Blend time 0 takes the target at once; another keeps the current value.
    Call(&r.object, 0x9B8, {0, F(0.25f), F(0.0f)});
    EXPECT_FLOAT_EQ(look->m_stTargetBlend.m_fValue, 0.25f);
    Call(&r.object, 0x9B8, {0, F(0.75f), F(0.5f)});
    EXPECT_FLOAT_EQ(look->m_stTargetBlend.m_fTarget, 0.75f);
    EXPECT_FLOAT_EQ(look->m_stTargetBlend.m_fValue, 0.25f);
    Call(&r.object, 0x9AB, {0, F(0.5f), F(0.0f)});
    EXPECT_FLOAT_EQ(look->Weight(), 0.5f);
    // Angles (0, 0, 0) give the quaternion (0, 0, 0, -1).
    look->m_stRestRotation = {1, 2, 3, 4};
    const MATH_st_Vector zero{0, 0, 0};
    Call(&r.object, 0x9B6, {0, P(&zero), F(0.5f)});
    EXPECT_FLOAT_EQ(look->m_stRestRotation.x, 0.0f);
    EXPECT_FLOAT_EQ(look->m_stRestRotation.y, 0.0f);
    EXPECT_FLOAT_EQ(look->m_stRestRotation.z, 0.0f);
    EXPECT_FLOAT_EQ(look->m_stRestRotation.w, -1.0f);
    EXPECT_FLOAT_EQ(look->m_fLimitAngle, 0.5f);

    // Each limit with twice its square root beside it: 4 gives 4 and 4.
    Call(&r.object, 0x9C8, {1, 0, 1, 255});
    Call(&r.object, 0x9CB, {1, F(4.0f), F(1.0f), F(0.25f), F(0.0f)});
    auto* body = In<JOC_cl_BodyLookAt>(r, 1);
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->m_stHipsSpring.m_fK, 4.0f);
    EXPECT_FLOAT_EQ(body->m_stHipsSpring.m_fC, 4.0f);
    EXPECT_FLOAT_EQ(body->m_stSpineSpring.m_fC, 2.0f);
    EXPECT_FLOAT_EQ(body->m_stNeckSpring.m_fC, 1.0f);
    EXPECT_FLOAT_EQ(body->m_stLimitSpring.m_fC, 0.0f);
}

// Without a set, with a slot not below the count or a controller of another
// kind, nothing changes and the answer is neutral.
TEST_F(JointNativesTest, AMissingSetSlotOrKindChangesNothing) {
    Rig r({{255, {0, 0, 0}}});
    Rig target({{255, {0, 0, 0}}});
    kit::DbgCapture capture;
    Call(&r.object, 0x9B3, {0, 100, 1, 2, 0});
    Call(&r.object, 0x9B4, {0, 0, P(&target.object)});
    EXPECT_EQ(r.Set(), nullptr);
    EXPECT_EQ(target.object.m_uwReferenceCount, 100) << "a refused look-at holds nothing";
    Call(&r.object, 0x9A6, {2});
    Call(&r.object, 0x9B3, {2, 100, 1, 2, 0});
    Call(&r.object, 0x9B4, {2, 0, P(&target.object)});
    EXPECT_EQ(target.object.m_uwReferenceCount, 100);
    Call(&r.object, 0x9BB, {0, 100, 100, 100, 0});
    auto* twist = In<JOC_cl_Twist>(r, 0);
    ASSERT_NE(twist, nullptr);
    const float factor = twist->m_fFactor;
    Call(&r.object, 0x9B8, {0, F(0.25f), F(0.0f)});
    Call(&r.object, 0x9CB, {0, F(4.0f), F(4.0f), F(4.0f), F(4.0f)});
    Call(&r.object, 0x9B4, {0, 0, P(&target.object)});
    EXPECT_EQ(Call(&r.object, 0x9B9, {0}), 0u);
    EXPECT_EQ(Call(&r.object, 0x9B9, {7}), 0u);
    Call(&r.object, 0x9BC, {9, 1, F(3.0f)});
    EXPECT_EQ(target.object.m_uwReferenceCount, 100);
    EXPECT_EQ(In<JOC_cl_Twist>(r, 0), twist);
    EXPECT_FLOAT_EQ(twist->m_fFactor, factor);
    EXPECT_EQ(r.Set()->m_ppoSlots[1], nullptr);
    // An object without an animation component gets no set at all.
    OBJ_cl_GameObject bare{};
    bare.m_uwReferenceCount = 1;
    Call(&bare, 0x9A6, {2});
    Call(&bare, 0x9B3, {0, 100, 1, 2, 0});
    EXPECT_EQ(Call(&bare, 0x9B9, {0}), 0u);
    EXPECT_EQ(JOC_fn_pstGetObjectSet(&bare), nullptr);
    // Each refusal was said as a line of its own.
    const std::vector<std::string> errors = capture.lines(DBG_k_Error);
    EXPECT_GE(errors.size(), 4u);
    for (const std::string& line : errors) EXPECT_TRUE(!line.empty() && line.back() == '\n') << line;
}

TEST_F(JointNativesTest, TheBlockAnswersConstantsAndTheKeptCommandLine) {
    EXPECT_EQ(Call(nullptr, 0xC47), 1u);
    EXPECT_EQ(Call(nullptr, 0xC48), 0u);
    AI_g_pstTempStringPool = AI_fn_pNewTempStringPool();
    const auto saved = AI_g_stNativeServices.m_pfnCommandLine;
    struct Case {
        const char* (*line)();
        std::string expected;
    };
    static const std::string s_long(600, 'x');
    const Case cases[] = {
        {[]() -> const char* { return "kolm.exe /bgl Kolm.big"; }, "kolm.exe /bgl Kolm.big"},
        {[]() -> const char* { return s_long.c_str(); }, std::string(511, 'x')},
        {[]() -> const char* { return nullptr; }, ""},
        {AI_k_stDefaultNativeServices.m_pfnCommandLine, ""},
    };
    for (const Case& c : cases) {
        AI_g_stNativeServices.m_pfnCommandLine = c.line;
        const auto* text = AI_fn_pWordAs<const char>(Call(nullptr, 0xC49));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), c.expected);
        AI_fn_vReleaseTempString(text);
    }
    AI_g_stNativeServices.m_pfnCommandLine = saved;
    AI_fn_vFreeTempStringPool();
}

}  // namespace
