/*
 * Locates files for tests and records the engine's debug output. Scratch paths share one
 * mutex-guarded folder record, tied to the process id. Captures form a chain through a static
 * pointer: each takes over the sink and gives it back when destroyed, so they must end in reverse
 * order of creation.
 */
#include "tests/kit/Kit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace kit {

std::string BuildPath(const std::string& relative) {
    // Worked out once per process: a program at /b/bin/t gives /b.
    static const std::filesystem::path root =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
    return (root / relative).string();
}

std::string SourcePath(const std::string& relative) {
    const char* root = std::getenv("KOLM_SOURCE_DIR");
    return (std::filesystem::path(root && *root ? root : ".") / relative).string();
}

namespace {
struct ScratchFolder {
    std::mutex mutex;
    std::filesystem::path path;
    pid_t owner = 0;
    unsigned next = 0;
    ~ScratchFolder() { RemoveScratchFolder(); }
};

ScratchFolder& Scratch() {
    static ScratchFolder folder;
    return folder;
}
}  // namespace

std::string ScratchPath(const std::string& name) {
    ScratchFolder& scratch = Scratch();
    std::lock_guard<std::mutex> lock(scratch.mutex);
    // A forked child inherits the path but not the process id, so it makes a folder of its own
    // instead of sharing its parent's.
    if (scratch.path.empty() || scratch.owner != getpid()) {
        scratch.owner = getpid();
        scratch.path = std::filesystem::path(::testing::TempDir()) / ("kolm-scratch-" + std::to_string(scratch.owner));
        std::error_code ignored;
        std::filesystem::create_directories(scratch.path, ignored);
    }
    // The counter keeps repeated names apart: a.big asked for twice gives 0-a.big, then 1-a.big.
    return (scratch.path / (std::to_string(scratch.next++) + "-" + name)).string();
}

void RemoveScratchFolder() {
    ScratchFolder& scratch = Scratch();
    std::lock_guard<std::mutex> lock(scratch.mutex);
    if (scratch.path.empty() || scratch.owner != getpid()) return;
    std::error_code ignored;
    std::filesystem::remove_all(scratch.path, ignored);
    // With the path empty, a second call does nothing and a later ScratchPath makes the folder
    // again.
    scratch.path.clear();
}

namespace {
// The innermost capture: a nested one hands the channels back to it.
DbgCapture* s_pInnermost = nullptr;
}  // namespace

DbgCapture::DbgCapture() : m_outer(s_pInnermost) {
    m_previous = DBG_fn_pSetSink(&DbgCapture::sink, this);
    s_pInnermost = this;
    DBG_fn_vSetErrorsQuiet(true);
}

DbgCapture::~DbgCapture() {
    s_pInnermost = m_outer;
    // If the sink handed back is this class's own, its user pointer must be the outer capture,
    // which then records again.
    DBG_fn_pSetSink(m_previous, m_previous == &DbgCapture::sink ? m_outer : nullptr);
    DBG_fn_vSetErrorsQuiet(m_outer != nullptr);
}

void DbgCapture::sink(DBG_en_Channel channel, const char* line, void* user) {
    auto* self = static_cast<DbgCapture*>(user);
    std::lock_guard<std::mutex> lock(self->m_mutex);
    self->m_lines.emplace_back(channel, line);
}

std::vector<std::string> DbgCapture::lines(DBG_en_Channel channel) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> out;
    for (const auto& [c, text] : m_lines)
        if (c == channel) out.push_back(text);
    return out;
}

bool DbgCapture::contains(DBG_en_Channel channel, const std::string& text) const {
    // lines() takes the mutex and returns a copy, so locking here as well would deadlock.
    for (const auto& line : lines(channel))
        if (line.find(text) != std::string::npos) return true;
    return false;
}

void DbgCapture::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
}

}  // namespace kit
