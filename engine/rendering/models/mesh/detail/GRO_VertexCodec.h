#pragma once
// Vertex components as the device reads them: compressed positions against
// the unpack state (a box centre and half its largest side), 16-bit texture
// coordinates, 10:10:10 normals (DEC3N) and their 16-bit wide form
// (SHORT4N), blend weights, and the converters of the stream layouts the
// bigfile stores into the layouts the device draws.
#include <cstdint>

struct GRD_st_PositionCompressed {
    int16_t x, y, z, s;
};

// The current unpack centre and extent, set from a mesh's box before a run
// of encodes or decodes of its positions.
struct GRO_st_UnpackState {
    float m_afCentre[3];
    float m_fExtent;   // half the largest side of the box
};
extern GRO_st_UnpackState GRO_g_stUnpackState;

// Box as minimum xyz then maximum xyz.
void GRO_fn_vSetUnpackStateFromBox(const float* pfBox);
void GRO_fn_vEncodePosition(const float* pfPosition, GRD_st_PositionCompressed* pstOut);
void GRO_fn_vDecodePosition(const GRD_st_PositionCompressed* pstIn, float* pfOut);

constexpr float GRO_C_Dec3NScale = 0.0019569471f;      // the float nearest 1/511
constexpr float GRO_C_Short4NScale = 0.00003051851f;   // 1/32767
constexpr float GRO_C_TexCoordScale = 1.0f / 1024.0f;

void GRO_fn_vDecodeDec3N(uint32_t ulWord, float* pfOut);
// Re-encodes three components as truncate(v x 511) in 10 bits each, keeping
// the two top bits of ulKeep.
uint32_t GRO_fn_ulEncodeDec3N(const float* pfIn, uint32_t ulKeep);
// Four signed 16-bit values at pucOut: truncate(v x 32767), fourth 0.
void GRO_fn_vWriteShort4N(const float* pfIn, uint8_t* pucOut);
void GRO_fn_vReadShort4N(const uint8_t* pucIn, float* pfOut);
// The widening of one DEC3N word to SHORT4N, a component of -512 saturating.
void GRO_fn_vWidenDec3N(uint32_t ulWord, uint8_t* pucOut);
float GRO_fn_fTexCoord(int16_t wValue);

// A texture coordinate wrapped into [0, 1] and quantised to a byte; not a
// finite number gives 0.
uint8_t GRO_fn_ucWrapQuantise(float fValue);

// Three weights as bytes 0 to 2 of a blend-weight field, summing to 255;
// byte 3 is 0.
void GRO_fn_vSetBlendWeights(uint8_t* pucField, float fW0, float fW1, float fW2);

// ---- Stream vertices to device vertices ------------------------------------------------------
// Plain and second-colour 64-byte and 32-byte stream vertices are the device
// layouts already. The rest:
// current 64-byte skinned: copied, fourth weight and index cleared.
void GRO_fn_vCopySkinned64(const uint8_t* pucIn, uint8_t* pucOut);
// older 64-byte skinned stream vertex to declaration 31.
void GRO_fn_vConvertOlderSkinned64(const uint8_t* pucIn, uint8_t* pucOut);
// older 24-byte compressed skinned head to the head of declaration 37.
void GRO_fn_vConvertOlderSkinnedHead(const uint8_t* pucIn, uint8_t* pucOut);
// A 32-byte vertex to the 40-byte layout: head copied, both DEC3N words
// widened to SHORT4N at bytes 24 and 32.
void GRO_fn_vWidenVertex(const uint8_t* pucIn32, uint8_t* pucOut40);

// Unaligned little-endian access to vertex bytes.
uint32_t GRO_fn_ulReadWord(const uint8_t* puc);
void GRO_fn_vWriteWord(uint8_t* puc, uint32_t ul);
float GRO_fn_fReadFloat(const uint8_t* puc);
void GRO_fn_vWriteFloat(uint8_t* puc, float f);
int16_t GRO_fn_wReadShort(const uint8_t* puc);
void GRO_fn_vWriteShort(uint8_t* puc, int16_t w);
void GRO_fn_vReadPosition(const uint8_t* puc, GRD_st_PositionCompressed* pst);
void GRO_fn_vWritePosition(uint8_t* puc, const GRD_st_PositionCompressed* pst);
