// The array, localisation, impact and game-state natives, called through the
// library's table on a bare runtime: arrays with their handles, texts of the
// string table and text objects, impact marks on an object's visual, and
// the game-state variables by offset and by id.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "ai/runtime/AI_Runtime.h"
#include "ai/runtime/AI_RuntimeObjects.h"
#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/game/impacts/IMP_Impacts.h"
#include "engine/simulation/physics/PHY.h"
#include "engine/foundation/math/MATH.h"
#include "engine/game/objects/OBJ.h"
#include "engine/foundation/text/TXT.h"
#include "tests/kit/Kit.h"
#include "tests/kit/NativeKit.h"
#include "tests/kit/ServiceKit.h"

namespace {

using nativekit::Call;

constexpr AI_Word kNull = 0;
// This one word serves as the failure answer of the creating and searching natives, as the signed
// index -1, and as a byte or short of -1 after sign extension.
constexpr AI_Word kNone = 0xFFFFFFFFu;

// The natives take no context argument: they reach the engine record, handle table, string pool
// and game state through globals. The fixture therefore builds these anew for each test, so handle
// counts, variable offsets and the stack start from a known state.
class CoreNatives : public ::testing::Test {
protected:
    void SetUp() override {
        OBJ_fn_vInitObjectTable();
        OBJ_fn_vInitExtendedPool();
        AI_g_bDLLLoaded = 0;
        AI_g_pstTempStringPool = AI_fn_pNewTempStringPool();
        AI_g_pstEngine = AI_fn_pNewEngineRecord();
        AI_g_pstHandleTable = AI_fn_pNewHandleTable();
        AI_g_pstGameState = AI_fn_pNewGameStateBlock();
    }
    // Frees in the exact reverse of the SetUp order, so the object table, created first, is closed
    // last. Keep the two lists mirrored when adding a service.
    void TearDown() override {
        AI_fn_vFreeGameStateBlock();
        AI_fn_vFreeHandleTable();
        AI_fn_vDeleteEngineRecord(AI_g_pstEngine);
        AI_g_pstEngine = nullptr;
        AI_fn_vFreeTempStringPool();
        OBJ_fn_vCloseExtendedPool();
        OBJ_fn_vCloseObjectTable();
    }
    static AI_Word Text(const char* text) { return nativekit::PoolText(text); }
    static std::string TextOf(AI_Word w) { return nativekit::TextOf(w); }
    static std::u16string WideOf(AI_Word w) { return nativekit::WideOf(w); }
    // Tells whether the word still points at an occupied slot of the temporary string pool. The
    // used flags are packed 32 to a word, so slot 37 is bit 5 of word 1. A negative slot means the
    // pointer lies outside the pool and counts as not used.
    static bool PoolSlotUsed(AI_Word w) {
        const int32_t slot = AI_fn_lPoolSlotOf(AI_fn_pWordPointer(w));
        return slot >= 0 && ((AI_g_pstTempStringPool->m_stAllocator.m_aulUsed[slot / 32] >> (slot % 32)) & 1u);
    }
    // An int array holding the values.
    static AI_Word Ints(const std::vector<int32_t>& values) {
        // The second word selects the element type and the third asks for room, not for length:
        // the array starts empty and the values arrive through the append native 0x6DA.
        const AI_Word h = Call(0x6D6, {0, 6, 0});
        for (int32_t v : values) Call(0x6DA, {h, static_cast<AI_Word>(v)});
        return h;
    }
    static std::vector<int32_t> Contents(AI_Word h) {
        std::vector<int32_t> out;
        // Reads the array back through the natives themselves, the count from 0x6E0 and then each
        // element from 0x6E2, so a fault in either shows up in the tests that compare contents.
        const int32_t n = static_cast<int32_t>(Call(0x6E0, {h}));
        for (int32_t i = 0; i < n; ++i) out.push_back(static_cast<int32_t>(Call(0x6E2, {h, static_cast<AI_Word>(i)})));
        return out;
    }
    // No current world: a new text object keeps one reference of its own.
    servicekit::Scoped<OBJ_st_WorldServices> m_world{OBJ_g_stWorldServices, OBJ_k_stDefaultWorldServices, OBJ_st_WorldServices{}};
};

// ---- Arrays ----------------------------------------------------------------------

TEST_F(CoreNatives, InsertAndRemoveWithAndWithoutKeepingTheOrder) {
    // These have to stay constant expressions: the braced word lists below would reject a run-time
    // int32_t as a narrowing conversion.
    constexpr int32_t a = 10, b = 20, c = 30, x = 99;
    struct Case {
        const char* name;
        uint16_t id;
        std::vector<AI_Word> tail;   // after the handle
        std::vector<int32_t> expected;
    };
    // The last word of insert and remove chooses whether order is kept. With 0 a single element
    // moves: inserting x at 0 of {a, b, c} sends a to the end, and removing index 0 drops c into
    // the gap. With 1 the following elements shift. An index equal to the count is valid for
    // insert and set, which then append, but not for remove.
    const Case cases[] = {
        {"insert at 0 unordered", 0x6DD, {0, x, 0}, {x, b, c, a}},
        {"insert at 0 ordered", 0x6DD, {0, x, 1}, {x, a, b, c}},
        {"insert at 1 unordered", 0x6DD, {1, x, 0}, {a, x, c, b}},
        {"insert at the count appends", 0x6DD, {3, x, 0}, {a, b, c, x}},
        {"insert past the count changes nothing", 0x6DD, {4, x, 1}, {a, b, c}},
        {"insert at -1 changes nothing", 0x6DD, {kNone, x, 0}, {a, b, c}},
        {"remove at 0 unordered", 0x6DE, {0, 0}, {c, b}},
        {"remove at 0 ordered", 0x6DE, {0, 1}, {b, c}},
        {"remove the last", 0x6DE, {2, 0}, {a, b}},
        {"remove at the count changes nothing", 0x6DE, {3, 0}, {a, b, c}},
        {"set at 1", 0x6DC, {1, x}, {a, x, c}},
        {"set at the count appends", 0x6DC, {3, x}, {a, b, c, x}},
        {"set past the count changes nothing", 0x6DC, {7, x}, {a, b, c}},
    };
    // Each case works on its own array, so one result cannot feed the next, and releases the
    // handle at the end to give the slot back.
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        const AI_Word h = Ints({a, b, c});
        std::vector<AI_Word> words{h};
        words.insert(words.end(), t.tail.begin(), t.tail.end());
        Call(t.id, words);
        EXPECT_EQ(Contents(h), t.expected);
        Call(0x6EB, {h});
    }
}

