/*
 * Keeps one table of shader variants for the vertex stage and one for the pixel stage, each
 * pairing a four-word key with a shader handle, and binds the variant that matches a requested
 * key. A request is copied, normalised and cut to the stage's light limit, then searched for in
 * the set. On a miss the handle comes from the shader manager's cache, or from a build whose macro
 * list is derived from the key bits, and is appended to the set. Binding sets the shader first and
 * then uploads a packed list of parameters, with curves evaluated at the given time. The macro
 * list lives in one global array that each build overwrites. A set can also be filled from a
 * stored record that carries finished shader code.
 */
#include "engine/rendering/shaders/detail/SHD_ClassicVariants.h"

#include <cstring>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/shaders/detail/SHD_ShaderManager.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/math/CRV.h"

// A null set makes the bind functions return false. The release functions reset these pointers
// only once the set has really been freed.
SHD_st_ClassicVariantSet* SHD_g_pstClassicVertexSet = nullptr;
SHD_st_ClassicVariantSet* SHD_g_pstClassicPixelSet = nullptr;
// Scratch space for one macro build at a time. classic_vBuild clears and refills it, and
// classic_lMake hands its data pointer to the shader manager straight after, so a pointer into it
// must not be kept across builds.
BAS_st_Array<D3DXMACRO> SHD_g_stClassicWorkArray{};

namespace {

// Indexes in the driver's register tables (GDRV_ShaderHandle.h).
constexpr uint32_t kClassicVsLightParams = 20;
constexpr uint32_t kClassicVsLightPositions = 21;
constexpr uint32_t kClassicVsLightDirections = 22;
constexpr uint32_t kClassicVsLightColors = 23;
constexpr uint32_t kClassicVsAmbientCube = 24;
constexpr uint32_t kClassicVsParam3 = 25;  // keys 3, 2, 1, 0 at 25 to 28
constexpr uint32_t kClassicVsTexMatrix1 = 9;
constexpr uint32_t kClassicVsTexMatrix0 = 10;
constexpr uint32_t kClassicPsParam6 = 0;
constexpr uint32_t kClassicPsParam10 = 1;
constexpr uint32_t kClassicPsLightParams = 6;
constexpr uint32_t kClassicPsLightPositions = 7;
constexpr uint32_t kClassicPsLightDirections = 8;
constexpr uint32_t kClassicPsLightColors = 9;
constexpr uint32_t kClassicPsParam3 = 10;
constexpr uint32_t kClassicPsParam1 = 11;
constexpr uint32_t kClassicPsParam0 = 12;

// Values of counts and versions.
const char* const kClassicDigits[10] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};

// The shift comes first, so the mask is given unshifted. For example word 0x1A0 with shift 5 and
// mask 0x7 gives 13 & 7 = 5.
uint32_t classic_ulField(uint32_t word, uint32_t shift, uint32_t mask) { return (word >> shift) & mask; }

// Stores the three light counts in word 0 and leaves its other bits alone. The fields hold at most
// 7 spots, 7 points and 3 directionals; a larger count loses its high bits, so 4 directionals
// would be stored as 0.
void classic_vSetCounts(SHD_st_ClassicKey* key, uint32_t spot, uint32_t point, uint32_t directional) {
    uint32_t& k0 = key->m_aulWords[0];
    // The old counts have to be cleared before the new ones are put in, or the bits would merge:
    // an old 5 and a new 2 would read back as 7.
    k0 &= ~(0x7u << SHD_C_K0SpotShift | 0x7u << SHD_C_K0PointShift | 0x3u << SHD_C_K0DirectionalShift);
    k0 |= (spot & 0x7) << SHD_C_K0SpotShift | (point & 0x7) << SHD_C_K0PointShift |
          (directional & 0x3) << SHD_C_K0DirectionalShift;
}

uint32_t classic_ulMin(uint32_t a, uint32_t b) { return a < b ? a : b; }

IDirect3DDevice9* classic_pDevice() {
    return GDRV_g_pstDriver ? GDRV_g_pstDriver->m_pstDevice : nullptr;
}

// A negative table entry is taken as "no register": the vector setters skip it and
// classic_ucRegisterByte turns it into 255.
int32_t classic_lVertexRegister(uint32_t index) { return GDRV_g_alVertexRegisters[index]; }
int32_t classic_lPixelRegister(uint32_t index) { return GDRV_g_alPixelRegisters[index]; }

// Parameter entries hold their register in one byte, with 255 kept as the mark for none, so 254 is
// the highest usable register. Both -1 and 300 become 255, which classic_vUpload skips.
uint8_t classic_ucRegisterByte(int32_t reg) { return reg < 0 || reg > 254 ? 255 : static_cast<uint8_t>(reg); }

// Writes one four-float vector at the table's base register plus the slot: base 40 and slot 2
// reach register 42. A null vector or a missing register or device leaves the constant as it was.
// The slot is not compared with the light limit here, so the caller has to keep it inside the
// array.
void classic_vVertexVector(uint32_t tableIndex, uint32_t slot, const float* v) {
    const int32_t base = classic_lVertexRegister(tableIndex);
    if (base < 0 || !v || !GDRV_g_pstDriver || !GDRV_g_pstDriver->m_pstDevice) return;
    GDRV_fn_vSetVertexShaderConstantF(GDRV_g_pstDriver, static_cast<uint32_t>(base) + slot, v, 1);
}

void classic_vPixelVector(uint32_t tableIndex, uint32_t slot, const float* v) {
    const int32_t base = classic_lPixelRegister(tableIndex);
    if (base < 0 || !v || !GDRV_g_pstDriver || !GDRV_g_pstDriver->m_pstDevice) return;
    GDRV_fn_vSetPixelShaderConstantF(GDRV_g_pstDriver, static_cast<uint32_t>(base) + slot, v, 1);
}

}  // namespace

// The match is exact over all four words, so two requests for the same variant only meet if both
// were normalised first.
bool SHD_fn_bSameClassicKey(const SHD_st_ClassicKey& a, const SHD_st_ClassicKey& b) {
    return a.m_aulWords[0] == b.m_aulWords[0] && a.m_aulWords[1] == b.m_aulWords[1] &&
           a.m_aulWords[2] == b.m_aulWords[2] && a.m_aulWords[3] == b.m_aulWords[3];
}

// The braces fill the struct in the order spot, point, directional, the same order the clamps rely
// on when they write {budget, 0, 0}.
SHD_st_ClassicLightCounts SHD_fn_stClassicLightCounts(const SHD_st_ClassicKey& stKey) {
    const uint32_t k0 = stKey.m_aulWords[0];
    return {classic_ulField(k0, SHD_C_K0SpotShift, 0x7), classic_ulField(k0, SHD_C_K0PointShift, 0x7),
            classic_ulField(k0, SHD_C_K0DirectionalShift, 0x3)};
}

uint32_t SHD_fn_ulVertexLightMax() { return GDRV_g_ulVertexRegisterCacheCount; }
uint32_t SHD_fn_ulPixelLightMax() { return GDRV_g_ulPixelRegisterCacheCount; }

// ---- Normalisation -----------------------------------------------------------------------------------------

