#pragma once
// Post-process parameter sets: one complete description of the full-screen
// effects of a view (blur, colour grading, depth of field, zoom blur, bloom,
// distortion), divided into eleven groups that a view's block switches on and
// blends one by one.
//
// Sets come from the bigfile (type 16880) and belong to the loader under
// their key, or are private working copies (flag bit 31) owned by whoever
// made them; both kinds live by the same 16-bit reference count. Single
// parameters are reached by a numeric id from 0 to 55 (the AI natives and the
// block use it); ids that name no field read as 0 and ignore writes.
#include <cstdint>

#include "engine/foundation/bigfile/BIG.h"

class ByteReader;
class LOA_cl_Record;

constexpr uint16_t GFX_k_PostProcessParamsType = 16880;
// Every stream version above this one reads the same fields.
constexpr uint32_t GFX_k_PostProcessLastVersion = 23;
constexpr uint32_t GFX_k_PostProcessGroupCount = 11;
constexpr uint32_t GFX_k_PostProcessAllGroups = 0xFFFFFFFFu;
// Flags word: the option of group 10 that the frame pass reads, and the
// mark of a private working copy.
constexpr uint32_t GFX_k_PostProcessGroup10Option = 0x00000002u;
constexpr uint32_t GFX_k_PostProcessWorkingCopy = 0x80000000u;
constexpr float GFX_k_PostProcessMaxBlurStrength = 64.0f;
// Parameter ids that have a meaning of their own.
constexpr uint32_t GFX_k_PostProcessIdCount = 56;
constexpr uint32_t GFX_k_PostProcessVectorId = 15;

struct GFX_st_PostProcessParams {
    uint16_t m_uwRefCount;
    uint32_t m_ulDefinedGroups;         // groups this set takes part in as a transition target
    uint32_t m_ulEnabledGroups;         // groups switched on in this set
    uint32_t m_ulFlags;
    // Group 0: the full-screen blur.
    float m_fBlurStrengthX;
    float m_fBlurStrengthY;
    uint8_t m_ucBlurKernelX;
    uint8_t m_ucBlurKernelY;
    int32_t m_lExtraId;                 // loaded and copied only
    float m_fSettledBlurFactor;
    float m_fBlurTransitionFactor;
    float m_fBlurWeightX;
    float m_fBlurWeightY;
    int32_t m_lBlurMode;                // 0, 1 or 2
    // Group 4.
    float m_fGroup4A;
    float m_fGroup4B;
    uint8_t m_ucGroup4Switch;
    float m_fGroup4BlurSize;
    float m_fGroup4C;
    float m_fGroup4D;
    float m_fHistoryWeight;
    float m_fGroup4E;
    float m_fGroup4F;
    // Colours of no group.
    float m_afFirstColor[3];
    float m_fFirstColorScale;
    float m_afSecondColor[3];
    float m_fSecondColorScale;
    // Group 3: colour grading.
    float m_afColorCurves[16];          // red, green, blue: five control points each; the last one unused
    float m_afSaturation[3];            // percent
    int32_t m_lVisionMode;              // 0, 1 or 2
    float m_afVisionWeights[2];
    // Group 6: depth of field (view distances).
    float m_fDofFactor;
    int32_t m_lDofOption;               // loaded only
    float m_fNearBlurAmount;
    float m_fNearBlurStart;
    float m_fNearBlurEnd;
    float m_fFarBlurAmount;
    float m_fFarBlurStart;
    float m_fFarBlurEnd;
    float m_fBlurBorderSize;
    float m_fDofB;
    float m_fDofC;
    // Group 7: zoom blur.
    float m_fZoomCenterX;               // percent of the screen
    float m_fZoomCenterY;
    float m_fZoomStrength;
    // Group 8.
    float m_fGroup8A;
    float m_fGroup8B;
    float m_fGroup8C;
    float m_fGroup8D;
    // Group 5.
    float m_fGroup5A;
    float m_fGroup5B;
    float m_fGroup5C;
    // Group 9: bloom.
    float m_fBloomThreshold;
    float m_fSecondBloomThreshold;
    float m_fBloomSpread;
    float m_fBloomIntensity;
    float m_fBloomE;
    // Group 10: screen distortion.
    float m_fDistortionScaleX;
    float m_fDistortionScaleY;
    float m_fDistortionBlur;
    float m_fDistortionD;
    float m_fDistortionE;
    float m_fDistortionF;
};

