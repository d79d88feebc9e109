// The Verlet soft-object and ragdoll natives: the chain and sheet builders'
// particles, flags, links and actors, the entries they refuse, and the
// ragdoll templates and ragdoll of the current object.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/simulation/physics/PHY.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "tests/ai/natives/PhysicsNativesKit.h"

namespace soft_body_natives_test {

using physnatkit::Bodies;
using physnatkit::Call;
using physnatkit::DynObject;
using physnatkit::F;
using physnatkit::P;
using physnatkit::PhysicsNatives;

// Drives the natives that build and edit soft objects and ragdolls by number through Call, then
// reads the pool, the template table and the current object's state directly to see what each call
// wrote. The fixture owns the shared globals: a fresh object pool, a fresh template table and a
// carrier object made current, to which the actors and the ragdoll attach. Builders answer an
// entry below 0x80 or the refusal 254, so the tests check the entry before looking up the object
// behind it.
class SoftBodyNatives : public PhysicsNatives {
protected:
    // The pool and the template table must exist before any native runs. Call 0x8B0 drops the
    // template selection, so one made by an earlier test can't receive this test's writes.
    void SetUp() override {
        PhysicsNatives::SetUp();
        VRL_g_pstPool = VRL_fn_pstNewPool();
        VRL_fn_vInitPool();
        RAG_fn_vAllocTemplateTable();
        Call(0x8B0, {});
        carrier = std::make_unique<DynObject>(std::vector<dynwrite::Config>{Bodies({0x02})});
        Use(*carrier);
    }
    // The current object is cleared before the carrier is destroyed, so the engine never points at
    // a dead object, and the base fixture goes down last.
    void TearDown() override {
        VRL_fn_vFreePool(VRL_g_pstPool);
        VRL_g_pstPool = nullptr;
        AI_g_pstEngine->m_pstCurrentObject = nullptr;
        carrier.reset();
        RAG_fn_vFreeTemplateTable();
        PhysicsNatives::TearDown();
    }
    static MATH_st_Matrix At(float x, float y, float z) {
        MATH_st_Matrix m = MATH_g_stIdentityMatrix;
        m.T = {x, y, z};
        return m;
    }
    // A soft object stores indexes into the pool's link array, not pointers, so a slot takes two
    // lookups.
    static const VRL_st_Link& Link(const VRL_st_SoftObject* o, uint32_t slot) {
        return VRL_g_pstPool->m_astLinks[o->m_puwLinks[slot]];
    }
    std::unique_ptr<DynObject> carrier;
};

TEST_F(SoftBodyNatives, ChainHangsFromTheMatrixWithItsFlagsLinksAndActors) {
    const MATH_st_Matrix m = At(0.0f, 0.0f, 10.0f);
    // Four segments of 0.5 need five particles, the last hanging at 10 - 4 * 0.5 = 8.
    const AI_Word entry = Call(0x992, {4, F(0.5f), 1, P(&m)});
    ASSERT_LT(entry, 0x80u);
    const VRL_st_SoftObject* o = VRL_fn_pstGetSoftObject(uint8_t(entry));
    ASSERT_EQ(o->m_ucParticleCount, 5);
    for (uint32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        for (const MATH_st_Vector& p : o->m_pstParticles[i].m_astHalf) EXPECT_FLOAT_EQ(p.z, 10.0f - 0.5f * float(i));
        // 0x50 contains bit 0x40, the one that makes native 0x998 write both position slots; only
        // the top particle has it here.
        EXPECT_EQ(o->m_pucFlags[i], i == 0 ? 0x50 : 0x09);
        // Each particle owns two consecutive constraints, so particle 3 starts at index 6. In a
        // chain the first leads to the next particle and the second stays empty; the last particle
        // has neither.
        const VRL_st_Constraint* c = &o->m_pstConstraints[i * 2];
        EXPECT_EQ(c[0].m_ucKind, i < 4 ? VRL_k_ConstraintRigid : VRL_k_ConstraintNone);
        if (i < 4) {
            EXPECT_EQ(c[0].m_ucTarget, i + 1);
            EXPECT_EQ(c[0].m_fRest, 0.5f);
        }
        EXPECT_EQ(c[1].m_ucKind, VRL_k_ConstraintNone);
    }
    // Two solver records, bound to the entry: the first gives every particle
    // an actor of the current object, placed at its particle.
    ASSERT_EQ(o->m_ucLinkCount, 2);
    const VRL_st_Link& actors = Link(o, 0);
    EXPECT_EQ(actors.m_ucKind, VRL_k_LinkActors);
    EXPECT_EQ(actors.m_ucObject, entry);
    EXPECT_EQ(Link(o, 1).m_ucKind, VRL_k_LinkInert);
    EXPECT_EQ(Link(o, 1).m_ucObject, entry);
    ASSERT_EQ(actors.m_ucActorCount, 5);
    // The link's target is untyped; the cast to an array of actor records fits only a link of the
    // actors kind, which is checked above.
    auto* const* records = static_cast<PHY_st_ActorRecord* const*>(actors.m_pvTarget);
    for (uint32_t i = 0; i < 5; ++i) {
        ASSERT_NE(records[i], nullptr);
        EXPECT_EQ(records[i]->m_poOwner, &carrier->object);
        MATH_st_Matrix pose;
        PHY_fn_vGetActorPosition(records[i], &pose);
        EXPECT_FLOAT_EQ(pose.T.z, 10.0f - 0.5f * float(i)) << i;
    }
    // The force record the value asked for takes the AI's settings.
    const MATH_st_Vector g{0.0f, 0.0f, -9.8f};
    Call(0x994, {entry, 0, 0, F(1.0f), F(2.0f)});
    Call(0x995, {entry, 0, P(&g)});
    ASSERT_EQ(VRL_fn_ucForceCount(o), 1);
    EXPECT_EQ(o->m_pstForces[0].m_fTimer, -1.0f);
    EXPECT_EQ(o->m_pstForces[0].m_fOuter, 2.0f);
    EXPECT_EQ(o->m_pstForces[0].m_stVector.z, -9.8f);
    Call(0x995, {entry, 1, P(&g)});   // past the force records: nothing
}

TEST_F(SoftBodyNatives, SheetHangsFromColumnZero) {
    const MATH_st_Matrix m = At(0.0f, 0.0f, 5.0f);
    // Spacing is size over count, not over gaps: 2.0 / 2 rows and 3.0 / 3 columns both give 1.0.
    const AI_Word entry = Call(0x993, {2, 3, F(2.0f), F(3.0f), 2, P(&m)});
    ASSERT_LT(entry, 0x80u);
    const VRL_st_SoftObject* o = VRL_fn_pstGetSoftObject(uint8_t(entry));
    ASSERT_EQ(o->m_ucParticleCount, 6);
    EXPECT_EQ(o->m_ucRows, 2);
    EXPECT_EQ(o->m_ucColumns, 3);
    for (uint32_t i = 0; i < 2; ++i) {
        for (uint32_t j = 0; j < 3; ++j) {
            SCOPED_TRACE(testing::Message() << "row " << i << " column " << j);
            // Particles are stored row by row: row 1, column 2 is particle 5, and the one in the
            // next row is 3 further on.
            const uint32_t p = i * 3 + j;
            EXPECT_FLOAT_EQ(o->m_pstParticles[p].m_astHalf[0].x, float(i));
            EXPECT_FLOAT_EQ(o->m_pstParticles[p].m_astHalf[0].z, 5.0f - float(j));
            const VRL_st_Constraint* c = &o->m_pstConstraints[p * 2];
            // Column 0 is the fixed edge: its second constraint is a hold instead of a band to the
            // next row, so the checks below don't apply to it.
            if (j == 0) {
                EXPECT_EQ(o->m_pucFlags[p], 0x50);
                EXPECT_EQ(c[0].m_ucKind, VRL_k_ConstraintBand);
                EXPECT_EQ(c[0].m_fShare, 0.0f);
                EXPECT_EQ(c[1].m_ucKind, VRL_k_ConstraintHold);
                continue;
            }
            EXPECT_EQ(o->m_pucFlags[p], 0x0B);
            // The first constraint runs along the row and ends at the last column; the second runs
            // to the next row and ends at the last row.
            EXPECT_EQ(c[0].m_ucKind, j == 2 ? VRL_k_ConstraintNone : VRL_k_ConstraintBand);
            EXPECT_EQ(c[1].m_ucKind, i == 1 ? VRL_k_ConstraintNone : VRL_k_ConstraintBand);
            if (i == 0) {
                EXPECT_EQ(c[1].m_ucTarget, p + 3);
                EXPECT_EQ(c[1].m_fRest, 1.0f);
                EXPECT_EQ(c[1].m_fShare, 0.5f);
            }
        }
    }
}

TEST_F(SoftBodyNatives, FullPoolAndBadEntriesAreRefused) {
    const MATH_st_Matrix m = At(0.0f, 0.0f, 1.0f);
    // Grids of more than 255 particles are refused as a full pool is.
    EXPECT_EQ(Call(0x992, {255, F(0.1f), 1, P(&m)}), 254u);
    // 16 * 16 is 256, one particle over the limit, just as 255 chain segments are.
    EXPECT_EQ(Call(0x993, {16, 16, F(1.0f), F(1.0f), 1, P(&m)}), 254u);
    EXPECT_EQ(Call(0x992, {2, F(0.1f), 1, 0}), 254u) << "no matrix";
    // Taken before the pool is filled, so that its entry can be released later and serve as a free
    // one.
    const AI_Word first = Call(0x992, {1, F(0.1f), 1, P(&m)});
    // The allocation itself is the loop condition; it runs until no entry is left, so the next
    // refusals come from the full pool and not from the arguments.
    while (VRL_fn_ucNewSoftObject(VRL_g_pstPool, 1, 1, 0, 1, 0, nullptr) < VRL_k_ObjectCount) {
    }
    EXPECT_EQ(Call(0x992, {1, F(0.1f), 1, P(&m)}), 254u);
    EXPECT_EQ(Call(0x993, {1, 1, F(1.0f), F(1.0f), 1, P(&m)}), 254u);

    // Entries of 0x80 or more, free entries and particles past the count are not written.
    const MATH_st_Vector v{1.0f, 2.0f, 3.0f};
    VRL_fn_vReleaseSoftObject(uint8_t(first));
    // 0xFE is the 254 the builders answer on refusal, so a caller that passes it on unchecked is
    // covered too.
    for (AI_Word entry : {AI_Word(0x80), AI_Word(0xFE), first}) {
        Call(0x998, {entry, 0, P(&v)});
        Call(0x994, {entry, 0, 1, F(1.0f), F(1.0f)});
        Call(0x999, {entry, 3});
        Call(0x99A, {entry, F(0.5f)});
    }
}

TEST_F(SoftBodyNatives, ParticlePositionGoesToTheSlotOfTheNextStep) {
    const MATH_st_Matrix m = At(0.0f, 0.0f, 1.0f);
    const AI_Word entry = Call(0x992, {2, F(0.5f), 1, P(&m)});
    VRL_st_SoftObject* o = VRL_fn_pstGetSoftObject(uint8_t(entry));
    const MATH_st_Vector v{7.0f, 0.0f, 0.0f};
    for (const bool half : {false, true}) {
        SCOPED_TRACE(half);
        // Bit 0x10 picks the slot: clear writes slot 1, set writes slot 0. Both are zeroed first,
        // so the untouched one shows.
        o->m_ucSlotsHalf = uint8_t(half ? o->m_ucSlotsHalf | 0x10 : o->m_ucSlotsHalf & ~0x10);
        VRL_st_Particle& p = o->m_pstParticles[1];
        p.m_astHalf[0].x = p.m_astHalf[1].x = 0.0f;
        Call(0x998, {entry, 1, P(&v)});
        EXPECT_EQ(p.m_astHalf[half ? 0 : 1].x, 7.0f);
        EXPECT_EQ(p.m_astHalf[half ? 1 : 0].x, 0.0f);
    }
    o->m_pucFlags[1] |= 0x40;
    // The last round left 7 in slot 0 and 0 in slot 1; clearing slot 0 makes both 7s below prove a
    // fresh write.
    o->m_pstParticles[1].m_astHalf[0].x = 0.0f;
    Call(0x998, {entry, 1, P(&v)});
    EXPECT_EQ(o->m_pstParticles[1].m_astHalf[0].x, 7.0f);
    EXPECT_EQ(o->m_pstParticles[1].m_astHalf[1].x, 7.0f);
    // Only the low four bits count as iterations: 0x37 becomes 7.
    Call(0x999, {entry, 0x37});
    EXPECT_EQ(o->m_ucIterationsForces & 0x0F, 7);
}

// ---- Ragdolls ---------------------------------------------------------------------------------

TEST_F(SoftBodyNatives, TemplatesAreReservedAndDescribedPartByPart) {
    std::vector<AI_Word> got;
    // Each call reserves one template; the fifth finds none and gets 255.
    for (int i = 0; i < 5; ++i) got.push_back(Call(0x8AC, {4}));
    EXPECT_EQ(got, (std::vector<AI_Word>{0, 1, 2, 3, 255}));

    const MATH_st_Vector axis{0.0f, 0.0f, 1.0f}, swing{1.0f, 0.0f, 0.0f};
    // No template selected, a slot past 15: nothing is written.
    Call(0x8B3, {2, 1, 5, 6, P(&axis)});
    Call(0x8AF, {2});
    Call(0x8B3, {16, 1, 5, 6, P(&axis)});
    const RAG_st_Template* t = RAG_fn_pstGetTemplate(2);
    ASSERT_NE(t, nullptr);
    // The mask has one bit per described part, so zero shows that neither earlier call left a part
    // behind.
    EXPECT_EQ(t->m_uwPartMask, 0);
    Call(0x8B3, {3, 1, 5, 6, P(&axis)});
    Call(0x8B5, {3, P(&swing), F(1.0f), F(2.0f), F(3.0f), F(4.0f)});
    EXPECT_EQ(t->m_uwPartMask, 1u << 3);
    const RAG_st_TemplatePart& part = t->m_astParts[3];
    EXPECT_EQ(part.m_ucJointType, 1);
    EXPECT_EQ(part.m_ucFirstBone, 5);
    EXPECT_EQ(part.m_ucSecondBone, 6);
    EXPECT_EQ(part.m_stAxis.z, 1.0f);
    EXPECT_EQ(part.m_stSwingAxis.x, 1.0f);
    // The first two limits land crosswise: the 1.0 passed first is in P1, the 2.0 in P0.
    EXPECT_EQ(part.m_fP0, 2.0f);
    EXPECT_EQ(part.m_fP1, 1.0f);
    EXPECT_EQ(part.m_fP3, 4.0f);
    // Deselecting again makes the 9.0 values go nowhere, so P0 keeps its 2.0.
    Call(0x8B0, {});
    Call(0x8B4, {3, F(9.0f), F(9.0f), F(9.0f)});
    EXPECT_EQ(part.m_fP0, 2.0f);
}

TEST_F(SoftBodyNatives, RagdollOfTheCurrentObject) {
    // Without a ragdoll: neutral answers.
    EXPECT_EQ(Call(0x8BF), 0u);
    EXPECT_EQ(Call(0x8BD), 0u);
    // Starts away from zero so that the native's zero answer is seen to be written.
    MATH_st_Vector pos{5.0f, 5.0f, 5.0f};
    Call(0x8B7, {P(&pos), 0});
    EXPECT_EQ(pos.x, 0.0f);
    EXPECT_EQ(Call(0x8AE, {0}), 0u) << "no template in use";

    ASSERT_EQ(Call(0x8AC, {2}), 0u);
    ASSERT_NE(Call(0x8AE, {0}), 0u);
    auto* r = static_cast<RAG_st_Ragdoll*>(carrier->state()->m_pvRagdoll);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Call(0x8BF), 0u) << "a new ragdoll is in state 4";
    const MATH_st_Vector a{1.0f, 0.0f, 0.0f}, b{0.0f, 2.0f, 0.0f};
    Call(0x8B6, {P(&a), P(&b), 7});
    EXPECT_EQ(r->m_stImpulse.y, 2.0f);
    EXPECT_EQ(r->m_stImpulsePoint.x, 1.0f);
    EXPECT_EQ(r->m_ucImpulseBone, 7);
    EXPECT_TRUE(r->m_ucFlags & RAG_k_ImpulsePending);
    // 0x14 within mask 0x1C is 0x04 and 0x10 set with 0x08 clear, matching the last three
    // arguments 1, 0, 1.
    Call(0x8B2, {1, 1, 0, 1});
    EXPECT_EQ(RAG_fn_ucRequestedState(r), 1);
    EXPECT_EQ(r->m_ucFlags & 0x1C, 0x14);
    // The root is only requested: the index in use stays 255 while 9 waits in its own field.
    Call(0x8AD, {9});
    EXPECT_EQ(r->m_ucRootIndex, 255);
    EXPECT_EQ(r->m_ucRequestedRoot, 9);
    Call(0x8BC, {1});
    EXPECT_TRUE(r->m_ucFlags & RAG_k_OverlapTest);
    // The state sits in the low four bits. It is set by hand, keeping the upper four, because no
    // simulation step runs here to move it on.
    r->m_ucState = uint8_t((r->m_ucState & 0xF0) | RAG_k_Simulating);
    EXPECT_EQ(Call(0x8BF), 1u);
    Call(0x8BE, {1});
    EXPECT_EQ(RAG_fn_ucRequestedState(r), RAG_k_Released);
}

}  // namespace soft_body_natives_test
