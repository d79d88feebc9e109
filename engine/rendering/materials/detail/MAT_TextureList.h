#pragma once
// Texture lists: a bigfile resource (type 21267) naming a set of textures by
// key, holding one reference to each. The entry's key list holds the
// texture keys in order; its payload an 8-byte header and 4 bytes per texture
// (both unused by the engine).
#include <cstddef>
#include <cstdint>

#include "engine/foundation/bigfile/BIG.h"

class LOA_cl_Record;

struct MAT_cl_Texture;

constexpr uint16_t MAT_C_TypeTextureList = 21267;
constexpr uint32_t MAT_C_TextureListHeaderSize = 8;
constexpr uint32_t MAT_C_TextureListItemSize = 4;
constexpr uint32_t MAT_C_MaxTextureListCount = 255;

struct MAT_st_TextureList {
    uint16_t m_uwRefCount;
    uint8_t m_ucCount;
    MAT_cl_Texture** m_ppstTextures;  // m_ucCount pointers, one reference each
};

// Count 0, no textures.
MAT_st_TextureList* MAT_fn_pstNewTextureList();
// Reads a list from an opened entry (its keys and payload), asking the
// loader for each texture with a reference taken. The texture count is the
// smaller of the key count and what the payload holds; a record that did not
// open (the opener reported a key list that does not fit), a payload shorter
// than its header, or more than 255 textures refuse the list (null, with a
// message). A texture whose key is refused (not
// in the bigfile, or a record other than a texture) holds the default
// texture instead (with a reference).
MAT_st_TextureList* MAT_fn_pstReadTextureList(LOA_cl_Record& roRecord, uint32_t ulListKey);
// Loader of type 21267; null for an entry without data.
void* MAT_fn_lLoadTextureList(int32_t lEntry, const LOA_st_LoadContext& roContext);
// Count - 1; at 0 every texture is released, the loader forgets the list and
// it is freed.
void MAT_fn_vReleaseTextureList(MAT_st_TextureList* pstList);
void MAT_fn_vRelocateTextureList(MAT_st_TextureList* pstList);
