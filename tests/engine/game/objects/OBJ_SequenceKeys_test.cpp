// Sequence keys of a stored game object, read from the bigfile reader's cursors.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/game/objects/detail/OBJ_Sequence.h"
#include "tests/kit/Kit.h"

namespace {

// An entry laid out as the reader hands it to a loader: the key list (count,
// then keys) and the payload.
class EntryUnderWay {
public:
    // Writes the count, the keys and the payload into one buffer and makes m_reader the global
    // reader. m_bytes keeps the buffer, since the cursors point into it. For three keys and {2,
    // 0xAA} that is 4 + 12 bytes of key list, then two payload bytes. The previous reader is saved
    // before it is replaced.
    EntryUnderWay(const std::vector<uint32_t>& keys, const std::vector<uint8_t>& payload) {
        ByteWriter w;
        w.u32(uint32_t(keys.size()));
        for (uint32_t k : keys) w.u32(k);
        for (uint8_t b : payload) w.u8(b);
        m_bytes = w.take();
        std::memset(&m_reader, 0, sizeof m_reader);
        m_previous = BIG_g_pstReader;
        BIG_g_pstReader = &m_reader;
        EXPECT_TRUE(BIG_fn_bSetCursors(&m_reader, m_bytes.data(), uint32_t(m_bytes.size())));
    }
    // Puts the saved reader back, as the global would otherwise point at a member of a destroyed
    // object.
    ~EntryUnderWay() { BIG_g_pstReader = m_previous; }
    const uint8_t* payload() const { return m_reader.m_pucPayloadStart; }
    BIG_st_Reader m_reader;

private:
    std::vector<uint8_t> m_bytes;
    BIG_st_Reader* m_previous;
};

// The payload's first byte is the number of keys to take. Here 2 of the 3 keys are taken, so the
// data cursor moves by one byte and the key cursor stops one 4-byte key short of the payload.
TEST(SequenceKeys, EachKeyGetsASlotAndBothCursorsMoveOn) {
    EntryUnderWay entry({0x100, 0x200, 0x300}, {2, 0xAA});
    OBJ_st_SequenceList* list = OBJ_fn_pstNewSequenceList();
    OBJ_fn_vReadSequenceKeys(list);
    // Nothing is loaded here: every request fails and leaves a null slot.
    ASSERT_EQ(OBJ_fn_ulGetSequenceCount(list), 2u);
    EXPECT_EQ(OBJ_fn_pstGetSequence(list, 0), nullptr);
    EXPECT_EQ(OBJ_fn_pstGetSequence(list, 1), nullptr);
    EXPECT_EQ(entry.m_reader.m_pucDataCursor, entry.payload() + 1);
    EXPECT_EQ(*entry.m_reader.m_pucDataCursor, 0xAA);
    EXPECT_EQ(entry.m_reader.m_pucKeyCursor, entry.payload() - 4);   // the third key is next
    OBJ_fn_vFreeSequenceList(list);   // null slots are skipped
}

// The two calls read the count bytes 1 and 2, passing 1 + 2 = 3 keys, so the key cursor ends
// exactly at the payload and the data cursor at the third byte.
TEST(SequenceKeys, SkippingMovesTheCursorsAlike) {
    EntryUnderWay entry({1, 2, 3}, {1, 2, 0x55});
    OBJ_fn_vSkipSequenceKeys();
    OBJ_fn_vSkipSequenceKeys();
    EXPECT_EQ(entry.m_reader.m_pucKeyCursor, entry.payload());
    EXPECT_EQ(*entry.m_reader.m_pucDataCursor, 0x55);
}

TEST(SequenceKeys, ACountBeyondTheEntryIsCutToTheKeysItHolds) {
    struct Case {
        const char* name;
        std::vector<uint32_t> keys;
        std::vector<uint8_t> payload;
        uint32_t expected;
        const char* message;
    } cases[] = {
        {"too many keys announced", {7, 8}, {5}, 2, "5 sequence keys announced, 2 left"},
        {"no count byte", {7}, {}, 0, "ends before its sequence key count"},
        {"zero keys", {}, {0}, 0, nullptr},
    };
    for (const Case& c : cases) {
        EntryUnderWay entry(c.keys, c.payload);
        kit::DbgCapture capture;
        OBJ_st_SequenceList* list = OBJ_fn_pstNewSequenceList();
        OBJ_fn_vReadSequenceKeys(list);
        EXPECT_EQ(OBJ_fn_ulGetSequenceCount(list), c.expected) << c.name;
        // A null message marks a case that is legal input and must log no error at all.
        if (c.message)
            EXPECT_TRUE(capture.contains(DBG_k_Error, c.message)) << c.name;
        else
            EXPECT_TRUE(capture.lines(DBG_k_Error).empty()) << c.name;
        // The key list ends where the payload starts, so a key cursor beyond that point would have
        // read payload bytes as keys.
        EXPECT_LE(entry.m_reader.m_pucKeyCursor, entry.payload()) << c.name;
        OBJ_fn_vFreeSequenceList(list);
    }
}

// With the global reader null, neither reading nor skipping may touch a cursor; the list keeps its
// count of 0.
TEST(SequenceKeys, NoEntryUnderWayIsRefused) {
    BIG_st_Reader* previous = BIG_g_pstReader;
    BIG_g_pstReader = nullptr;
    kit::DbgCapture capture;
    OBJ_st_SequenceList* list = OBJ_fn_pstNewSequenceList();
    OBJ_fn_vReadSequenceKeys(list);
    OBJ_fn_vSkipSequenceKeys();
    EXPECT_EQ(OBJ_fn_ulGetSequenceCount(list), 0u);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "without an entry under way"));
    OBJ_fn_vFreeSequenceList(list);
    BIG_g_pstReader = previous;
}

}  // namespace
