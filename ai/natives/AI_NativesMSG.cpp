// Messages (MSG): defining a message's layout, registering receivers,
// sending, the delivery in progress, and the arguments: values and blocks
// in the slots' words, vectors in the store's argument records, and streams
// of packed values in the store's buffers.
//
// A slot's first word is its value; its second word (a block's size) shares
// the slot's two stream offsets. Message ids past the table, argument
// indexes past the message's count and stream reads or writes past the
// buffer are refused by the store with a message: they change nothing and
// read 0.
#include "ai/natives/AI_Natives.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/detail/AI_NativesMATH.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "ai/runtime/AI_RuntimeObjects.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/math/MATH.h"
#include "engine/game/objects/OBJ.h"

namespace {

// Flag bit of a message that was defined a second time.
constexpr uint8_t kMsgRedefined = 0x4;

// The message a definition native speaks of: the one the last
// BeginDefinition named (a defined message too, whose definition is skipped).
uint32_t g_ulMsgDefining = AI_k_MessageCount;

AI_st_MessageEntry* MsgEntry(uint32_t m, const char* what) {
    if (!AI_g_pstMessageStore) return nullptr;
    if (m >= AI_k_MessageCount) {
        DBG_fn_vError("AI: %s names message %u, beyond the %u messages\n", what, m, AI_k_MessageCount);
        return nullptr;
    }
    return &AI_g_pstMessageStore->m_astMessages[m];
}

// The definition natives act while the message being defined is not defined yet.
bool MsgDefinitionOpen() {
    const AI_st_MessageEntry* e = g_ulMsgDefining < AI_k_MessageCount ? MsgEntry(g_ulMsgDefining, "a definition")
                                                                       : nullptr;
    return e && !(e->m_ucFlags & AI_k_MessageDefined);
}

void MsgDeclareOnce(uint32_t m, AI_st_MessageEntry* e) {
    if (!(e->m_ucFlags & AI_k_MessageDeclared)) AI_fn_vDeclareMessage(m);
}

// The slot of argument `index` (from 0) of message m; null, with a message,
// when the message or the argument does not exist.
AI_st_MessageArgSlot* MsgSlot(AI_Word m, AI_Word index, const char* what) {
    if (!MsgEntry(m, what)) return nullptr;
    AI_st_MessageArgSlot* slot = AI_fn_pMessageArgSlot(m, static_cast<uint8_t>(index) + 1u);
    if (!slot) DBG_fn_vError("AI: %s: message %u has no argument %u\n", what, m, static_cast<uint8_t>(index));
    return slot;
}

// A block argument's size: the slot's second word.
uint32_t MsgSecondWord(const AI_st_MessageArgSlot* slot) {
    uint32_t w;
    std::memcpy(&w, slot, sizeof w);
    return w;
}
void MsgSetSecondWord(AI_st_MessageArgSlot* slot, uint32_t w) { std::memcpy(slot, &w, sizeof w); }

// A vector argument's argument record; null, with a message, for a slot that
// holds none.
uint32_t* MsgVectorRecord(AI_Word m, AI_Word index, const char* what) {
    AI_st_MessageArgSlot* slot = MsgSlot(m, index, what);
    if (!slot) return nullptr;
    if (slot->m_ucType != AI_k_ArgTypeRecord || slot->m_ulValue >= AI_k_ArgRecordCount) {
        DBG_fn_vError("AI: %s: argument %u of message %u holds no vector\n", what, static_cast<uint8_t>(index), m);
        return nullptr;
    }
    return AI_g_pstMessageStore->m_aulArgRecords[slot->m_ulValue];
}

// The procedure a registration names: for track 255 the one the runtime is
// executing, else the current procedure of that track of the instance;
// false, with a message, for a track the instance lacks.
bool MsgProcedure(AI_st_Instance* a, uint32_t m, uint8_t track, uint8_t* procedure) {
    if (track == 0xFF) {
        *procedure = AI_g_pstEngine->m_ucProcedureIndex;
        return true;
    }
    if (track >= a->m_ucTrackCount) {
        DBG_fn_vError("AI: message %u: a receiver names track %u of %u\n", m, track, a->m_ucTrackCount);
        return false;
    }
    *procedure = a->m_pstTracks[track].m_ucProcedure;
    return true;
}


AI_Word MsgAddType(uint8_t type) {
    if (MsgDefinitionOpen()) AI_fn_vAddMessageArgType(type);
    return 0;
}

uint32_t MsgArg(AI_Word index) { return static_cast<uint8_t>(index) + 1u; }

void MsgWrite(const AI_Word* args, const void* data, uint32_t bytes) {
    if (MsgEntry(args[0], "a stream write")) AI_fn_vArgWriteBytes(args[0], MsgArg(args[1]), data, bytes);
}

// The bytes read, or null (the read refused: the value reads 0).
const void* MsgRead(AI_Word m, AI_Word index, uint32_t bytes) {
    return MsgEntry(m, "a stream read") ? AI_fn_pArgReadBytes(m, MsgArg(index), bytes) : nullptr;
}

int8_t MsgDeliveryDepth() { return AI_g_pstMessageStore ? AI_g_pstMessageStore->m_cDeliveryDepth : -1; }

}  // namespace

