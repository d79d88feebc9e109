#pragma once
// Classic shader variants: materials without a shader-tree set draw with one
// vertex-shader file (VS/main_vs.vsh) and one pixel-shader file
// (PS/main_ps.vsh) from the working folder, compiled into variants by macro
// lists chosen by a 16-byte key. Each stage keeps the variants it made in a
// global variant set; a variant is compiled through the shader cache once
// (category 6) and from then on served from the set, or by the cache files
// in later runs.
//
// Key words: k0 from the draw's key word, k1 from its second word, k2 from
// its draw flags, k3 from its draw mode. Two keys are the same variant when
// all four words are equal after the normalisation below.
//
// Bigfile records of type 1233 deliver sets of precompiled variants:
//   the loader's key list (a 32-bit count and that many words), then
//   u8 stage (0 vertex, 1 pixel), u16 N (at most 255), then N entries:
//   u32 S; when S is not 0, S bytes of function tokens and a u32 word k0.
// A record with more entries or with entries past its data is refused;
// tokens that do not start with the stage's version token or have no end
// token within S bytes make no shader (the variant is dropped).
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "platform/d3d9/d3d9_api.h"
#include "engine/foundation/bigfile/BIG.h"

class ByteReader;
class LOA_cl_Record;
struct GDRV_st_ShaderHandle;
struct SHD_st_ShaderKey;

struct SHD_st_ClassicKey {
    uint32_t m_aulWords[4];  // k0, k1, k2, k3
};

bool SHD_fn_bSameClassicKey(const SHD_st_ClassicKey& a, const SHD_st_ClassicKey& b);

// Bits of the key words the normalisation and the macro lists read.
constexpr uint32_t SHD_C_K0NoAmbient = 1u << 0;
constexpr uint32_t SHD_C_K0PixelLighting = 1u << 1;
constexpr uint32_t SHD_C_K0SpotShift = 2;         // 3 bits
constexpr uint32_t SHD_C_K0PointShift = 5;        // 3 bits
constexpr uint32_t SHD_C_K0DirectionalShift = 8;  // 2 bits
constexpr uint32_t SHD_C_K0VertexColor = 1u << 10;
constexpr uint32_t SHD_C_K0IntelMapWall = 1u << 11;
constexpr uint32_t SHD_C_K0IntelMapFloor = 1u << 12;
constexpr uint32_t SHD_C_K0TextureCountShift = 16;  // 2 bits
constexpr uint32_t SHD_C_K0Specular = 1u << 23;
constexpr uint32_t SHD_C_K1VertexSpecular = 1u << 0;
constexpr uint32_t SHD_C_K1NotSpecialPass = 1u << 1;
constexpr uint32_t SHD_C_K2SunShadow = 1u << 1;
constexpr uint32_t SHD_C_K2ApplyShadowMap = 1u << 12;

// Light counts of k0 (spot, point, directional).
struct SHD_st_ClassicLightCounts {
    uint32_t m_ulSpot;
    uint32_t m_ulPoint;
    uint32_t m_ulDirectional;
};
SHD_st_ClassicLightCounts SHD_fn_stClassicLightCounts(const SHD_st_ClassicKey& stKey);

// The light maxima of the driver's classic constant layout: vertex light
// slots (6 for vertex shader models 2.0 and later, 5 below), pixel light
// slots (2 for pixel shader models 2.0 and later, 0 below).
uint32_t SHD_fn_ulVertexLightMax();
uint32_t SHD_fn_ulPixelLightMax();

// The four steps common to both stages.
void SHD_fn_vNormalizeClassicKey(SHD_st_ClassicKey* pstKey);
// The vertex light budget with the driver's maximum, and with a given one.
void SHD_fn_vClampVertexKeyLights(SHD_st_ClassicKey* pstKey);
void SHD_fn_vClampVertexKeyLightsTo(SHD_st_ClassicKey* pstKey, uint32_t ulMax);
// The pixel light budget with the driver's maximum, and with a given one;
// k1 bit 1 tells whether the renderer is outside its special pass.
void SHD_fn_vClampPixelKeyLights(SHD_st_ClassicKey* pstKey);
void SHD_fn_vClampPixelKeyLightsTo(SHD_st_ClassicKey* pstKey, uint32_t ulMax);
// The common steps, then the stage's budget.
void SHD_fn_vNormalizeVertexKey(SHD_st_ClassicKey* pstKey);
void SHD_fn_vNormalizePixelKey(SHD_st_ClassicKey* pstKey);

