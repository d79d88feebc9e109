// Keyed tracks: stored form, segment search with its cache, evaluation and
// the inverse lookup by bisection.
#include "engine/foundation/math/detail/CRV_Track.h"

#include <cfloat>
#include <cmath>
#include <utility>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"

namespace {

// Bytes of one stored key: four floats and a byte nobody reads.
constexpr size_t kStoredKeySize = 17;
// A bisection on floats ends well within this many halvings; past it the
// interval is not finite (an endless loop otherwise).
constexpr int kMaxBisections = 400;

// The cache is written by concurrent evaluations without a lock: every value
// gives the same result, the atomic access only keeps the word whole.
inline int32_t loadCache(const CRV_st_Track* track) { return __atomic_load_n(&track->lCachedSegment, __ATOMIC_RELAXED); }
inline void storeCache(CRV_st_Track* track, int32_t v) { __atomic_store_n(&track->lCachedSegment, v, __ATOMIC_RELAXED); }

// Each key keeps the reciprocal of the distance to the next key, so evaluation multiplies instead
// of dividing: keys at X 2 and 6 give 0.25. The values go stale as soon as a key's X changes.
void computeInverseSpans(CRV_st_Track* track) {
    for (int32_t i = 0; i < track->lCount; ++i) {
        CRV_st_TrackKey& k = track->pstKeys[i];
        float span = i + 1 < track->lCount ? track->pstKeys[i + 1].fX - k.fX : 0.0f;
        // The last key and two keys at the same X get 0, which keeps an infinity out of the
        // evaluation.
        k.fInvSpan = span != 0.0f ? 1.0f / span : 0.0f;
    }
}

}  // namespace

// Nothing is freed here, so this is for fresh memory; a track that already has keys goes through
// CRV_fn_vFreeTrackKeys first.
void CRV_fn_vInitTrack(CRV_st_Track* track) {
    track->lCount = 0;
    track->pstKeys = nullptr;
    track->ucHasMinX = track->ucHasMinY = track->ucHasMaxX = track->ucHasMaxY = 0;
    // Absent limits are the widest floats, so evaluation can clamp without looking at the flags.
    track->fMinX = -FLT_MAX;
    track->fMinY = -FLT_MAX;
    track->fMaxX = FLT_MAX;
    track->fMaxY = FLT_MAX;
    track->fRange = 0.0f;
    // Zero marks a track that does not loop; evaluation tests this field, not a flag.
    track->fInvRange = 0.0f;
    track->ulExtra = CRV_k_TrackDefaultExtra;
    track->lCachedSegment = -1;
}

void CRV_fn_vFreeTrackKeys(CRV_st_Track* track) {
    // The count decides whether there is a block to release, so count and pointer must change
    // together.
    if (track->lCount != 0) MEM_fn_vFree(track->pstKeys);
    track->lCount = 0;
    track->pstKeys = nullptr;
}

// A positive count overwrites pstKeys without releasing it, so callers free the old keys first and
// then fill in the new ones.
void CRV_fn_vSetTrackKeyCount(CRV_st_Track* track, int32_t n) {
    if (n <= 0) {  // a negative count is no count
        CRV_fn_vFreeTrackKeys(track);
        return;
    }
    track->pstKeys = static_cast<CRV_st_TrackKey*>(MEM_fn_pvAlloc(static_cast<uint32_t>(n) * sizeof(CRV_st_TrackKey)));
    track->lCount = n;
}

void CRV_fn_vCopyTrack(CRV_st_Track* dst, const CRV_st_Track* src) {
    CRV_fn_vFreeTrackKeys(dst);  // keys of an earlier copy are not lost
    CRV_fn_vSetTrackKeyCount(dst, src->lCount);
    // Keys carry their inverse spans with them, so no recomputation follows. The segment cache is
    // not copied, since it is only a search hint.
    for (int32_t i = 0; i < src->lCount; ++i) dst->pstKeys[i] = src->pstKeys[i];
    dst->ucHasMinX = src->ucHasMinX;
    dst->ucHasMinY = src->ucHasMinY;
    dst->ucHasMaxX = src->ucHasMaxX;
    dst->ucHasMaxY = src->ucHasMaxY;
    dst->fMinX = src->fMinX;
    dst->fMinY = src->fMinY;
    dst->fMaxX = src->fMaxX;
    dst->fMaxY = src->fMaxY;
    dst->fRange = src->fRange;
    dst->fInvRange = src->fInvRange;
    dst->ulExtra = src->ulExtra;
}

