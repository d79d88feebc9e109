// The object side's message fill, here beside the atoms that post messages
// because the object module sits above the sequence module.
#include "engine/game/sequences/detail/OBJ_SequenceMessage.h"

#include "engine/game/sequences/detail/SEQ_Manager.h"

void OBJ_fn_vFillSequenceMessage(OBJ_st_SequenceMessage* pstMessage, const SEQ_st_Instance* pstInstance,
                                 SEQ_cl_Atom* poAtom, uint8_t ucPhase, float fTime) {
    uint32_t flags = ucPhase;
    if (pstInstance->ucPlaying)
        flags |= OBJ_k_SeqMsgPlaying | (pstInstance->ucReverse ? OBJ_k_SeqMsgReversedOrRunning : 0);
    else if (!pstInstance->ucEnded)
        flags |= OBJ_k_SeqMsgReversedOrRunning;
    pstMessage->poAtom = poAtom;
    pstMessage->poTarget = pstInstance->poTarget;
    pstMessage->ulHandle = SEQ_g_poSequenceManager ? SEQ_g_poSequenceManager->GetHandle(pstInstance) : SEQ_k_NoHandle;
    pstMessage->fTime = fTime;
    pstMessage->ulFlags = flags;
}
