#pragma once
// Keyed tracks: y(x) through keys sorted by x, a cubic Hermite segment between
// neighbours with per-key incoming and outgoing slopes, an optional y clamp,
// optional x limits for inverse lookups, and looping over the keys' x range.
// Kind 4 of a curve value (engine/foundation/math/detail/CRV_Value.h).
#include <cstdint>

class ByteReader;

struct CRV_st_TrackKey {
    float fX;
    float fY;
    float fInSlope;    // dy/dx with which the segment ending here arrives
    float fOutSlope;   // dy/dx with which the segment starting here leaves
    float fInvSpan;    // 1 / (next x - x); 0 for the last key and for equal x
};

struct CRV_st_Track {
    int32_t lCount;
    CRV_st_TrackKey* pstKeys;   // engine heap, owned
    uint8_t ucHasMinX;          // min x limits inverse lookups
    uint8_t ucHasMinY;          // inverse-lookup targets raised to min y
    uint8_t ucHasMaxX;
    uint8_t ucHasMaxY;
    float fMinX;
    float fMinY;                // evaluation clamps with min y and max y always
    float fMaxX;
    float fMaxY;
    float fRange;               // last x - first x, for looping tracks
    float fInvRange;            // not 0: the track loops
    uint32_t ulExtra;           // kept and copied, not interpreted
    int32_t lCachedSegment;     // start key of the last segment found; -1 none
};

// Stored-form flag bits.
constexpr uint16_t CRV_k_TrackHasMinX = 0x01;
constexpr uint16_t CRV_k_TrackHasMinY = 0x02;
constexpr uint16_t CRV_k_TrackHasMaxX = 0x04;
constexpr uint16_t CRV_k_TrackHasMaxY = 0x08;
constexpr uint16_t CRV_k_TrackLooping = 0x10;
constexpr uint16_t CRV_k_TrackHasExtra = 0x20;
constexpr uint32_t CRV_k_TrackDefaultExtra = 0x01000000;

void CRV_fn_vInitTrack(CRV_st_Track* track);
void CRV_fn_vFreeTrackKeys(CRV_st_Track* track);
// n != 0: a new array of n keys (contents undefined) on a track without keys;
// n = 0 frees the keys.
void CRV_fn_vSetTrackKeyCount(CRV_st_Track* track, int32_t n);
// Keys the destination had are freed first; its cached segment is kept.
void CRV_fn_vCopyTrack(CRV_st_Track* dst, const CRV_st_Track* src);
// Reads the stored form (keys the track had are freed). A negative count or keys
// past the end of the record leave the track without keys, report on the
// error channel and leave the reader failed.
void CRV_fn_vReadTrack(CRV_st_Track* track, ByteReader& reader);
// Index of the key starting the segment that holds x (-1 before the first key).
int32_t CRV_fn_lFindTrackSegment(CRV_st_Track* track, float x);
float CRV_fn_fEvaluateTrack(CRV_st_Track* track, float x);
// An x in [lo, hi] with y(x) = target by bisection; false (out untouched)
// when the ends give the same value or the track is not monotonic there.
bool CRV_fn_bSolveTrack(CRV_st_Track* track, float target, float lo, float hi, float* out);
void CRV_fn_vRelocateTrackKeys(CRV_st_Track* track);
