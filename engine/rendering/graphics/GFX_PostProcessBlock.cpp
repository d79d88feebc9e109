/*
 * Blends post-process sets over time, group by group, and keeps the instances and models that
 * supply them. Starting a transition snapshots the current set as the source and copies the
 * target's groups; each update then advances the group timers and writes the blend into the
 * current set, with the neutral set standing in for a disabled side. A group's number is both its
 * bit in the masks and its index in the field table. List entries hold a reference on a shared
 * source set and own a private working copy, which the entry accessors read and change.
 */
#include "engine/rendering/graphics/detail/GFX_PostProcessBlock.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"

// One counter serves the models of all blocks. It is incremented before use, so the first model
// gets id 2, and after a release of the models the numbering goes on from 1.
uint32_t GFX_g_ulPostProcessModelCounter = 1;

namespace {

// A run of consecutive float fields of one group.
struct PostBlockFloatRun {
    // In bytes from the start of the set, while the count is in floats.
    size_t offset;
    uint32_t count;
};

// Takes the offset from the field itself, so the tables follow when fields move inside the set.
// For an array the count must match its length, since nothing here checks it.
#define POSTBLOCK_RUN(field, n) {offsetof(GFX_st_PostProcessParams, field), n}

// The float fields of each group; groups 1 and 2 have none. Bytes, modes and
// the option bit are handled beside them.
const PostBlockFloatRun kPostBlockGroup0[] = {POSTBLOCK_RUN(m_fBlurStrengthX, 1), POSTBLOCK_RUN(m_fBlurStrengthY, 1),
                                              POSTBLOCK_RUN(m_fBlurWeightX, 1), POSTBLOCK_RUN(m_fBlurWeightY, 1)};
const PostBlockFloatRun kPostBlockGroup3[] = {POSTBLOCK_RUN(m_afColorCurves, 16), POSTBLOCK_RUN(m_afSaturation, 3)};
// A float missing from its group's table is neither copied when a transition starts nor blended,
// so a new float field needs a line here. The group's switch byte is no float and is handled in
// the switch statements.
const PostBlockFloatRun kPostBlockGroup4[] = {
    POSTBLOCK_RUN(m_fGroup4A, 1),       POSTBLOCK_RUN(m_fGroup4B, 1), POSTBLOCK_RUN(m_fGroup4BlurSize, 1),
    POSTBLOCK_RUN(m_fGroup4C, 1),       POSTBLOCK_RUN(m_fGroup4D, 1), POSTBLOCK_RUN(m_fHistoryWeight, 1),
    POSTBLOCK_RUN(m_fGroup4E, 1),       POSTBLOCK_RUN(m_fGroup4F, 1)};
const PostBlockFloatRun kPostBlockGroup5[] = {POSTBLOCK_RUN(m_fGroup5A, 1), POSTBLOCK_RUN(m_fGroup5B, 1),
                                              POSTBLOCK_RUN(m_fGroup5C, 1)};
const PostBlockFloatRun kPostBlockGroup6[] = {
    POSTBLOCK_RUN(m_fDofFactor, 1),    POSTBLOCK_RUN(m_fNearBlurAmount, 1), POSTBLOCK_RUN(m_fNearBlurStart, 1),
    POSTBLOCK_RUN(m_fNearBlurEnd, 1),  POSTBLOCK_RUN(m_fFarBlurAmount, 1),  POSTBLOCK_RUN(m_fFarBlurStart, 1),
    POSTBLOCK_RUN(m_fFarBlurEnd, 1),   POSTBLOCK_RUN(m_fBlurBorderSize, 1), POSTBLOCK_RUN(m_fDofB, 1),
    POSTBLOCK_RUN(m_fDofC, 1)};
const PostBlockFloatRun kPostBlockGroup7[] = {POSTBLOCK_RUN(m_fZoomCenterX, 1), POSTBLOCK_RUN(m_fZoomCenterY, 1),
                                              POSTBLOCK_RUN(m_fZoomStrength, 1)};
const PostBlockFloatRun kPostBlockGroup8[] = {POSTBLOCK_RUN(m_fGroup8A, 1), POSTBLOCK_RUN(m_fGroup8B, 1),
                                              POSTBLOCK_RUN(m_fGroup8C, 1), POSTBLOCK_RUN(m_fGroup8D, 1)};
const PostBlockFloatRun kPostBlockGroup9[] = {
    POSTBLOCK_RUN(m_fBloomThreshold, 1), POSTBLOCK_RUN(m_fSecondBloomThreshold, 1), POSTBLOCK_RUN(m_fBloomSpread, 1),
    POSTBLOCK_RUN(m_fBloomIntensity, 1), POSTBLOCK_RUN(m_fBloomE, 1)};
const PostBlockFloatRun kPostBlockGroup10[] = {
    POSTBLOCK_RUN(m_fDistortionScaleX, 1), POSTBLOCK_RUN(m_fDistortionScaleY, 1), POSTBLOCK_RUN(m_fDistortionBlur, 1),
    POSTBLOCK_RUN(m_fDistortionD, 1),      POSTBLOCK_RUN(m_fDistortionE, 1),      POSTBLOCK_RUN(m_fDistortionF, 1)};

#undef POSTBLOCK_RUN

struct PostBlockGroupRuns {
    const PostBlockFloatRun* runs;
    uint32_t count;
};

// The count comes from the array's type, so a run added to a table is picked up without a number
// to adjust.
template <size_t N> constexpr PostBlockGroupRuns postblock_runs(const PostBlockFloatRun (&runs)[N]) {
    return {runs, static_cast<uint32_t>(N)};
}

// Indexed by group number, so the order must match the mask bits: bit 6 of a mask belongs to entry
// 6. The empty entries for groups 1 and 2 keep later groups in place, and loops over them do
// nothing.
const PostBlockGroupRuns kPostBlockGroups[GFX_k_PostProcessGroupCount] = {
    postblock_runs(kPostBlockGroup0), {nullptr, 0}, {nullptr, 0}, postblock_runs(kPostBlockGroup3),
    postblock_runs(kPostBlockGroup4), postblock_runs(kPostBlockGroup5), postblock_runs(kPostBlockGroup6),
    postblock_runs(kPostBlockGroup7), postblock_runs(kPostBlockGroup8), postblock_runs(kPostBlockGroup9),
    postblock_runs(kPostBlockGroup10)};

// The offset is in bytes, so it is added to a byte pointer; added to a float pointer it would be
// scaled by the size of a float.
float* postblock_pfAt(GFX_st_PostProcessParams* set, size_t offset) {
    return reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(set) + offset);
}
const float* postblock_pfAt(const GFX_st_PostProcessParams* set, size_t offset) {
    return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(set) + offset);
}

