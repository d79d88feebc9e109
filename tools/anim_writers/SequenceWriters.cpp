/*
 * Turns sequences of actors, tracks and atoms into their stored body bytes. Each atom builder
 * packs the fields of its kind into a ByteWriter, and seqAtom joins them with the kind and the
 * times. sequenceBody later writes the common header of an atom and appends those bytes as they
 * are. The event list comes from eventsOf, unless the sequence carries its own. Nothing in the
 * body is tagged, so the order and width of the writes are the format itself.
 */
#include "tools/anim_writers/detail/SequenceWriters.h"

#include <algorithm>

#include "engine/foundation/base/ByteStream.h"

namespace seqwrite {

namespace {

Atom seqAtom(uint8_t kind, float start, float end, const ByteWriter& fields) {
    Atom a;
    a.kind = kind;
    a.start = start;
    a.end = end;
    a.fields = fields.bytes();
    return a;
}

}  // namespace

Atom aiMessage(float start, float end, uint32_t valueA, uint32_t valueB) {
    ByteWriter w;
    w.u32(0);
    w.u32(valueA);
    w.u32(valueB);
    return seqAtom(0, start, end, w);
}

Atom playSequence(float start, float end, uint32_t playFlags) {
    ByteWriter w;
    w.u32(0);
    w.u32(playFlags);
    return seqAtom(1, start, end, w);
}

Atom soundEvent(float start, float end, uint16_t exclusiveId, uint8_t eventMode, bool volumeLine, uint8_t eventIndex,
                float value, uint32_t soundFlags) {
    ByteWriter w;
    // The id is widened before the shift so that it lands in the upper half. Id 3, mode 1 and
    // volumeLine set give 0x00030102.
    w.u32((uint32_t{exclusiveId} << 16) | (uint32_t{eventMode} << 8) | (volumeLine ? 2u : 0u));
    w.u16(eventIndex);
    w.f32(value);
    w.u32(soundFlags);
    return seqAtom(2, start, end, w);
}

Atom flag(float start, float end) {
    ByteWriter w;
    w.u32(0);
    return seqAtom(3, start, end, w);
}

Atom soundMix(float start, float end, uint8_t mixA, uint8_t mixB, float hold, float fade, float third) {
    ByteWriter w;
    w.u32(0);
    w.u8(mixA);
    w.u8(mixB);
    w.f32(hold);
    w.f32(fade);
    w.f32(third);
    w.u32(0);
    return seqAtom(4, start, end, w);
}

Atom playAnim(float start, float end, float fadeTime) {
    ByteWriter w;
    w.u32(0);
    w.u32(0);
    w.f32(fadeTime);
    w.f32(1.0f);
    return seqAtom(5, start, end, w);
}

Atom stopAnim(float start, float end, float blendOut) {
    ByteWriter w;
    w.u32(0);
    w.f32(blendOut);
    return seqAtom(6, start, end, w);
}

Atom playPostProcess(float start, float end, float fadeIn, bool hasFadeOut, float fadeOut) {
    ByteWriter w;
    w.u32(hasFadeOut ? 1 : 0);
    w.f32(fadeIn);
    // The record is four bytes longer with a fade-out. The first word tells a reader which form
    // follows.
    if (hasFadeOut) w.f32(fadeOut);
    w.u8(255);
    return seqAtom(7, start, end, w);
}

std::vector<Event> eventsOf(const Sequence& s) {
    std::vector<Event> events;
    // Both indices run on through the whole sequence and do not restart per actor or track. Two
    // tracks of two atoms give atoms 0 to 3.
    uint16_t track = 0, atom = 0;
    for (const Actor& a : s.actors)
        for (const Track& t : a.tracks) {
            for (const Atom& k : t.atoms) {
                events.push_back({k.start, atom, track});
                // An atom of zero length gives a single event. Otherwise its start and end share
                // the same indices, and nothing in the event marks which is which.
                if (k.end - k.start != 0.0f) events.push_back({k.end, atom, track});
                ++atom;
            }
            ++track;
        }
    std::stable_sort(events.begin(), events.end(), [](const Event& x, const Event& y) {
        if (x.time != y.time) return x.time < y.time;
        if (x.track != y.track) return x.track < y.track;
        return x.atom < y.atom;
    });
    return events;
}

Bytes sequenceBody(const Sequence& s) {
    ByteWriter w;
    w.u32(0);
    w.u32(s.storedObjectSize);
    w.u32(s.storedPlayDataSize);
    w.f32(s.length);
    w.u32(uint32_t(s.actors.size()));
    for (const Actor& a : s.actors) {
        w.u32(0);
        w.u8(a.refKind);
        // Other kinds write no id, so the body is two bytes shorter for them.
        if (a.refKind == 1) w.u16(a.bindingId);
        w.u32(uint32_t(a.tracks.size()));
        for (const Track& t : a.tracks) {
            w.u8(t.kind);
            w.u32(0);
            w.u32(t.secondWord);
            w.u32(0);
            w.u32(uint32_t(t.atoms.size()));
            for (const Atom& k : t.atoms) {
                w.u8(k.kind);
                w.u32(0);
                w.u16(k.mask);
                w.f32(k.start);
                w.f32(k.end);
                w.cstr(k.name);
                w.u32(0);
                // No length is stored for the fields. Changing an atom's kind without its fields
                // shifts everything a reader takes after them.
                w.bytes(k.fields.data(), k.fields.size());
            }
            w.cstr("track");
            w.u32(t.flags);
            // The tail depends on the kind. An out-of-range kind gets the zero word without the
            // flag byte.
            if (t.kind == 2) {
                w.u32(t.soundFlags);
                if (t.soundFlags & 1) w.u32(t.bankSlot);
            } else {
                w.u32(0);
                if (t.kind == 1) w.u8(t.flagBit);
            }
        }
        w.cstr("actor");
        w.u32(a.word);
        w.u32(0);
    }
    // Explicit events go out in the order given, neither sorted nor checked.
    const std::vector<Event> events = s.explicitEvents ? s.events : eventsOf(s);
    w.u32(uint32_t(events.size()));
    for (const Event& e : events) {
        w.f32(e.time);
        w.u16(e.atom);
        w.u16(e.track);
    }
    return w.bytes();
}

}  // namespace seqwrite
