#pragma once
// Small hand-made networks for the navigation tests. A navshape's corners
// carry their way points; the network's own set and its one element set hold
// the same contours, each point's outline entry naming its corner.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/simulation/navigation/detail/NAV_Containers.h"
#include "engine/simulation/navigation/detail/NAV_Navshape.h"
#include "engine/simulation/navigation/detail/NAV_NavshapeCopy.h"
#include "engine/simulation/navigation/detail/NAV_Network.h"
#include "engine/simulation/navigation/detail/NAV_NavObject.h"
#include "engine/simulation/navigation/detail/NAV_PathSearch.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "platform/kernel/kernel_testing.h"

namespace navfixture {

// A frame clock that a test sets: TIM_fn_dSecondsSinceFrameStart reads the
// fake time-stamp counter against the frame's start tick.
class FrameClock {
public:
    FrameClock() {
        std::memset(&m_calibration, 0, sizeof(m_calibration));
        std::memset(&m_timer, 0, sizeof(m_timer));
        m_calibration.m_fSecondsPerTick = 1.0f / 3.0e9f;
        m_timer.m_pstCalibration = &m_calibration;
        m_saved = TIM_g_pstTimer;
        TIM_g_pstTimer = &m_timer;
    }
    ~FrameClock() { TIM_g_pstTimer = m_saved; }
    void SecondsIntoFrame(double seconds) {
        uint64_t now;
        TIM_fn_vReadTSC(&now);
        m_timer.m_ullFrameStartTick = now - static_cast<uint64_t>(seconds * 3.0e9);
    }

private:
    kernel_testing::FakeClockScope m_fake;
    TIM_st_Calibration m_calibration;
    TIM_st_Timer m_timer;
    TIM_st_Timer* m_saved;
};

struct CornerSpec {
    MATH_st_Vector stAt;
    MATH_st_Vector stWayPoint;  // kind-1 way point
};

// A navshape that owns a network whose contours are given as corner lists,
// contour 0 the outer boundary (counter-clockwise), the others holes
// (clockwise).
class Area {
public:
    Area(std::initializer_list<std::vector<CornerSpec>> contours, float bandLow = -0.5f, float bandHigh = 2.0f)
        : Area(std::vector<std::vector<CornerSpec>>(contours), bandLow, bandHigh) {}
    explicit Area(const std::vector<std::vector<CornerSpec>>& contours, float bandLow = -0.5f, float bandHigh = 2.0f) {
        navshape = NAV_fn_poNewNavshape();
        navshape->m_uwFlags |= NAV_k_NavshapeClosed | NAV_k_NavshapeOwnsNetwork;
        network = NAV_fn_pstNewNetwork();
        navshape->m_pvNetworkOrNavshape = network;
        size_t total = 0;
        for (const auto& c : contours) total += c.size();
        // The corner array is filled once, so the entries' pointers stay put.
        BAS_fn_vSetCapacity(&navshape->m_stElements, static_cast<uint32_t>(total));
        for (const auto& c : contours)
            for (const CornerSpec& desc : c) {
                NAV_st_NavshapeCorner corner{};
                corner.stPosition = desc.stAt;
                corner.astWayPoints[0] = corner.astWayPoints[1] = corner.astWayPoints[2] = desc.stWayPoint;
                BAS_fn_ulPushValue(&navshape->m_stElements, &corner);
            }
        NAV_fn_pPushValue<NAV_k_Bytes4>(&network->m_stListedNavshapes, navshape);
        network->m_stOwnSet.fBandLow = bandLow;
        network->m_stOwnSet.fBandHigh = bandHigh;
        NAV_st_ContourSet* element = NAV_fn_pstAddElementSet(network);
        uint32_t index = 0;
        for (const auto& c : contours) {
            std::vector<MATH_st_Vector> points;
            std::vector<NAV_st_OutlineEntry> entries;
            for (const CornerSpec& desc : c) {
                points.push_back(desc.stAt);
                entries.push_back({reinterpret_cast<uintptr_t>(Corner(index++)), 1});
            }
            NAV_fn_vAddContour(&network->m_stOwnSet, points.data(), entries.data(),
                               static_cast<uint32_t>(points.size()));
            NAV_fn_vAddContour(element, points.data(), entries.data(), static_cast<uint32_t>(points.size()));
        }
    }
    ~Area() { NAV_fn_vReleaseNavshape(navshape); }
    Area(const Area&) = delete;
    Area& operator=(const Area&) = delete;

    NAV_st_NavshapeCorner* Corner(uint32_t i) const { return BAS_fn_pGetElement(&navshape->m_stElements, i); }