void CRV_fn_vReadTrack(CRV_st_Track* track, ByteReader& reader) {
    CRV_fn_vFreeTrackKeys(track);  // keys of an earlier read are not lost
    int16_t n = reader.i16();
    uint16_t flags = reader.u16();
    if (!reader.ok()) {
        DBG_fn_vError("Keyed track: record truncated before its key count\n");
        return;
    }
    if (n < 0) {
        DBG_fn_vError("Keyed track: negative key count %d\n", n);
        reader.fail();
        return;
    }
    // Everything after the keys: the optional limits and extra word, the trailer.
    size_t tail = 2;
    // Three keys with both Y limits need 3 * 17 + 2 + 8 = 61 bytes.
    for (uint16_t bit : {CRV_k_TrackHasMinX, CRV_k_TrackHasMinY, CRV_k_TrackHasMaxX, CRV_k_TrackHasMaxY, CRV_k_TrackHasExtra})
        if (flags & bit) tail += 4;
    // Checking the whole size before allocating keeps a bad count from reserving memory and the
    // key loop from running dry halfway.
    if (!reader.has(static_cast<size_t>(n) * kStoredKeySize + tail)) {
        DBG_fn_vError("Keyed track: %d keys do not fit in the %zu bytes left of the record\n", n, reader.remaining());
        reader.fail();
        return;
    }
    CRV_fn_vSetTrackKeyCount(track, n);
    for (int32_t i = 0; i < n; ++i) {
        CRV_st_TrackKey& k = track->pstKeys[i];
        k.fX = reader.f32();
        k.fY = reader.f32();
        k.fInSlope = reader.f32();
        k.fOutSlope = reader.f32();
        reader.skip(1);
    }
    // Needs all keys in place, because each span looks at the following key.
    computeInverseSpans(track);
    track->ucHasMinX = (flags & CRV_k_TrackHasMinX) ? 1 : 0;
    track->ucHasMinY = (flags & CRV_k_TrackHasMinY) ? 1 : 0;
    track->ucHasMaxX = (flags & CRV_k_TrackHasMaxX) ? 1 : 0;
    track->ucHasMaxY = (flags & CRV_k_TrackHasMaxY) ? 1 : 0;
    // The reads follow the stored order: min X, min Y, max X, max Y, extra word. An absent field
    // takes no bytes, so reordering these lines would shift the values.
    track->fMinX = track->ucHasMinX ? reader.f32() : -FLT_MAX;
    track->fMinY = track->ucHasMinY ? reader.f32() : -FLT_MAX;
    track->fMaxX = track->ucHasMaxX ? reader.f32() : FLT_MAX;
    track->fMaxY = track->ucHasMaxY ? reader.f32() : FLT_MAX;
    track->ulExtra = (flags & CRV_k_TrackHasExtra) ? reader.u32() : CRV_k_TrackDefaultExtra;
    if ((flags & CRV_k_TrackLooping) && n > 1) {
        float range = track->pstKeys[n - 1].fX - track->pstKeys[0].fX;
        track->fRange = range;
        if (range != 0.0f) track->fInvRange = 1.0f / range;
    }
    reader.skip(2);
}

// Returns the last key whose X is strictly below x, or -1 if there is none; keys must ascend in X.
// With keys at 0, 10 and 20, x = 10 gives 0, x = 0 gives -1 and x = 25 gives 2.
int32_t CRV_fn_lFindTrackSegment(CRV_st_Track* track, float x) {
    int32_t count = track->lCount;
    const CRV_st_TrackKey* keys = track->pstKeys;
    int32_t c = loadCache(track);
    // A cached segment counts only if it is in range and starts below x; otherwise the search
    // restarts at the first key. A stale value therefore costs time, not correctness.
    int32_t i = (c >= 0 && c < count && x > keys[c].fX) ? c + 1 : 0;
    while (i < count && keys[i].fX < x) ++i;
    storeCache(track, i - 1);
    return i - 1;
}

