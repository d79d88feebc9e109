/*
 * Converts vertex components between packed bytes and floats, and rewrites stored vertices into
 * the layouts that are drawn. Multi-byte values are put together from single bytes, so the buffers
 * need no alignment. Position coding is the one part with shared state:
 * GRO_fn_vSetUnpackStateFromBox must run first, and a position decodes correctly only under the
 * box it was encoded with. The vertex converters at the end build on the byte access, texture
 * wrapping and normal widening above them.
 */
#include "engine/rendering/models/mesh/detail/GRO_VertexCodec.h"

#include <cmath>
#include <cstring>

// With an extent of 0, an encode before the first box gives zeros and a decode gives the origin.
GRO_st_UnpackState GRO_g_stUnpackState = {{0.0f, 0.0f, 0.0f}, 0.0f};

uint32_t GRO_fn_ulReadWord(const uint8_t* puc) {
    return uint32_t(puc[0]) | uint32_t(puc[1]) << 8 | uint32_t(puc[2]) << 16 | uint32_t(puc[3]) << 24;
}
void GRO_fn_vWriteWord(uint8_t* puc, uint32_t ul) {
    for (int i = 0; i < 4; ++i) puc[i] = static_cast<uint8_t>(ul >> (8 * i));
}
float GRO_fn_fReadFloat(const uint8_t* puc) {
    const uint32_t bits = GRO_fn_ulReadWord(puc);
    float f;
    // Copying the bytes reinterprets the bits without breaking the aliasing rules, as a pointer
    // cast would.
    std::memcpy(&f, &bits, 4);
    return f;
}
void GRO_fn_vWriteFloat(uint8_t* puc, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    GRO_fn_vWriteWord(puc, bits);
}
int16_t GRO_fn_wReadShort(const uint8_t* puc) { return static_cast<int16_t>(uint16_t(puc[0] | puc[1] << 8)); }
void GRO_fn_vWriteShort(uint8_t* puc, int16_t w) {
    puc[0] = static_cast<uint8_t>(uint16_t(w));
    puc[1] = static_cast<uint8_t>(uint16_t(w) >> 8);
}
void GRO_fn_vReadPosition(const uint8_t* puc, GRD_st_PositionCompressed* pst) {
    pst->x = GRO_fn_wReadShort(puc);
    pst->y = GRO_fn_wReadShort(puc + 2);
    pst->z = GRO_fn_wReadShort(puc + 4);
    pst->s = GRO_fn_wReadShort(puc + 6);
}
void GRO_fn_vWritePosition(uint8_t* puc, const GRD_st_PositionCompressed* pst) {
    GRO_fn_vWriteShort(puc, pst->x);
    GRO_fn_vWriteShort(puc + 2, pst->y);
    GRO_fn_vWriteShort(puc + 4, pst->z);
    GRO_fn_vWriteShort(puc + 6, pst->s);
}

// A box from (0, 0, 0) to (4, 2, 2) gives the centre (2, 1, 1) and the extent 2. Inverted sides
// never exceed the starting 0, so a fully inverted box has extent 0.
void GRO_fn_vSetUnpackStateFromBox(const float* pfBox) {
    float largest = 0.0f;
    for (int i = 0; i < 3; ++i) {
        GRO_g_stUnpackState.m_afCentre[i] = (pfBox[i] + pfBox[i + 3]) * 0.5f;
        const float side = pfBox[i + 3] - pfBox[i];
        if (side > largest) largest = side;
    }
    GRO_g_stUnpackState.m_fExtent = 0.5f * largest;
}

namespace {
// Rounds halves away from zero, saturating to the 16-bit range (a position
// outside the box it is encoded against would otherwise wrap).
int16_t codec_wRound(float f) {
    float r = f > 0.0f ? f + 0.5f : f - 0.5f;
    // The negated comparison also catches a NaN, which no plain comparison would clamp before the
    // cast.
    if (!(r < 32767.0f)) r = 32767.0f;
    if (!(r > -32768.0f)) r = -32768.0f;
    return static_cast<int16_t>(r);
}
}  // namespace

