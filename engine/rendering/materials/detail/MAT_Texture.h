#pragma once
// The material layer's hold on texture records: holders keep texture
// pointers and give them back only through MAT_fn_vReleaseTexture.
//
// Textures reach the engine as bigfile resources of type 20705: a 15-byte
// header (packing flags, three reserved bytes, width, height, level count,
// format class, record flags, creation flags), the 1024-byte palette of
// class 13, then the level data stored plain, as one zlib stream, or in
// "SZTX" chunks of at most 65,536 unpacked bytes.
#include <cstdint>

#include "engine/foundation/bigfile/BIG.h"

struct MAT_cl_Texture;

// Packing flags of the texture header.
constexpr uint32_t MAT_C_PackZlib = 0x1;     // one zlib stream
constexpr uint32_t MAT_C_PackChunks = 0x4;   // "SZTX" chunks (wins over the stream)
constexpr uint32_t MAT_C_TextureHeaderSize = 15;
constexpr uint32_t MAT_C_PaletteSize = 1024;
constexpr uint32_t MAT_C_ChunkSize = 65536;

// The 2 x 2 black texture that stands in for empty or refused textures;
// null until MAT_fn_vCreateDefaultTexture.
extern MAT_cl_Texture* MAT_g_pstDefaultTexture;

// The loader of type 20705 (registered by the rendering layer's start-up):
// the default texture, without a reference, for an empty payload, else
// MAT_fn_pstTextureFromStream.
void* MAT_fn_lLoadTexture(int32_t lEntry, const LOA_st_LoadContext& roContext);
// Reads one texture at the bigfile reader's load cursor, of a payload of
// ulPayloadSize bytes (header included), creates and fills its record and
// leaves the cursor just past the bytes it used, so that a caller may read
// the next texture of the same entry. Null (with a message) for a header
// that does not fit, a zero size, or classes 39 and 40. Damaged level data
// give a record with black texels and a message.
MAT_cl_Texture* MAT_fn_pstTextureFromStream(uint32_t ulPayloadSize);
// The level count a header's count is lowered to: the smallest level keeps
// 4 texels on its short side for DXT classes, 8 for the others; at least 1.
uint32_t MAT_fn_ulCapLevelCount(uint32_t ulWidth, uint32_t ulHeight, uint32_t ulFormatClass,
                                uint32_t ulLevelCount);

// A new record, every field zero, without a device texture.
MAT_cl_Texture* MAT_fn_pstAllocTexture();
// A new record with one level of that size and class.
MAT_cl_Texture* MAT_fn_pstCreateTexture(uint32_t ulWidth, uint32_t ulHeight, uint32_t ulFormatClass,
                                        uint8_t ucCreationFlags);
// Creates the record's device texture anew.
void MAT_fn_vRecreateTexture(MAT_cl_Texture* pstTexture, uint32_t ulWidth, uint32_t ulLevelCount,
                             uint32_t ulFormatClass, uint32_t ulHeight, uint8_t ucCreationFlags);

// Count - 1; at 0 the loader forgets the texture's address (unless the
// texture was never registered with it), the device texture is released and
// the record freed. Render textures go to the render-texture release.
void MAT_fn_vReleaseTexture(MAT_cl_Texture* texture);

// Creates the default texture once (one reference held by the system).
void MAT_fn_vCreateDefaultTexture();
// Releases it and clears the pointer.
void MAT_fn_vReleaseDefaultTexture();
