// The platform natives (SYS): services this platform does not have answer
// with fixed values, a few with fixed records on the value stack (the
// pushed-value convention) or a stored value; and the message send of the
// game-state block.
#include "ai/natives/AI_Natives.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/runtime/AI_RuntimeScript.h"

namespace {

// This handler and the constant ones below leave their argument pointer unnamed and unread, so a
// single function can serve many table entries whatever arguments those natives take. False, Zero
// and Nothing all return the same 0 word; the separate names follow the result letter of their
// entries, b for False and n for Nothing.
AI_Word False(const AI_Word*) { return 0; }
AI_Word Zero(const AI_Word*) { return 0; }
// The result is 255 as a full word, with just the low byte set, not a word of all ones. Its
// entries all carry the result letter c.
AI_Word NoByte(const AI_Word*) { return 0xFF; }
AI_Word Nothing(const AI_Word*) { return 0; }
AI_Word True(const AI_Word*) { return 1; }
AI_Word One(const AI_Word*) { return 1; }
AI_Word Two(const AI_Word*) { return 2; }
AI_Word Four(const AI_Word*) { return 4; }
AI_Word Six(const AI_Word*) { return 6; }
// Float results travel as words too, so the value goes through the same conversion that the float
// natives use.
AI_Word ZeroFloat(const AI_Word*) { return AI_fn_ulFloatWord(0.0f); }
// A fresh pool slot holding the empty text (the constant one when the pool is full).
AI_Word EmptyString(const AI_Word*) { return AI_fn_ulReturnText("", 0); }
// Unlike EmptyString, this one asks the pool for nothing and hands out the address of the constant
// empty text directly.
AI_Word ConstantEmptyString(const AI_Word*) { return AI_fn_ulPointerWord(AI_fn_szEmptyText()); }
AI_Word ConstantEmptyWide(const AI_Word*) { return AI_fn_ulPointerWord(AI_fn_wszEmptyText()); }

// The value that 0xAA2 stores and 0xAA3 reads.
AI_Word g_ulStoredValue = 0;

// The records live as long as the program: with the AI module loaded, the
// value stack carries their address, which the module reads after the call.
uint32_t g_aulRecord0A95[2];
// Each call of its native rewrites these words in place, so an address kept from an earlier call
// shows the latest contents.
uint32_t g_aulRecord0AA0[11];
uint32_t g_aulRecord0AAF[7];
// The last word of record 0AAF points here. The buffer needs static storage like the record
// itself, since that pointer is read after the native has returned.
char g_acEmptyBuffer0AAF[16];
// Passed on as raw bytes with its size, so field order and widths are part of the result: two
// 4-byte fields and two 2-byte fields, 12 bytes with no padding.
struct Record0AB6 {
    uint32_t m_ulOne;
    float m_fTwo;
    // The low 16 bits of the native's second argument.
    uint16_t m_uwValue;
    uint16_t m_uwZero;
};
Record0AB6 g_stRecord0AB6;

}  // namespace

// Returns two zero words. Clearing them on every call keeps anything written through a previously
// returned address out of the next result.
AI_Word AI_Function_SYS_GetRecord0A95(const AI_Word*) {
    std::memset(g_aulRecord0A95, 0, sizeof(g_aulRecord0A95));
    return AI_fn_ulReturnPushedValue(g_aulRecord0A95, sizeof(g_aulRecord0A95));
}

// Every word 0xFFFF but the sixth, which has no meaning here and is 0.
AI_Word AI_Function_SYS_GetRecord0AA0(const AI_Word*) {
    // A side effect beyond the record: the stored value is replaced as well, so a 0xAA3 read after
    // this call gives 65535 until 0xAA2 stores something else.
    g_ulStoredValue = 0xFFFF;
    // The elements are 32 bits wide, so each becomes 0x0000FFFF, not all ones.
    for (uint32_t& w : g_aulRecord0AA0) w = 0xFFFF;
    // Has to come after the loop, which would otherwise overwrite it. Index 5 is the sixth word,
    // at byte offset 20.
    g_aulRecord0AA0[5] = 0;
    return AI_fn_ulReturnPushedValue(g_aulRecord0AA0, sizeof(g_aulRecord0AA0));
}