TEST_F(CoreNatives, FindsSearchAfterTheStart) {
    const AI_Word h = Ints({5, 7, 5, 9});
    EXPECT_EQ(Call(0x6E3, {h, 5, kNone}), 0u);   // from -1: index 0 is searched
    // The start index itself is skipped: from 0 the search begins at 1 and finds the second 5 at
    // index 2.
    EXPECT_EQ(Call(0x6E3, {h, 5, 0}), 2u);
    EXPECT_EQ(Call(0x6E3, {h, 5, 2}), kNone);
    // The largest start must give no match, although adding 1 to it would overflow a signed index.
    // The most negative start, below, behaves like -1 and searches from index 0.
    EXPECT_EQ(Call(0x6E3, {h, 5, 0x7FFFFFFF}), kNone);
    EXPECT_EQ(Call(0x6E3, {h, 5, 0x80000000u}), 0u);
    const int32_t list[] = {4, 8, 4, 8};
    // 0x6ED searches a plain int list in memory instead of an array handle: address, count, value,
    // then the same exclusive start. A null address finds nothing.
    const AI_Word at = AI_fn_ulPointerWord(list);
    EXPECT_EQ(Call(0x6ED, {at, 4, 8, kNone}), 1u);
    EXPECT_EQ(Call(0x6ED, {at, 4, 8, 1}), 3u);
    EXPECT_EQ(Call(0x6ED, {at, 4, 8, 3}), kNone);   // start = count - 1
    EXPECT_EQ(Call(0x6ED, {kNull, 4, 8, kNone}), kNone);
    // Byte elements compare as bytes: -1 finds the stored 0xFF.
    const AI_Word bytes = Call(0x6D6, {0, 1, 4});
    Call(0x6DA, {bytes, 0xFF});
    EXPECT_EQ(Call(0x6E2, {bytes, 0}), kNone);   // read back sign-extended
    EXPECT_EQ(Call(0x6E3, {bytes, kNone, kNone}), 0u);
}

TEST_F(CoreNatives, HandlesAreValidUntilReleasedAndRunOutAtFiveThousand) {
    EXPECT_EQ(Call(0x6EA, {kNone}), 0u);
    const AI_Word h = Ints({1});
    EXPECT_EQ(Call(0x6EA, {h}), 1u);
    EXPECT_EQ(Call(0x6EB, {h}), 0u);
    EXPECT_EQ(Call(0x6EA, {h}), 0u);
    EXPECT_EQ(Call(0x6EB, {h}), 0u);   // twice: nothing
    std::vector<AI_Word> all;
    // Filling the table relies on the earlier handle having been released. If it still held a
    // slot, the last creation of this loop would fail.
    for (uint32_t i = 0; i < AI_k_HandleSlots; ++i) {
        all.push_back(Call(0x6D6, {0, 6, 0}));
        ASSERT_NE(all.back(), kNone) << i;
    }
    EXPECT_EQ(Call(0x6D6, {0, 6, 0}), kNone);
    EXPECT_EQ(Call(0x6EC, {0, kNull, 0}), kNone);
    // Releasing one handle from the middle of a full table is enough for the next creation to
    // succeed.
    Call(0x6EB, {all[17]});
    EXPECT_NE(Call(0x6D6, {0, 6, 0}), kNone);
}

