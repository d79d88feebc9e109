// Messages (MSG): defining a message's layout, registering receivers,
// sending, and the integer arguments.
#include "ai/natives/AI_Natives.h"

#include <iterator>
#include "ai/runtime/AI_Instance.h"
#include "ai/runtime/AI_Message.h"
#include "engine/DBG/DBG.h"
#include "engine/objects/OBJ_GameObject.h"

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

AI_Word AI_Function_MSG_AddArgType1(const AI_Word*) {
    if (MsgDefinitionOpen()) AI_fn_vAddMessageArgType(1);
    return 0;
}

AI_Word AI_Function_MSG_EndDefinition(const AI_Word*) {
    if (MsgDefinitionOpen()) AI_fn_vEndMessageDefinition();
    return 0;
}

AI_Word AI_Function_MSG_RegisterReceiver(const AI_Word* args) {
    const uint32_t m = args[0];
    const uint8_t track = static_cast<uint8_t>(args[2]);
    AI_st_MessageEntry* e = MsgEntry(m, "a receiver");
    AI_st_Engine* engine = AI_g_pstEngine;
    OBJ_cl_GameObject* o = engine->m_pstCurrentObject;
    AI_st_Instance* a = o ? o->m_pstAIInstance : nullptr;
    if (!e || !a) return static_cast<AI_Word>(-1);
    MsgDeclareOnce(m, e);
    uint8_t procedure = engine->m_ucProcedureIndex;
    if (track != 0xFF) {
        if (track >= a->m_ucTrackCount) {
            DBG_fn_vError("AI: message %u: a receiver names track %u of %u\n", m, track, a->m_ucTrackCount);
            return static_cast<AI_Word>(-1);
        }
        procedure = a->m_pstTracks[track].m_ucProcedure;
    }
    return static_cast<AI_Word>(AI_fn_lRegisterReceiver(m, o, engine->m_pstCurrentModel, procedure));
}

AI_Word AI_Function_MSG_Send(const AI_Word* args) {
    const uint32_t m = args[0];
    auto* const* list = AI_fn_pWordAs<OBJ_cl_GameObject* const>(args[1]);
    const uint8_t count = static_cast<uint8_t>(args[2]);
    const bool onlyFlagged = static_cast<uint8_t>(args[3]) != 0;
    if (!MsgEntry(m, "a send")) return static_cast<AI_Word>(-1);
    OBJ_cl_GameObject* sender = AI_g_pstEngine->m_pstCurrentObject;
    const int32_t served = list ? AI_fn_lSendMessageToObjects(m, sender, list, count, onlyFlagged)
                                : AI_fn_lSendMessage(m, sender, onlyFlagged);
    return static_cast<AI_Word>(served);
}

AI_Word AI_Function_MSG_GetSender(const AI_Word*) {
    return AI_g_pstMessageStore ? AI_fn_ulPointerWord(AI_g_pstMessageStore->m_pstCurrentSender) : 0;
}

AI_Word AI_Function_MSG_GetIntArg(const AI_Word* args) {
    if (!MsgEntry(args[0], "an argument read")) return 0;
    const AI_st_MessageArgSlot* slot = AI_fn_pMessageArgSlot(args[0], static_cast<uint8_t>(args[1]) + 1u);
    if (!slot) {
        DBG_fn_vError("AI: message %u has no argument %u\n", args[0], static_cast<uint8_t>(args[1]));
        return 0;
    }
    return slot->m_ulValue;
}

AI_Word AI_Function_MSG_SetIntArg(const AI_Word* args) {
    if (!MsgEntry(args[0], "an argument write")) return 0;
    AI_st_MessageArgSlot* slot = AI_fn_pMessageArgSlot(args[0], static_cast<uint8_t>(args[1]) + 1u);
    if (!slot) {
        DBG_fn_vError("AI: message %u has no argument %u\n", args[0], static_cast<uint8_t>(args[1]));
        return 0;
    }
    slot->m_ulValue = args[2];
    return 0;
}

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesMSG(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x7D2, MSG_RegisterReceiver, "i:iii"),
        AI_NATIVE(0x7D4, MSG_Send, "i:ipii"),
        AI_NATIVE(0x7D5, MSG_BeginDefinition, "n:i"),
        AI_NATIVE(0x7D6, MSG_AddArgType1, "n:"),
        AI_NATIVE(0x7DA, MSG_EndDefinition, "n:"),
        AI_NATIVE(0x7DC, MSG_GetIntArg, "i:ii"),
        AI_NATIVE(0x7E0, MSG_SetIntArg, "n:iii"),
        AI_NATIVE(0x7E7, MSG_GetSender, "i:"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
