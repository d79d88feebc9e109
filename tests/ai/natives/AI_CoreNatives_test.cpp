// The core natives called by id as AI code calls them: the sorts with their
// key tables, the string natives and the wide formats, the platform stubs
// with their pushed records, and the helpers the natives share.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/foundation/math/MATH.h"
#include "tests/kit/NativeKit.h"

namespace {

using nativekit::Call;

AI_Word W(const void* p) { return AI_fn_ulPointerWord(p); }
AI_Word F(float f) { return AI_fn_ulFloatWord(f); }

// Each test starts with an empty string pool, engine record and handle table, and with the module
// flag at 0. That flag changes what natives do: at 0 they give ownerless argument texts back to
// the pool and push records by value, at 1 they leave the texts alone and push a record's address.
class AiCoreNativesTest : public ::testing::Test {
protected:
    void SetUp() override {
        AI_g_bDLLLoaded = 0;
        AI_g_pstTempStringPool = AI_fn_pNewTempStringPool();
        AI_g_pstEngine = AI_fn_pNewEngineRecord();
        AI_g_pstHandleTable = AI_fn_pNewHandleTable();
    }
    void TearDown() override {
        // Some tests set the flag to 1, so it is cleared before the tables are taken down and does
        // not reach the next test.
        AI_g_bDLLLoaded = 0;
        AI_fn_vFreeHandleTable();
        AI_fn_vDeleteEngineRecord(AI_g_pstEngine);
        AI_g_pstEngine = nullptr;
        AI_fn_vFreeTempStringPool();
    }

