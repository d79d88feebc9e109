/*
 * Builds device cube textures from stored byte slots and manages the sets that hold the slot data
 * for lights. A request either rereads the textures of a set the light's extra record already
 * holds or asks the loader for the set under an alternative key. An unload drops the textures but
 * keeps the set and notes its key on the light, so that a later request can find the same entry
 * again. Sets are reference counted, and the big-file reader's entry table ties a key to the
 * address of its loaded set.
 */
#include "engine/rendering/lights/detail/LIG_CubeMapSet.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/lights/detail/LIG_Light.h"
#include "engine/rendering/lights/detail/LIG_LightAccess.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"

namespace {

// Goes up once for a texture that was completely filled; the failure paths return before reaching
// the increment.
uint32_t g_ulCubeTexturesCreated = 0;

constexpr uint32_t kStoredFaces = 6;
constexpr uint32_t kTexelBytes = 8;
constexpr uint16_t kHalfOne = 0x3C00;

// Halves the edge once per level and never goes below 1: edge 256 at level 3 gives 32, edge 4 at
// level 5 gives 1. A shift by 32 or more is undefined for a 32-bit value, hence the test on level.
uint32_t ExpectedEdge(uint32_t edge, uint32_t level) {
    const uint32_t e = level < 32 ? edge >> level : 0;
    return e ? e : 1;
}

// Walks the slot as the copy will, before any device texture is made: every
// face's rows must lie inside the slot.
bool SlotHoldsItsFaces(ByteReader data, uint32_t levels, uint32_t edge) {
    for (uint32_t level = 0; level < levels; ++level)
        for (uint32_t face = 0; face < kStoredFaces; ++face) {
            // The first face has no size word of its own, since the edge in the header serves for
            // it; the other faces each begin with one. With edge 4 and one level the slot needs 12
            // header bytes, 128 for the first face and 5 x 132 for the rest, 800 in all.
            const uint32_t n = (level == 0 && face == 0) ? edge : data.u32();
            if (!data.ok() || n > 0xFFFFu || !data.skip(size_t(n) * n * kTexelBytes)) return false;
        }
    return true;
}

// The flag has to be set before the release, because the holder must not be touched once its
// reference is given up.
void ReleaseFailed(GDRV_st_CubeTextureHolder* holder) {
    holder->m_ucFlag |= GDRV_C_HolderLockFailed;
    GDRV_fn_vReleaseCubeTextureHolder(holder);
}

// The light whose record takes the textures and keeps the key of an unload.
LIG_st_Light* UnloadTarget(LIG_st_Light* light) {
    // Follows one link at most. A light without a link is its own target; a linked one yields the
    // light of the object it is attached to, or null if that light is missing or of another kind.
    if (!light->m_poLink) return light;
    LIG_st_Light* attached = LIG_fn_pstObjectLight(light->m_poLink);
    return attached && attached->m_ucKind == LIG_k_KindLink ? attached : nullptr;
}

}  // namespace

uint32_t LIG_fn_ulCubeTexturesCreated() { return g_ulCubeTexturesCreated; }

