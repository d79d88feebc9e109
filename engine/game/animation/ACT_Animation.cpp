/*
 * Turns an animation record into one memory block that holds the header, a table of track
 * pointers, the tracks, their channels and the curves. The body is read twice by the same code,
 * first to check and measure it, then to fill the block that ACT_fn_pReadAnimation allocates in
 * between. Only the optional extension has allocations of its own, so freeing and relocation
 * handle it apart from the block. The event sequence is requested by the loader once the animation
 * exists.
 */
#include "engine/game/animation/detail/ACT_Animation.h"

#include <cstring>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/game/animation/detail/ACT_Record.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"

namespace {

constexpr uint32_t kAnimExtensionEntrySize = 6;
constexpr uint32_t kAnimMatrixSize = 64;

// The alignment must be a power of two for the mask to work. Aligning 13 to 8 gives 20 with the
// low three bits cleared, which is 16; 16 stays 16.
inline uint32_t animAlign(uint32_t value, uint32_t to) { return (value + to - 1) & ~(to - 1); }

// Returns false so that a caller can report and fail in one statement.
bool refuseAnimation(const char* szReason, uint32_t ulOffset) {
    DBG_fn_vError("Animation: %s (body byte %u); the animation is not loaded\n", szReason, ulOffset);
    return false;
}

// One pass over the body. The first pass (no block) checks the record and
// sizes the block; the second fills it. Both read the same way, so the
// second cannot go where the first did not.
struct AnimBuilder {
    const uint8_t* body;
    uint32_t size;
    ACT_st_Animation* block = nullptr;  // null in the sizing pass
    uint32_t blockSize = 0;
    size_t consumed = 0;                // body bytes the pass read

