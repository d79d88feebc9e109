#pragma once
// The frame message list: small messages (a 32-bit kind and four bytes of
// payload) that live for one frame. The frame start empties the list,
// producers add messages during the frame, and consumers look up the first
// message of a kind. The scene renderer reads kind 0 as "skip drawing the
// world this frame"; game natives read the payloads of kinds 0 to 12.
#include <cstdint>

#include "engine/foundation/base/detail/BAS_Array.h"

struct BAS_st_FrameMessage {
    uint32_t m_ulKind;
    union {
        uint32_t m_ulValue;       // the payload as one 32-bit value
        uint8_t m_aucBytes[4];    // or as four separate bytes
    } m_uPayload;
};

struct BAS_st_FrameMessageList {
    BAS_st_Array<BAS_st_FrameMessage> m_stMessages;  // this frame's messages, in insertion order
    uint8_t m_ucReady;                               // the message array is set up
};

// The AI's menu conditions know the list as the event registry.
using BAS_st_EventRegistry = BAS_st_FrameMessageList;

// The process-wide list (engine heap); null before base start-up and after
// base shutdown.
extern BAS_st_FrameMessageList* BAS_g_pstFrameMessages;

// Creates and publishes the list with room for 10 messages; nothing when it exists.
void BAS_fn_vCreateFrameMessages();
// Empties the list (storage kept); called at every frame start.
void BAS_fn_vResetFrameMessages();
// Adds a message at the end of this frame's list; nothing before the list exists.
void BAS_fn_vAddFrameMessage(uint32_t ulKind, uint32_t ulPayload);
// The first message of that kind in insertion order, or null (also when the
// list does not exist).
BAS_st_FrameMessage* BAS_fn_pFindFrameMessage(uint32_t ulKind);
// Frees the message array and the record and clears the global pointer.
void BAS_fn_vReleaseFrameMessages();
// Relocation step: the global pointer, then (once per pass) the record's array.
void BAS_fn_vRelocateFrameMessages();