// The fields of one group, whole, from one set into another.
void postblock_vCopyGroup(GFX_st_PostProcessParams* to, const GFX_st_PostProcessParams* from, uint32_t group) {
    const PostBlockGroupRuns& g = kPostBlockGroups[group];
    for (uint32_t r = 0; r < g.count; ++r)
        std::memcpy(postblock_pfAt(to, g.runs[r].offset), postblock_pfAt(from, g.runs[r].offset),
                    g.runs[r].count * sizeof(float));
    // What the float table cannot describe is copied here. GFX_fn_vInterpolatePostProcessGroup has
    // a matching switch, so a new byte or mode has to go into both.
    switch (group) {
        case 0:
            to->m_ucBlurKernelX = from->m_ucBlurKernelX;
            to->m_ucBlurKernelY = from->m_ucBlurKernelY;
            to->m_lBlurMode = from->m_lBlurMode;
            break;
        case 3: to->m_lVisionMode = from->m_lVisionMode; break;
        case 4: to->m_ucGroup4Switch = from->m_ucGroup4Switch; break;
        case 10:
            // The option shares the flags word with other bits, the working-copy mark among them,
            // so only its own bits are replaced.
            to->m_ulFlags = (to->m_ulFlags & ~GFX_k_PostProcessGroup10Option) |
                            (from->m_ulFlags & GFX_k_PostProcessGroup10Option);
            break;
        default: break;
    }
}

