#pragma once
// String tables: binary ".str" files that map 16-bit identifiers to UTF-16
// texts, the reader through which the game looks texts up, and the message
// channel shared with the string-table compiler (tools/strc).
//
// File layout (little-endian, no padding):
//   header (28 bytes): magic "LSBL", header size 28, section slots 4, then the
//     file offsets of the string, symbol, comment and order sections (0 when
//     absent); sections follow in that order, each right after the previous
//     present one, and each begins with its size in bytes and a count.
//   string section: size, N, N + 1 entries {u16 identifier, u32 offset in
//     16-bit units}, in ascending identifier order, the last one the end
//     marker {0xFFFF, offset of an empty closing text}; then the texts, each
//     followed by a 0 unit.
//   symbol section: size, S, S entries {u16 value, u16 line, u32 name offset}
//     in value order, then the names (narrow, 0-terminated).
//   comment section: size, C, C entries {u32 identifier * 256 + kind, u32
//     text offset} in key order, then the texts (narrow, 0-terminated).
//   order section: size, N, N u16 identifiers in the order of the source file.
// The reader keeps the string section only. The module uses the C run-time
// heap, not the engine heap.
#include <cstdint>

constexpr uint32_t STR_k_Magic = 0x4C42534C;  // "LSBL"
constexpr uint32_t STR_k_HeaderSize = 28;
constexpr uint32_t STR_k_SectionCount = 4;
constexpr uint32_t STR_k_StringEntrySize = 6;
constexpr uint32_t STR_k_SymbolEntrySize = 8;
constexpr uint32_t STR_k_CommentEntrySize = 8;
constexpr uint16_t STR_k_EndMarker = 0xFFFF;
// The only open mode: the string section is read whole and the file closed.
constexpr int32_t STR_k_MemoryMode = 1;
enum STR_en_Section { STR_k_StringSection = 0, STR_k_SymbolSection = 1, STR_k_CommentSection = 2, STR_k_OrderSection = 3 };
// Comment kinds (key = identifier * 256 + kind).
enum STR_en_CommentKind { STR_k_CommentBefore = 0, STR_k_CommentInline = 1, STR_k_CommentAfterLast = 2 };

// An open string table.
struct STR_st_Blob {
    uint8_t* pucBlock;          // the string section as read: size, N, entries, texts
    const uint8_t* pucEntries;  // the first entry (6 bytes each, unaligned fields)
    const char16_t* pwcText;    // the text area
};

// Opens a string table; null when the file is missing, not a string table,
// or damaged (then the error channel says why).
STR_st_Blob* STR_fn_poOpenBlob(const char* szPath, int32_t lMode);
// The text of an identifier, or the shared empty text; never null.
// Identifier 0 and a null handle always give the empty text.
const char16_t* STR_fn_szGetString(const STR_st_Blob* poBlob, uint16_t uwId);
bool STR_fn_bHasString(const STR_st_Blob* poBlob, uint16_t uwId);
// N, or -1 for a null handle.
int32_t STR_fn_lGetStringCount(const STR_st_Blob* poBlob);
// The identifier of entry lIndex for 0 <= lIndex <= N (N: the end marker),
// else -1.
int32_t STR_fn_lGetStringIdAt(const STR_st_Blob* poBlob, int32_t lIndex);
// The text of entry lIndex for 0 <= lIndex < N, else the empty text: the
// converter reads texts by position, so that the text of identifier 0 (which
// lookups never find) is not lost.
const char16_t* STR_fn_szGetStringAt(const STR_st_Blob* poBlob, int32_t lIndex);
// Frees the table (null accepted); answers null.
STR_st_Blob* STR_fn_vCloseBlob(STR_st_Blob* poBlob);

// ---- Message channel ----------------------------------------------------------------
constexpr int32_t STR_k_MessageError = -1;
constexpr int32_t STR_k_MessageNotice = 1;
typedef void (*STR_tdpfn_MessageCallback)(const char* szText, int32_t lLevel);
// Installs the receiver of every message (null: messages are dropped).
void STR_fn_vSetMessageCallback(STR_tdpfn_MessageCallback pfnCallback);
// Formats a message and hands it to the receiver.
void STR_fn_vMessage(int32_t lLevel, const char* szFormat, ...) __attribute__((format(printf, 2, 3)));
