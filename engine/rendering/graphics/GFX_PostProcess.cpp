/*
 * Fills, shares, loads and edits a post-process parameter set, one record of floats, bytes and
 * mask words. A set starts from the defaults, and a stream then overwrites just the fields its
 * version carries, so the defaults must be in place before reading. New and copied sets start with
 * no references: a holder adds its own and gives it back through the release, which frees the set
 * with the last one. The accessors by id and the mask helpers work on the same record, and its
 * group bits decide which groups a block's transition takes over.
 */
#include "engine/rendering/graphics/detail/GFX_PostProcess.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"

namespace {

// Vision and blur weights from their mode: 0 both, 1 the first, 2 the second.
void postparams_vWeightsFromMode(int32_t lMode, float* pfFirst, float* pfSecond) {
    *pfFirst = lMode == 2 ? 0.0f : 1.0f;
    *pfSecond = lMode == 1 ? 0.0f : 1.0f;
}

// Maps a parameter id to the address of its float, so that the getter and the setter share one
// table and cannot disagree. Ids of integer fields and unknown ids give nullptr, which both
// callers check.
float* postparams_pfFloatField(GFX_st_PostProcessParams* s, uint32_t id) {
    switch (id) {
        case 5: return &s->m_fBlurStrengthX;
        case 6: return &s->m_fBlurStrengthY;
        case 10: return &s->m_fGroup4C;
        case 11: return &s->m_fGroup4D;
        case 12: return &s->m_fGroup4A;
        case 13: return &s->m_fGroup4B;
        case 14: return &s->m_fGroup4BlurSize;
        case 19: return &s->m_fBlurBorderSize;
        case 20: return &s->m_fDofB;
        case 36: case 37: case 38: return &s->m_afSaturation[id - 36];
        case 39: return &s->m_fGroup5A;
        case 40: return &s->m_fGroup5B;
        case 41: return &s->m_fGroup5C;
        case 42: return &s->m_fZoomCenterX;
        case 43: return &s->m_fZoomCenterY;
        case 44: return &s->m_fZoomStrength;
        case 45: return &s->m_fGroup8A;
        // Both ids reach one field, so a value written through 46 is read back through 47.
        case 46: case 47: return &s->m_fGroup8B;
        case 48: return &s->m_fGroup8D;
        case 49: return &s->m_fNearBlurAmount;
        case 50: return &s->m_fNearBlurStart;
        case 51: return &s->m_fNearBlurEnd;
        case 52: return &s->m_fFarBlurAmount;
        case 53: return &s->m_fFarBlurStart;
        case 54: return &s->m_fFarBlurEnd;
        case 55: return &s->m_fDofC;
        default:
            // Id 21 is curve value 0 and id 35 is value 14. Id 36 already belongs to the
            // saturation, so the sixteenth curve value has no id of its own.
            if (id >= 21 && id <= 35) return &s->m_afColorCurves[id - 21];
            return nullptr;
    }
}

}  // namespace

// ---- Construction and life ------------------------------------------------------------------

void GFX_fn_vResetColorCurves(GFX_st_PostProcessParams* pstSet) {
    // Gives three equal ramps of five values, 0, 63.75, 127.5, 191.25 and 255. The sixteenth
    // value, at i = 15, starts over at 0.
    for (uint32_t i = 0; i < 16; ++i) pstSet->m_afColorCurves[i] = static_cast<float>(i % 5) * 63.75f;
    for (float& saturation : pstSet->m_afSaturation) saturation = 100.0f;
}