void SHD_fn_vNormalizeClassicKey(SHD_st_ClassicKey* pstKey) {
    // Brings keys that should share a shader to the same bits, working in place. The order of the
    // steps counts, because a later line can set again what an earlier one cleared.
    uint32_t& k0 = pstKey->m_aulWords[0];
    const uint32_t k2 = pstKey->m_aulWords[2];
    const uint32_t skinning = classic_ulField(k2, 3, 0x3);
    // Skinning values 2 and 3 are the ones that produce USE_SKIN. With skinning 2 and bit 16 of
    // word 2 set, the vertex colour bit is cleared here and then set again by the next line, so
    // bit 16 wins.
    if (skinning >= 2 || (k0 & SHD_C_K0NoAmbient)) k0 &= ~SHD_C_K0VertexColor;
    if (k2 & (1u << 16)) k0 |= SHD_C_K0VertexColor;
    // Bit 21 turns into USE_TC1ANIMATION in the vertex macros and survives only together with bit
    // 17.
    if (!(k0 & (1u << 17))) k0 &= ~(1u << 21);
    // Bit 27 turns into USE_PSFOG, so either of the two map bits keeps that macro out of the list.
    if (k0 & (SHD_C_K0IntelMapWall | SHD_C_K0IntelMapFloor)) k0 &= ~(1u << 27);
}

// Cuts the light counts until their sum is at most ulMax, keeping spots first, then points, then
// directionals. With ulMax 4 and counts 2, 3, 1 the budget is 4: both spots stay, points drop to 2
// and the directional goes.
void SHD_fn_vClampVertexKeyLightsTo(SHD_st_ClassicKey* pstKey, uint32_t ulMax) {
    uint32_t* w = pstKey->m_aulWords;
    // The sun shadow bit has no meaning without an applied shadow map. Clearing it keeps such keys
    // from splitting into two variants.
    if (!(w[2] & SHD_C_K2ApplyShadowMap)) w[2] &= ~SHD_C_K2SunShadow;
    SHD_st_ClassicLightCounts c = SHD_fn_stClassicLightCounts(*pstKey);
    c.m_ulSpot = classic_ulMin(c.m_ulSpot, ulMax);
    c.m_ulPoint = classic_ulMin(c.m_ulPoint, ulMax);
    c.m_ulDirectional = classic_ulMin(c.m_ulDirectional, ulMax);
    const uint32_t budget = classic_ulMin(c.m_ulSpot + c.m_ulPoint + c.m_ulDirectional, ulMax);
    if (budget > 0 && (w[0] & SHD_C_K0Specular)) w[1] |= SHD_C_K1VertexSpecular;
    // Spots must be tested first because the counts are unsigned: with more spots than budget,
    // budget - m_ulSpot in the next test would wrap to a huge number. A budget of 0 also ends
    // here, with all counts at 0.
    if (c.m_ulSpot >= budget) {
        c = {budget, 0, 0};
    } else if (c.m_ulPoint >= budget - c.m_ulSpot) {
        c.m_ulPoint = budget - c.m_ulSpot;
        c.m_ulDirectional = 0;
    } else {
        // Directionals get what the other two leave over: with ulMax 4 and counts 1, 1, 3 the
        // budget is 4 and 2 directionals remain.
        c.m_ulDirectional = classic_ulMin(c.m_ulDirectional, budget - c.m_ulSpot - c.m_ulPoint);
    }
    classic_vSetCounts(pstKey, c.m_ulSpot, c.m_ulPoint, c.m_ulDirectional);
    // The vertex macro list never reads bit 29 of word 2, so clearing it lets requests that differ
    // only there share one vertex variant.
    w[2] &= ~(1u << 29);
}

void SHD_fn_vClampVertexKeyLights(SHD_st_ClassicKey* pstKey) {
    SHD_fn_vClampVertexKeyLightsTo(pstKey, SHD_fn_ulVertexLightMax());
}

// Pixel counterpart of the vertex clamp. Keys without per-pixel lighting lose their lights
// altogether; the others are cut to ulMax in the same order of preference, with a place held back
// for a shadowed sun.
void SHD_fn_vClampPixelKeyLightsTo(SHD_st_ClassicKey* pstKey, uint32_t ulMax) {
    uint32_t* w = pstKey->m_aulWords;
    if (!(w[2] & SHD_C_K2ApplyShadowMap)) w[2] &= ~SHD_C_K2SunShadow;
    // This bit follows the renderer's current pass and overrides what the caller put in the key,
    // so one request can lead to different variants in different passes. Without a renderer
    // context the pass counts as not special.
    const GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    if (context && context->m_pvSpecialPass)
        w[1] &= ~SHD_C_K1NotSpecialPass;
    else
        w[1] |= SHD_C_K1NotSpecialPass;
    SHD_st_ClassicLightCounts c = SHD_fn_stClassicLightCounts(*pstKey);
    const uint32_t total = c.m_ulSpot + c.m_ulPoint + c.m_ulDirectional;
    const bool perPixel = (w[0] & SHD_C_K0PixelLighting) != 0;
    // Specular falls back to the vertex stage when the pixel stage does no lighting or has more
    // lights than it can take. This has to use the uncut total, and has to run before the branch
    // below clears the specular bit it tests.
    if ((!perPixel || total > ulMax) && (w[0] & SHD_C_K0Specular)) w[1] |= SHD_C_K1VertexSpecular;
    if (!perPixel) {
        // With the counts at zero, requests that differ only in their lights share a single pixel
        // variant when lighting is not done per pixel.
        classic_vSetCounts(pstKey, 0, 0, 0);
        w[0] &= ~SHD_C_K0Specular;
        return;
    }
    uint32_t budget = total > ulMax ? ulMax : total;
    c.m_ulSpot = classic_ulMin(c.m_ulSpot, ulMax);
    c.m_ulPoint = classic_ulMin(c.m_ulPoint, ulMax);
    c.m_ulDirectional = classic_ulMin(c.m_ulDirectional, ulMax);
    const bool sun = (w[2] & SHD_C_K2SunShadow) != 0;
    if (sun && budget > 0) --budget;  // one slot stays for the shadowed sun
    // With the sun on, the budget is already one lower and the directional count is set to 1 on
    // top of it. For ulMax 4 and counts 3, 2, 1 the budget is 3, giving {3, 0, 1}, four lights in
    // all. A lone directional has budget 0 and ends as {0, 0, 1}.
    if (c.m_ulSpot >= budget) {
        c = {budget, 0, sun ? 1u : 0u};
    } else if (c.m_ulPoint >= budget - c.m_ulSpot) {
        c.m_ulPoint = budget - c.m_ulSpot;
        c.m_ulDirectional = sun ? 1 : 0;
    } else {
        c.m_ulDirectional = classic_ulMin(c.m_ulDirectional, budget - c.m_ulSpot - c.m_ulPoint);
    }
    classic_vSetCounts(pstKey, c.m_ulSpot, c.m_ulPoint, c.m_ulDirectional);
}

void SHD_fn_vClampPixelKeyLights(SHD_st_ClassicKey* pstKey) {
    SHD_fn_vClampPixelKeyLightsTo(pstKey, SHD_fn_ulPixelLightMax());
}

void SHD_fn_vNormalizeVertexKey(SHD_st_ClassicKey* pstKey) {
    SHD_fn_vNormalizeClassicKey(pstKey);
    SHD_fn_vClampVertexKeyLights(pstKey);
}