// A kernel byte between two: the ceiling, kept inside the byte's range (a
// factor outside 0 to 1 or a NaN from odd timers must not reach the cast).
uint8_t postblock_ucLerpKernel(uint8_t from, uint8_t to, float f) {
    // From 2 to 5 at 0.5 gives 3.5 and so 4. Because of the ceiling, a fade from 0 to 2 has a
    // kernel of 1 already at factor 0.1, and a fade back to 0 keeps at least 1 until the factor
    // reaches 1.
    const float value = std::ceil(static_cast<float>(from) + (static_cast<float>(to) - static_cast<float>(from)) * f);
    // Written as a negated comparison because a NaN fails every comparison; a plain test for less
    // than zero would let it through to the cast.
    if (!(value >= 0.0f)) return 0;
    if (value >= 255.0f) return 255;
    return static_cast<uint8_t>(value);
}

// Gives back the two references each entry holds, then empties the list. The source may live on
// with other holders, while the working copy, with its single reference, is freed here.
void postblock_vReleaseEntries(BAS_st_Array<GFX_st_PostProcessEntry>* list) {
    GFX_st_PostProcessEntry* entries = BAS_fn_pGetData(list);
    for (uint32_t i = 0; i < list->m_ulCount; ++i) {
        GFX_fn_vReleasePostProcessParams(entries[i].m_pstSource);
        entries[i].m_pstSource = nullptr;
        GFX_fn_vReleasePostProcessParams(entries[i].m_pstWorkingCopy);
        entries[i].m_pstWorkingCopy = nullptr;
    }
    BAS_fn_vClearArray(list);
}

GFX_st_PostProcessParams* postblock_pstNewWorkingCopy(const GFX_st_PostProcessParams* source) {
    GFX_st_PostProcessParams* copy = GFX_fn_pstNewPostProcessParams(source);
    // The new set comes with a count of 0, so this is the entry's own reference, and the one
    // release by the entry frees the copy.
    GFX_fn_vAddRefPostProcessParams(copy);
    // Set after the copying, which overwrites the flags with the source's. The mark makes the
    // release skip the loader, which does not know this address.
    copy->m_ulFlags |= GFX_k_PostProcessWorkingCopy;
    return copy;
}

// Builds an entry that owns one reference on the source and one on a fresh copy of it, matching
// what postblock_vReleaseEntries gives back. The source must not be null; both callers check that
// first.
void postblock_vAppend(BAS_st_Array<GFX_st_PostProcessEntry>* list, uint32_t first, uint32_t second,
                       GFX_st_PostProcessParams* source) {
    GFX_st_PostProcessEntry entry;
    entry.m_ulFirstKey = first;
    entry.m_ulSecondKey = second;
    entry.m_pstWorkingCopy = postblock_pstNewWorkingCopy(source);
    GFX_fn_vAddRefPostProcessParams(source);
    entry.m_pstSource = source;
    BAS_fn_ulPushValue(list, &entry);
}

void postblock_vCopyList(BAS_st_Array<GFX_st_PostProcessEntry>* to, const BAS_st_Array<GFX_st_PostProcessEntry>* from) {
    const GFX_st_PostProcessEntry* entries = BAS_fn_pGetData(from);
    for (uint32_t i = 0; i < from->m_ulCount; ++i) {
        const GFX_st_PostProcessEntry& e = entries[i];
        GFX_st_PostProcessEntry copy = e;
        // The source stays shared between the two blocks, so the second entry needs a reference of
        // its own.
        if (copy.m_pstSource) GFX_fn_vAddRefPostProcessParams(copy.m_pstSource);
        // The working copy stays private to its entry: the copy's entry gets
        // its own, with the values the source block's copy has now.
        if (copy.m_pstWorkingCopy) copy.m_pstWorkingCopy = postblock_pstNewWorkingCopy(e.m_pstWorkingCopy);
        BAS_fn_ulPushValue(to, &copy);
    }
}

void postblock_vRelocateEntry(GFX_st_PostProcessEntry* entry) {
    GFX_fn_vRelocatePostProcessParamsRef(&entry->m_pstSource);
    GFX_fn_vRelocatePostProcessParamsRef(&entry->m_pstWorkingCopy);
}

}  // namespace

// ---- Life ----------------------------------------------------------------------------------------

