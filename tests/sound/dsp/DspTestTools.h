/*
 * Feeds tools under test with data from memory and notes what they asked for. Both sources keep a
 * read position that advances by what they deliver, and a test steers single calls by filling
 * public queues beforehand, then inspects the recorded fields afterwards. The renderer makes
 * itself the current one on construction and puts the previous one back on destruction, so nested
 * renderers must end in reverse order.
 */
#pragma once
// Tools of the tests' own for the sound tool graph: a source of coded bytes,
// a source of sample frames with scripted results, and a renderer whose
// latency the test sets.
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "sound/dsp/detail/SNDrenderer.h"
#include "sound/dsp/detail/SNDtool.h"

namespace dsptest {

// Coded bytes from memory (kind 2): answers 0 while data remains and 4 with
// the last bytes; a scripted result, when queued, answers one Read instead.
class ByteSource : public CTool {
public:
    explicit ByteSource(std::vector<uint8_t> bytes, uint32_t channels = 1, uint32_t rate = 22050)
        : m_bytes(std::move(bytes)) {
        // Channels and rate merely describe the data to the reader; Read counts plain bytes and
        // does not align to frames.
        m_stFormat = {SND_k_ulKindCoded, channels, rate};
    }
    // Copies the samples in the machine's own byte order, two bytes each: 4 samples with 2
    // channels become 8 bytes, or 2 frames.
    static ByteSource fromSamples(const std::vector<int16_t>& samples, uint32_t channels, uint32_t rate) {
        std::vector<uint8_t> bytes(samples.size() * 2);
        std::memcpy(bytes.data(), samples.data(), bytes.size());
        return ByteSource(std::move(bytes), channels, rate);
    }
    // A source is the start of a chain and takes no inputs, so these calls change nothing.
    int32_t AddInput(CTool*) override { return -1; }
    int32_t ModifyInput(CTool*, int32_t) override { return 0; }
    int32_t RemoveInput(int32_t) override { return 0; }
    bool IsInputFormatValid(const SND_tdstAudioFormat&) override { return false; }
    bool IsFormatValid(const SND_tdstAudioFormat&) override { return true; }
    // Records the position as asked but clamps the one used: with 10 bytes, 25 is recorded and
    // reading goes on from 10. The clamp keeps the subtraction in Read from wrapping.
    void SetSourcePosition(uint32_t ulBytes) override {
        lastSetPosition = ulBytes;
        m_at = ulBytes < m_bytes.size() ? ulBytes : m_bytes.size();
    }
    int32_t Read(SND_tdstToolRequest* pRequest, uint32_t* pulDelivered, CTool*, bool bStrict) override {
        lastAsked = pRequest->ulCount;
        lastStrict = bStrict;
        size_t n = std::min<size_t>(pRequest->ulCount, m_bytes.size() - m_at);
        // Withheld bytes are delayed, not lost, because the position moves by the reduced count.
        // Asked for 40 with 15 withheld, Read delivers 25 and the next one starts at byte 25.
        // Withholding more than n gives 0 bytes instead of an unsigned wrap.
        if (!shortBy.empty()) {
            n = n > shortBy.front() ? n - shortBy.front() : 0;
            shortBy.pop_front();
        }
        std::memcpy(pRequest->pvBuffer, m_bytes.data() + m_at, n);
        m_at += n;
        *pulDelivered = static_cast<uint32_t>(n);
        // A scripted result replaces just the returned code; the bytes have already been copied
        // and the position moved.
        if (!scripted.empty()) {
            const int32_t r = scripted.front();
            scripted.pop_front();
            return r;
        }
        // Tested after the advance, so the end code comes with the last bytes, and later
        // unscripted reads repeat it with 0 bytes.
        return m_at >= m_bytes.size() ? C_END_OF_STREAM : C_OK;
    }

