/*
 * Keeps sound mixes in slots indexed by priority and sends the levels of the one in charge to the
 * sound engine. A mix adds an offset to each sound type's base level; activating one at or above
 * the top priority applies it, while a lower one waits in its slot. Suspending, clearing or
 * expiring a mix brings back another that is not suspended. Slots hold counted references, except
 * for the default mix, and a mix is freed when its last reference goes. Slots and the top priority
 * change under one mutex, and levels are applied after a function has let go of its own hold.
 */
#include "engine/audio/gamesound/detail/SND_Mix.h"

#include <cstring>
#include <string>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/audio/gamesound/detail/SND_Controls.h"
#include "engine/audio/gamesound/detail/SND_Interface.h"
#include "engine/audio/gamesound/detail/SND_LiveRecords.h"
#include "engine/audio/gamesound/detail/SND_Manager.h"
#include "engine/audio/gamesound/detail/SND_Resources.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "platform/kernel/kernel_api.h"

// A new mix has no references; the first comes when it is put into a slot. The duration of -1
// means it does not expire, and its address is noted as a live mix until it is freed.
SND_tdstSoundMix* SND_fn_poNewSoundMix() {
    auto* m = static_cast<SND_tdstSoundMix*>(MEM_fn_pvAlloc(sizeof(SND_tdstSoundMix)));
    std::memset(m, 0, sizeof(*m));
    m->fDuration = -1.0f;
    m->ucFlags = 1;
    SND_fn_vNoteLiveRecord(SND_e_LiveKind::Mix, m);
    return m;
}

// Fills the mix from the record. On false the mix may be partly written, so the caller must
// discard it, as SND_fn_pvLoadSoundMix does.
bool SND_fn_bReadSoundMix(SND_tdstSoundMix* m, ByteReader& data) {
    const uint8_t parameters = data.u8();
    const uint8_t offsets = data.u8();
    if (!data.ok()) return false;
    // Both counts are checked before the arrays are filled: entries beyond the capacity would have
    // no place, and leaving them unread would put the following fields out of step.
    if (parameters > SND_k_MixParameters || offsets > SND_k_MixOffsets) {
        DBG_fn_vError("sound mix: %u parameters and %u offsets, at most %u and %u fit; the mix is refused\n",
                      parameters, offsets, SND_k_MixParameters, SND_k_MixOffsets);
        return false;
    }
    m->ucParameterCount = parameters;
    m->ucOffsetCount = offsets;
    // Entries past the record's count are set to 0 without reading, so with a count of 2 exactly
    // two floats are taken from the stream.
    for (uint32_t i = 0; i < SND_k_MixParameters; ++i) m->afParameters[i] = i < parameters ? data.f32() : 0.0f;
    for (uint32_t i = 0; i < SND_k_MixOffsets; ++i) m->afOffsets[i] = i < offsets ? data.f32() : 0.0f;
    m->ucPriority = data.u8();
    data.skip(4);
    m->ucFlags = data.u8();
    // In the record bit 0 says that an extra byte follows; in memory it is always set. A stored
    // 0x02 is thus read without the extra byte and kept as 0x03, so the test must come before the
    // bit is set.
    if (m->ucFlags & 0x01) m->ucExtra = data.u8();
    m->ucFlags |= 0x01;
    if (!data.ok()) return false;
    // The priority is later used directly as an index into the mix slots, so a value outside them
    // cannot be accepted.
    if (m->ucPriority >= SND_k_MixSlots) {
        DBG_fn_vError("sound mix: priority %u, the slots go from 0 to %u; the mix is refused\n", m->ucPriority,
                      SND_k_MixSlots - 1);
        return false;
    }
    return true;
}

