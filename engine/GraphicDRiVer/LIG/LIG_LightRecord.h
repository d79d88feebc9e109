#pragma once
// The light section of a game-object record.
class ByteReader;
struct LIG_st_Light;

// Kind (u8), flags (u16), first and second angle, near and far range (f32).
// False, with a message, when the section is cut short; the light is then
// left as it was.
bool LIG_fn_bReadLight(LIG_st_Light* pstLight, ByteReader& data);
