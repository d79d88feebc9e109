/*
 * Hands out fixed-size text buffers from a growing pool and writes formatted text into them,
 * cutting it at the buffer's end. A user creates the global pool, takes chunks in order, may
 * rewind to a saved mark, and destroys the pool when done. The write functions work from a chunk's
 * address alone and find the end of its text by its terminator, so they keep no length beside it.
 * Text that is cut raises a shared counter and leaves a trace message.
 */
#include "engine/rendering/shaders/detail/SHD_TextPool.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"

SHD_st_TextPool* SHD_g_pstTextPool = nullptr;
// While nonzero, SHD_fn_vAppendFormat drops its text; SHD_fn_vSetFormat and SHD_fn_vAppendString
// write regardless.
uint8_t SHD_g_bSuppressAppend = 0;
uint32_t SHD_g_ulTextOverflows = 0;

namespace {

void textpool_vOverflow(const char* szWhat) {
    ++SHD_g_ulTextOverflows;
    DBG_fn_vTrace("[SHD text] %s: text cut at %u characters\n", szWhat, SHD_k_TextChunkSize - 1);
}

// Length of a section's text; a section without a terminator in reach
// (never written, or damaged) counts as full and gets one at its end.
uint32_t textpool_ulLength(char* szSection) {
    // The search stops at the chunk's size, and the length returned is at most that size less one,
    // so a caller has at least the terminator's byte left.
    const void* end = std::memchr(szSection, 0, SHD_k_TextChunkSize);
    if (end) return static_cast<uint32_t>(static_cast<const char*>(end) - szSection);
    szSection[SHD_k_TextChunkSize - 1] = 0;
    textpool_vOverflow("section without end");
    return SHD_k_TextChunkSize - 1;
}

// Whether the format holds no conversion but "%s" (and "%%").
bool textpool_bOnlyStrings(const char* szFormat) {
    // A step of 2 passes the sign and its letter, so "%%s" reads as a percent sign and plain text.
    // A lone '%' at the end fails the test before the step could pass the terminator, and "%5s"
    // fails it too, which leaves both to vsnprintf.
    for (const char* p = szFormat; (p = std::strchr(p, '%')) != nullptr; p += 2)
        if (p[1] != 's' && p[1] != '%') return false;
    return true;
}

// Most formats the emitters use are text around "%s": written here by
// copies, to the bytes vsnprintf writes (cut at ulRoom - 1 characters and
// terminated, a null string as "(null)"), with the length it answers.
int textpool_lFormatStrings(char* szAt, uint32_t ulRoom, const char* szFormat, va_list args) {
    size_t total = 0;
    auto put = [&](const char* pcText, size_t ulCount) {
        // The total grows by the full length even when the copy is cut. With a room of 8, "a%sb"
        // and "12345678", 'a' and six digits are stored, the total ends at 10, the terminator goes
        // to byte 7, and the 10 tells the caller of the cut.
        if (total + 1 < ulRoom) {
            const size_t fits = ulCount < ulRoom - 1 - total ? ulCount : ulRoom - 1 - total;
            std::memmove(szAt + total, pcText, fits);
        }
        total += ulCount;
    };
    for (const char* p = szFormat;;) {
        const char* percent = std::strchr(p, '%');
        if (!percent) {
            put(p, std::strlen(p));
            break;
        }
        put(p, size_t(percent - p));
        if (percent[1] == '%') {
            put("%", 1);
        } else {
            const char* text = va_arg(args, const char*);
            if (!text) text = "(null)";
            put(text, std::strlen(text));
        }
        p = percent + 2;
    }
    szAt[total < ulRoom ? total : ulRoom - 1] = 0;
    return static_cast<int>(total);
}

// Formats at szAt, which has ulRoom (at least 1) bytes up to the section's
// end. A result that does not fit is cut there and marks the overflow.
void textpool_vFormatInto(char* szAt, uint32_t ulRoom, const char* szFormat, va_list args, const char* szWhat) {
    // The scan reads the format alone, so the argument list is still unread for whichever
    // formatter runs; it can be walked only once.
    const int written = textpool_bOnlyStrings(szFormat) ? textpool_lFormatStrings(szAt, ulRoom, szFormat, args)
                                                        : std::vsnprintf(szAt, ulRoom, szFormat, args);
    if (written < 0) {
        // An encoding error: leave the section's text as it was.
        szAt[0] = 0;
        textpool_vOverflow(szWhat);
    } else if (static_cast<uint32_t>(written) >= ulRoom) {
        textpool_vOverflow(szWhat);
    }
}

}  // namespace

// All chunks of the first step are allocated at once, and their text is not cleared here.
void SHD_fn_vInitTextPool(SHD_st_TextPool* pstPool) {
    pstPool->m_ulCapacity = SHD_k_TextPoolGrowth;
    pstPool->m_ulUsed = 0;
    pstPool->m_ppcChunks = static_cast<char**>(MEM_fn_pvAlloc(SHD_k_TextPoolGrowth * sizeof(char*)));
    for (uint32_t i = 0; i < SHD_k_TextPoolGrowth; ++i)
        pstPool->m_ppcChunks[i] = static_cast<char*>(MEM_fn_pvAlloc(SHD_k_TextChunkSize));
}

