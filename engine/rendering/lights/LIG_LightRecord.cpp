/*
 * Parses a light record of format versions 0 to 12 from a data stream and a parallel key stream
 * into a light. The entry point reads the kind and version, sets defaults, and dispatches by
 * version to a thin reader; these share one body parser, which a table of field groups steers.
 * Fields have no tags, so each group must be consumed in exactly the written order, or everything
 * after it is misread. Keys are taken once the data groups have been read, and may start load
 * requests that fill pointers in the light. Finally range pairs are put in order and the reset
 * intensity is stored.
 */
#include "engine/rendering/lights/detail/LIG_LightRecord.h"

#include "engine/rendering/lights/detail/LIG_LightExtra.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/lights/detail/LIG_Light.h"
#include "engine/rendering/lights/detail/LIG_LightAccess.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/curves/CRV_Record.h"
#include "engine/foundation/math/MATH.h"
#include "platform/d3d9/d3d9_api.h"

namespace {

// The groups each version has (the format's table, row by row).
enum Ranges : uint8_t { kHalf, kFloat, kSecond };
// One row describes which optional groups a version's record contains. The body parser tests these
// members instead of comparing version numbers.
struct VersionGroups {
    bool extraWord;       // the prefix's extra word (version 5)
    uint8_t shadow;       // 0 none, 1 bias, 2 bias and distance
    Ranges ranges;
    bool fades;
    uint8_t dayKeyBytes;  // 0 none, 48 or 72 per entry
    bool version8Word;
    uint8_t cubeMap;      // 0 none, 1 without the parameter, 2 with it
    bool curveKey, cubeMapKey, objectKey, linkedObjects;
};

// The row index is the version, so rows must stay in order and a new version needs its own row.
// Row 3, for example, is the first with a curve key, and row 7 the first with a stored influence
// range.
constexpr VersionGroups kGroups[LIG_k_LastLightVersion + 1] = {
    {false, 0, kHalf, false, 0, false, 0, false, false, false, false},
    {false, 1, kFloat, false, 0, false, 0, false, false, false, false},
    {false, 2, kFloat, false, 0, false, 0, false, false, false, false},
    {false, 2, kFloat, false, 0, false, 0, true, false, false, false},
    {false, 2, kFloat, false, 0, false, 1, true, true, false, false},
    {true, 2, kFloat, true, 0, false, 1, true, true, false, false},
    {false, 2, kFloat, true, 0, false, 1, true, true, false, false},
    {false, 2, kSecond, true, 0, false, 1, true, true, false, false},
    {false, 2, kSecond, true, 0, true, 1, true, true, true, false},
    {false, 2, kSecond, true, 0, true, 2, true, true, true, false},
    {false, 2, kSecond, true, 48, true, 2, true, true, true, false},
    {false, 2, kSecond, true, 72, true, 2, true, true, true, false},
    {false, 2, kSecond, true, 72, true, 2, true, true, true, true},
};

// Reads two bytes as a 16-bit float and widens it, so 0x3C00 gives 1.0.
float Half(ByteReader& data) {
    D3DXFLOAT16 h{data.u16()};
    float f = 0.0f;
    D3DXFloat16To32Array(&f, &h, 1);
    return f;
}

// Takes two bytes for version 0 and four for later versions, so the choice also decides how far
// the stream advances.
float Value(ByteReader& data, Ranges ranges) { return ranges == kHalf ? Half(data) : data.f32(); }

// Other kinds have no range bytes in the record, so returning without reading keeps the stream
// aligned. Spot lights carry two angles after the near value.
void ReadRanges(LIG_st_Light* l, ByteReader& data, Ranges ranges) {
    const uint8_t kind = l->m_ucKind;
    if (kind != LIG_k_KindPoint && kind != LIG_k_KindSpot && kind != LIG_k_KindCubeMap) return;
    l->m_fFar = Value(data, ranges);
    // The stored influence range sits between far and near, so it has to be read at this point.
    if (ranges == kSecond) l->m_fInfluenceRange = data.f32();
    l->m_fNear = Value(data, ranges);
    if (kind == LIG_k_KindSpot) {
        l->m_fInnerAngle = Value(data, ranges);
        l->m_fOuterAngle = Value(data, ranges);
    }
    // Records without a stored influence range derive it from the far value: a far of 50 gives
    // 100.
    if (ranges != kSecond) l->m_fInfluenceRange = 2.0f * l->m_fFar;
}

void ReadDayKeys(LIG_st_Light* l, ByteReader& data, uint8_t entryBytes) {
    // Four bytes are consumed but only the low 16 bits are kept, one for each of the sixteen
    // entries.
    const uint16_t mask = uint16_t(data.u32());
    if (!data.ok()) return;
    if (mask == 0) {
        // The entries are present in the record even when the mask is empty, so they must be
        // stepped over to reach the next group.
        data.skip(size_t(entryBytes) * LIG_k_DayKeyCount);
        l->m_uwDayKeyMask = 0;
        return;
    }
    // All sixteen entries must be there before any is taken.
    if (!data.has(size_t(entryBytes) * LIG_k_DayKeyCount)) {
        // Skipping more than is left makes the stream fail, which the body parser then sees and
        // reports as a cut-short record.
        data.skip(size_t(entryBytes) * LIG_k_DayKeyCount);
        return;
    }
    LIG_fn_vReserveDayKeys(l, LIG_k_DayKeyCount);
    l->m_uwDayKeyMask = mask;
    for (uint32_t k = 0; k < LIG_k_DayKeyCount; ++k) {
        LIG_st_DayKey& key = l->m_pstDayKeys[k];
        std::memset(static_cast<void*>(&key), 0, sizeof key);
        key.m_stMatrix = MATH_g_stIdentityMatrix;
        key.m_fIntensity = data.f32();
        key.m_fNear = data.f32();
        key.m_fFar = data.f32();
        key.m_fSecondRange = data.f32();
        if (entryBytes == 48) {
            // Braced initialisers are evaluated left to right, so the three reads land in x, y, z
            // order. The 48-byte entry has just this row; the 72-byte one has two more rows of 12
            // bytes each.
            key.m_stMatrix.Y = {data.f32(), data.f32(), data.f32()};
        } else {
            // The position row stays 0 here, only the last element is 1.
            key.m_stMatrix.T = {0.0f, 0.0f, 0.0f};
            key.m_stMatrix.X = {data.f32(), data.f32(), data.f32()};
            key.m_stMatrix.Y = {data.f32(), data.f32(), data.f32()};
            key.m_stMatrix.Z = {data.f32(), data.f32(), data.f32()};
        }
        for (float& c : key.m_afColor) c = data.f32();
        key.m_ulFlags = data.u32();
    }
}

// Everything is read into locals first and stored only if the stream held it all, so a truncated
// block leaves the light's extra record as it was. An existing record is reused, otherwise one is
// created.
void ReadCubeMapBlock(LIG_st_Light* l, ByteReader& data, bool parameter) {
    LIG_st_LightExtraBlock block{};
    block.m_fParameter1 = data.f32();
    block.m_lParameter2 = data.i32();
    for (float& p : block.m_afParameters3To9) p = data.f32();
    block.m_ulState = data.u32();
    const uint32_t cubeParameter = parameter ? data.u32() : LIG_k_NoCubeMap;
    if (!data.ok()) return;
    if (!l->m_pstExtra) l->m_pstExtra = LIG_fn_pstCreateLightExtra();
    LIG_fn_vStoreLightExtraBlock(l->m_pstExtra, &block);
    if (parameter) l->m_ulCubeMapParameter = cubeParameter;
}

// Takes one key; a key stream that ends fails (and gives the no-key value).
uint32_t NextKey(ByteReader& keys) { return keys.u32(); }

// Takes the keys in stream order: cube map, curve, object, then linked objects. Each key is
// consumed even when no loads are requested, so the later ones stay aligned.
bool ReadKeys(LIG_st_Light* l, LIG_st_LightReader& r, const VersionGroups& g, bool* curveLoaded) {
    ByteReader& keys = r.m_rKeys;
    if (g.cubeMapKey) l->m_ulCubeMapKey = NextKey(keys);
    if (g.curveKey) {
        const uint32_t key = NextKey(keys);
        if (l->m_pstCurve) CRV_fn_vRelease(l->m_pstCurve);
        l->m_pstCurve = nullptr;
        // Only a curve record may land in the curve field.
        if (keys.ok() && r.m_bRequest)
            *curveLoaded = LOA_fn_bRequestLoadAs(key, CRV_k_RecordType, LOA_k_AddReference, 0,
                                                 reinterpret_cast<void**>(&l->m_pstCurve));
    }
    if (g.objectKey) {
        const uint32_t key = NextKey(keys);
        if (keys.ok() && r.m_bRequest) {
            // The earlier link is cleared through its setter before the request is given the field
            // to write to.
            LIG_fn_vSetLightObject(l, nullptr);
            if (LOA_fn_bRequestLoadAs(key, LIG_k_GameObjectType, LOA_k_AddReference, reinterpret_cast<uintptr_t>(l),
                                      reinterpret_cast<void**>(&l->m_poLink)))
                LIG_fn_vSetLightFlags(l, l->m_uwFlags | LIG_k_FlagAttached);
            else
                l->m_poLink = nullptr;
        }
    }
    if (g.linkedObjects) {
        // The count comes from the data stream while the keys themselves come from the key stream,
        // so both must advance together.
        const uint16_t count = r.m_rData.u16();
        if (!r.m_rData.ok()) return false;
        // The count is checked against the keys present before any room is reserved, so an
        // oversized count cannot cause a large allocation.
        if (!keys.has(size_t(count) * 4)) {
            keys.skip(size_t(count) * 4);
            return false;
        }
        // The requests write into the entries later: the array must not move
        // while they are pending, so its room is taken first.
        BAS_fn_vSetCapacity(&l->m_stObjects, l->m_stObjects.m_ulCount + count);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t key = NextKey(keys);
            if (!r.m_bRequest) continue;
            OBJ_cl_GameObject** entry = BAS_fn_pAppend(&l->m_stObjects);
            *entry = nullptr;
            if (!LOA_fn_bRequestLoadAs(key, LIG_k_GameObjectType, 0, 0, reinterpret_cast<void**>(entry)))
                --l->m_stObjects.m_ulCount;
        }
    }
    return keys.ok();
}