    bool run() {
        ByteReader r(body, size);
        const uint8_t flags = r.u8();
        const uint8_t trackCount = r.u8();
        const uint16_t length = r.u16();
        float rate = ACT_k_DefaultRate;
        uint32_t extensionFlags = 0;
        // Without this flag the extension flags stay 0, so an extension can appear only in a
        // record that also carries a rate.
        if (flags & ACT_k_AnimHasRate) {
            rate = r.f32();
            extensionFlags = r.u32();
        }
        if (!r.ok()) return refuseAnimation("the header is cut short", static_cast<uint32_t>(r.offset()));

        // Eight bytes are reserved for each track pointer, so with three tracks the track data
        // begins 24 bytes after the header.
        uint32_t at = sizeof(ACT_st_Animation) + 8u * trackCount;
        if (block) {
            block->m_uwReferenceCount = 0;
            block->m_uwLength = length;
            block->m_ucFlags = flags;
            block->m_ucTrackCount = trackCount;
            block->m_fRate = rate;
        }
        bool visibility = false;
        for (uint32_t t = 0; t < trackCount; ++t) {
            // A curve may end at any byte, so the offset is rounded up before the next track is
            // placed. Both passes must round alike, or the second would outgrow the block.
            at = animAlign(at, 8);
            const uint32_t trackId = r.u32();
            const uint8_t kind = r.u8();
            const uint8_t channels = r.u8();
            if (!r.ok()) return refuseAnimation("a track past the data", static_cast<uint32_t>(r.offset()));
            const bool skipped = kind == ACT_k_SkippedTrackKind;
            auto* track = block ? reinterpret_cast<ACT_st_AnimTrack*>(reinterpret_cast<uint8_t*>(block) + at) : nullptr;
            if (track) {
                block->Tracks()[t] = track;
                // A skipped track keeps its place in the table as an empty track without channels,
                // so the pointer at each index below the track count is set.
                track->m_ulTrackId = skipped ? 0 : trackId;
                track->m_ucKind = skipped ? ACT_k_EmptyTrackKind : kind;
                track->m_ucChannelCount = skipped ? 0 : channels;
            }
            at += sizeof(ACT_st_AnimTrack) + (skipped ? 0u : uint32_t{channels} * sizeof(ACT_st_AnimChannel));
            for (uint32_t c = 0; c < channels; ++c) {
                const uint32_t channelId = r.u32();
                const size_t curveAt = r.offset();
                // The curve begins with two 16-bit words, and the second is the size of the data
                // after them. The first is only stepped over here; it is kept because the copy
                // starts at curveAt and takes 4 + dataSize bytes.
                r.u16();
                const uint16_t dataSize = r.u16();
                if (!r.ok() || !r.has(dataSize))
                    return refuseAnimation("a channel past the data", static_cast<uint32_t>(curveAt));
                const auto* fileCurve = reinterpret_cast<const ACT_st_Curve*>(body + curveAt);
                r.skip(dataSize);
                // The channel had to be read even for a skipped track, so that the reader reaches
                // the next one.
                if (skipped) continue;
                if (channelId == ACT_k_VisibilityChannel) visibility = true;
                ACT_st_Curve* curve = nullptr;
                // A channel with no data takes no room in the block and keeps a null curve.
                if (dataSize > 0) {
                    const char* reason = nullptr;
                    // Checked in the sizing pass only, as the filling pass sees the same bytes.
                    if (!block && !ACT_fn_bIsCurveWellFormed(fileCurve, 4u + dataSize, length, &reason))
                        return refuseAnimation(reason, static_cast<uint32_t>(curveAt));
                    at = animAlign(at, 4);
                    if (block) {
                        curve = reinterpret_cast<ACT_st_Curve*>(reinterpret_cast<uint8_t*>(block) + at);
                        std::memcpy(curve, fileCurve, 4u + dataSize);
                    }
                    at += 4u + dataSize;
                }
                if (track) track->Channels()[c] = {channelId, 0, curve};
            }
        }
        if (block) block->m_ucHasVisibility = visibility ? 1 : 0;

        if (extensionFlags & ACT_k_AnimHasExtension) {
            const size_t extensionAt = r.offset();
            const uint16_t entries = r.u16();
            // The whole extension is checked before a byte of it is used. Four entries need 4 * 6
            // + 64 = 88 bytes.
            if (!r.ok() || !r.has(size_t{entries} * kAnimExtensionEntrySize + kAnimMatrixSize))
                return refuseAnimation("an extension block past the data", static_cast<uint32_t>(extensionAt));
            if (block) {
                auto* ext = static_cast<ACT_st_AnimExtension*>(MEM_fn_pvAlloc(sizeof(ACT_st_AnimExtension)));
                std::memset(ext, 0, sizeof *ext);
                BAS_fn_vSetCapacity(&ext->m_stEntries, entries);
                for (uint32_t i = 0; i < entries; ++i) {
                    ACT_st_AnimExtensionEntry* e = BAS_fn_pAppend(&ext->m_stEntries);
                    e->m_fValue = r.f32();
                    e->m_uwValue = r.u16();
                    e->m_aucSpare[0] = e->m_aucSpare[1] = 0;
                }
                float* m = MATH_fn_pfMatrix(&ext->m_stMatrix);
                for (uint32_t i = 0; i < 16; ++i) m[i] = r.f32();
                block->m_pstExtension = ext;
            } else {
                // Skips exactly what the filling pass reads, so both passes end at the same
                // offset.
                r.skip(size_t{entries} * kAnimExtensionEntrySize + kAnimMatrixSize);
            }
        }
        blockSize = at;
        consumed = r.offset();
        return true;
    }
};

}  // namespace

ACT_st_Animation* ACT_fn_pReadAnimation(const uint8_t* pucBody, uint32_t ulSize, size_t* pulConsumed) {
    AnimBuilder sizing{pucBody, ulSize};
    if (!sizing.run()) return nullptr;
    // Written only on success; a refused body leaves the caller's value as it was.
    if (pulConsumed) *pulConsumed = sizing.consumed;
    auto* animation = static_cast<ACT_st_Animation*>(MEM_fn_pvAlloc(sizing.blockSize));
    // Pointers that the filling pass does not set, such as an absent extension, must be null,
    // because ACT_fn_vFreeAnimation and ACT_fn_vReleaseAnimation test them.
    std::memset(animation, 0, sizing.blockSize);
    AnimBuilder filling{pucBody, ulSize, animation};
    // The result can be ignored, since the sizing pass accepted the same bytes.
    filling.run();
    return animation;
}

