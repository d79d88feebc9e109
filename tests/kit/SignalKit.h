#pragma once
// Signals for the sound tests: generators of 16-bit and float test signals,
// and measurements of what a tool graph put out (levels in dB, the level at
// one frequency, the main frequency). Interleaved buffers carry a channel
// count and a channel index; a mono buffer uses (1, 0).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace signalkit {

constexpr double kPi = 3.14159265358979323846;

inline int16_t toSample(double v) {
    double r = std::nearbyint(v * 32767.0);
    if (r > 32767.0) r = 32767.0;
    if (r < -32768.0) r = -32768.0;
    return static_cast<int16_t>(r);
}

// A sine of amplitude `amplitude` (1.0 full scale), interleaved over `channels`
// (the same sample in each channel), starting at phase 0.
inline std::vector<int16_t> sine(double hz, double rate, size_t frames, double amplitude = 0.5,
                                 unsigned channels = 1) {
    std::vector<int16_t> out(frames * channels);
    for (size_t i = 0; i < frames; ++i) {
        const int16_t s = toSample(amplitude * std::sin(2.0 * kPi * hz * double(i) / rate));
        for (unsigned c = 0; c < channels; ++c) out[i * channels + c] = s;
    }
    return out;
}

inline std::vector<float> sineFloat(double hz, double rate, size_t frames, double amplitude = 0.5) {
    std::vector<float> out(frames);
    for (size_t i = 0; i < frames; ++i) out[i] = float(amplitude * std::sin(2.0 * kPi * hz * double(i) / rate));
    return out;
}

// Uniform white noise of the given peak amplitude, from a fixed seed.
inline std::vector<int16_t> noise(size_t samples, double amplitude = 0.5, uint32_t seed = 1) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-amplitude, amplitude);
    std::vector<int16_t> out(samples);
    for (auto& s : out) s = toSample(u(rng));
    return out;
}

// One sample of `value` at `at`, zeros elsewhere.
inline std::vector<int16_t> impulse(size_t samples, size_t at = 0, int16_t value = 32767) {
    std::vector<int16_t> out(samples, 0);
    if (at < samples) out[at] = value;
    return out;
}

// The samples of one channel as doubles in [-1, 1].
inline std::vector<double> channel(const int16_t* data, size_t frames, unsigned channels, unsigned index) {
    std::vector<double> out(frames);
    for (size_t i = 0; i < frames; ++i) out[i] = data[i * channels + index] / 32767.0;
    return out;
}
inline std::vector<double> channel(const std::vector<int16_t>& data, unsigned channels = 1, unsigned index = 0) {
    return channel(data.data(), data.size() / channels, channels, index);
}
inline std::vector<double> toDouble(const std::vector<float>& data) { return {data.begin(), data.end()}; }

// dB relative to full scale; -inf reads as -300 so comparisons stay finite.
inline double toDb(double linear) { return linear > 1e-15 ? 20.0 * std::log10(linear) : -300.0; }

inline double rmsDb(const std::vector<double>& x) {
    if (x.empty()) return -300.0;
    double sum = 0.0;
    for (double v : x) sum += v * v;
    return toDb(std::sqrt(sum / double(x.size())));
}

inline double peakDb(const std::vector<double>& x) {
    double peak = 0.0;
    for (double v : x) peak = std::max(peak, std::fabs(v));
    return toDb(peak);
}

// The amplitude of the component at `hz` (Goertzel over the whole block,
// Hann-windowed so that a tone between bins leaks little): a full-scale sine
// reads 0 dB.
inline double goertzelDb(const std::vector<double>& x, double hz, double rate) {
    const size_t n = x.size();
    if (n < 2) return -300.0;
    const double w = 2.0 * kPi * hz / rate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0, windowSum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double win = 0.5 - 0.5 * std::cos(2.0 * kPi * double(i) / double(n - 1));
        windowSum += win;
        const double s0 = x[i] * win + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double re = s1 - s2 * std::cos(w);
    const double im = s2 * std::sin(w);
    return toDb(2.0 * std::sqrt(re * re + im * im) / windowSum);
}

// The main frequency: counts rising zero crossings with linear interpolation
// between the first and the last. Good to a fraction of a hertz on clean tones
// of a few hundred periods.
inline double frequency(const std::vector<double>& x, double rate) {
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] < 0.0 && x[i] >= 0.0) {
            const double t = double(i - 1) + (-x[i - 1]) / (x[i] - x[i - 1]);
            if (first < 0.0) first = t;
            else ++crossings;
            last = t;
        }
    }
    if (crossings == 0) return 0.0;
    return rate * crossings / (last - first);
}

}  // namespace signalkit
