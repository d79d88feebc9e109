#pragma once
// Buffer voices: voices that play what the game hands over itself, kept by
// the voice manager in a list of their own outside the voice list and known
// to the game by a small id that is never given twice.
#include <cstdint>

#include "sound/voices/detail/SNDbufferpath.h"

struct SND_tdstBufferVoice {
    BufferPath* pPath;
    int32_t lMixerInput;  // -1 while not connected to the master mixer
    uint32_t ulId;
    SND_tdstBufferVoice* pNext;
    SND_tdstBufferVoice* pPrevious;
    void* pList;
};

// The format kinds of a buffer voice (the kind word of its format).
enum : uint32_t {
    SND_k_ulBufferVoicePcm = 1,
    SND_k_ulBufferVoiceIma = 2,
    SND_k_ulBufferVoiceOgg = 3,
};
// The buffer size recommended for an Ogg Vorbis buffer voice.
constexpr uint32_t SND_k_ulBufferVoiceOggBytes = 6144;
