// What a device hears: buffer cursors moved to the clock, the bytes the
// device takes as its write cursor passes them, and the mix-down.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/dsound/detail/dsound_internal.h"

namespace dsound {

namespace {

// Device frames mixed at a time.
constexpr uint64_t kChunkFrames = 4096;

// The way from the listener (or the head) to a buffer, in doubles: positions
// may be any finite floats, and neither their difference nor its length may
// then leave the float range (or turn into infinities and NaNs).
struct Way {
    double x, y, z;
    double Length() const { return std::sqrt(x * x + y * y + z * z); }
};

// How far to the listener's right a 3D buffer sits: the cosine between the
// way to it and the listener's right (top x front, the layer's axes being
// left-handed), from -1 (straight left) to 1 (straight right); 0 straight
// ahead, behind, above, on the listener, or when front and top are parallel.
// A head-relative position is already in the listener's axes.
float MixSideways(const Way& way, const ListenerValues& listener, bool headRelative) {
    const double length = way.Length();
    if (!(length > 0)) return 0.0f;
    if (headRelative) return static_cast<float>(way.x / length);
    const D3DVECTOR& f = listener.front;
    const D3DVECTOR& t = listener.top;
    const double rx = double(t.y) * f.z - double(t.z) * f.y;
    const double ry = double(t.z) * f.x - double(t.x) * f.z;
    const double rz = double(t.x) * f.y - double(t.y) * f.x;
    const double right = std::sqrt(rx * rx + ry * ry + rz * rz);
    if (!(right > 0)) return 0.0f;
    const double share = (way.x * rx + way.y * ry + way.z * rz) / (length * right);
    return static_cast<float>(std::clamp(share, -1.0, 1.0));
}

// The mix-down places a 3D buffer by panning it by its direction: the near
// ear hears it at its level, the far ear up to 20 dB down for a buffer
// straight to one side.
constexpr float kMixFarEarMillibels = 2000.0f;

// The loudest sample of every mix-down of the process.
std::atomic<int> g_mixPeak{0};

void NotePeak(const int16_t* samples, size_t count) {
    int peak = 0;
    for (size_t i = 0; i < count; ++i) peak = std::max(peak, std::abs(int(samples[i])));
    peak = std::min(peak, 32767);
    int seen = g_mixPeak.load();
    while (peak > seen && !g_mixPeak.compare_exchange_weak(seen, peak)) {
    }
}

int16_t Clip(float value) {
    if (!(value > -32768.0f)) return -32768;  // NaN included
    if (value >= 32767.0f) return 32767;
    return static_cast<int16_t>(std::lrint(value));
}

}  // namespace

void Device::Sync() {
    LARGE_INTEGER now, perSecond;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&perSecond);
    if (now.QuadPart <= origin || perSecond.QuadPart <= 0) return;
    const unsigned __int128 elapsed = static_cast<uint64_t>(now.QuadPart - origin);
    const uint64_t target =
        static_cast<uint64_t>(elapsed * mixFormat.nSamplesPerSec / static_cast<uint64_t>(perSecond.QuadPart));
    if (target <= mixedFrames) return;

    const WORD channels = mixFormat.nChannels;
    const size_t keep = KeepFrames();
    float left = 1.0f, right = 1.0f;  // the primary buffer's volume and pan scale the whole mix
    if (primary) {
        const float gain = MillibelGain(primary->volume);
        left = gain * (primary->pan > 0 ? MillibelGain(-primary->pan) : 1.0f);
        right = gain * (primary->pan < 0 ? MillibelGain(primary->pan) : 1.0f);
    }
    std::vector<float> sum;
    uint64_t count = target - mixedFrames;
    while (count > 0) {
        const uint64_t n = std::min(count, kChunkFrames);
        sum.assign(n * channels, 0.0f);
        for (Buffer* buffer : buffers)
            if (buffer->Heard()) buffer->MixInto(sum.data(), n, channels, mixFormat.nSamplesPerSec);
        const size_t first = mix.size();
        for (uint64_t i = 0; i < n; ++i) {
            if (channels == 2) {
                mix.push_back(Clip(sum[2 * i] * left));
                mix.push_back(Clip(sum[2 * i + 1] * right));
            } else {
                mix.push_back(Clip(sum[i] * (left + right) * 0.5f));
            }
        }
        NotePeak(mix.data() + first, mix.size() - first);
        mixedFrames += n;
        count -= n;
        if (mix.size() > 2 * (keep + kChunkFrames) * channels) TrimMix(keep);
    }
}

void Buffer::TakeUpTo(uint64_t target) {
    const uint64_t frames = Frames();
    const uint64_t limit = looping ? absFrame + frames : frames;
    target = std::min(target, limit);
    if (target <= taken) return;
    uint64_t from = std::max(taken, target > frames ? target - frames : 0);
    taken = target;

    // The bytes an outstanding lock holds are being written: the device takes
    // what it took before there.
    std::vector<std::pair<size_t, size_t>> held;  // [begin, end) byte offsets
    for (const Outstanding& lock : locks) {
        const size_t first = static_cast<size_t>(lock.first - data.data());
        held.emplace_back(first, first + lock.firstBytes);
        if (lock.second) held.emplace_back(0, lock.secondBytes);
    }
    std::sort(held.begin(), held.end());
    const size_t align = format.nBlockAlign;
    auto copy = [&](size_t begin, size_t end) {
        for (const auto& [lockBegin, lockEnd] : held) {
            if (lockEnd <= begin || lockBegin >= end) continue;
            if (lockBegin > begin) std::copy(data.begin() + begin, data.begin() + lockBegin, heard.begin() + begin);
            begin = std::max(begin, lockEnd);
            if (begin >= end) return;
        }
        std::copy(data.begin() + begin, data.begin() + end, heard.begin() + begin);
    };
    while (from < target) {
        const uint64_t start = from % frames;
        const uint64_t length = std::min(target - from, frames - start);
        copy(start * align, (start + length) * align);
        from += length;
    }
}