float CRV_fn_fEvaluateTrack(CRV_st_Track* track, float x) {
    const CRV_st_TrackKey* keys = track->pstKeys;
    if (track->fInvRange != 0.0f) {
        float v = x - keys[0].fX;
        // Counts whole periods, with one more subtracted below the first key because trunc rounds
        // toward zero. With keys from 0 to 4, x = 9 gives 2 and becomes 1; x = -1 gives
        // trunc(-1.25) = -1 and becomes 3.
        float k = std::trunc(v * track->fInvRange - (v < 0.0f ? 1.0f : 0.0f));
        x -= k * track->fRange;
    }
    int32_t j = CRV_fn_lFindTrackSegment(track, x);
    // At or before the first key its value holds, and an empty track gives 0. Both end cases
    // return before the Y limits are applied.
    if (j < 0) return track->lCount > 0 ? keys[0].fY : 0.0f;
    if (j >= track->lCount - 1) return keys[track->lCount - 1].fY;
    const CRV_st_TrackKey& a = keys[j];
    const CRV_st_TrackKey& b = keys[j + 1];
    float dx = b.fX - a.fX, dy = b.fY - a.fY;
    // Slopes are per unit of X; times dx they become slopes over u, which runs from 0 to 1 across
    // the segment.
    float m0 = a.fOutSlope * dx, m1 = b.fInSlope * dx;
    float u = (x - a.fX) * a.fInvSpan;
    float A = m0 + m1 - 2.0f * dy;
    float B = 3.0f * dy - 2.0f * m0 - m1;
    // Cubic Hermite in nested form: u = 0 gives a.fY and u = 1 gives b.fY. With flat slopes and dy
    // = 4, A is -8 and B is 12, so u = 0.5 adds 2.
    float y = a.fY + u * (m0 + u * (B + u * A));
    if (y < track->fMinY) return track->fMinY;
    if (y > track->fMaxY) return track->fMaxY;
    return y;
}

// Bisects for the X where the track reaches target, which requires values that only rise or only
// fall between lo and hi. A target outside the end values is not refused: the search closes in on
// the nearer end. The output is written only on success.
bool CRV_fn_bSolveTrack(CRV_st_Track* track, float target, float lo, float hi, float* out) {
    if (!(lo < hi)) return false;
    if (track->ucHasMinX && lo < track->fMinX) lo = track->fMinX;
    if (track->ucHasMaxX && hi > track->fMaxX) hi = track->fMaxX;
    if (track->ucHasMinY && target < track->fMinY) target = track->fMinY;
    if (track->ucHasMaxY && target > track->fMaxY) target = track->fMaxY;
    float flo = CRV_fn_fEvaluateTrack(track, lo);
    float fhi = CRV_fn_fEvaluateTrack(track, hi);
    if (flo == fhi) return false;
    // On a falling track the ends trade places so that flo is the smaller value. From here lo may
    // be the larger X, which the midpoint and fabs tolerate.
    if (flo > fhi) {
        std::swap(lo, hi);
        std::swap(flo, fhi);
    }
    for (int n = 0; n < kMaxBisections; ++n) {
        float mid = (lo + hi) * 0.5f;
        // Precision is in X, not in value: from 0 to 1 the 14th midpoint is returned. Where
        // neighbouring floats lie further apart than 0.0001, mid rounds onto an end and the test
        // still passes.
        if (std::fabs(mid - lo) <= 0.0001f || std::fabs(mid - hi) <= 0.0001f) {
            *out = mid;
            return true;
        }
        float fmid = CRV_fn_fEvaluateTrack(track, mid);
        // A midpoint outside the end values shows that the track is not monotonic here, so neither
        // half can be ruled out.
        if (fmid < flo - 0.0001f || fmid > fhi + 0.0001f) return false;
        if (target <= fmid) {
            hi = mid;
            fhi = fmid;
        } else {
            lo = mid;
            flo = fmid;
        }
    }
    return false;
}

// Reads the key pointer out of the track, so the pointer to the track itself must already be
// relocated, as CRV_fn_vRelocate does.
void CRV_fn_vRelocateTrackKeys(CRV_st_Track* track) { MEM_fn_vRelocate(track->pstKeys); }
