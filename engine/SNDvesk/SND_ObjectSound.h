#pragma once
// The sound component of a game object: the sound resources it refers to and
// its channel state, and the records hanging from it that point back to it.
#include <cstdint>

struct SND_st_SoundResource {
    uint16_t m_uwReferenceCount;
};

struct SND_st_SlotRecord {
    void* pvBackPointer;
};

// The sound event that a component's data plays; kind 0 means none.
struct SND_st_ComponentEvent {
    uint8_t m_ucKind;
    int32_t m_lRequest;  // the request playing the event; -1 none
};

// The component kind whose own event is stopped when its object goes.
constexpr uint8_t SND_k_ComponentKind_OwnEvent = 4;

struct SND_st_ObjectSoundComponent {
    uint8_t m_ucFlags;                    // 0x08: attached records in use
    uint8_t m_ucMode;                     // 0: one attached record, else ten slots
    uint8_t m_ucKind;
    uint16_t m_uwPlaying;                 // sounds playing on the object
    SND_st_SoundResource* m_pstResource;  // one reference held
    SND_st_SlotRecord m_stAttached;
    SND_st_SlotRecord m_astSlots[10];
    int32_t m_lCurrentRequest;            // the request playing on the object; -1 none
    SND_st_ComponentEvent m_stEvent;
};

SND_st_ObjectSoundComponent* SND_fn_pstNewObjectSoundComponent();
// Releases its sound references and frees it.
void SND_fn_vDeleteObjectSoundComponent(SND_st_ObjectSoundComponent* component);
// Copies it, taking references.
void SND_fn_vCopyObjectSoundComponent(SND_st_ObjectSoundComponent* destination,
                                      const SND_st_ObjectSoundComponent* source);
// Stops the component's event; an event of kind 0 or already stopped is left.
void SND_fn_vStopComponentEvent(SND_st_ObjectSoundComponent* component);
// Stops every sound of the object and clears its channel state.
void SND_fn_vStopObjectSounds(void* object, float fadeTime, uint32_t flag);
void SND_fn_vRelocateObjectSoundComponent(SND_st_ObjectSoundComponent* component);
// Whether the sound engine runs; sounds are only stopped when it does.
bool SND_fn_bEngineStarted();
