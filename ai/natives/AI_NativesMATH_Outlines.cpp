// Math natives on 2D outlines that AI code holds: point containment, the
// first crossing of a segment, the signed area and winding, and the part of
// a circle that the outline leaves visible from its centre.
//
// An outline comes either as a point address with a zero-terminated list of
// 16-bit contour sizes, or as two AI arrays (vectors and 16-bit sizes). The
// outline is copied before use and checked: the sizes must fit the points
// (and the 16-bit counts of the geometry library); an outline that does not
// answers false, 0 or an area of 0 and writes nothing.
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"
#include "ai/natives/detail/AI_NativesMATH.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/geometry/GEO.h"

namespace {

// More contours than any outline AI code builds: a size list without its
// terminating 0 within this many entries is damaged.
constexpr uint32_t mathOutlines_kMaxContours = 4096;
constexpr uint32_t mathOutlines_kMaxPoints = 0xFFFF;

struct mathOutlines_Outline {
    std::vector<MATH_st_Vector> points;
    std::vector<uint16_t> sizes;
    GEO_st_Outline outline{};

    void Finish() {
        outline.uwContourCount = static_cast<uint16_t>(sizes.size());
        outline.uwPointCount = static_cast<uint16_t>(points.size());
        outline.pstPoints = points.data();
        outline.puwContourCounts = sizes.data();
    }
};

// The address form: sizes up to their terminating 0, then that many points.
bool mathOutlines_ReadOutline(AI_Word ulPoints, AI_Word ulSizes, mathOutlines_Outline* out) {
    uint32_t total = 0;
    for (uint32_t k = 0;; ++k) {
        const void* pv = AI_fn_pWordBytes(ulSizes, uint64_t(k + 1) * sizeof(uint16_t));
        if (!pv || k == mathOutlines_kMaxContours) {
            DBG_fn_vError("AI: an outline's contour sizes are unreadable or not terminated\n");
            return false;
        }
        uint16_t size;
        std::memcpy(&size, static_cast<const uint8_t*>(pv) + size_t(k) * sizeof(uint16_t), sizeof(size));
        if (size == 0) break;
        total += size;
        if (total > mathOutlines_kMaxPoints) {
            DBG_fn_vError("AI: an outline of more than %u points is refused\n", mathOutlines_kMaxPoints);
            return false;
        }
        out->sizes.push_back(size);
    }
    if (total) {
        const void* pv = AI_fn_pWordBytes(ulPoints, uint64_t(total) * sizeof(MATH_st_Vector));
        if (!pv) {
            DBG_fn_vError("AI: an outline's %u points are unreadable\n", total);
            return false;
        }
        out->points.resize(total);
        std::memcpy(out->points.data(), pv, size_t(total) * sizeof(MATH_st_Vector));
    }
    out->Finish();
    return true;
}

// The array form: a vector array and a 16-bit array whose sizes must not
// ask for more points than the vector array holds.
bool mathOutlines_ReadOutlineArrays(AI_Handle hPoints, AI_Handle hSizes, mathOutlines_Outline* out) {
    AI_st_Array* points = AI_fn_pObjectFromHandle(hPoints);
    AI_st_Array* sizes = AI_fn_pObjectFromHandle(hSizes);
    if (!points || !sizes || points->m_uwElementSize != sizeof(MATH_st_Vector) ||
        sizes->m_uwElementSize != sizeof(uint16_t) || sizes->m_lCount < 0 || points->m_lCount < 0) {
        DBG_fn_vError("AI: an outline needs a vector array and an array of 16-bit sizes\n");
        return false;
    }
    uint32_t total = 0;
    for (int32_t k = 0; k < sizes->m_lCount; ++k) {
        uint16_t size;
        std::memcpy(&size, sizes->m_pucData + size_t(k) * sizeof(uint16_t), sizeof(size));
        total += size;
        out->sizes.push_back(size);
    }
    if (total > uint32_t(points->m_lCount) || total > mathOutlines_kMaxPoints ||
        out->sizes.size() > mathOutlines_kMaxContours) {
        DBG_fn_vError("AI: an outline's sizes ask for %u points of an array of %d\n", total, points->m_lCount);
        return false;
    }
    out->points.resize(total);
    if (total) std::memcpy(out->points.data(), points->m_pucData, size_t(total) * sizeof(MATH_st_Vector));
    out->Finish();
    return true;
}

AI_Word mathOutlines_PointIn(const mathOutlines_Outline& o, AI_Word ulPoint) {
    const MATH_st_Vector p = AI_fn_stWordVector(ulPoint);
    return GEO_fn_bPointInOutline2D(&o.outline, &p) ? 1 : 0;
}

AI_Word mathOutlines_SegmentHits(const mathOutlines_Outline& o, AI_Word ulA, AI_Word ulB, AI_Word ulHit) {
    const MATH_st_Vector a = AI_fn_stWordVector(ulA), b = AI_fn_stWordVector(ulB);
    MATH_st_Vector hit;
    if (!GEO_fn_bSegmentHitsOutline2D(&o.outline, &a, &b, &hit, nullptr, nullptr)) return 0;
    AI_fn_ulWriteVector(ulHit, hit);
    return 1;
}

// The circle clipped by the outline, one contour of its points.
struct mathOutlines_Clipped {
    MATH_st_Vector points[GEO_k_CircleOutlineMaxPoints];
    uint16_t size = 0;
};

void mathOutlines_Clip(const mathOutlines_Outline& o, AI_Word ulCentre, AI_Word ulRadius, mathOutlines_Clipped* out) {
    const MATH_st_Vector centre = AI_fn_stWordVector(ulCentre);
    GEO_st_CircleView view;
    GEO_fn_vIntersectCircleOutline2D(&view, &o.outline, AI_fn_fWordFloat(ulRadius), &centre);
    GEO_st_Outline result{};
    result.pstPoints = out->points;
    result.puwContourCounts = &out->size;
    GEO_fn_vBuildCircleOutline2D(&view, &result, GEO_k_CircleOutlineMaxPoints);
}

}  // namespace

