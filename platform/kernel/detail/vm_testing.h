#pragma once
// The test side of the virtual-memory layer: a record of what was reserved,
// committed, decommitted and released, and injected failures so that running
// out of memory can be tested without exhausting the machine. Only tests
// include this header.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/kernel/detail/vm.h"

namespace vm_testing {

enum class Op { Reserve, Commit, Decommit, Release };

struct Event {
    Op op;
    uintptr_t address;  // page-rounded start actually touched (or asked, on failure)
    size_t size;        // bytes (for a release: the whole reservation)
    bool ok;
};

// Events are kept only while recording is on.
void StartRecording();
void StopRecording();
std::vector<Event> Events();
void ClearEvents();

// The next `count` VirtualAlloc calls fail with `error`.
void FailNextAllocs(int count, DWORD error = ERROR_NOT_ENOUGH_MEMORY);
// Every VirtualAlloc call fails with `error` until a reservation is released
// (memory is short until someone gives some back).
void FailAllocsUntilRelease(DWORD error = ERROR_NOT_ENOUGH_MEMORY);
void ClearFailures();

// Bytes currently committed and reserved through this layer.
size_t CommittedBytes();
size_t ReservedBytes();

// Records for the length of a scope and clears injected failures at its end.
class Recorder {
public:
    Recorder() {
        ClearEvents();
        StartRecording();
    }
    ~Recorder() {
        StopRecording();
        ClearFailures();
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    std::vector<Event> events() const { return Events(); }
};

}  // namespace vm_testing