void GFX_fn_vInitPostProcessParams(GFX_st_PostProcessParams* s) {
    // Everything not named below stays zero, including the defined and enabled masks, the flags
    // and the reference count. The clearing has to come first, or it would wipe the defaults.
    std::memset(s, 0, sizeof *s);
    s->m_fBlurStrengthX = s->m_fBlurStrengthY = 2.0f;
    s->m_ucBlurKernelX = s->m_ucBlurKernelY = 2;
    s->m_lExtraId = -1;
    s->m_fSettledBlurFactor = s->m_fBlurTransitionFactor = 1.0f;
    s->m_fGroup4A = s->m_fGroup4B = 1.0f;
    s->m_fHistoryWeight = 0.25f;
    s->m_fGroup4F = 1.0f;
    for (float& c : s->m_afFirstColor) c = 1.0f;
    s->m_fFirstColorScale = 1.0f;
    for (float& c : s->m_afSecondColor) c = 1.0f;
    s->m_fSecondColorScale = 1.0f;
    GFX_fn_vResetColorCurves(s);
    s->m_fDofFactor = 1.0f;
    s->m_fNearBlurEnd = 1.0f;
    s->m_fFarBlurStart = 1000.0f;
    s->m_fFarBlurEnd = 10000.0f;
    s->m_fBlurBorderSize = 2.0f;
    s->m_fDofB = s->m_fDofC = 1.0f;
    s->m_fZoomCenterX = s->m_fZoomCenterY = 50.0f;
    s->m_fGroup8A = 0.5f;
    s->m_fGroup8C = s->m_fGroup8D = 1.0f;
    s->m_fGroup5B = 0.5f;
    s->m_fGroup5C = 500.0f;
    s->m_fBloomThreshold = s->m_fSecondBloomThreshold = 4.0f;
    s->m_fBloomSpread = s->m_fBloomIntensity = s->m_fBloomE = 1.0f;
    s->m_fDistortionScaleX = s->m_fDistortionScaleY = 0.1f;
    s->m_fDistortionD = 1.0f;
}

// Takes the defaults and then overrides those that would still show an effect. What is not
// overridden keeps its default, such as the colour curves, the zoom centre and a bloom threshold
// of 4.
void GFX_fn_vInitNeutralPostProcessParams(GFX_st_PostProcessParams* s) {
    GFX_fn_vInitPostProcessParams(s);
    // The groups are marked defined while the enabled mask stays zero. A transition to this set
    // therefore takes the groups over and switches them off, where an undefined group would be
    // skipped.
    s->m_ulDefinedGroups = GFX_k_PostProcessAllGroups;
    s->m_fBlurStrengthX = s->m_fBlurStrengthY = 0.0f;
    s->m_ucBlurKernelX = s->m_ucBlurKernelY = 0;
    s->m_fGroup4A = s->m_fGroup4B = 0.0f;
    s->m_fHistoryWeight = 0.0f;
    s->m_fFirstColorScale = 0.0f;
    for (float& c : s->m_afSecondColor) c = 0.0f;
    s->m_fSecondColorScale = 0.0f;
    s->m_fDofFactor = 0.0f;
    s->m_fNearBlurEnd = 0.0f;
    s->m_fFarBlurStart = s->m_fFarBlurEnd = 100000.0f;
    s->m_fBlurBorderSize = 0.0f;
    s->m_fDofB = 0.0f;
    s->m_fGroup5B = s->m_fGroup5C = 0.0f;
    s->m_fBloomIntensity = s->m_fBloomE = 0.0f;
    s->m_fDistortionScaleX = s->m_fDistortionScaleY = 0.0f;
    s->m_fDistortionE = 100.0f;
    s->m_fDistortionF = 1000.0f;
}

// Returns a set with a reference count of 0, so the caller has to add a reference if it keeps the
// set. Either branch writes the whole record, so nothing of the raw allocation shows through.
GFX_st_PostProcessParams* GFX_fn_pstNewPostProcessParams(const GFX_st_PostProcessParams* pstSource) {
    auto* set = static_cast<GFX_st_PostProcessParams*>(MEM_fn_pvAlloc(sizeof(GFX_st_PostProcessParams)));
    if (pstSource)
        GFX_fn_vCopyPostProcessParams(set, pstSource);
    else
        GFX_fn_vInitPostProcessParams(set);
    return set;
}

