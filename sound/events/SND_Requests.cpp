#include "sound/events/SND_Requests.h"

#include <atomic>

namespace {

// An entry holds its id with a tag bit above it, so that 0 marks a free
// entry and the list needs no start-up; entries are claimed and freed one
// word at a time, so it needs no lock either.
constexpr uint64_t kRequestTag = 1ull << 32;
std::atomic<uint64_t> g_aullPlayingRequests[SND_k_PlayingRequestCount] = {};

uint64_t RequestEntry(int32_t lRequest) { return kRequestTag | static_cast<uint32_t>(lRequest); }

}  // namespace

bool SND_fn_bAddPlayingRequest(int32_t lRequest) {
    if (lRequest == -1) return false;
    for (auto& entry : g_aullPlayingRequests) {
        uint64_t expected = 0;
        if (entry.compare_exchange_strong(expected, RequestEntry(lRequest))) return true;
    }
    return false;
}

void SND_fn_vRemovePlayingRequest(int32_t lRequest) {
    if (lRequest == -1) return;
    for (auto& entry : g_aullPlayingRequests) {
        uint64_t expected = RequestEntry(lRequest);
        if (entry.compare_exchange_strong(expected, 0)) return;
    }
}

bool SND_fn_bIsSoundRequestPlaying(int32_t lRequest) {
    if (lRequest == -1) return false;
    for (const auto& entry : g_aullPlayingRequests)
        if (entry.load() == RequestEntry(lRequest)) return true;
    return false;
}
