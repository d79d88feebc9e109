/*
 * Holds the fixed table of vertex layouts and turns it into Direct3D 9 vertex declarations on the
 * device. A layout is known by its table index, so the order of the table is part of its meaning.
 * Creation walks the indices, fetches the elements for each and hands them to the driver's
 * declaration table. On devices without DEC3N support, a layout that uses this type is replaced
 * under the same index by its SHORT4N twin, found by adding a fixed distance. The twin has a
 * larger stride, so vertex data has to be built to match the choice.
 */
#include "engine/rendering/driver/detail/GDRV_VertexDeclarations.h"

#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "engine/rendering/driver/detail/GDRV_MeshFormats.h"
#include "engine/rendering/driver/detail/GDRV_Resources.h"
#include "platform/d3d9/d3d9_api.h"

namespace {

// The arguments are stream, byte offset, type, usage and usage index. The method is fixed to the
// default, meaning no tessellator operation.
constexpr D3DVERTEXELEMENT9 E(WORD stream, WORD offset, BYTE type, BYTE usage, BYTE index) {
    return D3DVERTEXELEMENT9{stream, offset, type, D3DDECLMETHOD_DEFAULT, usage, index};
}
// Sizes matter when checking offsets: 8, 12 and 16 bytes for these three.
constexpr BYTE kF2 = D3DDECLTYPE_FLOAT2, kF3 = D3DDECLTYPE_FLOAT3, kF4 = D3DDECLTYPE_FLOAT4;
// Four bytes each. D3DCOLOR reaches the shader as fractions from 0 to 1, with the first byte in
// memory arriving as the third component; UBYTE4 and SHORT2 arrive as whole numbers.
constexpr BYTE kCol = D3DDECLTYPE_D3DCOLOR, kUb4 = D3DDECLTYPE_UBYTE4, kS2 = D3DDECLTYPE_SHORT2;
// SHORT4 and SHORT4N take 8 bytes, DEC3N takes 4. The N types are scaled to -1..1, while plain
// SHORT4 arrives unscaled.
constexpr BYTE kS4 = D3DDECLTYPE_SHORT4, kS4N = D3DDECLTYPE_SHORT4N, kDec3N = D3DDECLTYPE_DEC3N;
constexpr BYTE kPos = D3DDECLUSAGE_POSITION, kPosT = D3DDECLUSAGE_POSITIONT, kTex = D3DDECLUSAGE_TEXCOORD;
constexpr BYTE kColor = D3DDECLUSAGE_COLOR, kNormal = D3DDECLUSAGE_NORMAL, kTangent = D3DDECLUSAGE_TANGENT;
constexpr BYTE kWeight = D3DDECLUSAGE_BLENDWEIGHT, kIndices = D3DDECLUSAGE_BLENDINDICES;

// Compressed vertices (SHORT4 positions) need the position-unpack constant;
// DEC3N normals are packed 10:10:10 and have SHORT4N twins six (or four)
// entries further on.
constexpr D3DVERTEXELEMENT9 k0[] = {E(0, 0, kF3, kPos, 0), E(0, 12, kF2, kTex, 0), E(0, 20, kF2, kTex, 1),
    E(0, 28, kF2, kTex, 2), E(0, 36, kCol, kColor, 0), E(0, 40, kF3, kNormal, 0),
    E(0, 52, kF3, kTangent, 0), D3DDECL_END()};
// Same stream 0 as k0, but the colour comes from stream 1. Bytes 36 to 39 are left undeclared and
// the later offsets stay put, so a 64-byte k0 vertex buffer can be used with a separate colour
// buffer.
constexpr D3DVERTEXELEMENT9 k1[] = {E(0, 0, kF3, kPos, 0), E(0, 12, kF2, kTex, 0), E(0, 20, kF2, kTex, 1),
    E(0, 28, kF2, kTex, 2), E(0, 40, kF3, kNormal, 0), E(0, 52, kF3, kTangent, 0),
    E(1, 0, kCol, kColor, 0), D3DDECL_END()};
// k0 with two more texture coordinate sets from a second stream; stream 0 is read exactly as
// before.
constexpr D3DVERTEXELEMENT9 k2[] = {E(0, 0, kF3, kPos, 0), E(0, 12, kF2, kTex, 0), E(0, 20, kF2, kTex, 1),
    E(0, 28, kF2, kTex, 2), E(0, 36, kCol, kColor, 0), E(0, 40, kF3, kNormal, 0), E(0, 52, kF3, kTangent, 0),
    E(1, 0, kS4, kTex, 3), E(1, 8, kS4, kTex, 4), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k3[] = {E(0, 0, kF3, kPos, 0), E(0, 12, kF2, kTex, 0), E(0, 20, kF2, kTex, 1),
    E(0, 28, kF2, kTex, 2), E(0, 36, kCol, kColor, 0), E(0, 40, kF3, kNormal, 0), E(0, 52, kF3, kTangent, 0),
    E(1, 0, kS4, kTex, 3), E(1, 8, kS4, kTex, 4), E(1, 16, kS2, kTex, 5), D3DDECL_END()};
// The packed counterpart of k0: the same elements in the same order in 32 bytes instead of 64.
// Positions and texture coordinates reach the shader as integers and need scaling there.
constexpr D3DVERTEXELEMENT9 k4[] = {E(0, 0, kS4, kPos, 0), E(0, 8, kS2, kTex, 0), E(0, 12, kS2, kTex, 1),
    E(0, 16, kS2, kTex, 2), E(0, 20, kCol, kColor, 0), E(0, 24, kDec3N, kNormal, 0),
    E(0, 28, kDec3N, kTangent, 0), D3DDECL_END()};
// Relates to k4 as k1 does to k0: the colour moves to stream 1 and bytes 20 to 23 are skipped.
constexpr D3DVERTEXELEMENT9 k5[] = {E(0, 0, kS4, kPos, 0), E(0, 8, kS2, kTex, 0), E(0, 12, kS2, kTex, 1),
    E(0, 16, kS2, kTex, 2), E(0, 24, kDec3N, kNormal, 0), E(0, 28, kDec3N, kTangent, 0),
    E(1, 0, kCol, kColor, 0), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k6[] = {E(0, 0, kS4, kPos, 0), E(0, 8, kS2, kTex, 0), E(0, 12, kS2, kTex, 1),
    E(0, 16, kS2, kTex, 2), E(0, 20, kCol, kColor, 0), E(0, 24, kDec3N, kNormal, 0), E(0, 28, kDec3N, kTangent, 0),
    E(1, 0, kS4, kTex, 3), E(1, 8, kS4, kTex, 4), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k7[] = {E(0, 0, kS4, kPos, 0), E(0, 8, kS2, kTex, 0), E(0, 12, kS2, kTex, 1),
    E(0, 16, kS2, kTex, 2), E(0, 20, kCol, kColor, 0), E(0, 24, kDec3N, kNormal, 0), E(0, 28, kDec3N, kTangent, 0),
    E(1, 0, kS4, kTex, 3), E(1, 8, kS4, kTex, 4), E(1, 16, kS4, kTex, 5), D3DDECL_END()};
// First of the SHORT4N twins, k8 to k11 for k4 to k7. Up to byte 24 it matches k4; the normal and
// tangent then take 8 bytes each, so the tangent moves from 28 to 32 and the vertex grows from 32
// to 40 bytes.
constexpr D3DVERTEXELEMENT9 k8[] = {E(0, 0, kS4, kPos, 0), E(0, 8, kS2, kTex, 0), E(0, 12, kS2, kTex, 1),
    E(0, 16, kS2, kTex, 2), E(0, 20, kCol, kColor, 0), E(0, 24, kS4N, kNormal, 0),
    E(0, 32, kS4N, kTangent, 0), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k9[] = {E(0, 0, kS4, kPos, 0), E(0, 8, kS2, kTex, 0), E(0, 12, kS2, kTex, 1),
    E(0, 16, kS2, kTex, 2), E(0, 24, kS4N, kNormal, 0), E(0, 32, kS4N, kTangent, 0),
    E(1, 0, kCol, kColor, 0), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k10[] = {E(0, 0, kS4, kPos, 0), E(0, 8, kS2, kTex, 0), E(0, 12, kS2, kTex, 1),
    E(0, 16, kS2, kTex, 2), E(0, 20, kCol, kColor, 0), E(0, 24, kS4N, kNormal, 0), E(0, 32, kS4N, kTangent, 0),
    E(1, 0, kS4, kTex, 3), E(1, 8, kS4, kTex, 4), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k11[] = {E(0, 0, kS4, kPos, 0), E(0, 8, kS2, kTex, 0), E(0, 12, kS2, kTex, 1),
    E(0, 16, kS2, kTex, 2), E(0, 20, kCol, kColor, 0), E(0, 24, kS4N, kNormal, 0), E(0, 32, kS4N, kTangent, 0),
    E(1, 0, kS4, kTex, 3), E(1, 8, kS4, kTex, 4), E(1, 16, kS4, kTex, 5), D3DDECL_END()};
// k0 with a second colour in place of the third texture coordinate set. The colour fills only 28
// to 31 of those 8 bytes; 32 to 35 go undeclared so that the first colour stays at 36.
constexpr D3DVERTEXELEMENT9 k12[] = {E(0, 0, kF3, kPos, 0), E(0, 12, kF2, kTex, 0), E(0, 20, kF2, kTex, 1),
    E(0, 28, kCol, kColor, 1), E(0, 36, kCol, kColor, 0), E(0, 40, kF3, kNormal, 0),
    E(0, 52, kF3, kTangent, 0), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k13[] = {E(0, 0, kF3, kPos, 0), E(0, 12, kF2, kTex, 0), E(0, 20, kF2, kTex, 1),
    E(0, 28, kCol, kColor, 1), E(0, 40, kF3, kNormal, 0), E(0, 52, kF3, kTangent, 0),
    E(1, 0, kCol, kColor, 0), D3DDECL_END()};
// k13 to k15 cover the ways of taking the colours from outside: colour 0 from stream 1, colour 1
// from stream 2, or both. Here only colour 1 is external, so stream 1 goes unused and colour 1
// keeps its place on stream 2.
constexpr D3DVERTEXELEMENT9 k14[] = {E(0, 0, kF3, kPos, 0), E(0, 12, kF2, kTex, 0), E(0, 20, kF2, kTex, 1),
    E(0, 36, kCol, kColor, 0), E(0, 40, kF3, kNormal, 0), E(0, 52, kF3, kTangent, 0),
    E(2, 0, kCol, kColor, 1), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k15[] = {E(0, 0, kF3, kPos, 0), E(0, 12, kF2, kTex, 0), E(0, 20, kF2, kTex, 1),
    E(0, 40, kF3, kNormal, 0), E(0, 52, kF3, kTangent, 0), E(1, 0, kCol, kColor, 0),
    E(2, 0, kCol, kColor, 1), D3DDECL_END()};
// k12 plus the stream 1 coordinate sets that k2 adds to k0.
constexpr D3DVERTEXELEMENT9 k16[] = {E(0, 0, kF3, kPos, 0), E(0, 12, kF2, kTex, 0), E(0, 20, kF2, kTex, 1),
    E(0, 28, kCol, kColor, 1), E(0, 36, kCol, kColor, 0), E(0, 40, kF3, kNormal, 0), E(0, 52, kF3, kTangent, 0),
    E(1, 0, kS4, kTex, 3), E(1, 8, kS4, kTex, 4), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k17[] = {E(0, 0, kF3, kPos, 0), E(0, 12, kF2, kTex, 0), E(0, 20, kF2, kTex, 1),
    E(0, 28, kCol, kColor, 1), E(0, 36, kCol, kColor, 0), E(0, 40, kF3, kNormal, 0), E(0, 52, kF3, kTangent, 0),
    E(1, 0, kS4, kTex, 3), E(1, 8, kS4, kTex, 4), E(1, 16, kS4, kTex, 5), D3DDECL_END()};
// The packed form of k12. The second colour is exactly as large as the SHORT2 set it replaces at
// 16, so there is no gap here. k18 to k23 follow the order of k12 to k17.
constexpr D3DVERTEXELEMENT9 k18[] = {E(0, 0, kS4, kPos, 0), E(0, 8, kS2, kTex, 0), E(0, 12, kS2, kTex, 1),
    E(0, 16, kCol, kColor, 1), E(0, 20, kCol, kColor, 0), E(0, 24, kDec3N, kNormal, 0),
    E(0, 28, kDec3N, kTangent, 0), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k19[] = {E(0, 0, kS4, kPos, 0), E(0, 8, kS2, kTex, 0), E(0, 12, kS2, kTex, 1),
    E(0, 16, kCol, kColor, 1), E(0, 24, kDec3N, kNormal, 0), E(0, 28, kDec3N, kTangent, 0),
    E(1, 0, kCol, kColor, 0), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k20[] = {E(0, 0, kS4, kPos, 0), E(0, 8, kS2, kTex, 0), E(0, 12, kS2, kTex, 1),
    E(0, 20, kCol, kColor, 0), E(0, 24, kDec3N, kNormal, 0), E(0, 28, kDec3N, kTangent, 0),
    E(2, 0, kCol, kColor, 1), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k21[] = {E(0, 0, kS4, kPos, 0), E(0, 8, kS2, kTex, 0), E(0, 12, kS2, kTex, 1),
    E(0, 24, kDec3N, kNormal, 0), E(0, 28, kDec3N, kTangent, 0), E(1, 0, kCol, kColor, 0),
    E(2, 0, kCol, kColor, 1), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k22[] = {E(0, 0, kS4, kPos, 0), E(0, 8, kS2, kTex, 0), E(0, 12, kS2, kTex, 1),
    E(0, 16, kCol, kColor, 1), E(0, 20, kCol, kColor, 0), E(0, 24, kDec3N, kNormal, 0),
    E(0, 28, kDec3N, kTangent, 0), E(1, 0, kS4, kTex, 3), E(1, 8, kS4, kTex, 4), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k23[] = {E(0, 0, kS4, kPos, 0), E(0, 8, kS2, kTex, 0), E(0, 12, kS2, kTex, 1),
    E(0, 16, kCol, kColor, 1), E(0, 20, kCol, kColor, 0), E(0, 24, kDec3N, kNormal, 0),
    E(0, 28, kDec3N, kTangent, 0), E(1, 0, kS4, kTex, 3), E(1, 8, kS4, kTex, 4),
    E(1, 16, kS4, kTex, 5), D3DDECL_END()};
// SHORT4N twins of k18 to k23, six entries on and in the same order. Any change to one of those
// needs the same change here.
constexpr D3DVERTEXELEMENT9 k24[] = {E(0, 0, kS4, kPos, 0), E(0, 8, kS2, kTex, 0), E(0, 12, kS2, kTex, 1),
    E(0, 16, kCol, kColor, 1), E(0, 20, kCol, kColor, 0), E(0, 24, kS4N, kNormal, 0),
    E(0, 32, kS4N, kTangent, 0), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k25[] = {E(0, 0, kS4, kPos, 0), E(0, 8, kS2, kTex, 0), E(0, 12, kS2, kTex, 1),
    E(0, 16, kCol, kColor, 1), E(0, 24, kS4N, kNormal, 0), E(0, 32, kS4N, kTangent, 0),
    E(1, 0, kCol, kColor, 0), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k26[] = {E(0, 0, kS4, kPos, 0), E(0, 8, kS2, kTex, 0), E(0, 12, kS2, kTex, 1),
    E(0, 20, kCol, kColor, 0), E(0, 24, kS4N, kNormal, 0), E(0, 32, kS4N, kTangent, 0),
    E(2, 0, kCol, kColor, 1), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k27[] = {E(0, 0, kS4, kPos, 0), E(0, 8, kS2, kTex, 0), E(0, 12, kS2, kTex, 1),
    E(0, 24, kS4N, kNormal, 0), E(0, 32, kS4N, kTangent, 0), E(1, 0, kCol, kColor, 0),
    E(2, 0, kCol, kColor, 1), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k28[] = {E(0, 0, kS4, kPos, 0), E(0, 8, kS2, kTex, 0), E(0, 12, kS2, kTex, 1),
    E(0, 16, kCol, kColor, 1), E(0, 20, kCol, kColor, 0), E(0, 24, kS4N, kNormal, 0), E(0, 32, kS4N, kTangent, 0),
    E(1, 0, kS4, kTex, 3), E(1, 8, kS4, kTex, 4), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k29[] = {E(0, 0, kS4, kPos, 0), E(0, 8, kS2, kTex, 0), E(0, 12, kS2, kTex, 1),
    E(0, 16, kCol, kColor, 1), E(0, 20, kCol, kColor, 0), E(0, 24, kS4N, kNormal, 0), E(0, 32, kS4N, kTangent, 0),
    E(1, 0, kS4, kTex, 3), E(1, 8, kS4, kTex, 4), E(1, 16, kS4, kTex, 5), D3DDECL_END()};
// Four-component position and normal, 40 bytes in all.
constexpr D3DVERTEXELEMENT9 k30[] = {E(0, 0, kF4, kPos, 0), E(0, 16, kF4, kNormal, 0),
    E(0, 32, kF2, kTex, 0), D3DDECL_END()};
// Blend weights and indices for skinning, 60 bytes. The weights are stored as a D3DCOLOR so that
// they arrive as fractions, while the indices are UBYTE4 so that they arrive as whole numbers.
// Bytes 24 to 27 are not declared.
constexpr D3DVERTEXELEMENT9 k31[] = {E(0, 0, kF3, kPos, 0), E(0, 12, kF2, kTex, 0), E(0, 20, kCol, kColor, 0),
    E(0, 28, kCol, kWeight, 0), E(0, 32, kUb4, kIndices, 0), E(0, 36, kF3, kNormal, 0),
    E(0, 48, kF3, kTangent, 0), D3DDECL_END()};
// k32 to k35 add 2, 4, 6 and 8 extra streams to k31. Each holds one FLOAT3 at offset 0, and stream
// n feeds texture coordinate n + 2, so stream 8 in k35 arrives as set 10.
constexpr D3DVERTEXELEMENT9 k32[] = {E(0, 0, kF3, kPos, 0), E(0, 12, kF2, kTex, 0), E(0, 20, kCol, kColor, 0),
    E(0, 28, kCol, kWeight, 0), E(0, 32, kUb4, kIndices, 0), E(0, 36, kF3, kNormal, 0), E(0, 48, kF3, kTangent, 0),
    E(1, 0, kF3, kTex, 3), E(2, 0, kF3, kTex, 4), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k33[] = {E(0, 0, kF3, kPos, 0), E(0, 12, kF2, kTex, 0), E(0, 20, kCol, kColor, 0),
    E(0, 28, kCol, kWeight, 0), E(0, 32, kUb4, kIndices, 0), E(0, 36, kF3, kNormal, 0), E(0, 48, kF3, kTangent, 0),
    E(1, 0, kF3, kTex, 3), E(2, 0, kF3, kTex, 4), E(3, 0, kF3, kTex, 5), E(4, 0, kF3, kTex, 6), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k34[] = {E(0, 0, kF3, kPos, 0), E(0, 12, kF2, kTex, 0), E(0, 20, kCol, kColor, 0),
    E(0, 28, kCol, kWeight, 0), E(0, 32, kUb4, kIndices, 0), E(0, 36, kF3, kNormal, 0), E(0, 48, kF3, kTangent, 0),
    E(1, 0, kF3, kTex, 3), E(2, 0, kF3, kTex, 4), E(3, 0, kF3, kTex, 5), E(4, 0, kF3, kTex, 6),
    E(5, 0, kF3, kTex, 7), E(6, 0, kF3, kTex, 8), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k35[] = {E(0, 0, kF3, kPos, 0), E(0, 12, kF2, kTex, 0), E(0, 20, kCol, kColor, 0),
    E(0, 28, kCol, kWeight, 0), E(0, 32, kUb4, kIndices, 0), E(0, 36, kF3, kNormal, 0), E(0, 48, kF3, kTangent, 0),
    E(1, 0, kF3, kTex, 3), E(2, 0, kF3, kTex, 4), E(3, 0, kF3, kTex, 5), E(4, 0, kF3, kTex, 6),
    E(5, 0, kF3, kTex, 7), E(6, 0, kF3, kTex, 8), E(7, 0, kF3, kTex, 9), E(8, 0, kF3, kTex, 10), D3DDECL_END()};
// Here stream 1 carries a second colour instead of a FLOAT3, so buffers bound for k32 do not suit
// it.
constexpr D3DVERTEXELEMENT9 k36[] = {E(0, 0, kF3, kPos, 0), E(0, 12, kF2, kTex, 0), E(0, 20, kCol, kColor, 0),
    E(0, 28, kCol, kWeight, 0), E(0, 32, kUb4, kIndices, 0), E(0, 36, kF3, kNormal, 0), E(0, 48, kF3, kTangent, 0),
    E(1, 0, kCol, kColor, 1), D3DDECL_END()};
// The packed skinned vertex, 32 bytes against the 60 of k31. k37 to k42 run parallel to k31 to
// k36, and their extra streams remain unpacked FLOAT3.
constexpr D3DVERTEXELEMENT9 k37[] = {E(0, 0, kS4, kPos, 0), E(0, 8, kS2, kTex, 0), E(0, 12, kCol, kColor, 0),
    E(0, 16, kCol, kWeight, 0), E(0, 20, kUb4, kIndices, 0), E(0, 24, kDec3N, kNormal, 0),
    E(0, 28, kDec3N, kTangent, 0), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k38[] = {E(0, 0, kS4, kPos, 0), E(0, 8, kS2, kTex, 0), E(0, 12, kCol, kColor, 0),
    E(0, 16, kCol, kWeight, 0), E(0, 20, kUb4, kIndices, 0), E(0, 24, kDec3N, kNormal, 0),
    E(0, 28, kDec3N, kTangent, 0), E(1, 0, kF3, kTex, 3), E(2, 0, kF3, kTex, 4), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k39[] = {E(0, 0, kS4, kPos, 0), E(0, 8, kS2, kTex, 0), E(0, 12, kCol, kColor, 0),
    E(0, 16, kCol, kWeight, 0), E(0, 20, kUb4, kIndices, 0), E(0, 24, kDec3N, kNormal, 0),
    E(0, 28, kDec3N, kTangent, 0), E(1, 0, kF3, kTex, 3), E(2, 0, kF3, kTex, 4), E(3, 0, kF3, kTex, 5),
    E(4, 0, kF3, kTex, 6), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k40[] = {E(0, 0, kS4, kPos, 0), E(0, 8, kS2, kTex, 0), E(0, 12, kCol, kColor, 0),
    E(0, 16, kCol, kWeight, 0), E(0, 20, kUb4, kIndices, 0), E(0, 24, kDec3N, kNormal, 0),
    E(0, 28, kDec3N, kTangent, 0), E(1, 0, kF3, kTex, 3), E(2, 0, kF3, kTex, 4), E(3, 0, kF3, kTex, 5),
    E(4, 0, kF3, kTex, 6), E(5, 0, kF3, kTex, 7), E(6, 0, kF3, kTex, 8), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k41[] = {E(0, 0, kS4, kPos, 0), E(0, 8, kS2, kTex, 0), E(0, 12, kCol, kColor, 0),
    E(0, 16, kCol, kWeight, 0), E(0, 20, kUb4, kIndices, 0), E(0, 24, kDec3N, kNormal, 0),
    E(0, 28, kDec3N, kTangent, 0), E(1, 0, kF3, kTex, 3), E(2, 0, kF3, kTex, 4), E(3, 0, kF3, kTex, 5),
    E(4, 0, kF3, kTex, 6), E(5, 0, kF3, kTex, 7), E(6, 0, kF3, kTex, 8), E(7, 0, kF3, kTex, 9),
    E(8, 0, kF3, kTex, 10), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k42[] = {E(0, 0, kS4, kPos, 0), E(0, 8, kS2, kTex, 0), E(0, 12, kCol, kColor, 0),
    E(0, 16, kCol, kWeight, 0), E(0, 20, kUb4, kIndices, 0), E(0, 24, kDec3N, kNormal, 0),
    E(0, 28, kDec3N, kTangent, 0), E(1, 0, kCol, kColor, 1), D3DDECL_END()};
// SHORT4N twins of k37 to k42, again six entries on, with a 40-byte stream 0. The extra streams
// are unchanged by the swap.
constexpr D3DVERTEXELEMENT9 k43[] = {E(0, 0, kS4, kPos, 0), E(0, 8, kS2, kTex, 0), E(0, 12, kCol, kColor, 0),
    E(0, 16, kCol, kWeight, 0), E(0, 20, kUb4, kIndices, 0), E(0, 24, kS4N, kNormal, 0),
    E(0, 32, kS4N, kTangent, 0), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k44[] = {E(0, 0, kS4, kPos, 0), E(0, 8, kS2, kTex, 0), E(0, 12, kCol, kColor, 0),
    E(0, 16, kCol, kWeight, 0), E(0, 20, kUb4, kIndices, 0), E(0, 24, kS4N, kNormal, 0), E(0, 32, kS4N, kTangent, 0),
    E(1, 0, kF3, kTex, 3), E(2, 0, kF3, kTex, 4), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k45[] = {E(0, 0, kS4, kPos, 0), E(0, 8, kS2, kTex, 0), E(0, 12, kCol, kColor, 0),
    E(0, 16, kCol, kWeight, 0), E(0, 20, kUb4, kIndices, 0), E(0, 24, kS4N, kNormal, 0), E(0, 32, kS4N, kTangent, 0),
    E(1, 0, kF3, kTex, 3), E(2, 0, kF3, kTex, 4), E(3, 0, kF3, kTex, 5), E(4, 0, kF3, kTex, 6), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k46[] = {E(0, 0, kS4, kPos, 0), E(0, 8, kS2, kTex, 0), E(0, 12, kCol, kColor, 0),
    E(0, 16, kCol, kWeight, 0), E(0, 20, kUb4, kIndices, 0), E(0, 24, kS4N, kNormal, 0), E(0, 32, kS4N, kTangent, 0),
    E(1, 0, kF3, kTex, 3), E(2, 0, kF3, kTex, 4), E(3, 0, kF3, kTex, 5), E(4, 0, kF3, kTex, 6),
    E(5, 0, kF3, kTex, 7), E(6, 0, kF3, kTex, 8), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k47[] = {E(0, 0, kS4, kPos, 0), E(0, 8, kS2, kTex, 0), E(0, 12, kCol, kColor, 0),
    E(0, 16, kCol, kWeight, 0), E(0, 20, kUb4, kIndices, 0), E(0, 24, kS4N, kNormal, 0), E(0, 32, kS4N, kTangent, 0),
    E(1, 0, kF3, kTex, 3), E(2, 0, kF3, kTex, 4), E(3, 0, kF3, kTex, 5), E(4, 0, kF3, kTex, 6),
    E(5, 0, kF3, kTex, 7), E(6, 0, kF3, kTex, 8), E(7, 0, kF3, kTex, 9), E(8, 0, kF3, kTex, 10), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k48[] = {E(0, 0, kS4, kPos, 0), E(0, 8, kS2, kTex, 0), E(0, 12, kCol, kColor, 0),
    E(0, 16, kCol, kWeight, 0), E(0, 20, kUb4, kIndices, 0), E(0, 24, kS4N, kNormal, 0), E(0, 32, kS4N, kTangent, 0),
    E(1, 0, kCol, kColor, 1), D3DDECL_END()};
// Position only. k54 to k57 repeat this layout under indices of their own, so merging them would
// shift the numbers of the entries that follow.
constexpr D3DVERTEXELEMENT9 k49[] = {E(0, 0, kF3, kPos, 0), D3DDECL_END()};
// Texture coordinates 0 and 1 are declared as D3DCOLOR, so each is a set of four byte fractions
// rather than a float pair.
constexpr D3DVERTEXELEMENT9 k50[] = {E(0, 0, kF4, kPos, 0), E(0, 16, kCol, kColor, 0),
    E(0, 20, kCol, kColor, 1), E(0, 24, kCol, kTex, 0), E(0, 28, kCol, kTex, 1), D3DDECL_END()};
// Extends k50 by a third byte set at 32 and a SHORT2 set at 36, 40 bytes in all. k52 stops after
// the byte set, at 36.
constexpr D3DVERTEXELEMENT9 k51[] = {E(0, 0, kF4, kPos, 0), E(0, 16, kCol, kColor, 0),
    E(0, 20, kCol, kColor, 1), E(0, 24, kCol, kTex, 0), E(0, 28, kCol, kTex, 1), E(0, 32, kCol, kTex, 2),
    E(0, 36, kS2, kTex, 3), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k52[] = {E(0, 0, kF4, kPos, 0), E(0, 16, kCol, kColor, 0),
    E(0, 20, kCol, kColor, 1), E(0, 24, kCol, kTex, 0), E(0, 28, kCol, kTex, 1),
    E(0, 32, kCol, kTex, 2), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k53[] = {E(0, 0, kF3, kPos, 0), E(0, 12, kCol, kColor, 0),
    E(0, 16, kF2, kTex, 0), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k54[] = {E(0, 0, kF3, kPos, 0), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k55[] = {E(0, 0, kF3, kPos, 0), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k56[] = {E(0, 0, kF3, kPos, 0), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k57[] = {E(0, 0, kF3, kPos, 0), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k58[] = {E(0, 0, kF3, kPos, 0), E(0, 12, kCol, kColor, 0), D3DDECL_END()};
// Seven byte-packed sets follow the colour, set i at offset 28 + 4 * i, so set 6 sits at 52 and
// the vertex is 56 bytes.
constexpr D3DVERTEXELEMENT9 k59[] = {E(0, 0, kF3, kPos, 0), E(0, 12, kF3, kNormal, 0),
    E(0, 24, kCol, kColor, 0), E(0, 28, kCol, kTex, 0), E(0, 32, kCol, kTex, 1), E(0, 36, kCol, kTex, 2),
    E(0, 40, kCol, kTex, 3), E(0, 44, kCol, kTex, 4), E(0, 48, kCol, kTex, 5),
    E(0, 52, kCol, kTex, 6), D3DDECL_END()};
// From here to k68 positions are POSITIONT: already in screen space with the reciprocal w in the
// fourth component, so Direct3D skips vertex processing for them.
constexpr D3DVERTEXELEMENT9 k60[] = {E(0, 0, kF4, kPosT, 0), E(0, 16, kF2, kTex, 0), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k61[] = {E(0, 0, kF4, kPosT, 0), E(0, 16, kF4, kTex, 0), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k62[] = {E(0, 0, kF4, kPosT, 0), E(0, 16, kF4, kTex, 0),
    E(0, 32, kF2, kTex, 1), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k63[] = {E(0, 0, kF4, kPosT, 0), E(0, 16, kF2, kTex, 0),
    E(0, 24, kF2, kTex, 1), D3DDECL_END()};
// Seven float pairs, set i at 16 + 8 * i, which puts the last at 64 and makes the vertex 72 bytes.
constexpr D3DVERTEXELEMENT9 k64[] = {E(0, 0, kF4, kPosT, 0), E(0, 16, kF2, kTex, 0), E(0, 24, kF2, kTex, 1),
    E(0, 32, kF2, kTex, 2), E(0, 40, kF2, kTex, 3), E(0, 48, kF2, kTex, 4), E(0, 56, kF2, kTex, 5),
    E(0, 64, kF2, kTex, 6), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k65[] = {E(0, 0, kF4, kPosT, 0), E(0, 16, kCol, kColor, 0),
    E(0, 20, kF2, kTex, 0), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k66[] = {E(0, 0, kF4, kPosT, 0), E(0, 16, kCol, kColor, 0),
    E(0, 20, kCol, kColor, 1), E(0, 24, kF2, kTex, 0), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k67[] = {E(0, 0, kF4, kPosT, 0), E(0, 16, kCol, kColor, 0), E(0, 20, kF2, kTex, 0),
    E(0, 28, kF2, kTex, 1), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k68[] = {E(0, 0, kF4, kPosT, 0), E(0, 16, kCol, kColor, 0), D3DDECL_END()};
// k69 to k71 differ only in having one, two or three float pairs, for vertices of 20, 28 and 36
// bytes.
constexpr D3DVERTEXELEMENT9 k69[] = {E(0, 0, kF3, kPos, 0), E(0, 12, kF2, kTex, 0), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k70[] = {E(0, 0, kF3, kPos, 0), E(0, 12, kF2, kTex, 0),
    E(0, 20, kF2, kTex, 1), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k71[] = {E(0, 0, kF3, kPos, 0), E(0, 12, kF2, kTex, 0), E(0, 20, kF2, kTex, 1),
    E(0, 28, kF2, kTex, 2), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k72[] = {E(0, 0, kF3, kPos, 0), E(0, 12, kF3, kNormal, 0), E(0, 24, kF4, kTex, 0),
    E(0, 40, kF4, kTex, 1), D3DDECL_END()};
// The smallest textured layout, 8 bytes. A SHORT2 position supplies only x and y; z is filled in
// as 0 and w as 1.
constexpr D3DVERTEXELEMENT9 k73[] = {E(0, 0, kS2, kPos, 0), E(0, 4, kS2, kTex, 0), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k74[] = {E(0, 0, kF3, kPos, 0), E(0, 12, kCol, kColor, 0), E(0, 16, kF2, kTex, 0),
    E(0, 24, kF3, kNormal, 0), E(0, 36, kF3, kTangent, 0), D3DDECL_END()};
// The normal is SHORT4, not SHORT4N, so the shader receives raw integers and has to scale them
// itself.
constexpr D3DVERTEXELEMENT9 k75[] = {E(0, 0, kS4, kPos, 0), E(0, 8, kS4, kNormal, 0), E(0, 16, kS4, kTex, 0),
    E(0, 24, kS2, kTex, 1), D3DDECL_END()};
// Texture coordinates 0 and 1 are on stream 0, while position, normal and set 2 are on stream 1.
// The position is therefore not in the first stream, unlike in the other layouts.
constexpr D3DVERTEXELEMENT9 k76[] = {E(0, 0, kS4, kTex, 0), E(0, 8, kS2, kTex, 1), E(1, 0, kS4, kPos, 0),
    E(1, 8, kS4, kNormal, 0), E(1, 16, kS2, kTex, 2), D3DDECL_END()};
// Splits position and texture coordinates, 20 bytes, from normal and tangent, 24 bytes, so a pass
// without lighting can leave the second buffer unread by using k69.
constexpr D3DVERTEXELEMENT9 k77[] = {E(0, 0, kF3, kPos, 0), E(0, 12, kF2, kTex, 0), E(1, 0, kF3, kNormal, 0),
    E(1, 12, kF3, kTangent, 0), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k78[] = {E(0, 0, kF4, kPos, 0), E(0, 16, kCol, kColor, 0), D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 k79[] = {E(0, 0, kF4, kPos, 0), E(0, 16, kCol, kColor, 0),
    E(0, 20, kF2, kTex, 0), D3DDECL_END()};
// Packed position, colour and texture coordinates in 16 bytes.
constexpr D3DVERTEXELEMENT9 k80[] = {E(0, 0, kS4, kPos, 0), E(0, 8, kCol, kColor, 0),
    E(0, 12, kS2, kTex, 0), D3DDECL_END()};

// Entry i must be ki, because the twin lookup does arithmetic on these positions. The arrays
// differ in length and no length is stored; readers stop at the D3DDECL_END marker.
constexpr const D3DVERTEXELEMENT9* kTable[GDRV_C_VertexDeclarationCount] = {
    k0, k1, k2, k3, k4, k5, k6, k7, k8, k9,
    k10, k11, k12, k13, k14, k15, k16, k17, k18, k19,
    k20, k21, k22, k23, k24, k25, k26, k27, k28, k29,
    k30, k31, k32, k33, k34, k35, k36, k37, k38, k39,
    k40, k41, k42, k43, k44, k45, k46, k47, k48, k49,
    k50, k51, k52, k53, k54, k55, k56, k57, k58, k59,
    k60, k61, k62, k63, k64, k65, k66, k67, k68, k69,
    k70, k71, k72, k73, k74, k75, k76, k77, k78, k79,
    k80,
};
// The array size comes from the shared count, so raising that alone would fill the new slots with
// null pointers without an error. This check forces the count and the list to be changed together.
static_assert(sizeof kTable / sizeof kTable[0] == 81);

}  // namespace

// Maps a layout that uses DEC3N to its SHORT4N twin, and returns other indices unchanged, twins
// included. The three ranges cover every DEC3N layout in the table, so a new one needs a range
// here as well.
uint32_t GDRV_fn_ulDec3NTwin(uint32_t ulIndex) {
    // For example, 5 becomes 9.
    if (ulIndex >= 4 && ulIndex <= 7) return ulIndex + 4;
    // For example, 20 becomes 26 and 42 becomes 48, so the result stays inside the table.
    if ((ulIndex >= 18 && ulIndex <= 23) || (ulIndex >= 37 && ulIndex <= 42)) return ulIndex + 6;
    return ulIndex;
}

// The result points into static storage and must not be freed. Index 20 gives k20 with DEC3N
// support and k26 without it; an index past the end gives null.
const D3DVERTEXELEMENT9* GDRV_fn_pstVertexDeclarationElements(uint32_t ulIndex, bool bDec3N) {
    if (ulIndex >= GDRV_C_VertexDeclarationCount) return nullptr;
    return kTable[bDec3N ? ulIndex : GDRV_fn_ulDec3NTwin(ulIndex)];
}

void GDRV_fn_vCreateVertexDeclarations() {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    // Does nothing until the driver and its device both exist, so it has to be called after device
    // creation.
    if (!driver || !driver->m_pstDevice) return;
    // Must come before the loop, which takes its bound from the driver's count and stores into
    // that table.
    GDRV_fn_vResizeVertexDeclarationTable(GDRV_C_VertexDeclarationCount);
    // Asked once, so that the whole table is built on the same answer.
    const bool dec3n = GDRV_fn_bSupportsDec3N();
    // A declaration the device refuses keeps handle 0: draws with it set none.
    for (uint32_t index = 0; index < driver->m_uwVertexDeclarationCount; ++index)
        GDRV_fn_vCreateVertexDeclarationAt(index, GDRV_fn_pstVertexDeclarationElements(index, dec3n));
}
