#pragma once
// A surface for impact marks: an object with a visual and one collision
// element whose cooked mesh is a 10 x 10 floor in z = 0 (two triangles
// meeting on the diagonal) with a wall standing on its x = 10 edge.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/rendering/graphics/GFX.h"
#include "engine/game/impacts/IMP_Impacts.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/PHY_Collision.h"
#include "engine/simulation/physics/PHY.h"
#include "platform/physx/physx_api.h"

namespace impactkit {

// Floor v0 (0,0,0) v1 (10,0,0) v2 (10,10,0) v3 (0,10,0): T0 (0,1,2) below
// the diagonal, T1 (0,2,3) above; wall T2 (2,1,4), T3 (2,4,5) up to z = 5.
inline const std::vector<float> kFloorAndWall = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0, 10, 0, 5, 10, 10, 5};
inline const std::vector<NxU32> kFloorAndWallTriangles = {0, 1, 2, 0, 2, 3, 2, 1, 4, 2, 4, 5};

class NullAllocator final : public NxUserAllocator {
public:
    void* mallocDEBUG(size_t size, const char*, int) override { return std::malloc(size); }
    void* malloc(size_t size, NxMemoryType) override { return std::malloc(size); }
    void* malloc(size_t size) override { return std::malloc(size); }
    void* realloc(void* memory, size_t size) override { return std::realloc(memory, size); }
    void free(void* memory) override { std::free(memory); }
};

class Surface {
public:
    explicit Surface(const std::vector<float>& points = kFloorAndWall,
                     const std::vector<NxU32>& triangles = kFloorAndWallTriangles) {
        m_sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, &m_allocator, nullptr);
        NxInitCooking(&m_allocator);
        NxTriangleMeshDesc desc;
        desc.numVertices = NxU32(points.size() / 3);
        desc.numTriangles = NxU32(triangles.size() / 3);
        desc.pointStrideBytes = 12;
        desc.triangleStrideBytes = 12;
        desc.points = points.data();
        desc.triangles = triangles.data();
        NxMemoryStream stream;
        EXPECT_TRUE(NxCookTriangleMesh(desc, stream));
        m_mesh = m_sdk->createTriangleMesh(stream);
        m_shape.meshData = m_mesh;
        m_list.po_ShapeDesc = &m_shape;
        m_element.m_poTriList = &m_list;
        m_element.m_ucFlagA = 1;   // receives area marks
        m_entries[0] = &m_element;
        m_model.m_uwEntryCount = 1;
        m_model.m_ppvEntries = m_entries;
        m_collision.pstModel = &m_model;
        std::memset(&object, 0, sizeof object);
        object.m_ulIdentity = OBJ_k_Id_Position | OBJ_k_Id_Visual | OBJ_k_Id_CollisionObject;
        object.m_pvTransform = &m_position;
        object.m_pstCollisionObject = &m_collision;
        visual = GFX_fn_pstCreateVisual();
        visual->m_pvTransform = &m_position;
        visual->m_ulFlags |= GFX_k_VisualPositionOnly;
        visual->m_ucSeenCountdown = 255;
        visual->m_uwFadeProduct = 65025;
        object.m_pstVisual = visual;
    }
    ~Surface() {
        if (IMP_g_pstManager) IMP_fn_vRemoveImpactChain(visual->m_lImpactChain);
        PHY_fn_vFreeMeshEdges(m_list.pst_Edges);
        GFX_fn_vDestroyVisual(visual);
        m_sdk->releaseTriangleMesh(*m_mesh);
        NxCloseCooking();
        m_sdk->release();
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // The edge table the loader builds with a cooked list; without it the
    // walks scan every triangle.
    void BuildEdgeTable() {
        SetEdgeTable(PHY_fn_pstBuildMeshEdgesOfMesh(m_mesh));
        ASSERT_NE(m_list.pst_Edges, nullptr);
    }
    // Puts a table of the test's own in the list's place (freed with the
    // surface).
    void SetEdgeTable(PHY_st_MeshEdges* edges) {
        PHY_fn_vFreeMeshEdges(m_list.pst_Edges);
        m_list.pst_Edges = edges;
    }
    const NxTriangleMesh* Mesh() const { return m_mesh; }

    // A valid hit on the element at p, facing +z, at the distance.
    PHY_st_RaycastHit Hit(float x, float y, uint32_t triangle, float distance = 10.0f) {
        PHY_st_RaycastHit h{};
        h.m_stImpact = {x, y, 0.0f};
        h.m_stNormal = {0.0f, 0.0f, 1.0f};
        h.m_poObject = &object;
        h.m_ulFaceId = triangle;
        h.m_fDistance = distance;
        h.m_ucFlags = PHY_k_HitValid;
        return h;
    }

    OBJ_cl_GameObject object;
    GFX_st_Visual* visual = nullptr;

private:
    NullAllocator m_allocator;
    NxPhysicsSDK* m_sdk = nullptr;
    NxTriangleMesh* m_mesh = nullptr;
    NxTriangleMeshShapeDesc m_shape;
    PHY_cl_TriList m_list{};
    COL_st_CollisionMesh m_element{};
    void* m_entries[1] = {};
    COL_st_CollisionModel m_model{};
    OBJ_st_CollisionObject m_collision{};
    MATH_st_Vector m_position{0.0f, 0.0f, 0.0f};
};

// The manager as the program holds it, for a test's lifetime.
class Manager {
public:
    Manager() { IMP_g_pstManager = m = IMP_fn_pstCreateManager(); }
    ~Manager() { IMP_fn_vDestroyManager(m); }
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;
    int32_t Type(float size = 1.0f, float lifetime = 10.0f, float fade = 1.0f, uint8_t blend = 0) {
        return IMP_fn_lGetImpactType(m, nullptr, size, 0.0f, lifetime, fade, blend, 0);
    }
    IMP_st_Impact* Record(int32_t i) const { return BAS_fn_pGetElement(&m->m_stImpacts, uint32_t(i)); }
    IMP_st_ImpactPolygon* FirstPolygon(int32_t i) const {
        return BAS_fn_pGetElement(&m->m_stPolygons, uint32_t(Record(i)->m_lFirstPolygon));
    }
    std::vector<int32_t> FreeList() const {
        std::vector<int32_t> out;
        for (int32_t i = m->m_lFreeImpact; i >= 0 && out.size() < 1000; i = Record(i)->m_lNext) out.push_back(i);
        return out;
    }
    IMP_st_ImpactManager* m = nullptr;
};

}  // namespace impactkit