TEST_F(CoreNatives, AStaleHandleOrABadIndexChangesNothing) {
    const AI_Word h = Ints({1, 2});
    const AI_Word stale = Ints({3});
    Call(0x6EB, {stale});
    // Four ways to be wrong: a handle that was valid once, the failure answer, zero, and an
    // arbitrary number.
    const AI_Word bad[] = {stale, kNone, 0, 0x12345678};
    uint8_t buffer[16] = {};
    const AI_Word at = AI_fn_ulPointerWord(buffer);
    for (AI_Word handle : bad) {
        for (uint16_t id = 0x6D6; id <= 0x6ED; ++id) {
            // These three do not take a handle first. 0x6D6 and 0x6EC create arrays, and 0x6ED
            // would treat the bad handle as the address of a list and read from it.
            if (id == 0x6D6 || id == 0x6EC || id == 0x6ED) continue;
            // One argument list is used for natives with different signatures, and the words a
            // native does not need are surplus. The address points at a real 16-byte buffer.
            Call(id, {handle, 0, at, 4, 1});
        }
    }
    // Indexes the array does not hold.
    for (AI_Word index : {AI_Word(2), kNone, AI_Word(0x7FFFFFFF)}) {
        EXPECT_EQ(Call(0x6E2, {h, index}), 0u);
        EXPECT_EQ(Call(0x6E9, {h, index}), 0u);
        Call(0x6DE, {h, index, 1});
        // Index 2 equals the count, a position where a write may append instead of failing, so 3
        // takes its place to stay outside the array.
        Call(0x6E6, {h, index == 2 ? 3 : index, at, 4});
    }
    Call(0x6DF, {h, 0x7FFFFFFF});   // more than any AI array may take
    EXPECT_EQ(Contents(h), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(Call(0x6D6, {0, 6, 0x7FFFFFFF}), kNone);
    // An empty array pops and reads nothing.
    Call(0x6D9, {h});
    EXPECT_EQ(Call(0x6DB, {h}), 0u);
    EXPECT_EQ(Call(0x6E1, {h}), 0u);
    // 0x6E9 pushes an element's words when it succeeds. The stack must be level here, which shows
    // that the refused calls left nothing behind.
    EXPECT_EQ(AI_g_pstEngine->m_pulStackTop, AI_g_pstEngine->m_pulStackBase);
}

TEST_F(CoreNatives, StringArraysGiveTheirStringsBack) {
    const AI_Word h = Call(0x6D6, {0, AI_k_ArrayText, 1});
    Call(0x6DA, {h, Text("one")});
    Call(0x6DA, {h, Text("two")});
    Call(0x6DD, {h, 0, Text("zero"), 1});
    EXPECT_EQ(Call(0x6E0, {h}), 3u);
    EXPECT_EQ(TextOf(Call(0x6E2, {h, 0})), "zero");
    EXPECT_EQ(TextOf(Call(0x6E1, {h})), "two");
    // The array now reads zero, one, two. The search key comes from its own Text call and still
    // matches the element stored earlier.
    EXPECT_EQ(Call(0x6E3, {h, Text("one"), kNone}), 1u);
    Call(0x6DD, {h, 0, Text("first"), 0});   // "zero" moves to the end
    EXPECT_EQ(TextOf(Call(0x6E2, {h, 3})), "zero");
    EXPECT_EQ(TextOf(Call(0x6DB, {h})), "zero");
    // After the pop the array is first, one, two. Removing index 0 without keeping order moves the
    // last element into the gap, leaving two, one.
    Call(0x6DE, {h, 0, 0});
    EXPECT_EQ(TextOf(Call(0x6E2, {h, 0})), "two");
    EXPECT_EQ(TextOf(Call(0x6E2, {h, 1})), "one");
    Call(0x6EB, {h});
}

TEST_F(CoreNatives, LargeElementsSplitAndPushTheirWords) {
    AI_st_Engine* e = AI_g_pstEngine;
    const AI_Word h = Call(0x6D6, {0, 9, 0});   // vectors
    const MATH_st_Vector v{1.0f, 2.0f, 3.0f}, w{4.0f, 5.0f, 6.0f};
    Call(0x6E4, {h, AI_fn_ulPointerWord(&v), 12});
    // The final 1 keeps the order, so w lands at index 0 and v moves to index 1, where the search
    // by address and the split read below expect it.
    Call(0x6E7, {h, 0, AI_fn_ulPointerWord(&w), 12, 1});
    EXPECT_EQ(Call(0x6E3, {h, AI_fn_ulPointerWord(&v), kNone}), 1u);
    // Split: x and y pushed, z the result.
    EXPECT_EQ(AI_fn_fWordFloat(Call(0x6E2, {h, 1})), 3.0f);
    ASSERT_EQ(e->m_pulStackTop - e->m_pulStackBase, 2);
    EXPECT_EQ(AI_fn_fWordFloat(e->m_pulStackBase[0]), 1.0f);
    EXPECT_EQ(AI_fn_fWordFloat(e->m_pulStackBase[1]), 2.0f);
    // Reads of large elements leave words on the stack. The top is put back to the base after each
    // check, because the next check counts its words from the base.
    e->m_pulStackTop = e->m_pulStackBase;
    // Pushed: the three words, the size the result.
    EXPECT_EQ(Call(0x6E9, {h, 0}), 12u);
    ASSERT_EQ(e->m_pulStackTop - e->m_pulStackBase, 3);
    EXPECT_EQ(AI_fn_fWordFloat(e->m_pulStackBase[2]), 6.0f);
    e->m_pulStackTop = e->m_pulStackBase;
    // 0x6E5 removes the last element, v, while pushing its three words and returning the size, so
    // w alone remains for the count below.
    EXPECT_EQ(Call(0x6E5, {h}), 12u);
    EXPECT_EQ(AI_fn_fWordFloat(e->m_pulStackBase[0]), 1.0f);
    e->m_pulStackTop = e->m_pulStackBase;
    EXPECT_EQ(Call(0x6E0, {h}), 1u);
    // A value shorter than the element fills the rest with zeros.
    const float two[2] = {7.0f, 8.0f};
    Call(0x6E4, {h, AI_fn_ulPointerWord(two), 8});
    EXPECT_EQ(AI_fn_fWordFloat(Call(0x6E1, {h})), 0.0f);
    e->m_pulStackTop = e->m_pulStackBase;
    // Inserting unordered moves the element out before growing the block.
    Call(0x6DF, {h, 2});
    // The array holds w and {7, 8, 0} before this. Inserting v at 0 without keeping order gives v,
    // {7, 8, 0}, w, so the last element's z is 6.
    Call(0x6DD, {h, 0, AI_fn_ulPointerWord(&v), 0});
    EXPECT_EQ(AI_fn_fWordFloat(Call(0x6E1, {h})), 6.0f);
    e->m_pulStackTop = e->m_pulStackBase;
    // With the AI module loaded a pushed value is its address.
    const AI_Word ints = Ints({5, 6});
    AI_g_bDLLLoaded = 1;
    EXPECT_EQ(Call(0x6E9, {ints, 1}), 4u);
    // The flag is global and changes what the natives push. It is cleared before the ASSERT, which
    // would leave the test at once on failure.
    AI_g_bDLLLoaded = 0;
    ASSERT_EQ(e->m_pulStackTop - e->m_pulStackBase, 1);
    // The pushed word points at the element's value, so it has to be read while the array is alive
    // and unchanged.
    EXPECT_EQ(*AI_fn_pWordAs<int32_t>(e->m_pulStackBase[0]), 6);
    e->m_pulStackTop = e->m_pulStackBase;
    // A record array: records raised to a multiple of 4 bytes.
    AI_st_RecordTypeHeader type{0, 0, 6, 0};
    const AI_Word records = Call(0x6EC, {0, AI_fn_ulPointerWord(&type), 2});
    ASSERT_NE(records, kNone);
    EXPECT_EQ(AI_fn_pObjectFromHandle(records)->m_uwElementSize, 8);
    EXPECT_EQ(type.m_uwReferences, 1) << "the array holds a reference to its type";
    Call(0x6EB, {records});
    EXPECT_EQ(type.m_uwReferences, 0);
}

// ---- Localisation and impacts ------------------------------------------------------

TEST_F(CoreNatives, TextsComeFromTheLoadedTable) {
    // Without a text system the lookup gives an empty text and the existence check gives 0. The
    // second half of the test installs a system and repeats both.
    ASSERT_EQ(TXT_g_pstTextSystem, nullptr);
    EXPECT_EQ(WideOf(Call(0x55B, {7})), u"");
    EXPECT_EQ(Call(0x565, {7}), 0u);
    // One text, id 7 "Hi", and the end marker.
    alignas(4) uint8_t block[8 + 12] = {};
    const uint32_t count = 1;
    std::memcpy(block + 4, &count, 4);
    const uint8_t entries[12] = {7, 0, 0, 0, 0, 0, 0xFF, 0xFF, 3, 0, 0, 0};
    std::memcpy(block + 8, entries, sizeof entries);
    const char16_t texts[] = u"Hi\0";
    // The blob points into the local block and texts without owning them, and the system points at
    // the blob. The global must therefore be cleared before the test ends.
    STR_st_Blob blob{block, block + 8, texts};
    char16_t fallback[] = u"Blob Error";
    TXT_st_TextSystem system{};
    // An id that the table lacks, such as 8, is answered with this text and not with an empty one.
    system.m_pwcDefaultText = fallback;
    system.m_poTable = &blob;
    TXT_g_pstTextSystem = &system;
    const AI_Word hi = Call(0x55B, {7});
    EXPECT_EQ(WideOf(hi), u"Hi");
    EXPECT_TRUE(PoolSlotUsed(hi)) << "a pool copy";
    EXPECT_EQ(WideOf(Call(0x55B, {8})), u"Blob Error");
    EXPECT_EQ(Call(0x565, {7}), 1u);
    EXPECT_EQ(Call(0x565, {0x10007}), 1u);   // keys are 16-bit
    EXPECT_EQ(Call(0x565, {8}), 0u);
    TXT_g_pstTextSystem = nullptr;
}

TEST_F(CoreNatives, TextObjectsTakeTheTextSettings) {
    Call(0x562, {3, 9, AI_fn_ulFloatWord(2.0f)});
    Call(0x564, {2, AI_fn_ulFloatWord(0.5f), AI_fn_ulFloatWord(0.25f)});
    // The creating native receives just the string. The settings left by 0x562 and 0x564 are
    // picked up when the object's text is laid out, which is why they can be checked in the shared
    // layout afterwards.
    const AI_Word styled = Call(0x55E, {Text("styled")});
    ASSERT_NE(styled, kNull);
    EXPECT_EQ(GFX_g_stTextLayout.m_lValue, 9);
    EXPECT_EQ(GFX_g_stTextLayout.m_fValue, 2.0f);
    EXPECT_EQ(GFX_g_stTextLayout.m_ucAlign, 2);
    EXPECT_EQ(GFX_g_stTextLayout.m_afAlign[1], 0.25f);
    // The reset gives the default font, no colour, size or anchor.
    EXPECT_EQ(Call(0x55C), 0u);
    const AI_Word text = Text("plain");
    const AI_Word plain = Call(0x55E, {text});
    ASSERT_NE(plain, kNull);
    EXPECT_FALSE(PoolSlotUsed(text)) << "the string went back to the pool";
    auto* o = AI_fn_pWordAs<OBJ_cl_GameObject>(plain);
    EXPECT_TRUE(o->m_ulIdentity & OBJ_k_Id_WorldBox);
    EXPECT_NE(o->m_pstVisual, nullptr);
    EXPECT_EQ(GFX_g_stTextLayout.m_lValue, 0);
    EXPECT_EQ(GFX_g_stTextLayout.m_fValue, 0.0f);
    EXPECT_EQ(GFX_g_stTextLayout.m_ucAlign, 0);
    const char16_t wide[] = u"\u00e9t\u00e9 \u4e16";
    const AI_Word second = Call(0x55F, {AI_fn_ulPointerWord(wide)});
    EXPECT_NE(second, kNull);
    // The current object's text is rebuilt; one without a visual is left alone.
    AI_g_pstEngine->m_pstCurrentObject = o;
    Call(0x560, {Text("again")});
    Call(0x561, {AI_fn_ulPointerWord(wide)});
    OBJ_cl_GameObject bare{};
    AI_g_pstEngine->m_pstCurrentObject = &bare;
    Call(0x560, {Text("none")});
    AI_g_pstEngine->m_pstCurrentObject = nullptr;
    Call(0x561, {AI_fn_ulPointerWord(wide)});
    // With no world each object has a single reference, so one release apiece brings the live
    // count to 0.
    for (AI_Word w : {styled, plain, second}) OBJ_fn_vReleaseGameObject(AI_fn_pWordAs<OBJ_cl_GameObject>(w), 0);
    EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 0u);
}

