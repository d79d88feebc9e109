/*
 * Turns a few numbers into engine objects that a test can evaluate. Curve helpers give bytes, the
 * animation helper wraps them in tracks and passes the written body through the engine's own
 * reader, and sets and skeletons are filled in field by field. Objects the engine allocates come
 * back in unique_ptrs whose deleters call the matching engine function. A set keeps raw pointers
 * to its animations, so those must outlive it. A play state is made for one animation, and its
 * track map is walked entry by entry to write or read targets.
 */
#pragma once
// Animations, sets, skeletons and workspaces built in memory for the tests
// of set playback, layer time, pose evaluation, blending and output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/rendering/models/GRO.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/animation/detail/ACT_Animation.h"
#include "engine/game/animation/detail/ACT_AnimSet.h"
#include "engine/game/animation/detail/ACT_LayerTime.h"
#include "engine/game/animation/detail/ACT_Pose.h"
#include "engine/game/animation/detail/ACT_SetPlayback.h"
#include "tools/anim_writers/AnimWriters.h"

namespace posekit {

using animwrite::Bytes;

// unique_ptr never calls its deleter on null, so an animation the reader refused needs no special
// case.
struct PkAnimDeleter {
    void operator()(ACT_st_Animation* a) const { ACT_fn_vFreeAnimation(a); }
};
using PkAnimPtr = std::unique_ptr<ACT_st_Animation, PkAnimDeleter>;
using AnimPtr = PkAnimPtr;   // the kit's name; the tests beside it qualify it

// Null (and a test failure unless bMayFail) when the reader refuses it.
inline PkAnimPtr animation(uint16_t length, std::vector<animwrite::Track> tracks, bool bMayFail = false) {
    animwrite::Animation a;
    a.length = length;
    a.tracks = std::move(tracks);
    const Bytes body = animwrite::animationBody(a);
    PkAnimPtr p(ACT_fn_pReadAnimation(body.data(), static_cast<uint32_t>(body.size())));
    // An ASSERT needs a function returning void, so a refusal is only recorded here and the null
    // still reaches the caller, which must check it before use.
    if (!bMayFail) {
        EXPECT_NE(p, nullptr);
    }
    return p;
}

inline Bytes constant(float v) { return animwrite::curve(ACT_k_CurveConstantFloat, animwrite::floats({v})); }
inline Bytes constantVector(MATH_st_Vector v) { return animwrite::curve(ACT_k_CurveConstantVector, animwrite::vectors({v})); }
inline Bytes constantRotation(MATH_st_Quaternion q) {
    return animwrite::curve(ACT_k_CurveConstantRotation, animwrite::quaternions({q}));
}
// Linear from (0, a) to (last, b).
inline Bytes ramp(uint16_t last, float a, float b) {
    return animwrite::curve(ACT_k_CurveLinearFloat, animwrite::linearFloatData({{0, a}, {last, b}}));
}

// A set held in a test-owned block: entries with their animations.
struct SetBlock {
    // Words of 8 bytes keep the block aligned for the pointers inside the entries. A pointer from
    // set() lasts as long as this vector's buffer: moving the SetBlock keeps it, a copy has a
    // block of its own.
    std::vector<uint64_t> storage;
    ACT_st_AnimSet* set() { return reinterpret_cast<ACT_st_AnimSet*>(storage.data()); }
};
struct SetEntrySpec {
    ACT_st_Animation* animation;
    uint8_t repeat = 1, next = 0xFF, rate = 1;
};
inline SetBlock setOf(const std::vector<SetEntrySpec>& entries) {
    SetBlock b;
    const size_t bytes = sizeof(ACT_st_AnimSet) + entries.size() * sizeof(ACT_st_AnimSetEntry);
    // Rounds up to whole words, so 20 bytes take (20 + 7) / 8 = 3 words. The zero fill covers the
    // fields not set below.
    b.storage.assign((bytes + 7) / 8, 0);
    ACT_st_AnimSet* s = b.set();
    s->m_uwReferenceCount = 1;
    // The count is one byte: 256 entries would wrap to 0.
    s->m_ucCount = static_cast<uint8_t>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        ACT_st_AnimSetEntry& e = s->Entries()[i];
        e.m_ucRepeat = entries[i].repeat;
        e.m_ucNext = entries[i].next;
        e.m_ucRate = entries[i].rate;
        e.m_pstAnimation = entries[i].animation;
    }
    // Runs last because it gets only the set and needs the count and entries in place.
    ACT_fn_vComputeSetDuration(s);
    return b;
}