// ---- Construction and life ------------------------------------------------------------------
// Clears the record and writes every default (identity curves, saturation 100).
void GFX_fn_vInitPostProcessParams(GFX_st_PostProcessParams* pstSet);
// The defaults, then the neutral values: every group defined, none enabled,
// every effect at zero strength, depth-of-field distances pushed far away.
void GFX_fn_vInitNeutralPostProcessParams(GFX_st_PostProcessParams* pstSet);
// Identity tone curves and saturation 100 on each channel.
void GFX_fn_vResetColorCurves(GFX_st_PostProcessParams* pstSet);
// A new set on the engine heap: a whole copy of the source with a reference
// count of 0, or the defaults without a source. A caller that keeps it as its
// own working copy adds a reference and sets GFX_k_PostProcessWorkingCopy.
GFX_st_PostProcessParams* GFX_fn_pstNewPostProcessParams(const GFX_st_PostProcessParams* pstSource);
// A whole copy into an existing record, whose reference count becomes 0.
void GFX_fn_vCopyPostProcessParams(GFX_st_PostProcessParams* pstDestination, const GFX_st_PostProcessParams* pstSource);
void GFX_fn_vAddRefPostProcessParams(GFX_st_PostProcessParams* pstSet);
// One reference less; at 0 the loader forgets a loaded set's address (not a
// working copy's) and the record is freed. Null does nothing.
void GFX_fn_vReleasePostProcessParams(GFX_st_PostProcessParams* pstSet);

// ---- Loading -------------------------------------------------------------------------------------
// Reads the fields that a stream of the version stores, then applies the
// fix-ups of older versions. False, with the set left partly read, when the
// stream ends before a field of its version.
bool GFX_fn_bReadPostProcessParams(GFX_st_PostProcessParams* pstSet, ByteReader& roStream, uint32_t ulVersion);
// A set from an opened record (payload: version, stream); null for an empty
// record, and null with a message for a damaged one.
GFX_st_PostProcessParams* GFX_fn_pstReadPostProcessParamsRecord(LOA_cl_Record& roRecord, uint32_t ulKey);
// The loader of type 16880.
void* GFX_fn_lLoadPostProcessParams(int32_t lEntry, const LOA_st_LoadContext& roContext);

// ---- Parameters by id ----------------------------------------------------------------------------
// Float ids 5, 6, 10 to 14, 19 to 55 (46 and 47 are one field); 0.0 otherwise.
float GFX_fn_fGetPostProcessParam(const GFX_st_PostProcessParams* pstSet, uint32_t ulId);
// Integer ids 0, 1, 2 (the three words), 3 and 4 (kernel bytes), 8 (blur
// mode), 9 (group-4 switch); 0 otherwise.
int32_t GFX_fn_lGetPostProcessIntParam(const GFX_st_PostProcessParams* pstSet, uint32_t ulId);
void GFX_fn_vSetPostProcessParam(GFX_st_PostProcessParams* pstSet, uint32_t ulId, float fValue);
// Byte fields take the low 8 bits.
void GFX_fn_vSetPostProcessIntParam(GFX_st_PostProcessParams* pstSet, uint32_t ulId, int32_t lValue);
// The vector id: the output is left as it is for id 15 (no field holds it)
// and cleared for any other id.
void GFX_fn_vGetPostProcessVectorParam(const GFX_st_PostProcessParams* pstSet, uint32_t ulId, float* pfOut);
void GFX_fn_vClearPostProcessVector(float* pfOut);

// ---- The three words -----------------------------------------------------------------------------
// Masked writes clear the mask's bits, then OR the value in; tests answer
// whether the word shares a bit with the mask.
void GFX_fn_vSetPostProcessDefinedGroups(GFX_st_PostProcessParams* pstSet, uint32_t ulMask, uint32_t ulValue);
void GFX_fn_vSetPostProcessEnabledGroups(GFX_st_PostProcessParams* pstSet, uint32_t ulMask, uint32_t ulValue);
void GFX_fn_vSetPostProcessFlags(GFX_st_PostProcessParams* pstSet, uint32_t ulMask, uint32_t ulValue);
bool GFX_fn_bTestPostProcessDefinedGroups(const GFX_st_PostProcessParams* pstSet, uint32_t ulMask);
bool GFX_fn_bTestPostProcessEnabledGroups(const GFX_st_PostProcessParams* pstSet, uint32_t ulMask);
bool GFX_fn_bTestPostProcessFlags(const GFX_st_PostProcessParams* pstSet, uint32_t ulMask);

// ---- Relocation ----------------------------------------------------------------------------------
// A set holds no pointers: its step only marks its block done.
void GFX_fn_vRelocatePostProcessParams(GFX_st_PostProcessParams* pstSet);
// A field pointing to a set: translated when it moved, and the set marked done.
void GFX_fn_vRelocatePostProcessParamsRef(GFX_st_PostProcessParams** ppstField);