void GRO_fn_vEncodePosition(const float* pfPosition, GRD_st_PositionCompressed* pstOut) {
    const GRO_st_UnpackState& st = GRO_g_stUnpackState;
    float d[3];
    float m = 0.0f;
    for (int i = 0; i < 3; ++i) {
        d[i] = pfPosition[i] - st.m_afCentre[i];
        if (std::fabs(d[i]) > m) m = std::fabs(d[i]);
    }
    // A point at the centre, a box with no size, and coordinates that are no
    // finite number all give zeros (they decode to the centre).
    const bool finite = std::isfinite(d[0]) && std::isfinite(d[1]) && std::isfinite(d[2]);
    if (!finite || m < 1e-7f || !(st.m_fExtent > 0.0f) || !std::isfinite(st.m_fExtent)) {
        *pstOut = {0, 0, 0, 0};
        return;
    }
    // The offset is stretched until its largest component reaches 32767, which keeps precision
    // near the centre; s then holds that component's share of the extent. With extent 2, the
    // offset (1, 0.5, 0) gives x 32767, y 16384, z 0 and s 16384.
    const float f = 32767.0f / m;
    pstOut->x = codec_wRound(f * d[0]);
    pstOut->y = codec_wRound(f * d[1]);
    pstOut->z = codec_wRound(f * d[2]);
    float s = 0.5f + 32767.0f * m / st.m_fExtent;
    // A point beyond the extent saturates here, so it decodes pulled in towards the centre along
    // the same direction.
    if (!(s < 32767.0f)) s = 32767.0f;
    pstOut->s = static_cast<int16_t>(s);
}

void GRO_fn_vDecodePosition(const GRD_st_PositionCompressed* pstIn, float* pfOut) {
    const GRO_st_UnpackState& st = GRO_g_stUnpackState;
    // The constant is 1 / (32767 x 32767): it cancels the scale of the component and that of s
    // together.
    const float k = float(pstIn->s) * st.m_fExtent * 9.313794e-10f;
    pfOut[0] = float(pstIn->x) * k + st.m_afCentre[0];
    pfOut[1] = float(pstIn->y) * k + st.m_afCentre[1];
    pfOut[2] = float(pstIn->z) * k + st.m_afCentre[2];
}

namespace {
// Extends the sign of the low 10 bits: 0x1FF is 511, 0x200 is -512 and 0x3FF is -1.
int32_t codec_lSigned10(uint32_t ulBits) {
    ulBits &= 0x3FFu;
    return ulBits & 0x200u ? int32_t(ulBits) - 1024 : int32_t(ulBits);
}
}  // namespace

void GRO_fn_vDecodeDec3N(uint32_t ulWord, float* pfOut) {
    for (int i = 0; i < 3; ++i) pfOut[i] = float(codec_lSigned10(ulWord >> (10 * i))) * GRO_C_Dec3NScale;
}

uint32_t GRO_fn_ulEncodeDec3N(const float* pfIn, uint32_t ulKeep) {
    uint32_t word = ulKeep & 0xC0000000u;
    for (int i = 0; i < 3; ++i) {
        float v = pfIn[i] * 511.0f;
        // The clamps keep the value within the 10 signed bits, since a larger one would wrap to
        // the other sign under the mask; a NaN becomes 511. An input of -1 gives -511, stored as
        // 0x201.
        if (!(v < 511.0f)) v = 511.0f;
        if (!(v > -512.0f)) v = -512.0f;
        word |= (uint32_t(int32_t(v)) & 0x3FFu) << (10 * i);
    }
    return word;
}

void GRO_fn_vWriteShort4N(const float* pfIn, uint8_t* pucOut) {
    for (int i = 0; i < 3; ++i) {
        float v = pfIn[i] * 32767.0f;
        if (!(v < 32767.0f)) v = 32767.0f;
        if (!(v > -32768.0f)) v = -32768.0f;
        GRO_fn_vWriteShort(pucOut + 2 * i, static_cast<int16_t>(v));
    }
    GRO_fn_vWriteShort(pucOut + 6, 0);
}

void GRO_fn_vReadShort4N(const uint8_t* pucIn, float* pfOut) {
    for (int i = 0; i < 3; ++i) pfOut[i] = float(GRO_fn_wReadShort(pucIn + 2 * i)) * GRO_C_Short4NScale;
}

void GRO_fn_vWidenDec3N(uint32_t ulWord, uint8_t* pucOut) {
    for (int i = 0; i < 3; ++i) {
        // -512 x scale x 32767 is -32831: it saturates to the smallest value.
        float v = float(codec_lSigned10(ulWord >> (10 * i))) * GRO_C_Dec3NScale * 32767.0f;
        // Only the negative end can leave the 16-bit range. A component of 256 gives about
        // 16415.6, stored as 16415.
        if (v < -32768.0f) v = -32768.0f;
        GRO_fn_vWriteShort(pucOut + 2 * i, static_cast<int16_t>(v));
    }
    GRO_fn_vWriteShort(pucOut + 6, 0);
}

float GRO_fn_fTexCoord(int16_t wValue) { return float(wValue) * GRO_C_TexCoordScale; }

// The byte is truncated, not rounded: 0.25 gives 63, -0.25 wraps to 0.75 and gives 191, 3.0 gives
// 255, and both 0 and -2.0 give 0.
uint8_t GRO_fn_ucWrapQuantise(float fValue) {
    if (!std::isfinite(fValue)) return 0;
    // A remainder in place of adding or subtracting one at a time; whole
    // values above 0 stay at 1, as the stepwise wrap leaves them.
    float r = std::fmod(fValue, 1.0f);
    if (r < 0.0f) r += 1.0f;
    if (r == 0.0f && fValue > 0.0f) r = 1.0f;
    if (r > 1.0f) r = 1.0f;
    return static_cast<uint8_t>(r * 255.0f);
}

