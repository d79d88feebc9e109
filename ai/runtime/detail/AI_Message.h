#pragma once
// AI messages: numbered messages (ids 0 to 999) that AI code declares, gives
// an argument layout and sends; the receivers (an object's track and the
// procedure that handles the message) run their handler at once, beside
// whatever the track is doing. Deliveries nest: a handler may send again.
//
// One store, created by the runtime's start. Every limit of the store (10,000
// receivers, 2000 argument slots, 1000 argument records, 16 stream buffers
// of 128 bytes, 16 argument types per definition, 16 nested sends and 16
// nested deliveries) is checked: a request beyond one is refused with a
// message on the error channel and leaves the store as it was.
#include <cstdint>

// The list table was declared here first; its users still reach it here.
#include "ai/runtime/detail/AI_ObjectList.h"

struct OBJ_cl_GameObject;
struct AI_st_Instance;
struct AI_st_Model;

constexpr uint32_t AI_k_MessageCount = 1000;
constexpr uint32_t AI_k_ReceiverCount = 10000;
constexpr uint32_t AI_k_ArgSlotCount = 2000;
constexpr uint32_t AI_k_ArgRecordCount = 1000;
constexpr uint32_t AI_k_MessageDepth = 16;
constexpr uint32_t AI_k_MaxMessageArgs = 16;
constexpr uint32_t AI_k_StreamBufferCount = 16;
constexpr uint32_t AI_k_StreamBytes = 128;
constexpr uint16_t AI_k_MessageEnd = 0xFFFF;      // end of a list, no layout, free slot
constexpr uint16_t AI_k_MessageHeadLink = 0xFFEE; // previous link of a list head
constexpr uint8_t AI_k_MessageDeclared = 0x1;
constexpr uint8_t AI_k_MessageDefined = 0x2;
constexpr uint8_t AI_k_ArgTypeStream = 0x80;      // + stream buffer number
constexpr uint8_t AI_k_ArgTypeCleared = 3;        // value cleared when the message is released
constexpr uint8_t AI_k_ArgTypeRecord = 4;         // holds an argument record
constexpr uint8_t AI_k_ArgTypeZeroed = 5;         // value cleared when the message is defined

struct AI_st_MessageEntry {
    uint16_t m_uwReceiverHead;
    uint16_t m_uwLayout;      // first argument slot
    uint8_t m_ucArgCount;
    uint8_t m_ucFlags;
};

struct AI_st_MessageReceiver {
    OBJ_cl_GameObject* m_pstObject;   // null when free
    uint16_t m_uwNext;                // in the message's list; the free list for a free record
    uint16_t m_uwPrevious;            // AI_k_MessageHeadLink for the head
    uint8_t m_ucTrack;                // 0xFF when free
    uint8_t m_ucProcedure;            // 0xFF when free
    uint16_t m_uwNextInInstance;
    uint16_t m_uwPreviousInInstance;  // AI_k_MessageHeadLink for the head
    uint16_t m_uwMessage;             // 0xFFFF when free
};

// A free slot has 0xFFFF in m_uwLink, except the first slot of each free run,
// whose m_uwLink names the first slot of the next free run (0xFFFF last).
struct AI_st_MessageArgSlot {
    union {
        int16_t m_wWrite;
        uint16_t m_uwLink;
    };
    int16_t m_wRead;
    uint32_t m_ulValue;
    uint8_t m_ucType;
};

struct AI_st_MessageStore {
    AI_st_MessageEntry m_astMessages[AI_k_MessageCount];
    AI_st_MessageReceiver m_astReceivers[AI_k_ReceiverCount];
    uint16_t m_uwFreeReceiver;
    // Delivery stack (parallel arrays, first part).
    uint8_t m_aucEntryProcedure[AI_k_MessageDepth];
    uint8_t m_aucRequiredProcedure[AI_k_MessageDepth];
    uint8_t m_aucChanged[AI_k_MessageDepth];
    int8_t m_cDeliveryDepth;
    int8_t m_cSendDepth;
    // Send stack.
    uint32_t m_aulSendMessage[AI_k_MessageDepth];
    uint8_t m_aucCancel[AI_k_MessageDepth];
    uint16_t m_auwNextReceiver[AI_k_MessageDepth];
    // Delivery stack continued.
    AI_st_Instance* m_apstDeliveryInstance[AI_k_MessageDepth];
    uint8_t m_aucDeliveryTrack[AI_k_MessageDepth];
    OBJ_cl_GameObject* m_pstCurrentSender;
    AI_st_MessageArgSlot m_astArgSlots[AI_k_ArgSlotCount];
    uint32_t m_aulArgRecords[AI_k_ArgRecordCount][3];
    uint16_t m_uwFreeRun;
    uint16_t m_uwFreeRecord;
    // Definition in progress.
    uint8_t m_aucDefTypes[AI_k_MaxMessageArgs];
    uint8_t m_ucDefining;
    uint32_t m_ulDefMessage;
    uint8_t m_ucDefCount;
    uint8_t m_aucStreams[AI_k_StreamBufferCount][1 + AI_k_StreamBytes];
};