void GFX_fn_vInitPostProcessBlock(GFX_st_PostProcessBlock* b) {
    GFX_fn_vInitPostProcessParams(&b->m_stCurrent);
    GFX_fn_vInitPostProcessParams(&b->m_stSource);
    GFX_fn_vInitPostProcessParams(&b->m_stTarget);
    // Two sets with the same content but different uses: the fade-out set is the target when an
    // instance stops, and the neutral set is the blend's end point for a disabled group.
    GFX_fn_vInitNeutralPostProcessParams(&b->m_stFadeOut);
    GFX_fn_vInitNeutralPostProcessParams(&b->m_stNeutral);
    for (uint32_t g = 0; g < GFX_k_PostProcessGroupCount; ++g) b->m_afElapsed[g] = b->m_afDuration[g] = 0.0f;
    // The block comes from a raw allocation, so the lists need this before any other call touches
    // them. Copying into a block releases its old entries first and therefore needs an initialised
    // destination as well.
    BAS_fn_vInitArray(&b->m_stInstances);
    BAS_fn_vInitArray(&b->m_stModels);
    b->m_ulFrameCountdown = 2;
    b->m_ucSafeCopy = 0;
    b->m_ucFreezeMotion = 0;
    for (float& value : b->m_afSunShaft) value = 0.0f;
}

GFX_st_PostProcessBlock* GFX_fn_pstCreatePostProcessBlock() {
    auto* block = static_cast<GFX_st_PostProcessBlock*>(MEM_fn_pvAlloc(sizeof(GFX_st_PostProcessBlock)));
    GFX_fn_vInitPostProcessBlock(block);
    return block;
}

// Gives back the list storage and the block, but not the references held by the entries.
// GFX_fn_vClearPostProcessEntries drops those and has to run before this while entries are left.
void GFX_fn_vDestroyPostProcessBlock(GFX_st_PostProcessBlock* pstBlock) {
    if (!pstBlock) return;
    BAS_fn_vFreeArray(&pstBlock->m_stInstances);
    BAS_fn_vFreeArray(&pstBlock->m_stModels);
    MEM_fn_vFree(pstBlock);
}

void GFX_fn_vCopyPostProcessBlock(GFX_st_PostProcessBlock* d, const GFX_st_PostProcessBlock* s) {
    if (d == s) return;
    // A byte copy would leave both blocks on one list storage and one set of
    // references: the second destroy or release would free them again.
    postblock_vReleaseEntries(&d->m_stInstances);
    postblock_vReleaseEntries(&d->m_stModels);
    // The sets inside the block live and die with it and hold no counted references, so plain
    // assignment is enough for them. The entry lists need the deeper copy further down.
    d->m_stCurrent = s->m_stCurrent;
    d->m_stSource = s->m_stSource;
    d->m_stTarget = s->m_stTarget;
    d->m_stFadeOut = s->m_stFadeOut;
    d->m_stNeutral = s->m_stNeutral;
    std::memcpy(d->m_afElapsed, s->m_afElapsed, sizeof d->m_afElapsed);
    std::memcpy(d->m_afDuration, s->m_afDuration, sizeof d->m_afDuration);
    postblock_vCopyList(&d->m_stInstances, &s->m_stInstances);
    postblock_vCopyList(&d->m_stModels, &s->m_stModels);
    // The countdown and the freeze switch come along, but m_ucSafeCopy is not copied and keeps the
    // destination's value.
    d->m_ulFrameCountdown = s->m_ulFrameCountdown;
    d->m_ucFreezeMotion = s->m_ucFreezeMotion;
    std::memcpy(d->m_afSunShaft, s->m_afSunShaft, sizeof d->m_afSunShaft);
}

void GFX_fn_vRelocatePostProcessBlock(GFX_st_PostProcessBlock* pstBlock) {
    if (!MEM_fn_bBeginRelocation(pstBlock)) return;
    BAS_fn_vRelocateArray(&pstBlock->m_stInstances, postblock_vRelocateEntry);
    BAS_fn_vRelocateArray(&pstBlock->m_stModels, postblock_vRelocateEntry);
}

// ---- Transitions ---------------------------------------------------------------------------------

