#pragma once
// Error reports and assertions of the sound engine. They only report: the
// caller always carries on. In this build nothing is shown; every report goes
// to the engine's debug trace hook, where a test or a debugger can read it.
#include <cstdint>

extern "C" {

void SND_fn_vInitErrorSnd();
void SND_fn_vDesInitErrorSnd();

void SND_fn_vDisplayError(uint32_t ulCode, const char* szText);
// Codes 0 and 9 also mark the game's sound project as failed while the game's
// sound interface is enabled and not yet started (see SNDgamelink.h).
void SND_fn_vDisplayErrorEx(uint32_t ulCode, const char* szText, int32_t lSeverity);

// The standard text of an error code; "Unknown error" for a code not in the table.
const char* SND_fn_szGetErrorText(uint32_t ulCode);

void _snd_assert(const char* szExpression, const char* szFile, int lLine);
void _snd_assert_message(const char* szExpression, const char* szFile, int lLine, const char* szMessage);
void _snd_debugger_output(const char* szText);

}  // extern "C"

// Error codes used by the system layer.
enum : uint32_t {
    SND_k_ulErrFatal = 0,
    SND_k_ulErrDeadLock = 2,
    SND_k_ulErrWarning = 8,
    SND_k_ulErrObsoleteFile = 9,
    SND_k_ulErrReadFile = 13,
    SND_k_ulErrStaticParams = 30,
    SND_k_ulErrMultiThreading = 31,
};
