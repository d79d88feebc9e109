// The resource records of every playable kind (layouts in SoundCoreWriter.h).
#include <cstring>

#include "tools/soundcore_writers/SoundCoreWriter.h"

namespace sndcorewrite {

namespace {

// Copies the float's bit pattern instead of converting its value: 1.0 becomes 0x3F800000.
uint32_t srwFloat(float f) {
    uint32_t w;
    std::memcpy(&w, &f, sizeof w);
    return w;
}
// Converts to 16.16 fixed point, cutting any finer fraction: 0.5 gives 32768 and -1.0 gives
// 0xFFFF0000. The step through int32_t is needed because converting a negative float straight to
// unsigned is undefined. The value must lie from -32768 to just under 32768 to fit.
uint32_t srwFixed(float f) { return static_cast<uint32_t>(static_cast<int32_t>(f * 65536.0f)); }
void srwPut(std::vector<uint8_t>& data, uint32_t value) {
    for (uint32_t i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
// The current size is the offset of the next byte to be put, so callers read it before they
// append.
uint32_t srwAt(const std::vector<uint8_t>& data) { return static_cast<uint32_t>(data.size()); }
Block srwHeader(uint32_t id, uint32_t kind, int32_t volume) {
    Block h = resourceHeader(id, kind);
    h.word(8, static_cast<uint32_t>(volume));
    return h;
}

}  // namespace

std::vector<uint8_t> sampleBody(const SampleRecord& r) {
    Block h = resourceHeader(r.id, 1);
    // Bytes in one 16-bit PCM frame, 4 for stereo. Zero channels count as one here, which keeps
    // the divisions below from dividing by zero, while the channel word still stores the zero.
    const uint32_t frameBytes = 2 * (r.channels ? r.channels : 1);
    h.word(16, r.dataOffset).word(20, static_cast<uint32_t>(r.volume)).word(28, r.soundData);
    h.word(40, r.streamed ? 1 : 0).word(48, r.software ? 1 : 0).word(52, r.looping ? 1 : 0);
    h.word(56, r.notification ? 1 : 0).word(64, r.notificationValue);
    // Without a given rate of bytes, 44100 Hz mono stores 88200.
    h.word(68, r.channels).word(72, r.rate).word(76, r.byteRate ? r.byteRate : r.rate * frameBytes);
    // A frame count of 0 is worked out from the bytes: 1000 attack bytes in stereo make 250
    // frames.
    h.word(80, r.attackFrames ? r.attackFrames : r.attackBytes / frameBytes).word(84, r.attackBytes);
    h.word(88, r.loopBytes / frameBytes).word(92, r.loopBytes);
    h.word(112, r.kind3D).word(124, 0xFFFFFFFFu);
    std::vector<uint8_t> data;
    // The marker pairs start right behind the four leading words, 4 * 4 = 16 bytes.
    const uint32_t pairs = 16;
    srwPut(data, r.codec);
    srwPut(data, r.markers.empty() ? 0 : pairs);
    srwPut(data, static_cast<uint32_t>(r.markers.size()));
    srwPut(data, r.effects ? 1 : 0);
    std::vector<uint8_t> names;
    // Each pair takes 8 bytes and the names follow the last pair. Two markers put the names at 32;
    // if the first is "ab", the second starts at 35, after two letters and the terminator.
    const uint32_t namesAt = pairs + static_cast<uint32_t>(r.markers.size()) * 8;
    for (const SampleRecord::Marker& m : r.markers) {
        srwPut(data, namesAt + srwAt(names));
        srwPut(data, srwFloat(m.time));
        names.insert(names.end(), m.name.begin(), m.name.end());
        names.push_back(0);
    }
    // Names are gathered apart and joined only now, because all the pairs must come before them
    // for the offsets to hold.
    data.insert(data.end(), names.begin(), names.end());
    return resourceBody(h, data);
}

std::vector<uint8_t> sequenceBody(const SequenceRecord& r) {
    Block h = srwHeader(r.id, 2, r.volume);
    h.word(28, r.loop ? 1 : 0).word(32, r.loopStart).word(36, r.loopEnd).word(40, r.loopCount);
    // The data holds nothing but the child ids, so the list offset is 0.
    h.word(44, static_cast<uint32_t>(r.children.size())).word(48, srwFloat(r.length)).word(56, 0);
    return resourceBody(h, words(r.children));
}

std::vector<uint8_t> switchBody(const SwitchRecord& r) {
    Block h = srwHeader(r.id, 3, r.volume);
    h.word(20, 0).word(24, static_cast<uint32_t>(r.choices.size()));
    h.word(32, r.variable).word(36, static_cast<uint32_t>(r.defaultValue)).word(40, r.continuous ? 1 : 0);
    std::vector<uint8_t> data;
    for (const SwitchRecord::Choice& c : r.choices) {
        srwPut(data, c.child);
        srwPut(data, static_cast<uint32_t>(c.value));
    }
    return resourceBody(h, data);
}

std::vector<uint8_t> randomBody(const RandomRecord& r) {
    Block h = srwHeader(r.id, 4, r.volume);
    // The weight is stored as a 16.16 fraction, so 0.25 becomes 16384.
    h.word(24, srwFixed(r.nothingWeight)).word(28, r.nothingMayRepeat ? 1 : 0).word(32, r.shuffle ? 1 : 0);
    h.word(52, 0).word(56, static_cast<uint32_t>(r.children.size()));
    std::vector<uint8_t> data;
    for (const RandomRecord::Child& c : r.children) {
        srwPut(data, c.child);
        srwPut(data, srwFixed(c.weight));
        srwPut(data, c.mayRepeat ? 1 : 0);
        srwPut(data, 0);
    }
    return resourceBody(h, data);
}

std::vector<uint8_t> multiLayerBody(const MultiLayerRecord& r) {
    Block h = srwHeader(r.id, 7, r.volume);
    h.word(20, 0).word(24, static_cast<uint32_t>(r.layers.size()));
    // The layer table first, then each layer's curves, then the points.
    std::vector<uint8_t> layers, curves, points;
    // A layer entry is seven words, 28 bytes, and a curve entry six words, 24 bytes. These sizes
    // must change together with the puts below.
    const uint32_t curvesAt = static_cast<uint32_t>(r.layers.size()) * 28;
    uint32_t curveCount = 0;
    // The curves of all layers are counted first, since the points start only after the last
    // curve. Two layers with one and two curves put the curves at 56 and the points at 56 + 3 * 24
    // = 128.
    for (const MultiLayerRecord::Layer& l : r.layers) curveCount += static_cast<uint32_t>(l.curves.size());
    const uint32_t pointsAt = curvesAt + curveCount * 24;
    for (const MultiLayerRecord::Layer& l : r.layers) {
        srwPut(layers, l.child);
        srwPut(layers, static_cast<uint32_t>(l.curves.size()));
        // The curves written so far belong to earlier layers, so this is where the layer's own
        // begin: 56 + 24 = 80 for the second layer of that example. A layer without curves stores
        // a count of 0 and the place where the next curve would go.
        srwPut(layers, curvesAt + srwAt(curves));
        srwPut(layers, static_cast<uint32_t>(l.switchBit));
        srwPut(layers, l.sense);
        srwPut(layers, 0);
        srwPut(layers, 0);
        for (const MultiLayerRecord::Curve& c : l.curves) {
            srwPut(curves, c.kind);
            srwPut(curves, c.parameter);
            srwPut(curves, static_cast<uint32_t>(c.points.size()));
            srwPut(curves, pointsAt + srwAt(points));
            srwPut(curves, 0);
            srwPut(curves, 0);
            for (const auto& [x, y] : c.points) {
                srwPut(points, srwFloat(x));
                srwPut(points, srwFloat(y));
            }
        }
    }
    // The joining order must match the offsets computed above: layers, curves, points.
    layers.insert(layers.end(), curves.begin(), curves.end());
    layers.insert(layers.end(), points.begin(), points.end());
    return resourceBody(h, layers);
}

std::vector<uint8_t> themeBody(const ThemeRecord& r) {
    Block h = srwHeader(r.id, 5, r.volume);
    h.word(20, r.playsOnce ? 1 : 0);
    // A time of -1.0 is stored as 0xFFFF0000.
    h.word(28, srwFixed(r.fadeTime)).word(32, r.fadeCurve).word(36, srwFixed(r.restoreTime)).word(40, r.restoreCurve);
    h.word(44, srwFloat(r.length)).word(48, r.loopStart).word(56, r.loopCount);
    h.word(60, r.transitionKind).word(64, r.trackMask).word(68, r.immediateFade ? 1 : 0);
    h.word(72, r.notification ? 1 : 0).word(84, r.notificationValue);
    std::vector<uint8_t> data;
    for (const ThemeRecord::Part& p : r.parts) {
        srwPut(data, p.part);
        srwPut(data, p.groupFlags);
        srwPut(data, p.repeat);
        srwPut(data, p.position);
        srwPut(data, 0);
    }
    h.word(76, 0).word(80, static_cast<uint32_t>(r.parts.size()));
    if (r.outro) {
        // The outro id sits right behind the parts, which take five words each, so three parts put
        // it at 60. The part count does not include it.
        h.word(52, srwAt(data));
        srwPut(data, r.outro);
    } else {
        h.word(52, 0xFFFFFFFFu);
    }
    return resourceBody(h, data);
}

std::vector<uint8_t> silenceBody(uint32_t id, float seconds, int32_t volume) {
    Block h = srwHeader(id, 8, volume);
    h.word(20, srwFloat(seconds));
    // The length is in the header and the data is empty, so the body is 128 bytes.
    return resourceBody(h, {});
}

}  // namespace sndcorewrite
