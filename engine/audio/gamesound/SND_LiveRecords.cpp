#include "engine/audio/gamesound/detail/SND_LiveRecords.h"

#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/foundation/memory/MEM.h"

namespace {

// Records are made and freed by the loader, the sound thread and the frame
// threads' natives alike. Made on first use and never destroyed, so that a
// record freed late in the program's exit still finds it.
struct LiveRecords {
    std::mutex m_mutex;
    std::unordered_map<const void*, SND_e_LiveKind> m_kinds;
};

LiveRecords& Live() {
    static LiveRecords* const s_live = new LiveRecords;
    return *s_live;
}

bool IsLive(SND_e_LiveKind kind, const void* address) {
    if (!address) return false;
    LiveRecords& live = Live();
    std::lock_guard<std::mutex> lock(live.m_mutex);
    const auto it = live.m_kinds.find(address);
    return it != live.m_kinds.end() && it->second == kind;
}

}  // namespace

bool SND_fn_bIsLiveSoundMix(const void* pvAddress) { return IsLive(SND_e_LiveKind::Mix, pvAddress); }
bool SND_fn_bIsLiveSoundBank(const void* pvAddress) { return IsLive(SND_e_LiveKind::Bank, pvAddress); }
bool SND_fn_bIsLiveSoundRecord(const void* pvAddress) { return IsLive(SND_e_LiveKind::Record, pvAddress); }

void SND_fn_vNoteLiveRecord(SND_e_LiveKind eKind, const void* pvAddress) {
    if (!pvAddress) return;
    LiveRecords& live = Live();
    std::lock_guard<std::mutex> lock(live.m_mutex);
    live.m_kinds[pvAddress] = eKind;
}

void SND_fn_vForgetLiveRecord(const void* pvAddress) {
    if (!pvAddress) return;
    LiveRecords& live = Live();
    std::lock_guard<std::mutex> lock(live.m_mutex);
    live.m_kinds.erase(pvAddress);
}

void SND_fn_vRelocateLiveRecords() {
    LiveRecords& live = Live();
    std::lock_guard<std::mutex> lock(live.m_mutex);
    std::vector<std::pair<void*, SND_e_LiveKind>> moved;
    moved.reserve(live.m_kinds.size());
    for (const auto& [address, kind] : live.m_kinds) moved.emplace_back(const_cast<void*>(address), kind);
    live.m_kinds.clear();
    for (auto& [address, kind] : moved) {
        MEM_fn_vRelocatePointer(&address);
        live.m_kinds[address] = kind;
    }
}
