#include "engine/GraphicDRiVer/PAR/effects/PAR_EffectDraw.h"

#include <cmath>
#include <cstring>

#include "engine/GraphicDRiVer/PAR/effects/PAR_EffectEmitter.h"
#include "engine/GraphicDRiVer/PAR/effects/PAR_EffectHelpers.h"
#include "engine/GraphicDRiVer/PAR/effects/PAR_EffectParams.h"
#include "engine/GraphicDRiVer/PAR/effects/PAR_EffectRecords.h"
#include "engine/GraphicDRiVer/PAR/effects/PAR_StreamBuffers.h"
#include "engine/math/MATH_Quaternion.h"

namespace {

constexpr float kCornersXY[12] = {-0.5f, 0.5f, 0.0f, -0.5f, -0.5f, 0.0f, 0.5f, -0.5f, 0.0f, 0.5f, 0.5f, 0.0f};
constexpr float kCornersXZ[12] = {-0.5f, 0.0f, 0.5f, -0.5f, 0.0f, -0.5f, 0.5f, 0.0f, -0.5f, 0.5f, 0.0f, 0.5f};
constexpr int32_t kAxesXY[3] = {0, 1, 2};
constexpr int32_t kAxesXZ[3] = {0, 2, 1};
constexpr uint32_t kCornerWords[4] = {0xFF000000u, 0x0000FF00u, 0x00FFFFFFu, 0xFFFF00FFu};

using par_fx::Load;

template <class T> void Put(uint8_t*& p, const T& v) {
    std::memcpy(p, &v, sizeof v);
    p += sizeof v;
}

float DrawLife(const PAR_st_EffectEmitter* e, const uint8_t* r) {
    return e->m_fLifetime + static_cast<float>(r[PAR_k_RecLifeCode]) * 0.47244096f - 60.0f;
}

uint16_t SizeWord(float units) {
    return !(units > 0.0f) ? uint16_t(0) : units >= 65535.0f ? uint16_t(65535) : static_cast<uint16_t>(units);
}

float Interpolate(const uint8_t* keys, uint32_t i, float f) {
    const float a = static_cast<float>(Load<int16_t>(keys + 2 * i));
    const float b = static_cast<float>(Load<int16_t>(keys + 2 * (i + 1)));
    return a + (b - a) * f;
}

// The head of every vertex after the position: age, the segment's two colour
// keys and the code word.
void PutKeys(uint8_t*& v, const uint8_t* r, uint32_t segment) {
    Put(v, Load<float>(r + PAR_k_RecAge));
    std::memcpy(v, r + PAR_k_RecColourKeys + 4 * segment, 8);
    v += 8;
    std::memcpy(v, r + PAR_k_RecAccelCodes, 4);
    v += 4;
}

struct StreamSide {
    uint32_t* m_pulWrite;
    uint8_t* m_pucData;
    uint32_t m_ulEnd;
};

StreamSide Side(GDRV_st_StreamGeometry* s, bool points) {
    if (points) return {&s->m_ulWriteOffsetA, static_cast<uint8_t*>(s->m_pvLockedA), s->m_pvLockedA ? s->m_ulLockedSizeA : 0};
    return {&s->m_ulWriteOffsetB, static_cast<uint8_t*>(s->m_pvLockedB), s->m_pvLockedB ? s->m_ulLockedSizeB : 0};
}

// Writes up to n particles of one layout with the per-particle writer.
template <class Writer>
void WriteParticles(uint32_t n, const PAR_st_EffectEmitter* e, GDRV_st_StreamBatch* entry, const uint8_t* records,
                    GDRV_st_StreamGeometry* streams, bool points, uint32_t recordBytes, uint32_t particleBytes,
                    Writer write) {
    StreamSide side = Side(streams, points);
    const uint32_t offset = *side.m_pulWrite;
    entry->m_aulData[points ? PAR_k_EntryPointOffset : PAR_k_EntryQuadOffset] = offset;
    uint32_t m = side.m_pucData && side.m_ulEnd > offset ? (side.m_ulEnd - offset) / particleBytes : 0;
    if (m > n) m = n;
    for (uint32_t i = 0; i < m; ++i)
        write(e, records + size_t(i) * recordBytes, side.m_pucData + offset + size_t(i) * particleBytes);
    entry->m_aulData[points ? PAR_k_EntryPointCount : PAR_k_EntryQuadCount] = m;
    entry->m_aulData[points ? PAR_k_EntryQuadCount : PAR_k_EntryPointCount] = 0;
    *side.m_pulWrite = offset + m * particleBytes;
}

void PointVertex(const PAR_st_EffectEmitter* e, const uint8_t* r, uint8_t* v, const MATH_st_Vector& position) {
    const float age = Load<float>(r + PAR_k_RecAge);
    const float life = DrawLife(e, r);
    const PAR_st_EffectSegment seg = PAR_fn_stEffectSegment(r, age, life);
    const float width = PAR_fn_fEffectSize64(e, r, age, life);
    Put(v, position);
    PutKeys(v, r, seg.m_ulIndex);
    const uint16_t w = SizeWord(width);
    const uint32_t size = uint32_t(seg.m_ucStart) | uint32_t(w) << 8 | uint32_t(seg.m_ucLength) << 24;
    Put(v, size);
}

void QuadVertices(const PAR_st_EffectEmitter* e, const uint8_t* r, uint8_t* v, bool compact) {
    const float age = Load<float>(r + PAR_k_RecAge);
    const float life = DrawLife(e, r);
    const PAR_st_EffectSegment seg = PAR_fn_stEffectSegment(r, age, life);
    float sizes[2];
    if (compact) sizes[0] = sizes[1] = PAR_fn_fEffectSize64(e, r, age, life);
    else PAR_fn_vEffectSizes80(e, r, age, life, sizes);
    const uint32_t lifeWord =
        uint32_t(r[PAR_k_RecTexture]) | uint32_t(seg.m_ucLength) << 8 | uint32_t(seg.m_ucStart) << 16;
    const uint32_t sizeWord = uint32_t(SizeWord(sizes[0])) | uint32_t(SizeWord(sizes[1])) << 16;
    const MATH_st_Vector position = Load<MATH_st_Vector>(r);
    for (uint32_t c = 0; c < 4; ++c) {
        Put(v, position);
        PutKeys(v, r, seg.m_ulIndex);
        Put(v, kCornerWords[c]);
        Put(v, lifeWord);
        Put(v, sizeWord);
    }
}

}  // namespace