// ---- Variant sets ----------------------------------------------------------------------------------------
// At most 255 variants: a 256th is refused (with a message) and the draw
// that asked for it is skipped.
constexpr uint32_t SHD_C_ClassicSetMax = 255;

struct SHD_st_ClassicVariantSet {
    uint16_t m_uwRefCount;
    uint16_t m_uwCount;
    uint16_t m_uwCapacity;            // entries allocated in both arrays
    uint16_t m_uwLastIndex;           // the variant found last
    uint16_t m_uwPreviousIndex;       // the variant found before it
    SHD_st_ClassicKey* m_pstKeys;     // engine heap; normalised keys
    GDRV_st_ShaderHandle** m_ppstHandles;  // engine heap; one reference held on each
};

// The two global sets (null before the render managers start and after
// they close).
extern SHD_st_ClassicVariantSet* SHD_g_pstClassicVertexSet;
extern SHD_st_ClassicVariantSet* SHD_g_pstClassicPixelSet;

// Empty sets (every field 0) from the engine heap.
SHD_st_ClassicVariantSet* SHD_fn_pstCreateVertexVariantSet();
SHD_st_ClassicVariantSet* SHD_fn_pstCreatePixelVariantSet();
void SHD_fn_vAddRefVariantSet(SHD_st_ClassicVariantSet* pstSet);
// One reference less; at 0 every handle is released and the arrays and the
// set are freed (and the loader forgets a loaded set's address). True when
// the set was freed.
bool SHD_fn_bReleaseVariantSet(SHD_st_ClassicVariantSet* pstSet);
// The same on the global sets, clearing the global when the set is freed.
void SHD_fn_vReleaseVertexVariantSet();
void SHD_fn_vReleasePixelVariantSet();
// Room for at least ulNeeded variants (twice the capacity, the count when the
// capacity is 0, 4 when both are 0).
void SHD_fn_vGrowVariantSet(SHD_st_ClassicVariantSet* pstSet, uint32_t ulNeeded);

// The index of the key's variant in the set, made when missing; -1 when it
// cannot be made. The key is normalised for the stage on a copy first.
int32_t SHD_fn_lFindVertexVariant(SHD_st_ClassicVariantSet* pstSet, const SHD_st_ClassicKey* pstKey);
int32_t SHD_fn_lFindPixelVariant(SHD_st_ClassicVariantSet* pstSet, const SHD_st_ClassicKey* pstKey);
// Makes the variant of a normalised key through the shader cache and appends
// it to the set: its index, or -1 (no manager, a full set, no shader).
int32_t SHD_fn_pstGetMainVertexShader(SHD_st_ClassicVariantSet* pstSet, const SHD_st_ClassicKey* pstKey);
int32_t SHD_fn_pstGetMainPixelShader(SHD_st_ClassicVariantSet* pstSet, const SHD_st_ClassicKey* pstKey);
// The shader cache key of a normalised classic key: category 6, the stage's
// kind, no world (the manager writes its own), k0 in word 0, k2 in word 1,
// k3 in word 2 and k1 in halves 0 (low) and 1 (high).
void SHD_fn_vClassicCacheKey(const SHD_st_ClassicKey& stKey, uint8_t ucKind, SHD_st_ShaderKey* pstOut);

// ---- Binding -------------------------------------------------------------------------------------------------
// Parameter entries as a material layer's block holds them in memory
// (MAT_Parameters.h), one after the other: an 8-byte head {key, register
// (255 none), tag, count, 4 bytes unused}, then the data: for the curve types
// (tag & 0x1C = 0x04, 0x08, 0x0C, 0x10) one to four curve values
// (CRV_st_Value, engine/foundation/math), for the others count x 16 bytes.
constexpr uint32_t SHD_C_ParamEntryHeadBytes = 8;
// Bytes from one entry's head to the next's.
uint32_t SHD_fn_ulParamEntrySize(uint8_t ucTag, uint8_t ucCount);