void GFX_fn_vStartPostProcessTransition(GFX_st_PostProcessBlock* b, const GFX_st_PostProcessParams* pstTarget,
                                        float fTime) {
    // Without a target the three sets go back to the defaults at once and fTime is not used. Their
    // masks become zero, so the next update sees no transition.
    if (!pstTarget) {
        GFX_fn_vInitPostProcessParams(&b->m_stCurrent);
        GFX_fn_vInitPostProcessParams(&b->m_stSource);
        GFX_fn_vInitPostProcessParams(&b->m_stTarget);
        return;
    }
    GFX_st_PostProcessParams& source = b->m_stSource;
    GFX_st_PostProcessParams& target = b->m_stTarget;
    for (uint32_t g = 0; g < GFX_k_PostProcessGroupCount; ++g) {
        const uint32_t m = 1u << g;
        // Groups the target does not define keep their running transition, its timer included.
        // Several sets can so drive different groups at the same time.
        if (!(pstTarget->m_ulDefinedGroups & m)) continue;
        // A fade-out under way (or done) that the new target keeps disabled
        // is left running from where it is.
        if ((source.m_ulEnabledGroups & m) && !(target.m_ulEnabledGroups & m) && !(pstTarget->m_ulEnabledGroups & m))
            continue;
        source.m_ulDefinedGroups |= m;
        target.m_ulDefinedGroups |= m;
        // The source takes the state as shown now, not the old target. A transition interrupted
        // half-way therefore goes on from the visible values without a jump.
        source.m_ulEnabledGroups = (source.m_ulEnabledGroups & ~m) | (b->m_stCurrent.m_ulEnabledGroups & m);
        target.m_ulEnabledGroups = (target.m_ulEnabledGroups & ~m) | (pstTarget->m_ulEnabledGroups & m);
        // Update reads an elapsed time of exactly zero as the first step of a transition, so the
        // timer has to start from there.
        b->m_afElapsed[g] = 0.0f;
        b->m_afDuration[g] = fTime;
        postblock_vCopyGroup(&source, &b->m_stCurrent, g);
        postblock_vCopyGroup(&target, pstTarget, g);
    }
}

// Writes the blend of one group into the current set. Floats move gradually, while modes, switches
// and the option bit cannot be blended and take the end value from the first step, whatever the
// factor.
void GFX_fn_vInterpolatePostProcessGroup(GFX_st_PostProcessBlock* b, uint32_t ulGroup,
                                         const GFX_st_PostProcessParams* from, const GFX_st_PostProcessParams* to,
                                         float f) {
    // The group number indexes the run table, so a number past its end must not get further.
    if (ulGroup >= GFX_k_PostProcessGroupCount) return;
    GFX_st_PostProcessParams* current = &b->m_stCurrent;
    const PostBlockGroupRuns& g = kPostBlockGroups[ulGroup];
    for (uint32_t r = 0; r < g.count; ++r) {
        float* out = postblock_pfAt(current, g.runs[r].offset);
        const float* a = postblock_pfAt(from, g.runs[r].offset);
        const float* z = postblock_pfAt(to, g.runs[r].offset);
        // From 2 to 10 at 0.25 gives 4. A factor of 0 gives the start value and 1 leads to the end
        // value; the factor itself is not limited here, update does that.
        for (uint32_t i = 0; i < g.runs[r].count; ++i) out[i] = a[i] + (z[i] - a[i]) * f;
    }
    switch (ulGroup) {
        case 0:
            current->m_ucBlurKernelX = postblock_ucLerpKernel(from->m_ucBlurKernelX, to->m_ucBlurKernelX, f);
            current->m_ucBlurKernelY = postblock_ucLerpKernel(from->m_ucBlurKernelY, to->m_ucBlurKernelY, f);
            current->m_lBlurMode = to->m_lBlurMode;
            current->m_fBlurTransitionFactor = f;
            break;
        case 3: current->m_lVisionMode = to->m_lVisionMode; break;
        case 4: current->m_ucGroup4Switch = to->m_ucGroup4Switch; break;
        case 6:
            // Distances that would cross half-way come out ordered.
            if (current->m_fNearBlurEnd < current->m_fNearBlurStart) current->m_fNearBlurEnd = current->m_fNearBlurStart;
            // The three limits build on each other from near to far, so their order matters. Near
            // 5 to 3 and far 4 to 50 become near 5 to 5 and far 5 to 50: the far start is measured
            // against the near end already raised.
            if (current->m_fFarBlurStart < current->m_fNearBlurEnd) current->m_fFarBlurStart = current->m_fNearBlurEnd;
            if (current->m_fFarBlurEnd < current->m_fFarBlurStart) current->m_fFarBlurEnd = current->m_fFarBlurStart;
            break;
        case 10:
            current->m_ulFlags = (current->m_ulFlags & ~GFX_k_PostProcessGroup10Option) |
                                 (to->m_ulFlags & GFX_k_PostProcessGroup10Option);
            break;
        default: break;
    }
}

