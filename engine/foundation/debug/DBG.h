#pragma once
// The engine's three outlets for things that went wrong or are worth a note.
//
// - DBG_fn_vTrace: the debug trace hook. Reports composed for a debugger
//   (heap statistics, dropped commands) go here; nothing shows them unless a
//   sink is installed.
// - DBG_fn_vError: the error channel. Bad data and refused requests are
//   reported here with a clear message; the caller then returns null or false
//   and the engine keeps running.
// - DBG_fn_vFatal: the orderly stop for the few failures the engine cannot
//   survive (an exhausted engine heap, a scratch frame past its area). It
//   prints the message and ends the process with DBG_k_FatalExitCode.
#include <cstdarg>

enum DBG_en_Channel { DBG_k_Trace = 0, DBG_k_Error = 1, DBG_k_Fatal = 2 };

constexpr int DBG_k_FatalExitCode = 3;

// A sink sees every line of the three channels (tests install one to read
// them back). It must not call back into DBG.
using DBG_tdpfn_Sink = void (*)(DBG_en_Channel channel, const char* line, void* user);

void DBG_fn_vTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DBG_fn_vError(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void DBG_fn_vFatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Ignores whatever it is given and returns: the outlet of reports this build
// leaves silent (a shader that failed to build, say).
void DBG_fn_vEmptyStub(...);

// Installs a sink (null removes it); returns the previous one.
DBG_tdpfn_Sink DBG_fn_pSetSink(DBG_tdpfn_Sink sink, void* user);
// Error lines also go to stderr unless quieted (tests that expect errors).
void DBG_fn_vSetErrorsQuiet(bool quiet);
// What each error line on stderr begins with (a string that lives as long as
// the program; null or empty: nothing). The program sets its own name.
void DBG_fn_vSetStderrPrefix(const char* prefix);

// The rest of the module's face.
#include "engine/foundation/debug/detail/DBG_Context.h"