void GFX_fn_vCopyPostProcessParams(GFX_st_PostProcessParams* pstDestination,
                                   const GFX_st_PostProcessParams* pstSource) {
    // Copying a set onto itself must not reach memcpy, which does not allow overlapping ranges.
    if (pstDestination != pstSource) std::memcpy(pstDestination, pstSource, sizeof *pstDestination);
    // The count tells who holds the source, not the destination, so it does not travel with the
    // values. The flags do travel, including the working-copy bit.
    pstDestination->m_uwRefCount = 0;
}

void GFX_fn_vAddRefPostProcessParams(GFX_st_PostProcessParams* pstSet) { ++pstSet->m_uwRefCount; }

// Drops one reference and frees the set when none is left. A count of 2 goes to 1 and the set
// stays; a count of 1 goes to 0 and the set is freed. A set that was never referenced is freed at
// once, since the test above zero keeps the count from wrapping.
void GFX_fn_vReleasePostProcessParams(GFX_st_PostProcessParams* pstSet) {
    if (!pstSet) return;
    if (pstSet->m_uwRefCount > 0) --pstSet->m_uwRefCount;
    if (pstSet->m_uwRefCount != 0) return;
    // A loaded set stays known to the loader under its key; forget it so that
    // the key loads again. A working copy was never the loader's.
    if (!(pstSet->m_ulFlags & GFX_k_PostProcessWorkingCopy) && BIG_g_pstReader)
        LOA_fn_bForgetAddress(pstSet, BIG_g_pstReader);
    MEM_fn_vFree(pstSet);
}

// ---- Loading -------------------------------------------------------------------------------------

