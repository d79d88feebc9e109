// Call counts, injected failures and the call log of a layer.
#include "platform/kernel/detail/com_calls.h"

#include <cstring>

namespace com_calls {

// The book keeps a pointer and never removes it, so a site must outlive the book's use. A name
// without "::" serves as its own method.
CallBook::Site::Site(CallBook& book, const char* fullName) : name(fullName), method(fullName) {
    if (const char* colon = std::strstr(fullName, "::")) method = colon + 2;
    std::lock_guard<std::mutex> guard(book.sitesMutex_);
    book.sites_.push_back(this);
}

bool CallBook::Covers(const std::string& method, const Site& site) {
    return method == site.name || method == site.method;
}

// The first injection covering the call decides alone. After Fail("Lock", hr, 2, 1), the first
// Lock passes, the next two answer hr, and the injection is gone.
HRESULT CallBook::Enter(Site& site) {
    site.count.fetch_add(1, std::memory_order_relaxed);
    if (!injecting_.load(std::memory_order_acquire)) return S_OK;
    std::lock_guard<std::mutex> guard(mutex_);
    for (auto it = injections_.begin(); it != injections_.end(); ++it) {
        if (!Covers(it->method, site)) continue;
        if (it->skip > 0) {
            --it->skip;
            return S_OK;
        }
        // Copied first, because the erase below ends the life of the injection.
        const HRESULT result = it->result;
        if (--it->count == 0) injections_.erase(it);
        if (injections_.empty()) injecting_.store(false, std::memory_order_release);
        return result;
    }
    return S_OK;
}

void CallBook::Record(const char* name, std::string arguments, HRESULT result, std::string note) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Without this early return, a limit of 0 would keep the loop below popping from an empty log.
    if (logLimit_ == 0) {
        ++dropped_;
        return;
    }
    while (log_.size() >= logLimit_) {
        log_.pop_front();
        ++dropped_;
    }
    log_.push_back(CallRecord{name, std::move(arguments), result, std::move(note)});
}

void CallBook::Fail(const char* method, HRESULT result, unsigned count, unsigned skip) {
    // A stored count of 0 would wrap round in Enter's decrement and fail calls almost without end.
    if (count == 0) return;
    std::lock_guard<std::mutex> guard(mutex_);
    injections_.push_back(Injection{method, result, count, skip});
    injecting_.store(true, std::memory_order_release);
}

void CallBook::ClearFailures() {
    std::lock_guard<std::mutex> guard(mutex_);
    injections_.clear();
    injecting_.store(false, std::memory_order_release);
}

// A bare method name adds up the sites of every interface that has it; a method not called yet has
// no site and counts 0.
uint64_t CallBook::Count(const char* method) const {
    std::lock_guard<std::mutex> guard(sitesMutex_);
    const std::string key(method);
    uint64_t total = 0;
    for (const Site* site : sites_)
        if (Covers(key, *site)) total += site->count.load(std::memory_order_relaxed);
    return total;
}

void CallBook::ClearCounts() {
    std::lock_guard<std::mutex> guard(sitesMutex_);
    for (Site* site : sites_) site->count.store(0, std::memory_order_relaxed);
}

std::vector<CallRecord> CallBook::Log() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return std::vector<CallRecord>(log_.begin(), log_.end());
}

void CallBook::ClearLog() {
    std::lock_guard<std::mutex> guard(mutex_);
    log_.clear();
    dropped_ = 0;
}

void CallBook::SetLogLimit(size_t records) {
    std::lock_guard<std::mutex> guard(mutex_);
    logLimit_ = records;
    // Lowering the limit trims at once, oldest first, and counts those records as dropped.
    while (log_.size() > logLimit_) {
        log_.pop_front();
        ++dropped_;
    }
}

uint64_t CallBook::DroppedRecords() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return dropped_;
}

}  // namespace com_calls