AI_Word AI_Function_MSG_BeginDefinition(const AI_Word* args) {
    const uint32_t m = args[0];
    AI_st_MessageEntry* e = MsgEntry(m, "a definition");
    if (!e) return 0;
    g_ulMsgDefining = m;
    if (e->m_ucFlags & AI_k_MessageDefined) {
        e->m_ucFlags |= kMsgRedefined;
        return 0;
    }
    MsgDeclareOnce(m, e);
    AI_fn_vBeginMessageDefinition(m);
    return 0;
}

// ---- Definition ---------------------------------------------------------------------------


AI_Word AI_Function_MSG_AddArgType1(const AI_Word*) { return MsgAddType(1); }
AI_Word AI_Function_MSG_AddArgType2(const AI_Word*) { return MsgAddType(2); }
AI_Word AI_Function_MSG_AddArgType3(const AI_Word*) { return MsgAddType(3); }
AI_Word AI_Function_MSG_AddArgType4(const AI_Word*) { return MsgAddType(4); }
AI_Word AI_Function_MSG_AddArgType5(const AI_Word*) { return MsgAddType(5); }
AI_Word AI_Function_MSG_AddArgType6(const AI_Word*) { return MsgAddType(6); }
// The store takes the first free stream buffer (128 alone when none is free).
AI_Word AI_Function_MSG_AddStreamArg(const AI_Word*) { return MsgAddType(AI_k_ArgTypeStream); }

AI_Word AI_Function_MSG_EndDefinition(const AI_Word*) {
    if (MsgDefinitionOpen()) AI_fn_vEndMessageDefinition();
    return 0;
}

AI_Word AI_Function_MSG_IsDefined(const AI_Word* args) {
    const AI_st_MessageEntry* e = MsgEntry(args[0], "a definition test");
    return e && (e->m_ucFlags & AI_k_MessageDefined) ? 1 : 0;
}

// ---- Receivers and sends ------------------------------------------------------------------

AI_Word AI_Function_MSG_RegisterReceiver(const AI_Word* args) {
    const uint32_t m = args[0];
    AI_st_MessageEntry* e = MsgEntry(m, "a receiver");
    AI_st_Engine* engine = AI_g_pstEngine;
    OBJ_cl_GameObject* o = engine->m_pstCurrentObject;
    AI_st_Instance* a = o ? o->m_pstAIInstance : nullptr;
    uint8_t procedure = 0;
    if (!e || !a || !MsgProcedure(a, m, static_cast<uint8_t>(args[2]), &procedure)) return static_cast<AI_Word>(-1);
    MsgDeclareOnce(m, e);
    return static_cast<AI_Word>(AI_fn_lRegisterReceiver(m, o, engine->m_pstCurrentModel, procedure));
}

AI_Word AI_Function_MSG_UnregisterReceiver(const AI_Word* args) {
    const uint32_t m = args[0];
    AI_st_MessageEntry* e = MsgEntry(m, "a receiver's removal");
    AI_st_Engine* engine = AI_g_pstEngine;
    OBJ_cl_GameObject* o = engine->m_pstCurrentObject;
    AI_st_Instance* a = o ? o->m_pstAIInstance : nullptr;
    uint8_t procedure = 0;
    if (!e || !a || !(e->m_ucFlags & AI_k_MessageDeclared) ||
        !MsgProcedure(a, m, static_cast<uint8_t>(args[2]), &procedure))
        return static_cast<AI_Word>(-1);
    return static_cast<AI_Word>(AI_fn_lUnregisterReceiver(m, o, engine->m_pstCurrentModel, procedure));
}

