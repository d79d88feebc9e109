#pragma once
// A bare chain of bones bound to a pose workspace the way a set's update
// binds it, with no game object behind it, and the matrix helpers the
// controller tests compare poses with.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/rendering/models/GRO.h"
#include "engine/game/animation/joints/detail/JOC_Controller.h"
#include "tests/engine/game/animation/joints/JocRigKit.h"

namespace jocrig {

inline void ExpectMatrixNear(const MATH_st_Matrix& a, const MATH_st_Matrix& b, float tol = 1e-5f) {
    const float* x = MATH_fn_pfMatrix(&a);
    const float* y = MATH_fn_pfMatrix(&b);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(x[i], y[i], tol) << "element " << i;
}

inline MATH_st_Matrix Translation(float x, float y, float z) {
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    m.T = {x, y, z};
    return m;
}

inline MATH_st_Matrix TurnZ(float angle, MATH_st_Vector t) {
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    MATH_fn_vRotateMatrixZ(&m, angle);
    m.T = t;
    return m;
}

// Bones with the given parents, at the given model positions or, without
// them, each one unit above the one before it (bone i at z = i); a frame
// binds the workspace and runs MarkBones, load, Apply and write-back as a
// set's update does.
struct ChainRig {
    struct SkelFree {
        void operator()(GRO_st_Skeleton* s) const { GRO_fn_vDestroySkeleton(s); }
    };
    std::unique_ptr<GRO_st_Skeleton, SkelFree> skel;
    std::vector<MATH_st_Matrix> bones;
    std::unique_ptr<JOC_st_PoseWorkspace> w = std::make_unique<JOC_st_PoseWorkspace>();
    MATH_st_Matrix world = MATH_g_stIdentityMatrix;

    explicit ChainRig(const std::vector<uint8_t>& parents) : ChainRig(parents, Stacked(parents.size())) {}
    ChainRig(const std::vector<uint8_t>& parents, const std::vector<MATH_st_Vector>& positions) {
        skel.reset(GRO_fn_pstCreateSkeleton(static_cast<uint8_t>(parents.size()), 0, 0));
        bones.assign(parents.size(), MATH_g_stIdentityMatrix);
        for (size_t i = 0; i < parents.size(); ++i) {
            GRO_st_SkeletonNode& n = skel->pstNodes()[i];
            std::memset(static_cast<void*>(&n), 0, sizeof n);
            n.m_ucParent = parents[i];
            bones[i].T = positions.at(i);
        }
    }
    void Bind() {
        std::memset(w->m_aucFlags, 0, sizeof w->m_aucFlags);
        MATH_st_Matrix normalised = world;
        MATH_fn_vNormalizeMatrixRows(&normalised);
        MATH_fn_vInvertMatrix(&w->m_stWorldToObject, &normalised);
        w->m_pstObjectMatrix = &world;
        w->m_poObject = nullptr;
        w->m_pstVisual = nullptr;
        w->m_pstSkeleton = skel.get();
        w->m_pstNodes = skel->pstNodes();
        w->m_pstBoneMatrices = bones.data();
        w->m_ucNodeCount = static_cast<uint8_t>(bones.size());
    }
    void Frame(JOC_cl_Controller* c) {
        Bind();
        c->MarkBones(nullptr, w.get());
        JOC_fn_vLoadPoseWorkspace(w.get());
        c->Apply(nullptr, w.get());
        JOC_fn_vWritePoseWorkspace(w.get());
    }
    MATH_st_Vector WorldOf(uint8_t bone) const {
        MATH_st_Vector p;
        MATH_fn_vTransformPoint(&p, &world, &bones[bone].T);
        return p;
    }

private:
    static std::vector<MATH_st_Vector> Stacked(size_t count) {
        std::vector<MATH_st_Vector> at(count);
        for (size_t i = 0; i < count; ++i) at[i] = {0.0f, 0.0f, static_cast<float>(i)};
        return at;
    }
};

}  // namespace jocrig