bool GFX_fn_bReadPostProcessParams(GFX_st_PostProcessParams* s, ByteReader& in, uint32_t ulVersion) {
    // A stream newer than the last known version is read with the layout of the last one. The
    // fix-ups at the end compare the unclamped number instead.
    const uint32_t v = ulVersion > GFX_k_PostProcessLastVersion ? GFX_k_PostProcessLastVersion : ulVersion;
    // The stream has no field tags, so the order of the reads is the format. Moving a read or
    // changing its version test shifts everything after it for the affected versions.
    s->m_ulDefinedGroups = in.u32();
    if (v >= 6) s->m_ulEnabledGroups = in.u32();
    if (v >= 10) s->m_ulFlags = in.u32();
    s->m_fBlurStrengthX = in.f32();
    s->m_fBlurStrengthY = in.f32();
    // Limits the strengths from above as they are loaded; GFX_fn_vSetPostProcessParam applies no
    // such limit.
    if (s->m_fBlurStrengthX > GFX_k_PostProcessMaxBlurStrength) s->m_fBlurStrengthX = GFX_k_PostProcessMaxBlurStrength;
    if (s->m_fBlurStrengthY > GFX_k_PostProcessMaxBlurStrength) s->m_fBlurStrengthY = GFX_k_PostProcessMaxBlurStrength;
    s->m_ucBlurKernelX = in.u8();
    s->m_ucBlurKernelY = in.u8();
    if (v >= 9) s->m_lExtraId = in.i32();
    if (v >= 11) s->m_lBlurMode = in.i32();
    if (v >= 2) s->m_fGroup4A = in.f32();
    if (v >= 3) s->m_fGroup4B = in.f32();
    if (v >= 4) {
        // Three of the near and far blur values came in with version 4, between the group 4
        // fields. Version 7 adds the remaining distances further down the stream, so the blur
        // values cannot be read in one run.
        s->m_ucGroup4Switch = in.u8();
        s->m_fNearBlurAmount = in.f32();
        s->m_fFarBlurAmount = in.f32();
        s->m_fFarBlurEnd = in.f32();
    }
    if (v >= 5) s->m_fGroup4BlurSize = in.f32();
    if (v >= 11) {
        s->m_fGroup4C = in.f32();
        s->m_fGroup4D = in.f32();
    }
    if (v >= 12) {
        s->m_fGroup4F = in.f32();
        s->m_fDofC = in.f32();
    }
    if (v >= 16) s->m_fHistoryWeight = in.f32();
    if (v >= 17) s->m_fGroup4E = in.f32();
    if (v >= 1) {
        // The later additions for curves, saturation and vision mode are nested here because they
        // sit in the middle of the stream, straight after the colours, and not at its end. A
        // version 0 stream has none of this.
        for (float& c : s->m_afFirstColor) c = in.f32();
        s->m_fFirstColorScale = in.f32();
        for (float& c : s->m_afSecondColor) c = in.f32();
        s->m_fSecondColorScale = in.f32();
        s->m_fSecondBloomThreshold = in.f32();
        if (v >= 8)
            for (float& c : s->m_afColorCurves) c = in.f32();
        if (v >= 14)
            for (float& c : s->m_afSaturation) c = in.f32();
        if (v >= 18) s->m_lVisionMode = in.i32();
    }
    if (v >= 7) {
        s->m_lDofOption = in.i32();
        s->m_fNearBlurStart = in.f32();
        s->m_fNearBlurEnd = in.f32();
        s->m_fFarBlurStart = in.f32();
    }
    if (v >= 8) s->m_fBlurBorderSize = in.f32();
    if (v >= 11) s->m_fDofB = in.f32();
    if (v >= 13) {
        s->m_fZoomCenterX = in.f32();
        s->m_fZoomCenterY = in.f32();
        s->m_fZoomStrength = in.f32();
    }
    if (v >= 15) {
        s->m_fGroup8A = in.f32();
        s->m_fGroup8B = in.f32();
        s->m_fGroup8C = in.f32();
    }
    if (v >= 20) s->m_fGroup8D = in.f32();
    if (v >= 19) {
        s->m_fGroup5A = in.f32();
        s->m_fGroup5B = in.f32();
        s->m_fGroup5C = in.f32();
    }
    if (v >= 21) {
        // Not in record order: threshold, spread, value E, intensity.
        s->m_fBloomThreshold = in.f32();
        s->m_fBloomSpread = in.f32();
        s->m_fBloomE = in.f32();
        s->m_fBloomIntensity = in.f32();
    }
    if (v >= 22) {
        s->m_fDistortionScaleX = in.f32();
        s->m_fDistortionScaleY = in.f32();
        s->m_fDistortionBlur = in.f32();
        s->m_fDistortionD = in.f32();
    }
    if (v >= 23) {
        s->m_fDistortionE = in.f32();
        s->m_fDistortionF = in.f32();
    }

    // Fix-ups keyed on the stream's own version, not on the fields it reads.
    if (ulVersion < 14) {
        // These values replace what was just read: a version 5 stream, for example, has stored
        // m_fGroup4A, m_fGroup4B and m_fGroup4BlurSize, and they are dropped here.
        s->m_fGroup4A = s->m_fGroup4B = 1.0f;
        s->m_ucGroup4Switch = 0;
        s->m_fGroup4BlurSize = s->m_fGroup4C = s->m_fGroup4D = 0.0f;
        s->m_fGroup4F = s->m_fDofC = 1.0f;
        // The vision mode enters the stream only with version 18, so at this point it still has
        // the value the set came with; the default 0 gives both weights 1. The blur mode can come
        // from a stream of version 11 to 13, where mode 1 gives weights 1 and 0.
        postparams_vWeightsFromMode(s->m_lVisionMode, &s->m_afVisionWeights[0], &s->m_afVisionWeights[1]);
        postparams_vWeightsFromMode(s->m_lBlurMode, &s->m_fBlurWeightX, &s->m_fBlurWeightY);
    }
    if (ulVersion < 24) {
        // Older streams get fixed distances with both blur amounts at zero, whatever they stored
        // for them. The distances are already ordered, 3 to 5 for near and 20 to 50 for far.
        s->m_fNearBlurAmount = 0.0f;
        s->m_fNearBlurStart = 3.0f;
        s->m_fNearBlurEnd = 5.0f;
        s->m_fFarBlurAmount = 0.0f;
        s->m_fFarBlurStart = 20.0f;
        s->m_fFarBlurEnd = 50.0f;
    }
    // Before version 25 the second threshold follows the first, even though it was read from the
    // stream. For versions below 21 the first one is not in the stream, so with the defaults both
    // end up at 4.
    if (ulVersion < 25) s->m_fSecondBloomThreshold = s->m_fBloomThreshold;
    // The reads are not checked one by one, so on false the set may be partly filled and has to be
    // discarded, as the record reader does.
    return in.ok();
}