// The ray-hit record as the ray natives push it (17 words).
struct Hit {
    float position[3];
    float normal[3];
    AI_Word object;
    uint32_t triangle, internalTriangle;
    float distance;
    float uv[2];
    uint8_t element, hit, shape, flags;
    uint16_t surface[8];
};
// The natives receive this record by address, so its layout is fixed: twelve 4-byte fields, four
// single bytes and eight 16-bit values make 48 + 4 + 16 = 68 bytes, with no padding.
static_assert(sizeof(Hit) == 68);

TEST_F(CoreNatives, ImpactsAreAddedAtHitsAndRemovedByKeyKindAndAll) {
    // Nothing without a manager.
    ASSERT_EQ(IMP_g_pstManager, nullptr);
    const AI_Word f1 = AI_fn_ulFloatWord(1.0f), f5 = AI_fn_ulFloatWord(5.0f);
    EXPECT_EQ(Call(0xA2F, {0, f1, 0, f5, f1, 0}), kNone);
    const AI_Word object = Call(0x55E, {Text("target")});
    // A hit on a shape of the object: the square is kept as it is, no mesh read.
    Hit hit{{0, 0, 0}, {0, 1, 0}, object, 0, 0, 4.0f, {0, 0}, 0, 1, 0, PHY_k_HitValid | PHY_k_HitPrimitive, {}};
    const AI_Word at = AI_fn_ulPointerWord(&hit);
    // Adding a mark reports failure as 0, whereas creating a type reports it as kNone, because 0
    // is a valid type index. The removing natives must simply return when there is no manager.
    EXPECT_EQ(Call(0xA2D, {0, at, 0, 0, 0}), 0u);
    Call(0xA2C);
    Call(0xA30, {0, object});

    IMP_g_pstManager = IMP_fn_pstCreateManager();
    EXPECT_EQ(Call(0xA28), kNone);
    const AI_Word type = Call(0xA2F, {0, f1, 0, f5, f1, 0});
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(Call(0xA2F, {0, f1, 0, f5, f1, 0}), 0u) << "an equal request names the same type";
    EXPECT_EQ(Call(0xA34, {0, f1, 0, f5, f1, 2}), 0u) << "blend 0 and the quarter flag, as 0xA2F";
    // One more bit in the last word makes this a different request, so a second type is registered
    // under index 1.
    EXPECT_EQ(Call(0xA34, {0, f1, 0, f5, f1, 3}), 1u);
    EXPECT_EQ(Call(0xA2D, {0, at, 0, 7, 0}), 0u) << "no type 7";
    EXPECT_EQ(Call(0xA2D, {0, kNull, 0, type, 0}), 0u);

    // Marks on one spot crowd: spread them over the surface.
    auto add = [&](uint32_t id, std::vector<AI_Word> words) {
        hit.position[0] += 10.0f;
        return Call(id, words);
    };
    const AI_Word k1 = add(0xA2D, {0, at, 0, type, 0});
    const AI_Word k2 = add(0xA2D, {0, at, 0, type, 0});
    const AI_Word k3 = add(0xA35, {0, at, 0, type, 3, 0});
    EXPECT_EQ(k1, 2u) << "keys start after 1";
    EXPECT_EQ(k2, 3u);
    EXPECT_EQ(k3, 4u);
    EXPECT_EQ(BAS_fn_pGetElement(&IMP_g_pstManager->m_stImpacts, 0)->m_fLife, 5.0f);
    EXPECT_EQ(Call(0xA2E, {0, at, at, type, 0}), 0u) << "no world to search for a projected mark";
    EXPECT_EQ(IMP_g_pstManager->m_ulLive, 3u);

    // Of the three marks, k3 alone was added with kind 3, so removal by object and kind leaves k1
    // and k2. The next two calls remove k2 by key and k1 by key and object.
    Call(0xA31, {0, object, 3});
    EXPECT_EQ(IMP_g_pstManager->m_ulLive, 2u);
    Call(0xA2B, {0, k2});
    EXPECT_EQ(IMP_g_pstManager->m_ulLive, 1u);
    Call(0xA32, {0, k1, object});
    EXPECT_EQ(IMP_g_pstManager->m_ulLive, 0u);
    // Every live mark goes, however many.
    for (int i = 0; i < 7; ++i) add(0xA2D, {0, at, 0, type, 0});
    Call(0xA2C);
    EXPECT_EQ(IMP_g_pstManager->m_ulLive, 0u);
    for (int i = 0; i < 3; ++i) add(0xA2D, {0, at, 0, type, 0});
    Call(0xA30, {0, object});
    EXPECT_EQ(IMP_g_pstManager->m_ulLive, 0u);
    // The 501st mark makes room first.
    for (int i = 0; i < 501; ++i) add(0xA2D, {0, at, 0, type, 0});
    EXPECT_EQ(IMP_g_pstManager->m_ulLive, IMP_k_MaxLiveImpacts);
    Call(0xA2A, {0, 1});
    EXPECT_EQ(IMP_g_pstManager->m_bFrozen, 1);
    // Marks are added under a type index, so they are cleared before the type list is emptied.
    Call(0xA2C);
    Call(0xA29);
    EXPECT_EQ(IMP_g_pstManager->m_stTypes.m_ulCount, 0u);

    IMP_fn_vDestroyManager(IMP_g_pstManager);
    EXPECT_EQ(IMP_g_pstManager, nullptr);
    OBJ_fn_vReleaseGameObject(AI_fn_pWordAs<OBJ_cl_GameObject>(object), 0);
}