// Returns a holder with one reference, which the caller owns, or null. The slot is read as four
// skipped bytes, the level count, the edge, then the faces level by level. A null slot is treated
// as zero bytes long, so it ends at the first check.
void* LIG_fn_pvCreateCubeTexture(const uint8_t* pucSlot, uint32_t ulSize) {
    ByteReader data(pucSlot, pucSlot ? ulSize : 0);
    data.skip(4);
    const uint32_t levels = data.u32();
    const uint32_t edge = data.u32();
    if (!data.ok()) {
        DBG_fn_vError("Cube texture: a slot of %u bytes is cut before its edge size\n", ulSize);
        return nullptr;
    }
    if (edge < LIG_k_CubeMapMinEdge) return nullptr;
    // Runs before the device is asked for anything, so a truncated slot costs no texture and the
    // row copies below stay inside the slot.
    if (levels == 0 || !SlotHoldsItsFaces(data, levels, edge)) {
        DBG_fn_vError("Cube texture: a slot of %u bytes does not hold the %u levels of edge %u it announces\n", ulSize,
                      levels, edge);
        return nullptr;
    }

    GDRV_st_CubeTextureHolder* holder = GDRV_fn_pstNewCubeTextureHolder();
    GDRV_fn_vInitCubeTextureHolder(holder, edge, levels, 0);
    // The reference is set before the cube is tested, so that the failure path can give it back
    // through the ordinary release.
    holder->m_uwRefCount = 1;
    if (!holder->m_pstCube) {
        DBG_fn_vError("Cube texture: the device made no cube texture of edge %u with %u levels\n", edge, levels);
        GDRV_fn_vReleaseCubeTextureHolder(holder);
        return nullptr;
    }
    for (uint32_t level = 0; level < levels; ++level)
        for (uint32_t face = 0; face < kStoredFaces; ++face) {
            // The width comes from the created texture, not from the slot, and is what the slot's
            // own size word is compared with.
            const uint32_t size = GDRV_fn_uwCubeFaceEdge(holder, face, level);
            const uint32_t n = (level == 0 && face == 0) ? ExpectedEdge(edge, 0) : data.u32();
            // Rows of another length than the face would be written past it
            // or leave it part filled: the slot is refused.
            if (n != size) {
                DBG_fn_vError("Cube texture: face %u of level %u has rows of %u texels, the face is %u wide\n", face,
                              level, n, size);
                GDRV_fn_vReleaseCubeTextureHolder(holder);
                return nullptr;
            }
            D3DLOCKED_RECT locked{};
            const auto d3dFace = static_cast<D3DCUBEMAP_FACES>(GDRV_fn_ulCubeFace(face));
            if (holder->m_pstCube->LockRect(d3dFace, level, &locked, nullptr, 0) != D3D_OK || !locked.pBits) {
                DBG_fn_vError("Cube texture: face %u of level %u cannot be locked\n", face, level);
                ReleaseFailed(holder);
                return nullptr;
            }
            for (uint32_t row = 0; row < n; ++row) {
                // Rows are packed in the slot but lie Pitch bytes apart in the locked face, which
                // may be more than n x 8, so each row is placed separately.
                const uint8_t* in = data.view(size_t(n) * kTexelBytes);
                auto* out = static_cast<uint8_t*>(locked.pBits) + size_t(row) * uint32_t(locked.Pitch);
                for (uint32_t texel = 0; texel < n; ++texel) {
                    // Three 16-bit channels are taken from the slot and the fourth is overwritten
                    // with 1.0 as a half float, whatever the slot holds there.
                    std::memcpy(out + texel * kTexelBytes, in + texel * kTexelBytes, 6);
                    std::memcpy(out + texel * kTexelBytes + 6, &kHalfOne, 2);
                }
            }
            holder->m_pstCube->UnlockRect(d3dFace, level);
        }
    ++g_ulCubeTexturesCreated;
    return holder;
}

// Gives back one reference. With a count of 3 it only drops to 2; at 1 or 0 the set itself is
// freed, and the caller must clear its own pointer.
void LIG_fn_vReleaseCubeMapSet(LIG_st_CubeMapSet* pstSet) {
    if (!pstSet) return;
    if (pstSet->m_uwRefCount > 1) {
        --pstSet->m_uwRefCount;
        return;
    }
    std::memset(static_cast<void*>(pstSet->m_apucData), 0, sizeof pstSet->m_apucData);
    std::memset(pstSet->m_aulSizes, 0, sizeof pstSet->m_aulSizes);
    // The reader's table must lose the address before the memory goes, or a later lookup by key
    // would still find the freed set.
    if (BIG_g_pstReader) LOA_fn_bForgetAddress(pstSet, BIG_g_pstReader);
    MEM_fn_vFree(pstSet);
}