void* SND_fn_pvLoadSoundMix(int32_t lEntry, const LOA_st_LoadContext&) {
    LOA_cl_Record record = LOA_fn_oOpenRecord(lEntry, SND_k_TypeSoundMix, "sound mix");
    if (!record.ok()) return nullptr;
    ByteReader& data = record.data();
    SND_tdstSoundMix* m = SND_fn_poNewSoundMix();
    if (!SND_fn_bReadSoundMix(m, data)) {
        // A refusal over counts or priority has already printed its own message; this one is only
        // for a record that ran out of data.
        if (!data.ok()) DBG_fn_vError("sound mix: the record is cut short (%u bytes)\n", record.size());
        // Forgotten before the memory is freed, or another allocation at the same address could be
        // taken for a live mix.
        SND_fn_vForgetLiveRecord(m);
        MEM_fn_vFree(m);
        return nullptr;
    }
    return m;
}

void SND_fn_vReleaseSoundMix(SND_tdstSoundMix* m) {
    // A mix with no references is left alone; counting down from 0 would wrap the unsigned counter
    // round to its highest value.
    if (!m || m->uwReferenceCount == 0) return;
    if (--m->uwReferenceCount != 0) return;
    if (m->pvOwned) MEM_fn_vFree(m->pvOwned);
    // The loader and the live records both drop the address before the memory goes back, so
    // neither still lists it when the allocator hands it out again.
    if (BIG_g_pstReader) LOA_fn_bForgetAddress(m, BIG_g_pstReader);
    SND_fn_vForgetLiveRecord(m);
    MEM_fn_vFree(m);
}

void SND_fn_vFixUpSoundMix(SND_tdstSoundMix* m) {
    // Only the pointer held inside the mix is handled here; the table of live addresses is moved
    // by SND_fn_vRelocateLiveRecords.
    if (!m || !MEM_fn_bBeginRelocation(m)) return;
    MEM_fn_vRelocate(m->pvOwned);
}

// Copies the settings only. The reference count, active and suspended marks, clocks and owned
// memory stay the target's own, so the copy neither upsets its slot nor makes two mixes free the
// same block.
void SND_fn_vCopySoundMix(SND_tdstSoundMix* d, const SND_tdstSoundMix* s) {
    if (!d || !s || d == s) return;
    d->ucParameterCount = s->ucParameterCount;
    d->ucOffsetCount = s->ucOffsetCount;
    std::memcpy(d->afParameters, s->afParameters, sizeof(d->afParameters));
    std::memcpy(d->afOffsets, s->afOffsets, sizeof(d->afOffsets));
    d->ucPriority = s->ucPriority;
    d->ucFlags = s->ucFlags;
}

float SND_fn_fGetMixParameter(const SND_tdstSoundMix* m, uint32_t i) {
    // A missing mix or an index out of range gives 1, whereas a parameter the record did not
    // supply reads as the 0 stored for it.
    return m && i < SND_k_MixParameters ? m->afParameters[i] : 1.0f;
}

void SND_fn_vSetMixParameter(SND_tdstSoundMix* m, uint32_t i, float f) {
    if (m && i < SND_k_MixParameters) m->afParameters[i] = f;
}

float SND_fn_fGetMixTypeOffset(const SND_tdstSoundMix* m, uint32_t t) {
    return m && t < SND_k_MixOffsets ? m->afOffsets[t] : 0.0f;
}

void SND_fn_vSetMixFlag1(SND_tdstSoundMix* m, bool on) {
    if (!m) return;
    if (on) m->ucFlags |= 0x02;
    else m->ucFlags &= static_cast<uint8_t>(~0x02);
}

void SND_fn_vResetMixPriority(SND_tdstSoundMix* m) {
    // Only the field changes. A mix already in a slot is not moved, and the priority is how
    // SND_fn_vStopSoundMix finds that slot, so this belongs before activation.
    if (m) m->ucPriority = 0;
}

float SND_fn_fMixedLevel(const SND_tdstSoundMix* m, uint32_t t, float fBase) {
    const float level = fBase + SND_fn_fGetMixTypeOffset(m, t);
    // The result stays between -96 and 0: a base of -6 with an offset of -4 gives -10, -90 with
    // -20 stops at -96, and -2 with +5 stops at 0.
    return level > 0.0f ? 0.0f : level < -96.0f ? -96.0f : level;
}

// ---- Slots ---------------------------------------------------------------------------------------

