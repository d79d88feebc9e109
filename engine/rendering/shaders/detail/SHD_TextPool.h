#pragma once
// The HLSL text pool and the three text writers every emitter uses.
//
// Generated HLSL is built in fixed-size character buffers: the sections of a
// generation, and the short-lived chunks the pool hands out for expression
// texts. Chunks are taken in order and given back all at once by restoring a
// mark (the used count saved on entry), so the pool grows to the largest
// number of chunks one emission step holds and is reused afterwards.
//
// Every section and chunk holds at most SHD_k_TextChunkSize - 1 characters
// and its terminator. The writers never write past that: text beyond the
// limit is cut, and the cut is recorded in the overflow mark, which the
// generation reads so that a generation with cut text is not compiled.
//
// One pool at a time, on the drawing thread; nothing here is synchronised.
#include <cstdint>

constexpr uint32_t SHD_k_TextChunkSize = 51200;
constexpr uint32_t SHD_k_TextPoolGrowth = 5;

struct SHD_st_TextPool {
    char** m_ppcChunks;     // engine heap, m_ulCapacity entries, each an allocated chunk
    uint32_t m_ulUsed;      // chunks handed out and not given back
    uint32_t m_ulCapacity;
};

// The pool of the running generation; null outside one.
extern SHD_st_TextPool* SHD_g_pstTextPool;
// While 1, SHD_fn_vAppendFormat appends nothing (the dry-run generation).
extern uint8_t SHD_g_bSuppressAppend;
// Texts cut at the limit since the mark was last cleared.
extern uint32_t SHD_g_ulTextOverflows;

void SHD_fn_vInitTextPool(SHD_st_TextPool* pstPool);
void SHD_fn_vFreeTextPool(SHD_st_TextPool* pstPool);
void SHD_fn_vCreateTextPool();
void SHD_fn_vDestroyTextPool();

// The next chunk of the current pool, growing the pool by five chunks when
// every chunk is out. Its text is whatever an earlier user left in it. Null,
// with a message, when no pool exists.
char* SHD_fn_szTakeTextChunk();
void SHD_fn_vGetTextMark(uint32_t* pulMark);
void SHD_fn_vRestoreTextMark(uint32_t ulMark);
// An emitter's mark: taken on entry and restored on every way out, so that
// the chunks a failed or finished emission took serve the next one.
class SHD_cl_TextMarkScope {
public:
    SHD_cl_TextMarkScope() { SHD_fn_vGetTextMark(&m_ulMark); }
    ~SHD_cl_TextMarkScope() { SHD_fn_vRestoreTextMark(m_ulMark); }
    SHD_cl_TextMarkScope(const SHD_cl_TextMarkScope&) = delete;
    SHD_cl_TextMarkScope& operator=(const SHD_cl_TextMarkScope&) = delete;

private:
    uint32_t m_ulMark = 0;
};
SHD_st_TextPool* SHD_fn_pstGetTextPool();
uint32_t SHD_fn_ulGetTextUsed(const SHD_st_TextPool* pstPool);
void SHD_fn_vSetTextUsed(SHD_st_TextPool* pstPool, uint32_t ulUsed);

// The overflow mark: cleared by the generation before it writes, read after.
inline void SHD_fn_vClearTextOverflow() { SHD_g_ulTextOverflows = 0; }
inline bool SHD_fn_bTextOverflowed() { return SHD_g_ulTextOverflows != 0; }

// printf-style append to the end of a section (nothing while suppressed).
void SHD_fn_vAppendFormat(char* szSection, const char* szFormat, ...) __attribute__((format(printf, 2, 3)));
// printf-style write from the start of a section, replacing its text.
void SHD_fn_vSetFormat(char* szSection, const char* szFormat, ...) __attribute__((format(printf, 2, 3)));
// Appends a plain string.
void SHD_fn_vAppendString(char* szSection, const char* szText);

// Relocation step of the current pool (no done-mark: one pool, one step).
void SHD_fn_vRelocateTextPool();
