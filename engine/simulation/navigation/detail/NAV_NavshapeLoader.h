#pragma once
// The bigfile loaders of navshapes (type 0x5C39, with their corners and
// network data) and of the link records their corners name (type 0x5CAC).
// Every read is bounded by the entry: a record whose counts or sizes run
// past its data, or whose key table is too short for the keys it asks for,
// is refused with a message and nothing of it is requested.
#include <cstddef>
#include <cstdint>

#include "engine/foundation/bigfile/BIG.h"

struct NAV_st_Navshape;
struct NAV_st_LinkRecord;
class LOA_cl_Record;

constexpr uint16_t NAV_k_NavshapeTypeId = 0x5C39;
constexpr uint16_t NAV_k_LinkRecordTypeId = 0x5CAC;

// The game-object records that corners and link records name.
constexpr uint16_t NAV_k_GameObjectTypeId = 0x1C2F;

// How a key is asked for: the loader's request of a record of the type the
// slot takes (LOA_k_NoType: any). A refused key, or one naming a record of
// another type, writes null into the slot and answers false.
typedef bool (*NAV_tdpfn_RequestKey)(uint32_t key, uint16_t type, uint16_t flags, uintptr_t user, void** slot);

// A navshape from its opened entry (key table, then payload); null with a
// message when the entry is damaged (or did not open).
NAV_st_Navshape* NAV_fn_poReadNavshape(LOA_cl_Record& record, uintptr_t user, NAV_tdpfn_RequestKey request,
                                       uint32_t recordKey);
// The loader of type 0x5C39.
void* NAV_fn_lLoadNavshape(int32_t entry, const LOA_st_LoadContext& roContext);

NAV_st_LinkRecord* NAV_fn_pstNewLinkRecord();
NAV_st_LinkRecord* NAV_fn_pstReadLinkRecord(LOA_cl_Record& record, uintptr_t user, NAV_tdpfn_RequestKey request,
                                            uint32_t recordKey);
// The loader of type 0x5CAC.
void* NAV_fn_pstLoadLinkRecord(int32_t entry, const LOA_st_LoadContext& roContext);
// One reference less; at 0 the loader forgets its address and it is freed.
void NAV_fn_vReleaseLinkRecord(NAV_st_LinkRecord* link);
void NAV_fn_vRelocateLinkRecord(NAV_st_LinkRecord* link);