void SHD_fn_vNormalizePixelKey(SHD_st_ClassicKey* pstKey) {
    SHD_fn_vNormalizeClassicKey(pstKey);
    SHD_fn_vClampPixelKeyLights(pstKey);
}

// ---- Sets ------------------------------------------------------------------------------------------------------

namespace {

// The zeroed set has no arrays, capacity 0 and a reference count of 0, not 1;
// SHD_fn_vAddRefVariantSet raises it. The arrays are allocated by the first append or by the
// record reader.
SHD_st_ClassicVariantSet* classic_pstNewSet() {
    auto* set = static_cast<SHD_st_ClassicVariantSet*>(MEM_fn_pvAlloc(sizeof(SHD_st_ClassicVariantSet)));
    std::memset(set, 0, sizeof *set);
    return set;
}

// Appends the key and the handle (one reference more); the new index.
int32_t classic_lAppend(SHD_st_ClassicVariantSet* set, const SHD_st_ClassicKey& key, GDRV_st_ShaderHandle* handle) {
    // Callers must have checked the count against SHD_C_ClassicSetMax, because growth stops there
    // and the writes below would run past the arrays. Growing also frees the old arrays, so the
    // key passed in must not be an element of this same set.
    if (set->m_uwCount >= set->m_uwCapacity) SHD_fn_vGrowVariantSet(set, set->m_uwCount + 1u);
    const uint16_t index = set->m_uwCount;
    set->m_pstKeys[index] = key;
    set->m_ppstHandles[index] = handle;
    // A null handle is accepted: the record reader appends such variants and takes them out again
    // at the end.
    if (handle) ++handle->m_uwRefCount;
    set->m_uwCount = static_cast<uint16_t>(index + 1);
    return index;
}

}  // namespace

SHD_st_ClassicVariantSet* SHD_fn_pstCreateVertexVariantSet() { return classic_pstNewSet(); }
SHD_st_ClassicVariantSet* SHD_fn_pstCreatePixelVariantSet() { return classic_pstNewSet(); }

void SHD_fn_vAddRefVariantSet(SHD_st_ClassicVariantSet* pstSet) {
    if (pstSet) ++pstSet->m_uwRefCount;
}

// Returns true only when the set was freed, which tells the two global release functions to reset
// their pointer. A count already at 0 is not lowered, since it would wrap, and the set is freed in
// that case too.
bool SHD_fn_bReleaseVariantSet(SHD_st_ClassicVariantSet* pstSet) {
    if (!pstSet) return false;
    if (pstSet->m_uwRefCount > 0) --pstSet->m_uwRefCount;
    if (pstSet->m_uwRefCount != 0) return false;
    // Vertex and pixel handles share one release.
    for (uint32_t i = 0; i < pstSet->m_uwCount; ++i)
        if (pstSet->m_ppstHandles[i]) GDRV_fn_vReleaseVertexShaderHandle(pstSet->m_ppstHandles[i]);
    if (pstSet->m_pstKeys) MEM_fn_vFree(pstSet->m_pstKeys);
    if (pstSet->m_ppstHandles) MEM_fn_vFree(pstSet->m_ppstHandles);
    // A set the loader made stays known under its key until it is freed.
    if (BIG_g_pstReader) LOA_fn_bForgetAddress(pstSet, BIG_g_pstReader);
    MEM_fn_vFree(pstSet);
    return true;
}

void SHD_fn_vReleaseVertexVariantSet() {
    if (SHD_fn_bReleaseVariantSet(SHD_g_pstClassicVertexSet)) SHD_g_pstClassicVertexSet = nullptr;
}

void SHD_fn_vReleasePixelVariantSet() {
    if (SHD_fn_bReleaseVariantSet(SHD_g_pstClassicPixelSet)) SHD_g_pstClassicPixelSet = nullptr;
}

// Makes room for at least ulNeeded variants, up to the set limit, without changing the count.
// Capacity doubles so that single appends seldom reallocate: an empty set goes to 4, and a fifth
// variant takes it to 8.
void SHD_fn_vGrowVariantSet(SHD_st_ClassicVariantSet* pstSet, uint32_t ulNeeded) {
    uint32_t capacity = pstSet->m_uwCapacity;
    if (ulNeeded <= capacity) return;
    uint32_t wanted = capacity ? capacity * 2 : (pstSet->m_uwCount ? pstSet->m_uwCount : 4);
    // Doubling may still be too little for a big request: capacity 4 with 20 needed gives 20, not
    // 8.
    if (wanted < ulNeeded) wanted = ulNeeded;
    // The indexes are 8-bit: no room is made past the limit.
    if (wanted > SHD_C_ClassicSetMax) wanted = SHD_C_ClassicSetMax;
    auto* keys = static_cast<SHD_st_ClassicKey*>(MEM_fn_pvAlloc(wanted * sizeof(SHD_st_ClassicKey)));
    auto* handles = static_cast<GDRV_st_ShaderHandle**>(MEM_fn_pvAlloc(wanted * sizeof(GDRV_st_ShaderHandle*)));
    // On the first growth the old arrays are null, so the copy is skipped. Otherwise it has to
    // come before the frees below.
    if (pstSet->m_uwCount) {
        std::memcpy(keys, pstSet->m_pstKeys, pstSet->m_uwCount * sizeof(SHD_st_ClassicKey));
        std::memcpy(handles, pstSet->m_ppstHandles, pstSet->m_uwCount * sizeof(GDRV_st_ShaderHandle*));
    }
    if (pstSet->m_pstKeys) MEM_fn_vFree(pstSet->m_pstKeys);
    if (pstSet->m_ppstHandles) MEM_fn_vFree(pstSet->m_ppstHandles);
    pstSet->m_pstKeys = keys;
    pstSet->m_ppstHandles = handles;
    pstSet->m_uwCapacity = static_cast<uint16_t>(wanted);
}

// ---- Finding and making -----------------------------------------------------------------------------------

