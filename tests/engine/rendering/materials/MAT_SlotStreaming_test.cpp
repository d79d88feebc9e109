// Texture slots of material layers over a real bigfile: what a slot loads
// with streaming on and off, shared entries of one base key, the texture a
// slot resolves to, slots kept in their entries when their array moves, the
// three full lists, the deferred releases and the entries' state lists.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/rendering/materials/detail/MAT_TextureTable.h"
#include "tests/engine/rendering/materials/MAT_TextureKit.h"

namespace {

constexpr uint32_t kSlotBaseA = 0x801;
constexpr uint32_t kSlotBaseB = 0x802;
constexpr uint32_t kSlotLowA = 0x901;
// A well-formed key that SetUp leaves out of the bigfile, as opposed to kSlotNoKey, which stands
// for having no key at all.
constexpr uint32_t kSlotAbsent = 0x7FF;
constexpr uint32_t kSlotNoKey = 0xFFFFFFFFu;

// Gives each test a new texture table, a new streamer and an open bigfile with three textures. The
// tests work on the same globals as the material code, so a slot still registered at the end of a
// test would point at a dead stack object.
class SlotStreamingTest : public texturekit::TextureTest {
protected:
    void SetUp() override {
        TextureTest::SetUp();
        MAT_g_pstTextureSlots = MAT_fn_pstCreateTextureTable();
        MAT_g_pstDeferredRelease = MAT_fn_pCreateTextureStreamer();
        // A plain global counter that creating the table and the streamer does not visibly reset;
        // the tests compare it with absolute values.
        MAT_g_ulTextureSlotCount = 0;
        namespace tw = texwriters;
        std::vector<bigbuild::Entry> entries;
        // The sizes differ so that a width alone tells which texture a slot got: 32 and 16 for the
        // two bases, 4 for the low resolution.
        for (auto [key, size] : {std::pair{kSlotBaseA, 32u}, {kSlotBaseB, 16u}, {kSlotLowA, 4u}}) {
            tw::Texture t;
            t.width = t.height = static_cast<uint16_t>(size);
            t.levelData = tw::patternLevels(5, size, size, 1);
            entries.push_back(textureEntry(key, tw::writeTexture(t)));
        }
        open(entries);
    }
    void TearDown() override {
        // The streamer goes while the table still stands, because its state lists are chained
        // through the table's entries.
        MAT_fn_vDestroyTextureStreamer(MAT_g_pstDeferredRelease);
        MAT_fn_vDestroyTextureTable(MAT_g_pstTextureSlots);
        MAT_g_pstDeferredRelease = nullptr;
        MAT_g_pstTextureSlots = nullptr;
        TextureTest::TearDown();
    }
    // The global is named after the deferred releases but holds the whole streamer: switches,
    // frame counter, slot list, state lists and deferred releases.
    MAT_st_TextureStreamer* streamer() { return MAT_g_pstDeferredRelease; }
    void streaming(bool on) { streamer()->m_ucStreamingOn = on ? 1 : 0; }
    // Reads a slot as a material record stores it, then lets the loader finish.
    void readSlot(MAT_st_TextureSlot* s, uint32_t base, uint32_t lowRes, int priority = -1) {
        ByteWriter data, keys;
        data.u8(priority >= 0 ? 1 : 0);
        if (priority >= 0) data.u8(static_cast<uint8_t>(priority));
        keys.u32(base);
        keys.u32(lowRes);
        std::vector<uint8_t> d = data.take(), k = keys.take();
        ByteReader dr(d.data(), d.size()), kr(k.data(), k.size());
        MAT_fn_vReadTextureSlot(s, &dr, &kr);
        EXPECT_TRUE(dr.ok() && kr.ok());
        // Without the flush a requested texture might still be on its way, and the checks on bound
        // and low-resolution textures would depend on timing.
        LOA_fn_vFlush();
    }
    // True while the bigfile entry holds an address. A key that the bigfile lacks gives a negative
    // index and counts as not loaded.
    static bool loaded(uint32_t key) {
        const int32_t i = BIG_fn_lFindKey(BIG_g_pstReader, key);
        return i >= 0 && BIG_g_pstReader->m_pstEntries[i].m_pvAddress != nullptr;
    }
    // Valid for a slot that is in an entry; its index must not be MAT_C_NoTextureEntry.
    static MAT_st_TextureTableEntry* entryOf(const MAT_st_TextureSlot& s) {
        return MAT_fn_pstSharedTextureEntry(s.m_uwEntryIndex);
    }
    // A texture of one level with one reference, outside the loader.
    static MAT_cl_Texture* looseTexture(uint32_t size) {
        MAT_cl_Texture* t = GDRV_fn_pstNewTextureHandle();
        GDRV_fn_vCreateTextureHandle(t, GDRV_k_FormatA8R8G8B8, 1, size, size, 0);
        t->m_ucRecordFlags = MAT_C_TextureNotRegistered;
        // The single reference belongs to the caller, who must release it or hand it to a slot, an
        // entry or the deferred releases.
        t->m_uwRefCount = 1;
        return t;
    }
};

// With streaming off the low-resolution key is ignored although its texture exists, and the slot
// takes no shared entry. The slot is still listed and counted, and its own reference is what keeps
// the base texture loaded.
TEST_F(SlotStreamingTest, StreamingOffLoadsTheBaseTextureOnlyAndTheSlotOwnsIt) {
    streaming(false);
    MAT_st_TextureSlot s;
    readSlot(&s, kSlotBaseA, kSlotLowA, 0x40);
    ASSERT_NE(s.m_pstBoundTexture, nullptr);
    EXPECT_EQ(s.m_pstBoundTexture->m_uwWidth, 32);
    EXPECT_EQ(s.m_ucOwnsBound, 1);
    EXPECT_EQ(s.m_pstLowResTexture, nullptr);
    EXPECT_FALSE(loaded(kSlotLowA));
    EXPECT_EQ(s.m_uwEntryIndex, MAT_C_NoTextureEntry);
    EXPECT_EQ(MAT_g_pstTextureSlots->m_ulUsedCount, 0u);
    EXPECT_EQ(s.m_ucPriority, 0x40);
    // The function gives a position in the streamer's list; a slot that is not listed gives
    // MAT_C_SlotListSize instead.
    EXPECT_EQ(MAT_fn_ulFindSlotInList(&s), 0u);
    EXPECT_EQ(MAT_g_ulTextureSlotCount, 1u);
    EXPECT_EQ(MAT_fn_pGetSlotTexture(&s), s.m_pstBoundTexture);

    // The slot owns its bound texture, so this release drops the last reference and the bigfile
    // entry is empty again.
    MAT_fn_vReleaseTextureSlot(&s);
    EXPECT_FALSE(loaded(kSlotBaseA));
    EXPECT_EQ(MAT_g_ulTextureSlotCount, 0u);
    EXPECT_EQ(streamer()->m_ulSlotCount, 0u);
}

// An entry is taken when both keys can be found. If the low resolution is missing, the base has to
// come with the material, or the slot would have nothing to show; if the base is missing, there is
// nothing to stream.
TEST_F(SlotStreamingTest, WhatASlotLoadsWithStreamingOn) {
    streaming(true);
    struct Case {
        const char* name;
        uint32_t base, lowRes;
        bool bound, lowResTexture, entry;
    } const cases[] = {
        {"both keys: low resolution now, base streamed through an entry", kSlotBaseA, kSlotLowA, false, true, true},
        {"no low-resolution key: base with the material", kSlotBaseA, kSlotNoKey, true, false, false},
        {"low-resolution key not in the bigfile: base with the material", kSlotBaseA, kSlotAbsent, true, false, false},
        {"base key not in the bigfile: no bound texture, no entry", kSlotAbsent, kSlotLowA, false, true, false},
        {"no base key", kSlotNoKey, kSlotLowA, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MAT_st_TextureSlot s;
        readSlot(&s, c.base, c.lowRes);
        EXPECT_EQ(s.m_pstBoundTexture != nullptr, c.bound);
        EXPECT_EQ(s.m_pstLowResTexture != nullptr, c.lowResTexture);
        EXPECT_EQ(s.m_uwEntryIndex != MAT_C_NoTextureEntry, c.entry);
        EXPECT_EQ(MAT_g_pstTextureSlots->m_ulUsedCount, c.entry ? 1u : 0u);
        if (c.entry) {
            const MAT_st_TextureTableEntry* e = entryOf(s);
            EXPECT_EQ(e->m_ulKey, c.base);
            // Reading the slot starts no load of the base: the entry waits in the idle state until
            // the streamer picks it.
            EXPECT_EQ(e->m_ucState, MAT_C_StateIdle);
            EXPECT_EQ(e->m_uwSlotCount, 1);
        }
        MAT_fn_vReleaseTextureSlot(&s);
        // Each case ends with an empty table and no loaded texture, so the next one cannot pass on
        // what this one left.
        EXPECT_EQ(MAT_g_pstTextureSlots->m_ulUsedCount, 0u);
        EXPECT_FALSE(loaded(kSlotBaseA));
        EXPECT_FALSE(loaded(kSlotLowA));
    }
}

TEST_F(SlotStreamingTest, TwoSlotsOfOneBaseKeyShareAnEntryUntilBothAreReleased) {
    streaming(true);
    MAT_st_TextureSlot a, b, other;
    readSlot(&a, kSlotBaseA, kSlotLowA, 7);
    // Carries no priority, and the entry must keep the 7 it got from the first slot.
    readSlot(&b, kSlotBaseA, kSlotLowA);
    readSlot(&other, kSlotBaseB, kSlotLowA);
    ASSERT_NE(a.m_uwEntryIndex, MAT_C_NoTextureEntry);
    EXPECT_EQ(a.m_uwEntryIndex, b.m_uwEntryIndex);
    EXPECT_NE(other.m_uwEntryIndex, a.m_uwEntryIndex);
    MAT_st_TextureTableEntry* e = entryOf(a);
    EXPECT_EQ(e->m_uwSlotCount, 2);
    EXPECT_EQ(e->m_ucPriority, 7);
    EXPECT_EQ(MAT_fn_uwFindSharedTexture(kSlotBaseA), a.m_uwEntryIndex);
    EXPECT_EQ(MAT_fn_uwFindSharedTexture(kSlotBaseB), other.m_uwEntryIndex);
    EXPECT_EQ(MAT_fn_uwFindSharedTexture(kSlotAbsent), MAT_C_NoTextureEntry);
    // List 0 holds the idle entries. Three slots make a count of 2, because entries are listed and
    // not slots.
    EXPECT_EQ(streamer()->m_astStateLists[0].m_ulCount, 2u);

    // The streamer brings the full texture in.
    e->m_pstTexture = static_cast<MAT_cl_Texture*>(load(kSlotBaseA, LOA_k_AddReference));
    // The load added a reference that now belongs to the entry, so the base texture stays loaded
    // for as long as one slot is linked.
    ASSERT_NE(e->m_pstTexture, nullptr);
    MAT_fn_vReleaseTextureSlot(&a);
    EXPECT_EQ(e->m_uwSlotCount, 1);
    EXPECT_EQ(e->m_ulKey, kSlotBaseA);
    EXPECT_TRUE(loaded(kSlotBaseA));
    MAT_fn_vReleaseTextureSlot(&b);
    // The entry's place in the table outlasts its use, so e can still be read; a free entry shows
    // the key 0xFFFFFFFF.
    EXPECT_EQ(e->m_ulKey, kSlotNoKey);
    EXPECT_FALSE(loaded(kSlotBaseA));  // the entry's texture went with it
    EXPECT_EQ(MAT_g_pstTextureSlots->m_ulUsedCount, 1u);
    EXPECT_EQ(streamer()->m_astStateLists[0].m_ulCount, 1u);
    EXPECT_EQ(MAT_fn_uwFindSharedTexture(kSlotBaseA), MAT_C_NoTextureEntry);
    MAT_fn_vReleaseTextureSlot(&other);
    EXPECT_EQ(MAT_g_pstTextureSlots->m_ulUsedCount, 0u);
    EXPECT_EQ(streamer()->m_astStateLists[0].m_ulCount, 0u);
    // The three slots each held the low-resolution texture, and it goes with the last of them.
    EXPECT_FALSE(loaded(kSlotLowA));
}

TEST_F(SlotStreamingTest, TheTextureASlotResolvesTo) {
    // Used as an index into the expected array below, so both must keep the same order.
    enum Pick { kFull, kLow, kOverride, kOwnBase, kNothing };
    struct Case {
        const char* name;
        bool streamingOn, useTable, entry;
        uint8_t state;
        bool full, low, override, ownBase;
        Pick expected;
    } const cases[] = {
        {"loaded entry wins over the low resolution", true, true, true, 3, true, true, false, false, kFull},
        {"entry loading: low resolution", true, true, true, 2, true, true, false, false, kLow},
        {"loaded state without texture: low resolution", true, true, true, 3, false, true, false, false, kLow},
        {"no low resolution: whatever the entry has", true, true, true, 0, true, false, false, false, kFull},
        {"the override wins over all", true, true, true, 3, true, true, true, false, kOverride},
        {"streaming off: the slot's own base", false, true, false, 0, false, false, false, true, kOwnBase},
        {"streaming off: override over the base", false, true, false, 0, false, false, true, true, kOverride},
        {"no entry: the slot's own textures", true, true, false, 0, false, true, false, false, kLow},
        {"without the table: the low resolution first", true, false, true, 3, true, true, false, false, kLow},
        {"without the table or low resolution: the entry's", true, false, true, 3, true, false, false, false, kFull},
        {"a copy's owned texture is given back for the loaded one", true, true, true, 3, true, false, false, true,
         kFull},
        {"nothing anywhere", true, true, true, 2, false, false, false, false, kNothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        streamer()->m_ucStreamingOn = c.streamingOn;
        streamer()->m_ucUseSharedTable = c.useTable;
        // An arbitrary frame number that can be recognised later as the entry's last use.
        streamer()->m_ulFrame = 77;
        MAT_st_TextureSlot s;
        MAT_fn_vInitTextureSlot(&s);
        MAT_cl_Texture* full = c.full ? looseTexture(32) : nullptr;
        MAT_cl_Texture* low = c.low ? looseTexture(4) : nullptr;
        MAT_cl_Texture* over = c.override ? looseTexture(8) : nullptr;
        MAT_cl_Texture* base = c.ownBase ? looseTexture(16) : nullptr;
        uint16_t index = MAT_C_NoTextureEntry;
        if (c.entry) {
            index = MAT_fn_uwAllocSharedTexture();
            MAT_st_TextureTableEntry* e = MAT_fn_pstSharedTextureEntry(index);
            e->m_pstTexture = full;
            // Written straight into the entry without putting it in a state list, so that each
            // state can be tried without running the streamer.
            e->m_ucState = c.state;
            MAT_fn_vLinkTexture(e, &s, 1);
        } else {
            MAT_fn_vReleaseTexture(full);
            full = nullptr;
        }
        s.m_pstLowResTexture = low;
        s.m_pstBoundTexture = base;
        // The flag has to agree with the pointer: it tells the slot whether a reference to the
        // bound texture is its own to give back.
        s.m_ucOwnsBound = base ? 1 : 0;
        if (over) {
            MAT_fn_vSetSlotOverride(&s, over);
            MAT_fn_vReleaseTexture(over);  // the slot's reference stays
        }
        MAT_cl_Texture* const expected[] = {full, low, over, base, nullptr};
        EXPECT_EQ(MAT_fn_pGetSlotTexture(&s), expected[c.expected]);
        // Resolving through the table marks the entry as used even when the low resolution is the
        // answer, as in the cases with state 2. Without that mark, an entry still loading would
        // look unused to the aging.
        if (c.entry && c.streamingOn && c.useTable && !c.override) {
            EXPECT_EQ(MAT_fn_pstSharedTextureEntry(index)->m_ulLastUse, 77u);
        }
        // From here on base may be a dead pointer, since its one reference was given back. The
        // expected array compares addresses and does not read through them.
        if (c.expected == kFull && c.ownBase) {
            EXPECT_EQ(s.m_ucOwnsBound, 0);  // the copy's reference went back
        }
        // Resolving again changes nothing.
        EXPECT_EQ(MAT_fn_pGetSlotTexture(&s), expected[c.expected]);
        // Releasing the last slot takes an entry out of the list of its state and may count it
        // off. This entry was never in a list, so its state is cleared first.
        if (c.entry) MAT_fn_pstSharedTextureEntry(index)->m_ucState = MAT_C_StateNone;
        MAT_fn_vReleaseTextureSlot(&s);
        EXPECT_EQ(MAT_g_pstTextureSlots->m_ulUsedCount, 0u);
    }
}

TEST_F(SlotStreamingTest, SlotsStayInTheirEntriesWhenTheirArrayMoves) {
    streaming(true);
    // A stage array: each element holds a slot among other fields.
    struct Stage {
        uint32_t sampler;
        MAT_st_TextureSlot slot;
        uint8_t modes[20];
    };
    constexpr uint32_t kCount = 3;
    auto* before = static_cast<Stage*>(MEM_fn_pvAlloc(kCount * sizeof(Stage)));
    readSlot(&before[0].slot, kSlotBaseA, kSlotLowA);
    readSlot(&before[1].slot, kSlotBaseB, kSlotLowA);
    readSlot(&before[2].slot, kSlotBaseA, kSlotLowA);
    // A slot of another layer, ahead of the moved ones in A's chain.
    MAT_st_TextureSlot outside;
    // A new slot goes to the front of its entry's chain, so A's chain is now outside, before[2],
    // before[0].
    readSlot(&outside, kSlotBaseA, kSlotLowA);
    const uint16_t indexA = before[0].slot.m_uwEntryIndex, indexB = before[1].slot.m_uwEntryIndex;
    ASSERT_EQ(MAT_fn_pstSharedTextureEntry(indexA)->m_uwSlotCount, 3);

    // The stage array grows as a reallocation does it: the bytes are copied
    // and the old block is gone before the slots are told.
    auto* after = static_cast<Stage*>(MEM_fn_pvAlloc((kCount + 2) * sizeof(Stage)));
    // The copied bytes still hold old addresses: the slot in after[2] names the one in before[0]
    // as its next. The chain heads, the outside slot and the streamer's list point into the old
    // block as well.
    std::memcpy(after, before, kCount * sizeof(Stage));
    // Filling the old block makes a read through a stale pointer give garbage instead of values
    // that happen to be right.
    std::memset(before, 0xCD, kCount * sizeof(Stage));
    MEM_fn_vFree(before);
    // The first argument is just an address range by now; its memory is freed and must not be
    // read. A pointer to before[0].slot + 2 x sizeof(Stage) has to become the address of
    // after[2].slot, and so on for each element.
    MAT_fn_vMoveTextureSlots(&before[0].slot, &after[0].slot, kCount, sizeof(Stage));

    const MAT_st_TextureTableEntry* a = MAT_fn_pstSharedTextureEntry(indexA);
    EXPECT_EQ(a->m_uwSlotCount, 3);
    EXPECT_EQ(MAT_fn_pstSharedTextureEntry(indexB)->m_uwSlotCount, 1);
    std::vector<const MAT_st_TextureSlot*> chain;
    // The limit of 8 ends the walk if a wrong move closed the chain into a ring; the order must be
    // the one from before the move.
    for (const MAT_st_TextureSlot* s = a->m_pstFirstSlot; s && chain.size() < 8; s = s->m_pstNext) chain.push_back(s);
    EXPECT_EQ(chain, (std::vector<const MAT_st_TextureSlot*>{&outside, &after[2].slot, &after[0].slot}));
    EXPECT_EQ(MAT_fn_pstSharedTextureEntry(indexB)->m_pstFirstSlot, &after[1].slot);
    // A result below MAT_C_SlotListSize means that the streamer's list knows the new address too.
    for (uint32_t i = 0; i < kCount; ++i) EXPECT_LT(MAT_fn_ulFindSlotInList(&after[i].slot), MAT_C_SlotListSize);
    EXPECT_EQ(MAT_g_pstTextureSlots->m_ulUsedCount, 2u);

    for (uint32_t i = 0; i < kCount; ++i) MAT_fn_vReleaseTextureSlot(&after[i].slot);
    EXPECT_EQ(MAT_fn_pstSharedTextureEntry(indexA)->m_pstFirstSlot, &outside);
    EXPECT_EQ(MAT_g_pstTextureSlots->m_ulUsedCount, 1u);
    MAT_fn_vReleaseTextureSlot(&outside);
    EXPECT_EQ(MAT_g_pstTextureSlots->m_ulUsedCount, 0u);
    EXPECT_EQ(streamer()->m_ulSlotCount, 0u);
    // The new block is freed after its slots are released; until then the entries and the slot
    // list point into it.
    MEM_fn_vFree(after);
}

TEST_F(SlotStreamingTest, ASlotCopiedOnItsOwnMovesAlone) {
    streaming(true);
    MAT_st_TextureSlot first, second, moved;
    readSlot(&first, kSlotBaseA, kSlotLowA);
    readSlot(&second, kSlotBaseA, kSlotLowA);
    // The assignment copies the entry index and the chain link, but the chain and the slot list
    // still name first. The move then puts the new address in the same places: position 0 of the
    // list and the end of the chain.
    moved = first;
    MAT_fn_vMoveTextureSlot(&first, &moved);
    const MAT_st_TextureTableEntry* e = entryOf(moved);
    EXPECT_EQ(e->m_pstFirstSlot, &second);
    EXPECT_EQ(second.m_pstNext, &moved);
    // The old slot is not released afterwards: its references now belong to moved, and a second
    // release would drop them twice.
    EXPECT_EQ(MAT_fn_ulFindSlotInList(&first), MAT_C_SlotListSize);
    EXPECT_EQ(MAT_fn_ulFindSlotInList(&moved), 0u);
    MAT_fn_vReleaseTextureSlot(&moved);
    MAT_fn_vReleaseTextureSlot(&second);
    EXPECT_EQ(MAT_g_pstTextureSlots->m_ulUsedCount, 0u);
}

TEST_F(SlotStreamingTest, ACopyJoinsTheSourcesEntryAndLeavesItsOldOneWhole) {
    streaming(true);
    MAT_st_TextureSlot source, keeper, destination;
    readSlot(&source, kSlotBaseA, kSlotLowA);
    readSlot(&keeper, kSlotBaseB, kSlotLowA);
    // Read after keeper, so it stands before it in B's chain and the copy has to take out the
    // head.
    readSlot(&destination, kSlotBaseB, kSlotLowA);
    MAT_fn_vSetSlotPriority(&destination, 3);
    const uint16_t b = keeper.m_uwEntryIndex;
    // Takes the entry and the low-resolution texture of the source but leaves the destination its
    // own priority. The old entry must close its chain around the leaving slot and stay in use for
    // keeper.
    MAT_fn_vCopyTextureSlot(&destination, &source);
    EXPECT_EQ(destination.m_uwEntryIndex, source.m_uwEntryIndex);
    EXPECT_EQ(entryOf(source)->m_uwSlotCount, 2);
    EXPECT_EQ(MAT_fn_pstSharedTextureEntry(b)->m_uwSlotCount, 1);
    EXPECT_EQ(MAT_fn_pstSharedTextureEntry(b)->m_pstFirstSlot, &keeper);
    EXPECT_EQ(keeper.m_pstNext, nullptr);
    EXPECT_EQ(destination.m_pstLowResTexture, source.m_pstLowResTexture);
    EXPECT_EQ(destination.m_ucPriority, 3);
    MAT_fn_vReleaseTextureSlot(&source);
    // The checks here and after the last release hold only if the copy balanced its references:
    // one too few would unload the texture now, one too many would leave it loaded at the end.
    EXPECT_TRUE(loaded(kSlotLowA));  // still held by the others
    MAT_fn_vReleaseTextureSlot(&destination);
    MAT_fn_vReleaseTextureSlot(&keeper);
    EXPECT_FALSE(loaded(kSlotLowA));
    EXPECT_EQ(MAT_g_pstTextureSlots->m_ulUsedCount, 0u);
}

TEST_F(SlotStreamingTest, FullListsRefuseAndEverySlotStillHasATexture) {
    streaming(true);
    // Every shared entry taken: the slot loads its base texture itself.
    std::vector<uint16_t> taken;
    for (uint32_t i = 0; i < MAT_C_TextureTableSize; ++i) taken.push_back(MAT_fn_uwAllocSharedTexture());
    // A full table answers with the index that means no entry, and callers must be ready for it.
    EXPECT_EQ(MAT_fn_uwAllocSharedTexture(), MAT_C_NoTextureEntry);
    MAT_st_TextureSlot crowded;
    readSlot(&crowded, kSlotBaseA, kSlotLowA);
    EXPECT_EQ(crowded.m_uwEntryIndex, MAT_C_NoTextureEntry);
    ASSERT_NE(MAT_fn_pGetSlotTexture(&crowded), nullptr);
    // Width 32 shows the base itself and not the 4 x 4 low resolution, although the slot has both
    // keys and streaming is on.
    EXPECT_EQ(MAT_fn_pGetSlotTexture(&crowded)->m_uwWidth, 32);
    for (uint16_t i : taken) MAT_fn_vFreeSharedTexture(i);

    // The slot list full: the slot is not listed and works all the same.
    const uint32_t listed = streamer()->m_ulSlotCount;
    // Only the count makes the list full. The filler points at a living slot, so a search through
    // the list meets no wild pointer.
    for (uint32_t i = listed; i < MAT_C_SlotListSize; ++i) streamer()->m_ppstSlotList[i] = &crowded;
    streamer()->m_ulSlotCount = MAT_C_SlotListSize;
    MAT_st_TextureSlot unlisted;
    readSlot(&unlisted, kSlotBaseB, kSlotLowA);
    // The true count goes back before the checks and releases, which would otherwise work on the
    // filler.
    streamer()->m_ulSlotCount = listed;
    EXPECT_EQ(MAT_fn_ulFindSlotInList(&unlisted), MAT_C_SlotListSize);
    EXPECT_NE(MAT_fn_pGetSlotTexture(&unlisted), nullptr);
    EXPECT_EQ(entryOf(unlisted)->m_uwSlotCount, 1);

    // The deferred releases full: the low-resolution texture stays in its slot.
    streamer()->m_ulDeferredCount = MAT_C_DeferredReleaseSize;
    MAT_fn_vQueueSlotRelease(&unlisted);
    // With no place to queue the texture, the slot has to keep it: giving up the pointer would
    // lose the reference and leave the slot without a texture.
    EXPECT_NE(unlisted.m_pstLowResTexture, nullptr);
    EXPECT_EQ(MAT_fn_pGetSlotTexture(&unlisted), unlisted.m_pstLowResTexture);
    // The full count was set by hand with nothing stored behind it, so it can simply go back to 0.
    streamer()->m_ulDeferredCount = 0;
    MAT_fn_vQueueSlotRelease(&unlisted);
    EXPECT_EQ(unlisted.m_pstLowResTexture, nullptr);
    // The slot notes the size of the texture it gave up: 4 x 4 texels of 4 bytes, 64 in all.
    EXPECT_EQ(unlisted.m_ulSize, 4u * 4u * 4u);
    EXPECT_EQ(streamer()->m_ulDeferredCount, 1u);

    MAT_fn_vReleaseTextureSlot(&unlisted);
    MAT_fn_vReleaseTextureSlot(&crowded);
    EXPECT_TRUE(loaded(kSlotLowA));  // waits in the deferred releases
    streamer()->m_ulFrame = 100;
    // Frame 100 is far beyond the waiting time, so the queued reference is dropped and, with both
    // slots gone, the texture unloads.
    MAT_fn_vProcessDeferredReleases();
    EXPECT_FALSE(loaded(kSlotLowA));
}

TEST_F(SlotStreamingTest, DeferredTexturesGoOnceTheirFramePlusThreeIsPast) {
    struct Case {
        uint32_t queued;
        bool released;
    } const cases[] = {{10, true}, {11, false}, {12, false}, {9, true}, {14, false}};
    std::vector<MAT_cl_Texture*> textures;
    for (const Case& c : cases) {
        MAT_cl_Texture* t = looseTexture(4);
        ++t->m_uwRefCount;  // the test's own, to see the release
        textures.push_back(t);
        // Each texture is stamped with the frame current at the time of the call, so the counter
        // is set before every deferral.
        streamer()->m_ulFrame = c.queued;
        ASSERT_TRUE(MAT_fn_bDeferTextureRelease(t));
    }
    // A texture goes when its frame + 3 is below the current one: 10 + 3 = 13 is past at 14, but
    // 11 + 3 = 14 is not. Frame 10 leaves first and the last entry, 14, takes its place; 9 then
    // stands last and drops off, which leaves 14, 11, 12.
    streamer()->m_ulFrame = 14;
    MAT_fn_vProcessDeferredReleases();
    uint32_t kept = 0;
    for (size_t i = 0; i < textures.size(); ++i) {
        SCOPED_TRACE(cases[i].queued);
        EXPECT_EQ(textures[i]->m_uwRefCount, cases[i].released ? 1 : 2);
        kept += cases[i].released ? 0 : 1;
    }
    ASSERT_EQ(streamer()->m_ulDeferredCount, kept);
    // The last entries filled the freed places.
    EXPECT_EQ(streamer()->m_astDeferred[0].m_ulFrame, 14u);
    EXPECT_EQ(streamer()->m_astDeferred[1].m_ulFrame, 11u);
    EXPECT_EQ(streamer()->m_astDeferred[2].m_ulFrame, 12u);
    // A frame counter that wrapped past a queued frame releases nothing early.
    streamer()->m_ulFrame = 2;
    // The smallest sum, 11 + 3 = 14, is not below 2. A test on the unsigned difference 2 - 11
    // would give a huge age and release the texture at once.
    MAT_fn_vProcessDeferredReleases();
    EXPECT_EQ(streamer()->m_ulDeferredCount, kept);
    // Gives back the test's own references; the three textures still queued keep theirs until the
    // streamer is destroyed.
    for (MAT_cl_Texture* t : textures) MAT_fn_vReleaseTexture(t);
}

TEST_F(SlotStreamingTest, EntriesMoveThroughTheStateListsAndAreCounted) {
    MAT_st_TextureStreamer* s = streamer();
    // Reads a list from its head along m_uwNext; the limit of 16 stops the walk if bad links form
    // a ring.
    auto order = [&](uint32_t list) {
        std::vector<uint16_t> out;
        for (uint16_t i = s->m_astStateLists[list].m_uwHead; i != MAT_C_NoTextureEntry && out.size() < 16;
             i = MAT_fn_pstSharedTextureEntry(i)->m_uwNext)
            out.push_back(i);
        return out;
    };
    uint16_t e[4];
    // The fourth entry stays out of the lists until it is marked idle near the end.
    for (uint16_t& i : e) i = MAT_fn_uwAllocSharedTexture();
    MAT_fn_vPushSharedTextureBack(e[0], 2);
    MAT_fn_vPushSharedTextureBack(e[1], 2);
    MAT_fn_vPushSharedTextureFront(e[2], 2);
    // Linking the entry again would make it its own neighbour and raise the count to 4.
    MAT_fn_vPushSharedTextureFront(e[2], 2);  // already there: nothing
    EXPECT_EQ(order(2), (std::vector<uint16_t>{e[2], e[0], e[1]}));
    EXPECT_EQ(s->m_astStateLists[2].m_ulCount, 3u);
    EXPECT_EQ(s->m_astStateLists[2].m_uwTail, e[1]);

    // Loading done: front of list 3, counted, the slots' low resolutions queued.
    MAT_st_TextureSlot slot;
    MAT_fn_vInitTextureSlot(&slot);
    slot.m_pstLowResTexture = looseTexture(4);
    MAT_fn_vLinkTexture(MAT_fn_pstSharedTextureEntry(e[0]), &slot, 1);
    MAT_fn_pstSharedTextureEntry(e[0])->m_pstTexture = looseTexture(16);
    // Each loaded entry goes to the front, so marking e[0] and then e[1] gives the order e[1],
    // e[0]. The second mark of e[1] must neither move it nor count it again.
    MAT_fn_vMarkSharedEntryLoaded(e[0]);
    MAT_fn_vMarkSharedEntryLoaded(e[1]);
    MAT_fn_vMarkSharedEntryLoaded(e[1]);  // once only
    EXPECT_EQ(order(2), (std::vector<uint16_t>{e[2]}));
    EXPECT_EQ(order(3), (std::vector<uint16_t>{e[1], e[0]}));
    EXPECT_EQ(s->m_ulLoadedEntries, 2u);
    EXPECT_EQ(slot.m_pstLowResTexture, nullptr);
    EXPECT_EQ(s->m_ulDeferredCount, 1u);

    // Aging: unused for more than 48 frames, loaded entries wait for release.
    MAT_fn_pstSharedTextureEntry(e[0])->m_ulLastUse = 100;
    MAT_fn_pstSharedTextureEntry(e[1])->m_ulLastUse = 140;
    // At 148 the age of e[0] is 148 - 100 = 48, which is not yet more than 48; at 149 it is 49 and
    // the entry moves to list 4. e[1] is 9 frames old by then and stays.
    s->m_ulFrame = 148;
    MAT_fn_vAgeSharedTextures();
    EXPECT_EQ(order(3).size(), 2u);
    s->m_ulFrame = 149;
    MAT_fn_vAgeSharedTextures();
    EXPECT_EQ(order(3), (std::vector<uint16_t>{e[1]}));
    EXPECT_EQ(order(4), (std::vector<uint16_t>{e[0]}));
    // Waiting in list 4 does not change the count, because the entry still has its texture.
    EXPECT_EQ(s->m_ulLoadedEntries, 2u);

    // Unused for longer than the release delay: back to idle, counted off.
    s->m_ulFrame = 144;
    // At 144 the age of e[1] is 4 and it stays; at 145 it is 5 and it goes back to list 0. e[0] is
    // far older but sits in list 4, and neither call takes it, so the count ends at 1.
    MAT_fn_vReleaseUnusedTextures();
    EXPECT_EQ(order(3), (std::vector<uint16_t>{e[1]}));
    s->m_ulFrame = 145;
    MAT_fn_vReleaseUnusedTextures();
    EXPECT_EQ(order(0), (std::vector<uint16_t>{e[1]}));
    EXPECT_EQ(s->m_ulLoadedEntries, 1u);
    // This entry was never loaded, so becoming idle must not lower the count of loaded entries.
    MAT_fn_vMarkSharedEntryIdle(e[3]);
    EXPECT_EQ(order(0), (std::vector<uint16_t>{e[1], e[3]}));
    EXPECT_EQ(s->m_ulLoadedEntries, 1u);

    // The last slot leaves a loaded entry: out of its list, counted off, freed.
    EXPECT_TRUE(MAT_fn_vUnlinkTexture(MAT_fn_pstSharedTextureEntry(e[0]), &slot));
    EXPECT_TRUE(order(4).empty());
    EXPECT_EQ(s->m_ulLoadedEntries, 0u);
    EXPECT_EQ(MAT_fn_pstSharedTextureEntry(e[0])->m_ulKey, kSlotNoKey);
    EXPECT_EQ(MAT_g_pstTextureSlots->m_ulUsedCount, 3u);
    // The rest goes with the streamer (TearDown); the deferred texture too.
}

}  // namespace
