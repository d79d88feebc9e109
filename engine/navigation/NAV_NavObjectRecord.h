#pragma once
// The navigation-object section of a game-object record: four 32-bit words,
// two bytes and two 16-bit values (22 bytes).
class ByteReader;
struct NAV_st_NavObject;

// Fills the navigation object's words, bytes and values; a section cut short
// leaves the object as it was.
void NAV_fn_vReadNavObjectInto(NAV_st_NavObject* pstNavObject, ByteReader& data);
// The same bytes, for an object whose template supplies its navigation object.
void NAV_fn_vSkipNavObject(ByteReader& data);
