#pragma once
// The sound component of a game object: its banks, its sound record, its
// sound actions, volume, roll-off values, byte-keyed values, the parameter
// block handed to the sound engine, and the talk, lip, GR3 and blink state
// the sound callbacks fill.
#include <cstdint>

#include "engine/foundation/base/BAS.h"

class ByteReader;
struct OBJ_cl_GameObject;
struct SND_tdstSoundBank;
struct SND_tdstSoundRecord;
struct SND_tdstSoundSet;

constexpr uint32_t SND_k_ComponentBanks = 20;

struct SND_tdstComponentParameters {
    uint32_t aulValues[8];
    uint8_t aucFlags[8];
};

struct SND_tdstKeyedValue {
    uint32_t ulValue;
    uint8_t ucKey;
};

// The exclusive counter of a 16-bit id (OBJ_SoundExclusive.h): how many
// events of that id play on the object. Only ids with a count are kept.
struct SND_tdstExclusiveCounter {
    uint32_t ulCount;
    uint16_t uwId;
};

// The sound event that the object code stops when its object goes; kind 0
// means none.
struct SND_tdstComponentEvent {
    uint8_t m_ucKind;
    int32_t m_lRequest;  // -1 none
};

struct SND_tdstObjectSoundComponent {
    uint32_t ulFlags;                       // see the constants below; high 16 bits: format version
    uint8_t ucActionKind;                   // 0 one action, 1 a list
    SND_tdstSoundBank* pstBank;             // single-bank kind, held
    SND_tdstSoundRecord* pstRecord;         // held, except the interface's default record
    float fDistance1;
    float fDistance2;
    float fVolume;                          // dB
    SND_tdstSoundSet* pstActionList;        // held
    void* pvAction;                         // single sound action, held
    SND_tdstComponentParameters* pstParameters;
    void* pvShape;                          // outline record, not held
    SND_tdstSoundBank* apstBanks[SND_k_ComponentBanks];     // from the data, held
    SND_tdstSoundBank* apstRunBanks[SND_k_ComponentBanks];  // set at run time, held; they win
    uint8_t aucReserved[128];
    float afRollOff[4];
    uint8_t ucUseDefaultRollOff;
    uint32_t ulLipCode1;
    uint32_t ulLipCode2;
    float fLipValue1;
    float fLipValue2;
    int32_t lTalkPriority;
    int32_t lTalkRequest;
    BAS_st_Array<SND_tdstKeyedValue> stValues;
    uint8_t ucGR3ResumeRequest;
    uint8_t ucGR3Running;
    uint8_t ucGR3PauseRequest;
    uint8_t ucBlinkStartRequest;
    uint8_t ucBlinking;
    uint8_t ucBlinkStopRequest;
    uint8_t ucRaisedTalkMix;
    // What the object code reads of the playing state.
    uint16_t m_uwPlaying;                   // sounds playing on the object
    int32_t m_lCurrentRequest;              // request playing on the object; -1 none
    uint8_t m_ucKind;                       // SND_k_ComponentKind_OwnEvent: its event stops with the object
    SND_tdstComponentEvent m_stEvent;
    BAS_st_Array<SND_tdstExclusiveCounter> stExclusiveCounters;  // by value; empty when nothing plays
    // Start notice, playing state and stop notice of two sounds, in that
    // order; the AI's sound watches read and clear them.
    uint8_t aucNotices[6];
};

constexpr uint32_t SND_k_Comp_RecordKey = 0x02;
constexpr uint32_t SND_k_Comp_Actions = 0x08;
constexpr uint32_t SND_k_Comp_Parameters = 0x10;
constexpr uint32_t SND_k_Comp_NoProximity = 0x20;
constexpr uint32_t SND_k_Comp_BankList = 0x40;
constexpr uint32_t SND_k_Comp_RollOff = 0x80;
constexpr uint8_t SND_k_ComponentKind_OwnEvent = 4;
constexpr uint32_t SND_k_LipNone = 0x7878;

SND_tdstObjectSoundComponent* SND_fn_poNewObjectSoundComponent();
void SND_fn_vDeleteObjectSoundComponent(SND_tdstObjectSoundComponent* poComponent);
// Reads the component section of a game-object record: data from data, keys
// from keys; the shape record is requested with the user value ulUser. With
// a null component the section is only stepped over (nothing is requested).
// True when every requested load was accepted; false also when the section
// is cut short (data or keys fail).
bool SND_fn_bLoadObjectSoundComponent(SND_tdstObjectSoundComponent* poComponent, ByteReader& data,
                                      ByteReader& keys, uintptr_t ulUser);
void SND_fn_vCopyObjectSoundComponent(SND_tdstObjectSoundComponent* poDestination,
                                      const SND_tdstObjectSoundComponent* poSource);
// Relocation step: every pointer the component holds.
void SND_fn_vFixUpObjectSoundComponent(SND_tdstObjectSoundComponent* poComponent);
void SND_fn_vSetComponentBank(SND_tdstObjectSoundComponent* poComponent, SND_tdstSoundBank* pstBank, uint32_t ulSlot);
void SND_fn_vRemoveComponentBank(SND_tdstObjectSoundComponent* poComponent, uint32_t ulSlot);
// The bank of a slot: in the list kind the run-time array's, else the data's;
// in the single-bank kind only slot 0.
SND_tdstSoundBank* SND_fn_pGetComponentBank(const SND_tdstObjectSoundComponent* poComponent, uint32_t ulSlot);
void SND_fn_vSetComponentAction(SND_tdstObjectSoundComponent* poComponent, void* pvAction);
void SND_fn_vSetComponentActionList(SND_tdstObjectSoundComponent* poComponent, SND_tdstSoundSet* pstSet);
void SND_fn_vClearComponentActions(SND_tdstObjectSoundComponent* poComponent);
void SND_fn_vResetComponentActions(SND_tdstObjectSoundComponent* poComponent);
// The six notice bytes of the object's sound component; null without one.
uint8_t* SND_fn_pucGetSoundNotices(OBJ_cl_GameObject* poObject);
void SND_fn_vSetComponentSoundRecord(SND_tdstObjectSoundComponent* poComponent, SND_tdstSoundRecord* pstRecord);
// The interface's default record (none without the interface); flags 2.
void SND_fn_vUseDefaultSoundRecord(SND_tdstObjectSoundComponent* poComponent);
void SND_fn_vAllocComponentParameters(SND_tdstObjectSoundComponent* poComponent);
void SND_fn_vFreeComponentParameters(SND_tdstObjectSoundComponent* poComponent);
bool SND_fn_bGetComponentValue(const SND_tdstObjectSoundComponent* poComponent, uint8_t ucKey, uint32_t* pulValue);
void SND_fn_vSetComponentValue(SND_tdstObjectSoundComponent* poComponent, uint8_t ucKey, uint32_t ulValue);
void SND_fn_vRemoveComponentValue(SND_tdstObjectSoundComponent* poComponent, uint8_t ucKey);
float* SND_fn_pGetComponentRollOff(SND_tdstObjectSoundComponent* poComponent);
// Stops the component's own event; a component without one is left.
void SND_fn_vStopComponentEvent(SND_tdstObjectSoundComponent* poComponent);
// The game objects the component's actions hold, for OBJ_fn_vClearSlotBackPointers:
// the places of the action list, or the single action. Writes at most ten
// addresses of object fields and answers how many.
uint32_t SND_fn_ulComponentActionObjectSlots(SND_tdstObjectSoundComponent* poComponent, void** appvSlots[10]);