    static AI_Word Text(const std::string& s) { return nativekit::PoolText(s); }
    static AI_Word Wide(const std::u16string& s) { return nativekit::PoolWide(s); }
    static std::string Str(AI_Word w) { return nativekit::TextOf(w); }
    static std::u16string WStr(AI_Word w) { return nativekit::WideOf(w); }
    // The used slots are a bitmap of 32-bit words. Slot 37, for example, is bit 5 of word 1.
    static bool SlotUsed(int32_t slot) {
        return (AI_g_pstTempStringPool->m_stAllocator.m_aulUsed[slot / 32] >> (slot % 32)) & 1u;
    }
    // Gives how many slots in a row the text occupies, counted from the slot its address falls in.
    static int32_t RunOf(AI_Word w) {
        return AI_fn_lRunLength(&AI_g_pstTempStringPool->m_stAllocator, AI_fn_lPoolSlotOf(AI_fn_pWordPointer(w)));
    }
    // An AI array of the element size with the values' bytes.
    template <class T>
    static AI_Handle Array(const std::vector<T>& values, uint8_t type, uint16_t size = sizeof(T)) {
        // The size may be larger than T, which spaces the values out: int8_t with size 4 puts them
        // at bytes 0, 4 and 8. The rest of each element is not written here.
        const AI_Handle h = AI_fn_hAllocObjectHandle(size, int32_t(values.size()), type, 0, 0);
        AI_st_Array* a = AI_fn_pObjectFromHandle(h);
        EXPECT_NE(a, nullptr);
        // The allocation only makes room, so the count is set by hand. The natives and Elements go
        // by this count.
        a->m_lCount = int32_t(values.size());
        for (size_t i = 0; i < values.size(); ++i) std::memcpy(a->m_pucData + i * size, &values[i], sizeof(T));
        return h;
    }
    // The reverse of Array: the same size has to be passed, or the values are picked from the
    // wrong bytes. The handle must be live, since the array is used without a null check.
    template <class T>
    static std::vector<T> Elements(AI_Handle h, uint16_t size = sizeof(T)) {
        AI_st_Array* a = AI_fn_pObjectFromHandle(h);
        std::vector<T> out(size_t(a->m_lCount));
        for (size_t i = 0; i < out.size(); ++i) std::memcpy(&out[i], a->m_pucData + i * size, sizeof(T));
        return out;
    }
    // Counts words, not bytes. Nothing in these tests pops the stack, so the number grows from
    // call to call.
    size_t StackWords() const { return size_t(AI_g_pstEngine->m_pulStackTop - AI_g_pstEngine->m_pulStackBase); }
};

// ---- Sorts --------------------------------------------------------------------------------

template <class T>
void ExpectSortsBothWays(std::vector<T> values, uint8_t type) {
    std::vector<T> up = values, down = values;
    std::sort(up.begin(), up.end());
    std::sort(down.begin(), down.end(), [](T a, T b) { return b < a; });
    std::vector<T> data = values;
    // The words are address, type, element count and a flag for descending order. The data is
    // sorted in place.
    Call(0x781, {W(data.data()), type, uint32_t(data.size()), 0});
    EXPECT_EQ(data, up) << "type " << int(type);
    // This sort starts from the ascending result of the first one, so it has to turn the whole
    // sequence round.
    Call(0x781, {W(data.data()), type, uint32_t(data.size()), 1});
    EXPECT_EQ(data, down) << "type " << int(type);
}

// The values sit at the edges of each type, where a wrong key shows. The bits 0x80000000 are the
// smallest value as type 6 but rank above 0x7FFFFFFF as type 7, and negative floats would come out
// reversed if their bits were compared as plain integers.
TEST_F(AiCoreNativesTest, ValueSortsOrderEveryTypeAscendingAndDescending) {
    ExpectSortsBothWays<int8_t>({127, -128, 0, -1, 1, 5}, 2);
    ExpectSortsBothWays<uint8_t>({255, 0, 128, 127, 1}, 3);
    ExpectSortsBothWays<int16_t>({32767, -32768, -1, 0, 300, -300}, 4);
    ExpectSortsBothWays<uint16_t>({65535, 0, 32768, 32767, 256}, 5);
    ExpectSortsBothWays<int32_t>({INT32_MAX, INT32_MIN, -1, 0, 1 << 20, -(1 << 20)}, 6);
    ExpectSortsBothWays<uint32_t>({0xFFFFFFFFu, 0, 0x80000000u, 0x7FFFFFFFu, 0x100}, 7);
    ExpectSortsBothWays<float>({7.25f, -1.0f, 0.0f, 2.0f, -3.5f, -INFINITY, 1e30f}, 8);

    std::vector<float> floats = {7.25f, -1.0f, 0.0f, 2.0f, -3.5f};
    Call(0x781, {W(floats.data()), 8, 5, 0});
    EXPECT_EQ(floats, (std::vector<float>{-3.5f, -1.0f, 0.0f, 2.0f, 7.25f}));
    Call(0x781, {W(floats.data()), 8, 5, 1});
    EXPECT_EQ(floats, (std::vector<float>{7.25f, 2.0f, 0.0f, -1.0f, -3.5f}));

    // An array sorts by the type's value at each element's start, whatever its element size.
    const AI_Handle h = Array<int8_t>({127, -128, 3}, 2, 4);
    // 0x783 takes a handle, a type and the direction. There is no count word, as the array carries
    // its own.
    Call(0x783, {h, 2, 0});
    EXPECT_EQ(Elements<int8_t>(h, 4), (std::vector<int8_t>{-128, 3, 127}));
}

TEST_F(AiCoreNativesTest, InvalidSortsChangeNothing) {
    const std::vector<int32_t> start = {3, 1, 2};
    std::vector<int32_t> data = start;
    struct Case {
        const char* what;
        std::vector<AI_Word> args;
    };
    // All the cases hold the address of the same data, which therefore must not be resized while
    // they are in use. The count 0xFFFFFFFF is -1 when read as signed.
    const Case values[] = {
        {"type 1 has no key", {W(data.data()), 1, 3, 0}},
        {"type 0", {W(data.data()), 0, 3, 0}},
        {"type 9", {W(data.data()), 9, 3, 0}},
        {"one element", {W(data.data()), 6, 1, 0}},
        {"no element", {W(data.data()), 6, 0, 0}},
        {"negative count", {W(data.data()), 6, 0xFFFFFFFFu, 0}},
        {"null address", {0, 6, 3, 0}},
    };
    for (const Case& c : values) {
        Call(0x781, c.args);
        EXPECT_EQ(data, start) << c.what;
    }
    const AI_Handle h = Array<int32_t>(start, 6);
    // The two vectors are out of order on x, so an unwanted ascending sort by x would bring 1 to
    // the front.
    const AI_Handle vectors = Array<MATH_st_Vector>({{2, 0, 0}, {1, 0, 0}}, 9);
    const AI_Handle released = Array<int32_t>(start, 6);
    AI_fn_bReleaseHandle(released);
    struct ArrayCase {
        const char* what;
        uint32_t id;
        std::vector<AI_Word> args;
    };
    const ArrayCase arrays[] = {
        {"array type 1", 0x783, {h, 1, 0}},
        {"array type 200", 0x783, {h, 200, 0}},
        {"released handle", 0x783, {released, 6, 0}},
        {"no handle", 0x783, {AI_k_NoHandle, 6, 0}},
        {"vector axis 3", 0x784, {vectors, 3, 0}},
        {"a 4-byte array by a vector axis", 0x784, {h, 0, 0}},
    };
    // The results are checked after all the calls: one wrongly accepted call is enough to disturb
    // the start order.
    for (const ArrayCase& c : arrays) Call(c.id, c.args);
    EXPECT_EQ(Elements<int32_t>(h), start);
    EXPECT_EQ(Elements<MATH_st_Vector>(vectors)[0].x, 2.0f);
    // A vector sort at an address past the value stack's end is refused.
    const AI_Word nearEnd = AI_k_StackWordTag | (AI_k_ValueStackWords * 4 - 12);
    // The address leaves 12 bytes of the stack, room for one vector, while a count of 2 needs 24.
    Call(0x782, {nearEnd, 0, 2, 0});
}

// A record type of three int32 fields listed out of offset order.
struct RecordType {
    // The 12 and the 3 match the size of Rec and the number of descriptors that follow the header.
    AI_st_RecordTypeHeader header{1, 0, 12, 3};
    AI_st_RecordField fields[3] = {{8, 0, {}}, {0, 0, {}}, {4, 0, {}}};
};
struct Rec {
    int32_t a, b, c;   // offsets 0, 4, 8
    // Vectors of records are compared with this, so every field has to have moved along with the
    // sort key.
    bool operator==(const Rec& o) const { return a == o.a && b == o.b && c == o.c; }
};

TEST_F(AiCoreNativesTest, RecordSortsByTheFieldOfThatRankAmongTheOffsets) {
    RecordType type;
    const std::vector<Rec> start = {{1, 30, 200}, {2, 10, 300}, {3, 20, 100}};
    const AI_Handle h = Array<Rec>(start, 0x23);
    // Field index 1 is the second offset in ascending order (4: b), though
    // the second descriptor names offset 0.
    Call(0x786, {h, W(&type), 1, 6, 0});
    EXPECT_EQ(Elements<Rec>(h), (std::vector<Rec>{{2, 10, 300}, {3, 20, 100}, {1, 30, 200}}));
    // Rank 2 is offset 8, field c, and descending order gives 300, 200, 100. The third descriptor
    // names offset 4 instead, and sorting by that would give the different order 1, 3, 2 in field
    // a.
    Call(0x786, {h, W(&type), 2, 6, 1});
    EXPECT_EQ(Elements<Rec>(h), (std::vector<Rec>{{2, 10, 300}, {1, 30, 200}, {3, 20, 100}}));
    // The offset is a global, so a value left in it would outlive the call that set it.
    EXPECT_EQ(AI_g_ulSortKeyOffset, 0u) << "the key offset is reset";

    // A field beyond the record type's, a type without key, a field whose
    // value would pass the element, and a damaged field count sort nothing.
    const std::vector<Rec> now = Elements<Rec>(h);
    // The type has ranks 0 to 2, so 3 is the first one beyond it.
    Call(0x786, {h, W(&type), 3, 6, 0});
    Call(0x786, {h, W(&type), 0, 1, 0});
    Call(0x786, {h, 0, 0, 6, 0});
    RecordType wide = type;
    wide.fields[0].m_ulOffset = 10;   // a 4-byte value at 10 passes the 12-byte element
    // With offsets 10, 0 and 4 the ascending order is 0, 4, 10, so rank 2 picks the changed field.
    // Its value would end at 14.
    Call(0x786, {h, W(&wide), 2, 6, 0});
    RecordType damaged = type;
    // Only three descriptors lie behind the header, so trusting this count would mean reading far
    // past them.
    damaged.header.m_ulFieldCount = 0x7FFFFFFF;
    Call(0x786, {h, W(&damaged), 0, 6, 0});
    EXPECT_EQ(Elements<Rec>(h), now);
}

// 59 elements take the exchange sort, 60 the radix sort: both give the same order.
TEST_F(AiCoreNativesTest, FiftyNineAndSixtyElementsSortAlikeByBothRoutines) {
    for (uint32_t n : {59u, 60u}) {
        std::vector<MATH_st_Vector> vectors;
        std::vector<Rec> records;
        for (uint32_t i = 0; i < n; ++i) {
            // 37 shares no factor with 59 or 60, so (i * 37) % n takes each value from 0 to n - 1
            // exactly once. Sorted, position i must therefore hold i - 20.5. Taking off 20.5 puts
            // values on both sides of zero, so the sign handling of both routines is exercised.
            const float y = float((i * 37) % n) - 20.5f;
            vectors.push_back({0.0f, y, float(i)});
            records.push_back({int32_t(i), int32_t((i * 37) % n) - 20, 0});
        }
        const AI_Handle hv = Array<MATH_st_Vector>(vectors, 9);
        Call(0x784, {hv, 1, 0});
        const auto sorted = Elements<MATH_st_Vector>(hv);
        for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(sorted[i].y, float(i) - 20.5f) << n << " at " << i;
        // The array above got a copy, so these vectors are still unsorted. 0x782 sorts them in
        // place by address, here descending, and position i must hold n - 1 - i - 20.5.
        Call(0x782, {W(vectors.data()), 1, n, 1});
        for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(vectors[i].y, float(n - 1 - i) - 20.5f) << n << " at " << i;

        RecordType type;
        const AI_Handle hr = Array<Rec>(records, 0x23);
        // The same permutation as int32 values in field b, which is rank 1 of the record type.
        Call(0x786, {hr, W(&type), 1, 6, 0});
        const auto byB = Elements<Rec>(hr);
        for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(byB[i].b, int32_t(i) - 20) << n << " at " << i;
    }
}

// ---- Strings --------------------------------------------------------------------------------

TEST_F(AiCoreNativesTest, NumbersAndPartsOfTexts) {
    struct Case {
        uint32_t id;
        std::vector<AI_Word> args;
        const char* expected;
    };
    // The sign of a width has two meanings. For numbers, 5 pads 42 with blanks and -5 pads it with
    // zeros. For texts, 4 pads on the right and -4 on the left, and a longer text is kept whole.
    // The start word of 0x4CB names the character before the part: start 1 in "abcdef" begins at
    // "c", and a count of 0 takes the rest.
    const Case cases[] = {
        {0x4BA, {42, 5}, "   42"},
        {0x4BA, {42, AI_Word(-5)}, "00042"},
        {0x4BA, {AI_Word(-7), 0}, "-7"},
        {0x4CC, {255, AI_Word(-4)}, "00ff"},
        {0x4C4, {F(3.14159f), 0, 2}, "3.14"},
        {0x4C4, {F(3.14159f), 0, AI_Word(-1)}, "3.141590"},
        {0x4C4, {F(2.5f), AI_Word(-6), 1}, "0002.5"},
        {0x4C7, {Text("ab"), 4}, "ab  "},
        {0x4C7, {Text("ab"), AI_Word(-4)}, "  ab"},
        {0x4C7, {Text("abcdef"), 2}, "abcdef"},
        {0x4C9, {Text("abc"), 2}, "ab"},
        {0x4C9, {Text("abc"), 9}, "abc"},
        {0x4C9, {Text("abc"), AI_Word(-1)}, ""},
        {0x4CA, {Text("abc"), 5}, "abc"},
        {0x4CA, {Text("abc"), 2}, "bc"},
        {0x4CB, {Text("abcdef"), 1, 2}, "cd"},
        {0x4CB, {Text("abcdef"), 1, 0}, "cdef"},
        {0x4CB, {Text("abcdef"), 1, 99}, "cdef"},
        {0x4CB, {Text("abcdef"), 6, 1}, ""},
        {0x4CB, {Text("abcdef"), AI_Word(-9), 1}, ""},
        {0x4DB, {'Q'}, "Q"},
        {0x4D7, {Wide(u"wide")}, "wide"},
        // A width beyond what the pool can hold gives the empty text at once.
        {0x4BA, {42, 1000000}, ""},
        {0x4C4, {F(1.0f), 0, 1000000}, ""},
        {0x4C7, {Text("ab"), 0x80000000u}, ""},
    };
    // Each pool text in the table goes into one call only, because the native gives an ownerless
    // argument back to the pool.
    for (const Case& c : cases)
        EXPECT_EQ(Str(Call(c.id, c.args)), c.expected) << std::hex << c.id << " " << c.expected;

    EXPECT_EQ(Call(0x4C8, {Text("hello")}), 5u);
    // Leading blanks are skipped and reading stops at the first character that is not a digit.
    EXPECT_EQ(int32_t(Call(0x4C5, {Text("  -123xyz")})), -123);
    // A number beyond the range is held at the largest int32 instead of wrapping round.
    EXPECT_EQ(int32_t(Call(0x4C5, {Text("99999999999")})), INT32_MAX);
    EXPECT_FLOAT_EQ(AI_fn_fWordFloat(Call(0x4C6, {Text("2.5e1")})), 25.0f);
    EXPECT_EQ(Call(0x4D9, {Text("abc"), 1}), AI_Word('b'));
    // Index 3 is the terminating zero. The indexes 4 and -1 below lie outside the text and answer
    // 0 as well.
    EXPECT_EQ(Call(0x4D9, {Text("abc"), 3}), 0u);
    EXPECT_EQ(Call(0x4D9, {Text("abc"), 4}), 0u);
    EXPECT_EQ(Call(0x4D9, {Text("abc"), AI_Word(-1)}), 0u);
    EXPECT_EQ(Call(0x4C8, {0}), 0u) << "no text";
}

TEST_F(AiCoreNativesTest, WideNativesAndTheirCuts) {
    struct Case {
        uint32_t id;
        std::vector<AI_Word> args;
        std::u16string expected;
    };
    // The value 3e30 has 31 digits before its point, so the cut at 31 characters removes the point
    // and all the decimals.
    const Case cases[] = {
        {0x4CD, {42, 5}, u"   42"},
        {0x4CD, {42, AI_Word(-5)}, u"00042"},
        {0x4D6, {0xBEEF, 0}, u"beef"},
        {0x4CE, {F(0.5f), 0, 3}, u"0.500"},
        {0x4CE, {F(3e30f), 0, AI_Word(-1)}, u"2999999894026671207801419726848"},   // cut at 31
        {0x4D1, {Wide(u"ab"), 4}, u"ab  "},
        {0x4D1, {Wide(u"ab"), AI_Word(-4)}, u"  ab"},
        {0x4D3, {Wide(u"abc"), 2}, u"ab"},
        {0x4D4, {Wide(u"abc"), 5}, u"abc"},
        {0x4D5, {Wide(u"abcdef"), 1, 2}, u"cd"},
        {0x4D5, {Wide(u"abcdef"), 1, 0}, u"cdef"},
        {0x4DC, {'z'}, u"z"},
        {0x4D8, {Text("abc")}, u"abc"},
    };
    for (const Case& c : cases) EXPECT_EQ(WStr(Call(c.id, c.args)), c.expected) << std::hex << c.id;
    EXPECT_EQ(Call(0x4D2, {Wide(u"four")}), 4u);
    // The result is the whole 16-bit unit: a cut to one byte would give 0x16 instead of 0x416.
    EXPECT_EQ(Call(0x4DA, {Wide(u"\u0416x"), 0}), 0x416u);
    EXPECT_EQ(Call(0x4DA, {Wide(u"ab"), 2}), 0u);
    EXPECT_EQ(int32_t(Call(0x4CF, {Wide(u"-77")})), -77);
    EXPECT_FLOAT_EQ(AI_fn_fWordFloat(Call(0x4D0, {Wide(u"0.25")})), 0.25f);
    // Only 51 characters take part in reading a number.
    EXPECT_EQ(Call(0x4CF, {Wide(std::u16string(51, u'0') + u"7")}), 0u);
}

TEST_F(AiCoreNativesTest, WideFormatsUseOnlyArgumentsOfTheirKind) {
    struct Case {
        uint32_t id;
        std::u16string format;
        std::vector<AI_Word> args;   // texts as made by Wide
        std::u16string expected;
    };
    // An argument of the wrong kind, or one that is not there, makes its conversion write nothing,
    // while %n and the * forms are copied as plain text. In "%-4.1s|" the precision keeps one
    // character of "hi" and the width fills it to four on the right. In "%08.3f" the zeros go
    // behind the sign, which gives "-002.500".
    const Case cases[] = {
        {0x4DE, u"%d points", {42}, u"42 points"},
        {0x4DE, u"[%5d|%-5d|%05d]", {7}, u"[    7||]"},   // one argument: the others write nothing
        {0x4E0, u"%x-%X", {0xab, 0xcd}, u"ab-CD"},
        {0x4E0, u"%+d %u", {5, 0xFFFFFFFFu}, u"+5 4294967295"},
        {0x4DE, u"%.2f", {F(3.14159f)}, u"3.14"},
        {0x4DE, u"%08.3f", {F(-2.5f)}, u"-002.500"},
        {0x4DE, u"%e", {F(1500.0f)}, u"1.500000e+03"},
        {0x4DE, u"%G", {F(0.0001f)}, u"0.0001"},
        {0x4DE, u"%c!", {0x416}, u"\u0416!"},
        {0x4DE, u"%s", {42}, u""},
        {0x4DE, u"a%nb", {42}, u"a%nb"},
        {0x4DE, u"%*d", {42}, u"%*d"},
        {0x4DE, u"%.*f", {F(1.0f)}, u"%.*f"},
        {0x4DE, u"%q %%", {1}, u"%q %"},
        {0x4DE, u"%ld %hd", {9, 8}, u"9 "},
        {0x4DE, u"50%", {1}, u"50%"},
        {0x4DD, u"<%s>", {}, u"<hi>"},
        {0x4DD, u"%d", {}, u""},
        {0x4DD, u"%-4.1s|", {}, u"h   |"},
    };
    for (const Case& c : cases) {
        std::vector<AI_Word> words = {Wide(c.format)};
        // 0x4DD formats a text, so its argument comes right after the format. The other ids in the
        // table take number words.
        if (c.id == 0x4DD) words.push_back(Wide(u"hi"));
        words.insert(words.end(), c.args.begin(), c.args.end());
        // The format is narrowed to char only for the failure message.
        EXPECT_EQ(WStr(Call(c.id, words)), c.expected) << std::string(c.format.begin(), c.format.end());
    }
    EXPECT_EQ(WStr(Call(0x4DF, {Wide(u"%s and %s"), Wide(u"one"), Wide(u"two")})), u"one and two");
    EXPECT_EQ(WStr(Call(0x4E1, {Wide(u"%s=%d"), Wide(u"n"), 3})), u"n=3");
    EXPECT_EQ(WStr(Call(0x4E2, {Wide(u"%d%s"), 3, Wide(u"rd")})), u"3rd");
    // The arguments come in the order number, text, while the format asks for a text and then a
    // number. Neither fits its conversion.
    EXPECT_EQ(WStr(Call(0x4E2, {Wide(u"%s%d"), 3, Wide(u"rd")})), u"") << "each argument of the other kind";

    // 600 characters are cut at 499.
    EXPECT_EQ(WStr(Call(0x4DD, {Wide(u"%s"), Wide(std::u16string(600, u'x'))})), std::u16string(499, u'x'));
    // A width or precision beyond the pool gives the empty text; the arguments still go back.
    const AI_Word format = Wide(u"%1000000s"), arg = Wide(u"x");
    // The slots are looked up before the call, since the call gives both texts back.
    const int32_t formatSlot = AI_fn_lPoolSlotOf(AI_fn_pWordPointer(format));
    const int32_t argSlot = AI_fn_lPoolSlotOf(AI_fn_pWordPointer(arg));
    const AI_Word empty = Call(0x4DD, {format, arg});
    // The addresses are compared, not the contents: the result has to be the shared constant and
    // not an empty text from the pool.
    EXPECT_EQ(AI_fn_pWordPointer(empty), AI_fn_wszEmptyText());
    EXPECT_FALSE(SlotUsed(formatSlot));
    EXPECT_FALSE(SlotUsed(argSlot));
    EXPECT_EQ(AI_fn_pWordPointer(Call(0x4DE, {Wide(u"%.99999f"), F(1.0f)})), AI_fn_wszEmptyText());
}

TEST_F(AiCoreNativesTest, ResultsTakeTheirSlotsAndAFullPoolGivesTheEmptyText) {
    // 31 characters and the zero fill one slot; 32 need two.
    const AI_Word w31 = Call(0x4C7, {Text(""), 31});
    // Padding an empty text to a width gives a result of exactly that many blanks, which makes the
    // length easy to choose.
    EXPECT_EQ(Str(w31).size(), 31u);
    EXPECT_EQ(RunOf(w31), 1);
    const AI_Word w32 = Call(0x4C7, {Text(""), 32});
    EXPECT_EQ(RunOf(w32), 2);
    // The result is ownerless: the next native that takes it gives it back.
    const int32_t slot = AI_fn_lPoolSlotOf(AI_fn_pWordPointer(w32));
    // The result of one native is the argument of the next, and reading its length is already
    // enough to release it.
    EXPECT_EQ(Call(0x4C8, {w32}), 32u);
    EXPECT_FALSE(SlotUsed(slot));

    // Fill the pool but the argument's slot: the result is the constant
    // empty text and the argument goes back all the same.
    const AI_Word arg = Text("abc");
    const int32_t argSlot = AI_fn_lPoolSlotOf(AI_fn_pWordPointer(arg));
    // Each round takes a slot, and the loop ends when the pool has none left and returns null.
    while (AI_fn_szNewPoolString(0)) {
    }
    // The padded text needs 41 bytes, more than one slot, and the pool is full while the argument
    // still holds its own slot.
    const AI_Word padded = Call(0x4C7, {arg, 40});
    EXPECT_EQ(AI_fn_pWordPointer(padded), AI_fn_szEmptyText());
    EXPECT_FALSE(SlotUsed(argSlot));
    // The argument's slot is the only free one now. The 20 wide characters and the zero take 42
    // bytes, which does not fit one slot of 32.
    EXPECT_EQ(AI_fn_pWordPointer(Call(0x4CD, {1, 20})), AI_fn_wszEmptyText()) << "two slots, one free";
}

// With the AI module loaded, natives leave pool texts alone.
TEST_F(AiCoreNativesTest, WithTheModuleLoadedArgumentsStayInThePool) {
    const AI_Word arg = Text("abc");
    const int32_t slot = AI_fn_lPoolSlotOf(AI_fn_pWordPointer(arg));
    // The text is made before the flag is set. The same native releases its argument when the flag
    // is 0, so only the flag makes the difference here.
    AI_g_bDLLLoaded = 1;
    EXPECT_EQ(Call(0x4C8, {arg}), 3u);
    EXPECT_TRUE(SlotUsed(slot));
}

// ---- Stubs ----------------------------------------------------------------------------------

TEST_F(AiCoreNativesTest, PlatformStubsAnswerTheirFixedValues) {
    struct Case {
        uint32_t id;
        AI_Word expected;
    };
    const Case cases[] = {{0x6A4, 0}, {0x6A9, 0}, {0x6B8, 0}, {0x6A6, 255}, {0x6D1, 255}, {0x6A8, 0},
                          {0x6D5, 0}, {0xAFA, 0}, {0x65E, 0}, {0xAA4, 1}, {0x672, 1}, {0xABD, 1},
                          {0xAB0, 2}, {0xAB8, 4}, {0xAA5, 6}, {0xAFE, F(0.0f)}, {0x678, 0}};
    // The stubs are handed three words they have no use for, and the answer must not depend on
    // them.
    for (const Case& c : cases) EXPECT_EQ(Call(c.id, {1, 2, 3}), c.expected) << std::hex << c.id;
    EXPECT_EQ(AI_fn_pWordPointer(Call(0xA93, {})), AI_fn_szEmptyText());
    EXPECT_EQ(AI_fn_pWordPointer(Call(0xABC, {})), AI_fn_wszEmptyText());
    // The empty-string stubs hand out a fresh pool slot.
    const AI_Word s = Call(0x6C1, {});
    EXPECT_EQ(Str(s), "");
    // A slot of 0 or more means the text lies in the pool, unlike the two constants above, which
    // are compared by address.
    EXPECT_GE(AI_fn_lPoolSlotOf(AI_fn_pWordPointer(s)), 0);
}

TEST_F(AiCoreNativesTest, RecordStubsPushTheirRecords) {
    const AI_Word* base = AI_g_pstEngine->m_pulStackBase;
    // The answer is the size in bytes while the stack is counted in words: 8 bytes are 2 words.
    // The records stay on the stack, so the later ones start at words 2, 13 and 16.
    EXPECT_EQ(Call(0xA95, {}), 8u);
    ASSERT_EQ(StackWords(), 2u);
    EXPECT_EQ(base[0], 0u);
    EXPECT_EQ(base[1], 0u);

    // 0xAA3 answers 0 here and 0xFFFF after 0xAA0 has run, so the order of these calls matters.
    EXPECT_EQ(Call(0xAA3, {}), 0u);
    EXPECT_EQ(Call(0xAA0, {}), 44u);
    ASSERT_EQ(StackWords(), 13u);
    // The 44 bytes are 11 words, from word 2 of the stack on. All are 0xFFFF but the one at index
    // 5.
    for (int i = 0; i < 11; ++i) EXPECT_EQ(base[2 + i], i == 5 ? 0u : 0xFFFFu) << i;
    EXPECT_EQ(Call(0xAA3, {}), 0xFFFFu);
    Call(0xAA2, {7});
    EXPECT_EQ(Call(0xAA3, {}), 7u);

    EXPECT_EQ(Call(0xAB6, {0, 0x12345}), 12u);
    ASSERT_EQ(StackWords(), 16u);
    EXPECT_EQ(base[13], 1u);
    EXPECT_EQ(AI_fn_fWordFloat(base[14]), 2.0f);
    // Only the low 16 bits of the argument 0x12345 are kept.
    EXPECT_EQ(base[15], 0x2345u);

    EXPECT_EQ(Call(0xAAF, {}), 28u);
    ASSERT_EQ(StackWords(), 23u);
    // The record of 28 bytes fills words 16 to 22, and its last word is a text.
    EXPECT_EQ(Str(base[22]), "");
    EXPECT_EQ(base[18], 1u);

    // Without the module, 0x670 pushes nothing; with it, a 0 word; and a
    // pushed record is its address.
    EXPECT_EQ(Call(0x670, {}), 0u);
    EXPECT_EQ(StackWords(), 23u);
    AI_g_bDLLLoaded = 1;
    Call(0x673, {});
    // One word more than before, although the record native of this group pushes nothing when the
    // flag is 0.
    EXPECT_EQ(StackWords(), 24u);
    EXPECT_EQ(Call(0xA95, {}), 8u);
    ASSERT_EQ(StackWords(), 25u);
    // The same 8-byte record that took two words above now takes one, which holds its address.
    const auto* record = AI_fn_pWordAs<const uint32_t>(base[24]);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record[0], 0u);
    EXPECT_EQ(record[1], 0u);
    // Puts back the 0 that 0xAA3 answered at the start, so that the value set here does not stay
    // behind.
    Call(0xAA2, {0});
}

