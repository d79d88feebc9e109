#pragma once
// Builders of sequence records (bigfile type 0x4CB1) as they are stored:
// actors with their object references, tracks with their atoms, and the
// event list. Keys are not part of the body: each key reference takes the
// next key of the entry's key table, in the order the body is read (an
// actor's key before its tracks', an atom's key at its place among its
// fields). Damaged records are made by giving out-of-range kinds or events,
// or by cutting the body.
#include <cstdint>
#include <string>
#include <vector>

namespace seqwrite {

using Bytes = std::vector<uint8_t>;

// An atom: the common header and, in fields, its per-kind word and fields
// without the keys (which live in the key table).
struct Atom {
    uint8_t kind = 3;
    uint16_t mask = 0xFFFF;
    float start = 0.0f;
    float end = 0.0f;
    std::string name = "atom";
    Bytes fields;
};
Atom aiMessage(float start, float end, uint32_t valueA, uint32_t valueB);   // one key: the message object
Atom playSequence(float start, float end, uint32_t playFlags);              // one key: the sub-sequence
Atom soundEvent(float start, float end, uint16_t exclusiveId, uint8_t eventMode, bool volumeLine,
                uint8_t eventIndex, float value, uint32_t soundFlags);      // one key: the bank
Atom flag(float start, float end);
Atom soundMix(float start, float end, uint8_t mixA, uint8_t mixB, float hold, float fade, float third);   // one key
Atom playAnim(float start, float end, float fadeTime);                      // one key: the animation
Atom stopAnim(float start, float end, float blendOut);
Atom playPostProcess(float start, float end, float fadeIn, bool hasFadeOut, float fadeOut);   // one key

struct Track {
    uint8_t kind = 0;   // 0 Standard, 1 Flag, 2 Sound
    uint32_t secondWord = 0;
    uint32_t flags = 0;   // bit 0 muted
    std::vector<Atom> atoms;
    uint8_t flagBit = 255;       // Flag tracks
    uint32_t soundFlags = 1;     // Sound tracks: bit 0 bank slot, else one key names the bank
    uint32_t bankSlot = 0;
};

struct Actor {
    uint8_t refKind = 0;   // 0 none, 1 binding id, 2 one key names a game object
    uint16_t bindingId = 0;
    std::vector<Track> tracks;
    uint32_t word = 0;
};

struct Event {
    float time;
    uint16_t atom;
    uint16_t track;
};

struct Sequence {
    float length = 1.0f;
    uint32_t storedObjectSize = 0;   // replaced by the loader
    uint32_t storedPlayDataSize = 0;
    std::vector<Actor> actors;
    // Written as given when set; otherwise the events the atoms give, sorted
    // by time, track and atom.
    bool explicitEvents = false;
    std::vector<Event> events;
};

std::vector<Event> eventsOf(const Sequence& s);
Bytes sequenceBody(const Sequence& s);

}  // namespace seqwrite
