// Sweeps of a capsule or an axis-aligned box against the scene's shapes: the
// exact gap between the volume and each shape, and conservative advancement
// along the motion to the first time of contact.
#include <algorithm>
#include <cmath>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>

#include "platform/physx/detail/physx_internal.h"

namespace physx_layer {

namespace {

// Measures how far a capsule or an axis-aligned box is from a scene shape and finds when a
// straight motion brings the two together. SweepCapsule and SweepBox fill in a Volume and call
// SweepScene, which gathers and filters candidate shapes and keeps the earliest hit SweepShape
// finds. SweepShape moves the volume forward by the gap VolumeGap reports until that gap closes.
// Bullet's GJK measures a box against boxes and triangles; the other pairs use closest points and
// plane arithmetic. Normals point from the shape toward the volume, and times are fractions of the
// motion vector.
NxVec3 Clamp(const NxVec3& p, const NxVec3& half) {
    return {std::clamp(p.x, -half.x, half.x), std::clamp(p.y, -half.y, half.y), std::clamp(p.z, -half.z, half.z)};
}

// The unit vector of v, or `fallback` for a zero vector.
NxVec3 Direction(const NxVec3& v, const NxVec3& fallback) {
    // normalize works in place and returns the former length, so a copy is needed and a length of
    // 0 selects the fallback.
    NxVec3 d = v;
    return d.normalize() > 0 ? d : fallback;
}

btVector3 Bt(const NxVec3& v) { return {v.x, v.y, v.z}; }
NxVec3 Nx(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

// An oriented box against an axis-aligned one: the convex distance of the two
// polytopes (both without margins).
NxReal BoxBoxGap(const NxMat34& pose, const NxVec3& half, const NxVec3& centre, const NxVec3& boxHalf,
                 NxVec3& normal, NxVec3& point) {
    btBoxShape shapeBox(Bt(half)), volumeBox(Bt(boxHalf));
    // Bullet shapes carry a collision margin by default; with zero the distance is that of the
    // sharp-edged boxes themselves.
    shapeBox.setMargin(0);
    volumeBox.setMargin(0);
    btVoronoiSimplexSolver simplex;
    // This solver takes over when GJK finds the boxes overlapping, so the distance can come back
    // negative.
    btGjkEpaPenetrationDepthSolver depth;
    // The volume has to stay first: the normal points from the second object to the first, and
    // swapping them would flip the sign SweepShape tests against the motion.
    btGjkPairDetector detector(&volumeBox, &shapeBox, &simplex, &depth);
    btGjkPairDetector::ClosestPointInput input;
    input.m_transformA = btTransform(btMatrix3x3::getIdentity(), Bt(centre));
    const NxMat33& m = pose.M;
    // btMatrix3x3 takes its nine values row by row, so the row index changes slowest here.
    input.m_transformB = btTransform(btMatrix3x3(m.m[0][0], m.m[0][1], m.m[0][2], m.m[1][0], m.m[1][1], m.m[1][2],
                                                 m.m[2][0], m.m[2][1], m.m[2][2]),
                                     Bt(pose.t));
    btPointCollector result;
    detector.getClosestPoints(input, result, nullptr);
    if (!result.m_hasResult) {
        normal = NxVec3(0, 0, 1);
        point = centre;
        return 0;
    }
    // The collector's normal points from the shape (B) toward the volume (A).
    normal = Nx(result.m_normalOnBInWorld);
    point = Nx(result.m_pointInWorld);
    // A proper normal has length 1, so anything below 0.5 means no direction was found; the line
    // from the contact point to the volume's centre stands in.
    if (normal.magnitude() < 0.5f) normal = Direction(centre - point, NxVec3(0, 0, 1));
    return result.m_distance;
}

// A triangle (in a shape's frame) against an axis-aligned box.
NxReal BoxTriangleGap(const NxMat34& pose, const NxVec3& a, const NxVec3& b, const NxVec3& c, const NxVec3& centre,
                      const NxVec3& boxHalf, NxVec3& normal, NxVec3& point) {
    // The corners stay in the shape's frame and transform B places them, so the detector's normal
    // and point are already in world space.
    btTriangleShape triangle(Bt(a), Bt(b), Bt(c));
    btBoxShape volumeBox(Bt(boxHalf));
    triangle.setMargin(0);
    volumeBox.setMargin(0);
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver depth;
    btGjkPairDetector detector(&volumeBox, &triangle, &simplex, &depth);
    btGjkPairDetector::ClosestPointInput input;
    input.m_transformA = btTransform(btMatrix3x3::getIdentity(), Bt(centre));
    const NxMat33& m = pose.M;
    input.m_transformB = btTransform(btMatrix3x3(m.m[0][0], m.m[0][1], m.m[0][2], m.m[1][0], m.m[1][1], m.m[1][2],
                                                 m.m[2][0], m.m[2][1], m.m[2][2]),
                                     Bt(pose.t));
    btPointCollector result;
    detector.getClosestPoints(input, result, nullptr);
    if (!result.m_hasResult) {
        normal = NxVec3(0, 0, 1);
        point = centre;
        // The loop in VolumeGap starts its best at NX_MAX_F32 and compares strictly, so a triangle
        // without a result can never be chosen.
        return NX_MAX_F32;
    }
    normal = Nx(result.m_normalOnBInWorld);
    point = Nx(result.m_pointInWorld);
    if (normal.magnitude() < 0.5f) {
        // Touching faces leave the distance's direction undefined: the
        // triangle's own normal, turned toward the box.
        NxVec3 face = pose.M * (b - a).cross(c - a);
        face.normalize();
        // The side is judged from corner a to the box's centre, so the triangle's winding does not
        // matter.
        normal = face.dot(centre - pose * a) >= 0 ? face : -face;
    }
    return result.m_distance;
}

}  // namespace

NxBounds3 Volume::Bounds() const {
    NxBounds3 b;
    if (box) {
        b.set(centre - half, centre + half);
    } else {
        // The segment's bounds grow by the radius on each side: ends (0,0,0) and (0,0,2) with
        // radius 0.5 give (-0.5,-0.5,-0.5) to (0.5,0.5,2.5).
        b.include(p0);
        b.include(p1);
        b.min -= NxVec3(radius, radius, radius);
        b.max += NxVec3(radius, radius, radius);
    }
    return b;
}

// The gap is signed, with overlap below zero. Radii are subtracted last from a distance between
// centres or centre lines, so once those meet the value stops falling: a sphere of radius 1 and a
// capsule of radius 0.5 never go below -1.5.
NxReal VolumeGap(const Volume& v, const ShapeCore& shape, NxVec3& normal, NxVec3& point) {
    const NxMat34 pose = shape.GlobalPose();
    const NxVec3 up(0, 0, 1);
    switch (shape.type) {
        case NX_SHAPE_PLANE: {
            const NxVec3 n = pose.M * shape.planeNormal;
            // Moves the plane's offset into world space: offset 2 along (0,0,1) with the shape at
            // height 3 gives 5.
            const NxReal d = shape.planeD + n.dot(pose.t);
            normal = n;
            NxVec3 deepest;
            if (v.box) {
                // Picks the corner furthest against the normal. For normal (0,0,1), offset 0,
                // centre height 5 and half height 1, the corner is at 4, so s is 4 and the point
                // lands at height 0. A zero normal component may take either side, as it adds
                // nothing to s.
                deepest = v.centre - NxVec3(n.x > 0 ? v.half.x : -v.half.x, n.y > 0 ? v.half.y : -v.half.y,
                                            n.z > 0 ? v.half.z : -v.half.z);
            } else {
                deepest = n.dot(v.p0) <= n.dot(v.p1) ? v.p0 : v.p1;
            }
            const NxReal s = n.dot(deepest) - d;
            point = deepest - n * s;
            return s - (v.box ? 0 : v.radius);
        }
        case NX_SHAPE_SPHERE: {
            const NxVec3 c = pose.t;
            if (v.box) {
                // k is the box's nearest point to the sphere's centre. When the centre is inside
                // the box, k equals c, the gap is minus the radius, and the normal falls back to
                // the line between the centres, then to up.
                const NxVec3 k = v.centre + Clamp(c - v.centre, v.half);
                const NxVec3 diff = k - c;
                normal = Direction(diff, Direction(v.centre - c, up));
                point = c + normal * shape.radius;
                return diff.magnitude() - shape.radius;
            }
            const NxVec3 q = ClosestPointOnSegment(c, v.p0, v.p1);
            normal = Direction(q - c, up);
            point = c + normal * shape.radius;
            return (q - c).magnitude() - shape.radius - v.radius;
        }
        case NX_SHAPE_CAPSULE: {
            const NxVec3 axis = pose.M * NxVec3(0, shape.height * 0.5f, 0);
            const NxVec3 a = pose.t - axis, b = pose.t + axis;
            if (v.box) {
                // The capsule's segment in the box's frame.
                const NxVec3 la = a - v.centre, lb = b - v.centre;
                // The box is axis-aligned, so subtracting its centre is enough to enter its frame;
                // no rotation is needed. The result is the position along the segment, turned into
                // a point on the next line.
                const double t = SegmentBoxClosest(la, lb, v.half);
                const NxVec3 q = la + (lb - la) * static_cast<float>(t);
                const NxVec3 k = Clamp(q, v.half);
                // If the capsule's axis enters the box, k and q coincide. The box's centre is the
                // origin here, so -q still gives a direction from the capsule toward it.
                normal = Direction(k - q, Direction(-q, up));
                point = v.centre + q + normal * shape.radius;
                return (k - q).magnitude() - shape.radius;
            }
            NxVec3 onVolume, onShape;
            SegmentSegmentClosest(v.p0, v.p1, a, b, onVolume, onShape);
            normal = Direction(onVolume - onShape, up);
            point = onShape + normal * shape.radius;
            return (onVolume - onShape).magnitude() - shape.radius - v.radius;
        }
        case NX_SHAPE_BOX: {
            if (v.box) return BoxBoxGap(pose, shape.dimensions, v.centre, v.half, normal, point);
            // The roles are reversed from the capsule shape above: the volume's segment goes into
            // the shape's frame, where the box is axis-aligned, and the normal and point are
            // brought back through the pose.
            const NxVec3 la = pose.multiplyByInverseRT(v.p0), lb = pose.multiplyByInverseRT(v.p1);
            const double t = SegmentBoxClosest(la, lb, shape.dimensions);
            const NxVec3 q = la + (lb - la) * static_cast<float>(t);
            const NxVec3 k = Clamp(q, shape.dimensions);
            normal = pose.M * Direction(q - k, Direction(q, up));
            point = pose * k;
            return (q - k).magnitude() - v.radius;
        }
        case NX_SHAPE_MESH:
        case NX_SHAPE_CONVEX: {
            const std::vector<NxVec3>& vertices = shape.triangleMesh ? shape.triangleMesh->vertices
                                                                     : shape.convexMesh->vertices;
            const std::vector<NxU32>& indices = shape.triangleMesh ? shape.triangleMesh->indices
                                                                   : shape.convexMesh->indices;
            // The nearest triangle, in the shape's frame. A large mesh answers
            // through its tree: triangles beyond a margin of the volume only
            // bound the gap from below, which is all the advancement needs.
            NxReal best = NX_MAX_F32;
            const NxVec3 la = pose.multiplyByInverseRT(v.box ? v.centre : v.p0);
            const NxVec3 lb = pose.multiplyByInverseRT(v.box ? v.centre : v.p1);
            std::vector<NxU32> near;
            if (shape.triangleMesh) {
                constexpr NxReal kMargin = 1.0f;
                const NxBounds3 world = v.Bounds();
                NxBounds3 local;
                // A rotated box is no longer axis-aligned, so its eight corners are bounded again
                // in the shape's frame. The bits of corner choose the sides: 5 is max x, min y,
                // max z.
                for (int corner = 0; corner < 8; ++corner)
                    local.include(pose.multiplyByInverseRT(NxVec3(corner & 1 ? world.max.x : world.min.x,
                                                                  corner & 2 ? world.max.y : world.min.y,
                                                                  corner & 4 ? world.max.z : world.min.z)));
                local.min -= NxVec3(kMargin, kMargin, kMargin);
                local.max += NxVec3(kMargin, kMargin, kMargin);
                shape.triangleMesh->TrianglesInBox(local, near);
                if (near.empty()) {
                    normal = up;
                    point = v.centre;
                    // With no triangle inside the margin, the volume can advance by that much
                    // before the tree has to be asked again from the new position.
                    return kMargin;
                }
            } else {
                for (NxU32 t = 0; t < indices.size() / 3; ++t) near.push_back(t);
            }
            for (NxU32 triangle : near) {
                const size_t i = static_cast<size_t>(triangle) * 3;
                const NxVec3 &a = vertices[indices[i]], &b = vertices[indices[i + 1]], &c = vertices[indices[i + 2]];
                NxVec3 n, p;
                NxReal gap;
                if (v.box) {
                    gap = BoxTriangleGap(pose, a, b, c, v.centre, v.half, n, p);
                } else {
                    NxVec3 s, q;
                    SegmentTriangleClosest(la, lb, a, b, c, s, q);
                    NxVec3 face = (b - a).cross(c - a);
                    face.normalize();
                    // When the segment touches the triangle, s - q has no direction, so the face
                    // normal on the segment's side is used.
                    n = pose.M * Direction(s - q, face.dot(s - a) >= 0 ? face : -face);
                    p = pose * q;
                    gap = (s - q).magnitude() - v.radius;
                }
                // The strict comparison keeps the first triangle on a tie.
                if (gap < best) {
                    best = gap;
                    normal = n;
                    point = p;
                }
            }
            return best;
        }
    }
    // Shape types without a case get the largest gap, which carries SweepShape past the end of the
    // motion on its first step, so they are never hit.
    normal = up;
    point = v.centre;
    return NX_MAX_F32;
}

bool SweepShape(const Volume& volume, const NxVec3& motion, NxReal skin, const ShapeCore& shape, SweepHit& hit) {
    const NxReal length = motion.magnitude();
    // A zero motion has no direction to test, and length is a divisor below.
    if (length <= 0) return false;
    NxVec3 normal, point;
    NxReal gap = VolumeGap(volume, shape, normal, point) - skin;
    constexpr NxReal kContact = 1e-6f;
    // For a motion of length 10, the dot product with the normal must be below -0.5 to give a hit
    // at time 0. Otherwise the shape is dropped for the whole move, which lets a volume leave a
    // surface it already touches.
    if (gap <= kContact) {
        // Already within the skin: it stops the move only when the move heads
        // into the surface; a glancing move (under about 3 degrees) slides on.
        if (motion.dot(normal) >= -0.05f * length) return false;
        hit = {0, point, normal, &shape};
        return true;
    }
    // Conservative advancement: the gap shrinks by at most the distance moved.
    NxReal t = 0;
    for (int i = 0; i < 200; ++i) {
        // With a flat plane 3 below and motion (8,0,-6) of length 10, the first step gives t 0.3
        // and a gap of 1.2, the next t 0.42 and 0.48, closing in on 0.5. A head-on approach gets
        // there in one step.
        t += gap / length;
        // Past 1 the motion ends before the remaining gap is used up, so there is no hit.
        if (t > 1) return false;
        gap = VolumeGap(volume.Moved(motion * t), shape, normal, point) - skin;
        if (gap <= kContact) {
            if (volume.box) {
                // The polytope distance loses its direction at contact: take
                // it a hair before, where it is well defined.
                const NxReal back = std::max(0.0f, t - 1e-3f / length);
                NxVec3 n2, p2;
                VolumeGap(volume.Moved(motion * back), shape, n2, p2);
                normal = n2;
                point = p2;
            }
            hit = {t, point, normal, &shape};
            return true;
        }
    }
    hit = {t, point, normal, &shape};
    return true;
}

bool SweepScene(const Scene& scene, const Volume& volume, const NxVec3& motion, NxReal skin, NxU32 activeGroups,
                const NxGroupsMask* groupsMask, const Actor* ignore, SweepHit& hit) {
    // The box around the start and end positions also covers everything between them, because the
    // motion is straight and the volume does not turn.
    NxBounds3 box = volume.Bounds();
    const NxBounds3 end = volume.Moved(motion).Bounds();
    box.include(end.min);
    box.include(end.max);
    const NxVec3 margin(skin + 1e-3f, skin + 1e-3f, skin + 1e-3f);
    box.min -= margin;
    box.max += margin;
    std::vector<const ShapeCore*> candidates;
    scene.Candidates(box, candidates);
    // Together with the strict comparison of times below, sorting by serial gives ties to the
    // lowest serial, whatever order the scene returns its candidates in.
    std::sort(candidates.begin(), candidates.end(),
              [](const ShapeCore* a, const ShapeCore* b) { return a->serial < b->serial; });
    bool found = false;
    for (const ShapeCore* shape : candidates) {
        if (shape->actor == ignore || shape->IsTrigger()) continue;
        if ((shape->flags & NX_SF_DISABLE_COLLISION) || (shape->actor->actorFlags & NX_AF_DISABLE_COLLISION)) continue;
        // Groups of 32 and up are refused before the shift, which is undefined for a 32-bit value
        // by that many places. Group 3 passes when bit 3 (value 8) is set.
        if (shape->group >= 32 || !((activeGroups >> shape->group) & 1u)) continue;
        if (groupsMask && !FilterPasses(scene.filter, shape->groupsMask, *groupsMask)) continue;
        SweepHit candidate;
        // found is tested before hit.t because the caller's hit may hold nothing yet; a miss
        // leaves it unwritten.
        if (SweepShape(volume, motion, skin, *shape, candidate) && (!found || candidate.t < hit.t)) {
            hit = candidate;
            found = true;
        }
    }
    return found;
}

}  // namespace physx_layer

namespace physx_testing {

bool SweepCapsule(NxScene* scene, const NxCapsule& capsule, const NxVec3& motion, SweepResult& result,
                  NxU32 activeGroups, const NxGroupsMask* groupsMask) {
    physx_layer::Volume volume;
    volume.p0 = capsule.p0;
    volume.p1 = capsule.p1;
    volume.radius = capsule.radius;
    physx_layer::SweepHit hit;
    // A skin of 0 makes t the time of contact itself, and the null actor excludes no particular
    // body. On a miss, result keeps the caller's values.
    if (!physx_layer::SweepScene(*static_cast<physx_layer::Scene*>(scene), volume, motion, 0, activeGroups,
                                 groupsMask, nullptr, hit))
        return false;
    result = {hit.t, hit.point, hit.normal, const_cast<physx_layer::ShapeCore*>(hit.shape)->Interface()};
    return true;
}

bool SweepBox(NxScene* scene, const NxBounds3& box, const NxVec3& motion, SweepResult& result, NxU32 activeGroups,
              const NxGroupsMask* groupsMask) {
    physx_layer::Volume volume;
    volume.box = true;
    // Corners (0,0,0) and (2,4,6) become centre (1,2,3) and half extents (1,2,3).
    volume.centre = (box.min + box.max) * 0.5f;
    volume.half = (box.max - box.min) * 0.5f;
    physx_layer::SweepHit hit;
    if (!physx_layer::SweepScene(*static_cast<physx_layer::Scene*>(scene), volume, motion, 0, activeGroups,
                                 groupsMask, nullptr, hit))
        return false;
    result = {hit.t, hit.point, hit.normal, const_cast<physx_layer::ShapeCore*>(hit.shape)->Interface()};
    return true;
}

}  // namespace physx_testing
