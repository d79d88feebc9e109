#pragma once
// The boot-info block: 255 words that survive a restart of the program. The
// program hands them to the restarted process on its command line, after
// "/BootInfo:", as two upper-case hexadecimal digits per byte (the words'
// bytes in memory order), and reads them back at start. AI code reads and
// writes the words as integers or floats.
#include <cstddef>
#include <cstdint>

constexpr uint32_t ENG_k_BootInfoWords = 255;
constexpr uint32_t ENG_k_BootInfoBytes = ENG_k_BootInfoWords * 4;   // 1020
constexpr const char* ENG_k_BootInfoOption = "/BootInfo:";
// The option and its 2,040 digits, without a terminator.
constexpr uint32_t ENG_k_BootInfoTextLength = 10 + 2 * ENG_k_BootInfoBytes;

struct ENG_st_BootInfo {
    uint32_t m_aulWords[ENG_k_BootInfoWords];
};

// The program's block: zero until the command line gives one.
extern ENG_st_BootInfo ENG_g_stBootInfo;

// The block of a command line: the 2,040 hexadecimal digits (either case)
// after "/BootInfo:". True when the line has no such option (the block is
// zero) or the digits were read; false, the block zero and a message on the
// error channel, when the option is followed by fewer digits or by anything
// that is no hexadecimal digit.
bool ENG_fn_bReadBootInfo(const char* szCommandLine, ENG_st_BootInfo* pstInfo);
// "/BootInfo:" and the block's digits, for a restart's command line; the
// text is cut to the buffer (and always terminated). The length written.
size_t ENG_fn_ulFormatBootInfo(const ENG_st_BootInfo* pstInfo, char* szBuffer, size_t ulBufferSize);
// The program's block's words (the AI's service table).
uint32_t* ENG_fn_pulBootInfoWords();