// Returns seven words, 28 bytes: the third and fifth are 1, the last is the pointer word of the
// empty buffer, and the rest are 0.
AI_Word AI_Function_SYS_GetRecord0AAF(const AI_Word*) {
    // Emptied again on each call, because the receiver gets the buffer's address and an earlier
    // one may have written to it.
    std::memset(g_acEmptyBuffer0AAF, 0, sizeof(g_acEmptyBuffer0AAF));
    // Assembled in a local array because the pointer word is only known at run time, then copied
    // to the static record. The local array is gone once the native returns, so its own address
    // must not be the one handed out.
    const uint32_t record[7] = {0, 0, 1, 0, 1, 0, AI_fn_ulPointerWord(g_acEmptyBuffer0AAF)};
    std::memcpy(g_aulRecord0AAF, record, sizeof(record));
    return AI_fn_ulReturnPushedValue(g_aulRecord0AAF, sizeof(g_aulRecord0AAF));
}

// Takes two arguments by its table entry but uses only the second; the first is ignored.
AI_Word AI_Function_SYS_GetRecord0AB6(const AI_Word* args) {
    // The cast keeps the low 16 bits, so an argument of 0x12345 is stored as 0x2345.
    g_stRecord0AB6 = {1, 2.0f, static_cast<uint16_t>(args[1]), 0};
    return AI_fn_ulReturnPushedValue(&g_stRecord0AB6, sizeof(g_stRecord0AB6));
}

// While the AI module is loaded a 0 word goes on the value stack as well.
AI_Word AI_Function_SYS_PushZero(const AI_Word*) {
    // The push needs the engine pointer, so both conditions must hold. The returned word is 0
    // either way.
    if (AI_g_bDLLLoaded && AI_g_pstEngine) AI_fn_vPushWord(AI_g_pstEngine, 0);
    return 0;
}

AI_Word AI_Function_SYS_SetValue0AA2(const AI_Word* args) {
    // The whole word is kept without a range check, and it lasts until the next store or the next
    // call for record 0AA0.
    g_ulStoredValue = args[0];
    return 0;
}

// Reading does not clear the value. Before any store it is 0.
AI_Word AI_Function_SYS_GetValue0AA3(const AI_Word*) { return g_ulStoredValue; }

