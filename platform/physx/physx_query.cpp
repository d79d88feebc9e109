// Scene queries: the bounding-volume tree over shape boxes, raycasts and
// overlaps, answered exactly by each shape's closed forms.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/physx/detail/physx_internal.h"

namespace physx_layer {

namespace {

// Looks at the x extent alone; either end at or past the NX_MAX_F32 limit counts. RebuildTree
// keeps such boxes out of Build, because their size and centre give no useful split.
bool Unbounded(const NxBounds3& box) { return box.min.x <= -NX_MAX_F32 || box.max.x >= NX_MAX_F32; }

// Two boxes meet when their ranges overlap on all three axes. The comparisons are inclusive, so
// boxes that only share a face still count and the exact shape test decides.
bool BoxesMeet(const NxBounds3& a, const NxBounds3& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
           a.min.z <= b.max.z && b.min.z <= a.max.z;
}

// Whether the ray meets the box within [0, maxDist] (touching included).
bool RayMeetsBox(const NxRay& ray, NxReal maxDist, const NxBounds3& box) {
    // Slab method: [t0, t1] is the part of the ray still inside every axis range seen so far. It
    // is measured in multiples of ray.dir, so it matches the distance maxDist only for a unit
    // direction.
    double t0 = 0, t1 = maxDist;
    for (int i = 0; i < 3; ++i) {
        const double o = ray.orig[i], d = ray.dir[i];
        if (d == 0) {
            // A ray parallel to this slab can never enter it, so it must already start between the
            // two faces. This branch also avoids a division by zero.
            if (o < box.min[i] || o > box.max[i]) return false;
            continue;
        }
        // Example: origin -5, direction 1 and a box from 0 to 2 give a = 5 and b = 7. A negative
        // direction yields the far face first, hence the swap.
        double a = (box.min[i] - o) / d, b = (box.max[i] - o) / d;
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        // The relative and absolute slack keeps rounding from dropping a box that is only grazed;
        // at t1 = 1000 it is about 1e-6. A box behind the origin has t1 below zero while t0 stays
        // at least 0, so it fails here.
        if (t0 > t1 * (1 + 1e-9) + 1e-9) return false;
    }
    return true;
}

// Builds the subtree over shapes[first, first + count) and returns its node index. Both arrays are
// reordered in step, so a leaf can name its shapes as one contiguous range. Ten shapes split into
// 5 and 5, then each 5 into 2 and 3, which makes seven nodes.
int Build(std::vector<Scene::TreeNode>& nodes, std::vector<const ShapeCore*>& shapes, std::vector<NxBounds3>& boxes,
          int first, int count) {
    Scene::TreeNode node;
    for (int i = first; i < first + count; ++i) {
        node.box.include(boxes[i].min);
        node.box.include(boxes[i].max);
    }
    // The node is reached by index from here on, because the recursive calls push to the same
    // vector and may move its storage.
    const int index = static_cast<int>(nodes.size());
    nodes.push_back(node);
    // A leaf keeps the default left, which the tree walks recognise as a negative value.
    if (count <= 4) {
        nodes[index].first = first;
        nodes[index].count = count;
        return index;
    }
    // Split at the median of the box centres along the longest axis.
    const NxVec3 size = node.box.max - node.box.min;
    // Ties go to x first, then to y, so a cube splits along x.
    const int axis = size.x >= size.y && size.x >= size.z ? 0 : (size.y >= size.z ? 1 : 2);
    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) order[static_cast<size_t>(i)] = first + i;
    const int half = count / 2;
    // Only a partition about the middle is needed, not a full sort. Comparing min + max compares
    // twice the centre, which orders the same without halving.
    std::nth_element(order.begin(), order.begin() + half, order.end(), [&](int a, int b) {
        return boxes[a].min[axis] + boxes[a].max[axis] < boxes[b].min[axis] + boxes[b].max[axis];
    });
    // The reordered entries are gathered in scratch arrays first, since order holds indices into
    // the old arrangement and writing in place would overwrite entries still to be read.
    std::vector<const ShapeCore*> s(static_cast<size_t>(count));
    std::vector<NxBounds3> b(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        s[static_cast<size_t>(i)] = shapes[order[static_cast<size_t>(i)]];
        b[static_cast<size_t>(i)] = boxes[order[static_cast<size_t>(i)]];
    }
    std::copy(s.begin(), s.end(), shapes.begin() + first);
    std::copy(b.begin(), b.end(), boxes.begin() + first);
    // Here count is at least 5, so both halves are non-empty and the recursion ends. The children
    // reorder only within their own ranges, so this node's box stays valid.
    const int left = Build(nodes, shapes, boxes, first, half);
    const int right = Build(nodes, shapes, boxes, first + half, count - half);
    nodes[index].left = left;
    nodes[index].right = right;
    return index;
}

// Pairs a hit with its shape, so that raycastAllShapes can sort the hits before it reports any.
struct Found {
    const ShapeCore* shape;
    Hit hit;
};

// Nearest first. Equal distances fall back to the serial, so the order does not depend on how the
// tree happened to arrange the shapes.
void SortFound(std::vector<Found>& found) {
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.hit.distance != b.hit.distance) return a.hit.distance < b.hit.distance;
        return a.shape->serial < b.shape->serial;
    });
}

}  // namespace

