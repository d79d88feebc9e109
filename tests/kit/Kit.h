#pragma once
// Helpers shared by the tests of every module.
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/debug/DBG.h"

namespace kit {

// A fixed-seed generator so that random-input tests are repeatable.
inline std::mt19937& rng() {
    static std::mt19937 generator(20261214u);
    return generator;
}

// Paths of the build tree and of the source tree, found when the test runs
// rather than compiled in: an absolute path compiled into a test program
// would make its files miss the compiler cache in a clone in another folder.
// BuildPath("bin/kolm"): a file named relative to the build tree's root (the
// folder above the one that holds the running test program).
std::string BuildPath(const std::string& relative);
// SourcePath("tests/..."): a file named relative to the source tree's root,
// which CTest passes in KOLM_SOURCE_DIR (the current folder when it is unset).
std::string SourcePath(const std::string& relative);

// ScratchPath("loa-relocation.big"): a new path for a scratch file of this
// test process, in a folder of its own under the temporary folder
// (kolm-scratch-<pid>). The folder goes when the process ends normally, and
// when a death test's child ends through KIT_EXPECT_PASSES_IN_CHILD: in the
// threadsafe style GoogleTest runs the child's test again from its start and
// ends it without the fixture's TearDown, so the files the child made would
// otherwise stay behind, a set for every run.
std::string ScratchPath(const std::string& name);
// Removes the scratch folder if this process made it (a forked child leaves
// its parent's alone).
void RemoveScratchFolder();

// Records what the engine writes to its trace and error channels while it
// lives, and keeps expected errors off the test output. Captures nest: an
// inner one hands the channels back to the outer one when it ends.
class DbgCapture {
public:
    DbgCapture();
    ~DbgCapture();
    DbgCapture(const DbgCapture&) = delete;
    DbgCapture& operator=(const DbgCapture&) = delete;

    std::vector<std::string> lines(DBG_en_Channel channel) const;
    // True when some line of the channel contains the text.
    bool contains(DBG_en_Channel channel, const std::string& text) const;
    void clear();

private:
    static void sink(DBG_en_Channel channel, const char* line, void* user);
    mutable std::mutex m_mutex;
    std::vector<std::pair<DBG_en_Channel, std::string>> m_lines;
    DBG_tdpfn_Sink m_previous;
    DbgCapture* m_outer;
};

}  // namespace kit