// Message, send (byte), object list (null: every receiver), count: the
// current object sends, without the flag filter.
AI_Word AI_Function_SYS_SendMessage(const AI_Word* args) {
    // Only the low byte of the send argument counts: 0x100 reads as 0 and nothing is sent. Without
    // an engine the native also returns before it looks up the current object.
    if (!static_cast<uint8_t>(args[1]) || !AI_g_pstEngine) return 0;
    OBJ_cl_GameObject* sender = AI_fn_poCurrentObject();
    // With a null list the count argument is not read at all.
    if (!args[2]) {
        AI_fn_lSendMessage(args[0], sender, false);
        return 0;
    }
    // AI code's object lists hold pointer words.
    std::vector<OBJ_cl_GameObject*> objects;
    // Only the low byte is used, so a list holds at most 255 objects; 257 would read as 1.
    const uint8_t count = static_cast<uint8_t>(args[3]);
    // The element size passed is that of a word, not of a native pointer, to match how AI code
    // lays out its lists. The send depends on the read succeeding; if it fails, no object gets the
    // message.
    if (AI_fn_bReadObjectList(args[2], count, sizeof(AI_Word), "SYS_SendMessage", &objects))
        AI_fn_lSendMessageToObjects(args[0], sender, objects.data(), count, false);
    return 0;
}

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesSYS(size_t* pCount) {
    // Each entry gives the native's number, handler, name and signature: a result letter, a colon,
    // then one letter per argument. For example, "n:iipi" covers the message, send byte, list
    // pointer and count of SendMessage. The constant handlers use * since they read no arguments.
    // The numbers have gaps (0x673 is followed by 0x676), so an entry's position does not give its
    // number.
    static constexpr AI_st_NativePair kEntries[] = {
        {0x65E, False, "AI_Function_SYS_Stub065E", "b:*"},
        {0x65F, Zero, "AI_Function_SYS_Stub065F", "i:*"},
        {0x660, Zero, "AI_Function_SYS_Stub0660", "i:*"},
        {0x661, Zero, "AI_Function_SYS_Stub0661", "i:*"},
        {0x662, Nothing, "AI_Function_SYS_Stub0662", "n:*"},
        {0x663, Zero, "AI_Function_SYS_Stub0663", "i:*"},
        {0x664, Zero, "AI_Function_SYS_Stub0664", "i:*"},
        {0x665, Zero, "AI_Function_SYS_Stub0665", "i:*"},
        {0x666, False, "AI_Function_SYS_Stub0666", "b:*"},
        {0x667, Zero, "AI_Function_SYS_Stub0667", "i:*"},
        {0x668, Zero, "AI_Function_SYS_Stub0668", "i:*"},
        {0x669, Zero, "AI_Function_SYS_Stub0669", "i:*"},
        {0x66A, Zero, "AI_Function_SYS_Stub066A", "i:*"},
        {0x66B, Zero, "AI_Function_SYS_Stub066B", "i:*"},
        {0x66C, False, "AI_Function_SYS_Stub066C", "b:*"},
        {0x66D, Zero, "AI_Function_SYS_Stub066D", "i:*"},
        {0x66E, Zero, "AI_Function_SYS_Stub066E", "i:*"},
        {0x66F, Zero, "AI_Function_SYS_Stub066F", "i:*"},
        {0x670, AI_Function_SYS_PushZero, "AI_Function_SYS_Stub0670", "i:"},
        {0x671, True, "AI_Function_SYS_Stub0671", "b:*"},
        {0x672, True, "AI_Function_SYS_Stub0672", "b:*"},
        {0x673, AI_Function_SYS_PushZero, "AI_Function_SYS_Stub0673", "i:"},
        {0x676, Zero, "AI_Function_SYS_Stub0676", "i:*"},
        {0x677, Zero, "AI_Function_SYS_Stub0677", "i:*"},
        {0x678, Nothing, "AI_Function_SYS_Stub0678", "n:*"},
        {0x6A4, False, "AI_Function_SYS_Stub06A4", "b:*"},
        {0x6A5, False, "AI_Function_SYS_Stub06A5", "b:*"},
        {0x6A6, NoByte, "AI_Function_SYS_Stub06A6", "c:*"},
        {0x6A7, AI_Function_SYS_SendMessage, "AI_Function_SYS_SendMessage", "n:iipi"},
        {0x6A8, Nothing, "AI_Function_SYS_Stub06A8", "n:*"},
        {0x6A9, Zero, "AI_Function_SYS_Stub06A9", "i:*"},
        {0x6AA, Zero, "AI_Function_SYS_Stub06AA", "i:*"},
        {0x6AB, NoByte, "AI_Function_SYS_Stub06AB", "c:*"},
        {0x6AC, False, "AI_Function_SYS_Stub06AC", "b:*"},
        {0x6AD, EmptyString, "AI_Function_SYS_EmptyString06AD", "s:*"},
        {0x6AE, False, "AI_Function_SYS_Stub06AE", "b:*"},
        {0x6AF, Zero, "AI_Function_SYS_Stub06AF", "i:*"},
        {0x6B0, Zero, "AI_Function_SYS_Stub06B0", "i:*"},
        {0x6B1, Nothing, "AI_Function_SYS_Stub06B1", "n:*"},
        {0x6B3, Zero, "AI_Function_SYS_Stub06B3", "i:*"},
        {0x6B4, Zero, "AI_Function_SYS_Stub06B4", "i:*"},
        {0x6B5, Zero, "AI_Function_SYS_Stub06B5", "i:*"},
        {0x6B6, Zero, "AI_Function_SYS_Stub06B6", "i:*"},
        {0x6B8, Zero, "AI_Function_SYS_Stub06B8", "h:*"},
        {0x6B9, Zero, "AI_Function_SYS_Stub06B9", "i:*"},
        {0x6BA, Nothing, "AI_Function_SYS_Stub06BA", "n:*"},
        {0x6C0, False, "AI_Function_SYS_Stub06C0", "b:*"},
        {0x6C1, EmptyString, "AI_Function_SYS_EmptyString06C1", "s:*"},
        {0x6C2, EmptyString, "AI_Function_SYS_EmptyString06C2", "s:*"},
        {0x6C3, False, "AI_Function_SYS_Stub06C3", "b:*"},
        {0x6C5, Nothing, "AI_Function_SYS_Stub06C5", "n:*"},
        {0x6CC, Zero, "AI_Function_SYS_Stub06CC", "i:*"},
        {0x6CD, Nothing, "AI_Function_SYS_Stub06CD", "n:*"},
        {0x6CE, EmptyString, "AI_Function_SYS_EmptyString06CE", "s:*"},
        {0x6CF, False, "AI_Function_SYS_Stub06CF", "b:*"},
        {0x6D0, NoByte, "AI_Function_SYS_Stub06D0", "c:*"},
        {0x6D1, NoByte, "AI_Function_SYS_Stub06D1", "c:*"},
        {0x6D2, EmptyString, "AI_Function_SYS_EmptyString06D2", "s:*"},
        {0x6D3, False, "AI_Function_SYS_Stub06D3", "b:*"},
        {0x6D4, Nothing, "AI_Function_SYS_Stub06D4", "n:*"},
        {0x6D5, Nothing, "AI_Function_SYS_Stub06D5", "n:*"},
        {0xA8C, Zero, "AI_Function_SYS_Stub0A8C", "i:*"},
        {0xA8D, Zero, "AI_Function_SYS_Stub0A8D", "i:*"},
        {0xA8E, Zero, "AI_Function_SYS_Stub0A8E", "i:*"},
        {0xA8F, Zero, "AI_Function_SYS_Stub0A8F", "i:*"},
        {0xA90, Zero, "AI_Function_SYS_Stub0A90", "i:*"},
        {0xA91, Zero, "AI_Function_SYS_Stub0A91", "i:*"},
        {0xA92, False, "AI_Function_SYS_Stub0A92", "b:*"},
        {0xA93, ConstantEmptyString, "AI_Function_SYS_Stub0A93", "s:*"},
        {0xA94, ConstantEmptyWide, "AI_Function_SYS_Stub0A94", "w:*"},
        {0xA95, AI_Function_SYS_GetRecord0A95, "AI_Function_SYS_GetRecord0A95", "x:"},
        {0xA96, Zero, "AI_Function_SYS_Stub0A96", "i:*"},
        {0xA97, Zero, "AI_Function_SYS_Stub0A97", "i:*"},
        {0xA98, Zero, "AI_Function_SYS_Stub0A98", "i:*"},
        {0xA99, Zero, "AI_Function_SYS_Stub0A99", "i:*"},
        {0xA9A, Zero, "AI_Function_SYS_Stub0A9A", "i:*"},
        {0xA9B, False, "AI_Function_SYS_Stub0A9B", "b:*"},
        {0xA9C, Nothing, "AI_Function_SYS_Stub0A9C", "n:*"},
        {0xA9D, Zero, "AI_Function_SYS_Stub0A9D", "i:*"},
        {0xA9E, Zero, "AI_Function_SYS_Stub0A9E", "i:*"},
        {0xA9F, Zero, "AI_Function_SYS_Stub0A9F", "i:*"},
        {0xAA0, AI_Function_SYS_GetRecord0AA0, "AI_Function_SYS_GetRecord0AA0", "x:"},
        {0xAA1, False, "AI_Function_SYS_Stub0AA1", "b:*"},
        {0xAA2, AI_Function_SYS_SetValue0AA2, "AI_Function_SYS_SetValue0AA2", "n:i"},
        {0xAA3, AI_Function_SYS_GetValue0AA3, "AI_Function_SYS_GetValue0AA3", "i:"},
        {0xAA4, True, "AI_Function_SYS_Stub0AA4", "b:*"},
        {0xAA5, Six, "AI_Function_SYS_Stub0AA5", "i:*"},
        {0xAA6, True, "AI_Function_SYS_Stub0AA6", "b:*"},
        {0xAA7, Zero, "AI_Function_SYS_Stub0AA7", "i:*"},
        {0xAA8, Nothing, "AI_Function_SYS_Stub0AA8", "n:*"},
        {0xAA9, Nothing, "AI_Function_SYS_Stub0AA9", "n:*"},
        {0xAAA, Nothing, "AI_Function_SYS_Stub0AAA", "n:*"},
        {0xAAB, True, "AI_Function_SYS_Stub0AAB", "b:*"},
        {0xAAC, True, "AI_Function_SYS_Stub0AAC", "b:*"},
        {0xAAD, True, "AI_Function_SYS_Stub0AAD", "b:*"},
        {0xAAE, True, "AI_Function_SYS_Stub0AAE", "b:*"},
        {0xAAF, AI_Function_SYS_GetRecord0AAF, "AI_Function_SYS_GetRecord0AAF", "x:"},
        {0xAB0, Two, "AI_Function_SYS_Stub0AB0", "i:*"},
        {0xAB1, Two, "AI_Function_SYS_Stub0AB1", "i:*"},
        {0xAB2, False, "AI_Function_SYS_Stub0AB2", "b:*"},
        {0xAB3, True, "AI_Function_SYS_Stub0AB3", "b:*"},
        {0xAB4, Zero, "AI_Function_SYS_Stub0AB4", "i:*"},
        {0xAB5, One, "AI_Function_SYS_Stub0AB5", "i:*"},
        {0xAB6, AI_Function_SYS_GetRecord0AB6, "AI_Function_SYS_GetRecord0AB6", "x:ii"},
        {0xAB7, True, "AI_Function_SYS_Stub0AB7", "b:*"},
        {0xAB8, Four, "AI_Function_SYS_Stub0AB8", "i:*"},
        {0xAB9, True, "AI_Function_SYS_Stub0AB9", "b:*"},
        {0xABA, False, "AI_Function_SYS_Stub0ABA", "b:*"},
        {0xABB, Zero, "AI_Function_SYS_Stub0ABB", "i:*"},
        {0xABC, ConstantEmptyWide, "AI_Function_SYS_Stub0ABC", "w:*"},
        {0xABD, One, "AI_Function_SYS_Stub0ABD", "i:*"},
        {0xAFA, Zero, "AI_Function_SYS_Stub0AFA", "i:*"},
        {0xAFB, Zero, "AI_Function_SYS_Stub0AFB", "i:*"},
        {0xAFC, Zero, "AI_Function_SYS_Stub0AFC", "i:*"},
        {0xAFD, Zero, "AI_Function_SYS_Stub0AFD", "i:*"},
        {0xAFE, ZeroFloat, "AI_Function_SYS_Stub0AFE", "f:*"},
        {0xAFF, Nothing, "AI_Function_SYS_Stub0AFF", "n:*"},
        {0xB00, Nothing, "AI_Function_SYS_Stub0B00", "n:*"},
        {0xB01, Nothing, "AI_Function_SYS_Stub0B01", "n:*"},
        {0xB02, Nothing, "AI_Function_SYS_Stub0B02", "n:*"},
        {0xB03, Zero, "AI_Function_SYS_Stub0B03", "i:*"},
        {0xCE4, False, "AI_Function_SYS_Stub0CE4", "b:*"},
        {0xCE5, Zero, "AI_Function_SYS_Stub0CE5", "i:*"},
        {0xCE6, True, "AI_Function_SYS_Stub0CE6", "b:*"},
        {0xCE7, Zero, "AI_Function_SYS_Stub0CE7", "i:*"},
        {0xCE9, Nothing, "AI_Function_SYS_Stub0CE9", "n:*"},
        {0xCEA, Nothing, "AI_Function_SYS_Stub0CEA", "n:*"},
    };
    *pCount = std::size(kEntries);
    // The table is static, so the pointer stays valid after the return. The count is in entries,
    // not bytes, and is written unconditionally, so the caller must pass a valid pCount.
    return kEntries;
}