namespace {

// Returns the index of a normalised key, calling make on a miss, or -1 if that fails. The last two
// indexes are tried before the full scan, so two keys used in turn cost one or two comparisons
// each.
int32_t classic_lFind(SHD_st_ClassicVariantSet* set, const SHD_st_ClassicKey& key,
                      int32_t (*make)(SHD_st_ClassicVariantSet*, const SHD_st_ClassicKey*)) {
    if (set->m_uwCount) {
        // Both remembered indexes start at 0, so they are checked against the count before use. A
        // hit on either one leaves them unchanged.
        if (set->m_uwLastIndex < set->m_uwCount && SHD_fn_bSameClassicKey(key, set->m_pstKeys[set->m_uwLastIndex]))
            return set->m_uwLastIndex;
        if (set->m_uwPreviousIndex < set->m_uwCount &&
            SHD_fn_bSameClassicKey(key, set->m_pstKeys[set->m_uwPreviousIndex]))
            return set->m_uwPreviousIndex;
        for (uint32_t i = 0; i < set->m_uwCount; ++i) {
            if (SHD_fn_bSameClassicKey(key, set->m_pstKeys[i])) {
                // The older of the two remembered indexes drops out: with last 3 and previous 1, a
                // hit at 7 leaves last 7 and previous 3.
                set->m_uwPreviousIndex = set->m_uwLastIndex;
                set->m_uwLastIndex = static_cast<uint16_t>(i);
                return static_cast<int32_t>(i);
            }
        }
    }
    const int32_t made = make(set, &key);
    // A failure is not remembered, so the next request with the same key tries to make the variant
    // again.
    if (made < 0) return -1;
    set->m_uwPreviousIndex = set->m_uwLastIndex;
    set->m_uwLastIndex = static_cast<uint16_t>(made);
    return made;
}

// Gets a handle for a key that is not yet in the set and appends it, returning the new index. A
// full set, a missing manager or a failed build returns -1 and leaves the set unchanged.
int32_t classic_lMake(SHD_st_ClassicVariantSet* set, const SHD_st_ClassicKey* key, uint8_t kind) {
    const bool vertex = kind == SHD_C_KindVertex;
    if (set->m_uwCount >= SHD_C_ClassicSetMax) {
        DBG_fn_vError("[SHD classic] the %s variant set holds %u variants: key %08x %08x %08x %08x refused\n",
                      vertex ? "vertex" : "pixel", SHD_C_ClassicSetMax, key->m_aulWords[0], key->m_aulWords[1],
                      key->m_aulWords[2], key->m_aulWords[3]);
        return -1;
    }
    SHD_cl_ShaderManager* manager = SHD_g_pstShaderManager;
    if (!manager) return -1;
    SHD_st_ShaderKey cacheKey;
    SHD_fn_vClassicCacheKey(*key, kind, &cacheKey);
    // SHD_fn_vClassicCacheKey writes 0xFF into this field, so the manager's index has to be filled
    // in after that call.
    cacheKey.m_ucWorldIndex = manager->m_ucWorldIndex;
    GDRV_st_ShaderHandle* handle = nullptr;
    const SHD_st_CacheSlot* slot = manager->pstFindShader(&cacheKey);
    // A handle already in the manager's cache is shared and no macros are built. A slot can be
    // found without a usable entry or handle, and then the build path runs.
    if (slot && slot->m_pstEntry && slot->m_pstEntry->m_pstHandle) {
        handle = slot->m_pstEntry->m_pstHandle;
    } else {
        if (vertex)
            SHD_fn_vBuildVertexMacros(key);
        else
            SHD_fn_vBuildPixelMacros(key);
        SHD_st_ShaderRequest request;
        std::memset(&request, 0, sizeof request);
        request.m_stKey = cacheKey;
        request.m_szPath = vertex ? "VS/main_vs.vsh" : "PS/main_ps.vsh";
        request.m_szEntryPoint = vertex ? "VertexShader_Main" : "PixelShader_Main";
        request.m_ulProfile = vertex ? GDRV_g_ulVertexShaderProfile : GDRV_g_ulPixelShaderProfile;
        // The pointer is taken only after the macros are complete, because appending can
        // reallocate the work array.
        request.m_pstMacros = BAS_fn_pGetData(&SHD_g_stClassicWorkArray);
        const SHD_st_ShaderEntry* entry = manager->pstGetShader(&request);
        if (!entry || !entry->m_pstHandle) return -1;
        handle = entry->m_pstHandle;
    }
    return classic_lAppend(set, *key, handle);
}

int32_t classic_lMakeVertex(SHD_st_ClassicVariantSet* set, const SHD_st_ClassicKey* key) {
    return SHD_fn_pstGetMainVertexShader(set, key);
}
int32_t classic_lMakePixel(SHD_st_ClassicVariantSet* set, const SHD_st_ClassicKey* key) {
    return SHD_fn_pstGetMainPixelShader(set, key);
}

}  // namespace

void SHD_fn_vClassicCacheKey(const SHD_st_ClassicKey& stKey, uint8_t ucKind, SHD_st_ShaderKey* pstOut) {
    std::memset(pstOut, 0, sizeof *pstOut);
    // Every word of the key takes part: variants that differ in any word get
    // their own shader.
    pstOut->m_aulWords[0] = stKey.m_aulWords[0];
    // Only the order and layout change here: words 2 and 3 move to places 1 and 2, and word 1 is
    // split into halves. A word 1 of 0x00120034 becomes 0x0034 and 0x0012.
    pstOut->m_aulWords[1] = stKey.m_aulWords[2];
    pstOut->m_aulWords[2] = stKey.m_aulWords[3];
    pstOut->m_auwHalves[0] = static_cast<uint16_t>(stKey.m_aulWords[1] & 0xFFFF);
    pstOut->m_auwHalves[1] = static_cast<uint16_t>(stKey.m_aulWords[1] >> 16);
    pstOut->m_ucWorldIndex = 0xFF;
    pstOut->m_ucCategory = SHD_C_CategoryClassic;
    // The kind keeps the stages apart; without it a vertex and a pixel variant with equal key
    // words would share one cache entry.
    pstOut->m_ucKind = ucKind;
}

int32_t SHD_fn_pstGetMainVertexShader(SHD_st_ClassicVariantSet* pstSet, const SHD_st_ClassicKey* pstKey) {
    return classic_lMake(pstSet, pstKey, SHD_C_KindVertex);
}

int32_t SHD_fn_pstGetMainPixelShader(SHD_st_ClassicVariantSet* pstSet, const SHD_st_ClassicKey* pstKey) {
    return classic_lMake(pstSet, pstKey, SHD_C_KindPixel);
}

int32_t SHD_fn_lFindVertexVariant(SHD_st_ClassicVariantSet* pstSet, const SHD_st_ClassicKey* pstKey) {
    if (!pstSet || !pstKey) return -1;
    // Normalising changes the key in place, so it works on a copy and the caller's key stays as it
    // was. The bind functions can return the normalised form through their out parameter.
    SHD_st_ClassicKey key = *pstKey;
    SHD_fn_vNormalizeVertexKey(&key);
    return classic_lFind(pstSet, key, classic_lMakeVertex);
}

int32_t SHD_fn_lFindPixelVariant(SHD_st_ClassicVariantSet* pstSet, const SHD_st_ClassicKey* pstKey) {
    if (!pstSet || !pstKey) return -1;
    SHD_st_ClassicKey key = *pstKey;
    SHD_fn_vNormalizePixelKey(&key);
    return classic_lFind(pstSet, key, classic_lMakePixel);
}

// ---- Macro lists ------------------------------------------------------------------------------------------------

D3DXMACRO* SHD_fn_pstAppendClassicMacro() {
    BAS_st_Array<D3DXMACRO>* a = &SHD_g_stClassicWorkArray;
    // The returned pair is good only until the next append, which may move the array. It starts
    // with two null pointers, the same content as the end mark of a macro list.
    if (a->m_ulCount >= a->m_ulCapacity)
        BAS_fn_vSetCapacity(a, a->m_ulCapacity ? a->m_ulCapacity * 2 : a->m_ulCount + 1);
    D3DXMACRO* pair = BAS_fn_pGetElement(a, a->m_ulCount++);
    pair->Name = nullptr;
    pair->Definition = nullptr;
    return pair;
}

