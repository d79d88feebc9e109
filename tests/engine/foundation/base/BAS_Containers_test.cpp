// Tagged pair arrays, bitsets, flag words and array moves: the refusals of
// out-of-range bit operations, bit growth and removal across byte edges,
// compaction that keeps order, and moves that leave nothing shared.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/base/detail/BAS_Containers.h"

namespace {

// Counts the error lines said while it lives.
struct ContainersErrorCount {
    int lines = 0;
    DBG_tdpfn_Sink previous;
    ContainersErrorCount() {
        DBG_fn_vSetErrorsQuiet(true);
        // The earlier sink is kept so that the destructor can put it back; until then the lines go
        // to the function below.
        previous = DBG_fn_pSetSink(
            [](DBG_en_Channel channel, const char*, void* user) {
                // The sink is a plain function pointer and cannot capture, so the counter reaches
                // it through the user pointer.
                if (channel == DBG_k_Error) ++static_cast<ContainersErrorCount*>(user)->lines;
            },
            this);
    }
    // The sink holds a pointer to this object, so it must be replaced before the object goes away.
    ~ContainersErrorCount() {
        DBG_fn_pSetSink(previous, nullptr);
        DBG_fn_vSetErrorsQuiet(false);
    }
};

// Writes bit 0 first, taking bits from the low end of each byte: bit 9 is bit 1 of byte 1. Spare
// bits past the count in the last byte are not shown.
std::string ContainersBits(const BAS_st_Bitset* b) {
    std::string s;
    for (uint32_t i = 0; i < b->m_ulCount; ++i) s += ((b->m_pucData[i / 8] >> (i % 8)) & 1) ? '1' : '0';
    return s;
}

// Only the ones are written, so this relies on a new bitset starting with all its bits clear. The
// caller frees the result.
BAS_st_Bitset* ContainersBitsetOf(const std::string& bits) {
    BAS_st_Bitset* b = BAS_fn_pstNewBitset(static_cast<uint32_t>(bits.size()));
    for (uint32_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1') b->m_pucData[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    return b;
}

// Going from 8 to 9 bits needs a second byte, whose first bit must read 0. Resizing to 0 releases
// the data but not the header, which still has to be freed.
TEST(Bitset, GrowingKeepsTheOldBitsAndClearsTheNewOnes) {
    struct Case {
        std::string before;
        uint32_t to;
        std::string after;
    } const cases[] = {
        {"101", 20, "10100000000000000000"},
        {"11111111", 9, "111111110"},
        {"1111111111", 4, "1111"},
        {"1111111111", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before + " to " + std::to_string(c.to));
        BAS_st_Bitset* b = ContainersBitsetOf(c.before);
        BAS_fn_vResizeBitset(b, c.to);
        EXPECT_EQ(ContainersBits(b), c.after);
        if (c.to == 0) {
            EXPECT_EQ(b->m_pucData, nullptr);
        }
        BAS_fn_vFreeBitset(b);
    }
    // Bits dropped by a shrink do not come back when it grows again.
    BAS_st_Bitset* b = ContainersBitsetOf("1111111111");
    // Bits 3 to 7 share a byte with the three that are kept, so their old ones must be cleared
    // somewhere between the shrink and the later growth.
    BAS_fn_vResizeBitset(b, 3);
    BAS_fn_vResizeBitset(b, 12);
    EXPECT_EQ(ContainersBits(b), "111000000000");
    BAS_fn_vFreeBitset(b);
}

// Bits below the removed one stay, those above move down by one and the count drops by one. In the
// nine-bit case, bit 8 leaves the second byte and becomes bit 7 of the first.
TEST(Bitset, RemovingABitMovesTheHigherOnesDown) {
    struct Case {
        std::string before;
        uint32_t removed;
        std::string after;
    } const cases[] = {
        {"1011", 2, "101"},
        {"1011", 0, "011"},
        {"1011", 3, "101"},
        {"000000011", 6, "00000011"},  // a bit crosses the byte edge
        {"1", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before + " without " + std::to_string(c.removed));
        BAS_st_Bitset* b = ContainersBitsetOf(c.before);
        BAS_fn_vRemoveBit(b, c.removed);
        EXPECT_EQ(ContainersBits(b), c.after);
        BAS_fn_vFreeBitset(b);
    }
}

// A refused call changes nothing and says exactly one error line, which the running count in the
// test follows.
TEST(Bitset, OperationsPastTheBitCountAreRefused) {
    ContainersErrorCount errors;
    BAS_st_Bitset* b = ContainersBitsetOf("1111111111");
    BAS_fn_vRemoveBit(b, 10);
    EXPECT_EQ(ContainersBits(b), "1111111111");
    // The last index is inclusive, so 10 is one past the end of ten bits. The whole range is
    // refused rather than cut down to bits 4 to 9.
    BAS_fn_vClearBitRange(b, 4, 10);
    EXPECT_EQ(ContainersBits(b), "1111111111");
    EXPECT_EQ(errors.lines, 2);
    BAS_fn_vClearBitRange(b, 2, 9);
    EXPECT_EQ(ContainersBits(b), "1100000000");
    // With inclusive ends, equal indices clear a single bit.
    BAS_fn_vClearBitRange(b, 0, 0);
    EXPECT_EQ(ContainersBits(b), "0100000000");
    // A header with no bits: even index 0 is out of range, so the call has to be refused before it
    // reaches for data.
    BAS_st_Bitset* empty = BAS_fn_pstNewBitsetHeader();
    BAS_fn_vRemoveBit(empty, 0);
    EXPECT_EQ(empty->m_ulCount, 0u);
    EXPECT_EQ(errors.lines, 3);
    BAS_fn_vFreeBitset(empty);
    // Clearing zeroes the bits and keeps the count of ten, whereas freeing the data sets the count
    // to 0 and leaves the header for the last call.
    BAS_fn_vClearBitset(b);
    EXPECT_EQ(ContainersBits(b), "0000000000");
    BAS_fn_vFreeBitsetData(b);
    EXPECT_EQ(b->m_ulCount, 0u);
    BAS_fn_vFreeBitset(b);
}

// Each pair's value is 5 plus its starting position, so the kept values show which pairs survived
// and in what order. With pairs 0, removed, 2 the values are 5, 6, 7, and compaction leaves 5 and
// 7.
TEST(PairArray, CompactionDropsRemovedPairsAndKeepsTheOrder) {
    int objects[4];
    auto word = [&](int i) { return reinterpret_cast<uintptr_t>(&objects[i]); };
    struct Case {
        std::vector<int> pairs;  // object index, or -1 for a removed pair
        std::vector<uint32_t> keptValues;
    } const cases[] = {
        {{0, -1, 2}, {5, 7}},
        {{-1, -1}, {}},
        {{0, 1, 2, 3}, {5, 6, 7, 8}},
        {{-1, 1, -1, 3}, {6, 8}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        BAS_st_PairArray a;
        BAS_fn_vInitPairArray(&a);
        EXPECT_EQ(a.m_fGrowth, 2.0f);
        // One more than needed, so the case without pairs asks for a capacity above zero too.
        BAS_fn_vSetPairCapacity(&a, static_cast<uint32_t>(c.pairs.size()) + 1);
        for (size_t i = 0; i < c.pairs.size(); ++i) {
            // The removed mark is kept in the same word as the object's address.
            const uintptr_t tagged = c.pairs[i] < 0 ? (word(0) | BAS_k_PairRemoved) : word(c.pairs[i]);
            // Pairs are written straight into the storage, so the count and the number of removed
            // pairs must be kept in step by hand.
            a.m_pstData[a.m_ulCount++] = BAS_st_TaggedPair{tagged, static_cast<uint32_t>(5 + i)};
            if (c.pairs[i] < 0) ++a.m_ulRemoved;
        }
        BAS_fn_vCompactPairArray(&a);
        EXPECT_EQ(a.m_ulRemoved, 0u);
        std::vector<uint32_t> values;
        for (uint32_t i = 0; i < a.m_ulCount; ++i) {
            values.push_back(a.m_pstData[i].m_ulValue);
            // Pair i was given object i, so value minus 5 leads back to the object: a 7 must still
            // sit beside object 2. This catches words and values moved apart.
            EXPECT_EQ(a.m_pstData[i].m_ulTagged, word(static_cast<int>(a.m_pstData[i].m_ulValue - 5)));
        }
        EXPECT_EQ(values, c.keptValues);
        BAS_fn_vFreePairArray(&a);
        EXPECT_EQ(a.m_pstData, nullptr);
    }
}

TEST(PairArray, CapacityOnlyGrowsAndKeepsThePairs) {
    BAS_st_PairArray a;
    BAS_fn_vInitPairArray(&a);
    BAS_fn_vSetPairCapacityAndGrowth(&a, 2, 1.5f);
    a.m_pstData[0] = {0x10000, 1};
    a.m_pstData[1] = {0x20000, 2};
    a.m_ulCount = 2;
    // A request below the current capacity is ignored, and both pairs stay.
    BAS_fn_vSetPairCapacity(&a, 1);
    EXPECT_EQ(a.m_ulCapacity, 2u);
    // The capacity becomes exactly what was asked for; the growth factor of 1.5 plays no part in
    // an explicit request.
    BAS_fn_vSetPairCapacity(&a, 300);
    EXPECT_EQ(a.m_ulCapacity, 300u);
    EXPECT_EQ(a.m_fGrowth, 1.5f);
    EXPECT_EQ(a.m_pstData[1].m_ulTagged, 0x20000u);
    EXPECT_EQ(a.m_pstData[1].m_ulValue, 2u);
    BAS_fn_vFreePairArray(&a);
}

// Bit 4 is the mask 0x10. Setting it in 0x0F gives 0x1F, and clearing it there changes nothing.
TEST(FlagWords, BitFourAloneChanges) {
    struct Case {
        uint32_t word, cleared, set;
    } const cases[] = {{0, 0, 0x10}, {0x10, 0, 0x10}, {0xFFFFFFFF, 0xFFFFFFEF, 0xFFFFFFFF}, {0x0F, 0x0F, 0x1F}};
    for (const Case& c : cases) {
        EXPECT_EQ(BAS_fn_ulClearFlag4(c.word), c.cleared);
        EXPECT_EQ(BAS_fn_ulSetFlag4(c.word), c.set);
    }
}

TEST(ArrayMoves, TheDestinationTakesTheBlockAndTheSourceIsLeftEmpty) {
    BAS_st_Array<uint32_t> source{}, destination{};
    for (uint32_t v : {1u, 2u, 3u}) BAS_fn_ulPushValue(&source, &v);
    uint32_t old = 9;
    BAS_fn_ulPushValue(&destination, &old);  // freed by the move
    void* block = source.m_pvData;
    // The source comes first here. The block itself changes hands without a copy of the elements,
    // which is why the pointer is compared.
    BAS_fn_vMoveArray(&source, &destination);
    EXPECT_EQ(destination.m_pvData, block);
    EXPECT_EQ(destination.m_ulCount, 3u);
    EXPECT_EQ(source.m_pvData, nullptr);
    EXPECT_EQ(source.m_ulCapacity, 0u);
    EXPECT_EQ(source.m_ulCount, 0u);
    // A move onto itself has to be noticed first; freeing the destination or emptying the source
    // would lose the elements.
    BAS_fn_vMoveArray(&destination, &destination);  // onto itself: kept
    EXPECT_EQ(destination.m_pvData, block);

    BAS_st_WordsAndArray from{{7, 8}, {}}, to{{1, 2}, {}};
    BAS_fn_vMoveArray(&destination, &from.m_stArray);
    // Only the array moves: the destination keeps its own words 1 and 2.
    BAS_fn_vMoveArrayField(&from, &to);
    EXPECT_EQ(to.m_stArray.m_pvData, block);
    EXPECT_EQ(to.m_aulWords[0], 1u);
    EXPECT_EQ(from.m_stArray.m_pvData, nullptr);

    BAS_st_FlaggedArray flaggedFrom{1, 42, {}}, flaggedTo{0, 0, {}};
    BAS_fn_vMoveArray(&to.m_stArray, &flaggedFrom.m_stArray);
    // The destination comes first in this call, unlike the moves above. The flag and the value
    // travel with the array, and both are zeroed in the source.
    BAS_fn_vMoveFlaggedArray(&flaggedTo, &flaggedFrom);
    EXPECT_EQ(flaggedTo.m_ucFlag, 1);
    EXPECT_EQ(flaggedTo.m_ulValue, 42u);
    EXPECT_EQ(flaggedTo.m_stArray.m_pvData, block);
    EXPECT_EQ(flaggedFrom.m_ucFlag, 0);
    EXPECT_EQ(flaggedFrom.m_ulValue, 0u);
    EXPECT_EQ(flaggedFrom.m_stArray.m_pvData, nullptr);
    // The same block has been handed along through every move, so this last holder is the only one
    // left to free it.
    BAS_fn_vFreeArray(&flaggedTo.m_stArray);
}

}  // namespace