AI_Word AI_Function_MSG_Send(const AI_Word* args) {
    const uint32_t m = args[0];
    const uint8_t count = static_cast<uint8_t>(args[2]);
    const bool onlyFlagged = static_cast<uint8_t>(args[3]) != 0;
    if (!MsgEntry(m, "a send")) return static_cast<AI_Word>(-1);
    OBJ_cl_GameObject* sender = AI_fn_poCurrentObject();
    if (!args[1]) return static_cast<AI_Word>(AI_fn_lSendMessage(m, sender, onlyFlagged));
    std::vector<OBJ_cl_GameObject*> objects;
    if (!AI_fn_bReadObjectList(args[1], count, sizeof(AI_Word), "MSG_Send", &objects)) {
        DBG_fn_vError("AI: a send of message %u names no list of %u objects\n", m, count);
        return static_cast<AI_Word>(-1);
    }
    return static_cast<AI_Word>(AI_fn_lSendMessageToObjects(m, sender, objects.data(), count, onlyFlagged));
}

// The objects of the array, at most 255 (the store's count is a byte).
AI_Word AI_Function_MSG_SendToArray(const AI_Word* args) {
    const uint32_t m = args[0];
    if (!MsgEntry(m, "a send")) return static_cast<AI_Word>(-1);
    const AI_st_Array* array = AI_fn_pObjectFromHandle(static_cast<AI_Handle>(args[1]));
    if (!array || array->m_uwElementSize < sizeof(AI_Word) || array->m_lCount < 0 ||
        (array->m_lCount > 0 && !array->m_pucData)) {
        DBG_fn_vError("AI: a send of message %u names no object array\n", m);
        return static_cast<AI_Word>(-1);
    }
    const uint8_t count = static_cast<uint8_t>(array->m_lCount > 0xFF ? 0xFF : array->m_lCount);
    std::vector<OBJ_cl_GameObject*> objects;
    AI_fn_bReadObjectList(array->m_pucData, count, array->m_uwElementSize, "MSG_SendToArray", &objects);
    return static_cast<AI_Word>(AI_fn_lSendMessageToObjects(m, AI_fn_poCurrentObject(), objects.data(),
                                                            count, static_cast<uint8_t>(args[2]) != 0));
}

// -1 outside a delivery.
AI_Word AI_Function_MSG_GetCurrentMessage(const AI_Word*) {
    const AI_st_MessageStore* s = AI_g_pstMessageStore;
    if (!s || s->m_cSendDepth < 0 || MsgDeliveryDepth() < 0) return static_cast<AI_Word>(-1);
    return s->m_aulSendMessage[s->m_cSendDepth];
}

AI_Word AI_Function_MSG_GetSender(const AI_Word*) {
    return AI_g_pstMessageStore ? AI_fn_ulPointerWord(AI_g_pstMessageStore->m_pstCurrentSender) : 0;
}

AI_Word AI_Function_MSG_IsHandlingMessage(const AI_Word*) {
    const AI_st_MessageStore* s = AI_g_pstMessageStore;
    const OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    const AI_st_Instance* a = o ? o->m_pstAIInstance : nullptr;
    if (!s || !a) return 0;
    for (int32_t l = 0; l <= s->m_cDeliveryDepth && l < int32_t(AI_k_MessageDepth); ++l)
        if (s->m_apstDeliveryInstance[l] == a && s->m_aucDeliveryTrack[l] == AI_g_pstEngine->m_ucTrackIndex) return 1;
    return 0;
}

// Track 255: the procedure recorded for the current delivery level (255
// outside a delivery). Another track: the procedure recorded for a delivery
// to the current instance, else that track's current procedure.
AI_Word AI_Function_MSG_GetTrackProcedure(const AI_Word* args) {
    const AI_st_MessageStore* s = AI_g_pstMessageStore;
    const uint8_t track = static_cast<uint8_t>(args[0]);
    if (track == 0xFF) {
        const int8_t depth = MsgDeliveryDepth();
        return s && depth >= 0 && depth < int8_t(AI_k_MessageDepth) ? s->m_aucEntryProcedure[depth] : 0xFF;
    }
    const OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    const AI_st_Instance* a = o ? o->m_pstAIInstance : nullptr;
    if (!a) return 0xFF;
    const uint16_t delivered = AI_fn_uwDeliveredProcedure(a);
    if (delivered != 0xFFFF) return static_cast<uint8_t>(delivered);
    return track < a->m_ucTrackCount ? a->m_pstTracks[track].m_ucProcedure : 0xFF;
}