bool ReadBody(LIG_st_Light* l, LIG_st_LightReader& r, uint8_t version) {
    const VersionGroups& g = kGroups[version];
    ByteReader& data = r.m_rData;
    // Prefix.
    const uint16_t flags = data.u16();
    const uint16_t extra = g.extraWord ? data.u16() : 0;
    const uint8_t shadowMode = data.u8();
    const uint32_t packed = data.u32();
    const float intensity = data.f32();
    // The prefix is held in locals until it is known to be complete, so a record cut short here
    // changes none of these fields.
    if (!data.ok()) return false;
    LIG_fn_vSetLightFlags(l, (extra & 1u) ? uint16_t(flags | LIG_k_FlagExtraWord) : flags);
    l->m_ucShadowMode = shadowMode;
    l->m_ulPackedColor = packed;
    l->m_fIntensity = intensity;
    // Shadow fields: the file's flags decide, as written.
    if (g.shadow >= 1 && (flags & LIG_k_FlagCastsShadows)) {
        l->m_fShadowBias = data.f32();
        if (g.shadow >= 2 && (flags & LIG_k_FlagSun)) {
            l->m_uwShadowDistance = data.u16();
            // A second copy of the distance as read is kept alongside the working one.
            l->m_uwResetShadowDistance = l->m_uwShadowDistance;
        }
    }
    ReadRanges(l, data, g.ranges);
    if (g.fades) {
        l->m_afSecondRange[0] = data.f32();
        l->m_afSecondRange[1] = data.f32();
        data.skip(8);
        l->m_afThirdRange[0] = data.f32();
        l->m_afThirdRange[1] = data.f32();
    } else {
        // Versions without fade data get fixed distances. The light table fades shadows over the
        // first pair and the light itself over the second, so a shadow at 600 is half faded.
        l->m_afSecondRange[0] = 400.0f;
        l->m_afSecondRange[1] = 800.0f;
        l->m_afThirdRange[0] = 500000.0f;
        l->m_afThirdRange[1] = 600000.0f;
    }
    if (g.dayKeyBytes) ReadDayKeys(l, data, g.dayKeyBytes);
    if (g.version8Word) {
        const uint16_t word = data.u16();
        // A stored zero is replaced by 256, the same value that records without this word receive.
        l->m_uwVersion8Word = word ? word : 256;
    } else {
        l->m_uwVersion8Word = 256;
    }
    if (g.cubeMap && l->m_ucKind == LIG_k_KindCubeMap) ReadCubeMapBlock(l, data, g.cubeMap == 2);
    // Stops before the keys, so a truncated data stream starts no load requests.
    if (!data.ok()) return false;

    bool curveLoaded = false;
    // The result is kept rather than returned at once, so the colours below are still set when the
    // key stream falls short.
    const bool keysOk = ReadKeys(l, r, g, &curveLoaded);

    // Colour: unmultiplied while a curve drives the intensity factor.
    GDRV_fn_vColorToFloat4(packed, l->m_afColor);
    if (!curveLoaded) {
        l->m_pstCurve = nullptr;
        // Only the first three channels are scaled: 0.5 at intensity 2 becomes 1.0, while the
        // fourth stays as unpacked.
        for (int c = 0; c < 3; ++c) l->m_afColor[c] *= intensity;
    }
    std::memcpy(l->m_afFinalColor, l->m_afColor, sizeof l->m_afFinalColor);
    return keysOk && data.ok();
}

