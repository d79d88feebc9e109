#pragma once
// The one colour packer of the engine and the small value encodings lights
// and environments store.
#include <cstdint>

// Four floats (red, green, blue, alpha) to ARGB: each component x 255 to the
// nearest integer, halves to the even one. A component outside 0 to 1 is
// held at the nearer end rather than spilling into its neighbour's byte (NaN
// counts as 0); callers keep their colours in range all the same.
uint32_t GDRV_fn_ulColorToARGB(const float afColor[4]);
// ARGB to red, green, blue, alpha, each byte x 1/255.
void GDRV_fn_vColorToFloat4(uint32_t ulArgb, float afOut[4]);
// The 16-bit unsigned normalised value: 0 at or below 0, 65535 at or above
// 1, otherwise x x 65535 to the nearest integer (halves to even).
void GDRV_fn_vStoreUnorm16(uint16_t* puwOut, float fValue);
