// The sound data decoders against peers doing the same job: IMA ADPCM
// against libsndfile's IMA ADPCM decoder on the same number of samples, Ogg
// Vorbis against libvorbisfile's ov_read on the same file (the cost of the
// 512-byte feeding), the engine ADPCM against the IMA decode of the same
// length (a serial predictor is no match for a copy), the multitrack split
// against memcpy of the bytes it outputs, the modal resonator's
// four-at-a-time path against its scalar loop, and a streamed source (its
// reader threads filling its rings) against pread of the same file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/kit/RatioReporter.h"
#include "sound/core/SNDcore.h"
#include "sound/dsp/SNDsources.h"
#include "sound/dsp/SNDdsp.h"
#include "sound/include/SNDinclude.h"
#include "tools/sounddata_writers/SoundDataWriter.h"

namespace {

// Times the sound decoders and sources against peers on generated data. The inputs are encoded
// once into function-local statics; BenchBytes feeds such a buffer to a tool, and benchDecode()
// pulls a whole file through a decoder in fixed blocks. The libsndfile and vorbisfile peers read
// from memory through callbacks, so no disk is involved there. The stream pair does use a real
// file, set up by BenchStreamWorld, which lives from its first use until exit. main pairs the
// results by registered name.
constexpr uint32_t k_ulRate = 22050;
// 22,050 * 4 = 88,200 frames, the 4 seconds of the mono rows.
constexpr uint32_t k_ulFrames = k_ulRate * 4;
// Frames asked for per Process() call; 88,200 frames take 87 calls if each but the last is filled.
constexpr uint32_t k_ulBlock = 1024;

// Coded bytes from memory, rewound by the benchmark.
class BenchBytes : public CTool {
public:
    // Keeps a reference and not a copy, so the vector must outlive this object. The callers here
    // pass function-local statics.
    explicit BenchBytes(const std::vector<uint8_t>& bytes) : m_bytes(bytes) { m_stFormat = {SND_k_ulKindCoded, 0, 0}; }
    // This is the head of a chain: it takes no inputs, so adding one fails and no input format is
    // valid.
    int32_t AddInput(CTool*) override { return -1; }
    int32_t ModifyInput(CTool*, int32_t) override { return 0; }
    int32_t RemoveInput(int32_t) override { return 0; }
    bool IsInputFormatValid(const SND_tdstAudioFormat&) override { return false; }
    // Clamped to the size, because Read() subtracts m_at from it in unsigned arithmetic and would
    // wrap if the position lay beyond the end.
    void SetSourcePosition(uint32_t ulBytes) override { m_at = std::min<size_t>(ulBytes, m_bytes.size()); }
    // Counts are bytes here. The end is reported together with the last bytes and not one call
    // later: 1,000 bytes read 512 at a time give 512 with C_OK, then 488 with C_END_OF_STREAM.
    // Further reads give 0 bytes and the same code.
    int32_t Read(SND_tdstToolRequest* r, uint32_t* got, CTool*, bool) override {
        const size_t n = std::min<size_t>(r->ulCount, m_bytes.size() - m_at);
        std::memcpy(r->pvBuffer, m_bytes.data() + m_at, n);
        m_at += n;
        *got = static_cast<uint32_t>(n);
        return m_at >= m_bytes.size() ? C_END_OF_STREAM : C_OK;
    }

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_at = 0;
};

const std::vector<int16_t>& benchSine() {
    static const std::vector<int16_t> s = snddatawrite::sine(440.0, 12000.0, k_ulRate, k_ulFrames, 1);
    return s;
}

// Decodes a whole file with a decoder of the codec; the frames produced.
uint64_t benchDecode(const std::vector<uint8_t>& file, uint32_t codec, uint32_t channels) {
    BenchBytes src(file);
    TDecoder* d = nullptr;
    TDecoder::Create(&d, {SND_k_ulKindPcm16, channels, k_ulRate}, codec, SND_tdhToolResource());
    d->AddInput(&src);
    // Process() counts frames, so the buffer holds one sample per frame and channel: 1,024 stereo
    // frames need 2,048 samples.
    std::vector<int16_t> out(size_t(k_ulBlock) * channels);
    uint64_t total = 0;
    for (;;) {
        SND_tdstToolRequest rq = {k_ulBlock, out.data()};
        uint32_t produced = 0;
        const int32_t r = d->Process(&rq, &produced, nullptr);
        // Added before the result is looked at, since the call that reports the end may also
        // deliver frames.
        total += produced;
        // Nearing the end is no reason to stop. Any other code ends the loop, which suits a memory
        // source that is never waiting for data.
        if (r != C_OK && r != C_NEAR_END_OF_STREAM) break;
    }
    benchmark::DoNotOptimize(out.data());
    // Releases the decoder while src, its input, is still alive.
    TDecoder::Release(&d);
    return total;
}

void BM_Ima_Ours(benchmark::State& state) {
    // Encoded once, ahead of the loop. Creating and releasing the decoder happens inside
    // benchDecode() and is part of the time, as opening and closing the file is on the libsndfile
    // side.
    static const std::vector<uint8_t> file = snddatawrite::imaFile(benchSine(), 1);
    for (auto _ : state) benchmark::DoNotOptimize(benchDecode(file, SND_k_ulCodecImaAdpcm, 1));
    state.SetItemsProcessed(int64_t(state.iterations()) * k_ulFrames);
}

// A WAV file in memory for libsndfile's virtual I/O.
struct BenchMemFile {
    std::vector<uint8_t> bytes;
    // Stays between 0 and bytes.size(): benchSeek() clamps it, benchRead() stops at the end and
    // benchWrite() grows the vector first.
    sf_count_t at = 0;
};
sf_count_t benchLength(void* u) { return static_cast<sf_count_t>(static_cast<BenchMemFile*>(u)->bytes.size()); }
// Any whence other than SEEK_SET and SEEK_CUR counts from the end. In a file of 100 bytes,
// SEEK_END with -10 lands on 90, and SEEK_SET with 500 is held at 100. The new position is the
// return value, as libsndfile expects.
sf_count_t benchSeek(sf_count_t off, int whence, void* u) {
    auto* m = static_cast<BenchMemFile*>(u);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->at : sf_count_t(m->bytes.size());
    m->at = std::clamp<sf_count_t>(base + off, 0, sf_count_t(m->bytes.size()));
    return m->at;
}
sf_count_t benchRead(void* p, sf_count_t n, void* u) {
    auto* m = static_cast<BenchMemFile*>(u);
    // Cannot go negative, because the position never passes the size; at the end it is 0, which
    // tells libsndfile there is no more.
    const sf_count_t k = std::min<sf_count_t>(n, sf_count_t(m->bytes.size()) - m->at);
    std::memcpy(p, m->bytes.data() + m->at, size_t(k));
    m->at += k;
    return k;
}
sf_count_t benchWrite(const void* p, sf_count_t n, void* u) {
    auto* m = static_cast<BenchMemFile*>(u);
    // Grows only when the write runs past the end, so libsndfile can go back and rewrite its
    // header in place. With 100 bytes, 20 written at 40 keep the size, and 20 written at 90 make
    // it 110.
    if (size_t(m->at + n) > m->bytes.size()) m->bytes.resize(size_t(m->at + n));
    std::memcpy(m->bytes.data() + m->at, p, size_t(n));
    m->at += n;
    return n;
}
sf_count_t benchTell(void* u) { return static_cast<BenchMemFile*>(u)->at; }

void BM_Ima_Sndfile(benchmark::State& state) {
    // libsndfile encodes its own input once, into memory. If the encoder does not open, the file
    // stays without samples and the open in the timed loop decides whether the run is skipped.
    static BenchMemFile wav = [] {
        BenchMemFile f;
        SF_VIRTUAL_IO io = {&benchLength, &benchSeek, &benchRead, &benchWrite, &benchTell};
        SF_INFO info = {};
        info.samplerate = k_ulRate;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM;
        SNDFILE* s = sf_open_virtual(&io, SFM_WRITE, &info, &f);
        if (s) {
            sf_write_short(s, benchSine().data(), sf_count_t(benchSine().size()));
            // Closing completes the last block and the header, so it has to come before f is
            // returned.
            sf_close(s);
        }
        return f;
    }();
    SF_VIRTUAL_IO io = {&benchLength, &benchSeek, &benchRead, &benchWrite, &benchTell};
    std::vector<int16_t> out(k_ulBlock);
    for (auto _ : state) {
        // The file object is shared by all iterations, and libsndfile starts reading at the
        // current position.
        wav.at = 0;
        // For reading, libsndfile wants the format field zero and fills in the rest itself, so
        // info is cleared for each open.
        SF_INFO info = {};
        SNDFILE* s = sf_open_virtual(&io, SFM_READ, &info, &wav);
        if (!s) {
            state.SkipWithError("libsndfile refused its own file");
            break;
        }
        uint64_t total = 0;
        // IMA ADPCM in a WAV file comes in whole blocks, so the file can hold more samples than
        // were written; the limit keeps the padding from running on. Items equal frames here
        // because the file is mono.
        for (sf_count_t n; (n = sf_read_short(s, out.data(), k_ulBlock)) > 0 && total < k_ulFrames;) total += n;
        sf_close(s);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * k_ulFrames);
}

// Both Ogg benchmarks decode this one file, so they differ in the decoder and its feeding, not in
// the data.
const std::vector<uint8_t>& benchOgg() {
    static const std::vector<uint8_t> f = snddatawrite::oggVorbisFile(benchSine(), 1, k_ulRate, 0.3f);
    return f;
}

void BM_Ogg_Ours(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(benchDecode(benchOgg(), SND_k_ulCodecOggVorbis, 1));
}

struct BenchOggMem {
    const std::vector<uint8_t>* bytes;
    // Bytes already handed out. A new object for each iteration starts again at 0.
    size_t at;
};
size_t benchOggRead(void* dest, size_t size, size_t count, void* u) {
    auto* m = static_cast<BenchOggMem*>(u);
    const size_t n = std::min(size * count, m->bytes->size() - m->at);
    std::memcpy(dest, m->bytes->data() + m->at, n);
    m->at += n;
    // Like fread, this returns whole items and not bytes; 0 at the end of the data means end of
    // file to vorbisfile. The test avoids a division by zero.
    return size ? n / size : 0;
}

void BM_Ogg_Vorbisfile(benchmark::State& state) {
    // 2,048 bytes, which is 1,024 mono 16-bit frames, the block size benchDecode() asks for.
    std::vector<char> out(k_ulBlock * 2);
    for (auto _ : state) {
        BenchOggMem m{&benchOgg(), 0};
        OggVorbis_File vf;
        // With no seek callback vorbisfile treats the source as a plain stream and reads it front
        // to back. With no close callback the memory stays with this function.
        ov_callbacks cb = {&benchOggRead, nullptr, nullptr, nullptr};
        if (ov_open_callbacks(&m, &vf, nullptr, 0, cb) != 0) {
            state.SkipWithError("vorbisfile refused the file");
            break;
        }
        int section = 0;
        long total = 0;
        // The arguments ask for little-endian, 2-byte, signed samples. ov_read returns bytes, 0 at
        // the end and a negative value on an error, and either of the last two stops the loop.
        for (long n; (n = ov_read(&vf, out.data(), int(out.size()), 0, 2, 1, &section)) > 0;) total += n;
        ov_clear(&vf);
        benchmark::DoNotOptimize(total);
    }
}

const std::vector<uint8_t>& benchAdpcm() {
    static const std::vector<uint8_t> f = [] {
        snddatawrite::AdpcmStream a;
        a.codesPerBlock = 512;
        a.blocksPerPeriod = 8;
        // Makes 4-bit codes from 0 to 15. Steps of 7 pass through all 16 values, starting 0, 7,
        // 14, 5, and the shifted term moves the pattern on by one every 32 codes: i = 32 gives 225
        // % 16 = 1.
        for (uint32_t i = 0; i < k_ulFrames; ++i) a.codes.push_back((i * 7 + (i >> 5)) % 16);
        return snddatawrite::adpcmStream(a);
    }();
    return f;
}

void BM_Adpcm_Ours(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(benchDecode(benchAdpcm(), SND_k_ulCodecAdpcm, 1));
    // Counts decoded output, 2 bytes per mono frame, and not the coded input.
    state.SetBytesProcessed(int64_t(state.iterations()) * k_ulFrames * 2);
}

// 10 s of stereo, the row the engine ADPCM is held to: its 4-bit codes
// decoded against the IMA ADPCM decoder on a stereo sine of the same length,
// a peer doing the same serial work (each sample waits for the one before
// it), which a copy of the decoded bytes is not.
constexpr uint32_t k_ulLongFrames = k_ulRate * 10;

const std::vector<uint8_t>& benchAdpcmStereo() {
    static const std::vector<uint8_t> f = [] {
        snddatawrite::AdpcmStream a;
        a.channels = 2;
        a.codesPerBlock = 1024;
        a.blocksPerPeriod = 8;
        // One code per frame and channel, 220,500 * 2 = 441,000 in all, made by the same formula
        // as the mono stream.
        for (uint32_t i = 0; i < k_ulLongFrames * 2; ++i) a.codes.push_back((i * 7 + (i >> 5)) % 16);
        return snddatawrite::adpcmStream(a);
    }();
    return f;
}

const std::vector<int16_t>& benchSineStereo() {
    static const std::vector<int16_t> s = snddatawrite::sine(440.0, 12000.0, k_ulRate, k_ulLongFrames, 2);
    return s;
}

void BM_AdpcmStereo10s_Ours(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(benchDecode(benchAdpcmStereo(), SND_k_ulCodecAdpcm, 2));
    state.SetBytesProcessed(int64_t(state.iterations()) * k_ulLongFrames * 4);
}

// Goes through benchDecode() just as the engine ADPCM does, with the same channels and length, so
// source, block size and decoder setup are alike and the ratio compares the codecs.
void BM_ImaStereo10s_Ours(benchmark::State& state) {
    static const std::vector<uint8_t> file = snddatawrite::imaFile(benchSineStereo(), 2);
    for (auto _ : state) benchmark::DoNotOptimize(benchDecode(file, SND_k_ulCodecImaAdpcm, 2));
    state.SetBytesProcessed(int64_t(state.iterations()) * k_ulLongFrames * 4);
}

const std::vector<uint8_t>& benchMtt() {
    static const std::vector<uint8_t> f = [] {
        snddatawrite::MttFile m;
        m.trackHeaders = {{1, 2, 3, 4}, {5, 6, 7, 8}};
        // 176,400 / 4096 rounds down to 43 chunks. Each holds 2,048 bytes for each of the two
        // tracks, so a track carries 88,064 bytes.
        for (uint32_t c = 0; c < k_ulFrames * 2 / 4096; ++c)
            m.chunks.push_back({std::vector<uint8_t>(2048, uint8_t(c)), std::vector<uint8_t>(2048, uint8_t(c + 1))});
        return snddatawrite::mttFile(m);
    }();
    return f;
}

void BM_MultiTrack_Ours(benchmark::State& state) {
    std::vector<uint8_t> out(k_ulBlock * 2);
    // ids and other are never read in this function; their addresses serve as the identities under
    // which the two tracks are attached and later asked for.
    BenchBytes ids(benchMtt());
    BenchBytes other(benchMtt());
    for (auto _ : state) {
        // A new source for each iteration starts at byte 0. Being declared before the multitrack
        // tool is created, it is still alive when that tool is deleted.
        BenchBytes src(benchMtt());
        TMultiTrack* mtt = nullptr;
        TMultiTrack::Create(&mtt, 2);
        mtt->AddInput(&src);
        mtt->AttachTrack(&ids, 0);
        mtt->AttachTrack(&other, 1);
        int32_t r[2] = {C_OK, C_OK};
        // Reads the tracks in turn, one block each, so they advance side by side. A track that has
        // returned anything but C_OK is left alone while the other one finishes.
        while (r[0] == C_OK || r[1] == C_OK) {
            for (int t = 0; t < 2; ++t) {
                if (r[t] != C_OK) continue;
                SND_tdstToolRequest rq = {uint32_t(out.size()), out.data()};
                uint32_t got = 0;
                // The third argument tells the tool which track is reading, by the address it was
                // attached under.
                r[t] = mtt->Read(&rq, &got, t ? &other : &ids, true);
            }
        }
        TMultiTrack::Delete(&mtt);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(benchMtt().size()));
}

void BM_MultiTrack_Memcpy(benchmark::State& state) {
    std::vector<uint8_t> out(k_ulBlock * 2);
    const std::vector<uint8_t>& from = benchMtt();
    for (auto _ : state) {
        for (size_t at = 0; at < from.size(); at += out.size()) {
            // The last block may be shorter than the buffer, so the count is cut to what is left
            // of the file.
            std::memcpy(out.data(), from.data() + at, std::min(out.size(), from.size() - at));
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(benchMtt().size()));
}

// Noise that never ends, kind 1 mono.
class BenchNoise : public CTool {
public:
    BenchNoise() { m_stFormat = {SND_k_ulKindPcm16, 1, k_ulRate}; }
    int32_t AddInput(CTool*) override { return -1; }
    int32_t ModifyInput(CTool*, int32_t) override { return 0; }
    int32_t RemoveInput(int32_t) override { return 0; }
    bool IsInputFormatValid(const SND_tdstAudioFormat&) override { return false; }
    // Fills the request completely and returns C_OK, so the resonator behind it never runs out of
    // input.
    int32_t Process(SND_tdstToolRequest* r, uint32_t* p, CTool*) override {
        auto* out = static_cast<int16_t*>(r->pvBuffer);
        // A linear congruential step modulo 2^32; the shift keeps the top 14 bits, so samples lie
        // between 0 and 16,383. From seed 1 the first state is 1,103,527,590 and the first sample
        // 4,209.
        for (uint32_t i = 0; i < r->ulCount; ++i) out[i] = int16_t((m_seed = m_seed * 1103515245u + 12345u) >> 18);
        *p = r->ulCount;
        return C_OK;
    }

private:
    // The fixed start gives the vector path and the scalar path the same sequence of samples.
    uint32_t m_seed = 1;
};

void benchModal(benchmark::State& state, bool sse) {
    static std::vector<SND_tdstMode> modes;
    // The vector is static and benchModal() runs several times, so the modes of the previous run
    // have to go first.
    modes.clear();
    // 32 modes make eight full groups of four, so the four-at-a-time path has no remainder. The
    // first value runs from 150 to 7,280 and the third from -3 to -34.
    for (int m = 0; m < 32; ++m) modes.push_back({150.0f + 230.0f * m, 0.05f, -3.0f - m});
    BenchNoise noise;
    TModalResonator* res = nullptr;
    TModalResonator::Create(&res, {SND_k_ulKindPcm16, 1, k_ulRate});
    // The one difference between the two benchmarks; input, modes and block size are the same.
    res->SetSsePath(sse);
    res->AddInput(&noise);
    res->SetGainAndModes(0.5f, modes.data(), uint32_t(modes.size()));
    std::vector<int16_t> out(k_ulBlock);
    // One iteration is one block of 1,024 frames. The resonator and the noise source live across
    // iterations, so setup is not timed.
    for (auto _ : state) {
        SND_tdstToolRequest rq = {k_ulBlock, out.data()};
        uint32_t produced = 0;
        res->Process(&rq, &produced, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    // Modes x frames a second.
    state.SetItemsProcessed(int64_t(state.iterations()) * k_ulBlock * int64_t(modes.size()));
    SND_fn_vDeleteToolOf(&res);
}
void BM_Modal_Sse(benchmark::State& state) { benchModal(state, true); }
void BM_Modal_Scalar(benchmark::State& state) { benchModal(state, false); }

// ---- Streamed source against pread --------------------------------------------------------------

constexpr uint32_t k_ulStreamBytes = 4u << 20;
// 4,194,304 / 16,384 = 256 full chunks, with no short one at the end.
constexpr uint32_t k_ulStreamChunk = 16384;
// Names the stream twice: as the id the object manager is asked for and, through "%08x.bao", as
// the file 50000001.bao. Both come from this constant so that they agree.
constexpr uint32_t k_ulStreamId = 0x50000001;

// A data folder holding one streamed file, an object manager that names it,
// and two stream readers; torn down at exit.
struct BenchStreamWorld {
    BenchStreamWorld() {
        SND_fn_vResetProjectSettings();
        SND_fn_bEnableProjectSettings();
        SND_fn_bInitProjectSettings();
        SND_fn_vSetProjectOverrideWord(1);  // no stream limit
        SND_fn_vDesInitSndData();
        // The random suffix gives each process its own folder, which the destructor can then
        // delete as a whole.
        folder = std::filesystem::temp_directory_path() /
                 ("kolm-bench-stream-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder);
        SND_fn_vSetMasterDirectory((folder.string() + "/").c_str());
        SND_fn_vResetStreamSettings();
        SND_fn_bInitStreamAsyncSnd(2);
        std::vector<char> bytes(k_ulStreamBytes);
        // The product repeats every 256 bytes, and the shifted term moves it by one every 512:
        // byte 0 is 0 and byte 512 is 1.
        for (uint32_t i = 0; i < k_ulStreamBytes; ++i) bytes[i] = static_cast<char>(i * 131 + (i >> 9));
        // Eight hex digits, ".bao" and the terminator take 13 of the 16 bytes.
        char name[16];
        std::snprintf(name, sizeof name, "%08x.bao", k_ulStreamId);
        path = (folder / name).string();
        // The temporary stream closes at the end of this statement, so the file is complete on
        // disk before the handle is fetched.
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        manager = SND_ObjectManagerBase::GetInstance();
        handle = manager->GetHandle(k_ulStreamId);
    }
    // Undoes the setup from the last step back: the handle before the manager that gave it, then
    // the readers, then data and settings, and the folder last.
    ~BenchStreamWorld() {
        handle.Release();
        SND_ObjectManagerBase::DestroyInstance();
        SND_fn_vDesInitStreamAsyncSnd();
        SND_fn_vResetStreamSettings();
        SND_fn_vDesInitSndData();
        SND_fn_vDesInitProjectSettings();
        SND_fn_vResetProjectSettings();
        // With an error code, a failed delete is ignored and does not throw out of a destructor.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::filesystem::path folder;
    std::string path;
    SND_ObjectManagerBase* manager = nullptr;
    // Held for the life of the world; BM_Stream_Ours takes the object index from it for each
    // source it creates.
    SNDObjectHandle handle;
};

// Built by the first caller, ahead of its timed loop, and torn down at exit, so both stream
// benchmarks read the same file.
BenchStreamWorld& benchStreamWorld() {
    static BenchStreamWorld w;
    return w;
}

void BM_Stream_Ours(benchmark::State& state) {
    BenchStreamWorld& w = benchStreamWorld();
    std::vector<uint8_t> buffer(k_ulStreamChunk);
    for (auto _ : state) {
        CSource* src = nullptr;
        const _tdstSndDataDesc desc = {1, 0, w.handle.GetIndex(), 0, 0, 0, 16000, k_ulStreamBytes, 0};
        // A new source for each iteration, so each pass begins at the start of the file, and
        // opening and releasing it are part of the time.
        if (CSource::Create(&src, desc, SND_tdhToolResource()) != 0) {
            state.SkipWithError("the stream did not open");
            return;
        }
        uint64_t total = 0;
        // Bounds the polling. A stream that never gets ready ends after ten million tries and is
        // then reported by the byte count below.
        for (int guard = 0; guard < 10000000; ++guard) {
            SND_tdstToolRequest rq = {k_ulStreamChunk, buffer.data()};
            uint32_t got = 0;
            // The lock is taken for one Read() at a time and given back between polls, not held
            // over the whole loop.
            EnterCriticalSectionTool_();
            const int32_t r = src->Read(&rq, &got, nullptr, false);
            QuitCriticalSectionTool();
            // Counted before the status is checked, since the read that ends the stream may still
            // bring bytes.
            total += got;
            // Data not ready means poll again at once; the end or an error leaves the loop.
            if (r != C_OK && r != C_NEAR_END_OF_STREAM && r != C_DATA_NOT_READY) break;
        }
        CSource::Release(&src);
        // Guards the figure: a stream that stopped early would otherwise look fast.
        if (total != k_ulStreamBytes) state.SkipWithError("the stream did not deliver the whole file");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * k_ulStreamBytes);
}

void BM_Stream_Pread(benchmark::State& state) {
    BenchStreamWorld& w = benchStreamWorld();
    std::vector<uint8_t> buffer(k_ulStreamChunk);
    const int fd = open(w.path.c_str(), O_RDONLY);
    for (auto _ : state) {
        uint64_t total = 0;
        for (off_t at = 0; at < off_t(k_ulStreamBytes); at += k_ulStreamChunk) {
            const ssize_t n = pread(fd, buffer.data(), k_ulStreamChunk, at);
            // Stops at the end of the file or on an error, so a negative count is never added to
            // total.
            if (n <= 0) break;
            total += uint64_t(n);
        }
        benchmark::DoNotOptimize(total);
    }
    close(fd);
    state.SetBytesProcessed(int64_t(state.iterations()) * k_ulStreamBytes);
}

BENCHMARK(BM_Ima_Ours);
BENCHMARK(BM_Ima_Sndfile);
BENCHMARK(BM_Ogg_Ours);
BENCHMARK(BM_Ogg_Vorbisfile);
BENCHMARK(BM_Adpcm_Ours);
BENCHMARK(BM_AdpcmStereo10s_Ours);
BENCHMARK(BM_ImaStereo10s_Ours);
BENCHMARK(BM_MultiTrack_Ours);
BENCHMARK(BM_MultiTrack_Memcpy);
BENCHMARK(BM_Modal_Sse);
BENCHMARK(BM_Modal_Scalar);
// Wall-clock time, because the reader threads do part of the work and the CPU time of the calling
// thread would leave it out. The peer uses the same clock.
BENCHMARK(BM_Stream_Ours)->UseRealTime();
BENCHMARK(BM_Stream_Pread)->UseRealTime();

}  // namespace

// The names must match the registered ones, with "/real_time" for the stream pair. BM_Adpcm_Ours
// has no row here, so it is registered without a peer.
int main(int argc, char** argv) {
    return RunBenchmarksWithRatios(argc, argv, {
        {"IMA ADPCM, 4 s mono (libsndfile)", "BM_Ima_Ours", "BM_Ima_Sndfile"},
        {"Ogg Vorbis, 4 s mono (vorbisfile ov_read)", "BM_Ogg_Ours", "BM_Ogg_Vorbisfile"},
        {"engine ADPCM, 10 s stereo (IMA ADPCM decode, same length)", "BM_AdpcmStereo10s_Ours", "BM_ImaStereo10s_Ours"},
        {"multitrack split, 2 tracks (memcpy of the bytes)", "BM_MultiTrack_Ours", "BM_MultiTrack_Memcpy"},
        {"modal resonator, 32 modes (scalar loop)", "BM_Modal_Sse", "BM_Modal_Scalar"},
        {"streamed source, 4 MB file (pread)", "BM_Stream_Ours/real_time", "BM_Stream_Pread/real_time"},
    });
}
