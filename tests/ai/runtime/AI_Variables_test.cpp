// Variable descriptors and override tables: resets by persistence and level,
// exact byte counts, the world's record for flag 0x100, dropped overrides,
// the 512-entry limit and damaged descriptors.
#include "tests/ai/runtime/LoaderKit.h"

#include <cstring>

#include "ai/runtime/detail/AI_Engine.h"
#include "ai/runtime/detail/AI_Objects.h"
#include "ai/runtime/detail/AI_Variables.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/kit/Kit.h"
#include "tests/kit/ServiceKit.h"

using loaderkit::AILoaderTest;
using loaderkit::Var;

namespace {

// A descriptor read from the model writer's bytes (the instance block).
AI_st_VarDescriptor* Descriptor(const std::vector<aiwrite::Variable>& vars, uint32_t blockSize,
                                uint32_t worldKey = BIG_k_NoKey) {
    aiwrite::Model m;
    m.instanceSize = blockSize;
    m.instance = vars;
    // The writer builds a whole model record, so the descriptor is read from the same bytes a
    // model load would meet.
    const aiwrite::Record r = aiwrite::writeModel(m);
    ByteReader data(r.body.data(), r.body.size());
    data.skip(20);   // the model header
    // Keys are 4-byte words kept apart from the body, and the reader wants a length in bytes. The
    // cursor only points at this reader, so the reader has to live until the call below returns.
    ByteReader kr(r.keys.data(), r.keys.size() * 4);
    AI_st_KeyCursor keys{&kr};
    // The block size also bounds the variables: one that reaches past it makes the result null.
    // The caller deletes the descriptor.
    return AI_fn_pReadVariableDescriptor(data, keys, blockSize, worldKey);
}

using VariablesTest = AILoaderTest;

// The service entry is a plain function pointer and can carry no state, so the record it was given
// is left in a global.
SEQ_st_Sequence* g_pstReleasedSequence = nullptr;
void RecordReleasedSequence(SEQ_st_Sequence* pstSequence) { g_pstReleasedSequence = pstSequence; }

TEST_F(VariablesTest, ResetCopiesExactBytesByPersistenceAndLevel) {
    ASSERT_TRUE(open({}));
    // Only the low three bytes fit: 0xAABBCCDD is stored as DD CC BB, and byte 3 of the block
    // keeps its fill.
    aiwrite::Variable three = Var(1, 3, 0, 0x1, 0xAABBCCDD);
    aiwrite::Variable big = Var(2, 6, 4, 0x1);
    big.bytes = {1, 2, 3, 4, 5, 6};
    // Bit 0x1 says that an initial value is given, and the persistence sits from bit 14 up. The
    // last variable has no initial value, so its reset writes zeros.
    AI_st_VarDescriptor* d =
        Descriptor({three, big, Var(3, 4, 12, 0x1 | (2u << 14), 7), Var(4, 2, 16, 3u << 14)}, 20);
    ASSERT_NE(d, nullptr);
    uint8_t block[20];
    // The fill shows each byte a reset should not touch: the gaps at 3, 10, 11, 18 and 19 must
    // still read 0xEE afterwards.
    std::memset(block, 0xEE, sizeof(block));
    AI_fn_vResetVariableBlock(d, block, sizeof(block), 0);
    const uint8_t expected[20] = {0xDD, 0xCC, 0xBB, 0xEE, 1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 7, 0, 0, 0, 0, 0, 0xEE, 0xEE};
    EXPECT_EQ(std::memcmp(block, expected, sizeof(block)), 0);
    // Persistence 2 is reset at levels 0 and 1 only; persistence 3 at level 0 only.
    struct Case {
        uint32_t level;
        bool p2, p3;
    };
    for (const Case& c : {Case{0, true, true}, Case{1, true, false}, Case{2, false, false}, Case{3, false, false}}) {
        // 99 is neither variable's reset value (7 and 0), so finding the reset value afterwards
        // proves that this level wrote it.
        block[12] = 99;
        block[16] = 99;
        AI_fn_vResetVariableBlock(d, block, sizeof(block), c.level);
        EXPECT_EQ(block[12] == 7, c.p2) << c.level;
        EXPECT_EQ(block[16] == 0, c.p3) << c.level;
    }
    AI_fn_vDeleteVariableDescriptor(d);
}

TEST_F(VariablesTest, WorldRecordFlagTakesTheWorldsKeyAndReferencesCount) {
    bigbuild::Entry curve{};
    curve.key = 0xC000;
    curve.type = AI_k_ResCurve;
    curve.payload = {0, 0, 0, 0};
    bigbuild::Entry other = curve;
    other.key = 0xC001;
    ASSERT_TRUE(open({curve, other}));
    // Bit 0x80 makes the variable a resource reference whose key comes from the key list.
    aiwrite::Variable own = Var(1, 4, 0, 0x1 | 0x80);
    own.keys = {0xC001};
    aiwrite::Variable world = Var(2, 4, 8, 0x1 | 0x80 | 0x100);
    world.keys = {0xC001};   // consumed, not used
    // Both variables list 0xC001, so the second can reach 0xC000 only through the world key passed
    // here.
    AI_st_VarDescriptor* d = Descriptor({own, world}, 16, 0xC000);
    ASSERT_NE(d, nullptr);
    // Runs the queued loads. The entry addresses and the descriptor's values are read only after
    // it.
    LOA_fn_vFlush();
    void* c0 = BIG_g_pstReader->m_pstEntries[BIG_fn_lFindKey(BIG_g_pstReader, 0xC000)].m_pvAddress;
    void* c1 = BIG_g_pstReader->m_pstEntries[BIG_fn_lFindKey(BIG_g_pstReader, 0xC001)].m_pvAddress;
    ASSERT_NE(c0, nullptr);
    ASSERT_NE(c1, nullptr);
    // The descriptor keeps the full address, while the variable block gets a 4-byte word for it.
    EXPECT_EQ(reinterpret_cast<void*>(d->m_pstEntries[0].m_ulValue), c1);
    EXPECT_EQ(reinterpret_cast<void*>(d->m_pstEntries[1].m_ulValue), c0);
    // A resource starts with its 16-bit reference count. Only the world variable refers to this
    // one, so it is 1.
    EXPECT_EQ(*static_cast<uint16_t*>(c0), 1);
    EXPECT_EQ(AI_fn_uwResourceType(c0), AI_k_ResCurve);
    EXPECT_EQ(AI_fn_uwResourceType(nullptr), 0);
    uint8_t block[16] = {};
    AI_fn_vResetVariableBlock(d, block, sizeof(block), 0);
    // The reference is a 4-byte pointer word at its offset; the word after it
    // is left alone.
    EXPECT_EQ(AI_fn_pLoadPointerWord(block + 8), c0);
    EXPECT_EQ(block[12] | block[13] | block[14] | block[15], 0);
    AI_fn_vDeleteVariableDescriptor(d);
}

TEST_F(VariablesTest, SequenceReferencesGoBackThroughTheService) {
    // The test supplies a counting loader for this type, so the record begins with a count that
    // can be watched directly.
    LOA_fn_lRegisterLoader(AI_k_ResSequence, &LoadCounted);
    bigbuild::Entry sequence{};
    sequence.key = 0xC100;
    sequence.type = AI_k_ResSequence;
    sequence.payload = {0, 0, 0, 0};
    ASSERT_TRUE(open({sequence}));
    uint16_t* record = load<uint16_t>(0xC100);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(AI_fn_uwResourceType(record), AI_k_ResSequence);
    // Later checks are relative to this count, so they do not depend on how many references
    // loading leaves.
    const uint16_t held = *record;
    AI_fn_vAddResourceRef(record);
    EXPECT_EQ(*record, held + 1);
    {
        // Without the entry the reference is given back and the record stays.
        servicekit::Scoped<AI_st_ObjectServices> none{AI_g_stObjectServices, AI_k_stDefaultObjectServices, AI_st_ObjectServices{}};
        // With an empty service table the release lowers the count itself, undoing the reference
        // added above.
        AI_fn_vReleaseResourceRef(record);
        EXPECT_EQ(*record, held);
    }
    AI_fn_vAddResourceRef(record);
    {
        // With it the sequence module's release takes the record.
        servicekit::Scoped<AI_st_ObjectServices> with{
            AI_g_stObjectServices, AI_k_stDefaultObjectServices, AI_st_ObjectServices{.m_pfnReleaseSequence = &RecordReleasedSequence}};
        g_pstReleasedSequence = nullptr;
        AI_fn_vReleaseResourceRef(record);
        EXPECT_EQ(static_cast<void*>(g_pstReleasedSequence), static_cast<void*>(record));
        EXPECT_EQ(*record, held + 1) << "the release is the sequence module's";
    }
    // Gives back by hand the reference that the recording function left in place, so the count
    // returns to what loading set.
    --*record;
}

TEST_F(VariablesTest, OverrideTablesDropUnknownIdsAndStopAt512) {
    ASSERT_TRUE(open({}));
    // Bit 0x2 allows a variable to be overridden: 10 and 12 have it, 11 does not.
    AI_st_VarDescriptor* d = Descriptor({Var(10, 4, 0, 0x3, 1), Var(11, 4, 4, 0x1, 2), Var(12, 8, 8, 0x2)}, 16);
    ASSERT_NE(d, nullptr);
    aiwrite::Override a;
    a.id = 10;
    a.bytes = {5, 0, 0, 0};
    aiwrite::Override notOverridable;
    notOverridable.id = 11;
    notOverridable.bytes = {6, 0, 0, 0};
    aiwrite::Override unknown;
    unknown.id = 99;
    unknown.flags = 0x200;
    // An id the descriptor lacks gives no size to go by, so the record carries its own. This
    // override comes first in the table: if its 3 bytes were not stepped over, every later entry
    // would be read from the wrong place.
    unknown.dataSize = 3;
    unknown.bytes = {1, 2, 3};
    aiwrite::Override big;
    big.id = 12;
    big.bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    const aiwrite::Record r = aiwrite::writeInstanceData({{unknown, a, notOverridable, big}});
    ByteReader data(r.body.data(), r.body.size());
    // None of these variables is a resource reference, so an empty key list is enough.
    ByteReader kr;
    AI_st_KeyCursor keys{&kr};
    AI_st_OverrideTable* t = AI_fn_pReadOverrideTable(data, keys, d, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(data.remaining(), 0u);
    // Ids 10 and 12 remain; 99 is unknown and 11 may not be overridden.
    EXPECT_EQ(t->m_ulCount, 2u);
    uint8_t block[16] = {};
    AI_fn_vResetVariableBlock(d, block, sizeof(block), 0);
    // Overrides go on after the reset, which would otherwise write the initial values back over
    // them. Byte 0 turns from 1 to 5, and byte 4 keeps the initial 2 because its override was
    // dropped.
    AI_fn_vApplyOverrides(t, 0, d, block, sizeof(block));
    EXPECT_EQ(block[0], 5);
    EXPECT_EQ(block[4], 2);
    EXPECT_EQ(block[15], 8);
    AI_st_OverrideTable* copy = AI_fn_pDuplicateOverrideTable(t, d);
    EXPECT_EQ(copy->m_ulCount, 2u);
    // Entry 1 is the 8-byte override, too big for the value word, which then refers to storage of
    // its own. The copy needs separate storage because both tables are deleted.
    EXPECT_NE(copy->m_pstEntries[1].m_ulValue, t->m_pstEntries[1].m_ulValue);
    AI_fn_vDeleteOverrideTable(copy, d);
    AI_fn_vDeleteOverrideTable(t, d);

    // Appending: an entry per variable, null once 512 are held.
    std::vector<aiwrite::Variable> many;
    // One variable more than a table can hold, each with its own 4 bytes and open to overrides.
    for (uint32_t i = 0; i < 513; ++i) many.push_back(Var(i, 4, 4 * i, 0x2));
    AI_st_VarDescriptor* wide = Descriptor(many, 4 * 513);
    ASSERT_NE(wide, nullptr);
    AI_st_OverrideTable* grown = AI_fn_pNewOverrideTable(0);
    for (uint16_t i = 0; i < 512; ++i) ASSERT_NE(AI_fn_pGetOverride(grown, i, wide), nullptr) << i;
    // Asking again for a held variable returns its entry and adds none.
    EXPECT_EQ(AI_fn_pGetOverride(grown, 3, wide), &grown->m_pstEntries[3]);
    // 512 is a valid variable of this descriptor, so the null comes from the limit and not from an
    // unknown variable.
    EXPECT_EQ(AI_fn_pGetOverride(grown, 512, wide), nullptr);
    // Deleting a table takes its descriptor, so the descriptors go last.
    AI_fn_vDeleteOverrideTable(grown, wide);
    AI_fn_vDeleteVariableDescriptor(wide);
    AI_fn_vDeleteVariableDescriptor(d);
}

TEST_F(VariablesTest, DamagedDescriptorsAreRefused) {
    ASSERT_TRUE(open({}));
    kit::DbgCapture capture;
    EXPECT_EQ(Descriptor({Var(1, 8, 12, 0)}, 16), nullptr) << "past the block";
    // In 32 bits 0x20 + 0xFFFFFFF0 wraps to 0x10, exactly the block's 16 bytes, so a plain check
    // of offset plus size would let it through.
    EXPECT_EQ(Descriptor({Var(1, 0xFFFFFFF0u, 0x20, 0)}, 16), nullptr) << "size wraps";
    // 8 bytes of references are two 4-byte words, and each takes a key.
    aiwrite::Variable refs = Var(1, 8, 0, 0x81);
    refs.keys = {1};   // two needed
    EXPECT_EQ(Descriptor({refs}, 16), nullptr) << "key list too short";
    EXPECT_GE(capture.lines(DBG_k_Error).size(), 3u);
}

}  // namespace
