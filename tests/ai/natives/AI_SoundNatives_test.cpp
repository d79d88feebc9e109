// The sound natives hand the AI the game sound interface's answers
// unchanged: lip codes and values of the current object's sound component,
// with their neutral values without a component or a current object.
#include <gtest/gtest.h>

#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/audio/gamesound/SND.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/foundation/base/BAS.h"
#include "tests/kit/NativeKit.h"

namespace {

// Drives the sound natives by number against one object whose whole chain, from object through
// extended record to sound component, lives inside the fixture. SetUp links the three and makes a
// new engine record the global one; each test then chooses the current object itself, as the
// natives find their component through it. One test reads the lip data back, one runs a table of
// natives for their neutral answers, and one lets natives change the component and looks at the
// result. TearDown deletes the engine record, while the object parts simply go with the fixture.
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
        component.lTalkRequest = -1;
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
    // The second row leaves both pointers in place and clears only the sound bit of the identity,
    // so it shows that the bit decides, not the presence of a component. The third row has the bit
    // but no object to carry it.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        e->m_pstCurrentObject = k.current;
        object.m_ulIdentity = OBJ_k_Id_Extended | (k.bSound ? OBJ_k_Id_Sound : 0);
        EXPECT_EQ(Call(0x2E1), k.code1);
        EXPECT_EQ(Call(0x2E2), k.code2);
        // The float travels as the bits of a word, so after conversion back it must equal 0.05f
        // exactly and no tolerance is needed.
        EXPECT_EQ(AI_fn_fWordFloat(Call(0x2E3)), k.value1);
        EXPECT_EQ(AI_fn_fWordFloat(Call(0x2E4)), k.value2);
        // This native answers 0x7878 in all three rows, even with the component present, so the
        // expected value is a literal and not a column of the table.
        EXPECT_EQ(Call(0x2F5), 0x7878u);
    }
}

}  // namespace

