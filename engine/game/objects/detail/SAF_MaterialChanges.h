#pragma once
// Deferred material changes: materials and the material slots of models are
// read by drawing while the AI task runs, so the AI queues its changes in the
// safe-data record and they are applied at the start of the next frame, by
// "ResetSafeData", before any task of the new frame reads materials.
//
// Two queues: a table of at most 256 material-slot assignments a frame, and
// a stream of material commands of at most 8 KiB. An append that does not
// fit is refused (false) and holds no reference.
#include <cstdint>

struct OBJ_cl_GameObject;
struct MAT_st_Material;
struct MAT_cl_Texture;
struct SAF_st_Buffer;
struct SAF_st_CommandStream;

// Command kinds: 0 to 5 a standard parameter of the first layer (sub-kind:
// bit 0 pixel stage, bit 1 vertex stage), 6 a texture, 7 to 9 a constant
// texture-coordinate offset, rotation and scale.
enum SAF_en_CommandKind : uint8_t {
    SAF_k_CmdColor = 0,        // parameter 0, first three floats
    SAF_k_CmdColorAlpha = 1,   // parameter 0, vertex stage, fourth float
    SAF_k_CmdParam2 = 2,
    SAF_k_CmdParam6 = 3,
    SAF_k_CmdParam8 = 4,
    SAF_k_CmdParam7 = 5,
    SAF_k_CmdTexture = 6,
    SAF_k_CmdTexCoordOffset = 7,
    SAF_k_CmdTexCoordRotation = 8,
    SAF_k_CmdTexCoordScale = 9,
};
constexpr uint8_t SAF_k_StagePixelBit = 0x1;
constexpr uint8_t SAF_k_StageVertexBit = 0x2;

// A command's header in the stream; its payload follows it.
struct SAF_st_Command {
    uint8_t ucKind;
    uint8_t ucSubKind;
    uint16_t uwPayloadSize;
    uint32_t ulPayloadOffset;
    MAT_st_Material* pstMaterial;   // one reference held
};

// Kinds 0 to 5 with a 16-byte payload; the material gains a reference.
bool SAF_fn_bQueueCommand(MAT_st_Material* pstMaterial, uint8_t ucKind, uint8_t ucSubKind, const void* pvPayload16);
// Kind 6: the material and the texture (when not null) gain a reference.
bool SAF_fn_bQueueTextureCommand(MAT_st_Material* pstMaterial, MAT_cl_Texture* pstTexture, uint32_t ulSamplerKind,
                                 uint8_t ucFlag);
// Kinds 7, 8 and 9; the second float is kept for 7 and 9 only.
bool SAF_fn_bQueueTexCoordCommand(MAT_st_Material* pstMaterial, uint8_t ucKind, uint32_t ulChannel, float fFirst,
                                  float fSecond);
// An assignment of a material to a slot of an element of the object's model;
// the material gains a reference.
bool SAF_fn_bQueueMaterialSlotChange(OBJ_cl_GameObject* poObject, uint32_t ulElement, uint32_t ulSlot,
                                     MAT_st_Material* pstMaterial);

// The assignments in order, the table emptied, then the stream replayed.
void SAF_fn_vApplyDeferredChanges();
void SAF_fn_vReplayCommands(SAF_st_Buffer* pstBuffer);
// Releases every queued command without applying it and empties the stream.
void SAF_fn_vDiscardCommands(SAF_st_CommandStream* pstStream);
// The same on the record's stream (world switch and unload).
void SAF_fn_vDiscardPendingCommands();
// Releases the queued assignments without applying them (module stop).
void SAF_fn_vDiscardMaterialSlotChanges();
void SAF_fn_vRelocateCommands(SAF_st_CommandStream* pstStream);