// Versions 0 to 2 know only the four kinds.
bool ReadOldBody(LIG_st_Light* l, LIG_st_LightReader& r, uint8_t version) {
    const bool read = ReadBody(l, r, version);
    // The kind is checked after the body has been read, so a refused light has already been filled
    // in. The comparison needs the kind constants to be consecutive.
    if (l->m_ucKind < LIG_k_KindPoint || l->m_ucKind > LIG_k_KindCubeMap) {
        DBG_fn_vError("Light: kind %u is not a light kind (format version %u)\n", l->m_ucKind, version);
        return false;
    }
    return read;
}

// At or below means lower - upper is 0 or more.
void KeepAbove(float lower, float* upper) {
    // A pair already in order is untouched; 400 and 300 become 400 and 400.005. A NaN fails the
    // comparison and stays.
    if (lower - *upper >= 0.0f) *upper = lower + 0.005f;
}

}  // namespace

bool LIG_fn_bReadLightV0(LIG_st_Light* l, LIG_st_LightReader& r) { return ReadOldBody(l, r, 0); }
bool LIG_fn_bReadLightV1(LIG_st_Light* l, LIG_st_LightReader& r) { return ReadOldBody(l, r, 1); }
bool LIG_fn_bReadLightV2(LIG_st_Light* l, LIG_st_LightReader& r) { return ReadOldBody(l, r, 2); }
// From this version on the kind is not checked: an unknown one merely has no ranges and no
// cube-map block.
bool LIG_fn_bReadLightV3(LIG_st_Light* l, LIG_st_LightReader& r) { return ReadBody(l, r, 3); }
bool LIG_fn_bReadLightV4(LIG_st_Light* l, LIG_st_LightReader& r) { return ReadBody(l, r, 4); }
bool LIG_fn_bReadLightV5(LIG_st_Light* l, LIG_st_LightReader& r) { return ReadBody(l, r, 5); }
bool LIG_fn_bReadLightV6(LIG_st_Light* l, LIG_st_LightReader& r) { return ReadBody(l, r, 6); }
bool LIG_fn_bReadLightV7(LIG_st_Light* l, LIG_st_LightReader& r) { return ReadBody(l, r, 7); }
bool LIG_fn_bReadLightV8(LIG_st_Light* l, LIG_st_LightReader& r) { return ReadBody(l, r, 8); }
bool LIG_fn_bReadLightV9(LIG_st_Light* l, LIG_st_LightReader& r) { return ReadBody(l, r, 9); }
bool LIG_fn_bReadLightV10(LIG_st_Light* l, LIG_st_LightReader& r) { return ReadBody(l, r, 10); }
bool LIG_fn_bReadLightV11(LIG_st_Light* l, LIG_st_LightReader& r) { return ReadBody(l, r, 11); }
// Version 11's groups, then the linked objects (ReadKeys takes them with the
// version's groups).
bool LIG_fn_bReadLightV12(LIG_st_Light* l, LIG_st_LightReader& r) { return ReadBody(l, r, 12); }