// Advances each group by one frame. Groups without a transition are passed over, except 4 and 5,
// which go through the whole body with their last end points.
void GFX_fn_vUpdatePostProcessBlock(GFX_st_PostProcessBlock* b, float fFrameTime) {
    GFX_st_PostProcessParams& current = b->m_stCurrent;
    GFX_st_PostProcessParams& source = b->m_stSource;
    GFX_st_PostProcessParams& target = b->m_stTarget;
    // A defined bit in source or target means that the group's transition is still running; it is
    // cleared on completion. Both masks are taken before the loop, so clearing bits inside it does
    // not disturb the tests.
    const uint32_t transitioning = source.m_ulDefinedGroups | target.m_ulDefinedGroups;
    const uint32_t enabled = source.m_ulEnabledGroups | target.m_ulEnabledGroups;
    for (uint32_t g = 0; g < GFX_k_PostProcessGroupCount; ++g) {
        const uint32_t m = 1u << g;
        if (!(transitioning & m) || !(enabled & m)) {
            current.m_ulDefinedGroups &= ~m;
            // Groups 4 and 5 are blended every frame, also when idle.
            if (g == 4) {
                if (b->m_ulFrameCountdown > 0) --b->m_ulFrameCountdown;
            } else if (g != 5) {
                continue;
            }
        }
        const bool fadesIn = (target.m_ulEnabledGroups & m) && !(source.m_ulEnabledGroups & m);
        // Has to stand before the frame time is added, since afterwards the first step could no
        // longer be told by its zero timer.
        if (b->m_afElapsed[g] == 0.0f && g == 4 && fadesIn) b->m_ulFrameCountdown = 2;
        b->m_afElapsed[g] += fFrameTime;
        // An effect stays on while it fades in or out.
        current.m_ulEnabledGroups = (current.m_ulEnabledGroups & ~m) | (enabled & m);
        // A duration of 0 is met on the first update, so such a transition completes at once.
        if (b->m_afDuration[g] <= b->m_afElapsed[g]) {
            // The blend further down sets the transition factor anew, so the value kept here is
            // the one left by the previous blend of group 0.
            if (g == 0) current.m_fSettledBlurFactor = current.m_fBlurTransitionFactor;
            if (g == 4 && fadesIn) b->m_ulFrameCountdown = 2;
            // On completion only the target's bit counts, which is what finally switches off an
            // effect that was fading out. The blend below still runs in this frame, so the current
            // set arrives at its end values.
            current.m_ulEnabledGroups = (current.m_ulEnabledGroups & ~m) | (target.m_ulEnabledGroups & m);
            // Only the defined bits go. The enabled bits stay, because the start of a transition
            // uses them to recognise a finished fade-out, and the blend below and the idle groups
            // 4 and 5 pick their end points by them.
            source.m_ulDefinedGroups &= ~m;
            target.m_ulDefinedGroups &= ~m;
        }
        float f = 1.0f;
        // Keeps a zero duration out of the division and jumps to the end. Otherwise 0.5 elapsed of
        // 2 gives 0.25, and the limit to 1 holds when a long frame or an idle group's growing
        // timer runs past the duration.
        if (b->m_afDuration[g] != 0.0f) {
            f = b->m_afElapsed[g] / b->m_afDuration[g];
            if (f > 1.0f) f = 1.0f;
        }
        // A disabled side is replaced by the neutral set, so an effect fades in from neutral and
        // out to it, even though the disabled side has values of its own.
        const GFX_st_PostProcessParams* from = (source.m_ulEnabledGroups & m) ? &source : &b->m_stNeutral;
        const GFX_st_PostProcessParams* to = (target.m_ulEnabledGroups & m) ? &target : &b->m_stNeutral;
        GFX_fn_vInterpolatePostProcessGroup(b, g, from, to, f);
    }
}