void SHD_fn_vReserveClassicWorkArray(uint32_t ulWanted) {
    BAS_st_Array<D3DXMACRO>* a = &SHD_g_stClassicWorkArray;
    // The wish is never taken below the current count, so no macros are cut off. The next line
    // rounds it up to an even number: 59 becomes 60, and 60 stays 60.
    uint32_t n = ulWanted < a->m_ulCount ? a->m_ulCount : ulWanted;
    n = (n + 1) & ~1u;
    BAS_fn_vSetCapacity(a, n);
}

// An index at or past the count makes the call do nothing, and two equal indexes leave the list
// unchanged.
void SHD_fn_vSwapClassicMacros(uint32_t ulA, uint32_t ulB) {
    BAS_st_Array<D3DXMACRO>* a = &SHD_g_stClassicWorkArray;
    if (ulA >= a->m_ulCount || ulB >= a->m_ulCount) return;
    D3DXMACRO* data = BAS_fn_pGetData(a);
    const D3DXMACRO t = data[ulA];
    data[ulA] = data[ulB];
    data[ulB] = t;
}

void SHD_fn_vEmptyClassicWorkArray() { BAS_fn_vInitArray(&SHD_g_stClassicWorkArray); }

void SHD_fn_vFreeClassicWorkArray() { BAS_fn_vFreeArray(&SHD_g_stClassicWorkArray); }

namespace {

// Only the pointers are stored, so both strings must outlive the list. The callers here pass
// literals or entries of kClassicDigits.
void classic_vMacro(const char* name, const char* definition = "1") {
    D3DXMACRO* pair = SHD_fn_pstAppendClassicMacro();
    pair->Name = name;
    pair->Definition = definition;
}

// Turns a normalised key into the define list for one stage: first the macros of that stage, then
// those both stages share, then the end mark. Word 3 of the key adds no macro, although it does
// take part in the cache key.
void classic_vBuild(const SHD_st_ClassicKey& key, bool vertex) {
    const uint32_t k0 = key.m_aulWords[0], k1 = key.m_aulWords[1], k2 = key.m_aulWords[2];
    BAS_fn_vClearArray(&SHD_g_stClassicWorkArray);
    SHD_fn_vReserveClassicWorkArray(59);
    const SHD_st_ClassicLightCounts counts = SHD_fn_stClassicLightCounts(key);
    const uint32_t lights = counts.m_ulSpot + counts.m_ulPoint + counts.m_ulDirectional;
    const uint32_t lightMax = vertex ? SHD_fn_ulVertexLightMax() : SHD_fn_ulPixelLightMax();
    auto bit = [](uint32_t word, uint32_t n) { return (word >> n) & 1u; };
    // Values above 9 come out as "9", which keeps the table index in range.
    auto digit = [](uint32_t v) { return kClassicDigits[v < 10 ? v : 9]; };

    if (vertex) {
        classic_vMacro("VS_VERSION", digit(GDRV_g_ulVertexShaderProfile));
        if (bit(k2, 9)) classic_vMacro("USE_COMPRESSEDVERTICES");
        const uint32_t skinning = (k2 >> 3) & 0x3;
        // Values 2 and 3 both give USE_SKIN and SHADER_DONOTSUPPORTUBYTE, and 3 adds
        // USE_SKINNING_ONE_BONES. Value 1 gives USE_MODULE alone, and 0 gives none of them.
        if (skinning >= 2) {
            classic_vMacro("USE_SKIN");
            if (skinning == 3) classic_vMacro("USE_SKINNING_ONE_BONES");
            classic_vMacro("SHADER_DONOTSUPPORTUBYTE");
        } else if (skinning == 1) {
            classic_vMacro("USE_MODULE");
        }
        const uint32_t morphs = (k2 >> 5) & 0x7;
        if (morphs) classic_vMacro("HLSL_k_MorphsCount", digit(morphs));
        if (bit(k0, 10)) classic_vMacro("USE_COLOR");
        if (bit(k0, 20)) classic_vMacro("USE_TC0ANIMATION");
        if (bit(k0, 21)) classic_vMacro("USE_TC1ANIMATION");
        if (bit(k2, 10)) classic_vMacro("USE_INSTANTIATION");
        if (bit(k2, 25) || bit(k2, 26)) classic_vMacro("USE_VEGETATION_INSTANCE");
    } else {
        const uint32_t profile = GDRV_g_ulPixelShaderProfile;
        // Pixel profile numbers are shifted by 6 to get the version digit: 9 gives "3", and
        // anything below 6 gives "0" so that the unsigned subtraction cannot wrap.
        classic_vMacro("PS_VERSION", digit(profile >= 6 ? profile - 6 : 0));
        if (bit(k0, 1) && lights > 0) classic_vMacro("HLSL_k_PsLightsCount", digit(classic_ulMin(lights, lightMax)));
        const uint32_t textures = (k0 >> SHD_C_K0TextureCountShift) & 0x3;
        // Two textures need one blend mode, from bits 18 and 19; three need a second one, from
        // bits 14 and 15. With 2 in bits 18 and 19 the first mode is USE_TEXADD.
        if (textures >= 2) {
            static const char* const first[4] = {"USE_TEXMODULATION", "USE_TEXBLENDVERTEXALPHA", "USE_TEXADD",
                                                 "USE_TEXBLENDTEXTUREALPHA"};
            classic_vMacro(first[(k0 >> 18) & 0x3]);
        }
        if (textures == 3) {
            static const char* const second[4] = {"USE_TEX12MODULATION", "USE_TEXBLEND12VERTEXALPHA", "USE_TEX12ADD",
                                                  "USE_TEXBLEND12TEXTUREALPHA"};
            classic_vMacro(second[(k0 >> 14) & 0x3]);
        }
        // Bit 11 of word 2 is the one that asks for COMPUTE_SHADOWMAP, and neither mask is defined
        // then. If both mask bits are set, the specular mask wins.
        if (!bit(k2, 11)) {
            if (bit(k0, 26))
                classic_vMacro("USE_SPECULARMASK");
            else if (bit(k0, 25))
                classic_vMacro("USE_ENVTMASK");
        }
    }

    classic_vMacro("KOLM_PC");
    if (bit(k1, 0)) classic_vMacro("USE_VERTEXSPECULAR");
    if (bit(k0, 27)) classic_vMacro("USE_PSFOG");
    if (!bit(k0, 0)) classic_vMacro("USE_AMBIENT");
    if (bit(k0, 12)) classic_vMacro("INTEL_MAP_FLOOR");
    if (bit(k0, 11)) classic_vMacro("INTEL_MAP_WALL");
    if (bit(k0, 31)) classic_vMacro("USE_SCREENSPACE");

    // Collects whether anything needs a normal: ambient light (bit 0 clear), lights, the per-pixel
    // bit or the sun shadow. The USE_NORMAL decision further down reads it, so the steps that set
    // it must come first.
    bool normals = !bit(k0, 0);
    if (lights > 0) {
        normals = true;
        // This is the limit of the stage, not the number of lights in use: two lights under a
        // limit of 4 give "4". The counts by kind follow only where they are not zero.
        classic_vMacro("HLSL_k_MaxLightsCount", digit(lightMax));
        if (bit(k0, 23)) classic_vMacro("USE_SPECULAR");
        if (counts.m_ulDirectional) classic_vMacro("HLSL_k_DirLightsCount", digit(counts.m_ulDirectional));
        if (counts.m_ulPoint) classic_vMacro("HLSL_k_PointLightsCount", digit(counts.m_ulPoint));
        if (counts.m_ulSpot) classic_vMacro("HLSL_k_SpotLightsCount", digit(counts.m_ulSpot));
    } else if (bit(k0, 1)) {
        normals = true;
        if (bit(k0, 23)) classic_vMacro("USE_SPECULAR");
    }

    if (bit(k0, 30)) classic_vMacro("HLSL_k_UsePSPointOrSpotLights");

    // The bit is inverted: colour output is on while bit 15 of word 2 is clear.
    const bool colour = !bit(k2, 15);
    // Only the first match in this chain counts. The three filters therefore leave out the shadow
    // map macros and OUTPUT_COLOR, and a computed shadow map gets USE_SHADOWFLOAT32 where other
    // passes get OUTPUT_COLOR.
    if (bit(k0, 24)) {
        classic_vMacro("USE_CONVOLUTION_FILTER_7TAP");
    } else if (bit(k0, 28)) {
        classic_vMacro("USE_HIGHPASS_FILTER");
    } else if (bit(k0, 29)) {
        classic_vMacro("USE_DESATURATE_FILTER");
    } else if (bit(k2, 11)) {
        classic_vMacro("COMPUTE_SHADOWMAP");
        if (colour) classic_vMacro("USE_SHADOWFLOAT32");
    } else if (bit(k2, 12)) {
        classic_vMacro("APPLY_SHADOWMAP");
        if (bit(k2, 1)) {
            classic_vMacro("SUNLIGHT_SHADOW");
            normals = true;
        }
        const GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
        // The renderer's filter setting comes before the key: when it is on, the vendor picks "1"
        // or "3", and bit 8 of word 2 is looked at only when it is off.
        if (context && context->m_ucShadowFilter)
            classic_vMacro("PCF_TYPE", GDRV_fn_ulGetVendor() == GDRV_C_VendorAti ? "1" : "3");
        else if (bit(k2, 8))
            classic_vMacro("PCF_TYPE", "1");
        if (colour) classic_vMacro("OUTPUT_COLOR");
    } else if (colour) {
        classic_vMacro("OUTPUT_COLOR");
    }

    if (bit(k2, 0)) classic_vMacro("PARALLEL_SHADOW");
    if (bit(k2, 16))
        classic_vMacro("USE_SHADOW_SINUSFX");
    else if (bit(k2, 17))
        classic_vMacro("USE_SHADOW_SINUSFX_UV2");

    bool normal = false;
    // An environment map needs a normal even if nothing above asked for one. USE_PSNORMAL is added
    // only along with USE_NORMAL, for per-pixel lighting or the sun shadow.
    if (bit(k0, 22)) {
        classic_vMacro("USE_ENVTMAP");
        normal = true;
    } else {
        normal = normals;
    }
    if (normal) {
        classic_vMacro("USE_NORMAL");
        if (bit(k0, 1) || bit(k2, 1)) classic_vMacro("USE_PSNORMAL");
    }

    const uint32_t textures = (k0 >> SHD_C_K0TextureCountShift) & 0x3;
    if (textures) classic_vMacro("USE_TEXCOORD", digit(textures));
    if (bit(k0, 13)) classic_vMacro("USE_PER_TEXTURE_ALPHA");

    // D3DX takes a macro array without a length and stops at a pair of nulls, so this must stay
    // the last entry.
    classic_vMacro(nullptr, nullptr);
    SHD_fn_vReserveClassicWorkArray(SHD_g_stClassicWorkArray.m_ulCount);
}

}  // namespace