namespace {

HANDLE MixMutex() {
    // A Win32 mutex may be taken again by the thread that holds it. The functions below rely on
    // this, as they call each other with the lock already held, and each wait needs its own
    // release.
    static const HANDLE h = CreateMutexA(nullptr, FALSE, nullptr);
    return h;
}

struct MixLock {
    MixLock() { SND_fn_vLockMixes(); }
    ~MixLock() { SND_fn_vUnlockMixes(); }
    MixLock(const MixLock&) = delete;
    MixLock& operator=(const MixLock&) = delete;
};

// The default mix is outside the reference counting: slots neither add nor drop a reference for
// it, so clearing a slot cannot free it.
bool MixIsDefault(const SND_cl_VeskInterface* in, const SND_tdstSoundMix* m) { return m == in->m_pstDefaultMix; }

// Every sound type to its level under the mix: type 0 through the master
// fade, the others through their sound-object types.
void MixApplyLevels(SND_cl_VeskInterface* in, const SND_tdstSoundMix* m, int8_t curve, float fade) {
    const SND_tdstSoundManagerData* d = SND_g_pstSoundManagerData;
    if (!d || !m) return;
    for (uint32_t i = 0; i < d->ucSoundTypeCount && i < SND_k_SoundTypes; ++i) {
        const float level = SND_fn_fMixedLevel(m, i, d->astSoundTypes[i].fLevel);
        if (i == 0) SND_fn_vSetMasterFadeTarget(level, fade);
        else SND_fn_vSetVolumeLineLevel(in, static_cast<uint8_t>(i), level, fade, curve);
    }
}

void MixNormalise(int8_t& curve, float& fade, int8_t highest) {
    // One bad value replaces both: curve 12 with a fade of 2 and a highest curve of 11 becomes
    // curve 0 with a fade of 0.1.
    if (curve > highest || fade < 0.0f) {
        curve = 0;
        fade = 0.1f;
    }
}

}  // namespace

void SND_fn_vLockMixes() { WaitForSingleObject(MixMutex(), INFINITE); }
void SND_fn_vUnlockMixes() { ReleaseMutex(MixMutex()); }

int32_t SND_fn_lGetTopMixPriority() {
    const SND_cl_VeskInterface* in = SND_fn_poGetInterface();
    if (!in) return 0;
    MixLock lock;
    // A stored priority outside the slots reads as 0, the lowest, so it cannot keep other mixes
    // from being applied.
    return in->m_ucTopMixPriority < SND_k_MixSlots ? in->m_ucTopMixPriority : 0;
}

void SND_fn_vSetTopMixPriority(uint32_t p) {
    SND_cl_VeskInterface* in = SND_fn_poGetInterface();
    if (!in) return;
    MixLock lock;
    in->m_ucTopMixPriority = static_cast<uint8_t>(p);
}

void SND_fn_vSetMasterFadeTarget(float level, float time) {
    SND_cl_VeskInterface* in = SND_fn_poGetInterface();
    if (!in || level > 0.0f) return;
    MixLock lock;
    in->m_fMasterFadeTarget = level;
    // The rate is the distance to the target divided by the time, which counts as at least 0.2 so
    // that a zero time cannot divide by zero. From 0 to -12 in 2 the rate is -6; with a time of 0
    // it is -60.
    in->m_fMasterFadeRate = (level - in->m_fMasterFadeLevel) / (time > 0.2f ? time : 0.2f);
}

void SND_fn_vApplySoundMixLevels(SND_tdstSoundMix* m, int8_t curve, float fade) {
    SND_cl_VeskInterface* in = SND_fn_poGetInterface();
    if (!in || !m) return;
    MixNormalise(curve, fade, 11);
    // The top priority is set without comparing it with the current one. This is how it comes down
    // again when a higher mix is suspended or cleared and a lower one takes over.
    SND_fn_vSetTopMixPriority(m->ucPriority);
    MixApplyLevels(in, m, curve, fade);
}

