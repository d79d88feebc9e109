// The HLSL text pool and its writers: chunks handed out in order and given
// back by marks, the suppress flag, and text that never runs past a section.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/rendering/shaders/detail/SHD_TextPool.h"
#include "tests/kit/Kit.h"

namespace {

// Fixture that gives each test a new pool and a private section to write into. The pool, the
// overflow mark and the suppress flag belong to the whole process, so SetUp puts them in a known
// state instead of relying on the test that ran before.
class TextPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        SHD_fn_vCreateTextPool();
        SHD_fn_vClearTextOverflow();
        SHD_g_bSuppressAppend = 0;
        // A section of exactly the limit's size: a write past it is caught.
        m_section.reset(new char[SHD_k_TextChunkSize]);
        // The array comes uninitialised from new, and the append writers add after the text
        // already there, so a zero in front makes the section an empty string.
        m_section[0] = 0;
    }
    // This also runs after a failed ASSERT, so a pool or a set suppress flag does not reach the
    // next test. The test without a pool asserts that no pool is left.
    void TearDown() override {
        SHD_fn_vDestroyTextPool();
        SHD_g_bSuppressAppend = 0;
    }
    std::unique_ptr<char[]> m_section;
};

TEST_F(TextPoolTest, SixChunksGrowThePoolAndAMarkHandsTheFirstOneBackWithItsText) {
    // Starts at a value the pool would not give here, so that the 0 below proves the call wrote
    // it.
    uint32_t mark = 99;
    SHD_fn_vGetTextMark(&mark);
    EXPECT_EQ(mark, 0u);
    char* chunks[6];
    for (int i = 0; i < 6; ++i) {
        chunks[i] = SHD_fn_szTakeTextChunk();
        ASSERT_NE(chunks[i], nullptr);
        SHD_fn_vSetFormat(chunks[i], "chunk %d", i);
    }
    SHD_st_TextPool* pool = SHD_fn_pstGetTextPool();
    EXPECT_EQ(pool->m_ulCapacity, 10u);
    EXPECT_EQ(SHD_fn_ulGetTextUsed(pool), 6u);
    for (int i = 1; i < 6; ++i) EXPECT_NE(chunks[i], chunks[i - 1]);

    // Going back to mark 0 changes only what is handed out next: the chunks stay allocated, so the
    // pointers kept in the array can still be compared, and the capacity stays 10.
    SHD_fn_vRestoreTextMark(mark);
    char* again = SHD_fn_szTakeTextChunk();
    EXPECT_EQ(again, chunks[0]);
    EXPECT_STREQ(again, "chunk 0");  // chunks are never cleared
    EXPECT_EQ(pool->m_ulCapacity, 10u);
}

TEST_F(TextPoolTest, SuppressStopsOnlyTheFormattedAppend) {
    SHD_fn_vAppendString(m_section.get(), "float4 a;");
    SHD_g_bSuppressAppend = 1;
    SHD_fn_vAppendFormat(m_section.get(), " float%d b;", 3);
    EXPECT_STREQ(m_section.get(), "float4 a;");
    SHD_fn_vAppendString(m_section.get(), " c;");
    // Setting replaces the text from the start and ignores the suppress flag, so the section now
    // holds this word alone.
    SHD_fn_vSetFormat(m_section.get(), "%s", "set");
    EXPECT_STREQ(m_section.get(), "set");
    SHD_g_bSuppressAppend = 0;
    // With the flag off again the formatted append works, and "%%" becomes one percent sign even
    // though no argument follows.
    SHD_fn_vAppendFormat(m_section.get(), " 100%% plain");
    EXPECT_STREQ(m_section.get(), "set 100% plain");
    EXPECT_FALSE(SHD_fn_bTextOverflowed());
}