    uint32_t lastAsked = 0;
    uint32_t lastSetPosition = 0xFFFFFFFFu;
    bool lastStrict = false;
    std::deque<int32_t> scripted;
    std::deque<uint32_t> shortBy;  // bytes withheld from the next reads

private:
    std::vector<uint8_t> m_bytes;
    size_t m_at = 0;
};

// Sample frames of kind 1 (or 3 for floats) from memory. Each pull answers
// the next scripted {result, frames} when queued (frames capped by what is
// asked), else 0 with the frames asked while data remains, then 4 with the
// last ones.
class FrameSource : public CTool {
public:
    struct Step {
        int32_t result;
        uint32_t frames;
    };
    // Samples are interleaved; the position and all counts are in frames, so 6 samples with 2
    // channels are 3 frames.
    FrameSource(std::vector<int16_t> samples, uint32_t channels, uint32_t rate) : m_samples(std::move(samples)) {
        m_stFormat = {SND_k_ulKindPcm16, channels, rate};
    }
    FrameSource(std::vector<float> planarMono, uint32_t rate) : m_floats(std::move(planarMono)) {
        m_stFormat = {SND_k_ulKindFloat, 1, rate};
    }
    int32_t AddInput(CTool*) override { return -1; }
    int32_t ModifyInput(CTool*, int32_t) override { return 0; }
    int32_t RemoveInput(int32_t) override { return 0; }
    bool IsInputFormatValid(const SND_tdstAudioFormat&) override { return false; }
    int32_t Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool*) override {
        // Counted before the idle check, so pulls and asked include calls that a finished source
        // answers from its state, which use up no script step.
        ++pulls;
        asked.push_back(pRequest->ulCount);
        if (SND_fn_bAnswerIdleState(this, pulProduced)) return m_lState;
        const uint32_t ch = m_stFormat.ulChannels;
        const size_t total = m_floats.empty() ? m_samples.size() / ch : m_floats.size();
        uint32_t n = static_cast<uint32_t>(std::min<size_t>(pRequest->ulCount, total - m_at));
        int32_t r = m_at + n >= total ? C_END_OF_STREAM : C_OK;
        // A step sets the result and can lower the frame count but not raise it: with 64 asked and
        // 100 left, a step of 10 delivers 10, and a step of 500 delivers 64.
        if (!script.empty()) {
            r = script.front().result;
            n = std::min(n, script.front().frames);
            script.pop_front();
        }
        // These results carry no frames, so the buffer stays untouched and the position stays put,
        // even if the step named a count.
        if (r == C_NO_DATA || r == C_END_OF_STREAM_NO_DATA || r == C_NEAR_END_OF_STREAM_NO_DATA) n = 0;
        if (m_floats.empty())
            std::memcpy(pRequest->pvBuffer, m_samples.data() + m_at * ch, size_t(n) * ch * 2);
        else
            std::memcpy(pRequest->pvBuffer, m_floats.data() + m_at, size_t(n) * 4);
        // For C_NO_DATA the count reported next is the full amount asked although nothing was
        // written; the other results report the frames copied.
        m_at += n;
        *pulProduced = r == C_NO_DATA ? pRequest->ulCount : n;
        // A scripted end finishes the source as well, even with frames left. The end result
        // without data does not set the state here.
        if (r == C_END_OF_STREAM) m_lState = SND_k_lToolFinished;
        return r;
    }
    // Rewinds to the first frame but keeps the remaining script and the recorded pulls, so a test
    // can compare calls across a reset.
    void Reset() override {
        CTool::Reset();
        m_at = 0;
    }
    // Only notes the request; the read position does not move. GetPosition answers whatever the
    // test stored in position.
    void SetPosition(SndReal rSeconds) override { lastPosition = rSeconds; }
    float GetPosition() override { return position; }

    std::deque<Step> script;
    std::vector<uint32_t> asked;
    int pulls = 0;
    SndReal lastPosition = -1;
    float position = -1.0f;

private:
    std::vector<int16_t> m_samples;
    std::vector<float> m_floats;
    size_t m_at = 0;
};

// A renderer of the tests: stereo 16-bit output at a given rate and a
// latency the test sets; the current renderer while it lives.
class TestRenderer : public CAudioRenderer {
public:
    explicit TestRenderer(float latencySeconds = 0.0f, uint32_t channels = 2, uint32_t rate = 44100) {
        Init({SND_k_ulKindPcm16, channels, rate});
        setLatency(latencySeconds);
        // The previous renderer has to be fetched before this one takes its place, or the
        // destructor would restore a pointer to itself.
        m_pPrevious = SND_fn_pGetCurrentRenderer();
        SND_fn_vSetCurrentRenderer(this);
    }
    ~TestRenderer() override { SND_fn_vSetCurrentRenderer(m_pPrevious); }
    // Latency is held in units of 1/65536 second, so 0.25 s becomes 16384.
    void setLatency(float seconds) { m_rLatency = static_cast<SndReal>(seconds * 65536.0f); }

    // Accepts nothing but its own output format, so input with another rate, channel count or kind
    // is refused.
    bool IsInputFormatValid(const SND_tdstAudioFormat& f) override { return f == m_stFormat; }
    int32_t SetRenderingMode(int32_t) override { return 0; }
    bool IsRenderingModeSupported(int32_t) override { return false; }
    int32_t GetRenderingMode() override { return m_lRenderingMode; }
    void GetVoiceGroups(const uint32_t** pp, uint32_t* pn) override {
        *pp = nullptr;
        *pn = 0;
    }
    bool HandlesDistanceAttenuation() override { return false; }
    int32_t GetSpatialConversionMode(int32_t) override { return 0; }
    SndReal GetLatency() override { return m_rLatency; }
    uint32_t GetAudibleVoiceCount() override { return 32; }
    int32_t UpdateFrame() override { return 1; }
    void SetDefaultRollOff(const _RollOffParam*) override {}
    void SetDopplerFactor(SndReal) override {}
    void ActivateMicrophone(const void*) override {}
    void SetMicrophone(const void*) override {}
    void DeactivateMicrophone() override {}
    int32_t OnProjectLoaded() override { return 1; }
    void OnProjectUnloaded() override {}
    // Keeps the ids in call order, repeats included, for a test to compare.
    void SetReverbEffect(int32_t id) override { reverbIds.push_back(id); }
    int32_t ApplyProjectSettings(const void*) override { return 1; }
    int32_t ReservedC(uintptr_t, uintptr_t) override { return 0; }
    int32_t ReservedD(uintptr_t, uintptr_t, uintptr_t, uintptr_t) override { return 0; }
    void UnloadHardwareData(void*, bool) override {}
    int32_t BeginLoadHardwareData(const void*, void*, uint32_t, uint32_t) override { return -1; }
    int32_t ContinueLoadHardwareData(int32_t) override { return 0; }
    int32_t GetInputId() override { return 0; }

    std::vector<int32_t> reverbIds;

private:
    SndReal m_rLatency = 0;
    CAudioRenderer* m_pPrevious = nullptr;
};

}  // namespace dsptest