// ---- Game state -----------------------------------------------------------------------

TEST_F(CoreNatives, VariablesGetStorageOnTheirFirstWrite) {
    const AI_st_GameStateBlock* b = AI_g_pstGameState;
    EXPECT_EQ(Call(0x606, {5}), 0u);
    EXPECT_EQ(b->m_auwOffsets[5], AI_k_NoGameStateOffset) << "a read assigns nothing";
    // Storage is handed out in order of first write, not by id: id 5 takes 4 bytes at offset 0,
    // then id 9 takes 12 bytes at offset 4, which puts the next free offset at 16.
    Call(0xB23, {5, 0x11223344});
    const MATH_st_Vector v{1.0f, -2.0f, 3.5f};
    Call(0xB25, {9, AI_fn_ulPointerWord(&v)});
    EXPECT_EQ(b->m_auwOffsets[5], 0);
    EXPECT_EQ(b->m_auwOffsets[9], 4);
    EXPECT_EQ(b->m_wNextFree, 16);
    EXPECT_EQ(Call(0x606, {5}), 0x11223344u);
    EXPECT_EQ(Call(0x5F2, {0}), 0x11223344u);
    MATH_st_Vector out{9, 9, 9};
    Call(0x608, {AI_fn_ulPointerWord(&out), 9});
    EXPECT_EQ(out.y, -2.0f);
    // Id 10 was never written. The read must overwrite the vector with zeros, or the values of id
    // 9 from the previous call would remain in it.
    Call(0x608, {AI_fn_ulPointerWord(&out), 10});
    EXPECT_EQ(out.z, 0.0f);
    Call(0x5F4, {AI_fn_ulPointerWord(&out), 4});
    EXPECT_EQ(out.z, 3.5f);

    // A string of size 8 keeps 7 characters and the zero, in 8 bytes.
    Call(0xB29, {12, Text("abcdefghijklmnopqrst"), 8});
    EXPECT_EQ(b->m_auwOffsets[12], 16);
    EXPECT_EQ(b->m_wNextFree, 24);
    EXPECT_STREQ(reinterpret_cast<const char*>(b->m_aucVariables + 16), "abcdefg");
    // The read size counts the closing zero too, so 4 gives three characters.
    EXPECT_EQ(TextOf(Call(0x5F8, {16, 4})), "abc");
    EXPECT_EQ(TextOf(Call(0x5F8, {16, 0})), "abcdefg");   // size 0: the whole text

    // 0xFF reads -1 by id and by offset.
    Call(0x60D, {20, 0x1FF});
    const uint16_t at = b->m_auwOffsets[20];
    EXPECT_EQ(Call(0x604, {20}), kNone);
    EXPECT_EQ(Call(0x5F0, {at}), kNone);
    Call(0xB22, {21, 0x8000});
    EXPECT_EQ(Call(0x605, {21}), 0xFFFF8000u);
    Call(0xB24, {22, AI_fn_ulFloatWord(0.5f)});
    EXPECT_EQ(AI_fn_fWordFloat(Call(0x607, {22})), 0.5f);
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    Call(0xB2D, {23, AI_fn_ulPointerWord(bytes), 6});
    uint8_t back[6] = {9, 9, 9, 9, 9, 9};
    Call(0xB2C, {23, AI_fn_ulPointerWord(back), 6});
    EXPECT_EQ(std::memcmp(back, bytes, 6), 0);
    Call(0xB2C, {24, AI_fn_ulPointerWord(back), 6});
    EXPECT_EQ(back[5], 0) << "no storage: zeros";
    EXPECT_EQ(AI_fn_pWordPointer(Call(0xB2A, {23})), b->m_aucVariables + b->m_auwOffsets[23]);
    EXPECT_EQ(Call(0xB2A, {24}), 0u);
}