// ---- Instances and models ------------------------------------------------------------------------

void GFX_fn_vAddPostProcessInstance(GFX_st_PostProcessBlock* pstBlock, GFX_st_PostProcessParams* pstSource,
                                    uint32_t ulFirstKey, uint32_t ulSecondKey) {
    if (!pstSource) {
        DBG_fn_vError("[GFX post] post-process instance %08x/%08x refused: it has no parameter set\n", ulFirstKey,
                      ulSecondKey);
        return;
    }
    postblock_vAppend(&pstBlock->m_stInstances, ulFirstKey, ulSecondKey, pstSource);
}

// Removes the first entry that matches both keys, so of two instances added under the same pair
// the later one stays. Models are not searched, and a pair that is not found changes nothing.
void GFX_fn_vRemovePostProcessEntry(GFX_st_PostProcessBlock* pstBlock, uint32_t ulFirstKey, uint32_t ulSecondKey) {
    BAS_st_Array<GFX_st_PostProcessEntry>* list = &pstBlock->m_stInstances;
    GFX_st_PostProcessEntry* entries = BAS_fn_pGetData(list);
    for (uint32_t i = 0; i < list->m_ulCount; ++i) {
        GFX_st_PostProcessEntry& e = entries[i];
        if (!e.m_pstWorkingCopy || e.m_ulFirstKey != ulFirstKey || e.m_ulSecondKey != ulSecondKey) continue;
        // The references are given back while the entry is still in place; after the removal e no
        // longer names it. The index is stale then too, so the search ends there.
        GFX_fn_vReleasePostProcessParams(e.m_pstSource);
        GFX_fn_vReleasePostProcessParams(e.m_pstWorkingCopy);
        BAS_fn_vRemoveAtOrdered(list, i);
        return;
    }
}

void GFX_fn_vStopPostProcessInstance(GFX_st_PostProcessBlock* pstBlock, uint32_t ulFirstKey, uint32_t ulSecondKey,
                                     float fTime) {
    // The order matters: the stopped entry must be gone before the loop below, or it would be
    // started again. The fade-out comes next and switches the groups off, and the remaining
    // instances then claim back those they define.
    GFX_fn_vRemovePostProcessEntry(pstBlock, ulFirstKey, ulSecondKey);
    GFX_fn_vStartPostProcessTransition(pstBlock, &pstBlock->m_stFadeOut, fTime);
    const GFX_st_PostProcessEntry* entries = BAS_fn_pGetData(&pstBlock->m_stInstances);
    // Goes through the list in order, so where two instances define the same group, the later one
    // supplies the target.
    for (uint32_t i = 0; i < pstBlock->m_stInstances.m_ulCount; ++i)
        if (entries[i].m_pstWorkingCopy) GFX_fn_vStartPostProcessTransition(pstBlock, entries[i].m_pstWorkingCopy, fTime);
}

// Returns the id by which GFX_fn_pstFindPostProcessModel finds the entry, or -1 without a source.
// That search compares the first key alone, so the second is simply 0.
int32_t GFX_fn_lAddPostProcessModel(GFX_st_PostProcessBlock* pstBlock, GFX_st_PostProcessParams* pstSource) {
    if (!pstSource) return -1;
    const uint32_t id = ++GFX_g_ulPostProcessModelCounter;
    postblock_vAppend(&pstBlock->m_stModels, id, 0, pstSource);
    return static_cast<int32_t>(id);
}

void GFX_fn_vReleasePostProcessInstances(GFX_st_PostProcessBlock* pstBlock) {
    postblock_vReleaseEntries(&pstBlock->m_stInstances);
}

void GFX_fn_vReleasePostProcessModels(GFX_st_PostProcessBlock* pstBlock) {
    postblock_vReleaseEntries(&pstBlock->m_stModels);
    // Numbering starts over, so an id kept from before the release may later name a different
    // model.
    GFX_g_ulPostProcessModelCounter = 0;
}

