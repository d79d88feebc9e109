#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/debug/detail/DBG_Context.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<DBG_tdpfn_Sink> g_sink{nullptr};
std::atomic<void*> g_sinkUser{nullptr};
std::atomic<bool> g_quiet{false};
// What each error line on stderr begins with: the program's name, set by the
// program; the tools print their own opening after the engine's messages.
std::atomic<const char*> g_stderrPrefix{""};
// The stored record this thread is reading, as the loader named it.
thread_local const char* t_context = nullptr;
thread_local uint32_t t_errors = 0;

void emit(DBG_en_Channel channel, const char* format, va_list args) {
    char line[2048];
    int at = 0;
    if (channel != DBG_k_Trace && t_context) {
        at = std::snprintf(line, sizeof line, "%s: ", t_context);
        if (at < 0 || size_t(at) >= sizeof line) at = 0;
    }
    vsnprintf(line + at, sizeof line - size_t(at), format, args);
    if (channel == DBG_k_Error) ++t_errors;
    if (DBG_tdpfn_Sink sink = g_sink.load()) sink(channel, line, g_sinkUser.load());
    if (channel == DBG_k_Fatal || (channel == DBG_k_Error && !g_quiet.load())) {
        // Every message ends its line, whether its format says so or not (a
        // cut one in its last character), and goes out in one write, so
        // that messages of several threads do not run together.
        const size_t length = std::strlen(line);
        if (length == 0 || line[length - 1] != '\n') {
            const size_t at = length + 1 < sizeof line ? length : length - 1;
            line[at] = '\n';
            line[at + 1] = '\0';
        }
        // Every message the program prints begins alike; a fatal one has
        // its own opening, already written.
        const char* prefix = g_stderrPrefix.load();
        if (channel == DBG_k_Error && *prefix) {
            char prefixed[sizeof line + 16];
            std::snprintf(prefixed, sizeof prefixed, "%s%s", prefix, line);
            std::fputs(prefixed, stderr);
        } else {
            std::fputs(line, stderr);
        }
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

const char* DBG_fn_szSetRecordContext(const char* context) {
    const char* old = t_context;
    t_context = context;
    return old;
}

uint32_t DBG_fn_ulErrorsOnThisThread() { return t_errors; }

void DBG_fn_vSetErrorsQuiet(bool quiet) { g_quiet.store(quiet); }
void DBG_fn_vSetStderrPrefix(const char* prefix) { g_stderrPrefix.store(prefix ? prefix : ""); }

void DBG_fn_vEmptyStub(...) {}
