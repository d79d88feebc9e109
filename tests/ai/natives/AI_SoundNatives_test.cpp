// The sound natives hand the AI the game sound interface's answers
// unchanged: lip codes and values of the current object's sound component,
// with their neutral values without a component or a current object.
#include <gtest/gtest.h>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Engine.h"
#include "engine/SNDvesk/SND_Component.h"
#include "engine/objects/record/OBJ_Record.h"
#include "tests/kit/NativeKit.h"

namespace {

class SoundNativesTest : public ::testing::Test {
protected:
    void SetUp() override {
        e = AI_fn_pNewEngineRecord();
        AI_g_pstEngine = e;
        object.m_ulIdentity = OBJ_k_Id_Extended | OBJ_k_Id_Sound;
        object.m_pstExtended = &extended;
        extended.pstSound = &component;
        component.ulLipCode1 = 0x4142;
        component.ulLipCode2 = 0x4344;
        component.fLipValue1 = 0.05f;
        component.fLipValue2 = 0.15f;
    }
    void TearDown() override {
        AI_fn_vDeleteEngineRecord(e);
        AI_g_pstEngine = nullptr;
    }
    AI_Word Call(uint16_t id) { return nativekit::Call(id); }
    AI_st_Engine* e = nullptr;
    OBJ_cl_GameObject object{};
    OBJ_st_Extended extended{};
    SND_tdstObjectSoundComponent component{};
};

TEST_F(SoundNativesTest, LipValuesOfTheCurrentObject) {
    struct Case {
        const char* what;
        OBJ_cl_GameObject* current;
        bool bSound;
        AI_Word code1, code2;
        float value1, value2;
    } cases[] = {
        {"component", &object, true, 0x4142, 0x4344, 0.05f, 0.15f},
        {"no sound identity", &object, false, 0x7878, 0x7878, 0.0f, 0.0f},
        {"no current object", nullptr, true, 0x7878, 0x7878, 0.0f, 0.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        e->m_pstCurrentObject = k.current;
        object.m_ulIdentity = OBJ_k_Id_Extended | (k.bSound ? OBJ_k_Id_Sound : 0);
        EXPECT_EQ(Call(0x2E1), k.code1);
        EXPECT_EQ(Call(0x2E2), k.code2);
        EXPECT_EQ(AI_fn_fWordFloat(Call(0x2E3)), k.value1);
        EXPECT_EQ(AI_fn_fWordFloat(Call(0x2E4)), k.value2);
        EXPECT_EQ(Call(0x2F5), 0x7878u);
    }
}

}  // namespace