void SND_fn_vSetMixSlot(uint32_t p, SND_tdstSoundMix* m) {
    SND_cl_VeskInterface* in = SND_fn_poGetInterface();
    if (!in || p >= SND_k_MixSlots) return;
    MixLock lock;
    // The new reference is taken before the old one is dropped: a mix put
    // into the slot it already holds, with no other holder, must not be
    // destroyed on the way.
    if (m && !MixIsDefault(in, m)) ++m->uwReferenceCount;
    SND_tdstSoundMix* old = in->m_apstMixSlots[p];
    // A null mix is accepted and simply empties the slot, dropping the reference of the one that
    // was there.
    in->m_apstMixSlots[p] = m;
    if (old) {
        old->ucActive = 0;
        old->ucSuspended = 0;
        if (!MixIsDefault(in, old)) SND_fn_vReleaseSoundMix(old);
    }
}

void SND_fn_vActivateSoundMix(SND_tdstSoundMix* m, int8_t curve, float fade, float duration, int8_t releaseCurve,
                              float releaseFade) {
    SND_cl_VeskInterface* in = SND_fn_poGetInterface();
    if (!in || !m) return;
    bool apply = false;
    {
        // The talk mix is activated from the sound engine's threads too: the
        // mix's fields and its slot change under the mix mutex, the levels
        // are applied after it is released.
        MixLock lock;
        m->fReleaseFadeTime = releaseFade;
        m->ucReleaseCurve = static_cast<uint8_t>(releaseCurve);
        const double now = SND_fn_dGetSoundTime();
        // A mix below the top is still put into its slot but sends no levels. With the top at 5, a
        // mix of priority 3 waits there until the higher ones are suspended or cleared.
        apply = static_cast<int32_t>(m->ucPriority) >= SND_fn_lGetTopMixPriority();
        if (apply) SND_fn_vSetTopMixPriority(m->ucPriority);
        if (m->ucActive) {
            // Already active: its duration clock starts again, and at or
            // above the top its levels are applied again, so that a change
            // of the levels under it (the talk mix switched on or off)
            // reaches the sound engine.
            m->dActivationTime = now;
            m->fDuration = duration;
            SND_fn_vSetMixSlot(m->ucPriority, m);
        } else {
            if (duration > 0.0f) {
                m->dActivationTime = now;
                // With both times at 0 the length of the pause comes out as 0, so an earlier
                // suspension does not lengthen this activation.
                m->dSuspendTime = 0.0;
                m->dResumeTime = 0.0;
                m->fDuration = duration;
            } else {
                // Zero and negative durations both become -1, which SND_fn_vExpireSoundMixes
                // passes over: the mix stays until it is replaced or cleared.
                m->fDuration = -1.0f;
            }
            // Marked, then put into its slot: a mix that already held the
            // slot has its marks cleared there.
            m->ucActive = 1;
            SND_fn_vSetMixSlot(m->ucPriority, m);
        }
    }
    if (apply) MixApplyLevels(in, m, curve, fade);
}

void SND_fn_vMarkMixSuspended(SND_tdstSoundMix* m) {
    // Null is allowed because SND_fn_vSuspendAllSoundMixes passes in empty slots as they are.
    if (!m) return;
    MixLock lock;
    // Only the first suspension stamps the time. Stamping again would shorten the measured pause
    // and let the mix expire too early.
    if (m->ucSuspended) return;
    m->ucSuspended = 1;
    m->dSuspendTime = SND_fn_dGetSoundTime();
}

void SND_fn_vResumeSoundMix(SND_tdstSoundMix* m, int8_t curve, float fade) {
    SND_cl_VeskInterface* in = SND_fn_poGetInterface();
    if (!in || !m) return;
    bool apply = false;
    {
        MixLock lock;
        if (m->ucSuspended) {
            m->ucSuspended = 0;
            // The difference from dSuspendTime is the length of the pause, which the expiry check
            // takes off the mix's age.
            m->dResumeTime = SND_fn_dGetSoundTime();
        }
        apply = static_cast<int32_t>(m->ucPriority) >= SND_fn_lGetTopMixPriority();
        if (apply) SND_fn_vSetTopMixPriority(m->ucPriority);
    }
    if (apply) MixApplyLevels(in, m, curve, fade);
}