void* ACT_fn_pLoadAnimation(int32_t lEntry, const LOA_st_LoadContext&) {
    ACT_st_RecordCopy copy;
    if (!ACT_fn_bCopyRecord(lEntry, ACT_k_AnimationType, "Animation", &copy)) return nullptr;
    // Key 0 is not the animation's; key 1 names its event sequence.
    copy.TakeKey();
    const BIG_Key eventKey = copy.TakeKey();
    size_t consumed = 0;
    ACT_st_Animation* animation = ACT_fn_pReadAnimation(copy.Body(), copy.BodySize(), &consumed);
    if (animation) ACT_fn_vCopyRead(copy, consumed);
    // The curves were copied into the animation's own block, so the record copy can go now,
    // whether or not the read succeeded.
    ACT_fn_vFreeRecordCopy(&copy);
    if (!animation) return nullptr;
    // When the request is refused the slot is set to null, so that the release does not hand on a
    // pointer that was never filled.
    if (eventKey != 0xFFFFFFFFu &&
        !LOA_fn_bRequestLoadAs(eventKey, ACT_k_EventSequenceType, LOA_k_AddReference, 0,
                               reinterpret_cast<void**>(&animation->m_pstEventSequence)))
        animation->m_pstEventSequence = nullptr;
    return animation;
}

// Tracks and curves go with the block. The event sequence is not released here;
// ACT_fn_vReleaseAnimation does that first, while the pointer can still be read.
void ACT_fn_vFreeAnimation(ACT_st_Animation* pstAnimation) {
    if (!pstAnimation) return;
    if (ACT_st_AnimExtension* ext = pstAnimation->m_pstExtension) {
        BAS_fn_vFreeArray(&ext->m_stEntries);
        MEM_fn_vFree(ext);
    }
    MEM_fn_vFree(pstAnimation);
}

void ACT_fn_vReleaseAnimation(ACT_st_Animation* pstAnimation) {
    if (!pstAnimation) return;
    if (pstAnimation->m_uwReferenceCount > 0 && --pstAnimation->m_uwReferenceCount != 0) return;
    ACT_fn_vForgetLoadedRecord(pstAnimation);
    if (pstAnimation->m_pstEventSequence) ACT_g_stServices.m_pfnReleaseSequence(pstAnimation->m_pstEventSequence);
    ACT_fn_vFreeAnimation(pstAnimation);
}

void ACT_fn_vRelocateAnimation(ACT_st_Animation* pstAnimation) {
    if (!pstAnimation || !MEM_fn_bBeginRelocation(pstAnimation)) return;
    MEM_fn_vRelocate(pstAnimation->m_pstExtension);
    if (MEM_fn_bShouldFollow(pstAnimation->m_pstExtension) && MEM_fn_bBeginRelocation(pstAnimation->m_pstExtension))
        BAS_fn_vRelocateArray(&pstAnimation->m_pstExtension->m_stEntries);
    MEM_fn_vRelocate(pstAnimation->m_pstEventSequence);
    // Track and curve pointers lie inside the block: when it moved they move
    // with it.
    for (uint32_t t = 0; t < pstAnimation->m_ucTrackCount; ++t) {
        ACT_st_AnimTrack*& track = pstAnimation->Tracks()[t];
        // The track pointer has to be corrected before its channel count and channels are read
        // through it.
        MEM_fn_vRelocate(track);
        for (uint32_t c = 0; c < track->m_ucChannelCount; ++c) MEM_fn_vRelocate(track->Channels()[c].m_pstCurve);
    }
}