void SHD_fn_vBuildVertexMacros(const SHD_st_ClassicKey* pstKey) { classic_vBuild(*pstKey, true); }
void SHD_fn_vBuildPixelMacros(const SHD_st_ClassicKey* pstKey) { classic_vBuild(*pstKey, false); }

// ---- Binding --------------------------------------------------------------------------------------------------

uint32_t SHD_fn_ulParamEntrySize(uint8_t ucTag, uint8_t ucCount) {
    // Types 0x04 to 0x10 hold one to four curve values, and the rest hold ucCount vectors of 16
    // bytes. After the head, tag 0x0C takes three values, while tag 0x01 with count 2 takes 32
    // bytes.
    const uint32_t type = ucTag & 0x1C;
    if (type >= 0x04 && type <= 0x10)
        return SHD_C_ParamEntryHeadBytes + (type >> 2) * static_cast<uint32_t>(sizeof(CRV_st_Value));
    return SHD_C_ParamEntryHeadBytes + ucCount * 16u;
}

namespace {

// Walks a packed list of entries with a register in byte 1, a tag in byte 2, a vector count in
// byte 3 and the data after the head. The data may lie at any address, so it is copied out with
// memcpy before use.
void classic_vUpload(bool vertex, const void* entries, uint32_t count, float t) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!entries || !driver || !driver->m_pstDevice) return;
    const auto* p = static_cast<const uint8_t*>(entries);
    for (uint32_t e = 0; e < count; ++e) {
        const uint8_t reg = p[1], tag = p[2], n = p[3];
        const uint8_t* data = p + SHD_C_ParamEntryHeadBytes;
        const uint32_t type = tag & 0x1C;
        if (reg != 255) {
            if (type == 0x00) {
                // Copied out into vectors of the device's element type.
                uint32_t values[255 * 4];
                // The count is a single byte, so at most 255 vectors of 16 bytes arrive, which is
                // exactly the size of the buffer.
                std::memcpy(values, data, n * 16u);
                // The low two bits of the tag choose the register file: 0 for float, 1 for bool, 2
                // for integer. Value 3 uploads nothing.
                switch (tag & 0x3) {
                case 0: {
                    float f[255 * 4];
                    std::memcpy(f, values, n * 16u);
                    if (vertex)
                        GDRV_fn_vSetVertexShaderConstantF(driver, reg, f, n);
                    else
                        GDRV_fn_vSetPixelShaderConstantF(driver, reg, f, n);
                    break;
                }
                case 1: {
                    BOOL b[255 * 4];
                    std::memcpy(b, values, n * 16u);
                    if (vertex)
                        GDRV_fn_vSetVertexShaderConstantB(driver, reg, b, n);
                    else
                        GDRV_fn_vSetPixelShaderConstantB(driver, reg, b, n);
                    break;
                }
                case 2: {
                    int i[255 * 4];
                    std::memcpy(i, values, n * 16u);
                    if (vertex)
                        GDRV_fn_vSetVertexShaderConstantI(driver, reg, i, n);
                    else
                        GDRV_fn_vSetPixelShaderConstantI(driver, reg, i, n);
                    break;
                }
                default:
                    break;
                }
            } else if (type <= 0x10) {
                // Components without a value stay 0: type 0x08 fills the first two and sends zeros
                // for the others. Constants are taken directly, and other kinds are evaluated at
                // time t.
                float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                for (uint32_t c = 0; c < (type >> 2); ++c) {
                    CRV_st_Value value;
                    std::memcpy(&value, data + c * sizeof(CRV_st_Value), sizeof value);
                    v[c] = value.ucKind == CRV_k_Constant ? value.fConstant : CRV_fn_fEvaluate(&value, t);
                }
                if (vertex)
                    GDRV_fn_vSetVertexShaderConstantF(driver, reg, v, 1);
                else
                    GDRV_fn_vSetPixelShaderConstantF(driver, reg, v, 1);
            }
        }
        // The step is taken for skipped entries as well, those with register 255 or an unhandled
        // type; otherwise the next entry would be read from the wrong place.
        p += SHD_fn_ulParamEntrySize(tag, n);
    }
}