// The fields end at null and 0, so a second call frees nothing.
void SHD_fn_vFreeTextPool(SHD_st_TextPool* pstPool) {
    if (pstPool->m_ppcChunks) {
        for (uint32_t i = 0; i < pstPool->m_ulCapacity; ++i) {
            if (pstPool->m_ppcChunks[i]) MEM_fn_vFree(pstPool->m_ppcChunks[i]);
            pstPool->m_ppcChunks[i] = nullptr;
        }
        MEM_fn_vFree(pstPool->m_ppcChunks);
    }
    pstPool->m_ppcChunks = nullptr;
    pstPool->m_ulCapacity = 0;
    pstPool->m_ulUsed = 0;
}

// Overwrites the global pointer, so an earlier pool has to be destroyed first.
void SHD_fn_vCreateTextPool() {
    SHD_g_pstTextPool = static_cast<SHD_st_TextPool*>(MEM_fn_pvAlloc(sizeof(SHD_st_TextPool)));
    SHD_fn_vInitTextPool(SHD_g_pstTextPool);
}

void SHD_fn_vDestroyTextPool() {
    if (!SHD_g_pstTextPool) return;
    SHD_fn_vFreeTextPool(SHD_g_pstTextPool);
    MEM_fn_vFree(SHD_g_pstTextPool);
    SHD_g_pstTextPool = nullptr;
}

// The chunk may still hold text from before a rewind, so start it with SHD_fn_vSetFormat rather
// than an append. The pool keeps ownership; null comes back when there is no pool.
char* SHD_fn_szTakeTextChunk() {
    SHD_st_TextPool* pool = SHD_g_pstTextPool;
    if (!pool) {
        DBG_fn_vError("[SHD text] a text chunk was asked for outside a generation\n");
        return nullptr;
    }
    if (pool->m_ulUsed >= pool->m_ulCapacity) {
        // Growth may move the pointer array but not the chunks it points to, so addresses handed
        // out earlier stay valid.
        const uint32_t capacity = pool->m_ulCapacity + SHD_k_TextPoolGrowth;
        pool->m_ppcChunks = static_cast<char**>(MEM_fn_pvRealloc(pool->m_ppcChunks, capacity * sizeof(char*)));
        for (uint32_t i = pool->m_ulCapacity; i < capacity; ++i)
            pool->m_ppcChunks[i] = static_cast<char*>(MEM_fn_pvAlloc(SHD_k_TextChunkSize));
        pool->m_ulCapacity = capacity;
    }
    return pool->m_ppcChunks[pool->m_ulUsed++];
}

void SHD_fn_vGetTextMark(uint32_t* pulMark) { *pulMark = SHD_g_pstTextPool ? SHD_g_pstTextPool->m_ulUsed : 0; }

// Gives back the chunks taken since the mark without freeing them. With a mark of 3 and two chunks
// taken after it, the count falls from 5 to 3 and the next request gets chunk 3 again, so pointers
// to the later chunks must be dropped.
void SHD_fn_vRestoreTextMark(uint32_t ulMark) {
    // A mark never lies above the chunks that exist.
    if (SHD_g_pstTextPool && ulMark <= SHD_g_pstTextPool->m_ulCapacity) SHD_g_pstTextPool->m_ulUsed = ulMark;
}

SHD_st_TextPool* SHD_fn_pstGetTextPool() { return SHD_g_pstTextPool; }
uint32_t SHD_fn_ulGetTextUsed(const SHD_st_TextPool* pstPool) { return pstPool->m_ulUsed; }
void SHD_fn_vSetTextUsed(SHD_st_TextPool* pstPool, uint32_t ulUsed) {
    if (ulUsed <= pstPool->m_ulCapacity) pstPool->m_ulUsed = ulUsed;
}

void SHD_fn_vAppendFormat(char* szSection, const char* szFormat, ...) {
    if (SHD_g_bSuppressAppend) return;
    const uint32_t length = textpool_ulLength(szSection);
    va_list args;
    va_start(args, szFormat);
    textpool_vFormatInto(szSection + length, SHD_k_TextChunkSize - length, szFormat, args, "append");
    va_end(args);
}

void SHD_fn_vSetFormat(char* szSection, const char* szFormat, ...) {
    va_list args;
    va_start(args, szFormat);
    textpool_vFormatInto(szSection, SHD_k_TextChunkSize, szFormat, args, "set");
    va_end(args);
}

void SHD_fn_vAppendString(char* szSection, const char* szText) {
    const uint32_t length = textpool_ulLength(szSection);
    // One byte is held back for the terminator: a text three short of the chunk size has room for
    // 2 characters, and "abc" is stored as "ab".
    const uint32_t room = SHD_k_TextChunkSize - 1 - length;
    size_t add = std::strlen(szText);
    if (add > room) {
        add = room;
        textpool_vOverflow("append string");
    }
    std::memcpy(szSection + length, szText, add);
    szSection[length + add] = 0;
}

void SHD_fn_vRelocateTextPool() {
    // Works from the outside in, because the array and then the chunk pointers are reached through
    // addresses that must already be translated.
    MEM_fn_vRelocate(SHD_g_pstTextPool);
    SHD_st_TextPool* pool = SHD_g_pstTextPool;
    if (!pool) return;
    MEM_fn_vRelocate(pool->m_ppcChunks);
    if (!pool->m_ppcChunks) return;
    for (uint32_t i = 0; i < pool->m_ulCapacity; ++i) MEM_fn_vRelocate(pool->m_ppcChunks[i]);
}
