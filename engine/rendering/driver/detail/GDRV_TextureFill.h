#pragma once
// Filling a texture record's levels from the level data of a texture
// resource, and turning its levels upside down.
//
// The data are, in order: the 1024-byte palette when the data's class is 13,
// then the levels, largest first, stored plain, as one zlib stream (its
// unpacked size, then the stream) or in "SZTX" chunks (total, magic, kind,
// count, count descriptors {packed, unpacked}, the chunks). The record's
// fill flags choose the packing (MAT_C_FillChunks wins over MAT_C_FillZlib)
// and the reduced-resolution fill (MAT_C_FillReducedResolution: the device
// texture holds the data's levels from the second on).
#include <cstdint>

struct MAT_cl_Texture;

// Fills every level of the record's device texture from ulSize bytes of
// data of class ulDataClass. True when every level came from sound data.
// Damaged, cut or mismatched data leave every level black, never
// uninitialised, with a message on the error channel, and give false.
// *pulConsumed (when given) receives the bytes of the data that belong to
// this texture: palette, packing header, descriptors and chunks, the stream,
// or the plain levels. Without a device texture nothing happens (false, 0).
bool GDRV_fn_bFillTextureFromStream(MAT_cl_Texture* pstRecord, const void* pvData, uint32_t ulDataClass,
                                    uint32_t ulSize, uint32_t* pulConsumed = nullptr);
// The reduced-resolution fill, whatever the fill flags say: the data's first
// level is passed over and the device's levels take the following ones.
bool GDRV_fn_bFillTextureFromStreamReduced(MAT_cl_Texture* pstRecord, const void* pvData, uint32_t ulDataClass,
                                           uint32_t ulSize, uint32_t* pulConsumed = nullptr);
// Writes 0 into every lockable level (render-target levels are not lockable).
void GDRV_fn_vBlackenTexture(MAT_cl_Texture* pstRecord);