// Refills the cached tree from the current actors. The callers hold treeMutex, as the arrays are
// rewritten in place. treeShapes and treeBoxes stay parallel: entry i of one belongs to entry i of
// the other.
void Scene::RebuildTree() const {
    tree.clear();
    treeShapes.clear();
    treeBoxes.clear();
    std::vector<const ShapeCore*> unbounded;
    for (const Actor* actor : actors) {
        for (const ShapeCore* shape : actor->shapes) {
            const NxBounds3 box = shape->WorldBounds();
            if (Unbounded(box)) {
                unbounded.push_back(shape);
            } else {
                treeShapes.push_back(shape);
                treeBoxes.push_back(box);
            }
        }
    }
    const int bounded = static_cast<int>(treeShapes.size());
    // Marks where the tree's range ends; the query loops start here to add the unbounded shapes.
    treeBounded = treeShapes.size();
    // With no bounded shape the tree stays empty, and the walks check for that before they touch
    // the root.
    if (bounded > 0) Build(tree, treeShapes, treeBoxes, 0, bounded);
    // Unbounded shapes (planes) sit after the tree's range and are always tested.
    for (const ShapeCore* shape : unbounded) {
        treeShapes.push_back(shape);
        treeBoxes.push_back(shape->WorldBounds());
    }
    // Cleared last, with release order, so a thread whose acquire load sees false also sees the
    // filled arrays.
    treeDirty.store(false, std::memory_order_release);
}

// Collects the shapes whose world boxes meet the given box; these are only candidates, and the
// caller must still run the filter and the exact test. They come out in tree order, so callers
// that need a stable order sort them.
void Scene::Candidates(const NxBounds3& box, std::vector<const ShapeCore*>& out) const {
    out.clear();
    // Held through the whole walk, not just the rebuild, because another query could otherwise
    // refill the arrays while this one reads them.
    std::lock_guard<std::mutex> guard(treeMutex);
    if (treeDirty.load(std::memory_order_acquire)) RebuildTree();
    if (!tree.empty()) {
        std::vector<int> stack{0};
        while (!stack.empty()) {
            const TreeNode& node = tree[static_cast<size_t>(stack.back())];
            stack.pop_back();
            if (!BoxesMeet(node.box, box)) continue;
            if (node.left < 0) {
                for (int i = node.first; i < node.first + node.count; ++i)
                    if (BoxesMeet(treeBoxes[static_cast<size_t>(i)], box)) out.push_back(treeShapes[static_cast<size_t>(i)]);
            } else {
                stack.push_back(node.left);
                stack.push_back(node.right);
            }
        }
    }
    for (size_t i = treeBounded; i < treeShapes.size(); ++i) out.push_back(treeShapes[i]);
}

