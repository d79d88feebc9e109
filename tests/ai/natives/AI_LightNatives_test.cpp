// The lit-object natives: the current light object adds an object to the
// list of objects it lights explicitly, once, and takes it out again.
#include <gtest/gtest.h>

#include <memory>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Engine.h"
#include "engine/objects/OBJ_BroadPhase.h"
#include "tests/engine/objects/ObjectKit.h"
#include "tests/kit/NativeKit.h"

namespace {

constexpr uint32_t kAdd = 0x4FD, kRemove = 0x507;
constexpr AI_Word kNotListed = 0xFFFFFFFFu;

class LightNativesTest : public ::testing::Test {
protected:
    void SetUp() override {
        e = AI_fn_pNewEngineRecord();
        AI_g_pstEngine = e;
        objectkit::Recipe light;
        light.matrix = true;
        light.light = true;
        light.lightKind = 2;
        m_light = m_objects->Make(light);
        e->m_pstCurrentObject = m_light;
    }
    void TearDown() override {
        m_objects.reset();
        AI_fn_vDeleteEngineRecord(e);
        AI_g_pstEngine = nullptr;
    }
    OBJ_cl_GameObject* Visual() {
        objectkit::Recipe s;
        s.matrix = true;
        s.visual = true;
        return m_objects->Make(s);
    }
    static AI_Word Word(OBJ_cl_GameObject* o) { return AI_fn_ulPointerWord(o); }
    uint32_t Listed() const { return OBJ_fn_ulCountAttachedObjects(m_light); }

    AI_st_Engine* e = nullptr;
    std::unique_ptr<objectkit::Objects> m_objects = std::make_unique<objectkit::Objects>();
    OBJ_cl_GameObject* m_light = nullptr;
};

TEST_F(LightNativesTest, ALightAddsAnObjectWithAVisualOnceAndTakesItOutAgain) {
    OBJ_cl_GameObject* a = Visual();
    OBJ_cl_GameObject* b = Visual();
    EXPECT_EQ(nativekit::Call(kAdd, {Word(a)}), 0u);
    EXPECT_EQ(nativekit::Call(kAdd, {Word(a)}), 0u);   // already listed
    nativekit::Call(kAdd, {Word(b)});
    ASSERT_EQ(Listed(), 2u);
    EXPECT_TRUE(OBJ_fn_bIsAttachedToLight(m_light, a));
    EXPECT_TRUE(a->m_pstVisual->m_uwState & GFX_k_VisualStateAttachedToLight);

    // The answer is the place the object held; the last one moves into it.
    EXPECT_EQ(nativekit::Call(kRemove, {Word(a)}), 0u);
    EXPECT_EQ(Listed(), 1u);
    EXPECT_FALSE(a->m_pstVisual->m_uwState & GFX_k_VisualStateAttachedToLight);
    EXPECT_EQ(nativekit::Call(kRemove, {Word(a)}), kNotListed);
    EXPECT_EQ(nativekit::Call(kRemove, {Word(b)}), 0u);
    EXPECT_EQ(Listed(), 0u);
}

TEST_F(LightNativesTest, AnObjectWithAnEffectSetAloneCanBeLit) {
    objectkit::Recipe s;
    s.effectSet = true;
    OBJ_cl_GameObject* fx = m_objects->Make(s);
    nativekit::Call(kAdd, {Word(fx)});
    EXPECT_TRUE(OBJ_fn_bIsAttachedToLight(m_light, fx));
    EXPECT_TRUE(fx->m_pstExtended->pstEffectSet->m_ulFlags & GFX_k_FxAttachedToLight);
    EXPECT_EQ(nativekit::Call(kRemove, {Word(fx)}), 0u);
}

TEST_F(LightNativesTest, WhatCannotBeLitOrHasNoLightChangesNothing) {
    OBJ_cl_GameObject* bare = m_objects->Make(objectkit::Recipe{});
    nativekit::Call(kAdd, {Word(bare)});
    nativekit::Call(kAdd, {0});
    EXPECT_EQ(Listed(), 0u);
    EXPECT_EQ(nativekit::Call(kRemove, {Word(bare)}), kNotListed);
    EXPECT_EQ(nativekit::Call(kRemove, {0}), kNotListed);

    OBJ_cl_GameObject* lit = Visual();
    nativekit::Call(kAdd, {Word(lit)});
    ASSERT_EQ(Listed(), 1u);

    // A current object that is no light object adds nothing and takes
    // nothing out of the light's list.
    for (OBJ_cl_GameObject* current : {Visual(), static_cast<OBJ_cl_GameObject*>(nullptr)}) {
        e->m_pstCurrentObject = current;
        OBJ_cl_GameObject* other = Visual();
        nativekit::Call(kAdd, {Word(other)});
        EXPECT_FALSE(other->m_pstVisual->m_uwState & GFX_k_VisualStateAttachedToLight);
        EXPECT_EQ(nativekit::Call(kRemove, {Word(lit)}), kNotListed);
    }
    e->m_pstCurrentObject = m_light;
    EXPECT_EQ(Listed(), 1u);
    EXPECT_TRUE(lit->m_pstVisual->m_uwState & GFX_k_VisualStateAttachedToLight);
}

}  // namespace