// Past the first test, every path ends with the key set to LIG_k_CubeMapNoKey, so a key is used up
// by one request and only a newly stored one starts another.
void LIG_fn_vRequestCubeMaps(LIG_st_Light* pstLight) {
    if (!pstLight || pstLight->m_ucCubeMapsRequested) return;
    if (pstLight->m_uwFlags & LIG_k_FlagAttached) {
        // It takes its textures from the light it is attached to; a set of
        // its own would only hold memory.
        if (LIG_st_LightExtra* own = pstLight->m_pstExtra) {
            LIG_fn_vReleaseCubeMapSet(own->m_apstCubeMapSets[0]);
            own->m_apstCubeMapSets[0] = nullptr;
        }
        pstLight->m_ulCubeMapKey = LIG_k_CubeMapNoKey;
        return;
    }
    const uint32_t key = pstLight->m_ulCubeMapKey;
    LIG_st_LightExtra* extra = pstLight->m_pstExtra;
    BIG_st_Reader* reader = BIG_g_pstReader;
    if (key != LIG_k_CubeMapNoKey && pstLight->m_ucKind == LIG_k_KindLink && extra && reader) {
        const int32_t entry = BIG_fn_lFindKey(reader, key);
        // A key an unload kept names the set itself, still loaded and held by
        // the record: its textures are read again from that entry.
        if (entry >= 0 && extra->m_apstCubeMapSets[0] &&
            reader->m_pstEntries[entry].m_pvAddress == extra->m_apstCubeMapSets[0]) {
            LIG_fn_bReloadCubeTextures(pstLight, key);
            pstLight->m_ulCubeMapKey = LIG_k_CubeMapNoKey;
            return;
        }
        const uint32_t alternative = entry >= 0 ? LOA_fn_ulAlternativeKey(entry, 1) : LIG_k_CubeMapNoKey;
        if (alternative != LIG_k_CubeMapNoKey) {
            // The record taking the set's reference lets go of the one it held.
            LIG_fn_vReleaseCubeMapSet(extra->m_apstCubeMapSets[0]);
            extra->m_apstCubeMapSets[0] = nullptr;
            // The loader receives the address of the record's field, which is why that field is
            // emptied first and why the record must stay in place.
            LOA_fn_bRequestLoadAs(alternative, LIG_k_CubeMapSetType, LOA_k_AddReference,
                                  reinterpret_cast<uintptr_t>(pstLight),
                                  reinterpret_cast<void**>(&extra->m_apstCubeMapSets[0]));
            pstLight->m_ulCubeMapKey = LIG_k_CubeMapNoKey;
            return;
        }
    }
    pstLight->m_ulCubeMapKey = LIG_k_CubeMapNoKey;
}

void LIG_fn_vUnloadCubeMaps(LIG_st_Light* pstLight) {
    if (!pstLight || pstLight->m_ucKind != LIG_k_KindLink) return;
    LIG_st_Light* target = UnloadTarget(pstLight);
    LIG_st_LightExtra* extra = target ? target->m_pstExtra : nullptr;
    if (!extra) return;
    LIG_st_CubeMapSet* set = extra->m_apstCubeMapSets[0];
    if (!set) return;
    if (BIG_g_pstReader) {
        // The set only knows its address, so its key is looked up backwards through the reader. If
        // no entry matches, the target keeps the key it had.
        const int32_t entry = BIG_fn_lFindAddress(BIG_g_pstReader, set);
        if (entry >= 0) target->m_ulCubeMapKey = BIG_g_pstReader->m_pstEntries[entry].m_ulKey;
    }
    // Only the textures go. The set stays in the record, and that is what LIG_fn_vRequestCubeMaps
    // checks for when it meets the stored key.
    LIG_fn_vReleaseExtraTextures(extra);
}

void LIG_fn_vRelocateLightExtra(LIG_st_CubeMapSet* pstSet) {
    if (!MEM_fn_bShouldFollow(pstSet) || !MEM_fn_bBeginRelocation(pstSet)) return;
    MEM_fn_vRelocate(pstSet->m_pstOwner);
    // The loop takes each pointer by reference so that the array's own slot is rewritten; the
    // casts change only the type the relocator sees.
    for (const uint8_t*& data : pstSet->m_apucData) MEM_fn_vRelocatePointer(reinterpret_cast<void**>(const_cast<uint8_t**>(&data)));
}