TEST_F(CoreNatives, TouchesMarkTheFirstByteOfTheValue) {
    AI_st_GameStateBlock* b = AI_g_pstGameState;
    // An offset that is no multiple of 8 tests the bit position as well: the map holds one bit per
    // variable byte, so offset 13 is bit 5 of map byte 1. Bits 6 and 7 stay clear although the
    // value covers four bytes.
    b->m_wNextFree = 13;
    Call(0xB23, {3, 1});   // id 3 at offset 13
    ASSERT_EQ(b->m_auwOffsets[3], 13);
    EXPECT_EQ(b->m_aucPointerMap[1], 0) << "a plain write marks nothing";
    Call(0xB26, {3, 7});
    EXPECT_EQ(b->m_aucPointerMap[1], 1u << 5);
    EXPECT_EQ(Call(0x606, {3}), 7u);
    EXPECT_EQ(Call(0x609, {4}), 0u);   // no storage: no mark
    EXPECT_EQ(b->m_auwOffsets[4], AI_k_NoGameStateOffset);
    // The offset form returns the offset it was given. 40 is bit 0 of map byte 5, and 49 below is
    // bit 1 of map byte 6.
    EXPECT_EQ(Call(0x5FF, {40, 5}), 40u);
    EXPECT_EQ(b->m_aucPointerMap[5], 1u);
    EXPECT_EQ(Call(0x5F5, {49}), 0u);
    EXPECT_EQ(b->m_aucPointerMap[6], 1u << 1);
}