void SND_fn_vSuspendSoundMix(SND_tdstSoundMix* m, int8_t curve, float fade) {
    SND_cl_VeskInterface* in = SND_fn_poGetInterface();
    if (!in || !m) return;
    SND_tdstSoundMix* below = nullptr;
    {
        MixLock lock;
        SND_fn_vMarkMixSuspended(m);
        // Suspending a mix that is not on top changes nothing that can be heard, so only its mark
        // and time are set.
        if (static_cast<int32_t>(m->ucPriority) != SND_fn_lGetTopMixPriority()) return;
        // Goes down to the nearest filled slot that is not suspended: from priority 5, with 4
        // empty and 3 suspended, slot 2 is chosen. If none is found, the levels and the top
        // priority stay as they are.
        for (int32_t p = static_cast<int32_t>(m->ucPriority) - 1; p >= 0 && !below; --p)
            if (in->m_apstMixSlots[p] && !in->m_apstMixSlots[p]->ucSuspended) below = in->m_apstMixSlots[p];
    }
    // Levels go to the sound engine, whose callbacks may take the mix mutex:
    // never with the mix mutex held.
    if (below) SND_fn_vApplySoundMixLevels(below, curve, fade);
}

void SND_fn_vClearMixSlot(uint32_t p) {
    SND_cl_VeskInterface* in = SND_fn_poGetInterface();
    if (!in || p >= SND_k_MixSlots) return;
    SND_tdstSoundMix* next = nullptr;
    float fade = 0.0f;
    int8_t curve = 0;
    {
        MixLock lock;
        SND_tdstSoundMix* m = in->m_apstMixSlots[p];
        if (!m) return;
        // The release values are read first, because the release below may free the mix; they then
        // shape the fade to the mix that takes over.
        fade = m->fReleaseFadeTime;
        curve = static_cast<int8_t>(m->ucReleaseCurve);
        // The default mix keeps its slot, so the search that follows can still find it as the one
        // to fall back on.
        if (!MixIsDefault(in, m)) {
            in->m_apstMixSlots[p] = nullptr;
            SND_fn_vReleaseSoundMix(m);
        }
        for (int32_t q = SND_k_MixSlots - 1; q >= 0 && !next; --q)
            if (in->m_apstMixSlots[q] && !in->m_apstMixSlots[q]->ucSuspended) next = in->m_apstMixSlots[q];
    }
    if (next) SND_fn_vApplySoundMixLevels(next, curve, fade);
}

void SND_fn_vStopSoundMix(SND_tdstSoundMix* m) {
    if (!m) return;
    // Unmarked before the slot is cleared, as that may drop the last reference and free the mix. A
    // caller holding no reference of its own must not use the mix afterwards.
    m->ucActive = 0;
    SND_fn_vClearMixSlot(m->ucPriority);
}

void SND_fn_vPushSoundMix(SND_tdstSoundMix* m, int8_t curve, float fade) {
    MixNormalise(curve, fade, 11);
    // Clearing the slots also sets the top priority to 0, so the pushed mix is applied whatever
    // its own priority is.
    SND_fn_vClearAllMixSlots();
    SND_fn_vActivateSoundMix(m, curve, fade, -1.0f, 0, 0.0f);
}

// The all-slot operations leave slot 9 alone.
void SND_fn_vSuspendAllSoundMixes() {
    SND_cl_VeskInterface* in = SND_fn_poGetInterface();
    if (!in) return;
    MixLock lock;
    // Only the marks and times are set; no levels are sent, so the engine goes on with those it
    // last received.
    for (uint32_t p = 0; p + 1 < SND_k_MixSlots; ++p) SND_fn_vMarkMixSuspended(in->m_apstMixSlots[p]);
}