// Finds or makes the variant and applies it. A false result means that no variant was bound and
// out was not written.
bool classic_bSet(bool vertex, const SHD_st_ClassicKey* key, SHD_st_ClassicKey* out, const void* entries,
                  uint32_t count, float t) {
    SHD_st_ClassicVariantSet* set = vertex ? SHD_g_pstClassicVertexSet : SHD_g_pstClassicPixelSet;
    if (!set || !key) return false;
    const int32_t index =
        vertex ? SHD_fn_lFindVertexVariant(set, key) : SHD_fn_lFindPixelVariant(set, key);
    if (index < 0) return false;
    // The caller gets the key as stored, after normalising and clamping, so it can see how many
    // lights the bound shader really takes.
    if (out) *out = set->m_pstKeys[index];
    if (vertex)
        SHD_fn_vApplyVertexVariant(set, static_cast<uint32_t>(index), entries, count, t);
    else
        SHD_fn_vApplyPixelVariant(set, static_cast<uint32_t>(index), entries, count, t);
    return true;
}

}  // namespace

bool SHD_fn_bSetVertexVariant(const SHD_st_ClassicKey* pstKey, SHD_st_ClassicKey* pstOut, const void* pvEntries,
                              uint32_t ulEntryCount, float fTime) {
    return classic_bSet(true, pstKey, pstOut, pvEntries, ulEntryCount, fTime);
}

bool SHD_fn_bSetPixelVariant(const SHD_st_ClassicKey* pstKey, SHD_st_ClassicKey* pstOut, const void* pvEntries,
                             uint32_t ulEntryCount, float fTime) {
    return classic_bSet(false, pstKey, pstOut, pvEntries, ulEntryCount, fTime);
}

void SHD_fn_vApplyVertexVariant(const SHD_st_ClassicVariantSet* pstSet, uint32_t ulIndex, const void* pvEntries,
                                uint32_t ulEntryCount, float fTime) {
    // An index past the count or a missing device ends the call before the handle table is
    // touched, and the parameters are not uploaded either.
    if (!pstSet || ulIndex >= pstSet->m_uwCount || !classic_pDevice()) return;
    GDRV_fn_vSetVertexShaderFromTable(GDRV_g_pstDriver, pstSet->m_ppstHandles, ulIndex);
    classic_vUpload(true, pvEntries, ulEntryCount, fTime);
}

void SHD_fn_vApplyPixelVariant(const SHD_st_ClassicVariantSet* pstSet, uint32_t ulIndex, const void* pvEntries,
                               uint32_t ulEntryCount, float fTime) {
    if (!pstSet || ulIndex >= pstSet->m_uwCount || !classic_pDevice()) return;
    GDRV_fn_vSetPixelShader(GDRV_g_pstDriver, pstSet->m_ppstHandles[ulIndex]);
    classic_vUpload(false, pvEntries, ulEntryCount, fTime);
}

uint8_t SHD_fn_ucVertexParamRegister(int32_t lKey) {
    // Keys 0 to 3 lie in reverse order in the table: key 3 is at index 25 and key 0 at 25 + 3 - 0
    // = 28. Keys without a vertex register give 255.
    if (lKey >= 0 && lKey <= 3) return classic_ucRegisterByte(classic_lVertexRegister(kClassicVsParam3 + 3 - lKey));
    if (lKey == 4) return classic_ucRegisterByte(classic_lVertexRegister(kClassicVsTexMatrix0));
    if (lKey == 5) return classic_ucRegisterByte(classic_lVertexRegister(kClassicVsTexMatrix1));
    if (lKey == 8) return classic_ucRegisterByte(classic_lVertexRegister(kClassicVsLightColors));
    return 255;
}

uint8_t SHD_fn_ucPixelParamRegister(int32_t lKey) {
    switch (lKey) {
    case 0:
    case 7:
    case 9:
        // Keys 0, 7 and 9 share one register, so if a list holds more than one of them, the last
        // entry uploaded stays.
        return classic_ucRegisterByte(classic_lPixelRegister(kClassicPsParam0));
    case 1:
        return classic_ucRegisterByte(classic_lPixelRegister(kClassicPsParam1));
    case 3:
        return classic_ucRegisterByte(classic_lPixelRegister(kClassicPsParam3));
    case 6:
        return classic_ucRegisterByte(classic_lPixelRegister(kClassicPsParam6));
    case 10:
        return classic_ucRegisterByte(classic_lPixelRegister(kClassicPsParam10));
    default:
        return 255;
    }
}

// ---- Light loaders -------------------------------------------------------------------------------------------

void SHD_fn_vSetVertexDirLight(uint32_t ulSlot, const float* pfDirection, const float* pfColor) {
    // The slot picks the same place in each of the parallel light arrays. A directional light does
    // not write the position and parameter registers, which keep their earlier values.
    classic_vVertexVector(kClassicVsLightDirections, ulSlot, pfDirection);
    classic_vVertexVector(kClassicVsLightColors, ulSlot, pfColor);
}

void SHD_fn_vSetVertexPointLight(uint32_t ulSlot, const float* pfPosition, const float* pfColor,
                                 const float* pfParams) {
    classic_vVertexVector(kClassicVsLightPositions, ulSlot, pfPosition);
    classic_vVertexVector(kClassicVsLightColors, ulSlot, pfColor);
    classic_vVertexVector(kClassicVsLightParams, ulSlot, pfParams);
}

void SHD_fn_vSetVertexSpotLight(uint32_t ulSlot, const float* pfDirection, const float* pfPosition,
                                const float* pfColor, const float* pfParams) {
    classic_vVertexVector(kClassicVsLightDirections, ulSlot, pfDirection);
    classic_vVertexVector(kClassicVsLightPositions, ulSlot, pfPosition);
    classic_vVertexVector(kClassicVsLightColors, ulSlot, pfColor);
    classic_vVertexVector(kClassicVsLightParams, ulSlot, pfParams);
}

void SHD_fn_vSetVertexAmbientCube(const float* pfSixVectors) {
    if (!pfSixVectors) return;
    // Reads 24 floats, four for each of six registers in a row; the last pass takes floats 20 to
    // 23.
    for (uint32_t i = 0; i < 6; ++i) classic_vVertexVector(kClassicVsAmbientCube, i, pfSixVectors + 4 * i);
}

void SHD_fn_vSetPixelDirLight(uint32_t ulSlot, const float* pfDirection, const float* pfColor) {
    classic_vPixelVector(kClassicPsLightDirections, ulSlot, pfDirection);
    classic_vPixelVector(kClassicPsLightColors, ulSlot, pfColor);
}

void SHD_fn_vSetPixelPointLight(uint32_t ulSlot, const float* pfPosition, const float* pfColor,
                                const float* pfParams) {
    classic_vPixelVector(kClassicPsLightPositions, ulSlot, pfPosition);
    classic_vPixelVector(kClassicPsLightColors, ulSlot, pfColor);
    classic_vPixelVector(kClassicPsLightParams, ulSlot, pfParams);
}

