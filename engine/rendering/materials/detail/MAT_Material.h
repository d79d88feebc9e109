#pragma once
// Materials: the counted record a mesh element is drawn with, its layers in
// the same heap block after the head; bigfile resources of type 13364.
//
// Record (after the loader's key list), little-endian:
//   u8 layer count; u8 flag byte; [u32 flag word: flag byte & 0x40];
//   [u32 presence word: flag word & 0x8000]; [u8 inflate passes, f32 inflate
//   scale: flag word & 0x6000]; [f32 third value: flag word & 0x4000 and
//   presence word not 0]; then per layer: u8 flag byte A, u32 flag word,
//   u8 render-state count, u8 stage count, u8 vertex and u8 pixel entry
//   counts, u16 vertex and u16 pixel block sizes, [u8 cull mode: A & 0x10],
//   the pairs {u32 id, u32 value}, the stages {u8 slot flag, [u8 priority:
//   slot flag], u8 sampler code, u8 filter, u8 anisotropy, u8 U mode, u8 V
//   mode}, the vertex then pixel entries {u8 key, u8 tag, u8 count, data},
//   [animation of channel 0: A & 2], [of channel 1: A & 4], each {u8
//   reserved, u8 flags, curves U offset, V offset, rotation, U scale, V scale}.
//   Keys, in order: the sub-material, per stage the base and the
//   low-resolution textures, the shader-tree set (flag byte & 0x02).
//
// Nothing in a record is trusted: a sampler code above 15, a count or an
// entry past the data, missing keys, or parameter entries larger than their
// block's stated size refuse the whole record (null, with a message) before
// anything is requested or kept.
#include <cstdint>

#include "engine/rendering/materials/detail/MAT_Layer.h"
#include "engine/foundation/base/BAS.h"
#include "engine/foundation/bigfile/BIG.h"

class ByteReader;
struct SHD_st_ShaderTreeSet;

constexpr uint16_t MAT_C_TypeMaterial = 13364;

// Flag byte.
constexpr uint8_t MAT_C_MaterialAlphaRule = 0x01;
constexpr uint8_t MAT_C_MaterialHasTreeSet = 0x02;
constexpr uint8_t MAT_C_MaterialAlphaTested = 0x04;
constexpr uint8_t MAT_C_MaterialHasFlagWord = 0x40;
constexpr uint8_t MAT_C_MaterialAlphaRuleSeen = 0x80;
// Flag word.
constexpr uint32_t MAT_C_MaterialCopy = 0x20;
constexpr uint32_t MAT_C_MaterialClearedOnLoad = 0x100;
constexpr uint32_t MAT_C_MaterialInflate = 0x6000;
constexpr uint32_t MAT_C_MaterialThirdValue = 0x4000;
constexpr uint32_t MAT_C_MaterialPresenceWord = 0x8000;

constexpr uint8_t MAT_C_DefaultInflatePasses = 8;
constexpr float MAT_C_DefaultInflateScale = 0.05f;
constexpr float MAT_C_DefaultThirdValue = 0.37647f;

struct MAT_st_Material {
    uint16_t m_uwRefCount;
    uint8_t m_ucLayerCount;                  // fixed for the record's life
    uint8_t m_ucFlags;
    uint32_t m_ulFlags;
    uint32_t m_ulLocation;                   // of the bigfile entry it was loaded from
    uint8_t m_ucInflatePasses;
    float m_fInflateScale;
    float m_fThirdValue;
    SHD_st_ShaderTreeSet* m_pstTreeSet;      // one reference; may be null
    MAT_st_Material* m_pstSubMaterial;       // one reference; may be null
};

// The layers follow the head in the same block.
inline MAT_st_Layer* MAT_fn_pstGetLayer(MAT_st_Material* m, uint32_t i) {
    return reinterpret_cast<MAT_st_Layer*>(m + 1) + i;
}

// Material records alive (created and not yet freed).
extern uint32_t MAT_g_ulLiveMaterials;
// True when the address is a material record created and not yet freed: the
// check for a material named by outside data (an AI word). Any thread.
bool MAT_fn_bIsLiveMaterial(const void* pvAddress);
// The material drawn where one is missing; null outside the rendering layer's life.
extern MAT_st_Material* MAT_g_pstDefaultMaterial;
// The run-time copies listed for release (one reference each).
extern BAS_st_Array<MAT_st_Material*> MAT_g_stCopiedMaterials;

// Head and layers zeroed, inflate passes 8, inflate scale 0.05, third value
// 0.37647, reference count 0.
MAT_st_Material* MAT_fn_pCreateMaterial(uint8_t ucLayerCount);
// Count - 1; at 0 cleared, forgotten by the loader and freed.
void MAT_fn_vReleaseMaterial(MAT_st_Material* pstMaterial);
// Releases the tree set, every layer and the sub-material.
void MAT_fn_vClearMaterial(MAT_st_Material* pstMaterial);
void MAT_fn_vSetShaderTreeSet(MAT_st_Material* pstMaterial, SHD_st_ShaderTreeSet* pstSet);
// A run-time copy (flag word | 0x20) sharing the tree set, without sub-material.
MAT_st_Material* MAT_fn_pCopyMaterial(MAT_st_Material* pstSource);
void MAT_fn_vRelocateMaterial(MAT_st_Material* pstMaterial);

// ---- Loading ----------------------------------------------------------------------------------------
// Loader of type 13364: the material with reference count 0, or null for an
// empty or refused record.
void* MAT_fn_lLoadMaterial(int32_t lEntry, const LOA_st_LoadContext& roContext);
// The record's data stream and keys (after the key count): a new material,
// or null with a message. Location is the directory entry's.
MAT_st_Material* MAT_fn_pstReadMaterial(ByteReader& roData, ByteReader& roKeys, uint32_t ulLocation);

// ---- The default material ---------------------------------------------------------------------------
void MAT_fn_vCreateDefaultMaterial();
void MAT_fn_vReleaseDefaultMaterial();

// ---- Run-time copies ----------------------------------------------------------------------------------
// Lists a copy (flag word bit 0x20) once, with one reference.
void MAT_fn_vAddCopiedMaterial(MAT_st_Material* pstMaterial);
// Drops the list's reference on every copy and empties the list.
void MAT_fn_vReleaseCopiedMaterials();
// Takes a listed copy out of the list and releases the reference the list
// held; false, with nothing released, for a material not in the list.
bool MAT_fn_bReleaseCopiedMaterial(MAT_st_Material* pstMaterial);
// Capacity n rounded up to a multiple of 4; 0 frees. Kept when the count
// would not fit.
void MAT_fn_vSetCopyListCapacity(uint32_t n);
// Doubles the capacity (n from 0) until it holds n.
void MAT_fn_vReserveCopyList(uint32_t n);
void MAT_fn_vFreeCopyList();
void MAT_fn_vRelocateCopyListField(BAS_st_Array<MAT_st_Material*>* pstField);

// The rendering layer's material globals, in order: the default material,
// the list of copies and every copy in it.
void MAT_fn_vRelocateMaterialGlobals();