// ---- Argument slots -----------------------------------------------------------------------

AI_Word AI_Function_MSG_GetIntArg(const AI_Word* args) {
    const AI_st_MessageArgSlot* slot = MsgSlot(args[0], args[1], "an argument read");
    return slot ? slot->m_ulValue : 0;
}

AI_Word AI_Function_MSG_SetIntArg(const AI_Word* args) {
    if (AI_st_MessageArgSlot* slot = MsgSlot(args[0], args[1], "an argument write")) slot->m_ulValue = args[2];
    return 0;
}

// The same slot word under the other ids AI code calls it by (a float is
// its word's bits).
AI_Word AI_Function_MSG_GetIntArgB(const AI_Word* args) { return AI_Function_MSG_GetIntArg(args); }
AI_Word AI_Function_MSG_GetIntArgC(const AI_Word* args) { return AI_Function_MSG_GetIntArg(args); }
AI_Word AI_Function_MSG_GetFloatArg(const AI_Word* args) { return AI_Function_MSG_GetIntArg(args); }
AI_Word AI_Function_MSG_SetIntArgB(const AI_Word* args) { return AI_Function_MSG_SetIntArg(args); }

// The slot's number in the store; -1 when refused.
AI_Word AI_Function_MSG_SetFloatArg(const AI_Word* args) {
    AI_st_MessageArgSlot* slot = MsgSlot(args[0], args[1], "an argument write");
    if (!slot) return static_cast<AI_Word>(-1);
    slot->m_ulValue = args[2];
    return static_cast<AI_Word>(slot - AI_g_pstMessageStore->m_astArgSlots);
}

AI_Word AI_Function_MSG_GetVectorArg(const AI_Word* args) {
    const uint32_t* record = MsgVectorRecord(args[1], args[2], "a vector read");
    MATH_st_Vector v{0.0f, 0.0f, 0.0f};
    if (record) std::memcpy(&v, record, sizeof v);
    return AI_fn_ulWriteVector(args[0], v);
}

AI_Word AI_Function_MSG_SetVectorArg(const AI_Word* args) {
    uint32_t* record = MsgVectorRecord(args[0], args[1], "a vector write");
    const void* from = AI_fn_pWordBytes(args[2], sizeof(MATH_st_Vector));
    if (record && from) std::memcpy(record, from, sizeof(MATH_st_Vector));
    return 0;
}

AI_Word AI_Function_MSG_SetBlockArg(const AI_Word* args) {
    if (AI_st_MessageArgSlot* slot = MsgSlot(args[0], args[1], "a block write")) {
        slot->m_ulValue = args[2];
        MsgSetSecondWord(slot, args[3]);
    }
    return 0;
}

// Copies the block's bytes to the destination and hands the destination
// back; 0 when the block or the destination names nothing of that size.
AI_Word AI_Function_MSG_CopyBlockArg(const AI_Word* args) {
    const AI_st_MessageArgSlot* slot = MsgSlot(args[0], args[1], "a block copy");
    if (!slot) return 0;
    const uint32_t size = MsgSecondWord(slot);
    const void* from = AI_fn_pWordBytes(slot->m_ulValue, size);
    void* to = AI_fn_pWordBytes(args[2], size);
    if (!from || !to) {
        DBG_fn_vError("AI: a block copy of message %u: %u bytes name no block\n", args[0], size);
        return 0;
    }
    std::memmove(to, from, size);
    return args[2];
}

AI_Word AI_Function_MSG_PushBlockArg(const AI_Word* args) {
    const AI_st_MessageArgSlot* slot = MsgSlot(args[0], args[1], "a block push");
    if (!slot) return 0;
    const uint32_t size = MsgSecondWord(slot);
    const void* from = AI_fn_pWordBytes(slot->m_ulValue, size);
    if (!from) {
        DBG_fn_vError("AI: a block push of message %u: %u bytes name no block\n", args[0], size);
        return 0;
    }
    AI_fn_vPushArguments(from, size);
    return size;
}

