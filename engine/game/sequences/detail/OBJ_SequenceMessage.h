#pragma once
// The message an atom posts into a game object's sequence component. The
// object side owns it; it is declared here because the atoms fill it and the
// object module sits above the sequence module.
#include <cstdint>

struct OBJ_cl_GameObject;
class SEQ_cl_Atom;
struct SEQ_st_Instance;

// Flag bits above the phase byte.
constexpr uint32_t OBJ_k_SeqMsgReversedOrRunning = 0x100;
constexpr uint32_t OBJ_k_SeqMsgPlaying = 0x200;

struct OBJ_st_SequenceMessage {
    SEQ_cl_Atom* poAtom;            // the AI reads the message values through it
    OBJ_cl_GameObject* poTarget;    // target of the posting instance
    uint32_t ulHandle;              // of the posting instance; 0xFFFFFFFF none
    float fTime;                    // normalised time of the move
    // Phase in bits 0 to 7; playing: 0x200, plus 0x100 when reversed; not
    // playing: 0x100 when not ended.
    uint32_t ulFlags;
};

// Fills a message from the posting instance: its target, its handle in the
// manager and its state bits.
void OBJ_fn_vFillSequenceMessage(OBJ_st_SequenceMessage* pstMessage, const SEQ_st_Instance* pstInstance,
                                 SEQ_cl_Atom* poAtom, uint8_t ucPhase, float fTime);
