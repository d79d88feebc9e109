#pragma once
// What a layer's test side knows of the calls made on the layer's objects:
// counts, failures a test injects, and a log of each call with its arguments
// and result. Each layer keeps one CallBook of its own, so a failure injected
// into one layer never answers a call of another.
//
// Calls are named "Interface::Method" ("IDirectSoundBuffer8::Lock") or by an
// entry point's name ("DirectSoundCreate8"). A test may name a method alone
// ("Lock"), which covers every interface that has it.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/detail/com.h"

namespace com_calls {

struct CallRecord {
    std::string name;       // "Interface::Method"
    std::string arguments;  // as the layer writes them
    HRESULT result;
    std::string note;       // a layer's mark on the call ("simulating"); mostly empty
};

class CallBook {
public:
    // One method's calls: a static in the method, made on its first call.
    struct Site {
        Site(CallBook& book, const char* fullName);
        Site(const Site&) = delete;
        Site& operator=(const Site&) = delete;
        const char* const name;  // "Interface::Method", kept by the caller
        const char* method;      // "Method"
        std::atomic<uint64_t> count{0};
    };

    // Counts the call; answers the injected failure that covers it, or S_OK.
    // Without injected failures it takes no lock.
    HRESULT Enter(Site& site);
    // Adds a call to the log (the oldest records go once the log is full).
    void Record(const char* name, std::string arguments, HRESULT result, std::string note = {});

    // The next `count` calls of `method`, after `skip` that go through,
    // answer `result` without doing anything.
    void Fail(const char* method, HRESULT result, unsigned count, unsigned skip);
    void ClearFailures();

    // Calls since the last ClearCounts, failed ones included.
    uint64_t Count(const char* method) const;
    void ClearCounts();

    std::vector<CallRecord> Log() const;
    void ClearLog();
    // Records kept; 0 keeps none. 65536 by default.
    void SetLogLimit(size_t records);
    // Records dropped from the front since the last ClearLog.
    uint64_t DroppedRecords() const;

private:
    struct Injection {
        std::string method;
        HRESULT result;
        unsigned count;
        unsigned skip;
    };
    static bool Covers(const std::string& method, const Site& site);

    // Sites have a lock of their own: a site is made on the first call of its
    // method, possibly while the layer holds its own locks.
    mutable std::mutex sitesMutex_;
    std::vector<Site*> sites_;
    mutable std::mutex mutex_;
    std::atomic<bool> injecting_{false};
    std::vector<Injection> injections_;
    std::deque<CallRecord> log_;
    size_t logLimit_ = 65536;
    uint64_t dropped_ = 0;
};

}  // namespace com_calls