void GFX_fn_vClearPostProcessEntries(GFX_st_PostProcessBlock* pstBlock) {
    if (!pstBlock) return;
    GFX_fn_vReleasePostProcessInstances(pstBlock);
    // A block without models leaves the counter alone, so clearing it does not restart the
    // numbering.
    if (pstBlock->m_stModels.m_ulCount) GFX_fn_vReleasePostProcessModels(pstBlock);
}

// The result points into the list's own storage, so it should not be kept across calls that add or
// release models. An unknown id gives nullptr.
GFX_st_PostProcessEntry* GFX_fn_pstFindPostProcessModel(GFX_st_PostProcessBlock* pstBlock, uint32_t ulModelId) {
    GFX_st_PostProcessEntry* entries = BAS_fn_pGetData(&pstBlock->m_stModels);
    for (uint32_t i = 0; i < pstBlock->m_stModels.m_ulCount; ++i)
        if (entries[i].m_ulFirstKey == ulModelId) return &entries[i];
    return nullptr;
}

// Reads the private copy, so it shows the changes made through this entry and not the values of
// the shared source. An entry without a copy reads as 0.
float GFX_fn_fGetPostProcessEntryParam(const GFX_st_PostProcessEntry* pstEntry, uint32_t ulId) {
    return pstEntry->m_pstWorkingCopy ? GFX_fn_fGetPostProcessParam(pstEntry->m_pstWorkingCopy, ulId) : 0.0f;
}

int32_t GFX_fn_lGetPostProcessEntryIntParam(const GFX_st_PostProcessEntry* pstEntry, uint32_t ulId) {
    return pstEntry->m_pstWorkingCopy ? GFX_fn_lGetPostProcessIntParam(pstEntry->m_pstWorkingCopy, ulId) : 0;
}

// Changes the entry's own copy, so other holders of the source do not notice. A transition already
// started has its own copy of the values and picks up the change only when it is started again
// from this entry.
void GFX_fn_vSetPostProcessEntryParam(GFX_st_PostProcessEntry* pstEntry, uint32_t ulId, float fValue) {
    if (pstEntry->m_pstWorkingCopy) GFX_fn_vSetPostProcessParam(pstEntry->m_pstWorkingCopy, ulId, fValue);
}

void GFX_fn_vSetPostProcessEntryIntParam(GFX_st_PostProcessEntry* pstEntry, uint32_t ulId, int32_t lValue) {
    if (pstEntry->m_pstWorkingCopy) GFX_fn_vSetPostProcessIntParam(pstEntry->m_pstWorkingCopy, ulId, lValue);
}

// ---- Small operations ----------------------------------------------------------------------------

void GFX_fn_vResetPostProcessCurrent(GFX_st_PostProcessBlock* b) { GFX_fn_vInitPostProcessParams(&b->m_stCurrent); }
// Also clears the source's masks, so its groups count as disabled and the blend starts from
// neutral for them.
void GFX_fn_vResetPostProcessSource(GFX_st_PostProcessBlock* b) { GFX_fn_vInitPostProcessParams(&b->m_stSource); }
void GFX_fn_vResetPostProcessTarget(GFX_st_PostProcessBlock* b) { GFX_fn_vInitPostProcessParams(&b->m_stTarget); }

// Sets back the elapsed time alone and keeps the duration. It does not mark the group as defined,
// so a finished transition is not brought back to life by it.
void GFX_fn_vRestartPostProcessGroupTime(GFX_st_PostProcessBlock* b, uint32_t ulGroup) {
    if (ulGroup < GFX_k_PostProcessGroupCount) b->m_afElapsed[ulGroup] = 0.0f;
}

void GFX_fn_vCountDownPostProcessFrames(GFX_st_PostProcessBlock* b) {
    // The counter is unsigned, so stepping below zero would wrap to a huge value.
    if (b->m_ulFrameCountdown > 0) --b->m_ulFrameCountdown;
}

void GFX_fn_vArmPostProcessCountdown(GFX_st_PostProcessBlock* b) {
    const uint32_t m = 1u << 4;
    // The same fade-in test as in the update: group 4 is on in the target and off in the source.
    // In other cases the countdown keeps its value.
    if ((b->m_stTarget.m_ulEnabledGroups & m) && !(b->m_stSource.m_ulEnabledGroups & m)) b->m_ulFrameCountdown = 2;
}
