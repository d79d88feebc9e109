#include "engine/DBG/DBG.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<DBG_tdpfn_Sink> g_sink{nullptr};
std::atomic<void*> g_sinkUser{nullptr};
std::atomic<bool> g_quiet{false};

void emit(DBG_en_Channel channel, const char* format, va_list args) {
    char line[2048];
    vsnprintf(line, sizeof line, format, args);
    if (DBG_tdpfn_Sink sink = g_sink.load()) sink(channel, line, g_sinkUser.load());
    if (channel == DBG_k_Fatal || (channel == DBG_k_Error && !g_quiet.load())) {
        std::fputs(line, stderr);
        std::fflush(stderr);
    }
}

}  // namespace

void DBG_fn_vTrace(const char* format, ...) {
    if (!g_sink.load()) return;  // nobody listens: skip the formatting
    va_list args;
    va_start(args, format);
    emit(DBG_k_Trace, format, args);
    va_end(args);
}

void DBG_fn_vError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    emit(DBG_k_Error, format, args);
    va_end(args);
}

void DBG_fn_vFatal(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::fputs("Kolm fatal error: ", stderr);
    emit(DBG_k_Fatal, format, args);
    va_end(args);
    std::fflush(stdout);
    // _Exit, not exit: the failing code may hold the allocation mutex, and the
    // exit routines would release records through the very heap that failed.
    std::_Exit(DBG_k_FatalExitCode);
}

DBG_tdpfn_Sink DBG_fn_pSetSink(DBG_tdpfn_Sink sink, void* user) {
    g_sinkUser.store(user);
    return g_sink.exchange(sink);
}

void DBG_fn_vSetErrorsQuiet(bool quiet) { g_quiet.store(quiet); }

void DBG_fn_vEmptyStub(...) {}