// The slot keeps the text's address; the pool text itself goes back at once,
// as every string argument does.
AI_Word AI_Function_MSG_SetStringArg(const AI_Word* args) {
    if (AI_st_MessageArgSlot* slot = MsgSlot(args[0], args[1], "a text write")) slot->m_ulValue = args[2];
    AI_fn_vReleaseTempString(AI_fn_pWordAs<const char>(args[2]));
    return 0;
}

// ---- Streams ------------------------------------------------------------------------------


AI_Word AI_Function_MSG_ResetStreamWrite(const AI_Word* args) {
    AI_st_MessageArgSlot* slot = MsgSlot(args[0], args[1], "a stream reset");
    if (!slot) return static_cast<AI_Word>(-1);
    AI_fn_vArgResetWrite(args[0], MsgArg(args[1]));
    return static_cast<AI_Word>(slot - AI_g_pstMessageStore->m_astArgSlots);
}

AI_Word AI_Function_MSG_ResetStreamRead(const AI_Word* args) {
    if (MsgEntry(args[0], "a stream reset")) AI_fn_vArgResetRead(args[0], MsgArg(args[1]));
    return 0;
}


AI_Word AI_Function_MSG_WriteStreamByte(const AI_Word* args) {
    const uint8_t b = static_cast<uint8_t>(args[2]);
    MsgWrite(args, &b, 1);
    return 0;
}

AI_Word AI_Function_MSG_WriteStreamInt(const AI_Word* args) {
    MsgWrite(args, &args[2], sizeof(AI_Word));
    return 0;
}

AI_Word AI_Function_MSG_WriteStreamIntB(const AI_Word* args) { return AI_Function_MSG_WriteStreamInt(args); }
AI_Word AI_Function_MSG_WriteStreamFloat(const AI_Word* args) { return AI_Function_MSG_WriteStreamInt(args); }

AI_Word AI_Function_MSG_WriteStreamVector(const AI_Word* args) {
    const MATH_st_Vector v = AI_fn_stWordVector(args[2]);
    MsgWrite(args, &v, sizeof v);
    return 0;
}

// The rotation as a quaternion (x, y, z, w), then the translation.
AI_Word AI_Function_MSG_WriteStreamMatrix(const AI_Word* args) {
    const MATH_st_Matrix M = AI_fn_stWordMatrix(args[2]);
    float words[7];
    MATH_st_Quaternion q;
    MATH_fn_vMatrixToQuaternion(&q, &M);
    std::memcpy(words, &q, sizeof q);
    std::memcpy(words + 4, &M.T, sizeof M.T);
    MsgWrite(args, words, sizeof words);
    return 0;
}

AI_Word AI_Function_MSG_ReadStreamByte(const AI_Word* args) {
    const auto* p = static_cast<const uint8_t*>(MsgRead(args[0], args[1], 1));
    return p ? *p : 0;
}

AI_Word AI_Function_MSG_ReadStreamInt(const AI_Word* args) {
    const void* p = MsgRead(args[0], args[1], sizeof(AI_Word));
    AI_Word w = 0;
    if (p) std::memcpy(&w, p, sizeof w);
    return w;
}

AI_Word AI_Function_MSG_ReadStreamIntB(const AI_Word* args) { return AI_Function_MSG_ReadStreamInt(args); }
AI_Word AI_Function_MSG_ReadStreamFloat(const AI_Word* args) { return AI_Function_MSG_ReadStreamInt(args); }

AI_Word AI_Function_MSG_ReadStreamVector(const AI_Word* args) {
    const void* p = MsgRead(args[1], args[2], sizeof(MATH_st_Vector));
    MATH_st_Vector v{0.0f, 0.0f, 0.0f};
    if (p) std::memcpy(&v, p, sizeof v);
    return AI_fn_ulWriteVector(args[0], v);
}

