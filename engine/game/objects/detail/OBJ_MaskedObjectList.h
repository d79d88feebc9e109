#pragma once
// World-masked object lists (resource type 0x3C4B): up to 128 game objects,
// each with a 256-bit mask. An object of the list is loaded while its mask
// shares a bit with the world manager's world mask and released when it no
// longer does.
//
// The loader writes each requested object into its element slot, possibly in
// a later frame. A list released while some of its requests are still on
// their way is freed when the last of them has landed (and the objects that
// land after the release are released at once).
#include <cstdint>

struct LOA_st_LoadContext;  // the loader's, for the handlers declared here
struct OBJ_cl_GameObject;

constexpr uint16_t OBJ_k_MaskedObjectListType = 0x3C4B;
constexpr uint32_t OBJ_k_MaskedListMax = 128;
constexpr uint32_t OBJ_k_MaskWords = 8;

struct OBJ_st_MaskedObjectList {
    uint16_t uwReferenceCount;
    uint16_t uwValue;                                   // read from the record, no further use
    uint16_t uwCount;                                   // 1 to 128
    uint32_t aaulMasks[OBJ_k_MaskedListMax][OBJ_k_MaskWords];
    uint32_t aulKeys[OBJ_k_MaskedListMax];              // 0xFFFFFFFF: no object
    uint32_t aulRequested[OBJ_k_MaskedListMax / 32];    // bit i: element i requested or loaded
    // Ours: requests still on their way, and the list's last release seen.
    uint16_t uwInFlight;
    uint8_t ucReleased;
    OBJ_cl_GameObject* apoObjects[1];                   // uwCount pointers, null while not loaded
};

// The world mask (8 words) comes from OBJ_st_WorldServices; without one, or
// when it gives null, every bit is set.

OBJ_st_MaskedObjectList* OBJ_fn_pNewMaskedObjectList(uint16_t uwCount);
// Loader of type 0x3C4B: null for a count of 0, and (with a message) for a
// count above 128 or a record that does not hold its masks and keys.
void* OBJ_fn_pLoadMaskedObjectList(int32_t lEntry, const LOA_st_LoadContext& roContext);
// The after-load handler of the type: brings the list in line with the mask.
void OBJ_fn_vMaskedObjectListLoaded(void* pvRecord, int32_t lEntry, uintptr_t ulUser);
void OBJ_fn_vUpdateMaskedObjectList(OBJ_st_MaskedObjectList* pstList);
void OBJ_fn_vReleaseMaskedObjectList(OBJ_st_MaskedObjectList* pstList);
uint32_t OBJ_fn_ulCountLoadedMaskedObjects(const OBJ_st_MaskedObjectList* pstList);
void OBJ_fn_vRelocateMaskedObjectList(OBJ_st_MaskedObjectList* pstList);