bool LIG_fn_bReadLight(LIG_st_Light* l, ByteReader& data, ByteReader& keys, bool bRequest) {
    using Reader = bool (*)(LIG_st_Light*, LIG_st_LightReader&);
    // Indexed by version, so the order must match the group table's rows.
    static constexpr Reader kReaders[LIG_k_LastLightVersion + 1] = {
        LIG_fn_bReadLightV0, LIG_fn_bReadLightV1, LIG_fn_bReadLightV2,  LIG_fn_bReadLightV3, LIG_fn_bReadLightV4,
        LIG_fn_bReadLightV5, LIG_fn_bReadLightV6, LIG_fn_bReadLightV7,  LIG_fn_bReadLightV8, LIG_fn_bReadLightV9,
        LIG_fn_bReadLightV10, LIG_fn_bReadLightV11, LIG_fn_bReadLightV12,
    };
    const uint8_t kind = data.u8();
    const uint8_t version = data.u8();
    if (!data.ok()) {
        DBG_fn_vError("Light: the light record is cut short before its version\n");
        return false;
    }
    // The kind must be set before the body is parsed, because it decides which groups are read.
    l->m_ucKind = kind;
    // Versions that lack these fields leave them alone, so the no-cube-map values are set up
    // front.
    l->m_ulCubeMapKey = LIG_k_NoCubeMap;
    l->m_ulCubeMapParameter = LIG_k_NoCubeMap;
    l->m_ucCubeMapsRequested = 0;
    // This bound protects the indexing of both the reader table and the group table.
    if (version > LIG_k_LastLightVersion) {
        DBG_fn_vError("Light: format version %u is newer than %u\n", version, LIG_k_LastLightVersion);
        return false;
    }
    LIG_st_LightReader reader{data, keys, bRequest};
    const bool read = kReaders[version](l, reader);
    if (!data.ok()) DBG_fn_vError("Light: a version-%u light record is cut short\n", version);
    else if (!keys.ok()) DBG_fn_vError("Light: a version-%u light names more keys than its key list holds\n", version);

    // These corrections run even when the body failed, so a partly read light also gets its pairs
    // put in order.
    KeepAbove(l->m_fInnerAngle, &l->m_fOuterAngle);
    KeepAbove(l->m_fNear, &l->m_fFar);
    KeepAbove(l->m_fNear, &l->m_fInfluenceRange);
    KeepAbove(l->m_afSecondRange[0], &l->m_afSecondRange[1]);
    KeepAbove(l->m_afThirdRange[0], &l->m_afThirdRange[1]);
    LIG_fn_vStoreResetIntensity(l, l->m_fIntensity);
    return read;
}