// Each writer, given more than a section holds, stops at the last character
// before the terminator and marks the overflow; a text that just fits does not.
TEST_F(TextPoolTest, OverLongTextIsCutAtTheLimitAndMarked) {
    // Leaves 11 bytes of the section: room for 10 characters and the terminator. The ten digits
    // below therefore just fit, the same with an 'A' added is one too many, and the 20 characters
    // of the tail lose their last 10.
    const std::string fill(SHD_k_TextChunkSize - 11, 'x');
    const std::string tail(20, 'y');
    struct Case {
        const char* name;
        // A plain function pointer, which only lambdas without captures convert to; that is why
        // both texts are passed in as arguments.
        void (*write)(char* section, const std::string& fill, const std::string& tail);
        // The same in each row, as the exact fit also ends at the last place before the
        // terminator. Only the overflow mark tells a full section from a cut one.
        size_t expectedLength;
        bool overflow;
    } cases[] = {
        {"append format",
         [](char* s, const std::string& f, const std::string& t) {
             SHD_fn_vAppendString(s, f.c_str());
             SHD_fn_vAppendFormat(s, "%s", t.c_str());
         },
         SHD_k_TextChunkSize - 1, true},
        {"append string",
         [](char* s, const std::string& f, const std::string& t) {
             SHD_fn_vAppendString(s, f.c_str());
             SHD_fn_vAppendString(s, t.c_str());
         },
         SHD_k_TextChunkSize - 1, true},
        {"set format",
         [](char* s, const std::string& f, const std::string& t) { SHD_fn_vSetFormat(s, "%s%s", f.c_str(), t.c_str()); },
         SHD_k_TextChunkSize - 1, true},
        {"exact fit",
         [](char* s, const std::string& f, const std::string&) {
             SHD_fn_vAppendString(s, f.c_str());
             SHD_fn_vAppendFormat(s, "%s", "0123456789");
         },
         SHD_k_TextChunkSize - 1, false},
        {"one past the fit",
         [](char* s, const std::string& f, const std::string&) {
             SHD_fn_vAppendString(s, f.c_str());
             SHD_fn_vAppendFormat(s, "%s", "0123456789A");
         },
         SHD_k_TextChunkSize - 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one section and one overflow mark, and the exact fit follows rows that
        // set the mark, so both start anew here.
        m_section[0] = 0;
        SHD_fn_vClearTextOverflow();
        c.write(m_section.get(), fill, tail);
        EXPECT_EQ(std::strlen(m_section.get()), c.expectedLength);
        EXPECT_EQ(SHD_fn_bTextOverflowed(), c.overflow);
        // The length alone would not show a writer that reached the limit but damaged the earlier
        // text.
        EXPECT_EQ(std::memcmp(m_section.get(), fill.data(), fill.size()), 0) << "the text before the cut stays";
    }
}

// Formats of text and "%s" alone are written without vsnprintf: the same
// bytes as snprintf into the same room, cut at the limit with the overflow
// marked, "%%" kept as one percent sign and a null string as "(null)".
TEST_F(TextPoolTest, StringOnlyFormatsWriteWhatSnprintfWrites) {
    // As long as the whole section, so it is cut even without the brackets around it.
    const std::string longText(SHD_k_TextChunkSize, 'x');
    // When set, this and " = " leave 5 bytes, so "cut " and the terminator still go in. When
    // appended after the two characters of "7:", only 3 bytes are left, and "cu" is the last that
    // fits.
    const std::string nearLimit(SHD_k_TextChunkSize - 8, 'y');
    const struct {
        const char* format;
        // Both are passed in each row, and printf-style functions ignore arguments the format does
        // not use. A null is therefore either unused or, in the row that starts with a null, the
        // string to print.
        const char *a, *b;
    } cases[] = {
        {"plain text", nullptr, nullptr},
        {"\tfloat4 %s = %s;\n", "var_ADD_1_00", "float4(0,0,0,0)"},
        {"%s", "", nullptr},
        {"100%% of %s", "it", nullptr},
        {"%s%s", nullptr, "after a null"},
        {"[%s]", longText.c_str(), nullptr},
        {"%s = %s;", nearLimit.c_str(), "cut inside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        for (const bool append : {false, true}) {
            // Gives the append two characters to start behind and the set an old text to replace.
            // The number format keeps this step off the string-only path under test.
            SHD_fn_vSetFormat(m_section.get(), "%d:", 7);
            std::string expected(SHD_k_TextChunkSize, '\0');
            // 2 when appending, 0 when setting; the expected text keeps that many characters of
            // the old one.
            const size_t before = append ? std::strlen(m_section.get()) : 0;
            std::memcpy(expected.data(), m_section.get(), before);
            const uint32_t room = SHD_k_TextChunkSize - uint32_t(before);
            // snprintf returns the length the whole text would have had, without the terminator. A
            // result equal to the room is thus already a cut, which is the comparison made for the
            // overflow mark below.
            const int full = std::snprintf(expected.data() + before, room, c.format, c.a, c.b);
            SHD_fn_vClearTextOverflow();
            if (append)
                SHD_fn_vAppendFormat(m_section.get(), c.format, c.a, c.b);
            else
                SHD_fn_vSetFormat(m_section.get(), c.format, c.a, c.b);
            EXPECT_STREQ(m_section.get(), expected.c_str());
            EXPECT_EQ(SHD_fn_bTextOverflowed(), full >= int(room));
        }
    }
}

TEST_F(TextPoolTest, ASectionWithoutTerminatorIsNotRunPast) {
    // No zero is left in the section, so a search for the end of the text finds nothing. The
    // append has to stop at the limit, put a terminator in the last place and report an overflow.
    std::memset(m_section.get(), 'z', SHD_k_TextChunkSize);
    SHD_fn_vAppendFormat(m_section.get(), "%d", 7);
    EXPECT_EQ(m_section[SHD_k_TextChunkSize - 1], 0);
    EXPECT_TRUE(SHD_fn_bTextOverflowed());
}

// Uses no fixture, so no pool is created: taking a chunk must then report an error and return
// null.
TEST(TextPoolWithoutPool, TakingAChunkOutsideAGenerationGivesNull) {
    kit::DbgCapture capture;
    ASSERT_EQ(SHD_fn_pstGetTextPool(), nullptr);
    EXPECT_EQ(SHD_fn_szTakeTextChunk(), nullptr);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "outside a generation"));
}

}  // namespace