AI_Word AI_Function_MSG_ReadStreamMatrix(const AI_Word* args) {
    const void* p = MsgRead(args[1], args[2], 7 * sizeof(float));
    MATH_st_Matrix M = MATH_g_stIdentityMatrix;
    if (p) {
        float words[7];
        std::memcpy(words, p, sizeof words);
        MATH_st_Quaternion q;
        std::memcpy(&q, words, sizeof q);
        MATH_fn_vQuaternionToMatrix(&M, &q, 0);
        std::memcpy(&M.T, words + 4, sizeof M.T);
    }
    return AI_fn_ulWriteMatrix(args[0], M);
}

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesMSG(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x7D2, MSG_RegisterReceiver, "i:iii"),
        AI_NATIVE(0x7D3, MSG_UnregisterReceiver, "i:iii"),
        AI_NATIVE(0x7D4, MSG_Send, "i:ipii"),
        AI_NATIVE(0x7D5, MSG_BeginDefinition, "n:i"),
        AI_NATIVE(0x7D6, MSG_AddArgType1, "n:"),
        AI_NATIVE(0x7D7, MSG_AddArgType4, "n:"),
        AI_NATIVE(0x7D8, MSG_AddArgType3, "n:"),
        AI_NATIVE(0x7D9, MSG_AddArgType2, "n:"),
        AI_NATIVE(0x7DA, MSG_EndDefinition, "n:"),
        AI_NATIVE(0x7DB, MSG_GetFloatArg, "f:ii"),
        AI_NATIVE(0x7DC, MSG_GetIntArg, "i:ii"),
        AI_NATIVE(0x7DD, MSG_GetVectorArg, "V:ii"),
        AI_NATIVE(0x7DE, MSG_GetIntArgB, "i:ii"),
        AI_NATIVE(0x7DF, MSG_SetFloatArg, "i:iif"),
        AI_NATIVE(0x7E0, MSG_SetIntArg, "n:iii"),
        AI_NATIVE(0x7E1, MSG_SetVectorArg, "n:iip"),
        AI_NATIVE(0x7E2, MSG_SetIntArgB, "n:iii"),
        AI_NATIVE(0x7E3, MSG_IsDefined, "b:i"),
        AI_NATIVE(0x7E5, MSG_SendToArray, "i:iii"),
        AI_NATIVE(0x7E6, MSG_GetTrackProcedure, "c:i"),
        AI_NATIVE(0x7E7, MSG_GetSender, "i:"),
        AI_NATIVE(0x7E8, MSG_GetCurrentMessage, "i:"),
        AI_NATIVE(0x7E9, MSG_AddArgType5, "n:"),
        AI_NATIVE(0x7EA, MSG_CopyBlockArg, "p:iip"),
        AI_NATIVE(0x7EB, MSG_SetBlockArg, "n:iipi"),
        AI_NATIVE(0x7EC, MSG_PushBlockArg, "i:ii"),
        AI_NATIVE(0x7ED, MSG_IsHandlingMessage, "b:"),
        AI_NATIVE(0x7EE, MSG_GetIntArgC, "i:ii"),
        AI_NATIVE(0x7EF, MSG_SetStringArg, "n:iis"),
        AI_NATIVE(0x7F0, MSG_AddArgType6, "n:"),
        AI_NATIVE(0x7F1, MSG_AddStreamArg, "n:"),
        AI_NATIVE(0x7F2, MSG_ReadStreamByte, "c:ii"),
        AI_NATIVE(0x7F3, MSG_ReadStreamInt, "i:ii"),
        AI_NATIVE(0x7F4, MSG_ReadStreamVector, "V:ii"),
        AI_NATIVE(0x7F5, MSG_ReadStreamFloat, "f:ii"),
        AI_NATIVE(0x7F6, MSG_WriteStreamByte, "n:iii"),
        AI_NATIVE(0x7F7, MSG_WriteStreamInt, "n:iii"),
        AI_NATIVE(0x7F8, MSG_WriteStreamVector, "n:iip"),
        AI_NATIVE(0x7F9, MSG_WriteStreamFloat, "n:iif"),
        AI_NATIVE(0x7FA, MSG_ResetStreamWrite, "i:ii"),
        AI_NATIVE(0x7FB, MSG_ResetStreamRead, "n:ii"),
        AI_NATIVE(0x7FD, MSG_ReadStreamIntB, "i:ii"),
        AI_NATIVE(0x7FE, MSG_ReadStreamMatrix, "M:ii"),
        AI_NATIVE(0x7FF, MSG_WriteStreamIntB, "n:iii"),
        AI_NATIVE(0x800, MSG_WriteStreamMatrix, "i:iip"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
