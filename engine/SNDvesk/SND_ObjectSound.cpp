/*
 * Creates, copies, stops and frees the sound component of an object. Components share a sound
 * resource through its reference count, and the last one to let go frees it. Stopping an event
 * here just clears its request number, and stopping a whole object's sounds does nothing while the
 * engine reports that it is not started.
 */
#include "engine/SNDvesk/SND_ObjectSound.h"

#include <cstring>

#include "engine/MEMory/MEM.h"

namespace {

void Release(SND_st_SoundResource* resource) {
    if (resource && --resource->m_uwReferenceCount == 0) MEM_fn_vFree(resource);
}

}  // namespace

SND_st_ObjectSoundComponent* SND_fn_pstNewObjectSoundComponent() {
    auto* c = static_cast<SND_st_ObjectSoundComponent*>(MEM_fn_pvAlloc(sizeof(SND_st_ObjectSoundComponent)));
    std::memset(c, 0, sizeof(SND_st_ObjectSoundComponent));
    c->m_lCurrentRequest = -1;
    c->m_stEvent.m_lRequest = -1;
    return c;
}

void SND_fn_vDeleteObjectSoundComponent(SND_st_ObjectSoundComponent* component) {
    if (!component) return;
    Release(component->m_pstResource);
    MEM_fn_vFree(component);
}

void SND_fn_vCopyObjectSoundComponent(SND_st_ObjectSoundComponent* destination,
                                      const SND_st_ObjectSoundComponent* source) {
    // The new reference is taken before the old one is released. If both components share a
    // resource with count 1, as when copying onto itself, the count goes 1, 2, 1 instead of
    // reaching 0 and freeing it.
    if (source->m_pstResource) ++source->m_pstResource->m_uwReferenceCount;
    Release(destination->m_pstResource);
    destination->m_pstResource = source->m_pstResource;
    destination->m_ucFlags = source->m_ucFlags;
    destination->m_ucMode = source->m_ucMode;
    destination->m_ucKind = source->m_ucKind;
    destination->m_uwPlaying = 0;
    destination->m_lCurrentRequest = -1;
    // The copy names the same event but plays nothing yet.
    destination->m_stEvent.m_ucKind = source->m_stEvent.m_ucKind;
    destination->m_stEvent.m_lRequest = -1;
}

void SND_fn_vStopComponentEvent(SND_st_ObjectSoundComponent* component) {
    if (!component || component->m_stEvent.m_ucKind == 0) return;
    // The kind stays, so the component still names its event.
    component->m_stEvent.m_lRequest = -1;
}

void SND_fn_vStopObjectSounds(void*, float, uint32_t) {}

bool SND_fn_bEngineStarted() { return false; }

void SND_fn_vRelocateObjectSoundComponent(SND_st_ObjectSoundComponent* component) {
    // False means already visited in this pass; translating the pointer again could spoil it.
    if (!MEM_fn_bBeginRelocation(component)) return;
    MEM_fn_vRelocate(component->m_pstResource);
}