GFX_st_PostProcessParams* GFX_fn_pstReadPostProcessParamsRecord(LOA_cl_Record& roOpened, uint32_t ulKey) {
    // An empty record makes no set; in particular no version is taken from
    // whatever a previous record left under the cursor.
    if (!roOpened.ok()) {
        // A record with no bytes at all fails quietly; the message is for one that has data but
        // could not be opened properly.
        if (roOpened.size() != 0)
            DBG_fn_vError("[GFX post] post-process set %08x refused: its key list lies past the data\n", ulKey);
        return nullptr;
    }
    ByteReader& roRecord = roOpened.data();
    // The version word comes ahead of the set's own fields and must be taken off the stream before
    // the field reader runs.
    const uint32_t version = roRecord.u32();
    if (!roRecord.ok()) {
        DBG_fn_vError("[GFX post] post-process set %08x refused: no version word\n", ulKey);
        return nullptr;
    }
    // The null source asks for the defaults, which stand in for the fields an older stream lacks.
    GFX_st_PostProcessParams* set = GFX_fn_pstNewPostProcessParams(nullptr);
    if (!GFX_fn_bReadPostProcessParams(set, roRecord, version)) {
        DBG_fn_vError("[GFX post] post-process set %08x refused: its version-%u stream ends early\n", ulKey,
                      version);
        // Freed directly and not through the release, which would also ask the loader to forget an
        // address it has not been handed yet.
        MEM_fn_vFree(set);
        return nullptr;
    }
    return set;
}

// The loader's entry point for this record type. The set it returns carries no reference yet, and
// a refused record gives nullptr.
void* GFX_fn_lLoadPostProcessParams(int32_t lEntry, const LOA_st_LoadContext&) {
    LOA_cl_Record record =
        LOA_fn_oOpenRecord(lEntry, GFX_k_PostProcessParamsType, "[GFX post] post-process set", LOA_k_RecordView);
    return GFX_fn_pstReadPostProcessParamsRecord(record, record.key());
}

// ---- Parameters by id ----------------------------------------------------------------------------

float GFX_fn_fGetPostProcessParam(const GFX_st_PostProcessParams* pstSet, uint32_t ulId) {
    // The cast only lets the getter use the setter's table; the field is read and not written. An
    // id without a float reads as 0.
    const float* field = postparams_pfFloatField(const_cast<GFX_st_PostProcessParams*>(pstSet), ulId);
    return field ? *field : 0.0f;
}

void GFX_fn_vSetPostProcessParam(GFX_st_PostProcessParams* pstSet, uint32_t ulId, float fValue) {
    if (float* field = postparams_pfFloatField(pstSet, ulId)) *field = fValue;
}

// Covers the ids of masks, bytes and modes that the float table answers with nullptr. The masks
// come back as signed values with the same bits, and an unknown id gives 0, which looks the same
// as a field that is 0.
int32_t GFX_fn_lGetPostProcessIntParam(const GFX_st_PostProcessParams* s, uint32_t ulId) {
    switch (ulId) {
        case 0: return static_cast<int32_t>(s->m_ulDefinedGroups);
        case 1: return static_cast<int32_t>(s->m_ulEnabledGroups);
        case 2: return static_cast<int32_t>(s->m_ulFlags);
        case 3: return s->m_ucBlurKernelX;
        case 4: return s->m_ucBlurKernelY;
        case 8: return s->m_lBlurMode;
        case 9: return s->m_ucGroup4Switch;
        default: return 0;
    }
}