void SHD_fn_vSetPixelSpotLight(uint32_t ulSlot, const float* pfDirection, const float* pfPosition,
                               const float* pfColor, const float* pfParams) {
    classic_vPixelVector(kClassicPsLightDirections, ulSlot, pfDirection);
    classic_vPixelVector(kClassicPsLightPositions, ulSlot, pfPosition);
    classic_vPixelVector(kClassicPsLightColors, ulSlot, pfColor);
    classic_vPixelVector(kClassicPsLightParams, ulSlot, pfParams);
}

// ---- Records of type 1233 -------------------------------------------------------------------------------------

SHD_st_ClassicVariantSet* SHD_fn_pstReadShaderObject(LOA_cl_Record& roOpened, uint8_t* pucStage) {
    if (!roOpened.ok()) {
        // An empty record ends in null without a message; only one that has data is reported.
        if (roOpened.size() != 0) DBG_fn_vError("[SHD classic] shader object refused: its key list lies past the data\n");
        return nullptr;
    }
    ByteReader& roRecord = roOpened.data();
    if (roRecord.remaining() == 0) return nullptr;  // a record with keys only holds no set
    const uint8_t stage = roRecord.u8();
    // Stage 0 is vertex and 1 is pixel. The stage picks the kind for the completeness check and
    // the function that creates the handles.
    if (stage > 1) {
        DBG_fn_vError("[SHD classic] shader object refused: stage byte %u\n", stage);
        return nullptr;
    }
    const uint16_t count = roRecord.u16();
    if (!roRecord.ok()) {
        DBG_fn_vError("[SHD classic] shader object refused: no variant count\n");
        return nullptr;
    }
    if (count > SHD_C_ClassicSetMax) {
        DBG_fn_vError("[SHD classic] shader object refused: %u variants, at most %u\n", count, SHD_C_ClassicSetMax);
        return nullptr;
    }
    const uint8_t kind = stage == 0 ? SHD_C_KindVertex : SHD_C_KindPixel;
    SHD_st_ClassicVariantSet* set = stage == 0 ? SHD_fn_pstCreateVertexVariantSet() : SHD_fn_pstCreatePixelVariantSet();
    // Room for exactly the stated count (4 for none).
    const uint32_t capacity = count ? count : 4;
    set->m_pstKeys = static_cast<SHD_st_ClassicKey*>(MEM_fn_pvAlloc(capacity * sizeof(SHD_st_ClassicKey)));
    set->m_ppstHandles =
        static_cast<GDRV_st_ShaderHandle**>(MEM_fn_pvAlloc(capacity * sizeof(GDRV_st_ShaderHandle*)));
    set->m_uwCapacity = static_cast<uint16_t>(capacity);
    std::vector<uint32_t> code;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t size = roRecord.u32();
        // Each non-empty variant is its code followed by a four-byte key word. Testing size
        // against the remaining bytes first keeps the subtraction from wrapping. With 100 bytes
        // left, size 96 passes and 97 is refused. A variant of size 0 has no key word.
        if (!roRecord.ok() || (size != 0 && (size > roRecord.remaining() || roRecord.remaining() - size < 4))) {
            DBG_fn_vError("[SHD classic] shader object refused: variant %u lies past the data\n", i);
            // Releasing the last reference also releases the handles of the variants read so far,
            // so a record cut short leaves no partial set behind.
            set->m_uwRefCount = 1;
            SHD_fn_bReleaseVariantSet(set);
            return nullptr;
        }
        // The record supplies word 0 only; the other three words stay 0 and take part in later
        // comparisons as such.
        SHD_st_ClassicKey key{};
        GDRV_st_ShaderHandle* handle = nullptr;
        if (size != 0) {
            const uint8_t* tokens = roRecord.view(size);
            // The key word is read even if the code is then dropped, because the reader must stand
            // at the start of the next variant.
            key.m_aulWords[0] = roRecord.u32();
            // The device reads until the end token: only complete code of the
            // stage reaches it.
            if (!SHD_fn_bCodeIsComplete(tokens, size, kind)) {
                DBG_fn_vError("[SHD classic] shader object: variant %u is not complete %s code; dropped\n", i,
                              stage == 0 ? "vertex" : "pixel");
            } else {
                // The code is copied into whole words, since the view may not be aligned for DWORD
                // access. The size is rounded up and padded with zeros: 10 bytes take 3 words.
                code.assign((size + 3) / 4, 0);
                std::memcpy(code.data(), tokens, size);
                const auto* function = reinterpret_cast<const DWORD*>(code.data());
                handle = stage == 0 ? GDRV_fn_pCreateVertexShaderHandle(function)
                                    : GDRV_fn_pCreatePixelShaderHandle(function);
            }
        }
        classic_lAppend(set, key, handle);
    }
    // Variants without a shader leave the set: the last one takes the place.
    for (uint32_t i = 0; i < set->m_uwCount;) {
        if (set->m_ppstHandles[i]) {
            ++i;
            continue;
        }
        // The index does not advance after a move, because the variant moved in may have no shader
        // either. For handles A, null, null the loop stays at 1 twice and ends with a count of 1.
        // The order of the record is therefore not kept.
        const uint32_t last = set->m_uwCount - 1u;
        set->m_pstKeys[i] = set->m_pstKeys[last];
        set->m_ppstHandles[i] = set->m_ppstHandles[last];
        set->m_uwCount = static_cast<uint16_t>(last);
    }
    // The stage is written only on success; after a null result the caller's byte is unchanged.
    if (pucStage) *pucStage = stage;
    return set;
}

void* SHD_fn_lLoadShaderObject(int32_t lEntry, const LOA_st_LoadContext&) {
    LOA_cl_Record record =
        LOA_fn_oOpenRecord(lEntry, SHD_C_ShaderObjectType, "[SHD classic] shader object", LOA_k_RecordView);
    return SHD_fn_pstReadShaderObject(record, nullptr);
}

// ---- Relocation ------------------------------------------------------------------------------------------------

namespace {

// The order follows the pointers: the set first, since its members are read through it, then the
// two arrays, then each handle inside the handle array.
void classic_vRelocateSet(SHD_st_ClassicVariantSet*& set) {
    MEM_fn_vRelocate(set);
    if (!MEM_fn_bShouldFollow(set) || !MEM_fn_bBeginRelocation(set)) return;
    MEM_fn_vRelocate(set->m_pstKeys);
    MEM_fn_vRelocate(set->m_ppstHandles);
    // Vertex and pixel handle references relocate alike.
    for (uint32_t i = 0; i < set->m_uwCount; ++i) GDRV_fn_vRelocateVertexShaderRef(&set->m_ppstHandles[i]);
}

}  // namespace

void SHD_fn_vRelocateClassicVariants() {
    classic_vRelocateSet(SHD_g_pstClassicVertexSet);
    classic_vRelocateSet(SHD_g_pstClassicPixelSet);
    // The names and definitions in the work array point at string literals, so only the array's
    // own block has to be followed.
    BAS_fn_vRelocateArrayData(&SHD_g_stClassicWorkArray);
}
