#pragma once
// The sound-component section of a game-object record: flags (u8), mode (u8).
class ByteReader;
struct SND_st_ObjectSoundComponent;

// A section cut short leaves the component as it was.
void SND_fn_vReadSoundComponent(SND_st_ObjectSoundComponent* pstComponent, ByteReader& data, void* pvWorld);
