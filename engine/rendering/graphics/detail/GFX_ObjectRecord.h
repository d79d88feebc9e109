#pragma once
// The graphics sections of a game-object record, read from its data stream and
// key list. Each reader consumes exactly its section, also when there is no
// component to fill (the section of a template instance).
#include <cstdint>

class ByteReader;
struct GFX_st_Visual;
struct GFX_st_EffectSet;

// Visual section. Data: u32 version (0 to 4), u32 file flags, u16 word, u16
// light-group mask XOR 0xFF00; then by file flag: 26 a byte; 11 four bytes
// (version 0) or with 13 the f32 draw factor; 16 the extra record's 44 bytes;
// 3 a byte n of colour streams; version 2 on: u32 settings word; 3 on: f32;
// 4 on: a byte. Keys: the model, then with file flag 3 n stream keys and n
// keys more, then from version 2 on the texture key.
// The read ORs the file flags into the visual's, requests the model (and the
// streams and texture) with one reference each, the model through a load
// group whose function makes it the drawn model (fourth value: the caller
// value), and answers whether the model request was accepted. A section cut
// short changes nothing and answers false. A null visual skips the section.
bool GFX_fn_bReadVisual(GFX_st_Visual* pstVisual, uintptr_t ulCallerValue, ByteReader& data, ByteReader& keys);
void GFX_fn_vSkipVisual(ByteReader& data, ByteReader& keys);
// The load-group function of the model request: argument 0 the visual.
void GFX_fn_vCompleteVisualModel(uintptr_t ulVisual, uintptr_t, uintptr_t, uintptr_t ulCallerValue);
// The 16 bytes of the identity-0x400 block: four 16-bit values, then eight
// reserved bytes.
void GFX_fn_vReadObjectBlock16(uint16_t* puwValues4, ByteReader& data);
// The identity-0x10000000 record: one key; false when it names nothing. The
// effect set keeps its components until effect records are loaded.
bool GFX_fn_bReadObjectGraphics(GFX_st_EffectSet* pstEffectSet, ByteReader& keys);
// One visual variant record (a 32-bit key) and its key.
uint32_t GFX_fn_ulReadVisualVariantKey(ByteReader& data);