// Finds the variant of the key in the stage's global set, copies its stored
// key to pstOut when given, binds it and uploads the entries at time t;
// false when there is no set or no variant.
bool SHD_fn_bSetVertexVariant(const SHD_st_ClassicKey* pstKey, SHD_st_ClassicKey* pstOut, const void* pvEntries,
                              uint32_t ulEntryCount, float fTime);
bool SHD_fn_bSetPixelVariant(const SHD_st_ClassicKey* pstKey, SHD_st_ClassicKey* pstOut, const void* pvEntries,
                             uint32_t ulEntryCount, float fTime);
// Sets the variant's shader and uploads the entries.
void SHD_fn_vApplyVertexVariant(const SHD_st_ClassicVariantSet* pstSet, uint32_t ulIndex, const void* pvEntries,
                                uint32_t ulEntryCount, float fTime);
void SHD_fn_vApplyPixelVariant(const SHD_st_ClassicVariantSet* pstSet, uint32_t ulIndex, const void* pvEntries,
                               uint32_t ulEntryCount, float fTime);

// The register of a material parameter key in the classic layout; 255 when
// the key has none.
uint8_t SHD_fn_ucVertexParamRegister(int32_t lKey);
uint8_t SHD_fn_ucPixelParamRegister(int32_t lKey);

// Light loaders: slot i of each register array, one four-float vector per
// register. Nothing is written where the layout has no register.
void SHD_fn_vSetVertexDirLight(uint32_t ulSlot, const float* pfDirection, const float* pfColor);
void SHD_fn_vSetVertexPointLight(uint32_t ulSlot, const float* pfPosition, const float* pfColor,
                                 const float* pfParams);
void SHD_fn_vSetVertexSpotLight(uint32_t ulSlot, const float* pfDirection, const float* pfPosition,
                                const float* pfColor, const float* pfParams);
// Six vectors from the ambient-cube register on.
void SHD_fn_vSetVertexAmbientCube(const float* pfSixVectors);
void SHD_fn_vSetPixelDirLight(uint32_t ulSlot, const float* pfDirection, const float* pfColor);
void SHD_fn_vSetPixelPointLight(uint32_t ulSlot, const float* pfPosition, const float* pfColor,
                                const float* pfParams);
void SHD_fn_vSetPixelSpotLight(uint32_t ulSlot, const float* pfDirection, const float* pfPosition,
                               const float* pfColor, const float* pfParams);

// ---- Macro lists and the work array --------------------------------------------------------------------
// The macro pairs handed to the compiler, ending with a pair of nulls; shared
// by both builders and valid until the next build.
extern BAS_st_Array<D3DXMACRO> SHD_g_stClassicWorkArray;

void SHD_fn_vBuildVertexMacros(const SHD_st_ClassicKey* pstKey);
void SHD_fn_vBuildPixelMacros(const SHD_st_ClassicKey* pstKey);

// A new pair at the end (capacity doubling, first capacity the needed count).
D3DXMACRO* SHD_fn_pstAppendClassicMacro();
// Capacity: the smallest even number not below the wanted count and never
// below the count in use; 0 with nothing in use frees the data.
void SHD_fn_vReserveClassicWorkArray(uint32_t ulWanted);
void SHD_fn_vSwapClassicMacros(uint32_t ulA, uint32_t ulB);
// {null, 0, 0} without freeing (start-up), and freeing (shut-down).
void SHD_fn_vEmptyClassicWorkArray();
void SHD_fn_vFreeClassicWorkArray();

// ---- Records of type 1233 ------------------------------------------------------------------------------
constexpr uint16_t SHD_C_ShaderObjectType = 1233;

// Loader of type 1233: a set of its own (reference count 0), or null.
void* SHD_fn_lLoadShaderObject(int32_t lEntry, const LOA_st_LoadContext& roContext);
// A set from an opened record; null with a message when refused, null
// without one when empty. *pucStage receives the stage byte when given.
SHD_st_ClassicVariantSet* SHD_fn_pstReadShaderObject(LOA_cl_Record& roRecord, uint8_t* pucStage);

// ---- Relocation --------------------------------------------------------------------------------------------
// Translates both global set pointers and, once per compaction, each set's
// arrays and handle references; and the work array's data.
void SHD_fn_vRelocateClassicVariants();