AI_Word AI_Function_MATH_PointInOutline(const AI_Word* args) {
    mathOutlines_Outline o;
    return mathOutlines_ReadOutline(args[0], args[1], &o) ? mathOutlines_PointIn(o, args[2]) : 0;
}

AI_Word AI_Function_MATH_PointInOutlineArrays(const AI_Word* args) {
    mathOutlines_Outline o;
    return mathOutlines_ReadOutlineArrays(args[0], args[1], &o) ? mathOutlines_PointIn(o, args[2]) : 0;
}

AI_Word AI_Function_MATH_SegmentHitsOutline(const AI_Word* args) {
    mathOutlines_Outline o;
    return mathOutlines_ReadOutline(args[0], args[1], &o) ? mathOutlines_SegmentHits(o, args[2], args[3], args[4]) : 0;
}

AI_Word AI_Function_MATH_SegmentHitsOutlineArrays(const AI_Word* args) {
    mathOutlines_Outline o;
    return mathOutlines_ReadOutlineArrays(args[0], args[1], &o) ? mathOutlines_SegmentHits(o, args[2], args[3], args[4])
                                                                : 0;
}

AI_Word AI_Function_MATH_OutlineArea(const AI_Word* args) {
    mathOutlines_Outline o;
    return AI_fn_ulFloatWord(mathOutlines_ReadOutline(args[0], args[1], &o) ? GEO_fn_fOutlineArea2D(&o.outline) : 0.0f);
}

AI_Word AI_Function_MATH_OutlineAreaArrays(const AI_Word* args) {
    mathOutlines_Outline o;
    return AI_fn_ulFloatWord(mathOutlines_ReadOutlineArrays(args[0], args[1], &o) ? GEO_fn_fOutlineArea2D(&o.outline)
                                                                                  : 0.0f);
}

AI_Word AI_Function_MATH_IsOutlineClockwise(const AI_Word* args) {
    mathOutlines_Outline o;
    return mathOutlines_ReadOutline(args[0], args[1], &o) && GEO_fn_bIsOutlineClockwise2D(&o.outline) ? 1 : 0;
}

