// The coded-data decoders on any bytes, each behind a resident memory source:
// the engine ADPCM, IMA ADPCM, Ogg Vorbis, and multitrack data split for PCM
// decoders. Input: a selector byte (decoder and channel count), then the data.
#include <cstring>
#include <vector>

#include "sound/core/SNDcore.h"
#include "sound/dsp/detail/SNDdecoder.h"
#include "sound/dsp/detail/SNDmultitrack.h"
#include "sound/dsp/detail/SNDsource.h"
#include "tests/kit/FuzzKit.h"
#include "tools/sounddata_writers/SoundDataWriter.h"

namespace {

// Both pull loops stop after this many calls, so a decoder that goes on answering C_OK without
// giving frames cannot hold one input forever.
constexpr int k_maxCalls = 4000;

// Pulls a decoder until it stops answering data; the frames asked vary.
void fuzzDrain(TDecoder* pDecoder, uint32_t ulChannels) {
    // The largest request below is 37 + 599 = 636 frames, so 700 frames per channel hold the
    // answer to each call.
    std::vector<int16_t> buffer(size_t(700) * ulChannels + 8);
    for (int i = 0; i < k_maxCalls; ++i) {
        // 97 and 600 share no factor, so 600 calls in a row ask each size from 37 to 636 once,
        // starting 37, 134, 231.
        SND_tdstToolRequest rq = {static_cast<uint32_t>(37 + (i * 97) % 600), buffer.data()};
        uint32_t produced = 0;
        const int32_t r = pDecoder->Process(&rq, &produced, nullptr);
        if (r != C_OK && r != C_NEAR_END_OF_STREAM) break;
    }
}

// Gives each track its own mono PCM decoder, all fed by the one multitrack object, which reads the
// single source.
void fuzzMultiTrack(CSource* pSource, uint32_t ulTracks) {
    TMultiTrack* pMtt = nullptr;
    if (TMultiTrack::Create(&pMtt, ulTracks) != 0) return;
    pMtt->AddInput(pSource);
    std::vector<TDecoder*> decoders(ulTracks, nullptr);
    for (uint32_t t = 0; t < ulTracks; ++t) {
        TDecoder::Create(&decoders[t], {SND_k_ulKindPcm16, 1, 22050}, SND_k_ulCodecPcm, SND_tdhToolResource());
        decoders[t]->AddInput(pMtt);
        pMtt->AttachTrack(decoders[t], t);
    }
    std::vector<int16_t> buffer(1024);
    for (int i = 0; i < k_maxCalls; ++i) {
        // The tracks take turns, so each is asked again only after the others, and their read
        // positions drift apart because the request sizes differ.
        TDecoder* pDecoder = decoders[static_cast<uint32_t>(i) % ulTracks];
        SND_tdstToolRequest rq = {static_cast<uint32_t>(13 + (i * 31) % 500), buffer.data()};
        uint32_t produced = 0;
        const int32_t r = pDecoder->Process(&rq, &produced, nullptr);
        // C_DATA_NOT_READY does not end the loop: one track may have nothing to give while the
        // next turn asks another.
        if (r != C_OK && r != C_NEAR_END_OF_STREAM && r != C_DATA_NOT_READY) break;
        if (pMtt->IsFinished()) break;
    }
    // The decoders go before the multitrack object they are connected to, and the caller releases
    // the source after both.
    for (TDecoder*& pDecoder : decoders) TDecoder::Release(&pDecoder);
    TMultiTrack::Delete(&pMtt);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One selector byte and at least one data byte are needed, which also keeps the allocation of
    // size - 1 above zero.
    if (size < 2) return 0;
    SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::GetInstance();
    if (!pManager) return 0;
    // 0-1 pick the engine ADPCM, 2-3 IMA and 4-5 Vorbis, where an odd value means stereo; 6 and 7
    // pick two and three tracks. A first byte of 13 gives 5, stereo Vorbis.
    const uint8_t ucSelector = data[0] % 8;
    // The object holds exactly the data: the source may not read past it.
    auto* pucObject = static_cast<uint8_t*>(SND_fn_pvMallocSnd(size - 1, 16));
    std::memcpy(pucObject, data + 1, size - 1);
    {
        // The inner block ends the handle's life before the memory it was registered with is
        // freed.
        SNDObjectHandle hObject = pManager->RegisterRuntimeObject(pucObject, 0x30000001);
        const _tdstSndDataDesc stDesc = {0, hObject.GetIndex(), 0, 0, 0, 0, 22050, static_cast<uint32_t>(size - 1), 0};
        CSource* pSource = nullptr;
        if (CSource::Create(&pSource, stDesc, SND_tdhToolResource()) == 0) {
            const uint32_t ulChannels = (ucSelector & 1) + 1;
            if (ucSelector >= 6) {
                fuzzMultiTrack(pSource, ucSelector == 6 ? 2 : 3);
            } else {
                const uint32_t ulCodec = ucSelector < 2   ? SND_k_ulCodecAdpcm
                                         : ucSelector < 4 ? SND_k_ulCodecImaAdpcm
                                                          : SND_k_ulCodecOggVorbis;
                TDecoder* pDecoder = nullptr;
                if (TDecoder::Create(&pDecoder, {SND_k_ulKindPcm16, ulChannels, 22050}, ulCodec,
                                     SND_tdhToolResource()) == 0) {
                    pDecoder->AddInput(pSource);
                    fuzzDrain(pDecoder, ulChannels);
                    TDecoder::Release(&pDecoder);
                }
            }
            CSource::Release(&pSource);
        }
    }
    SND_fn_vFreeSnd(pucObject);
    return 0;
}

// One well-formed input for each selector value from 0 to 7, so mutation starts from data that
// fits the chosen decoder.
std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    namespace w = snddatawrite;
    std::vector<std::vector<uint8_t>> seeds;
    auto add = [&](uint8_t selector, const std::vector<uint8_t>& bytes) {
        std::vector<uint8_t> seed(1, selector);
        seed.insert(seed.end(), bytes.begin(), bytes.end());
        seeds.push_back(seed);
    };
    w::AdpcmStream a;
    a.codesPerBlock = 32;
    a.blocksPerPeriod = 2;
    // Five blocks of 32 codes; stepping by 5 modulo 16 runs through all sixteen code values.
    for (int i = 0; i < 32 * 5; ++i) a.codes.push_back(static_cast<uint32_t>((i * 5) % 16));
    add(0, w::adpcmStream(a));
    a.channels = 2;
    a.sumDifference = 1;
    add(1, w::adpcmStream(a));
    add(2, w::imaFile(w::sine(440, 9000, 22050, 301, 1), 1));
    add(3, w::imaFile(w::sine(440, 9000, 22050, 200, 2), 2));
    add(4, w::oggVorbisFile(w::sine(440, 9000, 22050, 2000, 1), 1, 22050, 0.0f));
    add(5, w::oggVorbisFile(w::sine(440, 9000, 22050, 2000, 2), 2, 22050, 0.0f));
    w::MttFile m;
    m.trackHeaders = {{1, 2, 3}, {4, 5}};
    m.chunks = {{{10, 11, 12, 13}, {20, 21}}, {{}, {22, 23, 24, 25}}, {{14, 15}, {}}};
    add(6, w::mttFile(m));
    // The third track needs a header entry and a piece in each chunk, so the two-track file is
    // extended in both places before it serves selector 7.
    m.trackHeaders.push_back({});
    for (auto& chunk : m.chunks) chunk.push_back({30, 31});
    add(7, w::mttFile(m));
    return seeds;
}
