// Format rules of the Direct3D 9 layer: texel and block sizes, pitches, and
// the colour and depth encodings that Clear, ColorFill, StretchRect and the
// test read-backs use.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/d3d9/detail/d3d9_internal.h"

namespace d3d9 {

namespace {

// Describes pixel formats by block size and converts single texels between their stored bits and
// plain colour, depth and stencil values. Pitch and row counts both derive from GetFormatInfo, and
// their product is the storage a surface needs. The encode and decode pairs mirror each other, so
// a change to one bit layout has to be made on both sides. They report an unsupported format by
// returning false and leave the output alone. The rest are lookups without shared state: names for
// messages, and the sizes of vertex elements and vertices.
constexpr D3DFORMAT kDF16 = static_cast<D3DFORMAT>(MAKEFOURCC('D', 'F', '1', '6'));
// DF16, DF24 and INTZ are four-character codes rather than enumerators of D3DFORMAT, so the
// switches below reach them through their default branches.
constexpr D3DFORMAT kDF24 = static_cast<D3DFORMAT>(MAKEFOURCC('D', 'F', '2', '4'));
constexpr D3DFORMAT kINTZ = static_cast<D3DFORMAT>(MAKEFOURCC('I', 'N', 'T', 'Z'));

DWORD Load32(const BYTE* p) {
    // Copying through memcpy avoids an unaligned or wrongly typed access, since texel pointers are
    // plain bytes with no promised alignment. The bytes are taken in machine order, which on x86
    // puts the lowest byte first.
    DWORD v;
    std::memcpy(&v, p, 4);
    return v;
}
WORD Load16(const BYTE* p) {
    WORD v;
    std::memcpy(&v, p, 2);
    return v;
}
void Store32(BYTE* p, DWORD v) { std::memcpy(p, &v, 4); }
void Store16(BYTE* p, WORD v) { std::memcpy(p, &v, 2); }

// Rounds to the nearest step: adding 127 before the division by 255 stands for half a step. With
// value 128 and maxOut 31 this gives (3968 + 127) / 255 = 16.
DWORD Scale8(DWORD value, DWORD maxOut) { return (value * maxOut + 127) / 255; }
// The inverse of Scale8, rounded the same way: 16 out of 31 becomes (4080 + 15) / 31 = 132, so 128
// does not survive a trip through five bits, while 0 and 255 do. A zero maxIn gives 0 instead of a
// division by zero.
DWORD ToByte(DWORD value, DWORD maxIn) { return maxIn ? (value * 255 + maxIn / 2) / maxIn : 0; }
DWORD FloatToByte(float f) {
    // Written as a negated comparison so that NaN, for which the comparison is false, also ends up
    // as 0.
    if (!(f > 0.0f)) return 0;
    if (f >= 1.0f) return 255;
    return static_cast<DWORD>(f * 255.0f + 0.5f);
}
DWORD Unorm(float z, double maxValue) {
    // The scaling is done in double because a float has 24 significant bits and cannot hold
    // 4294967295 exactly. At z = 1 the sum is 4294967295.5, which truncates to the largest DWORD
    // instead of overflowing it.
    const double clamped = std::clamp(static_cast<double>(z), 0.0, 1.0);
    return static_cast<DWORD>(clamped * maxValue + 0.5);
}

}  // namespace

WORD FloatToHalf(float f) {
    uint32_t x;
    std::memcpy(&x, &f, 4);
    const uint32_t sign = (x >> 16) & 0x8000;
    // Moves the exponent from the float bias of 127 to the half bias of 15. For 1.0f the stored
    // 127 becomes 15 and the result is 0x3C00.
    const int exponent = static_cast<int>((x >> 23) & 0xFF) - 127 + 15;
    uint32_t mantissa = x & 0x7FFFFF;
    if (((x >> 23) & 0xFF) == 0xFF) return static_cast<WORD>(sign | 0x7C00 | (mantissa ? 0x200 : 0));
    if (exponent >= 31) return static_cast<WORD>(sign | 0x7C00);
    if (exponent <= 0) {
        // Below 2^-25 even rounding cannot reach the smallest half, 2^-24, so a signed zero is
        // left.
        if (exponent < -10) return static_cast<WORD>(sign);
        // Subnormal result: the implicit leading one is made explicit and shifted into place. For
        // 2^-24 the exponent is -9, the shift 23, and 0x800000 becomes 1.
        mantissa |= 0x800000;
        const int shift = 14 - exponent;
        uint32_t half = mantissa >> shift;
        if ((mantissa >> (shift - 1)) & 1) ++half;  // round half up
        return static_cast<WORD>(sign | half);
    }
    uint32_t half = sign | (static_cast<uint32_t>(exponent) << 10) | (mantissa >> 13);
    if (mantissa & 0x1000) ++half;  // round half up; carries into the exponent correctly
    return static_cast<WORD>(half);
}

float HalfToFloat(WORD h) {
    const uint32_t sign = (h & 0x8000u) << 16;
    const uint32_t exponent = (h >> 10) & 0x1F;
    const uint32_t mantissa = h & 0x3FF;
    // Zero and subnormals have no implicit leading one, so the value is the mantissa times 2^-24.
    // The sign is applied by negation, which also gives -0.0 for 0x8000.
    if (exponent == 0) {
        const float value = std::ldexp(static_cast<float>(mantissa), -24);
        return sign ? -value : value;
    }
    uint32_t x;
    if (exponent == 31)
        x = sign | 0x7F800000u | (mantissa << 13);
    else
        x = sign | ((exponent - 15 + 127) << 23) | (mantissa << 13);
    float f;
    std::memcpy(&f, &x, 4);
    return f;
}

bool GetFormatInfo(D3DFORMAT format, FormatInfo* info) {
    // Starts as a block of one texel with neither depth nor stencil; the cases change what
    // differs. blockBytes is the size of a whole block, not of a texel.
    FormatInfo f{0, 1, 1, false, false};
    switch (format) {
        case D3DFMT_A32B32G32R32F: f.blockBytes = 16; break;
        case D3DFMT_A16B16G16R16:
        case D3DFMT_A16B16G16R16F:
        case D3DFMT_Q16W16V16U16:
        case D3DFMT_G32R32F: f.blockBytes = 8; break;
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
        case D3DFMT_A2B10G10R10:
        case D3DFMT_A8B8G8R8:
        case D3DFMT_X8B8G8R8:
        case D3DFMT_G16R16:
        case D3DFMT_A2R10G10B10:
        case D3DFMT_X8L8V8U8:
        case D3DFMT_Q8W8V8U8:
        case D3DFMT_V16U16:
        case D3DFMT_A2W10V10U10:
        case D3DFMT_G16R16F:
        case D3DFMT_R32F:
        case D3DFMT_MULTI2_ARGB8:
        case D3DFMT_INDEX32: f.blockBytes = 4; break;
        case D3DFMT_R8G8B8: f.blockBytes = 3; break;
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4:
        case D3DFMT_A8R3G3B2:
        case D3DFMT_X4R4G4B4:
        case D3DFMT_A8P8:
        case D3DFMT_A8L8:
        case D3DFMT_V8U8:
        case D3DFMT_L6V5U5:
        case D3DFMT_L16:
        case D3DFMT_R16F:
        case D3DFMT_CxV8U8:
        case D3DFMT_INDEX16: f.blockBytes = 2; break;
        case D3DFMT_R3G3B2:
        case D3DFMT_A8:
        case D3DFMT_P8:
        case D3DFMT_L8:
        case D3DFMT_A4L4: f.blockBytes = 1; break;
        case D3DFMT_UYVY:
        case D3DFMT_YUY2:
        case D3DFMT_R8G8_B8G8:
        case D3DFMT_G8R8_G8B8:
            // These packed formats store two neighbouring texels in four bytes, so a row of 5
            // texels takes 3 blocks or 12 bytes before alignment.
            f.blockBytes = 4;
            f.blockWidth = 2;
            break;
        case D3DFMT_DXT1:
            f.blockBytes = 8;
            f.blockWidth = f.blockHeight = 4;
            break;
        case D3DFMT_DXT2:
        case D3DFMT_DXT3:
        case D3DFMT_DXT4:
        case D3DFMT_DXT5:
            f.blockBytes = 16;
            f.blockWidth = f.blockHeight = 4;
            break;
        case D3DFMT_D16_LOCKABLE:
        case D3DFMT_D16:
            f.blockBytes = 2;
            f.depth = true;
            break;
        case D3DFMT_D15S1:
            f.blockBytes = 2;
            f.depth = f.stencil = true;
            break;
        case D3DFMT_D32:
        case D3DFMT_D24X8:
        case D3DFMT_D32F_LOCKABLE:
            f.blockBytes = 4;
            f.depth = true;
            break;
        case D3DFMT_D24S8:
        case D3DFMT_D24X4S4:
        case D3DFMT_D24FS8:
            f.blockBytes = 4;
            f.depth = f.stencil = true;
            break;
        default:
            if (format == kDF16) {
                f.blockBytes = 2;
                f.depth = true;
            } else if (format == kDF24 || format == kINTZ) {
                f.blockBytes = 4;
                // DF24 and INTZ count as having stencil, in step with the encode and decode
                // functions, which treat both as D3DFMT_D24S8.
                f.depth = f.stencil = true;
            } else {
                return false;
            }
    }
    // Reached on success alone, and a null info is allowed for callers that just ask whether the
    // format is known.
    if (info) *info = f;
    return true;
}

bool IsDisplayFormat(D3DFORMAT format) {
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_X1R5G5B5 || format == D3DFMT_R5G6B5 ||
           format == D3DFMT_A2R10G10B10;
}

bool IsDepthFormat(D3DFORMAT format) {
    FormatInfo info;
    return GetFormatInfo(format, &info) && info.depth;
}

// Returns the bytes from one row of blocks to the next, or 0 for an unknown format. Five R8G8B8
// texels take 15 bytes, or 16 with an alignment of 4; five DXT1 texels take two blocks, 16 bytes.
UINT PitchOf(D3DFORMAT format, UINT width, UINT alignment) {
    FormatInfo info;
    if (!GetFormatInfo(format, &info)) return 0;
    const UINT blocks = (width + info.blockWidth - 1) / info.blockWidth;
    const UINT pitch = blocks * info.blockBytes;
    // Formats with blocks several rows high stay tightly packed whatever the alignment. An
    // alignment of 0 is caught here too, before the division below.
    if (info.blockHeight > 1 || alignment <= 1) return pitch;
    return (pitch + alignment - 1) / alignment * alignment;
}

// Counts rows of blocks, rounded up: a DXT surface 6 texels high has 2. Surface multiplies this by
// the pitch to size its storage.
UINT RowsOf(D3DFORMAT format, UINT height) {
    FormatInfo info;
    if (!GetFormatInfo(format, &info)) return 0;
    return (height + info.blockHeight - 1) / info.blockHeight;
}

// Writes one texel of the format from an ARGB colour. Red 255, green 128 and blue 64 in R5G6B5
// scale to 31, 32 and 8 and are stored as 0xFC08. Formats without alpha ignore it, and the unused
// X bits are set to ones, so the stored texel reads as opaque.
bool EncodeColor(D3DFORMAT format, D3DCOLOR c, BYTE* t) {
    const DWORD a = c >> 24, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    switch (format) {
        case D3DFMT_A8R8G8B8: Store32(t, c); return true;
        case D3DFMT_X8R8G8B8: Store32(t, c | 0xFF000000u); return true;
        case D3DFMT_A8B8G8R8: Store32(t, (a << 24) | (b << 16) | (g << 8) | r); return true;
        case D3DFMT_X8B8G8R8: Store32(t, 0xFF000000u | (b << 16) | (g << 8) | r); return true;
        case D3DFMT_R8G8B8:
            t[0] = static_cast<BYTE>(b);
            t[1] = static_cast<BYTE>(g);
            t[2] = static_cast<BYTE>(r);
            return true;
        case D3DFMT_R5G6B5:
            Store16(t, static_cast<WORD>((Scale8(r, 31) << 11) | (Scale8(g, 63) << 5) | Scale8(b, 31)));
            return true;
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5: {
            const DWORD alpha = (format == D3DFMT_X1R5G5B5 || a >= 128) ? 1 : 0;
            Store16(t, static_cast<WORD>((alpha << 15) | (Scale8(r, 31) << 10) | (Scale8(g, 31) << 5) | Scale8(b, 31)));
            return true;
        }
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4: {
            const DWORD alpha = format == D3DFMT_X4R4G4B4 ? 15 : Scale8(a, 15);
            Store16(t, static_cast<WORD>((alpha << 12) | (Scale8(r, 15) << 8) | (Scale8(g, 15) << 4) | Scale8(b, 15)));
            return true;
        }
        case D3DFMT_A8: t[0] = static_cast<BYTE>(a); return true;
        case D3DFMT_L8: t[0] = static_cast<BYTE>(r); return true;
        case D3DFMT_A8L8: Store16(t, static_cast<WORD>((a << 8) | r)); return true;
        // Multiplying by 257 repeats the byte in both halves, 0x80 to 0x8080, so 255 reaches 65535
        // exactly.
        case D3DFMT_L16: Store16(t, static_cast<WORD>(r * 257)); return true;
        case D3DFMT_A2R10G10B10:
            Store32(t, (Scale8(a, 3) << 30) | (Scale8(r, 1023) << 20) | (Scale8(g, 1023) << 10) | Scale8(b, 1023));
            return true;
        case D3DFMT_A2B10G10R10:
            Store32(t, (Scale8(a, 3) << 30) | (Scale8(b, 1023) << 20) | (Scale8(g, 1023) << 10) | Scale8(r, 1023));
            return true;
        case D3DFMT_G16R16: Store32(t, ((g * 257) << 16) | (r * 257)); return true;
        case D3DFMT_A16B16G16R16:
            Store16(t, static_cast<WORD>(r * 257));
            Store16(t + 2, static_cast<WORD>(g * 257));
            Store16(t + 4, static_cast<WORD>(b * 257));
            Store16(t + 6, static_cast<WORD>(a * 257));
            return true;
        case D3DFMT_R16F: Store16(t, FloatToHalf(r / 255.0f)); return true;
        case D3DFMT_G16R16F:
            Store16(t, FloatToHalf(r / 255.0f));
            Store16(t + 2, FloatToHalf(g / 255.0f));
            return true;
        case D3DFMT_A16B16G16R16F:
            Store16(t, FloatToHalf(r / 255.0f));
            Store16(t + 2, FloatToHalf(g / 255.0f));
            Store16(t + 4, FloatToHalf(b / 255.0f));
            Store16(t + 6, FloatToHalf(a / 255.0f));
            return true;
        case D3DFMT_R32F: {
            const float v[1] = {r / 255.0f};
            std::memcpy(t, v, sizeof v);
            return true;
        }
        case D3DFMT_G32R32F: {
            const float v[2] = {r / 255.0f, g / 255.0f};
            std::memcpy(t, v, sizeof v);
            return true;
        }
        case D3DFMT_A32B32G32R32F: {
            const float v[4] = {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
            std::memcpy(t, v, sizeof v);
            return true;
        }
        default: return false;
    }
}

bool DecodeColor(D3DFORMAT format, const BYTE* t, D3DCOLOR* out) {
    // Channels the format lacks keep these defaults, so G16R16 decodes with blue 0 and alpha 255,
    // and A8 as black with its own alpha.
    DWORD a = 255, r = 0, g = 0, b = 0;
    switch (format) {
        case D3DFMT_A8R8G8B8: *out = Load32(t); return true;
        case D3DFMT_X8R8G8B8: *out = Load32(t) | 0xFF000000u; return true;
        case D3DFMT_A8B8G8R8:
        case D3DFMT_X8B8G8R8: {
            const DWORD v = Load32(t);
            a = format == D3DFMT_X8B8G8R8 ? 255 : v >> 24;
            b = (v >> 16) & 0xFF;
            g = (v >> 8) & 0xFF;
            r = v & 0xFF;
            break;
        }
        case D3DFMT_R8G8B8:
            b = t[0];
            g = t[1];
            r = t[2];
            break;
        case D3DFMT_R5G6B5: {
            const DWORD v = Load16(t);
            r = ToByte(v >> 11, 31);
            g = ToByte((v >> 5) & 63, 63);
            b = ToByte(v & 31, 31);
            break;
        }
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5: {
            const DWORD v = Load16(t);
            a = (format == D3DFMT_X1R5G5B5 || (v & 0x8000)) ? 255 : 0;
            r = ToByte((v >> 10) & 31, 31);
            g = ToByte((v >> 5) & 31, 31);
            b = ToByte(v & 31, 31);
            break;
        }
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4: {
            const DWORD v = Load16(t);
            a = format == D3DFMT_X4R4G4B4 ? 255 : ToByte(v >> 12, 15);
            r = ToByte((v >> 8) & 15, 15);
            g = ToByte((v >> 4) & 15, 15);
            b = ToByte(v & 15, 15);
            break;
        }
        case D3DFMT_A8: a = t[0]; break;
        case D3DFMT_L8: r = g = b = t[0]; break;
        case D3DFMT_A8L8:
            r = g = b = t[0];
            a = t[1];
            break;
        case D3DFMT_L16: r = g = b = ToByte(Load16(t), 65535); break;
        case D3DFMT_A2R10G10B10:
        case D3DFMT_A2B10G10R10: {
            const DWORD v = Load32(t);
            a = ToByte(v >> 30, 3);
            const DWORD hi = ToByte((v >> 20) & 1023, 1023), lo = ToByte(v & 1023, 1023);
            g = ToByte((v >> 10) & 1023, 1023);
            r = format == D3DFMT_A2R10G10B10 ? hi : lo;
            b = format == D3DFMT_A2R10G10B10 ? lo : hi;
            break;
        }
        case D3DFMT_G16R16:
            r = ToByte(Load16(t), 65535);
            g = ToByte(Load16(t + 2), 65535);
            break;
        case D3DFMT_A16B16G16R16:
            r = ToByte(Load16(t), 65535);
            g = ToByte(Load16(t + 2), 65535);
            b = ToByte(Load16(t + 4), 65535);
            a = ToByte(Load16(t + 6), 65535);
            break;
        case D3DFMT_R16F: r = FloatToByte(HalfToFloat(Load16(t))); break;
        case D3DFMT_G16R16F:
            r = FloatToByte(HalfToFloat(Load16(t)));
            g = FloatToByte(HalfToFloat(Load16(t + 2)));
            break;
        case D3DFMT_A16B16G16R16F:
            r = FloatToByte(HalfToFloat(Load16(t)));
            g = FloatToByte(HalfToFloat(Load16(t + 2)));
            b = FloatToByte(HalfToFloat(Load16(t + 4)));
            a = FloatToByte(HalfToFloat(Load16(t + 6)));
            break;
        case D3DFMT_R32F:
        case D3DFMT_G32R32F:
        case D3DFMT_A32B32G32R32F: {
            // Preset so that missing colour channels read as 0 and missing alpha as 1 when fewer
            // than four floats are copied.
            float v[4] = {0, 0, 0, 1};
            const size_t n = format == D3DFMT_R32F ? 1 : format == D3DFMT_G32R32F ? 2 : 4;
            std::memcpy(v, t, n * sizeof(float));
            r = FloatToByte(v[0]);
            g = FloatToByte(v[1]);
            b = FloatToByte(v[2]);
            a = FloatToByte(v[3]);
            break;
        }
        // The output stays untouched here; PresentNow sets its colour to opaque black beforehand
        // and depends on that.
        default: return false;
    }
    *out = D3DCOLOR_ARGB(a, r, g, b);
    return true;
}

// Writes the parts of a depth-stencil texel that the clear flags select and keeps the others,
// reading the old texel where both share a word. A part the format does not have is skipped and
// the call still returns true, as with stencil on D16.
bool EncodeDepthStencil(D3DFORMAT format, DWORD flags, float z, DWORD stencil, BYTE* t) {
    const bool depth = (flags & D3DCLEAR_ZBUFFER) != 0, sten = (flags & D3DCLEAR_STENCIL) != 0;
    switch (format) {
        case D3DFMT_D16_LOCKABLE:
        case D3DFMT_D16:
            if (depth) Store16(t, static_cast<WORD>(Unorm(z, 65535.0)));
            return true;
        case D3DFMT_D15S1: {
            WORD v = Load16(t);
            // Depth fills the upper 15 bits and stencil bit 0, so a depth write carries the old
            // low bit over.
            if (depth) v = static_cast<WORD>((Unorm(z, 32767.0) << 1) | (v & 1));
            if (sten) v = static_cast<WORD>((v & ~1u) | (stencil & 1));
            Store16(t, v);
            return true;
        }
        case D3DFMT_D32:
            if (depth) Store32(t, Unorm(z, 4294967295.0));
            return true;
        case D3DFMT_D32F_LOCKABLE:
            if (depth) std::memcpy(t, &z, 4);
            return true;
        case D3DFMT_D24X8:
        case D3DFMT_D24S8:
        case D3DFMT_D24X4S4:
        case D3DFMT_D24FS8: {
            DWORD v = Load32(t);
            if (depth) v = (Unorm(z, 16777215.0) << 8) | (v & 0xFF);
            // The mask is the stencil bits of the format: four, none or eight. On D24S8, z = 1 and
            // stencil 5 give 0xFFFFFF05; on D24X8 the zero mask makes a stencil write change
            // nothing.
            const DWORD mask = format == D3DFMT_D24X4S4 ? 0x0F : format == D3DFMT_D24X8 ? 0 : 0xFF;
            if (sten) v = (v & ~mask) | (stencil & mask);
            Store32(t, v);
            return true;
        }
        default:
            if (format == kDF16) return EncodeDepthStencil(D3DFMT_D16, flags, z, stencil, t);
            if (format == kDF24 || format == kINTZ) return EncodeDepthStencil(D3DFMT_D24S8, flags, z, stencil, t);
            return false;
    }
}

// The reverse of EncodeDepthStencil. Either output may be null, and a format without stencil
// reports 0.
bool DecodeDepthStencil(D3DFORMAT format, const BYTE* t, float* z, DWORD* stencil) {
    float depth = 0.0f;
    DWORD sten = 0;
    switch (format) {
        case D3DFMT_D16_LOCKABLE:
        case D3DFMT_D16: depth = Load16(t) / 65535.0f; break;
        case D3DFMT_D15S1:
            depth = (Load16(t) >> 1) / 32767.0f;
            sten = Load16(t) & 1;
            break;
        case D3DFMT_D32: depth = static_cast<float>(Load32(t) / 4294967295.0); break;
        case D3DFMT_D32F_LOCKABLE: std::memcpy(&depth, t, 4); break;
        case D3DFMT_D24X8:
        case D3DFMT_D24S8:
        case D3DFMT_D24X4S4:
        case D3DFMT_D24FS8:
            depth = (Load32(t) >> 8) / 16777215.0f;
            sten = Load32(t) & (format == D3DFMT_D24X4S4 ? 0x0F : format == D3DFMT_D24X8 ? 0 : 0xFF);
            break;
        default:
            if (format == kDF16) return DecodeDepthStencil(D3DFMT_D16, t, z, stencil);
            if (format == kDF24 || format == kINTZ) return DecodeDepthStencil(D3DFMT_D24S8, t, z, stencil);
            return false;
    }
    if (z) *z = depth;
    if (stencil) *stencil = sten;
    return true;
}

std::string FormatName(D3DFORMAT format) {
    switch (format) {
// Turns the enumerator into its own spelling, so name and value cannot drift apart. Formats
// outside the list, though GetFormatInfo may know them, print as a number: D3DFMT_D15S1 gives
// "format 73".
#define D3D9_NAME(f) \
    case f: return #f;
        D3D9_NAME(D3DFMT_UNKNOWN)
        D3D9_NAME(D3DFMT_R8G8B8)
        D3D9_NAME(D3DFMT_A8R8G8B8)
        D3D9_NAME(D3DFMT_X8R8G8B8)
        D3D9_NAME(D3DFMT_R5G6B5)
        D3D9_NAME(D3DFMT_X1R5G5B5)
        D3D9_NAME(D3DFMT_A1R5G5B5)
        D3D9_NAME(D3DFMT_A4R4G4B4)
        D3D9_NAME(D3DFMT_A8)
        D3D9_NAME(D3DFMT_L8)
        D3D9_NAME(D3DFMT_A8L8)
        D3D9_NAME(D3DFMT_L16)
        D3D9_NAME(D3DFMT_P8)
        D3D9_NAME(D3DFMT_V8U8)
        D3D9_NAME(D3DFMT_G16R16)
        D3D9_NAME(D3DFMT_A16B16G16R16)
        D3D9_NAME(D3DFMT_A2R10G10B10)
        D3D9_NAME(D3DFMT_DXT1)
        D3D9_NAME(D3DFMT_DXT2)
        D3D9_NAME(D3DFMT_DXT3)
        D3D9_NAME(D3DFMT_DXT4)
        D3D9_NAME(D3DFMT_DXT5)
        D3D9_NAME(D3DFMT_D16)
        D3D9_NAME(D3DFMT_D24S8)
        D3D9_NAME(D3DFMT_D24X8)
        D3D9_NAME(D3DFMT_D32)
        D3D9_NAME(D3DFMT_INDEX16)
        D3D9_NAME(D3DFMT_INDEX32)
        D3D9_NAME(D3DFMT_R16F)
        D3D9_NAME(D3DFMT_G16R16F)
        D3D9_NAME(D3DFMT_A16B16G16R16F)
        D3D9_NAME(D3DFMT_R32F)
        D3D9_NAME(D3DFMT_G32R32F)
        D3D9_NAME(D3DFMT_A32B32G32R32F)
#undef D3D9_NAME
        default: {
            char text[32];
            std::snprintf(text, sizeof text, "format %u", static_cast<unsigned>(format));
            return text;
        }
    }
}

const char* PoolName(D3DPOOL pool) {
    switch (pool) {
        case D3DPOOL_DEFAULT: return "default pool";
        case D3DPOOL_MANAGED: return "managed pool";
        case D3DPOOL_SYSTEMMEM: return "system-memory pool";
        case D3DPOOL_SCRATCH: return "scratch pool";
        default: return "unknown pool";
    }
}

UINT DeclTypeSize(BYTE type) {
    switch (type) {
        case D3DDECLTYPE_FLOAT1: return 4;
        case D3DDECLTYPE_FLOAT2: return 8;
        case D3DDECLTYPE_FLOAT3: return 12;
        case D3DDECLTYPE_FLOAT4: return 16;
        case D3DDECLTYPE_SHORT4:
        case D3DDECLTYPE_SHORT4N:
        case D3DDECLTYPE_USHORT4N:
        case D3DDECLTYPE_FLOAT16_4: return 8;
        case D3DDECLTYPE_D3DCOLOR:
        case D3DDECLTYPE_UBYTE4:
        case D3DDECLTYPE_SHORT2:
        case D3DDECLTYPE_UBYTE4N:
        case D3DDECLTYPE_SHORT2N:
        case D3DDECLTYPE_USHORT2N:
        case D3DDECLTYPE_UDEC3:
        case D3DDECLTYPE_DEC3N:
        case D3DDECLTYPE_FLOAT16_2: return 4;
        default: return 0;
    }
}

// Adds up the parts a flexible vertex format code selects. XYZ with a normal and one default
// texture coordinate set is 12 + 12 + 8 = 32 bytes.
UINT FvfVertexSize(DWORD fvf) {
    UINT size = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
        case D3DFVF_XYZ: size = 12; break;
        case D3DFVF_XYZRHW:
        case D3DFVF_XYZW:
        // Each blend weight adds 4 bytes to the 12 of the position, so one weight takes the same
        // 16 as a position with a fourth component.
        case D3DFVF_XYZB1: size = 16; break;
        case D3DFVF_XYZB2: size = 20; break;
        case D3DFVF_XYZB3: size = 24; break;
        case D3DFVF_XYZB4: size = 28; break;
        case D3DFVF_XYZB5: size = 32; break;
        default: break;
    }
    if (fvf & D3DFVF_NORMAL) size += 12;
    if (fvf & D3DFVF_PSIZE) size += 4;
    if (fvf & D3DFVF_DIFFUSE) size += 4;
    if (fvf & D3DFVF_SPECULAR) size += 4;
    const UINT textures = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // The count field has room for 15, while the two-bit size codes from bit 16 upwards cover 8
    // sets, hence the limit.
    for (UINT i = 0; i < textures && i < 8; ++i) {
        // Code 0 is D3DFVF_TEXTUREFORMAT2, so a set with no explicit size counts two floats. The
        // default branch is the remaining code, four floats.
        switch ((fvf >> (16 + 2 * i)) & 3) {
            case D3DFVF_TEXTUREFORMAT1: size += 4; break;
            case D3DFVF_TEXTUREFORMAT2: size += 8; break;
            case D3DFVF_TEXTUREFORMAT3: size += 12; break;
            default: size += 16; break;
        }
    }
    return size;
}

}  // namespace d3d9