AI_Word AI_Function_MATH_IsOutlineClockwiseArrays(const AI_Word* args) {
    mathOutlines_Outline o;
    return mathOutlines_ReadOutlineArrays(args[0], args[1], &o) && GEO_fn_bIsOutlineClockwise2D(&o.outline) ? 1 : 0;
}

// The points go to the output address and the sizes, with their
// terminating 0, to the sizes address; 0 contours when either names no room.
AI_Word AI_Function_MATH_ClipCircleByOutline(const AI_Word* args) {
    mathOutlines_Outline o;
    if (!mathOutlines_ReadOutline(args[0], args[1], &o)) return 0;
    const auto clipped = std::make_unique<mathOutlines_Clipped>();
    mathOutlines_Clip(o, args[2], args[3], clipped.get());
    const uint16_t sizes[2] = {clipped->size, 0};
    void* pvPoints = AI_fn_pWordBytes(args[4], uint64_t(clipped->size) * sizeof(MATH_st_Vector));
    void* pvSizes = AI_fn_pWordBytes(args[5], sizeof(sizes));
    AI_Word contours = 0;
    if (pvPoints && pvSizes) {
        if (clipped->size) std::memcpy(pvPoints, clipped->points, size_t(clipped->size) * sizeof(MATH_st_Vector));
        std::memcpy(pvSizes, sizes, sizeof(sizes));
        contours = 1;
    }
    return contours;
}

// The output vector array is made to hold the contour's points and the size
// array its one size.
AI_Word AI_Function_MATH_ClipCircleByOutlineArrays(const AI_Word* args) {
    mathOutlines_Outline o;
    if (!mathOutlines_ReadOutlineArrays(args[0], args[1], &o)) return 0;
    AI_st_Array* points = AI_fn_pObjectFromHandle(args[4]);
    AI_st_Array* sizes = AI_fn_pObjectFromHandle(args[5]);
    if (!points || !sizes || points->m_uwElementSize != sizeof(MATH_st_Vector) ||
        sizes->m_uwElementSize != sizeof(uint16_t)) {
        DBG_fn_vError("AI: a clipped circle needs a vector array and an array of 16-bit sizes\n");
        return 0;
    }
    const auto clipped = std::make_unique<mathOutlines_Clipped>();
    mathOutlines_Clip(o, args[2], args[3], clipped.get());
    AI_fn_vArrayClear(points);
    if (clipped->size) {
        AI_fn_vArrayReserve(points, clipped->size);
        std::memcpy(points->m_pucData, clipped->points, size_t(clipped->size) * sizeof(MATH_st_Vector));
        points->m_lCount = clipped->size;
    }
    AI_fn_vArrayClear(sizes);
    AI_fn_vArrayReserve(sizes, 1);
    std::memcpy(sizes->m_pucData, &clipped->size, sizeof(uint16_t));
    sizes->m_lCount = 1;
    return 1;
}

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesMATH_Outlines(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0xEB, MATH_PointInOutline, "b:ppp"),
        AI_NATIVE(0xED, MATH_ClipCircleByOutline, "i:pppfpp"),
        AI_NATIVE(0xEE, MATH_SegmentHitsOutline, "b:ppppp"),
        AI_NATIVE(0xEF, MATH_OutlineArea, "f:pp"),
        AI_NATIVE(0x776, MATH_IsOutlineClockwise, "b:pp"),
        AI_NATIVE(0x777, MATH_PointInOutlineArrays, "b:iip"),
        AI_NATIVE(0x778, MATH_SegmentHitsOutlineArrays, "b:iippp"),
        AI_NATIVE(0x77A, MATH_ClipCircleByOutlineArrays, "i:iipfii"),
        AI_NATIVE(0x77B, MATH_OutlineAreaArrays, "f:ii"),
        AI_NATIVE(0x77C, MATH_IsOutlineClockwiseArrays, "b:ii"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
