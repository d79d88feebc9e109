// A sample resource's disk block and sample data on any bytes, prepared at
// once or in steps on the DirectSound layer's device, played by two voices
// and unloaded. No read may leave the sample data, and every buffer made
// must be gone again at the end.
// Input: a mode byte (bit 0: in steps), the 128-byte disk block, the data.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/dsound/dsound_testing.h"
#include "platform/window/window_testing.h"
#include "sound/core/SNDcore.h"
#include "sound/include/SNDinclude.h"
#include "sound/renderer/detail/SNDdsbufferex.h"
#include "sound/renderer/detail/SNDdshwdata.h"
#include "sound/renderer/SNDdsrenderer.h"
#include "tests/kit/FuzzKit.h"

namespace {

ZEZidar3E* hwdFuzzRenderer() {
    static ZEZidar3E* s_pRenderer = nullptr;
    if (s_pRenderer) return s_pRenderer;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kolm_fuzz_sound_hwdata";
    std::filesystem::create_directories(dir);
    SND_fn_vSetSoftDirectory((dir.string() + "/").c_str());
    SND_g_stCoreServices.m_pfnIsBuffer3D = SND_fn_bIsDSBuffer3D;
    HWND hWnd = window_testing::CreatePlainWindow("Fuzz", "Sound", 0, 0, 0, 64, 48);
    const SND_tdstAudioFormat stFormat = {SND_k_ulKindPcm16, 2, 44100};
    if (SND_fn_lCreateDSRenderer(stFormat, hWnd, &s_pRenderer, false) != 0) std::abort();
    return s_pRenderer;
}

void hwdFuzzWord(std::vector<uint8_t>& v, uint32_t ulOffset, uint32_t ulValue) {
    std::memcpy(v.data() + ulOffset, &ulValue, 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    ZEZidar3E* pRenderer = hwdFuzzRenderer();
    const size_t before = dsound_testing::LiveObjectCount();
    const bool bSteps = data[0] & 1;
    _tdstBlockResourceDisk stDisk{};
    const size_t ulDisk = std::min<size_t>(size - 1, sizeof stDisk);
    std::memcpy(&stDisk, data + 1, ulDisk);
    const uint32_t ulBytes = static_cast<uint32_t>(size - 1 - ulDisk);

    uint32_t ulType = 0;
    void* pvData = VeskObjectFactory::MallocAtomic(ulBytes, SND_E_ADOT_MEMORY_SNDDATA, &ulType);
    if (!pvData) std::abort();
    if (ulBytes) std::memcpy(pvData, data + 1 + ulDisk, ulBytes);

    _tdstBlockResourceMem stBlock{};
    SND_fn_vSetBlockWord(&stBlock, SND_k_ulResourceData, 1);
    SNDObjectHandle hData;
    if (bSteps) {
        hData = SND_ObjectManagerBase::GetInstance()->RegisterRuntimeObject(pvData, SND_E_ADOT_MEMORY_SNDDATA | 1);
        SND_fn_vSetBlockWord(&stDisk, 28, hData.GetId());
        const int32_t lJob = pRenderer->BeginLoadHardwareData(&stDisk, &stBlock, 0, 0);
        int32_t lResult = 2;
        while (lResult == 2) lResult = pRenderer->ContinueLoadHardwareData(lJob);
    } else {
        pRenderer->LoadHardwareData(&stDisk, &stBlock, pvData, 0);
    }
    SND_DSBufferCacheEntry* pFirst = pRenderer->AcquireBuffers(&stBlock, false);
    SND_DSBufferCacheEntry* pSecond = pRenderer->AcquireBuffers(&stBlock, true);
    pRenderer->ReleaseBuffers(pFirst);
    pRenderer->ReleaseBuffers(pSecond);
    pRenderer->UnloadHardwareData(&stBlock, true);
    if (!pRenderer->GetBufferCache()->GetEntries().empty()) std::abort();
    if (dsound_testing::LiveObjectCount() != before) std::abort();
    hData.Release();
    VeskObjectFactory::FreeAtomic(pvData, nullptr);
    if (bSteps) SND_ObjectManagerBase::DestroyInstance();
    return 0;
}

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    // Mono 22,050 Hz: a looping sample (attack 400, loop 800) with one own
    // set, and a one-shot of 600 bytes; each at once and in steps.
    auto seed = [](uint8_t mode, uint32_t looping, uint32_t attack, uint32_t loop, uint32_t own) {
        std::vector<uint8_t> v(1 + 128 + attack + loop, 0x11);
        v[0] = mode;
        std::memset(v.data() + 1, 0, 128);
        hwdFuzzWord(v, 1 + 4, 1);
        hwdFuzzWord(v, 1 + 52, looping);
        hwdFuzzWord(v, 1 + 68, 1);
        hwdFuzzWord(v, 1 + 72, 22050);
        hwdFuzzWord(v, 1 + 76, 44100);
        hwdFuzzWord(v, 1 + 84, attack);
        hwdFuzzWord(v, 1 + 92, loop);
        hwdFuzzWord(v, 1 + 112, 7);
        hwdFuzzWord(v, 1 + 120, own);
        hwdFuzzWord(v, 1 + 124, 0xFFFFFFFFu);
        return v;
    };
    return {seed(0, 1, 400, 800, 1), seed(1, 1, 400, 800, 1), seed(0, 0, 600, 0, 0), seed(1, 0, 600, 0, 2)};
}