const float* PAR_g_pafQuadCorners = kCornersXZ;
const int32_t* PAR_g_palQuadAxes = kAxesXZ;

PAR_st_EffectSegment PAR_fn_stEffectSegment(const uint8_t* r, float a, float life) {
    const uint8_t ta = r[PAR_k_RecColourTimeA], tb = r[PAR_k_RecColourTimeB];
    if (a < static_cast<float>(ta) * life / 255.0f) return {0, 0, ta};
    if (a < static_cast<float>(tb) * life / 255.0f) return {1, ta, static_cast<uint8_t>(tb - ta)};
    return {2, tb, static_cast<uint8_t>(255 - tb)};
}

uint32_t PAR_fn_ulEffectSizeKeys(const PAR_st_EffectEmitter* e, float a, float life, float* pfBlend) {
    const float t1 = e->m_pstParams->m_afSizeKeyTimes[1] * life;
    const float t2 = e->m_pstParams->m_afSizeKeyTimes[2] * life;
    uint32_t i;
    float from, to;
    if (a < t1) i = 0, from = 0.0f, to = t1;
    else if (a < t2) i = 1, from = t1, to = t2;
    else i = 2, from = t2, to = life;
    // A span of no length holds its first key.
    *pfBlend = to - from > 0.0f ? (a - from) / (to - from) : 0.0f;
    return i;
}

float PAR_fn_fEffectSize64(const PAR_st_EffectEmitter* e, const uint8_t* r, float a, float life) {
    float f;
    const uint32_t i = PAR_fn_ulEffectSizeKeys(e, a, life, &f);
    return Interpolate(r + PAR_k_RecSizeKeys, i, f) * e->m_fSizeScale;
}

void PAR_fn_vEffectSizes80(const PAR_st_EffectEmitter* e, const uint8_t* r, float a, float life, float* o) {
    float f;
    const uint32_t i = PAR_fn_ulEffectSizeKeys(e, a, life, &f);
    o[0] = Interpolate(r + PAR_k_RecSizeKeys, i, f) * e->m_fSizeScale;
    o[1] = Interpolate(r + PAR_k_RecSecondSize80, i, f) * e->m_fSizeScale;
}

void PAR_fn_vEffectSizes96(const PAR_st_EffectEmitter* e, const uint8_t* r, float a, float life, float* o) {
    float f;
    const uint32_t i = PAR_fn_ulEffectSizeKeys(e, a, life, &f);
    o[0] = Interpolate(r + PAR_k_RecSizeKeys, i, f) * e->m_fSizeScale;
    o[1] = Interpolate(r + PAR_k_RecSecondSize96, i, f) * e->m_fSizeScale;
}

GDRV_st_StreamBatch* PAR_fn_pstAppendStreamEntry(BAS_st_Array<GDRV_st_StreamBatch>* pstEntries) {
    GDRV_st_StreamBatch* entry = BAS_fn_pAppend(pstEntries);
    std::memset(static_cast<void*>(entry), 0, sizeof *entry);
    return entry;
}