void GFX_fn_vSetPostProcessIntParam(GFX_st_PostProcessParams* s, uint32_t ulId, int32_t lValue) {
    const uint32_t word = static_cast<uint32_t>(lValue);
    switch (ulId) {
        case 0: s->m_ulDefinedGroups = word; break;
        case 1: s->m_ulEnabledGroups = word; break;
        case 2: s->m_ulFlags = word; break;
        // Only the low eight bits are kept, so 256 is stored as 0 and 300 as 44.
        case 3: s->m_ucBlurKernelX = static_cast<uint8_t>(word); break;
        case 4: s->m_ucBlurKernelY = static_cast<uint8_t>(word); break;
        case 8: s->m_lBlurMode = lValue; break;
        case 9: s->m_ucGroup4Switch = static_cast<uint8_t>(word); break;
        default: break;
    }
}

void GFX_fn_vGetPostProcessVectorParam(const GFX_st_PostProcessParams*, uint32_t ulId, float* pfOut) {
    if (ulId != GFX_k_PostProcessVectorId) GFX_fn_vClearPostProcessVector(pfOut);
}

void GFX_fn_vClearPostProcessVector(float* pfOut) { pfOut[0] = pfOut[1] = pfOut[2] = 0.0f; }

// ---- The three words -----------------------------------------------------------------------------

void GFX_fn_vSetPostProcessDefinedGroups(GFX_st_PostProcessParams* s, uint32_t ulMask, uint32_t ulValue) {
    // Clears the masked bits, then adds the value: with 0x5 stored, mask 0x3 and value 0x2 give
    // 0x6. The value is not cut to the mask, so bits it has outside the mask are set too. The two
    // setters below work alike.
    s->m_ulDefinedGroups = (s->m_ulDefinedGroups & ~ulMask) | ulValue;
}
void GFX_fn_vSetPostProcessEnabledGroups(GFX_st_PostProcessParams* s, uint32_t ulMask, uint32_t ulValue) {
    s->m_ulEnabledGroups = (s->m_ulEnabledGroups & ~ulMask) | ulValue;
}
void GFX_fn_vSetPostProcessFlags(GFX_st_PostProcessParams* s, uint32_t ulMask, uint32_t ulValue) {
    s->m_ulFlags = (s->m_ulFlags & ~ulMask) | ulValue;
}
// True as soon as one bit of the mask is set, so a mask of several groups does not ask for all of
// them. A zero mask gives false.
bool GFX_fn_bTestPostProcessDefinedGroups(const GFX_st_PostProcessParams* s, uint32_t ulMask) {
    return (s->m_ulDefinedGroups & ulMask) != 0;
}
bool GFX_fn_bTestPostProcessEnabledGroups(const GFX_st_PostProcessParams* s, uint32_t ulMask) {
    return (s->m_ulEnabledGroups & ulMask) != 0;
}
bool GFX_fn_bTestPostProcessFlags(const GFX_st_PostProcessParams* s, uint32_t ulMask) {
    return (s->m_ulFlags & ulMask) != 0;
}

// ---- Relocation ----------------------------------------------------------------------------------

void GFX_fn_vRelocatePostProcessParams(GFX_st_PostProcessParams* pstSet) { MEM_fn_bBeginRelocation(pstSet); }

// The field is relocated first because the calls after it use the pointer again. Following a set
// ends with announcing it: nothing inside a set is relocated further, unlike in a block, which
// goes on to its lists.
void GFX_fn_vRelocatePostProcessParamsRef(GFX_st_PostProcessParams** ppstField) {
    MEM_fn_vRelocate(*ppstField);
    if (MEM_fn_bShouldFollow(*ppstField)) GFX_fn_vRelocatePostProcessParams(*ppstField);
}