void SND_fn_vResumeAllSoundMixes(int8_t curve, float fade) {
    SND_cl_VeskInterface* in = SND_fn_poGetInterface();
    if (!in) return;
    // The highest curve accepted here is 1, not 11 as elsewhere in these functions, so curve 2
    // becomes 0 and the fade 0.1.
    MixNormalise(curve, fade, 1);
    // The slots are copied under the mutex and resumed after it is released, since each resume may
    // send levels to the engine. Going upwards leaves the highest mix applied last.
    SND_tdstSoundMix* slots[SND_k_MixSlots - 1];
    {
        MixLock lock;
        for (uint32_t p = 0; p + 1 < SND_k_MixSlots; ++p) slots[p] = in->m_apstMixSlots[p];
    }
    for (SND_tdstSoundMix* m : slots)
        if (m) SND_fn_vResumeSoundMix(m, curve, fade);
}

void SND_fn_vClearAllMixSlots() {
    SND_cl_VeskInterface* in = SND_fn_poGetInterface();
    if (!in) return;
    MixLock lock;
    for (uint32_t p = 0; p + 1 < SND_k_MixSlots; ++p) {
        SND_tdstSoundMix* m = in->m_apstMixSlots[p];
        if (!m || MixIsDefault(in, m)) continue;
        in->m_apstMixSlots[p] = nullptr;
        SND_fn_vReleaseSoundMix(m);
    }
    // No levels are applied here. The top goes to 0 so that the next activation, such as the one
    // in SND_fn_vPushSoundMix, is not held back by a mix that is gone.
    in->m_ucTopMixPriority = 0;
}

void SND_fn_vActivateDefaultMix() {
    SND_cl_VeskInterface* in = SND_fn_poGetInterface();
    // The duration of 0 is stored as -1, so the default mix does not expire. Its levels are
    // applied only if its priority is at or above the current top.
    if (in) SND_fn_vActivateSoundMix(in->m_pstDefaultMix, 0, 0.0f, 0.0f, 0, 0.0f);
}

void SND_fn_vResetMixTypeOffset(SND_tdstSoundMix* m, uint32_t t) {
    if (!m || t >= SND_k_MixOffsets) return;
    m->afOffsets[t] = 0.0f;
    // Type 0 is heard through the master fade, so its target is set back at once. The offsets of
    // other types take effect when the mix is next applied.
    if (t == 0) SND_fn_vSetMasterFadeTarget(0.0f, 0.2f);
}

void SND_fn_vExpireSoundMixes() {
    SND_cl_VeskInterface* in = SND_fn_poGetInterface();
    if (!in) return;
    // Slot numbers are kept rather than mixes: SND_fn_vClearMixSlot looks the slot up again under
    // the mutex and returns if it has been emptied meanwhile.
    bool expired[SND_k_MixSlots] = {};
    {
        MixLock lock;
        const double now = SND_fn_dGetSoundTime();
        for (uint32_t p = 0; p < SND_k_MixSlots; ++p) {
            SND_tdstSoundMix* m = in->m_apstMixSlots[p];
            if (!m || m->ucSuspended || m->fDuration <= 0.0f) continue;
            // The age leaves out the pause: activated at 10 for 5, suspended at 12 and resumed at
            // 15, the mix has an age of 7 - 3 = 4 at time 17 and stays, and reaches 5 at 18 and
            // expires.
            if ((now - m->dActivationTime) - (m->dResumeTime - m->dSuspendTime) < m->fDuration) continue;
            m->ucActive = 0;
            expired[p] = true;
        }
    }
    // Each clearing brings back the highest mix left, outside the mix mutex.
    for (uint32_t p = 0; p < SND_k_MixSlots; ++p)
        if (expired[p]) SND_fn_vClearMixSlot(p);
}

void SND_fn_vFireMixAction(SND_cl_MTParams* a) {
    if (!a) return;
    ++a->stHeader.ulFireCount;
    // The count is raised before the test, so the first firing sees 1 and passes; with the once
    // flag set, the second sees 2 and stops here.
    if ((a->stHeader.ucFlags & SND_k_ActionFlag_Once) && a->stHeader.ulFireCount > 1) return;
    if (a->pstMix)
        SND_fn_vActivateSoundMix(a->pstMix, static_cast<int8_t>(a->ucFadeCurve), a->fFadeTime, a->fDuration,
                                 static_cast<int8_t>(a->ucReleaseCurve), a->fReleaseFadeTime);
}
