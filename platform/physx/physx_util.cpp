// The utility library: swept spheres and joint descriptors set from world
// anchors and axes.
#include <algorithm>
#include <cmath>

#include "platform/physx/detail/physx_internal.h"

namespace physx_layer {

namespace {

// Tests whether two moving spheres meet and turns world-space joint anchors and axes into the
// local frames of a joint's two actors. The descriptor calls read each actor's pose through
// DescPose, so the actors must be set in the descriptor, and stand where they should, before the
// call. The one library object holds no state and is shared by its callers.
NxMat34 DescPose(const NxActor* actor) { return actor ? actor->getGlobalPose() : NxMat34(); }

class UtilLib final : public NxUtilLib {
public:
    bool NxSweptSpheresIntersect(const NxSphere& s0, const NxVec3& d0, const NxSphere& s1,
                                 const NxVec3& d1) override {
        LogCall(nullptr, "NxUtilLib::NxSweptSpheresIntersect", s0, d0, s1, d1);
        // In sphere 0's frame sphere 1 moves by d1 - d0: the nearest approach
        // over [0, 1] decides.
        const double px = static_cast<double>(s1.center.x) - s0.center.x,
                     py = static_cast<double>(s1.center.y) - s0.center.y,
                     pz = static_cast<double>(s1.center.z) - s0.center.z;
        const double dx = static_cast<double>(d1.x) - d0.x, dy = static_cast<double>(d1.y) - d0.y,
                     dz = static_cast<double>(d1.z) - d0.z;
        const double dd = dx * dx + dy * dy + dz * dz;
        // Minimises the squared distance along the motion. Offset (10,0,0) with relative motion
        // (-20,0,0) gives 200/400 = 0.5, where the centres meet. Without relative motion the start
        // position decides.
        const double t = dd > 0 ? std::clamp(-(px * dx + py * dy + pz * dz) / dd, 0.0, 1.0) : 0.0;
        const double cx = px + dx * t, cy = py + dy * t, cz = pz + dz * t;
        const double reach = static_cast<double>(s0.radius) + s1.radius;
        // The small tolerance lets spheres that just touch count as meeting despite rounding.
        return std::sqrt(cx * cx + cy * cy + cz * cz) <= reach * (1 + 1e-7) + 1e-7;
    }
    void NxJointDesc_SetGlobalAnchor(NxJointDesc& desc, const NxVec3& anchor) override {
        LogCall(nullptr, "NxUtilLib::NxJointDesc_SetGlobalAnchor", static_cast<NxI32>(desc.getType()), anchor);
        for (int i = 0; i < 2; ++i) desc.localAnchor[i] = DescPose(desc.actor[i]).multiplyByInverseRT(anchor);
    }
    void NxJointDesc_SetGlobalAxis(NxJointDesc& desc, const NxVec3& axis) override {
        LogCall(nullptr, "NxUtilLib::NxJointDesc_SetGlobalAxis", static_cast<NxI32>(desc.getType()), axis);
        NxVec3 unit = axis;
        // A zero axis leaves the descriptor unchanged.
        if (unit.normalize() == 0) return;
        // Crossing with a nearly parallel vector would give a tiny, inaccurate normal, so y
        // replaces x when the axis is close to x. Axis (0,0,1) uses x and yields normal (0,1,0).
        const NxVec3 other = std::fabs(unit.x) < 0.9f ? NxVec3(1, 0, 0) : NxVec3(0, 1, 0);
        NxVec3 normal = unit.cross(other);
        normal.normalize();
        for (int i = 0; i < 2; ++i) {
            const NxMat33 r = DescPose(desc.actor[i]).M;
            desc.localAxis[i] = r.multiplyByTranspose(unit);
            desc.localNormal[i] = r.multiplyByTranspose(normal);
        }
    }
};

}  // namespace

}  // namespace physx_layer

NxUtilLib* NxGetUtilLib() {
    static physx_layer::UtilLib library;
    return &library;
}
