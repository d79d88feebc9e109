#pragma once
// The graphics sections of a game-object record, read from its data stream and
// key list. Each reader consumes exactly its section, also when there is no
// component to fill (the section of a template instance).
#include <cstdint>

class ByteReader;
struct GFX_st_Visual;
struct GFX_st_EffectSet;

// Visual: one key, the model (-1 none). Models are not loaded yet: the key is
// taken and the visual keeps the model it has.
void GFX_fn_vReadVisual(GFX_st_Visual* pstVisual, ByteReader& data, ByteReader& keys);
// The 16 bytes of the identity-0x400 block: four 16-bit values, then eight
// reserved bytes.
void GFX_fn_vReadObjectBlock16(uint16_t* puwValues4, ByteReader& data);
// The identity-0x10000000 record: one key; false when it names nothing. The
// effect set keeps its components until effect records are loaded.
bool GFX_fn_bReadObjectGraphics(GFX_st_EffectSet* pstEffectSet, ByteReader& keys);
// One visual variant record (a 32-bit key) and its key.
uint32_t GFX_fn_ulReadVisualVariantKey(ByteReader& data);