// ---- Helpers --------------------------------------------------------------------------------

TEST_F(AiCoreNativesTest, SplitAndPushedValues) {
    const AI_Word* base = AI_g_pstEngine->m_pulStackBase;
    const int8_t minus = -2;
    const int16_t minus16 = -300;
    // A value smaller than a word is widened with its sign, so -2 in one byte becomes 0xFFFFFFFE.
    // It is returned and nothing is pushed.
    EXPECT_EQ(AI_fn_ulReturnSplitValue(&minus, 1), AI_Word(-2));
    EXPECT_EQ(AI_fn_ulReturnSplitValue(&minus16, 2), AI_Word(-300));
    EXPECT_EQ(StackWords(), 0u);
    const MATH_st_Vector v{1.0f, 2.0f, 3.0f};
    // Of the three words of a vector, the first two go on the stack and the third is the return
    // value.
    EXPECT_EQ(AI_fn_fWordFloat(AI_fn_ulReturnSplitValue(&v, 12)), 3.0f) << "the last word is the result";
    ASSERT_EQ(StackWords(), 2u);
    EXPECT_EQ(AI_fn_fWordFloat(base[0]), 1.0f);
    EXPECT_EQ(AI_fn_fWordFloat(base[1]), 2.0f);

    // The answer is the size of the value, 2 bytes, although a whole word with the sign carried
    // over is pushed.
    EXPECT_EQ(AI_fn_ulReturnPushedValue(&minus16, 2), 2u);
    ASSERT_EQ(StackWords(), 3u);
    EXPECT_EQ(base[2], AI_Word(-300));
    EXPECT_EQ(AI_fn_ulReturnPushedValue(&v, 12), 12u);
    EXPECT_EQ(StackWords(), 6u);
    AI_g_bDLLLoaded = 1;
    // The size returned stays 12, but only one word is pushed. It is the address of v itself, so v
    // has to live as long as the word is used.
    EXPECT_EQ(AI_fn_ulReturnPushedValue(&v, 12), 12u);
    ASSERT_EQ(StackWords(), 7u);
    EXPECT_EQ(AI_fn_pWordPointer(base[6]), &v);
}

