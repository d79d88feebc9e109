#pragma once
// Animations (bigfile type 0x5C9): a list of tracks, each driving one target
// through channels, each channel one curve. The loader checks the record
// whole, then builds one heap block: the header, the track pointers, and each
// track record followed by the curves of its channels, every curve's data
// 4-byte aligned and read in place by the evaluation.
#include <cstddef>
#include <cstdint>

#include "engine/game/animation/detail/ACT_Curve.h"
#include "engine/game/animation/detail/ACT_Services.h"
#include "engine/foundation/base/BAS.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/bigfile/BIG.h"

struct SEQ_st_Sequence;

constexpr uint16_t ACT_k_AnimationType = 0x5C9;
// The sequences' record type, which an animation's event key names: the
// sequence module sits above this one and checks that the two agree.
constexpr uint16_t ACT_k_EventSequenceType = 0x4CB1;
// The Visibility channel: a kept track with it makes the animation's
// has-visibility byte 1.
constexpr uint32_t ACT_k_VisibilityChannel = 0x1ED340D0;
// Header flag: the rate and the extension flags follow the length.
constexpr uint8_t ACT_k_AnimHasRate = 0x04;
// Extension flag: an extension block follows the tracks.
constexpr uint32_t ACT_k_AnimHasExtension = 0x04;
// A file track of this kind is kept as an empty track of kind 4.
constexpr uint8_t ACT_k_SkippedTrackKind = 10;
constexpr uint8_t ACT_k_EmptyTrackKind = 4;
constexpr float ACT_k_DefaultRate = 30.0f;

struct ACT_st_AnimChannel {
    uint32_t m_ulChannelId;
    uint32_t m_ulBinding;       // the play state's binding word; the loader writes 0
    ACT_st_Curve* m_pstCurve;   // null for a channel without curve data
};

struct ACT_st_AnimTrack {
    uint32_t m_ulTrackId;
    uint8_t m_ucKind;
    uint8_t m_ucChannelCount;
    uint8_t m_aucSpare[2];
    ACT_st_AnimChannel* Channels() { return reinterpret_cast<ACT_st_AnimChannel*>(this + 1); }
    const ACT_st_AnimChannel* Channels() const { return reinterpret_cast<const ACT_st_AnimChannel*>(this + 1); }
};
static_assert(sizeof(ACT_st_AnimTrack) == 8);

struct ACT_st_AnimExtensionEntry {
    float m_fValue;
    uint16_t m_uwValue;
    uint8_t m_aucSpare[2];
};

// Stored and kept for whoever reads it; the animation code does not.
struct ACT_st_AnimExtension {
    BAS_st_Array<ACT_st_AnimExtensionEntry> m_stEntries;
    MATH_st_Matrix m_stMatrix;
};

struct ACT_st_Animation {
    uint16_t m_uwReferenceCount;
    uint16_t m_uwLength;        // frames; the last frame is length - 1
    uint8_t m_ucSpare0;
    uint8_t m_ucFlags;          // the file's header flags
    uint8_t m_ucHasVisibility;
    uint8_t m_ucSpare1;
    uint8_t m_ucTrackCount;
    uint8_t m_aucSpare2[3];
    ACT_st_AnimExtension* m_pstExtension;
    float m_fRate;
    SEQ_st_Sequence* m_pstEventSequence;

    ACT_st_AnimTrack** Tracks() { return reinterpret_cast<ACT_st_AnimTrack**>(this + 1); }
    ACT_st_AnimTrack* const* Tracks() const { return reinterpret_cast<ACT_st_AnimTrack* const*>(this + 1); }
};


// Builds an animation from a record's body (after its key table): null with
// a message naming what is wrong when the body is damaged (cut short, a
// curve that breaks the curve rules, tracks or an extension past the data).
// pulConsumed, when given, receives the body bytes read.
ACT_st_Animation* ACT_fn_pReadAnimation(const uint8_t* pucBody, uint32_t ulSize, size_t* pulConsumed = nullptr);
// The loader of type 0x5C9: the entry's key table, its body, then key 1 (the
// event sequence) requested with flag 2 into the animation.
void* ACT_fn_pLoadAnimation(int32_t lEntry, const LOA_st_LoadContext& roContext);
// Frees an animation that nothing references and the loader does not hold
// (a record the caller built, or one being released).
void ACT_fn_vFreeAnimation(ACT_st_Animation* pstAnimation);
// Drops one reference; at 0 the loader forgets the record, its event
// sequence is released and the record freed.
void ACT_fn_vReleaseAnimation(ACT_st_Animation* pstAnimation);
// Heap compaction: the extension and its array, the event-sequence pointer,
// and the track and curve pointers inside the block.
void ACT_fn_vRelocateAnimation(ACT_st_Animation* pstAnimation);
