#pragma once
// The light format: lights stored in game-object records and in effect
// components of kind 2. Thirteen versions, 0 to 12, each with its reader, so
// that old data keeps loading.
#include <cstdint>

class ByteReader;
struct LIG_st_Light;

constexpr uint8_t LIG_k_LastLightVersion = 12;
// Bigfile type of game objects, which the attached-object key must name
// (the object layer's own constant sits above the lights).
constexpr uint16_t LIG_k_GameObjectType = 0x1C2F;

// The two streams a light is read from, and whether its keys are asked for
// (a checking pass reads the keys without requesting them).
struct LIG_st_LightReader {
    ByteReader& m_rData;
    ByteReader& m_rKeys;
    bool m_bRequest;
};

// Reads the kind and version bytes, then the version's body and keys, and
// keeps every upper value above its lower one. False, with a message, for a
// version above 12, a kind outside 1 to 4 in versions 0 to 2 (the body is
// still read), a record cut short or a key stream with fewer keys than the
// version names; nothing is read past either stream. A failed read leaves
// the light partly filled.
bool LIG_fn_bReadLight(LIG_st_Light* pstLight, ByteReader& data, ByteReader& keys, bool bRequest = true);

// The version readers; the kind is already stored in the light. Version 12
// runs version 11 first.
bool LIG_fn_bReadLightV0(LIG_st_Light* pstLight, LIG_st_LightReader& r);
bool LIG_fn_bReadLightV1(LIG_st_Light* pstLight, LIG_st_LightReader& r);
bool LIG_fn_bReadLightV2(LIG_st_Light* pstLight, LIG_st_LightReader& r);
bool LIG_fn_bReadLightV3(LIG_st_Light* pstLight, LIG_st_LightReader& r);
bool LIG_fn_bReadLightV4(LIG_st_Light* pstLight, LIG_st_LightReader& r);
bool LIG_fn_bReadLightV5(LIG_st_Light* pstLight, LIG_st_LightReader& r);
bool LIG_fn_bReadLightV6(LIG_st_Light* pstLight, LIG_st_LightReader& r);
bool LIG_fn_bReadLightV7(LIG_st_Light* pstLight, LIG_st_LightReader& r);
bool LIG_fn_bReadLightV8(LIG_st_Light* pstLight, LIG_st_LightReader& r);
bool LIG_fn_bReadLightV9(LIG_st_Light* pstLight, LIG_st_LightReader& r);
bool LIG_fn_bReadLightV10(LIG_st_Light* pstLight, LIG_st_LightReader& r);
bool LIG_fn_bReadLightV11(LIG_st_Light* pstLight, LIG_st_LightReader& r);
bool LIG_fn_bReadLightV12(LIG_st_Light* pstLight, LIG_st_LightReader& r);