TEST_F(AiCoreNativesTest, TriangleListsAndTheSeeThroughFilter) {
    std::vector<MATH_st_Vector> points(10);
    for (size_t i = 0; i < points.size(); ++i) points[i] = {float(i), 0, 0};
    const AI_Handle h = Array<MATH_st_Vector>(points, 9);
    struct Case {
        int32_t first, end;
        uint32_t triangles;
        float firstX;
    };
    // The end is exclusive, and -1 stands for the array's count. The triangles are (end - first) /
    // 3 rounded down: from 4 to 9 there are 5 points, which make 1. Starting at 10 is still valid
    // and gives an empty list with a vertex address.
    const Case cases[] = {{0, -1, 3, 0.0f}, {1, 10, 3, 1.0f}, {4, 9, 1, 4.0f}, {10, -1, 0, 10.0f}};
    for (const Case& c : cases) {
        const AI_st_TriangleList t = AI_fn_stReadTriangleList(h, c.first, c.end);
        ASSERT_NE(t.m_pstVertices, nullptr) << c.first;
        EXPECT_EQ(t.m_ulTriangleCount, c.triangles) << c.first;
        if (c.triangles) EXPECT_EQ(t.m_pstVertices[0].x, c.firstX);
    }
    // A start below 0, an end past the 10 points and an end before the start are refused, which a
    // null vertex address tells apart from an empty list.
    for (auto [first, end] : {std::pair{-1, 3}, {0, 11}, {5, 2}}) EXPECT_EQ(AI_fn_stReadTriangleList(h, first, end).m_pstVertices, nullptr);
    // The three elements would be enough for a triangle, but they are int32 values and not
    // vectors.
    EXPECT_EQ(AI_fn_stReadTriangleList(Array<int32_t>({1, 2, 3}, 6), 0, -1).m_pstVertices, nullptr);

    struct Surface {
        uint32_t w0, w4;
        bool option, self, seeThrough;
    };
    // The rows with 96 change one input at a time: it is seen through with w4 at 0 and both flags
    // off, and no longer with w4 at 157, with self or with option. For 109 it is the other way
    // round, as option turns it on.
    const Surface surfaces[] = {
        {0, 156, false, false, true},  {96, 157, false, false, false}, {96, 0, false, true, false},
        {96, 0, false, false, true},   {140, 0, false, false, true},   {109, 0, false, false, false},
        {109, 0, true, false, true},   {117, 0, true, true, true},     {96, 0, true, false, false},
        {1, 0, false, false, false},
    };
    for (const Surface& s : surfaces)
        EXPECT_EQ(AI_fn_bSeeThroughSurface(s.w0, s.w4, s.option, s.self), s.seeThrough) << s.w0 << " " << s.w4;
}

// The value has 10 bits of mantissa and above them an exponent biased by 31. So 1.5 is exponent 31
// with half of 1024, 0x200, as mantissa. 2^40 would need exponent 71, more than 6 bits hold, and
// gives 0xFFFF, while 2^-32 would need -1 and gives 0. There is no sign bit, and -1 becomes 0.
TEST(AiNativeHelpers, UFloat16PacksExponentAndMantissa) {
    struct Case {
        float value;
        uint16_t expected;
    };
    const Case cases[] = {{1.0f, 31 << 10}, {0.0f, 0}, {-1.0f, 0}, {std::ldexp(1.0f, 40), 0xFFFF},
                          {1.5f, (31 << 10) | 0x200}, {std::ldexp(1.0f, -32), 0}};
    for (const Case& c : cases) {
        // The start value 1 is not among the expected results, so a call that writes nothing
        // fails.
        uint16_t out = 1;
        MATH_fn_vFloatToUFloat16(&out, c.value);
        EXPECT_EQ(out, c.expected) << c.value;
    }
}

}  // namespace