TEST_F(CoreNatives, NothingIsWrittenPastTheEndOfTheVariables) {
    const AI_st_GameStateBlock* b = AI_g_pstGameState;
    std::vector<uint8_t> before(b->m_aucVariables, b->m_aucVariables + AI_k_GameStateBytes);
    const MATH_st_Vector v{1, 2, 3};
    const uint8_t bytes[64] = {1};
    struct Case {
        uint16_t id;
        std::vector<AI_Word> args;
    };
    // The area ends after offset 32767, and these writes cross that end by a little, by a lot, or
    // by wrapping: 0xFFFFFFFD plus 4 bytes is 1 in 32-bit arithmetic, so a check on the plain sum
    // would let it through.
    const Case writes[] = {
        {0x5FC, {32766, 5}},       {0x5FB, {32767, 5}},    {0x5FA, {32768, 5}},
        {0x601, {0xFFFFFFFD, 5}},  {0x5FF, {32765, 5}},    {0x5FD, {32766, 5}},
        {0x5FE, {32760, AI_fn_ulPointerWord(&v)}},        {0x602, {32768, Text("x"), 4}},
        {0xB2D, {1, AI_fn_ulPointerWord(bytes), 40000}},
        {0xB2D, {2, AI_fn_ulPointerWord(bytes), 0xFFFFFFFF}},
    };
    for (const Case& c : writes) Call(c.id, c.args);
    EXPECT_EQ(std::memcmp(before.data(), b->m_aucVariables, before.size()), 0);
    EXPECT_EQ(Call(0x5F2, {32766}), 0u);
    EXPECT_EQ(Call(0x5F1, {32767}), 0u);
    EXPECT_EQ(Call(0x5F9, {32768}), 0u);
    EXPECT_EQ(Call(0x5F9, {32767}), AI_fn_ulPointerWord(b->m_aucVariables + 32767));
    EXPECT_EQ(TextOf(Call(0x5F8, {40000, 8})), "");
    // A text at the very end is cut there.
    Call(0x5FA, {32767, 'z'});
    EXPECT_EQ(TextOf(Call(0x5F8, {32767, 8})), "z");
    // A text written by offset near the end is cut there with a message; a
    // text cut by its own size, or one that fits, says nothing.
    struct Cut {
        uint32_t offset, size;
        const char* text;
        std::string stored;
        bool said;
    } cuts[] = {
        {32764, 16, "abcdefgh", "abc", true},
        {32764, 0, "abcdefgh", "abc", true},   // size 0: the whole text wanted
        {32764, 3, "abcdefgh", "ab", false},
        {32764, 16, "abc", "abc", false},
        {32760, 16, "abcdefgh", "abcdefg", true},
    };
    for (const Cut& c : cuts) {
        // A new capture for each case keeps a message from an earlier cut out of this one's check.
        kit::DbgCapture capture;
        Call(0x602, {c.offset, Text(c.text), c.size});
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->m_aucVariables + c.offset)), c.stored) << c.text;
        EXPECT_EQ(capture.contains(DBG_k_Error, "cut to"), c.said) << c.offset << " " << c.size << " " << c.text;
    }
    // A variable that would pass the end gets no storage.
    AI_g_pstGameState->m_wNextFree = 32764;
    Call(0xB25, {30, AI_fn_ulPointerWord(&v)});
    EXPECT_EQ(b->m_auwOffsets[30], AI_k_NoGameStateOffset);
}

}  // namespace