void PAR_fn_vSetEffectSpinAxis(const PAR_st_EffectEmitter* e) {
    const PAR_st_EffectParticleParams* p = e->m_pstParams;
    const uint8_t kind = p->m_ucOrientationKind;
    float axis[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    if (kind == 2) axis[1] = 0.0f, axis[2] = 1.0f;
    else if (kind != 0 && kind != 1 && kind != 4) std::memcpy(axis, p->m_afQuadBlock, sizeof axis);
    std::memcpy(PAR_g_afSpinAxis, axis, sizeof axis);
}

uint32_t PAR_fn_ulEffectDrawCount(const PAR_st_EffectEmitter* e) {
    if (!(e->m_fScale > 1e-6f)) return 0;
    // A density above 1 draws every live particle.
    const float inverse = std::trunc(1.0f / e->m_fScale);
    const uint32_t divisor = inverse >= 1.0f ? (inverse < 65536.0f ? static_cast<uint32_t>(inverse) : 65536u) : 1u;
    return e->m_uwLiveCount / divisor;
}

void PAR_fn_vQueueEffectDraw(PAR_st_EffectEmitter* e) {
    const PAR_st_EffectParticleParams* p = e->m_pstParams;
    if (!p || !(e->m_fScale > 1e-6f)) return;
    const uint32_t n = PAR_fn_ulEffectDrawCount(e);
    GDRV_st_StreamGeometry* streams = &PAR_g_stEffectStreams;
    const uint32_t index = streams->m_stBatches.m_ulCount;
    if (index > 0x7FFF) return;   // the draw index is 16-bit
    GDRV_st_StreamBatch* entry = PAR_fn_pstAppendStreamEntry(&streams->m_stBatches);
    e->m_sDrawIndex = static_cast<int16_t>(index);
    entry->m_pvOwner = e;
    std::memcpy(PAR_g_afOrbitOffset, p->m_afQuadBlock + 5, sizeof PAR_g_afOrbitOffset);
    const uint32_t bytes = PAR_fn_ulEffectRecordBytes(e);
    if (bytes == PAR_k_RecordBytes96) {
        const bool xy = p->m_ucOrientationKind == 2;
        PAR_g_pafQuadCorners = xy ? kCornersXY : kCornersXZ;
        PAR_g_palQuadAxes = xy ? kAxesXY : kAxesXZ;
        PAR_fn_vSetEffectSpinAxis(e);
    }
    if (e->m_uwFlags & PAR_k_EmitRandomAccel) {
        PAR_g_afDrawAcceleration[0] = PAR_g_afDrawAcceleration[1] = 0.0f;
        PAR_g_afDrawAcceleration[2] = p->m_fVerticalDrift;
    } else {
        std::memcpy(PAR_g_afDrawAcceleration, p->m_afAccelBases, sizeof PAR_g_afDrawAcceleration);
    }
    const uint8_t* records = static_cast<const uint8_t*>(e->m_pvBuffer);
    if (!records) {
        entry->m_aulData[PAR_k_EntryPointCount] = entry->m_aulData[PAR_k_EntryQuadCount] = 0;
        return;
    }
    if ((p->m_ulFlagsB & PAR_k_FlagBCompactPoints) && GDRV_fn_bHasSeparateStreams()) {
        streams->m_ulWriteOffsetA = (streams->m_ulWriteOffsetA + 15u) & ~15u;
        if (bytes == PAR_k_RecordBytes96) PAR_fn_vWriteOrbitPointSprites(n, e, entry, records, streams);
        else if (bytes == PAR_k_RecordBytes64) PAR_fn_vWritePointSprites(n, e, entry, records, streams);
        else entry->m_aulData[PAR_k_EntryPointCount] = entry->m_aulData[PAR_k_EntryQuadCount] = 0;
        return;
    }
    if (bytes == PAR_k_RecordBytes96) PAR_fn_vWriteOrientedQuads(n, e, entry, records, streams);
    else if (bytes == PAR_k_RecordBytes64) PAR_fn_vWriteQuads64(n, e, entry, records, streams);
    else PAR_fn_vWriteQuads80(n, e, entry, records, streams);
}

void PAR_fn_vWritePointSprites(uint32_t n, const PAR_st_EffectEmitter* e, GDRV_st_StreamBatch* entry,
                               const uint8_t* records, GDRV_st_StreamGeometry* streams) {
    WriteParticles(n, e, entry, records, streams, true, PAR_k_RecordBytes64, PAR_k_PointVertexBytes,
                   [](const PAR_st_EffectEmitter* em, const uint8_t* r, uint8_t* v) {
                       PointVertex(em, r, v, Load<MATH_st_Vector>(r));
                   });
}

void PAR_fn_vWriteOrbitPointSprites(uint32_t n, const PAR_st_EffectEmitter* e, GDRV_st_StreamBatch* entry,
                                    const uint8_t* records, GDRV_st_StreamGeometry* streams) {
    WriteParticles(n, e, entry, records, streams, true, PAR_k_RecordBytes96, PAR_k_PointVertexBytes,
                   [](const PAR_st_EffectEmitter* em, const uint8_t* r, uint8_t* v) {
                       // The particle circles its own position.
                       const MATH_st_Vector axis{PAR_g_afSpinAxis[0], PAR_g_afSpinAxis[1], PAR_g_afSpinAxis[2]};
                       MATH_st_Quaternion q;
                       MATH_fn_vQuaternionFromAxisAngle(&q, &axis, Load<float>(r + PAR_k_RecSpinAngle));
                       MATH_st_Vector offset{PAR_g_afOrbitOffset[0], PAR_g_afOrbitOffset[1], PAR_g_afOrbitOffset[2]};
                       MATH_fn_vRotateVectorByQuaternion(&offset, &q);
                       const MATH_st_Vector p = Load<MATH_st_Vector>(r);
                       PointVertex(em, r, v, {p.x + offset.x, p.y + offset.y, p.z + offset.z});
                   });
}

void PAR_fn_vWriteQuads64(uint32_t n, const PAR_st_EffectEmitter* e, GDRV_st_StreamBatch* entry,
                          const uint8_t* records, GDRV_st_StreamGeometry* streams) {
    WriteParticles(n, e, entry, records, streams, false, PAR_k_RecordBytes64, 4 * PAR_k_QuadVertexBytes,
                   [](const PAR_st_EffectEmitter* em, const uint8_t* r, uint8_t* v) { QuadVertices(em, r, v, true); });
}

void PAR_fn_vWriteQuads80(uint32_t n, const PAR_st_EffectEmitter* e, GDRV_st_StreamBatch* entry,
                          const uint8_t* records, GDRV_st_StreamGeometry* streams) {
    WriteParticles(n, e, entry, records, streams, false, PAR_k_RecordBytes80, 4 * PAR_k_QuadVertexBytes,
                   [](const PAR_st_EffectEmitter* em, const uint8_t* r, uint8_t* v) { QuadVertices(em, r, v, false); });
}

void PAR_fn_vWriteOrientedQuads(uint32_t n, const PAR_st_EffectEmitter* e, GDRV_st_StreamBatch* entry,
                                const uint8_t* records, GDRV_st_StreamGeometry* streams) {
    WriteParticles(n, e, entry, records, streams, false, PAR_k_RecordBytes96, 4 * PAR_k_OrientedVertexBytes,
                   [](const PAR_st_EffectEmitter* em, const uint8_t* r, uint8_t* v) {
                       const float age = Load<float>(r + PAR_k_RecAge);
                       const float life = DrawLife(em, r);
                       const PAR_st_EffectSegment seg = PAR_fn_stEffectSegment(r, age, life);
                       float sizes[2];
                       PAR_fn_vEffectSizes96(em, r, age, life, sizes);
                       const float s[3] = {sizes[0] * PAR_k_SizeToWorld, sizes[1] * PAR_k_SizeToWorld, 1.0f};
                       const float scaled[3] = {s[PAR_g_palQuadAxes[0]], s[PAR_g_palQuadAxes[1]], s[PAR_g_palQuadAxes[2]]};
                       MATH_st_Matrix frame;
                       PAR_fn_vBuildQuadFrame(&frame, em, r, scaled);
                       const uint32_t texture = uint32_t(r[PAR_k_RecTexture]) << 24;
                       for (uint32_t c = 0; c < 4; ++c) {
                           const float* k = PAR_g_pafQuadCorners + 3 * c;
                           const MATH_st_Vector corner{
                               k[0] * frame.X.x + k[1] * frame.Y.x + k[2] * frame.Z.x + frame.T.x,
                               k[0] * frame.X.y + k[1] * frame.Y.y + k[2] * frame.Z.y + frame.T.y,
                               k[0] * frame.X.z + k[1] * frame.Y.z + k[2] * frame.Z.z + frame.T.z};
                           Put(v, corner);
                           PutKeys(v, r, seg.m_ulIndex);
                           const uint32_t lifeWord = uint32_t(seg.m_ucStart) |
                                                     ((c == 0 || c == 3) ? 0xFFu << 8 : 0u) |
                                                     ((c == 2 || c == 3) ? 0xFFu << 16 : 0u) |
                                                     uint32_t(seg.m_ucLength) << 24;
                           Put(v, lifeWord);
                           Put(v, texture);
                       }
                   });
}