// Created by the runtime's start (null before it and after shutdown).
extern AI_st_MessageStore* AI_g_pstMessageStore;
// The start state: nothing declared, every receiver, slot, record and stream
// buffer free, nothing being delivered, sent or defined.
void AI_fn_vInitMessageStore(AI_st_MessageStore* pstStore);
// Relocation step: the store and the receiving instances of the deliveries.
void AI_fn_vRelocateMessageStore();

// The operations below act on AI_g_pstMessageStore (nothing without it).
void AI_fn_vDeclareMessage(uint32_t ulMessage);
void AI_fn_vBeginMessageDefinition(uint32_t ulMessage);
void AI_fn_vAddMessageArgType(uint8_t ucType);
// A definition refused (no open definition, no free run long enough, no
// argument record left) leaves the message without layout.
void AI_fn_vEndMessageDefinition();
// The receiver index, or -1 when refused (undeclared message, object without
// AI instance, no free receiver).
int32_t AI_fn_lRegisterReceiver(uint32_t ulMessage, OBJ_cl_GameObject* pstObject, const AI_st_Model* pstModel,
                                uint8_t ucProcedure);
// Releases the object's receivers of the message for that procedure and the
// model's track: how many, or -1 when refused (undeclared message).
int32_t AI_fn_lUnregisterReceiver(uint32_t ulMessage, OBJ_cl_GameObject* pstObject, const AI_st_Model* pstModel,
                                  uint8_t ucProcedure);
void AI_fn_vReleaseReceiver(uint16_t uwReceiver);
void AI_fn_vClearInstanceMessages(AI_st_Instance* pstInstance);
void AI_fn_vReleaseMessage(uint32_t ulMessage);
// The number of receivers served; -1 when the send was refused.
int32_t AI_fn_lSendMessage(uint32_t ulMessage, OBJ_cl_GameObject* pstSender, bool bOnlyFlagged);
int32_t AI_fn_lSendMessageToObjects(uint32_t ulMessage, OBJ_cl_GameObject* pstSender,
                                    OBJ_cl_GameObject* const* ppstObjects, uint8_t ucCount, bool bOnlyFlagged);
void AI_fn_vDeliverMessage(AI_st_MessageStore* pstStore, uint16_t uwReceiver);
// Deliveries that ran their receiver's procedure since the program started
// (the run report).
uint32_t AI_fn_ulDeliveredCount();
uint16_t AI_fn_uwDeliveredProcedure(const AI_st_Instance* pstInstance);
// The track a receiver or a reaction of the model uses: the first used track
// that runs the model of the slot whose model-list entry names the model;
// the track count when none.
uint8_t AI_fn_ucModelTrack(const AI_st_Instance* pstInstance, const AI_st_Model* pstModel);
// Receivers of a message in list order (tests, natives); 0 when none.
uint32_t AI_fn_ulReceiverCount(uint32_t ulMessage);

// Stream arguments (argument numbers from 1). Writes past 128 bytes and
// reads past what was written are refused with a message.
void AI_fn_vArgWriteWord(uint32_t ulMessage, uint32_t ulArg, uint32_t ulWord);
void AI_fn_vArgWriteBytes(uint32_t ulMessage, uint32_t ulArg, const void* pvData, uint32_t ulBytes);
void AI_fn_vArgWriteObjectTransform(uint32_t ulMessage, uint32_t ulArg, OBJ_cl_GameObject* pstObject);
void AI_fn_vArgWriteObjectPosition(uint32_t ulMessage, uint32_t ulArg, OBJ_cl_GameObject* pstObject);
uint32_t AI_fn_ulArgReadWord(uint32_t ulMessage, uint32_t ulArg);   // 0 when refused
const void* AI_fn_pArgReadBytes(uint32_t ulMessage, uint32_t ulArg, uint32_t ulBytes);   // null when refused
void AI_fn_vArgResetWrite(uint32_t ulMessage, uint32_t ulArg);
void AI_fn_vArgResetRead(uint32_t ulMessage, uint32_t ulArg);
// The argument slot of a defined message (argument numbers from 1), null
// when the message has no such argument.
AI_st_MessageArgSlot* AI_fn_pMessageArgSlot(uint32_t ulMessage, uint32_t ulArg);
// Stores a value block as an argument: its address as a pointer word and its
// size in bytes (in the slot's write offset). Nothing for an argument the
// message does not have.
void AI_fn_vSetMessageParam(uint32_t ulMessage, uint32_t ulArg, const void* pvValue, uint32_t ulSize);
// The argument count of a defined message; 0 for an id of 1000 or more.
uint32_t AI_fn_ulMessageParamCount(uint32_t ulMessage);
