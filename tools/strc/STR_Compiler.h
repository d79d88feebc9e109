#pragma once
// The string-table compiler and converter.
//
// Sources: a symbol header of "#define NAME value" lines, and a string file
// whose "[Strings]" section holds lines `identifier = "text" ; comment`
// (the identifier a number, decimal, 0x hexadecimal or 0 octal, or a symbol
// name of the header in any case), with comment lines starting with ";".
// Escapes in texts: \\ \n \r, and "" for one double quote.
//
// Files are UTF-16 little-endian in Unicode mode (a byte-order mark is
// skipped on reading and written on writing), else narrow text in the code
// page. The code page also converts the symbol names and comments kept in
// the string-table file. Code pages: 65001 (UTF-8), 1252 (Western; also
// taken for 0, the usual narrow code page) and 28591 (Latin-1).
//
// Messages go to the string module's message channel (STR_fn_vSetMessageCallback).
// One compilation or conversion at a time.
#include <cstdint>

#include "engine/foundation/text/TXT.h"

// The header record of a string-table file as handed out by the compiler.
struct STR_st_BlobHeader {
    uint32_t ulMagic;
    uint32_t ulHeaderSize;
    uint32_t ulSectionCount;
    uint32_t aulSectionOffset[STR_k_SectionCount];  // string, symbol, comment, order; 0 when absent
};

constexpr uint32_t STR_k_CodePageDefault = 0;
constexpr uint32_t STR_k_CodePageWestern = 1252;
constexpr uint32_t STR_k_CodePageLatin1 = 28591;
constexpr uint32_t STR_k_CodePageUtf8 = 65001;

// Compiles the sources. On success (0) *ppstHeader receives a header record
// and *pppvSections the module's table of the four section blocks (null where
// absent; each begins with its size), rewritten by the next compilation; the
// caller writes the header and then each present section, and frees them all
// with free(). On failure (-1) nothing is handed out. szHeaderPath may be
// null. bStringsOnly leaves the symbol, comment and order sections out.
int32_t STR_fn_lCompileStringTable(const char* szHeaderPath, const char* szStringPath, STR_st_BlobHeader** ppstHeader,
                                   void*** pppvSections, bool bStringsOnly, bool bUnicode, uint32_t ulCodePage);

// Writes a compilation's result to a string-table file and frees it;
// false (with an error message) when the file cannot be written.
bool STR_fn_bWriteStringTable(const char* szPath, STR_st_BlobHeader* pstHeader, void** ppvSections);

// Turns a string-table file back into a string file and, when it carries
// symbols and szHeaderPath is given, a symbol header (an existing header is
// replaced only with bOverwrite). 0 or -1; on failure the string file is
// deleted.
int32_t GetBLOBInfo(const char* szBlobPath, const char* szStringPath, const char* szHeaderPath, bool bOverwrite,
                    bool bUnicode, uint32_t ulCodePage);

// The source file (header or string file, as given) whose lines the message
// being sent names, or null when the message names none; for a message
// callback that says where a fault lies.
const char* STR_fn_szMessageSource();
