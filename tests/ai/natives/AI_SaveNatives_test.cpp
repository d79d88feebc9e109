// The saved-game natives: neutral answers without a manager, and with one a
// save written, listed, found, read back and deleted by name, each name
// argument given back to the string pool on every path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Runtime.h"
#include "ai/runtime/AI_RuntimeObjects.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/audio/gamesound/SND.h"
#include "engine/interface/input/INP.h"
#include "engine/game/saveload/SAL.h"
#include "engine/foundation/text/TXT.h"
#include "engine/game/world/WOR.h"
#include "tests/kit/NativeKit.h"

namespace {

namespace fs = std::filesystem;
using nativekit::Call;

// Fixture that gives each test an empty folder tree as its documents folder and working directory,
// plus a reset game-state block and a new temporary string pool. The natives work on globals, so
// whatever a test changes beyond what TearDown undoes must be put back by the test itself.
class AiSaveNativesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep test processes running side by side out of each
        // other's folders.
        root_ = fs::temp_directory_path() / ("kolm-savenatives-" + std::to_string(getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that ended early may have left the same folder behind; an old save in it would
        // upset the counts.
        fs::remove_all(root_);
        fs::create_directories(root_ / "docs");
        // The working directory belongs to the whole process, so the old one is kept for TearDown.
        oldCwd_ = fs::current_path();
        fs::current_path(root_);
        ::setenv("KOLM_DOCUMENTS", (root_ / "docs").string().c_str(), 1);
        ::setenv("USERNAME", "tester", 1);
        BAS_fn_vInitScratchArea();
        WOR_g_pstCurrentWorld = nullptr;
        // An existing block is reused, and the reset after it clears values left by earlier tests
        // in either case.
        if (!AI_g_pstGameState) AI_g_pstGameState = AI_fn_pNewGameStateBlock();
        AI_fn_vResetGameStateBlock(AI_g_pstGameState);
        AI_g_bDLLLoaded = 0;
        AI_g_pstTempStringPool = AI_fn_pNewTempStringPool();
    }
    void TearDown() override {
        // Also reached by tests that never made a manager, so the call has to cope with none.
        SAL_fn_vDeleteManager();
        AI_fn_vFreeTempStringPool();
        AI_fn_vFreeGameStateBlock();
        // Back out of root_ before it is removed, or the process would be left in a deleted
        // directory.
        fs::current_path(oldCwd_);
        ::unsetenv("KOLM_DOCUMENTS");
        ::unsetenv("USERNAME");
        fs::remove_all(root_);
    }

    // A temporary wide text in the pool, as one native hands it to the next.
    static char16_t* PoolName(const std::u16string& s) {
        // The length passed leaves out the terminator, yet text[s.size()] is written next, so the
        // pool must provide one character more than asked for.
        char16_t* text = AI_fn_wszNewPoolString(static_cast<uint32_t>(s.size()));
        // The comma joins the copy and the terminator into one statement, so both are skipped when
        // the pool returns null.
        if (text) s.copy(text, s.size()), text[s.size()] = 0;
        return text;
    }
    static bool InPool(const void* text) {
        // A negative slot means that the pointer does not belong to the pool.
        const int32_t slot = AI_fn_lPoolSlotOf(text);
        if (slot < 0) return false;
        // One bit per slot, 32 to a word: slot 37 is bit 5 of word 1.
        return (AI_g_pstTempStringPool->m_stAllocator.m_aulUsed[slot / 32] >> (slot % 32)) & 1u;
    }
    // Calls a native whose first word is a pool name and checks that the
    // name went back to the pool.
    static AI_Word CallWithName(uint32_t id, const std::u16string& name, AI_Word a = 0, AI_Word b = 0) {
        char16_t* text = PoolName(name);
        EXPECT_NE(text, nullptr);
        const AI_Word result = Call(id, {AI_fn_ulPointerWord(text), a, b});
        // The pointer outlives its string here, but it only serves to find the slot; the
        // characters are not read again.
        EXPECT_FALSE(InPool(text)) << "native 0x" << std::hex << id << " kept its name";
        return result;
    }
    fs::path SaveFolder() const { return root_ / "docs" / "Morvane" / "Valdren" / "SaveGame"; }
    static std::u16string WordText(AI_Word w) {
        // A null word becomes "(null)", so a check against an empty text fails when the native
        // gives no text at all.
        const char16_t* t = AI_fn_pWordAs<const char16_t>(w);
        return t ? std::u16string(t) : std::u16string(u"(null)");
    }

    fs::path root_;
    fs::path oldCwd_;
};

TEST_F(AiSaveNativesTest, EveryIdIsRegisteredAndTheTwinsAnswerAsTheirPartners) {
    for (uint32_t id : {0x60Eu, 0x60Fu, 0x616u, 0x617u, 0x618u, 0x619u, 0x61Au, 0x61Bu, 0x61Cu})
        EXPECT_NE(nativekit::Find(id), nullptr) << std::hex << id;
    // Each twin has a function of its own name that makes its partner's call.
    const uint32_t twins[][2] = {{0x616, 0x62E}, {0x617, 0x631}, {0x618, 0x62F}, {0x619, 0x630}};
    // No manager exists in this test, so the answers compared are those given without one. The
    // first word 0 is a null name for the writing pair and index 0 for the pairs that read back
    // and delete.
    for (const auto& t : twins) {
        ASSERT_NE(nativekit::Find(t[1]), nullptr) << std::hex << t[1];
        EXPECT_NE(nativekit::Find(t[0]), nativekit::Find(t[1])) << std::hex << t[0];
        EXPECT_EQ(nativekit::Call(t[0], {0, 0, 0, 2}), nativekit::Call(t[1], {0, 0, 0, 2})) << std::hex << t[0];
    }
}

// Without a manager: failure codes, an empty name, and the names released.
TEST_F(AiSaveNativesTest, WithoutAManagerEachAnswersItsNeutralValue) {
    ASSERT_EQ(SAL_g_pSaveAndLoadManager, nullptr);
    // As a signed word this is -1, the failure code; the count and the existence query answer 0
    // instead.
    EXPECT_EQ(Call(0x619), 0xFFFFFFFFu);
    EXPECT_EQ(Call(0x60E), 0u);
    EXPECT_EQ(WordText(Call(0x60F, {0})), u"");
    EXPECT_EQ(Call(0x617, {0, 0, 0, 2}), 0xFFFFFFFFu);
    EXPECT_EQ(Call(0x618, {0}), 0xFFFFFFFFu);
    EXPECT_EQ(Call(0x61A), 0u);
    EXPECT_EQ(CallWithName(0x616, u"Sample"), 0xFFFFFFFFu);
    EXPECT_EQ(CallWithName(0x61B, u"Sample"), 0xFFFFFFFFu);
    EXPECT_EQ(CallWithName(0x61C, u"Sample"), 0u);
    EXPECT_FALSE(fs::exists(SaveFolder() / "Sample.KPX"));
}

// The sample's flow: refresh, write "Sample", find it, read it back with the
// snapshot flag, then delete it.
TEST_F(AiSaveNativesTest, ASaveIsWrittenFoundReadBackAndDeleted) {
    SAL_fn_vCreateManager();
    ASSERT_NE(SAL_g_pSaveAndLoadManager, nullptr);
    // Writing is refused until the list has been refreshed once, and even this early refusal must
    // release the name.
    EXPECT_EQ(CallWithName(0x616, u"Sample"), AI_Word(SAL_k_NotEnumerated)) << "the list comes first";
    EXPECT_EQ(Call(0x619), 0u);
    EXPECT_EQ(Call(0x60E), 0u);
    EXPECT_EQ(CallWithName(0x616, u"Sample", 7, 9), 0u);
    // Writing the same name again replaces the file and keeps one entry.
    EXPECT_EQ(CallWithName(0x62E, u"Sample"), 0u);
    EXPECT_EQ(Call(0x60E), 1u);
    EXPECT_EQ(WordText(Call(0x60F, {0})), u"Sample");
    // The exact size shows that the second write replaced the file: appended data would make it
    // larger.
    EXPECT_EQ(fs::file_size(SaveFolder() / "Sample.KPX"), 8u + 14u + SAL_k_DataArea);
    // Index 0 is a valid find, so a caller must compare with 0xFFFFFFFF and not treat the answer
    // as true or false.
    const AI_Word index = CallWithName(0x61B, u"Sample");
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(CallWithName(0x61C, u"Sample"), 1u);
    EXPECT_EQ(CallWithName(0x61C, u"Other"), 0u);
    EXPECT_EQ(CallWithName(0x61B, u"Other"), 0xFFFFFFFFu);
    EXPECT_EQ(Call(0x617, {index, 0, 0, 2}), 0u);
    EXPECT_EQ(Call(0x631, {index, 0, 0, 2}), 0u);
    // A fresh list finds the file again.
    EXPECT_EQ(Call(0x630), 0u);
    EXPECT_EQ(Call(0x60E), 1u);
    // Deleting also takes the entry off the list, so the count drops to 0 without another refresh.
    EXPECT_EQ(Call(0x618, {index}), 0u);
    EXPECT_EQ(Call(0x60E), 0u);
    EXPECT_FALSE(fs::exists(SaveFolder() / "Sample.KPX"));
}

// Bad names and indexes give the manager's codes, write nothing, and the
// names still go back to the pool.
TEST_F(AiSaveNativesTest, RefusedNamesAndIndexesLeaveNothingBehind) {
    SAL_fn_vCreateManager();
    ASSERT_EQ(Call(0x619), 0u);
    struct Case {
        std::u16string name;
        int32_t code;
    };
    // The last two names sit on either side of the length limit: 63 characters are accepted, 64
    // refused.
    const Case cases[] = {
        {u"../escape", SAL_k_BadName}, {u"a/b", SAL_k_BadName}, {u"", SAL_k_BadName},
        {std::u16string(64, u'x'), SAL_k_BadName}, {std::u16string(63, u'x'), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(int32_t(CallWithName(0x616, c.name)), c.code) << std::string(c.name.begin(), c.name.end());
    EXPECT_EQ(Call(0x60E), 1u) << "only the valid name is listed";
    struct IndexCase {
        uint32_t id;
        AI_Word index;
    };
    // With one save listed only index 0 is valid, so 1 is the first one past the end. 0xFFFFFFFF
    // is what a failed search by name returns, so passing that on unchecked is refused too.
    const IndexCase indexes[] = {{0x617, 1}, {0x617, 0xFFFFFFFFu}, {0x618, 5}};
    for (const IndexCase& c : indexes)
        EXPECT_EQ(int32_t(Call(c.id, {c.index, 0, 0, 2})), SAL_k_BadIndex) << std::hex << c.id;
    EXPECT_EQ(WordText(Call(0x60F, {3})), u"");
    EXPECT_EQ(Call(0x60E), 1u);
}

TEST_F(AiSaveNativesTest, CountsWithALimitTakeTheLanguagesDigitGroups) {
    // The first word is the count, the second its limit. Below the limit the count is written in
    // groups; from the limit on, the limit and a plus sign replace it, so 150 with limit 99 gives
    // "99+".
    EXPECT_EQ(WordText(Call(0x62C, {1234567, 10000000})), u"1,234,567");
    EXPECT_EQ(WordText(Call(0x62C, {150, 99})), u"99+");
    EXPECT_EQ(WordText(Call(0x62C, {99, 99})), u"99+") << "the limit itself is reached";
}

TEST_F(AiSaveNativesTest, SaveTextsSizesAndProfilesWithAManager) {
    SAL_fn_vCreateManager();
    SAL_cl_BaseSaveAndLoadManager* m = SAL_g_pSaveAndLoadManager;
    ASSERT_NE(m, nullptr);
    // A 31-character title stops the call before anything is stored.
    const std::u16string title(31, u't');
    const AI_Word texts[] = {AI_fn_ulPointerWord(PoolName(title)), AI_fn_ulPointerWord(PoolName(u"sub")),
                             AI_fn_ulPointerWord(PoolName(u"details")), AI_fn_ulPointerWord(PoolName(u"long"))};
    Call(0xB3D, {texts[0], texts[1], texts[2], texts[3]});
    EXPECT_EQ(m->m_awcText0[0], 0);
    EXPECT_EQ(m->m_awcText1[0], 0) << "no text stored";
    for (const AI_Word t : texts) EXPECT_FALSE(InPool(AI_fn_pWordPointer(t))) << "every text released";

    EXPECT_EQ(Call(0xB3B, {4096}), 0u);
    // The answer is the larger of the requested and the stored minimal size, plus 264: 100 gives
    // 4096 + 264 = 4360, and 5000 gives 5264.
    EXPECT_EQ(Call(0xB3C, {100}), 4096u + 264u) << "the minimal size when it is larger";
    EXPECT_EQ(Call(0xB3C, {5000}), 5000u + 264u);
    EXPECT_GT(Call(0xB3B, {SAL_k_DataArea + 1}), 0u) << "refused: the explanation's length";
    // A request of 0 brings out the stored minimum itself, which is still 4096.
    EXPECT_EQ(Call(0xB3C, {0}), 4096u + 264u) << "the refused size stored nothing";

    Call(0x62D, {7});
    EXPECT_EQ(int32_t(Call(0x633)), -1);
    EXPECT_EQ(INP_g_ucUIPad, 0xFF);
    Call(0x62D, {0});
    EXPECT_EQ(Call(0x633), 0u);
    EXPECT_EQ(INP_g_ucUIPad, 0);
    // The second word is the achievement's index, valid from 0 to 49, so 50 is the first refused.
    EXPECT_EQ(Call(0x636, {0, 50}), 0u) << "past the fifty achievements";
    EXPECT_EQ(Call(0x636, {9, 3}), 1u) << "any other index: the current profile";
    EXPECT_EQ(Call(0x637, {0, 3, 0}), 1u);
    EXPECT_EQ(Call(0x63A, {0}), 1u);
    Call(0x62D, {AI_Word(-1)});
    EXPECT_EQ(Call(0x637, {9, 3, 0}), 0u) << "no current profile";
    EXPECT_EQ(Call(0x63A, {9}), 1u) << "idle without a profile";
    // The fixture does not reset the pad, so the value left by clearing the profile would reach
    // later tests.
    INP_g_ucUIPad = 0;
}

TEST_F(AiSaveNativesTest, TheLanguageCodeGoesByTheNamesFirstLetter) {
    const int32_t saved = SND_g_lCurrentLanguageId;
    const struct {
        const char* name;
        AI_Word code;
    } cases[] = {{"Spanish", 5}, {"SChinese", 5}, {"Portuguese", 9}, {"Polish", 9}, {"English", 1}, {"Czech", 0}};
    // The pairs share a first letter and so a code: Spanish and SChinese give 5, Portuguese and
    // Polish 9. Czech shows a letter that gives 0.
    for (const auto& c : cases) {
        // Ids start at 1 and include LOC_k_LanguageCount itself, so the name table is read up to
        // that index.
        for (int32_t id = 1; id <= LOC_k_LanguageCount; ++id)
            if (std::string(LOC_k_LanguageNames[id]) == c.name) SND_g_lCurrentLanguageId = id;
        EXPECT_EQ(Call(0xB36), c.code) << c.name;
        const std::string name(c.name);
        EXPECT_EQ(WordText(Call(0xB37)), std::u16string(name.begin(), name.end()));
    }
    SND_g_lCurrentLanguageId = saved;
}

// A driver of one device with one button, whose state the test sets frame by
// frame.
class OneButtonDriver : public HID_cl_Driver {
public:
    void Update(float, HID_cl_EventHandler*) override {}
    uint32_t GetActiveCount() const override { return 1; }
    uint32_t GetDeviceNumber(uint32_t) const override { return 1; }
    uint32_t GetDeviceClass(uint32_t) const override { return HID_k_ClassGameController; }
    uint32_t GetDeviceKind(uint32_t) const override { return HID_k_KindGamepad; }
    const GUID* GetDeviceGuid(uint32_t) const override { return &m_stGuid; }
    float GetIdleTime(uint32_t) const override { return 2.5f; }
    uint32_t GetInputCount(uint32_t) const override { return 1; }
    uint32_t GetInputKind(uint32_t, uint32_t) const override { return HID_k_InputButton; }
    float GetValue(uint32_t, uint32_t) const override { return m_bNow ? 1.0f : 0.0f; }
    bool IsPressed(uint32_t, uint32_t, bool bPrevious) const override { return bPrevious ? m_bBefore : m_bNow; }
    // Index 0 leads to device number 1; 0 stands for no device, which is why device numbers start
    // at 1.
    uint32_t GetNumberOfIndex(uint32_t ulIndex) const override { return ulIndex == 0 ? 1 : 0; }
    void ClearState(uint32_t) override { m_bNow = m_bBefore = false; }
    void Relocate() override {}
    void Step(bool bHeld) {
        // The old state has to be saved before it is overwritten, as presses and releases are
        // found by comparing the two. Call this once per frame.
        m_bBefore = m_bNow;
        m_bNow = bHeld;
    }
    GUID m_stGuid{0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}};
    bool m_bNow = false, m_bBefore = false;
};

TEST_F(AiSaveNativesTest, RawDevicesByHandle) {
    ASSERT_EQ(HID_g_poInputManager, nullptr);
    // 0xBBC is left out because it answers with a pointer to text, which is checked separately.
    for (uint32_t id = 0xBB8; id <= 0xBC8; ++id)
        if (id != 0xBBC) EXPECT_EQ(Call(id, {0x10001, 0}), 0u) << std::hex << id;
    EXPECT_STREQ(AI_fn_pWordAs<const char>(Call(0xBBC, {0x10001})), "") << "the GUID text is empty";

    HID_cl_InputManager manager;
    auto* driver = new OneButtonDriver();
    manager.m_apoDrivers[0] = driver;
    manager.m_uwDriverCount = 1;
    // The global now points at a local object. The checks from here on are EXPECTs, because a
    // failing ASSERT would return before the pointer is cleared at the end.
    HID_g_poInputManager = &manager;
    EXPECT_EQ(Call(0xBB8), 1u);
    const AI_Word handle = Call(0xBB9, {0});
    // A handle holds the driver's index in its high 16 bits and the device number in its low 16: 0
    // and 1 give 1, while 0x00050001 means driver 5.
    EXPECT_EQ(handle, 1u) << "driver 0, device 1";
    EXPECT_EQ(Call(0xBB9, {1}), 0u);
    EXPECT_EQ(Call(0xBC6, {0}), handle);
    EXPECT_EQ(Call(0xBBA, {handle}), HID_k_ClassGameController);
    EXPECT_EQ(Call(0xBBA, {0x00050001}), 0u) << "a driver index out of range";
    const char* guid = AI_fn_pWordAs<const char>(Call(0xBBC, {handle}));
    EXPECT_STREQ(guid, "01234567-89AB-CDEF-0102-030405060708");
    // The same GUID in lower case: the lookup must accept either case, though the native writes
    // capitals.
    char text[] = "01234567-89ab-cdef-0102-030405060708";
    EXPECT_EQ(Call(0xBBD, {AI_fn_ulPointerWord(text)}), handle);
    EXPECT_EQ(AI_fn_fWordFloat(Call(0xBBE)), 2.5f);

    // Held for three frames: pressed in the first only, released after the last.
    std::string presses, releases;
    for (const bool held : {false, true, true, true, false, false}) {
        // The state moves on before the queries. In the second frame it goes from false to true, a
        // press; in the fifth from true to false, a release; the held frames between give neither.
        driver->Step(held);
        presses += Call(0xBC4, {handle, 0}) ? '1' : '0';
        releases += Call(0xBC5, {handle, 0}) ? '1' : '0';
    }
    EXPECT_EQ(presses, "010000");
    EXPECT_EQ(releases, "000010");
    HID_g_poInputManager = nullptr;
}

}  // namespace
