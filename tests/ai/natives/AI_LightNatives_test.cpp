// The light natives: the colour, intensity and ranges of the current
// object's light; the current light object adds an object to the list of
// objects it lights explicitly, once, and takes it out again; the colours
// and blends of the current world's environment.
#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/foundation/math/MATH.h"
#include "engine/game/objects/OBJ_Components.h"
#include "tests/engine/game/objects/ObjectKit.h"
#include "tests/kit/NativeKit.h"
#include "tests/kit/WorldKit.h"

namespace lignatives_test {
namespace {

// Calls the light and environment natives by number through nativekit::Call and then reads the
// engine's records directly to see what changed. Arguments and answers travel as AI words, so
// floats and pointers are converted on the way in and back. Both fixtures install a fresh engine
// record in the global AI_g_pstEngine before a test and clear it afterwards. The first makes a
// light the current object, which decides the light the natives work on; the second gives the
// current world an environment holder for its natives to change.
constexpr uint32_t kAdd = 0x4FD, kRemove = 0x507;
constexpr uint32_t kSetColor = 0x4F6, kGetColor = 0x504, kSetIntensity = 0x502, kGetIntensity = 0x503;
constexpr uint32_t kSetNear = 0x4F7, kSetFar = 0x4F8, kSetValues = 0x500, kSetBytes = 0x501;
AI_Word F(float f) { return AI_fn_ulFloatWord(f); }
// All bits set, because 0 is a real answer: the first place in the list.
constexpr AI_Word kNotListed = 0xFFFFFFFFu;

// Keeps a light object as the current object. A test picks another target by assigning
// m_pstCurrentObject, since the natives take no light as an argument.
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
        // Released here and not left to the member's destructor, which would run only after the
        // engine record had been deleted.
        m_objects.reset();
        AI_fn_vDeleteEngineRecord(e);
        AI_g_pstEngine = nullptr;
    }
    // The objects belong to m_objects and go with it. They need a visual because the attached bit
    // the tests read is kept in the visual's state word.
    OBJ_cl_GameObject* Visual() {
        objectkit::Recipe s;
        s.matrix = true;
        s.visual = true;
        return m_objects->Make(s);
    }
    static AI_Word Word(OBJ_cl_GameObject* o) { return AI_fn_ulPointerWord(o); }
    // Counts on m_light and not on the current object, so the count still means the same list
    // after a test has switched the current object.
    uint32_t Listed() const { return OBJ_fn_ulCountAttachedObjects(m_light); }
    LIG_st_Light* Light() const { return OBJ_fn_pstGetLight(m_light); }

    AI_st_Engine* e = nullptr;
    std::unique_ptr<objectkit::Objects> m_objects = std::make_unique<objectkit::Objects>();
    OBJ_cl_GameObject* m_light = nullptr;
};

TEST_F(LightNativesTest, ALightAddsAnObjectWithAVisualOnceAndTakesItOutAgain) {
    OBJ_cl_GameObject* a = Visual();
    OBJ_cl_GameObject* b = Visual();
    EXPECT_EQ(nativekit::Call(kAdd, {Word(a)}), 0u);
    // The repeated add answers 0 just like the first, so the answer cannot show a duplicate. The
    // count of 2 after b is added does.
    EXPECT_EQ(nativekit::Call(kAdd, {Word(a)}), 0u);   // already listed
    nativekit::Call(kAdd, {Word(b)});
    ASSERT_EQ(Listed(), 2u);
    EXPECT_TRUE(OBJ_fn_bIsAttachedToLight(m_light, a));
    EXPECT_TRUE(a->m_pstVisual->m_uwState & GFX_k_VisualStateAttachedToLight);

    // The answer is the place the object held; the last one moves into it.
    EXPECT_EQ(nativekit::Call(kRemove, {Word(a)}), 0u);
    EXPECT_EQ(Listed(), 1u);
    // Removal has two effects that must stay in step: the entry leaves the light's list and the
    // object loses its attached bit.
    EXPECT_FALSE(a->m_pstVisual->m_uwState & GFX_k_VisualStateAttachedToLight);
    EXPECT_EQ(nativekit::Call(kRemove, {Word(a)}), kNotListed);
    // b was added second, behind a. Taking a out moved b into place 0, so its own removal answers
    // 0 and not 1.
    EXPECT_EQ(nativekit::Call(kRemove, {Word(b)}), 0u);
    EXPECT_EQ(Listed(), 0u);
}

