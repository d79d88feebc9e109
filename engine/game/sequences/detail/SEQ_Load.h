#pragma once
// The reading state of one sequence record: its body behind the bounded
// reader, its key table, and the key requests that are issued only once the
// whole record has been read, so that a refused record leaves no request
// behind that would later write into freed fields.
#include <cstdint>

#include "engine/game/animation/ACT.h"
#include "engine/foundation/base/BAS.h"
#include "engine/foundation/base/ByteStream.h"

struct SEQ_st_KeyRequest {
    uint32_t ulKey;
    uintptr_t ulUser;
    void** ppvField;
};

struct SEQ_st_LoadContext {
    ByteReader stBody;
    ACT_st_RecordCopy* pstKeys;
    BAS_st_Array<SEQ_st_KeyRequest> stRequests;
    const char* szRefusal;   // set when a record cannot be read on
};

// Record types that sequences refer to by key (game objects are the object
// module's, which sits above this one).
constexpr uint16_t SEQ_k_GameObjectType = 0x1C2F;

// Takes the next key of the key table and queues its request (flag 2: the
// field holds a reference) into the field. A key of another record type
// leaves the field empty, with a message: the field is released as its own
// type.
void SEQ_fn_vTakeKey(SEQ_st_LoadContext* pstContext, void** ppvField, uintptr_t ulUser, uint16_t uwType);
// Marks the record refused (the first reason is kept).
void SEQ_fn_vRefuse(SEQ_st_LoadContext* pstContext, const char* szReason);
// False once the record is refused or its body is cut short.
bool SEQ_fn_bReadOk(const SEQ_st_LoadContext* pstContext);