    NAV_st_Navshape* navshape;
    NAV_st_Network* network;
};

// A 10 x 10 square with a 2 x 2 hole in its middle: corners 0 to 3 the
// outer square, their way points 0.5 inside it; corners 4 to 7 the hole,
// their way points 0.5 outside it, diagonally.
inline std::vector<CornerSpec> OuterSquare() {
    return {{{0, 0, 0}, {0.5f, 0.5f, 0}},
            {{10, 0, 0}, {9.5f, 0.5f, 0}},
            {{10, 10, 0}, {9.5f, 9.5f, 0}},
            {{0, 10, 0}, {0.5f, 9.5f, 0}}};
}
inline std::vector<CornerSpec> Hole() {
    return {{{4, 4, 0}, {3.5f, 3.5f, 0}},
            {{4, 6, 0}, {3.5f, 6.5f, 0}},
            {{6, 6, 0}, {6.5f, 6.5f, 0}},
            {{6, 4, 0}, {6.5f, 3.5f, 0}}};
}

// A square area with square holes of 6 every 12 on a grid of `holes` a
// side, the last `missing` left out; way points 0.5 off each corner
// diagonally into the area (inwards for the outer square, outwards for a
// hole).
inline std::vector<std::vector<CornerSpec>> HoleGrid(int holes, int missing = 0) {
    const float side = 6.0f + 12.0f * float(holes - 1) + 6.0f + 6.0f;
    std::vector<std::vector<MATH_st_Vector>> contours{{{0, 0, 0}, {side, 0, 0}, {side, side, 0}, {0, side, 0}}};
    for (int i = 0; i < holes; ++i)
        for (int j = 0; j < holes; ++j) {
            if (i * holes + j >= holes * holes - missing) continue;
            const float x = 6.0f + 12.0f * float(i), y = 6.0f + 12.0f * float(j);
            contours.push_back({{x, y, 0}, {x, y + 6, 0}, {x + 6, y + 6, 0}, {x + 6, y, 0}});
        }
    std::vector<std::vector<CornerSpec>> specs;
    for (size_t c = 0; c < contours.size(); ++c) {
        std::vector<CornerSpec>& desc = specs.emplace_back();
        for (size_t k = 0; k < 4; ++k) {
            const MATH_st_Vector& p = contours[c][k];
            const MATH_st_Vector& prev = contours[c][(k + 3) % 4];
            const MATH_st_Vector& next = contours[c][(k + 1) % 4];
            const float sign = c == 0 ? 1.0f : -1.0f;
            const float dx = (prev.x - p.x) + (next.x - p.x), dy = (prev.y - p.y) + (next.y - p.y);
            const float l = std::sqrt(dx * dx + dy * dy);
            desc.push_back({p, {p.x + sign * 0.5f * dx / l, p.y + sign * 0.5f * dy / l, 0}});
        }
    }
    return specs;
}

// A new search of the object from a point to a target in one network, its
// state stored as a request leaves it.
inline void StartSearch(NAV_st_NavObject* nav, NAV_st_Network* network, const MATH_st_Vector& from,
                        const MATH_st_Vector& to) {
    NAV_fn_vClearPath(nav);
    NAV_st_Place place{};
    place.ulKind = NAV_k_PlacePoint;
    place.pstNetwork = network;
    place.stPosition = from;
    const NAV_st_Goal goal{to, to, network};
    nav->m_pstPathSearch = NAV_fn_pstNewPathSearch();
    NAV_fn_vInitPathSearch(nav->m_pstPathSearch, &place, &goal);
    NAV_fn_vStoreSearchState(nav);
}

// Game objects as navigation reaches them: a position, an extension record
// owned by the test (navigation object, network element, overlap list) and,
// for anchors, a world box.
class Objects {
public:
    ~Objects() {
        for (NAV_st_NavObject* n : m_navs) NAV_fn_vDeleteNavObject(n, nullptr);
        for (OBJ_cl_GameObject* o : m_objects) {
            if (o->m_pstExtended && o->m_pstExtended->ppoOverlaps) MEM_fn_vFree(o->m_pstExtended->ppoOverlaps);
            MEM_fn_vFree(o->m_pvTransform);
            delete o->m_pstExtended;
            delete o->m_pstBoundingVolume;
            delete o;
        }
    }
    OBJ_cl_GameObject* Make(MATH_st_Vector at) {
        auto* o = new OBJ_cl_GameObject{};
        auto* p = static_cast<MATH_st_Vector*>(MEM_fn_pvAlloc(sizeof(MATH_st_Vector)));
        *p = at;
        o->m_pvTransform = p;
        o->m_ulIdentity = OBJ_k_Id_Extended;
        o->m_pstExtended = new OBJ_st_Extended{};
        m_objects.push_back(o);
        return o;
    }
    static void MoveTo(OBJ_cl_GameObject* o, MATH_st_Vector at) {
        *static_cast<MATH_st_Vector*>(o->m_pvTransform) = at;
    }
    // The object stands for the navshape (its extension's network element).
    void Element(OBJ_cl_GameObject* o, NAV_st_Navshape* navshape) {
        o->m_pstExtended->pstNetworkElement = navshape;
        o->m_ucKind = OBJ_k_Kind_NetworkElement;
    }
    void Box(OBJ_cl_GameObject* o, MATH_st_Vector min, MATH_st_Vector max) {
        o->m_pstBoundingVolume = new OBJ_st_BoundingVolume{};
        o->m_pstBoundingVolume->stWorldBox.stMin = min;
        o->m_pstBoundingVolume->stWorldBox.stMax = max;
        o->m_ulIdentity |= OBJ_k_Id_WorldBox;
    }
    NAV_st_NavObject* Nav(OBJ_cl_GameObject* o) {
        NAV_st_NavObject* n = NAV_fn_poNewNavObject();
        m_navs.push_back(n);
        n->pvOwner = o;
        o->m_pstExtended->pstNavObject = n;
        o->m_ulIdentity |= OBJ_k_Id_NavObject;
        return n;
    }
    void Overlaps(OBJ_cl_GameObject* o, std::initializer_list<OBJ_cl_GameObject*> others) {
        OBJ_st_Extended* e = o->m_pstExtended;
        e->ppoOverlaps =
            static_cast<OBJ_cl_GameObject**>(MEM_fn_pvAlloc(uint32_t(sizeof(void*) * (others.size() + 1))));
        e->uwOverlapCount = 0;
        for (OBJ_cl_GameObject* other : others) e->ppoOverlaps[e->uwOverlapCount++] = other;
        e->uwOverlapCapacity = e->uwOverlapCount;
    }

private:
    std::vector<OBJ_cl_GameObject*> m_objects;
    std::vector<NAV_st_NavObject*> m_navs;
};

}  // namespace navfixture
