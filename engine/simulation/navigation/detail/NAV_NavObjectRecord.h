#pragma once
// The navigation-object section of a game-object record. Its length follows
// its flags: a 32-bit flags word (bit 30: the byte fields and the slot mask
// follow; bit 31 alone: one key of the entry's key table belongs to it), a
// 32-bit value (bits 0 to 30 a float without sign; bit 31: the type mask and
// a 16-bit byte field follow), then with flags bit 30 the slot mask and a
// reserved 16-bit word.
#include <cstdint>

class ByteReader;
struct NAV_st_NavObject;

// Reads the section into the object (flags and loaded flags, value and
// loaded value, byte, type mask, slot mask). A section cut short leaves the
// object as it was and gives false with a message; a null object reads
// over the section.
bool NAV_fn_vReadNavObject(NAV_st_NavObject* navObject, ByteReader& data, ByteReader& keys);
// A new object (null when the registry is full) read from the section; a
// section cut short gives none.
NAV_st_NavObject* NAV_fn_poLoadNavObject(ByteReader& data, ByteReader& keys);
// Passes over the same bytes and key, for an object whose template supplies
// its navigation object; false when cut short.
bool NAV_fn_vSkipNavObject(ByteReader& data, ByteReader& keys);