// The same walk as Candidates, with the ray segment up to maxDist in place of a box. The lock ends
// with this call, so report callbacks that query the scene again do not deadlock.
void Scene::CandidatesAlongRay(const NxRay& ray, NxReal maxDist, std::vector<const ShapeCore*>& out) const {
    out.clear();
    std::lock_guard<std::mutex> guard(treeMutex);
    if (treeDirty.load(std::memory_order_acquire)) RebuildTree();
    if (!tree.empty()) {
        std::vector<int> stack{0};
        while (!stack.empty()) {
            const TreeNode& node = tree[static_cast<size_t>(stack.back())];
            stack.pop_back();
            if (!RayMeetsBox(ray, maxDist, node.box)) continue;
            if (node.left < 0) {
                for (int i = node.first; i < node.first + node.count; ++i)
                    if (RayMeetsBox(ray, maxDist, treeBoxes[static_cast<size_t>(i)]))
                        out.push_back(treeShapes[static_cast<size_t>(i)]);
            } else {
                stack.push_back(node.left);
                stack.push_back(node.right);
            }
        }
    }
    for (size_t i = treeBounded; i < treeShapes.size(); ++i) out.push_back(treeShapes[i]);
}

// Stops at the first candidate that passes the filter and is hit, which need not be the nearest
// one. The cache is written only on a hit and is never read.
bool Scene::raycastAnyShape(const NxRay& worldRay, NxShapesType shapeType, NxU32 groups, NxReal maxDist,
                            const NxGroupsMask* groupsMask, NxShape** cache) const {
    LogCall(this, "NxScene::raycastAnyShape", P(this), worldRay, shapeType, groups, maxDist,
            groupsMask ? *groupsMask : NxGroupsMask());
    std::vector<const ShapeCore*> candidates;
    CandidatesAlongRay(worldRay, maxDist, candidates);
    for (const ShapeCore* shape : candidates) {
        if (!QueryPasses(*shape, shapeType, groups, groupsMask, true)) continue;
        Hit hit;
        if (shape->Raycast(worldRay, maxDist, hit)) {
            if (cache) *cache = const_cast<ShapeCore*>(shape)->Interface();
            return true;
        }
    }
    return false;
}

NxShape* Scene::raycastClosestShape(const NxRay& worldRay, NxShapesType shapeType, NxRaycastHit& hit, NxU32 groups,
                                    NxReal maxDist, NxU32 hintFlags, const NxGroupsMask* groupsMask,
                                    NxShape** cache) const {
    LogCall(this, "NxScene::raycastClosestShape", P(this), worldRay, shapeType, groups, maxDist, hintFlags,
            groupsMask ? *groupsMask : NxGroupsMask());
    std::vector<const ShapeCore*> candidates;
    CandidatesAlongRay(worldRay, maxDist, candidates);
    // Every candidate is tested, since tree order says nothing about distance.
    const ShapeCore* best = nullptr;
    Hit bestHit;
    for (const ShapeCore* shape : candidates) {
        if (!QueryPasses(*shape, shapeType, groups, groupsMask, true)) continue;
        Hit found;
        if (!shape->Raycast(worldRay, maxDist, found)) continue;
        // On equal distances the lower serial wins: of two hits at 2.0 with serials 7 and 3, the
        // shape with serial 3 is returned whichever comes first.
        if (!best || found.distance < bestHit.distance ||
            (found.distance == bestHit.distance && shape->serial < best->serial)) {
            best = shape;
            bestHit = found;
        }
    }
    // Reset before the miss check, so a caller that reuses its hit does not read an old result
    // after a null return.
    hit = NxRaycastHit();
    if (!best) return nullptr;
    NxShape* shape = const_cast<ShapeCore*>(best)->Interface();
    FillHit(*best, shape, bestHit, hintFlags, hit);
    if (cache) *cache = shape;
    return shape;
}

// All hits are gathered and sorted before the first report, so onHit sees them nearest first.
NxU32 Scene::raycastAllShapes(const NxRay& worldRay, NxUserRaycastReport& report, NxShapesType shapeType,
                              NxU32 groups, NxReal maxDist, NxU32 hintFlags, const NxGroupsMask* groupsMask) const {
    LogCall(this, "NxScene::raycastAllShapes", P(this), worldRay, shapeType, groups, maxDist, hintFlags,
            groupsMask ? *groupsMask : NxGroupsMask());
    std::vector<const ShapeCore*> candidates;
    CandidatesAlongRay(worldRay, maxDist, candidates);
    std::vector<Found> found;
    for (const ShapeCore* shape : candidates) {
        if (!QueryPasses(*shape, shapeType, groups, groupsMask, true)) continue;
        Hit hit;
        if (shape->Raycast(worldRay, maxDist, hit)) found.push_back({shape, hit});
    }
    SortFound(found);
    NxU32 reported = 0;
    for (const Found& f : found) {
        NxRaycastHit hit;
        FillHit(*f.shape, const_cast<ShapeCore*>(f.shape)->Interface(), f.hit, hintFlags, hit);
        // Counted before the callback answers, so the hit that stops the loop is included: with
        // three hits and false on the second, the result is 2.
        ++reported;
        if (!report.onHit(hit)) break;
    }
    return reported;
}

