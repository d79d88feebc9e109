#pragma once
// The event records of sound banks, the pool of their editor-id slots, and
// sound sets (bigfile type 20097: the list of up to ten sound actions of a
// game object's sound component).
//
// Event records and id slots come from two pools of fixed-size elements
// (SND_st_HandlePool): loading and releasing banks makes no heap call while
// the pools stay within the room reserved at module start, and an element
// never moves while its pool lives, so banks and playing events may keep
// its address.
#include <cstdint>

#include "engine/audio/gamesound/detail/SND_HandlePool.h"
#include "engine/foundation/bigfile/BIG.h"

class ByteReader;
// Drops a reference held on a game object through the shell services
// (SND_st_Services); null: nothing.
void SND_fn_vReleaseHeldObject(void* pvObject);

constexpr uint32_t SND_k_PoolReserve = 10240;
constexpr uint32_t SND_k_EventNameChars = 131;
constexpr uint32_t SND_k_EventMaxObjects = 8;
constexpr uint32_t SND_k_SoundSetPlaces = 10;
constexpr uint16_t SND_k_TypeSoundSet = 20097;
// The game-object record: what an event record's objects and an action's
// object are held and released as.
constexpr uint16_t SND_k_TypeGameObject = 0x1C2F;
constexpr uint8_t SND_k_NoBankPlace = 255;

struct SND_tdstEventRecord {
    uint8_t ucBankPlace;                   // place in its bank's event array; 255 for a new record
    char szName[SND_k_EventNameChars];     // "no name" for a new record
    int32_t* plIdSlot;                     // element of the id-slot pool: the event reference
    uint8_t ucDefaultSoundType;
    uint8_t ucDefaultChannel;
    uint16_t uwMinorVersion;
    uint16_t uwMajorVersion;               // 1 once in memory
    uint32_t ulFlags;                      // bit 3: proximity play suppressed by component flag bit 5
    float fRange;
    uint8_t ucLinked;
    uint8_t ucLinkedMode;
    uint32_t ulObjectCount;                // at most 8
    void* apvObjects[SND_k_EventMaxObjects];  // game objects, held by reference
};

constexpr uint32_t SND_k_EventFlag_NoProximity = 0x08;

struct SND_tdstSoundSet {
    uint16_t uwReferenceCount;
    void* pvData;                          // owned engine-heap block, freed with the set
    uint8_t ucCount;                       // at most 10
    void* apvActions[SND_k_SoundSetPlaces];  // sound actions (SND_Resources.h), held
};

// ---- The two pools -----------------------------------------------------------------------
extern SND_st_HandlePool SND_g_stEventRecordPool;
extern SND_st_HandlePool SND_g_stIdSlotPool;

// Module start: both pools made with room for 10,240 elements.
void SND_fn_vCreateSoundPools();
// Module stop: both pools freed.
void SND_fn_vDestroySoundPools();

// ---- Event records -------------------------------------------------------------------------
// A record and an id slot from the pools with the defaults of a new record;
// null, with a message, when a pool is full.
SND_tdstEventRecord* SND_fn_poNewEventRecord();
// Writes -1 into its id slot and gives the slot back; releases every linked
// game object; gives the record back.
void SND_fn_vFreeEventRecord(SND_tdstEventRecord* poRecord);
// Reads the record's stream form from data, its object keys from keys
// (requested with a reference). More than 8 objects or a name over 130
// characters keep what fits and consume the rest, with a message. False when
// the data runs out (what was read stays). A null record only steps over the
// stream (nothing is requested).
bool SND_fn_bReadEventRecord(SND_tdstEventRecord* poRecord, ByteReader& data, ByteReader& keys);
// The record's editor id; -1 for a null record.
int32_t SND_fn_lGetEventRecordId(const SND_tdstEventRecord* poRecord);
// Relocation step of its id slot and object pointers.
void SND_fn_vRelocateEventRecord(SND_tdstEventRecord* poRecord);
// Relocation step of both pools' block tables.
void SND_fn_vRelocateSoundPools();

// ---- Sound sets (type 20097) ----------------------------------------------------------------------
// Loader of type 20097: null for an empty body or a damaged one.
void* SND_fn_pvLoadSoundSet(int32_t lEntry, const LOA_st_LoadContext& roContext);
// The set's body from data and keys: its actions are requested without a
// reference, and a completion callback adds one to each when the batch has
// loaded. More than 10 places keep ten and consume the rest, with a message.
SND_tdstSoundSet* SND_fn_poReadSoundSet(ByteReader& data, ByteReader& keys);
void SND_fn_vReleaseSoundSet(SND_tdstSoundSet* poSet);
void SND_fn_vAddSoundSetRecord(SND_tdstSoundSet* poSet, void* pvAction);
void SND_fn_vRemoveSoundSetRecord(SND_tdstSoundSet* poSet, uint32_t ulPlace);
void SND_fn_vRelocateSoundSet(SND_tdstSoundSet* poSet);
void SND_fn_vResetSoundSetFireCounts(SND_tdstSoundSet* poSet);
