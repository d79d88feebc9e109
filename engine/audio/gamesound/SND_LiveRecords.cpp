#include "engine/audio/gamesound/detail/SND_LiveRecords.h"

#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/foundation/memory/MEM.h"

namespace {

// Records are made and freed by the loader, the sound thread and the frame
// threads' natives alike.
std::mutex g_liveMutex;
std::unordered_map<const void*, SND_e_LiveKind> g_live;

bool IsLive(SND_e_LiveKind kind, const void* address) {
    if (!address) return false;
    std::lock_guard<std::mutex> lock(g_liveMutex);
    const auto it = g_live.find(address);
    return it != g_live.end() && it->second == kind;
}

}  // namespace

bool SND_fn_bIsLiveSoundMix(const void* pvAddress) { return IsLive(SND_e_LiveKind::Mix, pvAddress); }
bool SND_fn_bIsLiveSoundBank(const void* pvAddress) { return IsLive(SND_e_LiveKind::Bank, pvAddress); }
bool SND_fn_bIsLiveSoundRecord(const void* pvAddress) { return IsLive(SND_e_LiveKind::Record, pvAddress); }

void SND_fn_vNoteLiveRecord(SND_e_LiveKind eKind, const void* pvAddress) {
    if (!pvAddress) return;
    std::lock_guard<std::mutex> lock(g_liveMutex);
    g_live[pvAddress] = eKind;
}

void SND_fn_vForgetLiveRecord(const void* pvAddress) {
    if (!pvAddress) return;
    std::lock_guard<std::mutex> lock(g_liveMutex);
    g_live.erase(pvAddress);
}

void SND_fn_vRelocateLiveRecords() {
    std::lock_guard<std::mutex> lock(g_liveMutex);
    std::vector<std::pair<void*, SND_e_LiveKind>> moved;
    moved.reserve(g_live.size());
    for (const auto& [address, kind] : g_live) moved.emplace_back(const_cast<void*>(address), kind);
    g_live.clear();
    for (auto& [address, kind] : moved) {
        MEM_fn_vRelocatePointer(&address);
        g_live[address] = kind;
    }
}
