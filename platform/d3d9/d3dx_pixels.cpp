// Texel codecs and resampling of the D3DX layer.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d9/detail/d3d9_internal.h"
#include "platform/d3d9/detail/d3dx_internal.h"

namespace d3dx {
namespace {

DWORD A(D3DCOLOR c) { return c >> 24; }
DWORD R(D3DCOLOR c) { return (c >> 16) & 0xFF; }
DWORD G(D3DCOLOR c) { return (c >> 8) & 0xFF; }
DWORD B(D3DCOLOR c) { return c & 0xFF; }
// Each channel must already lie in 0 to 255: nothing is masked here, so a larger value would spill
// into the channel above.
D3DCOLOR Argb(DWORD a, DWORD r, DWORD g, DWORD b) { return (a << 24) | (r << 16) | (g << 8) | b; }
// The clamp comes before the narrowing cast, which would otherwise wrap: 300 gives 255 and -3
// gives 0.
BYTE ClampByte(float v) { return static_cast<BYTE>(std::clamp(std::lround(v), 0L, 255L)); }

// This is the size of one block in the format table, so it is a texel's size just where a block is
// a single texel. An unknown format gives 0, which ApplyColorKey tests for.
UINT TexelBytesOf(D3DFORMAT f) {
    d3d9::FormatInfo info{};
    return d3d9::GetFormatInfo(f, &info) ? info.blockBytes : 0;
}

// Signed components are kept as their value + 128 in the ARGB bytes.
BYTE Biased(BYTE s) { return static_cast<BYTE>(static_cast<int8_t>(s) + 128); }
// Undoes Biased: 128 goes back to 0, 255 to 127 and 0 to -128, stored as 0x80.
BYTE Unbiased(DWORD b) { return static_cast<BYTE>(static_cast<int>(b) - 128); }

// ---- Block formats ------------------------------------------------------------------------------------
void ColourPalette(WORD c0, WORD c1, bool fourColours, D3DCOLOR out[4]) {
    // Endpoints widen by repeating their top bits in the bits below, so that
    // 31 and 63 become 255 and 16 becomes 132.
    auto expand = [](WORD c, DWORD* r, DWORD* g, DWORD* b) {
        const DWORD r5 = (c >> 11) & 31, g6 = (c >> 5) & 63, b5 = c & 31;
        *r = r5 << 3 | r5 >> 2;
        *g = g6 << 2 | g6 >> 4;
        *b = b5 << 3 | b5 >> 2;
    };
    DWORD r0, g0, b0, r1, g1, b1;
    expand(c0, &r0, &g0, &b0);
    expand(c1, &r1, &g1, &b1);
    out[0] = Argb(255, r0, g0, b0);
    out[1] = Argb(255, r1, g1, b1);
    if (fourColours) {
        // The thirds are cut down, not rounded: channels of 255 and 0 give 170 and 85, while 100
        // and 0 give 66 and 33.
        out[2] = Argb(255, (2 * r0 + r1) / 3, (2 * g0 + g1) / 3, (2 * b0 + b1) / 3);
        out[3] = Argb(255, (r0 + 2 * r1) / 3, (g0 + 2 * g1) / 3, (b0 + 2 * b1) / 3);
    } else {
        out[2] = Argb(255, (r0 + r1) / 2, (g0 + g1) / 2, (b0 + b1) / 2);
        out[3] = 0;  // transparent black
    }
}

// The order of the two endpoints chooses the mode. With a0 above a1 there are six steps between
// them; otherwise there are four, and the last two entries are fixed at 0 and 255. Endpoints 255
// and 0 give 218 as entry 2 (6 * 255 / 7, cut down).
void AlphaPalette(DWORD a0, DWORD a1, DWORD out[8]) {
    out[0] = a0;
    out[1] = a1;
    if (a0 > a1) {
        for (DWORD i = 1; i < 7; ++i) out[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (DWORD i = 1; i < 5; ++i) out[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        out[6] = 0;
        out[7] = 255;
    }
}

bool IsPremultiplied(D3DFORMAT f) { return f == D3DFMT_DXT2 || f == D3DFMT_DXT4; }

// DXT2 and DXT4 store colours multiplied by alpha; these two go between
// that and the straight colours of the ARGB images. Multiplying rounds to
// the nearest step; dividing cuts the quotient down to a whole step, as the
// platform's reader does (247.5 reads as 247). A colour stored above its
// alpha (which no premultiplied colour is, but a block's shared palette can
// hand out) clamps to 255; an alpha of 0 leaves nothing to divide and reads
// as transparent black.
D3DCOLOR Premultiply(D3DCOLOR c) {
    const DWORD a = A(c);
    // Adding 127 before the division rounds to the nearest: 200 at alpha 128 becomes 100.
    return Argb(a, (R(c) * a + 127) / 255, (G(c) * a + 127) / 255, (B(c) * a + 127) / 255);
}
D3DCOLOR Unpremultiply(D3DCOLOR c) {
    const DWORD a = A(c);
    if (a == 0) return 0;
    // Because the quotient is cut down, a round trip can lose a step: the 100 that Premultiply
    // makes of 200 at alpha 128 comes back as 199.
    auto channel = [a](DWORD v) { return std::min<DWORD>(v * 255 / a, 255); };
    return Argb(a, channel(R(c)), channel(G(c)), channel(B(c)));
}

uint64_t Load48(const BYTE* p) {
    uint64_t v = 0;
    // Reading from the last byte down leaves byte 0 in the low bits, so the 3-bit index of texel i
    // sits at bit 3 * i. Sixteen of them fill the 48 bits.
    for (int i = 5; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// A DXT1 block is 8 bytes of colour; the others put 8 bytes of alpha in front of the same colour
// layout. The sixteen texels come out row by row, texel i at column i % 4 and row i / 4, and
// Decode relies on that order.
void DecodeBlock(D3DFORMAT f, const BYTE* block, D3DCOLOR out[16]) {
    const BYTE* colour = f == D3DFMT_DXT1 ? block : block + 8;
    WORD c0, c1;
    std::memcpy(&c0, colour, 2);
    std::memcpy(&c1, colour + 2, 2);
    D3DCOLOR palette[4];
    // DXT1 alone lets the order of its endpoints choose between four colours and three with
    // transparency. The other formats store alpha separately, so they read as four colours in
    // either order.
    ColourPalette(c0, c1, f != D3DFMT_DXT1 || c0 > c1, palette);
    DWORD indices;
    std::memcpy(&indices, colour + 4, 4);
    for (int i = 0; i < 16; ++i) out[i] = palette[(indices >> (2 * i)) & 3];
    if (f == D3DFMT_DXT2 || f == D3DFMT_DXT3) {
        for (int i = 0; i < 16; ++i) {
            // Each byte holds two texels, the even one in its low half. Multiplying by 17 spreads
            // 0 to 15 over the full range: 15 becomes 255 and 8 becomes 136.
            const DWORD nibble = (block[i / 2] >> (4 * (i & 1))) & 0xF;
            out[i] = (out[i] & 0x00FFFFFFu) | ((nibble * 17) << 24);
        }
    } else if (f == D3DFMT_DXT4 || f == D3DFMT_DXT5) {
        DWORD alphas[8];
        AlphaPalette(block[0], block[1], alphas);
        const uint64_t bits = Load48(block + 2);
        for (int i = 0; i < 16; ++i) out[i] = (out[i] & 0x00FFFFFFu) | (alphas[(bits >> (3 * i)) & 7] << 24);
    }
    // This has to wait until the stored alpha has replaced the palette's, since that alpha is the
    // divisor.
    if (IsPremultiplied(f))
        for (int i = 0; i < 16; ++i) out[i] = Unpremultiply(out[i]);
}

// Rounds to the nearest step, so a colour that ColourPalette widened from 5:6:5 returns to the
// same word: 16 widens to 132, and (132 * 31 + 127) / 255 is 16 again.
WORD To565(D3DCOLOR c) {
    return static_cast<WORD>(((R(c) * 31 + 127) / 255) << 11 | ((G(c) * 63 + 127) / 255) << 5 |
                             ((B(c) * 31 + 127) / 255));
}

// Alpha takes no part; callers that care about it deal with it themselves. The largest result, 3 *
// 255 * 255 = 195075, fits an int easily.
DWORD ColourDistance(D3DCOLOR a, D3DCOLOR b) {
    const int dr = static_cast<int>(R(a)) - static_cast<int>(R(b));
    const int dg = static_cast<int>(G(a)) - static_cast<int>(G(b));
    const int db = static_cast<int>(B(a)) - static_cast<int>(B(b));
    return static_cast<DWORD>(dr * dr + dg * dg + db * db);
}

// Endpoints are the two texels farthest apart, which keeps blocks of one
// or two colours exact up to the 5:6:5 rounding.
void EncodeColourBlock(const D3DCOLOR in[16], bool dxt1, BYTE* out) {
    // DXT1 has one bit of alpha, split at 128. A single texel below that puts the whole block in
    // three-colour mode, whose index 3 is transparent black. For the other formats the flag stays
    // false, because EncodeBlock writes their alpha separately.
    bool transparent = false;
    if (dxt1)
        for (int i = 0; i < 16; ++i) transparent |= A(in[i]) < 128;
    int first = -1, second = -1;
    DWORD best = 0;
    for (int i = 0; i < 16; ++i) {
        if (transparent && A(in[i]) < 128) continue;
        // Setting both endpoints at the first usable texel covers a block of one colour, where no
        // distance ever exceeds 0 and the inner loop would choose nothing.
        if (first < 0) first = second = i;
        for (int j = i + 1; j < 16; ++j) {
            if (transparent && A(in[j]) < 128) continue;
            const DWORD d = ColourDistance(in[i], in[j]);
            if (d > best) {
                best = d;
                first = i;
                second = j;
            }
        }
    }
    // first is still -1 when every texel is transparent. Both endpoints are then 0, which keeps c0
    // <= c1, and all the indices become 3.
    WORD c0 = first >= 0 ? To565(in[first]) : 0, c1 = first >= 0 ? To565(in[second]) : 0;
    // Four colours need c0 > c1; three colours and transparency c0 <= c1.
    if (transparent ? c0 > c1 : c0 < c1) std::swap(c0, c1);
    // This must repeat the test DecodeBlock makes, so that the indices are chosen against the
    // palette a reader will build.
    const bool fourColours = !dxt1 || c0 > c1;
    D3DCOLOR palette[4];
    ColourPalette(c0, c1, fourColours, palette);
    DWORD indices = 0;
    for (int i = 0; i < 16; ++i) {
        DWORD index = 0;
        if (transparent && A(in[i]) < 128) {
            index = 3;
        } else {
            // Entry 3 is transparent black in three-colour mode, so an opaque texel must not pick
            // it, however dark it is. This matters for an opaque DXT1 block too: if both endpoints
            // round to the same word, c0 equals c1 and the block reads as three colours.
            const int usable = fourColours ? 4 : 3;
            DWORD bestDistance = 0xFFFFFFFFu;
            for (int p = 0; p < usable; ++p) {
                const DWORD d = ColourDistance(in[i], palette[p]);
                if (d < bestDistance) {
                    bestDistance = d;
                    index = static_cast<DWORD>(p);
                }
            }
        }
        indices |= index << (2 * i);
    }
    std::memcpy(out, &c0, 2);
    std::memcpy(out + 2, &c1, 2);
    std::memcpy(out + 4, &indices, 4);
}

// Writes the layout DecodeBlock reads. The input holds straight colours; for DXT2 and DXT4 just
// the colour half is premultiplied, and the alpha half is taken from the input in either case.
void EncodeBlock(D3DFORMAT f, const D3DCOLOR in[16], BYTE* out) {
    if (f == D3DFMT_DXT1) {
        EncodeColourBlock(in, true, out);
        return;
    }
    if (IsPremultiplied(f)) {
        D3DCOLOR premultiplied[16];
        for (int i = 0; i < 16; ++i) premultiplied[i] = Premultiply(in[i]);
        EncodeColourBlock(premultiplied, false, out + 8);
    } else {
        EncodeColourBlock(in, false, out + 8);
    }
    if (f == D3DFMT_DXT2 || f == D3DFMT_DXT3) {
        // The nibbles are merged with OR, so the bytes must start at zero. Adding 8 rounds to the
        // nearest of the sixteen steps: alpha 128 gives 136 / 17 = 8, which reads back as 136.
        std::memset(out, 0, 8);
        for (int i = 0; i < 16; ++i) out[i / 2] |= static_cast<BYTE>(((A(in[i]) + 8) / 17) << (4 * (i & 1)));
        return;
    }
    // The largest alpha goes first, so a block with varying alpha gets the eight-step mode. If all
    // are equal, AlphaPalette takes its other mode, but entry 0 is then the exact value and every
    // texel picks it.
    DWORD a0 = 0, a1 = 255;
    for (int i = 0; i < 16; ++i) {
        a0 = std::max(a0, A(in[i]));
        a1 = std::min(a1, A(in[i]));
    }
    DWORD alphas[8];
    AlphaPalette(a0, a1, alphas);
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        DWORD index = 0, bestDistance = 0xFFFFFFFFu;
        for (DWORD p = 0; p < 8; ++p) {
            const DWORD d = static_cast<DWORD>(std::abs(static_cast<int>(alphas[p]) - static_cast<int>(A(in[i]))));
            if (d < bestDistance) {
                bestDistance = d;
                index = p;
            }
        }
        bits |= static_cast<uint64_t>(index) << (3 * i);
    }
    out[0] = static_cast<BYTE>(a0);
    out[1] = static_cast<BYTE>(a1);
    // Low byte first, the order Load48 expects.
    for (int i = 0; i < 6; ++i) out[2 + i] = static_cast<BYTE>(bits >> (8 * i));
}

// ---- Texels outside the Direct3D layer's colour rules ------------------------------------------------
bool DecodeTexel(D3DFORMAT f, const BYTE* t, D3DCOLOR* c) {
    switch (f) {
        // A signed component of 0 reads as 128. Blue and alpha, which this format does not store,
        // read as 255.
        case D3DFMT_V8U8: *c = Argb(255, Biased(t[0]), Biased(t[1]), 255); return true;
        case D3DFMT_X8L8V8U8: *c = Argb(255, Biased(t[0]), Biased(t[1]), t[2]); return true;
        case D3DFMT_Q8W8V8U8: *c = Argb(Biased(t[3]), Biased(t[0]), Biased(t[1]), Biased(t[2])); return true;
        // The three signed components run upwards from bit 0, ten bits each. The top two bits are
        // taken as unsigned alpha, with 0 to 3 becoming 0, 85, 170 and 255.
        case D3DFMT_A2W10V10U10: {
            DWORD v;
            std::memcpy(&v, t, 4);
            // 10-bit signed components to biased bytes.
            auto comp = [&](int shift) {
                int s = static_cast<int>((v >> shift) & 0x3FF);
                // Bit 9 is the sign: 0x200 becomes -512 and ends as byte 0, while 0x1FF is 511 and
                // ends as 255.
                if (s & 0x200) s -= 0x400;
                return static_cast<DWORD>(std::clamp(s / 4 + 128, 0, 255));
            };
            *c = Argb(((v >> 30) & 3) * 85, comp(0), comp(10), comp(20));
            return true;
        }
        default: {
            // A refusal here is how CanConvert learns that a format has no decoder.
            if (!d3d9::DecodeColor(f, t, c)) return false;
            // Channels the format does not store read as 1.0.
            switch (f) {
                case D3DFMT_A8: *c |= 0x00FFFFFFu; break;
                case D3DFMT_R16F:
                case D3DFMT_R32F: *c |= 0x0000FFFFu; break;
                case D3DFMT_G16R16:
                case D3DFMT_G16R16F:
                case D3DFMT_G32R32F: *c |= 0x000000FFu; break;
                default: break;
            }
            return true;
        }
    }
}

// The channels of a texel as the values the format holds (0 to 1, red,
// green, blue, alpha), for the formats whose channels are not 8 bits wide;
// false for the others, whose bytes are exact. Channels the format lacks
// are 1.
bool DecodeExact(D3DFORMAT f, const BYTE* t, float out[4]) {
    const UINT size = TexelBytesOf(f);
    WORD w = 0;
    DWORD v = 0;
    // The loads are limited by the texel's size so that a narrow texel at the end of a buffer is
    // not read past.
    if (size >= 2) std::memcpy(&w, t, 2);
    if (size >= 4) std::memcpy(&v, t, 4);
    auto set = [out](float r, float g, float b, float a) {
        out[0] = r;
        out[1] = g;
        out[2] = b;
        out[3] = a;
    };
    auto word = [t](int i) {
        WORD x;
        std::memcpy(&x, t + 2 * i, 2);
        return x;
    };
    auto half = [&](int i) { return d3d9::HalfToFloat(word(i)); };
    auto single = [t](int i) {
        float x;
        std::memcpy(&x, t + 4 * i, 4);
        return x;
    };
    switch (f) {
        case D3DFMT_R5G6B5: set(((w >> 11) & 31) / 31.0f, ((w >> 5) & 63) / 63.0f, (w & 31) / 31.0f, 1); return true;
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
            set(((w >> 10) & 31) / 31.0f, ((w >> 5) & 31) / 31.0f, (w & 31) / 31.0f,
                f == D3DFMT_X1R5G5B5 || (w & 0x8000) ? 1.0f : 0.0f);
            return true;
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4:
            set(((w >> 8) & 15) / 15.0f, ((w >> 4) & 15) / 15.0f, (w & 15) / 15.0f,
                f == D3DFMT_X4R4G4B4 ? 1.0f : (w >> 12) / 15.0f);
            return true;
        case D3DFMT_L16: set(w / 65535.0f, w / 65535.0f, w / 65535.0f, 1); return true;
        case D3DFMT_G16R16: set(word(0) / 65535.0f, word(1) / 65535.0f, 1, 1); return true;
        case D3DFMT_A16B16G16R16:
            set(word(0) / 65535.0f, word(1) / 65535.0f, word(2) / 65535.0f, word(3) / 65535.0f);
            return true;
        case D3DFMT_A2R10G10B10:
        case D3DFMT_A2B10G10R10: {
            // The two formats differ in which end holds red: bits 20 to 29 in A2R10G10B10, bits 0
            // to 9 in A2B10G10R10. Green is in the middle and alpha on top in both.
            const float hi = ((v >> 20) & 1023) / 1023.0f, lo = (v & 1023) / 1023.0f;
            const bool rHigh = f == D3DFMT_A2R10G10B10;
            set(rHigh ? hi : lo, ((v >> 10) & 1023) / 1023.0f, rHigh ? lo : hi, (v >> 30) / 3.0f);
            return true;
        }
        case D3DFMT_R16F: set(half(0), 1, 1, 1); return true;
        case D3DFMT_G16R16F: set(half(0), half(1), 1, 1); return true;
        case D3DFMT_A16B16G16R16F: set(half(0), half(1), half(2), half(3)); return true;
        // Float values pass through unclamped, so they may lie outside 0 to 1; Steps limits them
        // when a luminance is written.
        case D3DFMT_R32F: set(single(0), 1, 1, 1); return true;
        case D3DFMT_G32R32F: set(single(0), single(1), 1, 1); return true;
        case D3DFMT_A32B32G32R32F: set(single(0), single(1), single(2), single(3)); return true;
        default: return false;
    }
}

// Luminance from channel values 0 to 1: red, green and blue weighted as the
// eye sees them (the weights add up to 1, so greys keep their value),
// worked out in single floats as the platform does.
float Luminance(const float rgb[3]) { return 0.2125f * rgb[0] + 0.7154f * rgb[1] + 0.0721f * rgb[2]; }

// A value 0 to 1 as a step of 0 to `steps`, rounded to the nearest; NaN as 0.
DWORD Steps(float value, DWORD steps) {
    // The test is negated because any comparison with NaN is false. Together with the next line it
    // also keeps the cast in range, as converting a negative or too large float to DWORD is
    // undefined.
    if (!(value > 0)) return 0;
    if (value >= 1) return steps;
    return static_cast<DWORD>(value * static_cast<float>(steps) + 0.5f);
}

// L8, A8L8 and L16 from channel values (the texel's alpha byte for A8L8).
bool EncodeLuminance(D3DFORMAT f, const float channels[4], BYTE* t) {
    const float l = Luminance(channels);
    const DWORD alpha = Steps(channels[3], 255);
    switch (f) {
        case D3DFMT_L8: t[0] = static_cast<BYTE>(Steps(l, 255)); return true;
        case D3DFMT_A8L8:
            t[0] = static_cast<BYTE>(Steps(l, 255));
            t[1] = static_cast<BYTE>(alpha);
            return true;
        case D3DFMT_L16: {
            const WORD v = static_cast<WORD>(Steps(l, 65535));
            std::memcpy(t, &v, 2);
            return true;
        }
        default: return false;
    }
}

// Must name the same formats as EncodeLuminance: Encode does not look at that function's result,
// so a format listed here alone would leave its texels unwritten.
bool IsLuminance(D3DFORMAT f) { return f == D3DFMT_L8 || f == D3DFMT_A8L8 || f == D3DFMT_L16; }

void ByteChannels(D3DCOLOR c, float out[4]) {
    out[0] = static_cast<float>(R(c)) / 255.0f;
    out[1] = static_cast<float>(G(c)) / 255.0f;
    out[2] = static_cast<float>(B(c)) / 255.0f;
    out[3] = static_cast<float>(A(c)) / 255.0f;
}

// The reverse of DecodeTexel. It returns false for a format d3d9::EncodeColor refuses, and
// ApplyColorKey then leaves the image as it is.
bool EncodeTexel(D3DFORMAT f, D3DCOLOR c, BYTE* t) {
    switch (f) {
        case D3DFMT_V8U8:
            t[0] = Unbiased(R(c));
            t[1] = Unbiased(G(c));
            return true;
        case D3DFMT_X8L8V8U8:
            t[0] = Unbiased(R(c));
            t[1] = Unbiased(G(c));
            t[2] = static_cast<BYTE>(B(c));
            // This byte holds no channel. UnusedBits masks it out, so the value written here does
            // not affect a colour key comparison.
            t[3] = 0xFF;
            return true;
        case D3DFMT_Q8W8V8U8:
            t[0] = Unbiased(R(c));
            t[1] = Unbiased(G(c));
            t[2] = Unbiased(B(c));
            t[3] = Unbiased(A(c));
            return true;
        case D3DFMT_A2W10V10U10: {
            // The mask keeps ten bits of the two's complement, so a negative value does not run
            // into its neighbours: byte 0 gives -512, stored as 0x200, and byte 255 gives 508.
            auto comp = [](DWORD b) { return static_cast<DWORD>((static_cast<int>(b) - 128) * 4) & 0x3FF; };
            // Adding 42 rounds alpha to the nearest of its four steps: 128 gives 170 / 85 = 2.
            const DWORD v = ((A(c) + 42) / 85) << 30 | comp(B(c)) << 20 | comp(G(c)) << 10 | comp(R(c));
            std::memcpy(t, &v, 4);
            return true;
        }
        case D3DFMT_L8:
        case D3DFMT_A8L8:
        case D3DFMT_L16: {
            float channels[4];
            ByteChannels(c, channels);
            return EncodeLuminance(f, channels, t);
        }
        default: return d3d9::EncodeColor(f, c, t);
    }
}

// Luma spans 16 to 235 and chroma 224 steps centred on 128, so y 16 with neutral chroma is black
// and y 235 is white. Some triples lie outside the RGB cube, hence the clamping.
D3DCOLOR FromYuv(DWORD y, DWORD u, DWORD v) {
    const float fy = (static_cast<float>(y) - 16.0f) / 219.0f, fu = (static_cast<float>(u) - 128.0f) / 224.0f,
                fv = (static_cast<float>(v) - 128.0f) / 224.0f;
    return Argb(255, ClampByte((fy + 1.402f * fv) * 255.0f), ClampByte((fy - 0.344136f * fu - 0.714136f * fv) * 255.0f),
                ClampByte((fy + 1.772f * fu) * 255.0f));
}

// The results stay unrounded so that Encode can average the chroma of two texels before it rounds
// once.
void ToYuv(D3DCOLOR c, float* y, float* u, float* v) {
    const float r = static_cast<float>(R(c)) / 255.0f, g = static_cast<float>(G(c)) / 255.0f,
                b = static_cast<float>(B(c)) / 255.0f;
    *y = 16.0f + 219.0f * (0.299f * r + 0.587f * g + 0.114f * b);
    *u = 128.0f + 224.0f * (-0.168736f * r - 0.331264f * g + 0.5f * b);
    *v = 128.0f + 224.0f * (0.5f * r - 0.418688f * g - 0.081312f * b);
}

// Palette alpha is held in peFlags and counts as much as a colour channel. Among equally near
// entries the lowest index wins, and an exact match ends the search early.
DWORD NearestPaletteEntry(const PALETTEENTRY* palette, D3DCOLOR c) {
    DWORD best = 0, bestDistance = 0xFFFFFFFFu;
    for (DWORD i = 0; i < 256; ++i) {
        const PALETTEENTRY& e = palette[i];
        const D3DCOLOR p = Argb(e.peFlags, e.peRed, e.peGreen, e.peBlue);
        const int da = static_cast<int>(A(p)) - static_cast<int>(A(c));
        const DWORD d = ColourDistance(p, c) + static_cast<DWORD>(da * da);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
            if (d == 0) break;
        }
    }
    return best;
}


}  // namespace

bool IsBlockFormat(D3DFORMAT f) {
    return f == D3DFMT_DXT1 || f == D3DFMT_DXT2 || f == D3DFMT_DXT3 || f == D3DFMT_DXT4 || f == D3DFMT_DXT5;
}

// Depth formats are refused. Block, P8 and YUY2 texels are accepted by name, because Decode and
// Encode handle them outside DecodeTexel; the rest are tried on a zeroed texel of 16 bytes, enough
// for four 32-bit channels.
bool CanConvert(D3DFORMAT f) {
    d3d9::FormatInfo info{};
    if (!d3d9::GetFormatInfo(f, &info) || info.depth) return false;
    if (IsBlockFormat(f) || f == D3DFMT_P8 || f == D3DFMT_YUY2) return true;
    BYTE probe[16] = {};
    D3DCOLOR c;
    return DecodeTexel(f, probe, &c);
}

UINT PackedRowBytes(D3DFORMAT f, UINT width) {
    d3d9::FormatInfo info{};
    if (!d3d9::GetFormatInfo(f, &info)) return 0;
    // Rounds up to whole blocks: with blocks of 4 texels and 8 bytes, a width of 5 takes 2 blocks,
    // or 16 bytes.
    return (width + info.blockWidth - 1) / info.blockWidth * info.blockBytes;
}

// For block formats a row means a row of blocks, so a height of 5 gives 2.
UINT PackedRows(D3DFORMAT f, UINT height) { return IsBlockFormat(f) ? (height + 3) / 4 : height; }

// The pitch is the distance between rows of texels, or between rows of blocks for the block
// formats. On a refused format, or P8 without a palette, it returns false before touching the
// output.
bool Decode(D3DFORMAT f, const BYTE* bits, UINT pitch, UINT width, UINT height, const PALETTEENTRY* palette,
            Image* out) {
    if (!CanConvert(f) || (f == D3DFMT_P8 && !palette)) return false;
    out->Resize(width, height);
    if (IsBlockFormat(f)) {
        const UINT blockBytes = f == D3DFMT_DXT1 ? 8 : 16;
        for (UINT by = 0; by < (height + 3) / 4; ++by)
            for (UINT bx = 0; bx < (width + 3) / 4; ++bx) {
                D3DCOLOR texels[16];
                DecodeBlock(f, bits + static_cast<size_t>(by) * pitch + static_cast<size_t>(bx) * blockBytes, texels);
                for (UINT i = 0; i < 16; ++i) {
                    const UINT x = bx * 4 + i % 4, y = by * 4 + i / 4;
                    // Blocks on the right and bottom edges may reach past the image: at a width of
                    // 5 the second block keeps its first column and drops the other three.
                    if (x < width && y < height) out->At(x, y) = texels[i];
                }
            }
        return true;
    }
    const UINT texel = TexelBytesOf(f);
    for (UINT y = 0; y < height; ++y) {
        const BYTE* row = bits + static_cast<size_t>(y) * pitch;
        if (f == D3DFMT_YUY2) {
            for (UINT x = 0; x < width; ++x) {
                // Four bytes carry two texels: luma, u, luma, v. For x = 3 the pair starts at byte
                // 4 and its luma is byte 6, with the chroma shared with x = 2.
                const BYTE* pair = row + (x / 2) * 4;
                out->At(x, y) = FromYuv(pair[(x & 1) * 2], pair[1], pair[3]);
            }
        } else if (f == D3DFMT_P8) {
            for (UINT x = 0; x < width; ++x) {
                const PALETTEENTRY& e = palette[row[x]];
                out->At(x, y) = Argb(e.peFlags, e.peRed, e.peGreen, e.peBlue);
            }
        } else {
            // The result needs no check, since CanConvert has already had this format decoded.
            for (UINT x = 0; x < width; ++x) DecodeTexel(f, row + static_cast<size_t>(x) * texel, &out->At(x, y));
        }
    }
    // Formats whose channels are not bytes keep their values beside.
    float probe[4];
    // A zeroed texel serves to ask whether DecodeExact knows the format; the values it gives are
    // not used.
    const BYTE zero[16] = {};
    if (DecodeExact(f, zero, probe)) {
        // Four floats per texel, in the same order as the pixels. Encode and ApplyColorKey
        // recognise exact values by this size, so the two arrays must stay in step.
        out->exact.resize(static_cast<size_t>(width) * height * 4);
        for (UINT y = 0; y < height; ++y)
            for (UINT x = 0; x < width; ++x)
                DecodeExact(f, bits + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * texel,
                            out->exact.data() + (static_cast<size_t>(y) * width + x) * 4);
    }
    return true;
}

// The counterpart of Decode, with the same refusals. The destination must have room for the packed
// rows of the image's own size, because there is no size argument to check against.
bool Encode(D3DFORMAT f, const Image& in, BYTE* bits, UINT pitch, const PALETTEENTRY* palette) {
    if (!CanConvert(f) || (f == D3DFMT_P8 && !palette)) return false;
    const UINT width = in.width, height = in.height;
    if (IsBlockFormat(f)) {
        const UINT blockBytes = f == D3DFMT_DXT1 ? 8 : 16;
        for (UINT by = 0; by < (height + 3) / 4; ++by)
            for (UINT bx = 0; bx < (width + 3) / 4; ++bx) {
                D3DCOLOR texels[16];
                // Texels past the edge repeat the last row and column.
                for (UINT i = 0; i < 16; ++i)
                    texels[i] = in.At(std::min(bx * 4 + i % 4, width - 1), std::min(by * 4 + i / 4, height - 1));
                EncodeBlock(f, texels, bits + static_cast<size_t>(by) * pitch + static_cast<size_t>(bx) * blockBytes);
            }
        return true;
    }
    const UINT texel = TexelBytesOf(f);
    for (UINT y = 0; y < height; ++y) {
        BYTE* row = bits + static_cast<size_t>(y) * pitch;
        if (f == D3DFMT_YUY2) {
            for (UINT x = 0; x < width; x += 2) {
                float y0, u0, v0, y1, u1, v1;
                ToYuv(in.At(x, y), &y0, &u0, &v0);
                // With an odd width the last texel is paired with itself, and the pair is still
                // written whole: a width of 5 writes 12 bytes.
                ToYuv(in.At(std::min(x + 1, width - 1), y), &y1, &u1, &v1);
                BYTE* pair = row + (x / 2) * 4;
                pair[0] = ClampByte(y0);
                pair[1] = ClampByte((u0 + u1) / 2);
                pair[2] = ClampByte(y1);
                pair[3] = ClampByte((v0 + v1) / 2);
            }
        } else if (f == D3DFMT_P8) {
            for (UINT x = 0; x < width; ++x) row[x] = static_cast<BYTE>(NearestPaletteEntry(palette, in.At(x, y)));
        } else if (IsLuminance(f) && in.exact.size() == in.pixels.size() * 4) {
            // Alpha from the byte, as every other conversion takes it.
            for (UINT x = 0; x < width; ++x) {
                // Texel i has its four floats from i * 4. Using them instead of the bytes lets L16
                // keep more than the 256 levels a byte could give it.
                const size_t i = static_cast<size_t>(y) * width + x;
                float channels[4] = {in.exact[i * 4], in.exact[i * 4 + 1], in.exact[i * 4 + 2],
                                     static_cast<float>(A(in.pixels[i])) / 255.0f};
                EncodeLuminance(f, channels, row + static_cast<size_t>(x) * texel);
            }
        } else {
            for (UINT x = 0; x < width; ++x) EncodeTexel(f, in.At(x, y), row + static_cast<size_t>(x) * texel);
        }
    }
    return true;
}

bool ValidFilter(DWORD filter) {
    // The default is let through first because its bits would fail the tests below, which want a
    // known filter in the low byte and nothing but the listed hints above it.
    if (filter == D3DX_DEFAULT) return true;
    constexpr DWORD kHints = D3DX_FILTER_MIRROR | D3DX_FILTER_DITHER | D3DX_FILTER_DITHER_DIFFUSION | D3DX_FILTER_SRGB;
    const DWORD kind = filter & 0xFF;
    return kind >= D3DX_FILTER_NONE && kind <= D3DX_FILTER_BOX && (filter & ~(0xFFu | kHints)) == 0;
}

namespace {

// The bits of a texel that hold no channel (the X of X8R8G8B8 and the like),
// which a colour key does not compare; byte by byte.
void UnusedBits(D3DFORMAT f, BYTE mask[16]) {
    std::memset(mask, 0, 16);
    switch (f) {
        case D3DFMT_X8R8G8B8:
        case D3DFMT_X8B8G8R8:
        case D3DFMT_X8L8V8U8: mask[3] = 0xFF; break;
        // Texels are little-endian, so the top bit of the 16-bit word is in the second byte.
        case D3DFMT_X1R5G5B5: mask[1] = 0x80; break;
        case D3DFMT_X4R4G4B4: mask[1] = 0xF0; break;
        default: break;
    }
}

}  // namespace

// The image must still have the size of the texels in bits, since both are walked with the same
// coordinates; the key therefore has to be applied before any resampling. A key of 0 means no key.
void ApplyColorKey(D3DFORMAT f, const BYTE* bits, UINT pitch, D3DCOLOR key, Image* image) {
    if (!key) return;
    const size_t count = image->pixels.size();
    auto clear = [image](size_t i) {
        // Both copies of the texel are cleared. If the exact values stayed, Encode would write the
        // old luminance from them.
        image->pixels[i] = 0;
        if (image->exact.size() == image->pixels.size() * 4) std::fill_n(image->exact.begin() + i * 4, 4, 0.0f);
    };
    // Palettised, packed YUV and block texels: their colour as it reads.
    if (IsBlockFormat(f) || f == D3DFMT_P8 || f == D3DFMT_YUY2) {
        // All four channels must match, alpha included.
        for (size_t i = 0; i < count; ++i)
            if (image->pixels[i] == key) clear(i);
        return;
    }
    const UINT texel = TexelBytesOf(f);
    BYTE keyTexel[16] = {}, unused[16];
    // The key is turned into a texel of the file's own format, so the comparison happens at that
    // format's precision. If it cannot be encoded, nothing is cleared.
    if (texel == 0 || texel > sizeof keyTexel || !EncodeTexel(f, key, keyTexel)) return;
    UnusedBits(f, unused);
    for (UINT y = 0; y < image->height; ++y) {
        const BYTE* row = bits + static_cast<size_t>(y) * pitch;
        for (UINT x = 0; x < image->width; ++x) {
            const BYTE* t = row + static_cast<size_t>(x) * texel;
            bool same = true;
            // XOR leaves the bits that differ, and the mask drops those that hold no channel: two
            // X8R8G8B8 texels that differ in the fourth byte alone count as equal.
            for (UINT b = 0; b < texel && same; ++b) same = ((t[b] ^ keyTexel[b]) & ~unused[b]) == 0;
            if (same) clear(static_cast<size_t>(y) * image->width + x);
        }
    }
}

Image Resample(const Image& src, UINT width, UINT height, DWORD filter) {
    const DWORD kind = filter == D3DX_DEFAULT ? D3DX_FILTER_TRIANGLE : (filter & 0xFF);
    Image out;
    out.Resize(width, height);
    if (src.width == 0 || src.height == 0 || width == 0 || height == 0) return out;
    // At equal size every filter amounts to a copy. This is also the one path here that carries
    // the exact values over.
    if (src.width == width && src.height == height) {
        out.pixels = src.pixels;
        out.exact = src.exact;
        return out;
    }
    // Source texels per output texel: going from 8 to 4 gives 2, from 4 to 8 gives 0.5.
    const double sx = static_cast<double>(src.width) / width, sy = static_cast<double>(src.height) / height;
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x) {
            D3DCOLOR& o = out.At(x, y);
            if (kind == D3DX_FILTER_NONE) {
                // No scaling: a smaller output crops the source and a larger one is filled out
                // with transparent black.
                o = (x < src.width && y < src.height) ? src.At(x, y) : 0;
            } else if (kind == D3DX_FILTER_POINT) {
                // Samples at the texel's centre: from 8 to 4, x = 1 gives 1.5 * 2 and reads texel
                // 3.
                o = src.At(std::min(static_cast<UINT>((x + 0.5) * sx), src.width - 1),
                           std::min(static_cast<UINT>((y + 0.5) * sy), src.height - 1));
            } else if (kind == D3DX_FILTER_LINEAR) {
                // Positions are measured between texel centres. From 4 to 8, x = 3 lands at 1.25,
                // which blends texel 1 by 0.75 and texel 2 by 0.25; x = 0 would land at -0.25 and
                // is held at 0.
                const double fx = std::max(0.0, (x + 0.5) * sx - 0.5), fy = std::max(0.0, (y + 0.5) * sy - 0.5);
                const UINT x0 = std::min(static_cast<UINT>(fx), src.width - 1),
                           y0 = std::min(static_cast<UINT>(fy), src.height - 1);
                // On the last column or row the neighbour is the texel itself, so the edge colour
                // carries on unchanged.
                const UINT x1 = std::min(x0 + 1, src.width - 1), y1 = std::min(y0 + 1, src.height - 1);
                const double tx = fx - x0, ty = fy - y0;
                double acc[4] = {};
                const D3DCOLOR corners[4] = {src.At(x0, y0), src.At(x1, y0), src.At(x0, y1), src.At(x1, y1)};
                const double weights[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
                for (int i = 0; i < 4; ++i)
                    for (int ch = 0; ch < 4; ++ch) acc[ch] += weights[i] * ((corners[i] >> (8 * ch)) & 0xFF);
                o = 0;
                for (int ch = 0; ch < 4; ++ch)
                    o |= static_cast<D3DCOLOR>(ClampByte(static_cast<float>(acc[ch]))) << (8 * ch);
            } else {
                // Triangle and box: the average of the source area under the texel.
                const double left = x * sx, right = (x + 1) * sx, top = y * sy, bottom = (y + 1) * sy;
                double acc[4] = {}, total = 0;
                for (UINT yy = static_cast<UINT>(top); yy < src.height && yy < bottom; ++yy) {
                    // Each source texel weighs as much as its overlap with the area. From 5 to 2,
                    // the first output texel covers 0 to 2.5: texels 0 and 1 count fully, texel 2
                    // by half.
                    const double wy = std::min<double>(yy + 1, bottom) - std::max<double>(yy, top);
                    for (UINT xx = static_cast<UINT>(left); xx < src.width && xx < right; ++xx) {
                        const double w = wy * (std::min<double>(xx + 1, right) - std::max<double>(xx, left));
                        const D3DCOLOR c = src.At(xx, yy);
                        for (int ch = 0; ch < 4; ++ch) acc[ch] += w * ((c >> (8 * ch)) & 0xFF);
                        total += w;
                    }
                }
                o = 0;
                // Dividing by the weight actually gathered keeps the average right at the edges,
                // and the test avoids a division by zero if nothing overlapped.
                for (int ch = 0; ch < 4; ++ch)
                    o |= static_cast<D3DCOLOR>(ClampByte(static_cast<float>(total > 0 ? acc[ch] / total : 0)))
                         << (8 * ch);
            }
        }
    return out;
}

}  // namespace d3dx
