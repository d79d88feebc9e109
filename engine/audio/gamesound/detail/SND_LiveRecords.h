#pragma once
// The sound mixes, sound banks and sound records that exist now, by address.
// AI code hands these records to the sound natives as plain words, and a word
// may name one that has been freed since, or nothing at all: the natives ask
// here before they follow it. A record is noted when it is made and forgotten
// when it is freed (whoever frees one outside its release step forgets it
// too); the heap compaction translates the addresses.

// Whether the address is that of a mix, bank or record that has been made and
// not freed since (null: false). The address itself is never followed.
bool SND_fn_bIsLiveSoundMix(const void* pvAddress);
bool SND_fn_bIsLiveSoundBank(const void* pvAddress);
bool SND_fn_bIsLiveSoundRecord(const void* pvAddress);

enum class SND_e_LiveKind : unsigned char { Mix, Bank, Record };
void SND_fn_vNoteLiveRecord(SND_e_LiveKind eKind, const void* pvAddress);
void SND_fn_vForgetLiveRecord(const void* pvAddress);
// Relocation step: every noted address that a compaction moved is translated
// (once per compaction, from the sound module's relocation step).
void SND_fn_vRelocateLiveRecords();
