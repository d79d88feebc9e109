// The 16-bit read at a loader's data cursor: little-endian values in order,
// and a read that would pass the end of the entry refused.
#include "tests/engine/foundation/bigfile/ReaderKit.h"

using namespace readerkit;
using bigbuild::Entry;

namespace {

TEST_F(ReaderTest, ReadU16StepsThroughTheEntryAndStopsAtItsEnd) {
    Entry e;
    e.key = 0xF201;
    e.type = kMaterial;
    e.payload = {0x34, 0x12, 0xFF, 0xFF, 0x00, 0x80, 0x7F};  // three values and one byte
    ASSERT_TRUE(open(bigbuild::build({e})));
    readerkit::Record record;
    ASSERT_TRUE(read(0xF201, &record));
    const uint8_t* start = m_reader.m_pucPayloadStart;
    struct Step {
        uint16_t value;
        ptrdiff_t cursor;
    };
    const Step steps[] = {{0x1234, 2}, {0xFFFF, 4}, {0x8000, 6}};
    for (const Step& step : steps) {
        uint16_t value = 0x5555;
        LOA_fn_vReadU16(&value);
        EXPECT_EQ(value, step.value);
        EXPECT_EQ(m_reader.m_pucDataCursor - start, step.cursor);
    }
    // One byte left: nothing is read past the entry and the cursor stays.
    kit::DbgCapture capture;
    uint16_t past = 0x5555;
    LOA_fn_vReadU16(&past);
    EXPECT_EQ(past, 0u);
    EXPECT_EQ(m_reader.m_pucDataCursor - start, 6);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "past the end of the entry"));
}

TEST_F(ReaderTest, ReadU16WithoutAnEntryGivesZero) {
    kit::DbgCapture capture;
    uint16_t value = 7;
    LOA_fn_vReadU16(&value);  // no entry read yet: the cursors are null
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "without an entry"));
}

}  // namespace