TEST_F(LightNativesTest, AnObjectWithAnEffectSetAloneCanBeLit) {
    objectkit::Recipe s;
    s.effectSet = true;
    OBJ_cl_GameObject* fx = m_objects->Make(s);
    nativekit::Call(kAdd, {Word(fx)});
    EXPECT_TRUE(OBJ_fn_bIsAttachedToLight(m_light, fx));
    // Without a visual the attached mark is kept in the effect set's flags instead.
    EXPECT_TRUE(fx->m_pstExtended->pstEffectSet->m_ulFlags & GFX_k_FxAttachedToLight);
    EXPECT_EQ(nativekit::Call(kRemove, {Word(fx)}), 0u);
}

TEST_F(LightNativesTest, WhatCannotBeLitOrHasNoLightChangesNothing) {
    // An empty recipe asks for neither a visual nor an effect set, so there is nothing to light.
    OBJ_cl_GameObject* bare = m_objects->Make(objectkit::Recipe{});
    nativekit::Call(kAdd, {Word(bare)});
    nativekit::Call(kAdd, {0});
    EXPECT_EQ(Listed(), 0u);
    EXPECT_EQ(nativekit::Call(kRemove, {Word(bare)}), kNotListed);
    EXPECT_EQ(nativekit::Call(kRemove, {0}), kNotListed);

    // One listed object is needed first: with an empty list, a removal that wrongly went through
    // would leave no trace in the count.
    OBJ_cl_GameObject* lit = Visual();
    nativekit::Call(kAdd, {Word(lit)});
    ASSERT_EQ(Listed(), 1u);

    // A current object that is no light object adds nothing and takes
    // nothing out of the light's list.
    for (OBJ_cl_GameObject* current : {Visual(), static_cast<OBJ_cl_GameObject*>(nullptr)}) {
        // The first round has a current object with a visual but no light, the second has no
        // current object at all.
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

TEST_F(LightNativesTest, TheFarRangeStaysAboveTheNearRangeAndTheThirdAboveBoth) {
    LIG_st_Light* l = Light();
    l->m_fNear = 2.0f;
    l->m_fFar = 10.0f;
    struct NearCase {
        float value, stored;
    };
    // The near range is held 0.005 below the far range. With far at 10, a request of 3 is stored
    // as it is, while 10 and 12 both end at 9.995.
    for (const NearCase& c : {NearCase{3.0f, 3.0f}, NearCase{10.0f, 9.995f}, NearCase{12.0f, 9.995f}}) {
        // Put back before each call so that no case starts from the result of the one before.
        l->m_fNear = 2.0f;
        nativekit::Call(kSetNear, {F(c.value)});
        EXPECT_FLOAT_EQ(l->m_fNear, c.stored) << c.value;
    }
    // With near 3: the far range and the third range from twice the request.
    struct FarCase {
        float value, far, third;
    };
    // Far is kept at least 0.005 above near, so never below 3.005 here. The third range starts
    // from twice the request: 1.0 gives 2, not above near, and ends at 3.005; 1.501 gives 3.002,
    // above near but not above far, and ends at 3.01, which is 0.005 over far; 3.0 gives 6 and is
    // kept.
    const FarCase farCases[] = {
        {1.0f, 3.005f, 3.005f},     // twice the value still at or below near
        {1.501f, 3.005f, 3.01f},    // above near, at or below the far range kept
        {3.0f, 3.005f, 6.0f},       // at near: far moved, third from the request
        {10.0f, 10.0f, 20.0f},
    };
    for (const FarCase& c : farCases) {
        l->m_fNear = 3.0f;
        nativekit::Call(kSetFar, {F(c.value)});
        EXPECT_FLOAT_EQ(l->m_fFar, c.far) << c.value;
        EXPECT_FLOAT_EQ(l->m_fInfluenceRange, c.third) << c.value;
    }
}

TEST_F(LightNativesTest, IntensityScalesTheColourAndStaysAboveZero) {
    // The HDR switch is a global shared with other tests, so its value is saved here and put back
    // at the end. The EXPECT checks in between do not leave the function when they fail, so the
    // last line is still reached.
    const uint8_t hdr = GDRV_g_bUseHDR;
    GDRV_g_bUseHDR = 0;
    LIG_st_Light* l = Light();
    nativekit::Call(kSetIntensity, {F(0.5f)});
    nativekit::Call(kSetColor, {F(0.2f), F(0.4f), F(0.6f)});
    // The colour is stored as given, without being multiplied by the intensity of 0.5 already set.
    EXPECT_FLOAT_EQ(l->m_afColor[1], 0.4f);
    EXPECT_FLOAT_EQ(l->m_afColor[3], 1.0f);
    nativekit::Call(kSetIntensity, {F(0.25f)});
    // A new intensity rescales the stored colour by new over old: 0.4 * 0.25 / 0.5 = 0.2.
    EXPECT_FLOAT_EQ(l->m_afColor[1], 0.2f) << "the colour follows the intensity";
    MATH_st_Vector colour{};
    EXPECT_EQ(nativekit::Call(kGetColor, {AI_fn_ulPointerWord(&colour)}), AI_fn_ulPointerWord(&colour));
    // The getter takes the current intensity out again: 0.2 / 0.25 = 0.8. This is not the 0.4
    // passed in, because that was stored while the intensity was 0.5.
    EXPECT_FLOAT_EQ(colour.y, 0.8f) << "the colour without the intensity";
    EXPECT_FLOAT_EQ(AI_fn_fWordFloat(nativekit::Call(kGetIntensity, {})), 0.25f);

    nativekit::Call(kSetIntensity, {F(3.0f)});
    EXPECT_FLOAT_EQ(l->m_fIntensity, 1.0f) << "capped at 1 without HDR";
    nativekit::Call(kSetIntensity, {F(0.0f)});
    // Zero and negative requests both end at this small positive floor, so rescaling by new over
    // old keeps a nonzero divisor.
    EXPECT_FLOAT_EQ(l->m_fIntensity, 1e-6f);
    nativekit::Call(kSetIntensity, {F(-4.0f)});
    EXPECT_FLOAT_EQ(l->m_fIntensity, 1e-6f);
    // With HDR intensities above 1 stay.
    GDRV_g_bUseHDR = 1;
    nativekit::Call(kSetIntensity, {F(3.0f)});
    EXPECT_FLOAT_EQ(l->m_fIntensity, 3.0f);
    GDRV_g_bUseHDR = hdr;
}

TEST_F(LightNativesTest, ValuesAndBytesAreStoredInTheirPackedForms) {
    LIG_st_Light* l = Light();
    struct Case {
        float unorm;
        uint16_t stored;
        float ufloat;
    };
    // The first value is clamped to 0..1 and scaled to 16 bits: 1.5 becomes 65535, -1 becomes 0,
    // and 0.25 * 65535 = 16383.75 rounds to 16384. The second is packed as a 16-bit float, and
    // these three values survive the round trip.
    for (const Case& c : {Case{1.5f, 65535, 2.0f}, Case{-1.0f, 0, 0.5f}, Case{0.25f, 16384, 200.0f}}) {
        nativekit::Call(kSetValues, {F(c.unorm), F(c.ufloat)});
        EXPECT_EQ(l->m_uwSplitParameter, c.stored) << c.unorm;
        EXPECT_FLOAT_EQ(MATH_fn_fUFloat16ToFloat(l->m_uwShadowDistance), c.ufloat);
    }
    nativekit::Call(kSetBytes, {1, 2, 0x103, 255});
    EXPECT_EQ(l->m_aucSplits[0], 1);
    // 0x103 is 259; it is cut to 3, where clamping would have given 255.
    EXPECT_EQ(l->m_aucSplits[2], 3) << "the low byte of the word";
    EXPECT_EQ(l->m_aucSplits[3], 255);
}

// A current object without a light: nothing changes and the getters give
// their neutral values.
TEST_F(LightNativesTest, WithoutALightTheLightNativesDoNothing) {
    objectkit::Recipe plain;
    plain.matrix = true;
    e->m_pstCurrentObject = m_objects->Make(plain);
    // Every native gets the same four words, enough for the one that takes the most.
    for (uint32_t id : {kSetColor, kSetIntensity, kSetNear, kSetFar, kSetValues, kSetBytes})
        EXPECT_EQ(nativekit::Call(id, {F(0.5f), F(0.5f), F(0.5f), 1}), 0u) << std::hex << id;
    EXPECT_EQ(AI_fn_fWordFloat(nativekit::Call(kGetIntensity, {})), 0.0f);
    // Starts at 7 so that the zeros below prove the getter writes to the vector even without a
    // light.
    MATH_st_Vector colour{7.0f, 7.0f, 7.0f};
    nativekit::Call(kGetColor, {AI_fn_ulPointerWord(&colour)});
    EXPECT_EQ(colour.x, 0.0f);
    EXPECT_EQ(colour.z, 0.0f);
}

// ---- The environment of the current world --------------------------------------------------------

constexpr uint32_t kSetEnvColor = 0x4F9, kGetEnvColor = 0x4FE, kBlend = 0x4FA, kCopy = 0x4FB;
constexpr uint32_t kWorldEnvKey = 0x508, kWorldEnvKeyOf = 0x509;

// Gives the world a current environment of its own and keeps the objects whose environments the
// natives read as sources.
class EnvironmentNativesTest : public ::testing::Test {
protected:
    void SetUp() override {
        e = AI_fn_pNewEngineRecord();
        AI_g_pstEngine = e;
        m_world.w->m_stSettings.pstCurrentHolder = GDRV_fn_pstNewLocalEnvironment();
        // This count is the fixture's own reference, given back by the release in TearDown.
        m_world.w->m_stSettings.pstCurrentHolder->m_uwReferenceCount = 1;
    }
    void TearDown() override {
        OBJ_fn_vReleaseEnvironment(m_world.w->m_stSettings.pstCurrentHolder);
        // The world is destroyed after TearDown, so it must not keep a pointer to the holder just
        // released.
        m_world.w->m_stSettings.pstCurrentHolder = nullptr;
        for (Holder& h : m_holders) OBJ_fn_vReleaseEnvironment(h.environment);
        AI_fn_vDeleteEngineRecord(e);
        AI_g_pstEngine = nullptr;
    }
    // Looked up through the holder on each call, so a test sees the environment the holder has at
    // that moment.
    GDRV_st_Environment* Current() const { return m_world.w->m_stSettings.pstCurrentHolder->m_pstEnvironment; }
    // An object holding an environment whose six colours are all c.
    AI_Word EnvironmentObject(float c, uint8_t byte = 0, uint32_t key = 0xFFFFFFFFu) {
        // The object made below points into this entry, so the entry must never move; a deque
        // keeps references valid when it grows at the end.
        Holder& h = m_holders.emplace_back();
        h.environment = GDRV_fn_pstNewLocalEnvironment();
        h.environment->m_uwReferenceCount = 1;
        h.environment->m_ucByte = byte;
        h.environment->m_ulKey = key;
        for (auto& slot : h.environment->m_pstEnvironment->stAmbient.m_aafColors)
            for (float& v : slot) v = c;
        h.extended.pstLocalEnvironment = h.environment;
        h.object = Slot();
        // Both bits are set to match the pointers filled in here. The plain object in the blend
        // test has a zeroed identity and so claims neither.
        h.object->m_ulIdentity = OBJ_k_Id_LocalEnvironment | OBJ_k_Id_Extended;
        h.object->m_pstExtended = &h.extended;
        return AI_fn_ulPointerWord(h.object);
    }
    // A zeroed object of the world's object table (natives take only live objects).
    static OBJ_cl_GameObject* Slot() {
        OBJ_cl_GameObject* o = OBJ_fn_poTakeSlot();
        std::memset(static_cast<void*>(o), 0, sizeof(*o));
        return o;
    }
    struct Holder {
        OBJ_cl_GameObject* object = nullptr;
        OBJ_st_Extended extended{};
        WOR_st_EnvironmentHolder* environment = nullptr;
    };
    AI_st_Engine* e = nullptr;
    worldkit::World m_world;
    std::deque<Holder> m_holders;
};

TEST_F(EnvironmentNativesTest, AColourGoesThroughItsPackedFormIntoOneSlotOrAll) {
    // Index 2: that slot alone, each channel a multiple of 1/255, alpha 1.
    nativekit::Call(kSetEnvColor, {F(0.5f), F(1.0f), F(0.0f), 2});
    const float* slot = Current()->stAmbient.m_aafColors[2];
    // 0.5 * 255 = 127.5 is rounded up to 128 when packed, so the slot holds slightly more than
    // 0.5.
    EXPECT_FLOAT_EQ(slot[0], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(slot[1], 1.0f);
    EXPECT_FLOAT_EQ(slot[3], 1.0f);
    // The packed word is alpha, red, green, blue from the top byte down: FF, 80, FF, 00.
    EXPECT_EQ(nativekit::Call(kGetEnvColor, {2}), 0xFF80FF00u);
    EXPECT_NE(Current()->stAmbient.m_aafColors[1][1], 1.0f) << "the other slots keep theirs";
    // An index past the six slots: every slot.
    nativekit::Call(kSetEnvColor, {F(0.0f), F(0.0f), F(1.0f), 9});
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(nativekit::Call(kGetEnvColor, {i}), 0xFF0000FFu) << i;
    // Reading past the six slots reads slot 0.
    nativekit::Call(kSetEnvColor, {F(1.0f), F(0.0f), F(0.0f), 0});
    EXPECT_EQ(nativekit::Call(kGetEnvColor, {6}), 0xFFFF0000u);
}

TEST_F(EnvironmentNativesTest, BlendAndCopyTakeTheObjectsEnvironments) {
    // The byte and key are set apart from the defaults so that the copy can be seen to carry them
    // too.
    const AI_Word dark = EnvironmentObject(0.0f, 1, 0x1234);
    const AI_Word bright = EnvironmentObject(1.0f);
    nativekit::Call(kBlend, {dark, bright, F(0.25f)});
    // The weight counts toward the second object: 0 + 0.25 * (1 - 0) = 0.25.
    EXPECT_FLOAT_EQ(Current()->stAmbient.m_aafColors[4][0], 0.25f);
    nativekit::Call(kCopy, {dark});
    EXPECT_FLOAT_EQ(Current()->stAmbient.m_aafColors[4][0], 0.0f);
    // The copy also reaches the fields of the holder, not just the colours of the environment
    // below it.
    EXPECT_EQ(m_world.w->m_stSettings.pstCurrentHolder->m_ucByte, 1);
    EXPECT_EQ(m_world.w->m_stSettings.pstCurrentHolder->m_ulKey, 0x1234u);
    // An object without an environment changes nothing.
    OBJ_cl_GameObject* plain = Slot();
    // At weight 1 a blend that ran would take all of bright and give 1, so the 0 checked below
    // shows that it did not run.
    nativekit::Call(kBlend, {AI_fn_ulPointerWord(plain), bright, F(1.0f)});
    nativekit::Call(kCopy, {AI_fn_ulPointerWord(plain)});
    EXPECT_FLOAT_EQ(Current()->stAmbient.m_aafColors[4][0], 0.0f);
}

// Without a bigfile no world record is loaded: no key.
TEST_F(EnvironmentNativesTest, AWorldWithoutALoadedRecordHasNoEnvironmentKey) {
    EXPECT_EQ(nativekit::Call(kWorldEnvKey, {}), 0xFFFFFFFFu);
    EXPECT_EQ(nativekit::Call(kWorldEnvKeyOf, {0x12345678u}), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace lignatives_test