namespace {

// Shared body of the overlap queries: candidates by box, then filter, then the exact test. The box
// must enclose the whole query volume, or shapes are lost before the test runs. The result is the
// full count even when the array is smaller: with six overlaps and nbShapes 4, four pointers are
// written and 6 is returned.
template <class Test>
NxU32 Overlap(const Scene& scene, const NxBounds3& box, NxShapesType shapeType, NxU32 nbShapes, NxShape** shapes,
              NxUserEntityReport<NxShape*>* callback, NxU32 activeGroups, const NxGroupsMask* groupsMask,
              const Test& test) {
    std::vector<const ShapeCore*> candidates;
    scene.Candidates(box, candidates);
    // Sorting by serial makes the truncated array and the callback list independent of the tree's
    // layout.
    std::sort(candidates.begin(), candidates.end(),
              [](const ShapeCore* a, const ShapeCore* b) { return a->serial < b->serial; });
    std::vector<NxShape*> result;
    for (const ShapeCore* shape : candidates)
        if (scene.QueryPasses(*shape, shapeType, activeGroups, groupsMask, false) && test(*shape))
            result.push_back(const_cast<ShapeCore*>(shape)->Interface());
    if (shapes)
        for (size_t i = 0; i < result.size() && i < nbShapes; ++i) shapes[i] = result[i];
    // One call with the complete list, not limited by nbShapes; it is skipped when nothing
    // overlaps. The array belongs to this function and is gone once it returns.
    if (callback && !result.empty()) callback->onEvent(static_cast<NxU32>(result.size()), result.data());
    return static_cast<NxU32>(result.size());
}

}  // namespace

NxU32 Scene::overlapSphereShapes(const NxSphere& sphere, NxShapesType shapeType, NxU32 nbShapes, NxShape** shapes,
                                 NxUserEntityReport<NxShape*>* callback, NxU32 activeGroups,
                                 const NxGroupsMask* groupsMask, bool accurateCollision) {
    LogCall(this, "NxScene::overlapSphereShapes", P(this), sphere, shapeType, nbShapes, P(callback), activeGroups,
            groupsMask ? *groupsMask : NxGroupsMask(), accurateCollision);
    // The cube around the sphere only preselects; OverlapsSphere decides. accurateCollision is
    // logged but does not change the test.
    NxBounds3 box;
    const NxVec3 r(sphere.radius, sphere.radius, sphere.radius);
    box.set(sphere.center - r, sphere.center + r);
    return Overlap(*this, box, shapeType, nbShapes, shapes, callback, activeGroups, groupsMask,
                   [&](const ShapeCore& shape) { return shape.OverlapsSphere(sphere); });
}

NxU32 Scene::overlapCapsuleShapes(const NxCapsule& capsule, NxShapesType shapeType, NxU32 nbShapes, NxShape** shapes,
                                  NxUserEntityReport<NxShape*>* callback, NxU32 activeGroups,
                                  const NxGroupsMask* groupsMask, bool accurateCollision) {
    LogCall(this, "NxScene::overlapCapsuleShapes", P(this), capsule, shapeType, nbShapes, P(callback), activeGroups,
            groupsMask ? *groupsMask : NxGroupsMask(), accurateCollision);
    // The box spans both end points and then grows by the radius: points (0,0,0) and (0,2,0) with
    // radius 0.5 give (-0.5,-0.5,-0.5) to (0.5,2.5,0.5).
    NxBounds3 box;
    box.include(capsule.p0);
    box.include(capsule.p1);
    const NxVec3 r(capsule.radius, capsule.radius, capsule.radius);
    box.min -= r;
    box.max += r;
    return Overlap(*this, box, shapeType, nbShapes, shapes, callback, activeGroups, groupsMask,
                   [&](const ShapeCore& shape) { return shape.OverlapsCapsule(capsule); });
}

}  // namespace physx_layer
