// .bao records of every type on any bytes, loaded through the object manager
// as the id the first byte selects, then walked for their dependencies, read
// through the list resolvers, reloaded from the rest of the input and
// unloaded. Everything they took must be given back: the table ends empty.
// Input: a selector byte, then the record.
#include <cstdlib>
#include <vector>

#include "sound/core/detail/SNDcoreservices.h"
#include "sound/core/detail/SNDdirectories.h"
#include "sound/core/detail/SNDobjectmanager.h"
#include "sound/core/detail/SNDproject.h"
#include "tests/kit/FuzzKit.h"
#include "tools/soundcore_writers/SoundCoreWriter.h"

namespace {

namespace w = sndcorewrite;

// A resource layer that keeps the common words of the disk header and holds
// no dependency of its own.
bool loadResource(const _tdstBlockResourceDisk* pDisk, _tdstBlockResourceMem* pMem, const char*, void*, uint32_t) {
    for (uint32_t ulOffset = 0; ulOffset < 20; ulOffset += 4)
        SND_fn_vSetBlockWord(pMem, ulOffset, SND_fn_ulBlockWord(pDisk, ulOffset));
    return true;
}
bool initVoices(const SND_tdstRendererDesc*) { return true; }
int32_t voicesReady() { return 1; }

void setUp() {
    static bool s_bDone = false;
    if (s_bDone) return;
    s_bDone = true;
    SND_g_stCoreServices.m_pfnLoadResBinarySnd = &loadResource;
    SND_g_stCoreServices.m_pfnInitVoiceManager = &initVoices;
    SND_g_stCoreServices.m_pfnIsVoiceManagerReady = &voicesReady;
    SND_fn_bInitSndToc();
    static std::vector<uint8_t> s_body = w::projectBody(w::Project{});
    static _tdstProjectDesc s_desc;
    SND_fn_bReadProjectDesc(s_body.data(), s_body.size(), &s_desc);
    SND_LoadProject(&s_desc, s_body.data() + SND_k_ulProjectDescDiskSize,
                    static_cast<uint32_t>(s_body.size() - SND_k_ulProjectDescDiskSize));
    SND_fn_lInitProject(&s_desc);
}

const uint32_t k_a_ulIds[] = {0x10000001, 0x20000001, 0x30000001, 0x40000000, 0x10000002, 0x20000002};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    setUp();
    SND_ObjectManagerBase* m = SND_ObjectManagerBase::GetInstance();
    const uint32_t ulId = k_a_ulIds[data[0] % (sizeof k_a_ulIds / sizeof k_a_ulIds[0])];
    const uint8_t* pucRecord = data + 1;
    const uint32_t ulLength = static_cast<uint32_t>(size - 1);

    SNDObjectHandle h = m->LoadHandle(ulId, pucRecord, ulLength);
    m->GetFactory().LoadDependencies(ulId);
    SND_fn_bCheckAtomicDependencies(ulId);
    if (void* pvObject = h.GetObjectPtr()) {
        uint32_t ulCount = 0;
        uint32_t ulEntrySize = 0;
        volatile uint32_t ulSum = 0;
        if ((ulId >> 28) == 1) {
            uint8_t* pucList = SND_fn_pGetEventList(static_cast<_SND_tdstBlockEvent*>(pvObject), &ulCount);
            for (uint32_t i = 0; i < ulCount; ++i) ulSum = ulSum + pucList[i * 4];
        } else if ((ulId >> 28) == 2) {
            uint8_t* pucList = SND_fn_pGetResourceList(static_cast<_tdstBlockResourceMem*>(pvObject), &ulCount,
                                                       &ulEntrySize);
            for (uint32_t i = 0; i < ulCount; ++i) ulSum = ulSum + pucList[i * ulEntrySize];
        }
    }
    // The same bytes again as a newer version: updated in place or replaced.
    if (ulId != 0x40000000) m->ReloadById(ulId, pucRecord, ulLength);
    h.Unload();
    h.Release();
    if (m->GetLiveCount() != 0) std::abort();
    return 0;
}

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    auto seed = [](uint8_t selector, std::vector<uint8_t> record) {
        record.insert(record.begin(), selector);
        return record;
    };
    w::Block kind1 = w::eventBlock(1);
    kind1.word(8, 0x20000001);
    w::Block kind4 = w::eventBlock(4);
    kind4.word(8, w::kNone).word(12, 0x10000002);
    w::Block kind11 = w::eventBlock(11);
    kind11.word(16, 0x10000002).word(20, 0).word(24, 1);
    w::Block kind12 = w::eventBlock(12);
    kind12.word(8, 0).word(12, 2);
    w::Block self = w::eventBlock(2);
    self.word(8, 0x10000001);
    w::Block res = w::resourceHeader(0x20000001, 1);
    res.word(16, 1);
    return {
        seed(0, w::bao(w::kEvent, w::eventBody(kind1))),
        seed(0, w::bao(w::kEvent, w::eventBody(kind4))),
        seed(0, w::bao(w::kEvent, w::eventBody(kind11, std::vector<uint8_t>(12, 0)))),
        seed(0, w::bao(w::kEvent, w::eventBody(kind12, w::words({0x10000002, 0xFFFFFFFF})))),
        seed(0, w::bao(w::kEvent, w::eventBody(self))),
        seed(1, w::bao(w::kResource, w::resourceBody(res, std::vector<uint8_t>(16, 0)))),
        seed(2, w::bao(w::kSoundData, {1, 2, 3})),
        seed(3, w::bao(w::kProject, w::projectBody(w::Project{}))),
    };
}