// Without a running interface (here: none at all) every sound native does
// nothing and gives its neutral answer; the play natives give -1 and the
// event information -2.
TEST_F(SoundNativesTest, WithoutTheInterfaceEachNativeGivesItsNeutralValue) {
    // The current object has a complete component here, so the neutral answers of the interface
    // natives cannot come from a missing one.
    e->m_pstCurrentObject = &object;
    const AI_Word kMinus1 = AI_Word(-1);
    const AI_Word kMinus2 = AI_Word(-2);
    const AI_Word kHalf = AI_fn_ulFloatWord(0.5f);
    struct Case {
        uint16_t id;
        std::vector<AI_Word> args;
        AI_Word expected;
    } cases[] = {
        {0x2BE, {1, AI_fn_ulFloatWord(-94.0f)}, 0}, {0x2BF, {1}, 0}, {0x2C0, {1, kHalf, kHalf, 0}, 0},
        {0x2C1, {1}, 0}, {0x2C2, {kHalf, kHalf, 0}, 0}, {0x2C6, {}, 0},
        {0x2C7, {0, 0, kMinus1, 0}, kMinus1}, {0x2C8, {5}, 0}, {0x2C9, {}, 0}, {0x2CA, {kMinus1}, 0},
        {0x2CC, {kHalf, kHalf, 0, 0, 0}, 0}, {0x2D0, {}, 0}, {0x2D1, {0, 0}, kMinus2},
        {0x2D2, {1, kHalf, 0}, 0}, {0x2D3, {1, kHalf, 0}, 0}, {0x2D4, {kHalf, 0}, 0},
        {0x2D5, {0, kHalf, 0}, 0}, {0x2D9, {3}, 0}, {0x2DA, {0, 0, kHalf, 0}, 0}, {0x2DB, {kHalf, 0}, 0},
        {0x2DC, {1, kHalf, 0}, 0}, {0x2DD, {1, kHalf, 0}, 0}, {0x2DE, {0, 0, kMinus1, 0}, kMinus1},
        {0x2DF, {0, 0, kHalf, kMinus1}, 0}, {0x2E0, {0, 0, 0, kMinus1}, 0}, {0x2E5, {kHalf, 0}, 0},
        {0x2E6, {1, kHalf, 0}, 0}, {0x2E7, {1, kHalf, 0}, 0}, {0x2EB, {0}, 0}, {0x2EC, {kHalf, kHalf, 0}, 0},
        {0x2ED, {0, 0, 0, kMinus1}, kMinus1}, {0x2EE, {}, 0}, {0x2EF, {}, 0}, {0x2F1, {}, 0},
        {0x2F2, {1, kHalf, kHalf, 0, kHalf, kHalf}, 0}, {0x2FB, {4}, 0}, {0x2FC, {4}, 0}, {0x2FD, {2}, 0},
        {0x303, {4}, 0}, {0x304, {4}, 0}, {0x305, {4, 1}, 0}, {0x30B, {}, 0}, {0x30C, {1}, 0},
        {0x30D, {1}, 0}, {0x30E, {1}, 0}, {0x30F, {0}, 0}, {0x310, {0, 1, kHalf}, 0}, {0x311, {1}, 0},
        {0x313, {1, 1, kHalf}, 0}, {0x314, {3}, 0}, {0x315, {}, 0}, {0x316, {1}, 0}, {0x318, {0, 0}, 0},
        {0x31B, {0, 0, kHalf, 0, kMinus1}, 0}, {0x31D, {2}, 0}, {0x31F, {}, 0}, {0xD3F, {}, 0},
        {0xD40, {}, 0}, {0xD41, {1}, 0}, {0xD42, {}, 0},
        // The empty natives.
        {0x2BC, {}, 0}, {0x2BD, {}, 0}, {0x2C4, {}, 0}, {0x2C5, {}, 0}, {0x2CD, {}, 0}, {0x2CE, {}, 0},
        {0x2E9, {}, 0}, {0x306, {}, 0}, {0x307, {}, 0}, {0x308, {}, 0}, {0x309, {}, 0}, {0x30A, {}, 0},
        {0x312, {}, 0}, {0x319, {}, 0}, {0x31C, {}, 0},
    };
    for (const Case& k : cases) {
        // One loop covers the whole table, so a failed comparison needs the native's number,
        // printed in hex as the table writes it, to be traced to its row.
        SCOPED_TRACE(::testing::Message() << std::hex << "0x" << k.id);
        EXPECT_EQ(nativekit::Call(k.id, k.args), k.expected);
    }
}

// The natives that change the current object's component work without the
// sound running: the mute bit and the channel list with its state.
TEST_F(SoundNativesTest, MuteBitAndChannelsOfTheCurrentObject) {
    e->m_pstCurrentObject = &object;
    nativekit::Call(0x31A, {1});
    // The mask looks at the mute bit alone, so the check holds whatever the other flags are.
    EXPECT_EQ(component.ulFlags & 0x20u, 0x20u);
    nativekit::Call(0x31A, {0});
    EXPECT_EQ(component.ulFlags & 0x20u, 0u);
    nativekit::Call(0x2F8, {7, 70});
    // The first argument is the channel and the second its value: channel 7 reads back 70 here and
    // state 2 on the next line. After the removal both read 0, which is also what the table above
    // expects for channel 4, never added.
    EXPECT_EQ(nativekit::Call(0x2FB, {7}), 70u);
    EXPECT_EQ(nativekit::Call(0x2FC, {7}), 2u);
    nativekit::Call(0x2F9, {7});
    EXPECT_EQ(nativekit::Call(0x2FB, {7}), 0u);
    EXPECT_EQ(nativekit::Call(0x2FC, {7}), 0u);
    // Adding a channel makes the component's array allocate. The component is a plain fixture
    // member and TearDown does not release its array, so the test has to do it.
    BAS_fn_vFreeArray(&component.stValues);
}