struct SkeletonDeleter {
    void operator()(GRO_st_Skeleton* s) const { GRO_fn_vDestroySkeleton(s); }
};
using SkeletonPtr = std::unique_ptr<GRO_st_Skeleton, SkeletonDeleter>;
struct NodeSpec {
    uint32_t id;
    // An index into the node list, not an id; 0xFF marks a root.
    uint8_t parent = 0xFF;
    MATH_st_Vector rest{0.0f, 0.0f, 0.0f};
    MATH_st_Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    uint8_t flags = 0;
};
inline SkeletonPtr skeleton(const std::vector<NodeSpec>& nodes) {
    SkeletonPtr s(GRO_fn_pstCreateSkeleton(static_cast<uint8_t>(nodes.size()), 0, 0));
    for (size_t i = 0; i < nodes.size(); ++i) {
        GRO_st_SkeletonNode& n = s->pstNodes()[i];
        std::memset(static_cast<void*>(&n), 0, sizeof n);
        n.m_ulId = nodes[i].id;
        n.m_ucParent = nodes[i].parent;
        n.m_ucFlags = nodes[i].flags;
        n.m_stLocalPosition = nodes[i].rest;
        // The memset left the scale at 0, so it must be set explicitly.
        n.m_fScale = 1.0f;
        n.m_stLocalRotation = nodes[i].rotation;
    }
    return s;
}

struct WorkspaceDeleter {
    void operator()(ACT_st_PlayerWorkspace* w) const { ACT_fn_vDeletePlayerWorkspace(w); }
};
using WorkspacePtr = std::unique_ptr<ACT_st_PlayerWorkspace, WorkspaceDeleter>;
// A workspace for an object animated this frame, every bone evaluated.
inline WorkspacePtr workspace(const GRO_st_Skeleton* skel = nullptr) {
    WorkspacePtr w(ACT_fn_pNewPlayerWorkspace(nullptr));
    w->m_stInputs.m_ucAnimated = 1;
    w->m_stInputs.m_ucBonesToEvaluate = 127;
    w->m_stInputs.m_ucHasVisual = 1;
    w->m_stInputs.m_ucElementCount = 32;
    w->m_stInputs.m_pstSkeleton = skel;
    w->m_stInputs.m_fStepTime = 1.0f / 30.0f;
    return w;
}

struct PlayStateDeleter {
    void operator()(ACT_st_PlayState* p) const { ACT_fn_vDeletePlayState(p); }
};
using PlayStatePtr = std::unique_ptr<ACT_st_PlayState, PlayStateDeleter>;
// A play state with its map prepared and the given target per track.
inline PlayStatePtr playState(const ACT_st_Animation* a, const std::vector<uint8_t>& targets) {
    PlayStatePtr p(ACT_fn_pNewPlayState(a));
    ACT_fn_vPrepareTrackMap(a, p.get());
    uint8_t* entry = p->m_pucMap;
    // Entries vary in size: byte 0 gives the size, byte 1 is the target. Surplus targets are
    // ignored, and tracks without one keep what the preparation wrote.
    for (size_t i = 0; i < targets.size() && i < a->m_ucTrackCount; ++i) {
        entry[1] = targets[i];
        entry += ACT_fn_ulEntrySize(entry[0]);
    }
    return p;
}

// Nothing checks the range here, so track must be below the animation's track count.
inline uint8_t targetOf(const ACT_st_PlayState* p, uint32_t track) {
    const uint8_t* entry = p->m_pucMap;
    for (uint32_t i = 0; i < track; ++i) entry += ACT_fn_ulEntrySize(entry[0]);
    return entry[1];
}

// A quaternion holds half the angle: a quarter turn gives z = w = 0.7071.
inline MATH_st_Quaternion aboutZ(float radians) {
    return {0.0f, 0.0f, std::sin(radians / 2), std::cos(radians / 2)};
}
// Same rotation, either sign.
inline float rotationDistance(const MATH_st_Quaternion& a, const MATH_st_Quaternion& b) {
    // The dot product's sign is dropped because q and -q are the same rotation. For unit
    // quaternions the result runs from 0 (equal) to 1 (half a turn apart); the clamp stops
    // rounding from making it negative.
    const float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    return 1.0f - (d > 1.0f ? 1.0f : d);
}

}  // namespace posekit