void GRO_fn_vSetBlendWeights(uint8_t* pucField, float fW0, float fW1, float fW2) {
    const float w[3] = {fW0, fW1, fW2};
    uint8_t b[3];
    for (int i = 0; i < 3; ++i) {
        float v = w[i] * 255.0f + 0.5f;
        if (!(v > 0.0f)) v = 0.0f;
        if (v > 255.0f) v = 255.0f;
        b[i] = static_cast<uint8_t>(v);
    }
    pucField[0] = b[0];
    pucField[1] = b[1];
    pucField[2] = b[2];
    pucField[3] = 0;
    int32_t h = int32_t(b[0]) + b[1] + b[2] - 255;
    if (h == 0) return;
    int32_t n = 0;
    for (int i = 0; i < 3; ++i) n += b[i] != 0;
    // Three zero weights stay zero, and the division below never sees a zero count.
    if (n == 0) return;
    const int32_t q = h / n;
    if (q == 0) {
        pucField[0] = static_cast<uint8_t>(pucField[0] - h);
        return;
    }
    for (int i = 0; i < 3; ++i) {
        if (pucField[i] == 0) continue;
        pucField[i] = static_cast<uint8_t>(pucField[i] - q);
        h -= q;
    }
    if (h == 0) return;
    // The division can leave a remainder, which goes to the first byte that is not zero. Bytes 51,
    // 51, 0 are 153 short: q is -76, both become 127, and the last 1 makes the first 128.
    for (int i = 0; i < 3; ++i) {
        if (pucField[i] != 0) {
            pucField[i] = static_cast<uint8_t>(pucField[i] - h);
            return;
        }
    }
}

void GRO_fn_vCopySkinned64(const uint8_t* pucIn, uint8_t* pucOut) {
    std::memcpy(pucOut, pucIn, 64);
    pucOut[31] = 0;
    pucOut[35] = 0;
}

void GRO_fn_vConvertOlderSkinned64(const uint8_t* pucIn, uint8_t* pucOut) {
    // Bytes 24 to 27 and 60 to 63 are written by nothing below, so they keep this zero.
    std::memset(pucOut, 0, 64);
    std::memcpy(pucOut, pucIn, 20);             // position, first texture-coordinate pair
    std::memcpy(pucOut + 36, pucIn + 36, 24);   // normal, tangent
    // Both four-byte fields are stored in reverse order, so input bytes 28 and 32 land at 31 and
    // 35. The clearing at the end drops them and must therefore follow this loop.
    for (int i = 0; i < 4; ++i) {
        pucOut[31 - i] = pucIn[28 + i];
        pucOut[35 - i] = pucIn[32 + i];
    }
    const uint8_t a = GRO_fn_ucWrapQuantise(GRO_fn_fReadFloat(pucIn + 20));
    const uint8_t b = GRO_fn_ucWrapQuantise(GRO_fn_fReadFloat(pucIn + 24));
    // The pair goes in twice, second coordinate first.
    pucOut[20] = b;
    pucOut[21] = a;
    pucOut[22] = b;
    pucOut[23] = a;
    pucOut[31] = 0;
    pucOut[35] = 0;
}

void GRO_fn_vConvertOlderSkinnedHead(const uint8_t* pucIn, uint8_t* pucOut) {
    std::memcpy(pucOut, pucIn, 12);
    // The 16-bit coordinates are scaled before wrapping: 1536 is 1.5, wraps to 0.5 and is stored
    // as 127.
    const uint8_t a = GRO_fn_ucWrapQuantise(GRO_fn_fTexCoord(GRO_fn_wReadShort(pucIn + 12)));
    const uint8_t b = GRO_fn_ucWrapQuantise(GRO_fn_fTexCoord(GRO_fn_wReadShort(pucIn + 14)));
    pucOut[12] = b;
    pucOut[13] = a;
    pucOut[14] = b;
    pucOut[15] = a;
    std::memcpy(pucOut + 16, pucIn + 16, 8);
}

void GRO_fn_vWidenVertex(const uint8_t* pucIn32, uint8_t* pucOut40) {
    std::memcpy(pucOut40, pucIn32, 24);
    // The buffers must not overlap: this writes eight bytes, over the place where the second word
    // would still have to be read.
    GRO_fn_vWidenDec3N(GRO_fn_ulReadWord(pucIn32 + 24), pucOut40 + 24);
    GRO_fn_vWidenDec3N(GRO_fn_ulReadWord(pucIn32 + 28), pucOut40 + 32);
}
