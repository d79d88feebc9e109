// Project descriptions on any bytes: read, relocated against their data,
// checked, and their SndToc loaded; every pointer the relocation makes must
// lie inside the data it was given.
#include <cstdlib>
#include <vector>

#include "sound/core/detail/SNDdirectories.h"
#include "sound/core/detail/SNDproject.h"
#include "tests/kit/FuzzKit.h"
#include "tools/soundcore_writers/SoundCoreWriter.h"

namespace {

namespace w = sndcorewrite;

// Aborts unless the ullBytes bytes at p lie within the data. A null pointer passes, as a list may
// be absent. The order comparison comes first so that the difference is not negative when it is
// cast, and the sum is made in 64 bits so that a huge size cannot wrap back into range.
void inside(const uint8_t* p, uint64_t ullBytes, const uint8_t* pucData, size_t ulDataSize) {
    if (!p) return;
    if (p < pucData || static_cast<uint64_t>(p - pucData) + ullBytes > ulDataSize) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    _tdstProjectDesc stDesc;
    if (!SND_fn_bReadProjectDesc(data, size, &stDesc)) return 0;
    // Relocation works on a private copy of what follows the description, because the input is
    // const. The range relies on a successful read meaning that size is at least
    // SND_k_ulProjectDescDiskSize.
    std::vector<uint8_t> oData(data + SND_k_ulProjectDescDiskSize, data + size);
    uint8_t* pucData = oData.empty() ? nullptr : oData.data();
    const uint32_t ulDataSize = static_cast<uint32_t>(oData.size());
    SND_fn_bCheckProject(&stDesc);
    if (SND_LoadProject(&stDesc, pucData, ulDataSize) != 0) return 0;
    // Widening the count before multiplying matters: 0x02492493 entries of 112 bytes come to
    // 0x100000050, which 32 bits would cut to 0x50.
    inside(stDesc.stListA.pucData, uint64_t{stDesc.stListA.ulCount} * 112, pucData, ulDataSize);
    inside(stDesc.stListB.pucData, uint64_t{stDesc.stListB.ulCount} * 40, pucData, ulDataSize);
    inside(stDesc.stSoundTextures.pucData, uint64_t{stDesc.stSoundTextures.ulCount} * 20, pucData, ulDataSize);
    inside(stDesc.stBankSets.pucData, uint64_t{stDesc.stBankSets.ulCount} * 48, pucData, ulDataSize);
    inside(stDesc.pucSndToc, stDesc.ulSndTocSize, pucData, ulDataSize);
    for (const SND_tdstRendererPart& stPart : stDesc.stRenderer.a_stParts)
        inside(stPart.pucData, stPart.ulSize, pucData, ulDataSize);
    // The table of contents is set up and torn down within one input, so no entry carries over to
    // the next. The lookup also runs when nothing was loaded.
    SND_fn_bInitSndToc();
    if (stDesc.pucSndToc) SND_fn_bLoadSndToc(stDesc.pucSndToc, stDesc.ulSndTocSize);
    SND_fn_lFindInSndToc("a.bao");
    SND_fn_vDesInitSndToc();
    return 0;
}

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    w::Project withLists;
    // The data is packed without gaps: 112 bytes at 0, 40 at 112, the bank set at 152 and 44 more
    // at 200, which makes 244.
    withLists.data.assign(112 + 40 + 48 + 44, 0);
    withLists.lists[0] = {0, 1};
    withLists.lists[1] = {112, 1};
    w::Block set(48);
    // The set refers to one item at offset 200, just after its own 48 bytes, and that item's 44
    // bytes end exactly at the end of the data.
    set.word(40, 200).word(44, 1);
    std::copy(set.bytes.begin(), set.bytes.end(), withLists.data.begin() + 152);
    withLists.lists[4] = {152, 1};
    withLists.rendererCount = 2;
    withLists.renderer[0] = 0, withLists.renderer[1] = 8, withLists.renderer[2] = 112, withLists.renderer[3] = 4;
    w::Project mapMode;
    mapMode.mode = "map ";
    return {w::projectBody(w::Project{}), w::projectBody(withLists), w::projectBody(mapMode)};
}