void Buffer::MixInto(float* sum, uint64_t count, WORD channels, DWORD deviceRate) {
    const uint64_t frames = Frames();
    const uint64_t step = (static_cast<uint64_t>(Rate()) << 32) / deviceRate;
    const uint64_t lead = LeadFrames();

    float gain = MillibelGain(volume);
    float gainLeft = gain * (pan > 0 ? MillibelGain(-pan) : 1.0f);
    float gainRight = gain * (pan < 0 ? MillibelGain(pan) : 1.0f);
    if ((flags & DSBCAPS_CTRL3D) && values3D.mode != DS3DMODE_DISABLE) {
        // A 3D buffer has no pan control: where it is gives both sides.
        const ListenerValues& listener = device->listener;
        const bool headRelative = values3D.mode == DS3DMODE_HEADRELATIVE;
        const D3DVECTOR from = headRelative ? D3DVECTOR{0, 0, 0} : listener.position;
        const Way way{double(values3D.position.x) - from.x, double(values3D.position.y) - from.y,
                      double(values3D.position.z) - from.z};
        const double d = way.Length();
        const double m = values3D.minDistance;
        const double rolloff = listener.rolloffFactor;
        if (d > m) gain *= static_cast<float>(m / (m + rolloff * (std::min<double>(d, values3D.maxDistance) - m)));
        const float side = MixSideways(way, listener, headRelative);
        const float farEar = MillibelGain(static_cast<LONG>(std::lround(-std::fabs(side) * kMixFarEarMillibels)));
        gainLeft = gain * (side > 0 ? farEar : 1.0f);
        gainRight = gain * (side < 0 ? farEar : 1.0f);
    }

    const BYTE* bytesHeard = heard.data();
    const size_t align = format.nBlockAlign;
    const bool stereo = format.nChannels == 2;
    const bool eightBit = format.wBitsPerSample == 8;
    auto read = [&](uint64_t frame, float& l, float& r) {
        const BYTE* p = bytesHeard + frame * align;
        if (eightBit) {
            l = (static_cast<int>(p[0]) - 128) * 256.0f;
            r = stereo ? (static_cast<int>(p[1]) - 128) * 256.0f : l;
        } else {
            l = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
            r = stereo ? static_cast<int16_t>(static_cast<uint16_t>(p[2] | (p[3] << 8))) : l;
        }
    };

    // Walk in steps short enough that the device never takes a lap ahead of
    // what it still has to play.
    const uint64_t lap = std::max<uint64_t>(1, frames / 2);
    const uint64_t perStep =
        std::max<uint64_t>(1, static_cast<uint64_t>((static_cast<unsigned __int128>(lap) << 32) / step));
    uint64_t done = 0;
    while (done < count && playing) {
        const uint64_t n = std::min(count - done, perStep);
        const uint64_t reach = absFrame + ((fraction + static_cast<unsigned __int128>(step) * n) >> 32);
        TakeUpTo(reach + 2 + lead);
        for (uint64_t i = 0; i < n; ++i) {
            if (!looping && absFrame >= frames) break;
            const uint64_t here = absFrame % frames;
            float l, r;
            read(here, l, r);
            if (fraction != 0) {
                const uint64_t next = here + 1 < frames ? here + 1 : (looping ? 0 : here);
                float nl, nr;
                read(next, nl, nr);
                const float t = static_cast<float>(fraction) * (1.0f / 4294967296.0f);
                l += (nl - l) * t;
                r += (nr - r) * t;
            }
            float* out = sum + (done + i) * channels;
            if (channels == 2) {
                out[0] += l * gainLeft;
                out[1] += r * gainRight;
            } else {
                out[0] += (l * gainLeft + r * gainRight) * 0.5f;
            }
            const uint64_t moved = static_cast<uint64_t>(fraction) + step;
            absFrame += moved >> 32;
            fraction = static_cast<uint32_t>(moved);
        }
        done += n;
        if (!looping && absFrame >= frames) {
            // Played once to its end: stopped, cursors at 0.
            StopPlaying();
            stopFrame = 0;
            absFrame = 0;
            fraction = 0;
        }
    }
}

}  // namespace dsound

int DirectSoundMixPeak() { return dsound::g_mixPeak.load(); }

namespace dsound_testing {

std::vector<BYTE> WavBytes(const MixDown& mix) {
    const uint32_t dataBytes = static_cast<uint32_t>(mix.samples.size() * 2);
    std::vector<BYTE> out(44 + static_cast<size_t>(dataBytes));
    size_t at = 0;
    auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out[at++] = static_cast<BYTE>(value >> (8 * i));
    };
    auto tag = [&](const char* four) {
        for (int i = 0; i < 4; ++i) out[at++] = static_cast<BYTE>(four[i]);
    };
    tag("RIFF");
    put(36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(WAVE_FORMAT_PCM, 2);
    put(mix.channels, 2);
    put(mix.rate, 4);
    put(mix.rate * mix.channels * 2, 4);
    put(mix.channels * 2u, 2);
    put(16, 2);
    tag("data");
    put(dataBytes, 4);
    for (int16_t sample : mix.samples) put(static_cast<uint16_t>(sample), 2);
    return out;
}

bool WriteWav(const MixDown& mix, const std::string& path) {
    const std::vector<BYTE> bytes = WavBytes(mix);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace dsound_testing
